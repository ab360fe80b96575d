// Reference data: the catalogue of types with the form's questions, the
// workspace (levels, labels, calendar, settings) and its queues.
#include "dominio/referencia.hpp"
#include "rotas/rotas.hpp"

namespace servico::rotas_referencia {

namespace {

Resposta catalogo(Contexto& c) { return pedidos::catalogo(c.banco, c.eu(), c.espaco(), c.agora); }

Resposta espaco(Contexto& c) { return pedidos::espaco(c.banco, c.espaco(), c.agora); }

Resposta filas(Contexto& c) { return pedidos::filas(c.banco, c.eu(), c.espaco(), c.agora); }

}  // namespace

void registrar(Roteador& r) {
  r.get("/api/catalogo", catalogo);
  r.get("/api/espaco", espaco);
  r.get("/api/filas", filas);
}

}  // namespace servico::rotas_referencia
