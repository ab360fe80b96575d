// Who hears of what happens to a request: the bell (when the workspace keeps
// its portal channel on), development mail, and what would leave the machine
// (`avisar_fora`, by the workspace's notification matrix).
#pragma once
#include <cstdint>
#include <string>

#include "dominio/pedidos_dados.hpp"

namespace servico::pedidos {

// The asking side (requester, followers) hears about every change; the actor
// does not hear about their own. With `evento`, what would leave the machine
// for it goes to the outbox too (the asking side as requesters, the person in
// charge as the attendant).
void avisar_quem_pediu(Banco& b, const Linha& l, int64_t ator, const std::string& icone, const std::string& texto,
                       bool email, int64_t agora, const std::string& evento = "");
// The workspace's triagers and admins (`so_triagem`), or its whole team.
void avisar_equipe(Banco& b, const Linha& l, int64_t ator, const std::string& icone, const std::string& texto,
                   int64_t agora, bool so_triagem = true);
// A new request: "aberto" for the asking side and the sector's managers, then
// the event of where it landed, for the team role that picks it up there.
void avisar_fora_criacao(Banco& b, const Linha& l, const std::string& status, int64_t agora);
// A request waiting for approval: the other managers of the requester's
// sector, else the space's admins.
void avisar_gestores(Banco& b, const Linha& l, int64_t agora);

}  // namespace servico::pedidos
