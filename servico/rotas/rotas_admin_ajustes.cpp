// The configuration area's side endpoints of the decision model and the
// notifications: the AI provider's key (it only goes in), the model's last days
// of accepted and discarded suggestions, and the development outbox of what
// would have left the machine.
#include <cmath>

#include "dominio/configuracao.hpp"
#include "dominio/pedidos_dados.hpp"
#include "nucleo/segredos.hpp"
#include "dominio/vocabulario.hpp"
#include "nucleo/util.hpp"
#include "rotas/rotas.hpp"
#include "rotas/rotas_admin.hpp"

namespace servico::rotas_admin_ajustes {

namespace {

// Reports only whether the AI key exists and its hint, never the key itself; the hint is null when
// nothing is stored.
json estado_chave(Banco& b, int64_t espaco_id) {
  const auto e = segredos::estado(b, espaco_id, segredos::kChaveIa);
  return {{"configurada", e.configurado}, {"dica", e.configurado ? json(e.dica) : json(nullptr)}};
}

Resposta chave_ia(Contexto& c) {
  auto erro = [](const std::string& m) { return falha(400, "VALIDATION_ERROR", m); };
  // The body must be exactly {"chave": ...}, and any other key is refused. null deletes the stored
  // key; a string is trimmed and checked before it is stored.
  if (!c.corpo.is_object() || !c.corpo.contains("chave")) return erro("Envie a chave, ou null para remover.");
  for (auto it = c.corpo.begin(); it != c.corpo.end(); ++it)
    if (it.key() != "chave") return erro("Campo desconhecido: " + it.key() + ".");
  const json& v = c.corpo["chave"];
  const int64_t e = c.espaco().id;
  if (v.is_null()) {
    segredos::apagar(c.banco, e, segredos::kChaveIa);
    return ok(estado_chave(c.banco, e));
  }
  if (!v.is_string()) return erro("A chave precisa ser um texto.");
  const std::string chave = aparar(v.get<std::string>());
  if (chave.empty()) return erro("Cole a chave nova antes de salvar.");
  if (chave.size() > 4096) return erro("A chave pode ter até 4096 caracteres.");
  // Rejects control bytes (below 0x20, and 0x7f) and spaces, so a key pasted with a line break or
  // a space inside it fails.
  for (unsigned char ch : chave)
    if (ch < 0x20 || ch == 0x7f || ch == ' ') return erro("A chave não pode ter espaços nem quebras de linha.");
  segredos::guardar(c.banco, c.config.dados, e, segredos::kChaveIa, chave);
  return ok(estado_chave(c.banco, e));
}

// plural(1, "dia", "dias") gives "1 dia" and plural(7, ...) gives "7 dias"; 0 takes the plural
// form.
std::string plural(int64_t n, const char* um, const char* varios) {
  return std::to_string(n) + " " + (n == 1 ? um : varios);
}

// The ?dias window defaults to 30 and must be 1..365. It reaches back dias × 86400 seconds from
// c.agora; for 30 days that is 2 592 000 seconds. "aplicada" and "usada" both count as accepted.
Resposta metricas_ia(Contexto& c) {
  int64_t dias = 30;
  if (auto d = c.query("dias")) {
    const auto n = configuracao::id_de_texto(*d);
    if (!n || *n < 1 || *n > 365) return falha(400, "VALIDATION_ERROR", "Os dias vão de 1 a 365.");
    dias = *n;
  }
  auto q = c.banco.sql(
      "SELECT SUM(estado IN ('aplicada', 'usada')), SUM(estado = 'descartada'), SUM(estado = 'aberta') "
      "FROM sugestoes_ia WHERE espaco_id = ? AND criado_em >= ?");
  q.com(c.espaco().id, c.agora - dias * 86400);
  int64_t aceitas = 0, descartadas = 0, abertas = 0;
  if (q.passo()) {
    // SUM over no rows is NULL, so each count falls back to 0.
    aceitas = q.inteiro_opc(0).value_or(0);
    descartadas = q.inteiro_opc(1).value_or(0);
    abertas = q.inteiro_opc(2).value_or(0);
  }
  const int64_t decididas = aceitas + descartadas;
  std::string detalhe;
  if (decididas == 0) {
    detalhe = "nenhuma sugestão decidida em " + plural(dias, "dia", "dias");
  } else {
    // The rate is over decided suggestions only, rounded: 7 accepted and 3 discarded give 70%.
    // Open suggestions are appended separately.
    const auto pct = std::lround(100.0 * static_cast<double>(aceitas) / static_cast<double>(decididas));
    detalhe = std::to_string(pct) + "% aceitas de " + plural(decididas, "decidida", "decididas");
  }
  if (abertas > 0) detalhe += " · " + plural(abertas, "sem decisão", "sem decisão");
  return ok({{"dias", dias},
             {"aceitas", aceitas},
             {"descartadas", descartadas},
             {"abertas", abertas},
             {"resumo", std::to_string(aceitas) + " × " + std::to_string(descartadas)},
             {"detalhe", detalhe}});
}

// Lists this workspace's latest 200 outbox messages, newest first. numero is null when a message
// has no linked request, and every item has enviado false.
Resposta saida(Contexto& c) {
  json itens = json::array();
  auto q = c.banco.sql(
      "SELECT s.id, s.canal, s.evento, s.para, s.texto, s.criado_em, p.numero FROM saida_avisos s "
      "LEFT JOIN pedidos p ON p.id = s.pedido_id WHERE s.espaco_id = ? ORDER BY s.id DESC LIMIT 200");
  q.com(c.espaco().id);
  while (q.passo())
    itens.push_back({{"id", q.inteiro(0)},
                     {"canal", q.texto(1)},
                     {"evento", q.texto(2)},
                     {"para", q.texto(3)},
                     {"texto", q.texto(4)},
                     {"criadoEm", iso_utc(q.inteiro(5))},
                     {"numero", q.nulo(6) ? json(nullptr) : json(codigo_pedido(q.inteiro(6)))},
                     {"enviado", false}});
  return ok({{"itens", itens}});
}

}  // namespace

void registrar(Roteador& r) {
  r.put("/api/admin/ia/chave", chave_ia, admin::kSoAdmin);
  r.get("/api/admin/ia/metricas", metricas_ia, admin::kSoAdmin);
  r.get("/api/admin/notificacoes/saida", saida, admin::kSoAdmin);
}

}  // namespace servico::rotas_admin_ajustes
