/*
 * Routes a call by name to a registered command: an unknown name or ill-typed arguments get a text
 * answer at once; otherwise the body runs inline for the main thread or is handed to the worker
 * scheduler, and its Resultado becomes an Ok or Erro answer.
 */
#include "comandos/despachante.hpp"

#include <exception>
#include <memory>

namespace velunda {

Despachante::Despachante(Estado& estado, std::vector<Comando> comandos, Agendar noTrabalhador)
    : estado_(estado), noTrabalhador_(std::move(noTrabalhador)) {
  for (auto& c : comandos) {
    std::string nome = c.nome;
    comandos_.emplace(std::move(nome), std::move(c));
  }
}

void Despachante::invocar(const std::string& nome, const Json& args, Chamador chamador,
                          std::function<void(Resposta)> concluir) {
  auto it = comandos_.find(nome);
  if (it == comandos_.end()) {
    concluir({Resposta::Tipo::Texto, nullptr, "command " + nome + " not found"});
    return;
  }
  const Comando& c = it->second;
  if (auto msg = conferirArgumentos(c, args)) {
    concluir({Resposta::Tipo::Texto, nullptr, *msg});
    return;
  }
  // The arguments and caller are copied in because a worker may run this after invocar returns; c
  // refers into comandos_, which is filled only in the constructor.
  auto rodar = [this, &c, args, chamador = std::move(chamador), concluir = std::move(concluir)]() {
    try {
      static const Json semArgumentos = Json::object();
      // Absent arguments arrive as null and become an empty object, so bodies can always look keys
      // up.
      Resultado<Json> r = c.corpo(estado_, chamador, args.is_null() ? semArgumentos : args);
      if (r.ok())
        concluir({Resposta::Tipo::Ok, std::move(r.valor()), {}});
      else
        concluir({Resposta::Tipo::Erro, r.erro().json(), {}});
    } catch (const std::exception&) {
      concluir({Resposta::Tipo::Erro, Erro{0, "ERRO_INTERNO", "Algo deu errado aqui dentro."}.json(), {}});
    }
  };
  if (c.onde == Onde::Principal)
    rodar();
  else
    noTrabalhador_(std::move(rodar));
}

}  // namespace velunda
