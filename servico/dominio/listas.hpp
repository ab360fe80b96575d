// The lists of requests: the person's own, their sectors', the approvals that
// wait for them, and the workspace's queue with its filters and order.
#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "dominio/pedidos_dados.hpp"

namespace servico::pedidos {

struct FiltrosLista {
  std::string escopo = "meus";  // meus | setor | aprovacoes | fila
  std::string aba = "abertos";  // abertos | resolvidos | todos
  int page_size = 50;
  // The queue's filters (path slug, sector name, type slug, sla late|risk|ok,
  // age h|d|w) and the order (score | recentes).
  std::optional<std::string> caminho, setor, tipo, sla, idade, ordem;
};

// `em_vista`: the workspace whose queue `fila` lists.
Resposta listar(Banco& b, const Pessoa& pessoa, const Espaco& em_vista, const FiltrosLista& filtros, int64_t agora);

}  // namespace servico::pedidos
