// Notifications: what happens to people's requests reaches them here (the bell)
// and, when `email` is set, by development mail as well.
#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "nucleo/banco.hpp"

namespace servico {

void notificar(Banco& b, int64_t pessoa_id, std::optional<int64_t> pedido_id, const std::string& icone,
               const std::string& texto, bool email, int64_t agora);
int64_t nao_lidas(Banco& b, int64_t pessoa_id);

// Development mail: kept in `correio_dev`; nothing leaves the machine.
void enviar_correio_dev(Banco& b, const std::string& para, const std::string& assunto, const std::string& corpo,
                        int64_t agora);

}  // namespace servico
