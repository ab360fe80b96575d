// Runs a named command for a caller: argument check (text error), then the
// body (gate first) on the main thread or on the worker pool. Shared by the
// window's bridge and by velunda-ponte.
#pragma once

#include "comandos/comando.hpp"
#include "lib/estado.hpp"

#include <functional>
#include <map>
#include <string>

namespace velunda {

// The bridge's text answer to a message nested deeper than the program
// handles (vorta/json.hpp).
inline constexpr const char* kMensagemFundaDemais = "invalid args: JSON nested deeper than 128 levels";

struct Resposta {
  enum class Tipo { Ok, Erro, Texto } tipo;
  Json valor;         // the result (Ok) or the error record (Erro)
  std::string texto;  // the bridge's text message (Texto)
};

class Despachante {
 public:
  using Agendar = std::function<void(std::function<void()>)>;

  Despachante(Estado& estado, std::vector<Comando> comandos, Agendar noTrabalhador);

  bool conhece(const std::string& nome) const { return comandos_.count(nome) != 0; }

  // `concluir` runs on whatever thread finished the command; callers marshal.
  void invocar(const std::string& nome, const Json& args, Chamador chamador,
               std::function<void(Resposta)> concluir);

 private:
  Estado& estado_;
  std::map<std::string, Comando> comandos_;
  Agendar noTrabalhador_;
};

}  // namespace velunda
