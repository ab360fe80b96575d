// The home page and the team's dashboard, also brought along by GET /api/me
// (`incluir=inicio,painel`).
#include "dominio/inicio.hpp"
#include "rotas/rotas.hpp"

namespace servico::rotas_inicio {

namespace {

json inicio_de(Contexto& c) { return pedidos::inicio(c.banco, c.eu(), c.espaco(), c.agora); }

json painel_de(Contexto& c) {
  return pedidos::painel(c.banco, c.eu(), c.espaco(), c.query("periodo").value_or("mes"), c.agora);
}

Resposta inicio(Contexto& c) { return ok(inicio_de(c)); }

Resposta painel(Contexto& c) {
  auto p = painel_de(c);
  if (p.is_null()) return falha(403, "FORBIDDEN", "Só a equipe do espaço vê o painel.");
  return ok(p);
}

}  // namespace

void registrar(Roteador& r) {
  r.get("/api/inicio", inicio);
  r.get("/api/painel", painel);
  r.incluir("inicio", inicio_de);
  r.incluir("painel", painel_de);
}

}  // namespace servico::rotas_inicio
