// Runs a named command for a caller: argument check (text error), then the
// body (gate first) on the main thread or on the worker pool. Shared by the
// window's bridge and by velunda-ponte.
#pragma once

#include "comandos/comando.hpp"
#include "lib/estado.hpp"
#include "vorta/despachante.hpp"

#include <functional>
#include <map>
#include <string>

namespace velunda {

using vorta::Resposta;

// The window's bridge reaches the commands only through vorta::Despachante.
class Despachante : public vorta::Despachante {
 public:
  using Agendar = std::function<void(std::function<void()>)>;

  Despachante(Estado& estado, std::vector<Comando> comandos, Agendar noTrabalhador);

  bool conhece(const std::string& nome) const override { return comandos_.count(nome) != 0; }

  // `concluir` runs on whatever thread finished the command; callers marshal.
  void invocar(const std::string& nome, const Json& args, Chamador chamador,
               std::function<void(Resposta)> concluir) override;

 private:
  Estado& estado_;
  std::map<std::string, Comando> comandos_;
  Agendar noTrabalhador_;
};

}  // namespace velunda
