// Request vocabulary shared by every module that shows requests.
#pragma once
#include <cstdint>
#include <string>

namespace servico {

// "aprovacao", "triagem", "fila", "atendimento", "aguardando" (not final).
inline constexpr const char* kStatusAbertos = "('aprovacao','triagem','fila','atendimento','aguardando')";

// The status label; the asking side reads "Aguardando você" instead of "Aguardando solicitante".
std::string rotulo_status(const std::string& status, bool quem_pede = false);
// "PED-1043"
std::string codigo_pedido(int64_t numero);
// Parses "PED-1043" (or "1043"); 0 when it is not a request code.
int64_t numero_do_codigo(const std::string& codigo);

// SQL condition over a `pedidos` row aliased `p`: the requests this person may
// read (opened or follows; manages its sector; is on the workspace's team).
// The id is an integer from our own table, so it is written into the text.
std::string sql_visivel(int64_t pessoa_id);

}  // namespace servico
