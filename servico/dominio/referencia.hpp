// The reference data the pages read: the workspace's queues (paths with their
// load), its levels, labels, calendar and settings, and the catalogue of the
// types a person may open with the form's questions.
#pragma once
#include <cstdint>

#include "dominio/pedidos_dados.hpp"

namespace servico::pedidos {

// Only for the workspace's team (else 403).
Resposta filas(Banco& b, const Pessoa& pessoa, const Espaco& esp, int64_t agora);
Resposta espaco(Banco& b, const Espaco& esp, int64_t agora);
Resposta catalogo(Banco& b, const Pessoa& pessoa, const Espaco& esp, int64_t agora);

}  // namespace servico::pedidos
