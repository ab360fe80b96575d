// A workspace's paths as requests and routing see them: the team that owns a
// path (inherited from its parents), its name, the live ones, and the list
// with each path's load.
#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "dominio/roteamento.hpp"
#include "nucleo/banco.hpp"
#include "nucleo/json.hpp"

namespace servico::pedidos {

// The tracker team of a path: its own, else its nearest parent's.
std::optional<std::string> time_key(Banco& b, std::optional<int64_t> caminho);
std::string nome_caminho(Banco& b, std::optional<int64_t> id);
// Active paths, and the general triage path routing falls back to.
dominio::CaminhosVivos caminhos_vivos(Banco& b, int64_t espaco_id);
// Each path with its full name, team, WIP (active requests and limit) and ordering.
json caminhos_json(Banco& b, int64_t espaco_id, bool com_inativos);

}  // namespace servico::pedidos
