// Shared by the administration modules: who may call them.
#pragma once
#include <optional>

#include "nucleo/api.hpp"
#include "nucleo/roteador.hpp"

namespace servico::admin {

// A refusal unless the signed-in person administers the workspace in view.
std::optional<Resposta> exigir_admin(Contexto& c);
// The options of every route of the configuration area: the check runs before
// the handler, so no handler can miss it.
inline constexpr OpcoesRota kSoAdmin{.guarda = exigir_admin};
// Whether the person administers every active workspace: changes that count
// for the whole organisation (sector managers, sectors, deactivation) need it.
bool admin_de_todos(Banco& b, int64_t pessoa_id);
// A person record of the configuration bundle (ids as text).
json pessoa_registro(Banco& b, int64_t pessoa_id, int64_t espaco_id);

}  // namespace servico::admin
