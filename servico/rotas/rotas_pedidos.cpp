// Requests: the lists, opening one, and reading one (its record and its score).
#include <algorithm>

#include "dominio/abertura.hpp"
#include "dominio/listas.hpp"
#include "dominio/vinculo.hpp"
#include "rotas/pedido_da_rota.hpp"
#include "rotas/rotas.hpp"

namespace servico::rotas_pedidos {

namespace {

// Query parameters map onto FiltrosLista; escopo defaults to meus and aba to abertos, and the
// other filters stay empty when absent.
Resposta lista(Contexto& c) {
  pedidos::FiltrosLista f;
  f.escopo = c.query("escopo").value_or("meus");
  f.aba = c.query("aba").value_or("abertos");
  if (auto p = c.query("pageSize")) {
    try {
      // An out-of-range size is clamped, not rejected: 500 becomes 200 and 0 becomes 1; only text
      // stoi cannot parse gets the error.
      f.page_size = std::clamp(std::stoi(*p), 1, 200);
    } catch (...) {
      return invalido("pageSize precisa ser um número de 1 a 200.");
    }
  }
  f.caminho = c.query("caminho");
  f.setor = c.query("setor");
  f.tipo = c.query("tipo");
  f.sla = c.query("sla");
  f.idade = c.query("idade");
  f.ordem = c.query("ordem");
  return pedidos::listar(c.banco, c.eu(), c.espaco(), f, c.agora);
}

// The body's fields are copied as given, with none checked here; the workspace comes from
// espaco_escolhido, given the body's espaco and the current workspace.
Resposta criar(Contexto& c) {
  pedidos::Abertura a;
  a.tipo = c.texto("tipo");
  a.titulo = c.texto("titulo");
  a.descricao = c.texto("descricao");
  a.impacto = c.texto("impacto");
  a.urgencia = c.texto("urgencia");
  a.campos = c.campo("campos");
  a.ia_sugestao_id = c.texto("iaSugestaoId");
  return pedidos::abrir(c.banco, c.eu(), pedidos::espaco_escolhido(c.banco, c.texto("espaco"), c.espaco()), a, c.agora);
}

Resposta detalhe(Contexto& c) { return com_pedido(c, "", pedidos::ver); }

Resposta score(Contexto& c) { return com_pedido(c, "", pedidos::ver_score); }

}  // namespace

void registrar(Roteador& r) {
  r.get("/api/pedidos", lista);
  r.post("/api/pedidos", criar);
  r.get("/api/pedidos/:numero", detalhe);
  r.get("/api/pedidos/:numero/score", score);
  // Besides the routes, registering also calls pedidos::ouvir_rastreador, once for each call to
  // registrar.
  pedidos::ouvir_rastreador();
}

}  // namespace servico::rotas_pedidos
