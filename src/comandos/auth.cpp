#include "comandos/comandos.hpp"

namespace velunda::comandos {

namespace {
Resultado<Json> naoFeito(Estado&, const Chamador&, const Json&) { return Erro{0, "NAO_FEITO", "Ainda não disponível"}; }
}  // namespace

std::vector<Comando> autenticacao() {
  return {
      {"auth_solicitar_codigo", {{"email", TipoArg::Texto}}, Onde::Trabalhador, naoFeito},
      {"auth_verificar", {{"email", TipoArg::Texto}, {"codigo", TipoArg::Texto}}, Onde::Trabalhador, naoFeito},
      {"auth_dev_entrar", {{"email", TipoArg::Texto}}, Onde::Trabalhador, naoFeito},
      {"auth_sair", {}, Onde::Trabalhador, naoFeito},
      {"auth_status", {}, Onde::Trabalhador, naoFeito},
  };
}

}  // namespace velunda::comandos
