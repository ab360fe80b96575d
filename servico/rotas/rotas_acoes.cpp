// The actions on one request: approval, the requester's and the person in
// charge's actions, messages, and triage (with the model's triage card).
#include "dominio/acoes.hpp"
#include "dominio/modelo.hpp"
#include "dominio/vocabulario.hpp"
#include "rotas/pedido_da_rota.hpp"
#include "rotas/rotas.hpp"

namespace servico::rotas_acoes {

namespace {

using pedidos::Acao;

// decisao must be exactly "aprovar" or "negar" and is checked before the request is loaded; it
// also becomes the recorded action name.
Resposta aprovacao(Contexto& c) {
  const std::string decisao = c.texto("decisao");
  if (decisao != "aprovar" && decisao != "negar") return invalido("A decisão precisa ser aprovar ou negar.");
  const std::string motivo = c.texto("motivo");
  return com_pedido(c, decisao,
                    [&](Acao& x) { return decisao == "aprovar" ? pedidos::aprovar(x) : pedidos::negar(x, motivo); });
}

// Effects that take no input are passed directly as the function.
Resposta assumir(Contexto& c) { return com_pedido(c, "assumir", pedidos::assumir); }

Resposta resolver(Contexto& c) {
  const std::string nota = c.texto("nota");
  return com_pedido(c, "resolver", [&](Acao& x) { return pedidos::resolver(x, nota); });
}

Resposta confirmar(Contexto& c) { return com_pedido(c, "confirmar", pedidos::confirmar); }

Resposta reabrir(Contexto& c) { return com_pedido(c, "reabrir", pedidos::reabrir); }

Resposta cancelar(Contexto& c) {
  const std::string motivo = c.texto("motivo");
  return com_pedido(c, "cancelar", [&](Acao& x) { return pedidos::cancelar(x, motivo); });
}

Resposta seguir(Contexto& c) {
  const int64_t n = numero_do_codigo(c.param("numero"));
  // The client's ia flag alone is not enough: the number must parse to non-zero and
  // ofereceu_seguir must confirm the offer; a zero number skips that lookup.
  const bool via_ia = c.booleano("ia") && n && pedidos::ofereceu_seguir(c.banco, c.eu().id, codigo_pedido(n), c.agora);
  return com_pedido(c, "seguir", pedidos::seguir, via_ia);
}

Resposta mensagem(Contexto& c) {
  const std::string corpo = c.texto("corpo");
  std::string vis = c.texto("visibilidade");
  // A missing visibility defaults to public.
  if (vis.empty()) vis = "publica";
  // Visibility is validated before the body, so a bad visibility with an empty body reports the
  // visibility.
  if (vis != "publica" && vis != "interna") return invalido("Visibilidade desconhecida.");
  if (corpo.empty()) return invalido("Escreva a mensagem antes de enviar.");
  // An internal message is recorded as "nota_interna", a public one as "responder".
  return com_pedido(c, vis == "interna" ? "nota_interna" : "responder",
                    [&](Acao& x) { return pedidos::responder(x, corpo, vis); });
}

Resposta aceitar(Contexto& c) { return com_pedido(c, "aceitar", pedidos::aceitar); }

Resposta redirecionar(Contexto& c) {
  const std::string caminho = c.texto("caminho");
  return com_pedido(c, "redirecionar", [&](Acao& x) { return pedidos::redirecionar(x, caminho); });
}

Resposta prioridade(Contexto& c) {
  const std::string nivel = c.texto("nivel");
  return com_pedido(c, "prioridade", [&](Acao& x) { return pedidos::priorizar(x, nivel); });
}

Resposta mesclar(Contexto& c) {
  const std::string alvo = c.texto("alvo");
  const bool via_ia = c.booleano("viaIa");
  // viaIa is taken from the request body as sent.
  return com_pedido(c, "mesclar", [&](Acao& x) { return pedidos::mesclar(x, alvo, via_ia); });
}

Resposta pedir_info(Contexto& c) {
  const std::string texto = c.texto("texto");
  // An empty question is refused before the request is loaded.
  if (texto.empty()) return invalido("Escreva o que você precisa saber.");
  return com_pedido(c, "pedir_info", [&](Acao& x) { return pedidos::pedir_info(x, texto); });
}

Resposta recusar(Contexto& c) {
  const std::string motivo = c.texto("motivo");
  // A refusal needs a reason, unlike cancelar and negar, which accept an empty one.
  if (motivo.empty()) return invalido("Diga o motivo da recusa.");
  return com_pedido(c, "recusar", [&](Acao& x) { return pedidos::recusar(x, motivo); });
}

Resposta aplicar_ia(Contexto& c) {
  const std::string id = c.texto("sugestaoId");
  // Both suggestion routes record the action "aplicar_ia"; only the decision passed on, "aplicada"
  // or "descartada", differs.
  return com_pedido(c, "aplicar_ia", [&](Acao& x) { return pedidos::decidir_sugestao(x, id, "aplicada"); });
}

Resposta descartar_ia(Contexto& c) {
  const std::string id = c.texto("sugestaoId");
  return com_pedido(c, "aplicar_ia", [&](Acao& x) { return pedidos::decidir_sugestao(x, id, "descartada"); });
}

}  // namespace

// Every route is a POST whose :numero is read by com_pedido to find the request.
void registrar(Roteador& r) {
  r.post("/api/pedidos/:numero/aprovacao", aprovacao);
  r.post("/api/pedidos/:numero/assumir", assumir);
  r.post("/api/pedidos/:numero/cancelar", cancelar);
  r.post("/api/pedidos/:numero/confirmar", confirmar);
  r.post("/api/pedidos/:numero/reabrir", reabrir);
  r.post("/api/pedidos/:numero/resolver", resolver);
  r.post("/api/pedidos/:numero/seguir", seguir);
  r.post("/api/pedidos/:numero/mensagens", mensagem);
  r.post("/api/pedidos/:numero/ia/descartar", descartar_ia);
  r.post("/api/pedidos/:numero/triagem/aceitar", aceitar);
  r.post("/api/pedidos/:numero/triagem/redirecionar", redirecionar);
  r.post("/api/pedidos/:numero/triagem/prioridade", prioridade);
  r.post("/api/pedidos/:numero/triagem/mesclar", mesclar);
  r.post("/api/pedidos/:numero/triagem/pedir-info", pedir_info);
  r.post("/api/pedidos/:numero/triagem/recusar", recusar);
  r.post("/api/pedidos/:numero/triagem/aplicar-ia", aplicar_ia);
}

}  // namespace servico::rotas_acoes
