#include "comandos/comandos.hpp"

namespace velunda::comandos {

Comando apiRequest() {
  return {"api_request",
          {{"method", TipoArg::Texto}, {"path", TipoArg::Texto}, {"body", TipoArg::Qualquer}, {"idempotencyKey", TipoArg::TextoOuNulo}},
          Onde::Trabalhador,
          [](Estado&, const Chamador&, const Json&) -> Resultado<Json> { return Erro{0, "NAO_FEITO", "Ainda não disponível"}; }};
}

}  // namespace velunda::comandos
