#include "comandos/comandos.hpp"

namespace velunda::comandos {

namespace {
Resultado<Json> naoFeito(Estado&, const Chamador&, const Json&) { return Erro{0, "NAO_FEITO", "Ainda não disponível"}; }
}  // namespace

std::vector<Comando> atualizacao() {
  return {
      {"atualizacao_status", {}, Onde::Principal, naoFeito},
      {"atualizacao_reiniciar", {}, Onde::Principal, naoFeito},
  };
}

}  // namespace velunda::comandos
