// The decision model on stored requests: the triage card of a request, the
// reply it suggests, and the new-request form's reading of a text. Every card
// offered is kept in `sugestoes_ia` so that using or dismissing it is recorded.
#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "dominio/acoes.hpp"

namespace servico::pedidos {

// The open card for a triager (null when there is nothing to offer, or the
// card was already decided).
Resposta sugestao_de_triagem(Acao& x);
// A reply for the team to start from.
Resposta resposta_sugerida(Acao& x);
// The form's type, duplicates and requests to follow for what was typed so far,
// among the types `pessoa` may open in `espaco` (none: 404).
Resposta classificar(Banco& b, const Pessoa& pessoa, const std::optional<Espaco>& espaco, int64_t agora,
                     const std::string& titulo, const std::string& descricao, const std::string& tipo);

// Following "via the model" lets a person join a request they could not see,
// so it needs the model's own offer: the latest classification `pessoa_id` got
// (the draft in hand), within the hour, still open and naming `numero`.
bool ofereceu_seguir(Banco& b, int64_t pessoa_id, const std::string& numero, int64_t agora);

}  // namespace servico::pedidos
