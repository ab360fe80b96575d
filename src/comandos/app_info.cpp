#include "comandos/comandos.hpp"

namespace velunda::comandos {

Comando appInfo() {
  return {"app_info", {}, Onde::Principal,
          [](Estado&, const Chamador&, const Json&) -> Resultado<Json> { return Erro{0, "NAO_FEITO", "Ainda não disponível"}; }};
}

}  // namespace velunda::comandos
