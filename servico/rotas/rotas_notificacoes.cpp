// The bell: a person's notifications, newest first.
#include "dominio/notificacoes.hpp"

#include <algorithm>

#include "dominio/configuracao.hpp"
#include "nucleo/segredos.hpp"
#include "rotas/rotas.hpp"
#include "nucleo/util.hpp"
#include "dominio/vocabulario.hpp"

namespace servico {

namespace rotas_notificacoes {

namespace {
// limite defaults to 20 and must parse to 1..100, e.g. 0 or "abc" gives 400 while 50 returns up to
// the 50 newest; stoll accepts a leading number, so "5x" reads as 5.
Resposta listar(Contexto& c) {
  int64_t limite = 20;
  if (auto l = c.query("limite")) {
    try {
      limite = std::stoll(*l);
    } catch (...) {
      return falha(400, "VALIDATION_ERROR", "O limite deve ser um número de 1 a 100.");
    }
    if (limite < 1 || limite > 100) return falha(400, "VALIDATION_ERROR", "O limite deve ser um número de 1 a 100.");
  }
  json itens = json::array();
  // The LEFT JOIN keeps notifications with no request, whose numero becomes null; ties on
  // criado_em fall back to id, giving a stable newest-first order.
  auto q = c.banco.sql(
      "SELECT n.id, p.numero, n.icone, n.texto, n.criado_em, n.lida, n.canais FROM notificacoes n "
      "LEFT JOIN pedidos p ON p.id = n.pedido_id WHERE n.pessoa_id = ? ORDER BY n.criado_em DESC, n.id DESC LIMIT ?");
  q.com(c.eu().id, limite);
  while (q.passo()) {
    // canais is stored as JSON text; anything that is not an array, invalid text included, comes
    // back as an empty array.
    json canais = json::parse(q.texto(6), nullptr, false);
    if (!canais.is_array()) canais = json::array();
    itens.push_back({{"id", q.inteiro(0)},
                     {"numero", q.nulo(1) ? json(nullptr) : json(codigo_pedido(q.inteiro(1)))},
                     {"icone", q.texto(2)},
                     {"texto", q.texto(3)},
                     {"criadoEm", iso_utc(q.inteiro(4))},
                     {"lida", q.inteiro(5) != 0},
                     {"canais", canais}});
  }
  // naoLidas is counted on its own, so it covers every unread notification, not just this page.
  return ok({{"itens", itens}, {"naoLidas", nao_lidas(c.banco, c.eu().id)}});
}

Resposta marcar_todas(Contexto& c) {
  // Only the caller's own unread rows change.
  c.banco.executar("UPDATE notificacoes SET lida = 1 WHERE pessoa_id = ? AND lida = 0", c.eu().id);
  return ok({{"naoLidas", nao_lidas(c.banco, c.eu().id)}});
}

Resposta marcar_uma(Contexto& c) {
  int64_t id = 0;
  try {
    size_t usado = 0;
    // usado checks that stoll consumed the whole parameter, e.g. "12abc" parses 12 but becomes 0;
    // a failed parse also leaves 0, which goes through the same ownership check.
    id = std::stoll(c.param("id"), &usado);
    if (usado != c.param("id").size()) id = 0;
  } catch (...) {}
  // Someone else's notification is as unknown as a missing one.
  if (!c.banco.um_inteiro("SELECT 1 FROM notificacoes WHERE id = ? AND pessoa_id = ?", id, c.eu().id))
    return falha(404, "NOT_FOUND", "Notificação não encontrada.");
  // The update filters by id alone because the check above already tied the id to the caller.
  c.banco.executar("UPDATE notificacoes SET lida = 1 WHERE id = ?", id);
  return ok({{"naoLidas", nao_lidas(c.banco, c.eu().id)}});
}
}  // namespace

void registrar(Roteador& r) {
  r.get("/api/notificacoes", listar);
  r.post("/api/notificacoes/marcar-lidas", marcar_todas);
  r.post("/api/notificacoes/:id/lida", marcar_uma);
}

}  // namespace rotas_notificacoes
}  // namespace servico
