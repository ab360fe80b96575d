// The request a route names by its `:numero`, for the modules of one request.
#pragma once
#include <string>

#include "dominio/acoes.hpp"
#include "nucleo/api.hpp"

namespace servico {

inline Resposta com_pedido(Contexto& c, const std::string& acao, const pedidos::Efeito& efeito, bool via_ia = false) {
  return pedidos::com_pedido(c.banco, c.eu(), c.param("numero"), c.agora, acao, efeito, via_ia);
}

}  // namespace servico
