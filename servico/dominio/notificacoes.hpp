// Notifications: what happens to people's requests reaches them here (the bell)
// and, when `email` is set, by development mail as well.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "nucleo/banco.hpp"

namespace servico {

void notificar(Banco& b, int64_t pessoa_id, std::optional<int64_t> pedido_id, const std::string& icone,
               const std::string& texto, bool email, int64_t agora);
int64_t nao_lidas(Banco& b, int64_t pessoa_id);

// What would leave the machine for an event of a request, by the workspace's
// notification settings: one e-mail per person whose role the matrix tells of
// the event (when the e-mail channel is on), and one Teams message when that
// channel is on, an address is stored and some role hears of the event. Kept
// in the development outbox (`saida_avisos`), never sent. `pessoas` pairs a
// person with the role they hear as (solicitante, gestor, triador, atendente).
void avisar_fora(Banco& b, int64_t espaco_id, std::optional<int64_t> pedido_id, const std::string& evento,
                 const std::vector<std::pair<int64_t, std::string>>& pessoas, const std::string& texto, int64_t agora);

// The text of a mail about a request: the notification's text, then the
// address that opens the request in the desktop program.
std::string texto_com_link(Banco& b, std::optional<int64_t> pedido_id, const std::string& texto);

// Development mail: kept in `correio_dev`; nothing leaves the machine.
void enviar_correio_dev(Banco& b, const std::string& para, const std::string& assunto, const std::string& corpo,
                        int64_t agora);

}  // namespace servico
