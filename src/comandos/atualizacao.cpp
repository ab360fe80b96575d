/*
 * Two main-thread commands over the update state: one reads its status, the other asks for a
 * relaunch.
 */
#include "atualizacao/atualizacao.hpp"
#include "comandos/comandos.hpp"
#include "lib/estado.hpp"

namespace velunda::comandos {

std::vector<Comando> atualizacao() {
  return {
      {"atualizacao_status",
       {},
       Onde::Principal,
       [](Estado& e, const Chamador&, const Json&) -> Resultado<Json> {
         // Without update state the page sees the default status, {"estado":"nada"}.
         return e.atualizacao ? e.atualizacao->status().json() : atualizacao::Status{}.json();
       }},
      // Relaunches (and so never answers) only when an update is ready.
      {"atualizacao_reiniciar",
       {},
       Onde::Principal,
       [](Estado& e, const Chamador&, const Json&) -> Resultado<Json> {
         // reiniciar's false result is ignored; the page gets null either way.
         if (e.atualizacao) e.atualizacao->reiniciar();
         return Json(nullptr);
       }},
  };
}

}  // namespace velunda::comandos
