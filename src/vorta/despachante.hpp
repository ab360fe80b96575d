// What the window's command bridge hands a message to. The shell carries
// messages and answers; which commands exist and what they do belongs to the
// program, which implements this (comandos/despachante.hpp).
#pragma once

#include "vorta/json.hpp"

#include <functional>
#include <optional>
#include <string>

namespace velunda::vorta {

// Who called: the web view's label and its current address, read on the main
// thread when the command arrives. No address = it could not be read.
struct Chamador {
  std::string janela;
  std::optional<std::string> url;
};

struct Resposta {
  enum class Tipo { Ok, Erro, Texto } tipo;
  Json valor;         // the result (Ok) or the error record (Erro)
  std::string texto;  // the bridge's text message (Texto)
};

class Despachante {
 public:
  virtual ~Despachante() = default;

  virtual bool conhece(const std::string& nome) const = 0;

  // `concluir` runs on whatever thread finished the command; callers marshal.
  virtual void invocar(const std::string& nome, const Json& args, Chamador chamador,
                       std::function<void(Resposta)> concluir) = 0;
};

}  // namespace velunda::vorta
