// The decision model: a request's triage card and suggested reply, and the
// new-request form's reading of what was typed.
#include "dominio/abertura.hpp"
#include "dominio/modelo.hpp"
#include "rotas/pedido_da_rota.hpp"
#include "rotas/rotas.hpp"

namespace servico::rotas_modelo {

namespace {

Resposta triagem(Contexto& c) { return com_pedido(c, "", pedidos::sugestao_de_triagem); }

Resposta resposta_sugerida(Contexto& c) { return com_pedido(c, "", pedidos::resposta_sugerida); }

Resposta classificar(Contexto& c) {
  return pedidos::classificar(c.banco, c.eu(), pedidos::espaco_escolhido(c.banco, c.texto("espaco"), c.espaco()),
                              c.agora, c.texto("titulo"), c.texto("descricao"), c.texto("tipo"));
}

}  // namespace

void registrar(Roteador& r) {
  r.get("/api/pedidos/:numero/ia", triagem);
  r.get("/api/pedidos/:numero/resposta-sugerida", resposta_sugerida);
  r.post("/api/ia/classificar", classificar);
}

}  // namespace servico::rotas_modelo
