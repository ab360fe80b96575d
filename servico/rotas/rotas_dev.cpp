// Development routes (only with --dev): a change made in the simulated
// tracker's task, as its webhook would bring it.
#include "dominio/vinculo.hpp"
#include "rotas/rotas.hpp"

namespace servico::rotas_dev {

namespace {

Resposta mudar_task(Contexto& c) {
  pedidos::MudancaTask m;
  m.estado = c.texto("estado");
  m.responsavel = c.texto("responsavel");
  m.nivel = c.texto("nivel");
  m.status_sync = c.texto("statusSync");
  return pedidos::mudar_pela_task(c.banco, c.eu(), c.param("code"), m, c.agora);
}

}  // namespace

void registrar(Roteador& r) { r.post("/api/dev/cirrano/tarefas/:code", mudar_task, {.so_dev = true}); }

}  // namespace servico::rotas_dev
