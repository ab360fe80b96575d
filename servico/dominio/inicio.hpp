// The home page (the team's view or the portal's, by the person's role in the
// workspace) and the team's dashboard.
#pragma once
#include <cstdint>
#include <string>

#include "dominio/pedidos_dados.hpp"

namespace servico::pedidos {

json inicio(Banco& b, const Pessoa& pessoa, const Espaco& esp, int64_t agora);
// `periodo` as the dashboard's figures know it. Null for someone outside the team.
json painel(Banco& b, const Pessoa& pessoa, const Espaco& esp, const std::string& periodo, int64_t agora);

}  // namespace servico::pedidos
