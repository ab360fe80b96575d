// The three registers of the configuration area, as records of the bundle:
// request types, the path tree and the routing rules (with their readable
// condition text), plus the SLA policies and the choice lists they use.
#pragma once
#include <cstdint>

#include "nucleo/api.hpp"

namespace servico::registros {

struct Caminhos {
  json ativos = json::array(), inativos = json::array(), arvore = json::array();
};

json tipos(Banco& b, int64_t espaco_id);
Caminhos caminhos(Banco& b, int64_t espaco_id);
json regras(Banco& b, int64_t espaco_id);
json politicas(Banco& b, int64_t espaco_id);
const json& icones();
const json& cores();

}  // namespace servico::registros
