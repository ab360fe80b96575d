// A request's history: one line per event, in the words people read.
#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "nucleo/banco.hpp"
#include "nucleo/json.hpp"

namespace servico::pedidos {

// `tipo` and `dados` as the history's texts know them; `ator` is named in the text.
void registrar_historico(Banco& b, int64_t pedido_id, const std::string& tipo, std::optional<int64_t> ator,
                         const json& dados, int64_t agora);

}  // namespace servico::pedidos
