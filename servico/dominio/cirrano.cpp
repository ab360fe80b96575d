/*
 * Keeps linked requests in step with an external tracker through an outbox and an inbox stored in
 * the database, with each link's state held as JSON in pedidos.vinculo. Local changes are queued
 * by enfileirar and sent in seq order by enfileirar's counterpart, enviar_devidos, with
 * exponential backoff and a manual-review stop. Signed webhooks are checked by receber and stored
 * once per event id, then applied later by processar_inbox, which reports state changes through
 * the ao_mudar callback. Periodic reconciliation compares every linked request with the tracker's
 * task list and queues a corrective change on any mismatch. rodar runs one worker cycle in a fixed
 * order, and the remaining functions administer keys, the webhook secret and the status view.
 */
#include "dominio/cirrano.hpp"

#include <sodium.h>

#include <algorithm>

#include <velunda/dias.hpp>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <map>
#include <stdexcept>

#include "dominio/cirrano_sim.hpp"
#include "dominio/configuracao.hpp"
#include "nucleo/segredos.hpp"
#include "dominio/vocabulario.hpp"
#include "nucleo/util.hpp"

namespace servico::cirrano {

namespace {

// Added to agora_seg by agora(). avancar_relogio moves it, so every caller of agora() sees a
// shifted clock without the system clock changing.
std::atomic<int64_t> deslocamento{0};
// Empty until ao_mudar_estado sets it, and every caller checks it before calling.
AoMudarEstado ao_mudar;

// Parses without throwing. Invalid text yields `padrao`.
json ler(const std::string& t, json padrao) {
  auto j = json::parse(t, nullptr, false);
  return j.is_discarded() ? padrao : j;
}

// ---- dates of the key (the workspace's local day, UTC−3) ----
std::optional<int64_t> dia_de(const std::string& s) {
  int y = 0;
  unsigned m = 0, d = 0;
  char resto = 0;
  // Expects exactly "AAAA-MM-DD" with dashes at positions 4 and 7, and a year from 2000 to 9999.
  // Trailing text fails the size check before sscanf runs.
  if (s.size() != 10 || s[4] != '-' || s[7] != '-') return std::nullopt;
  if (std::sscanf(s.c_str(), "%4d-%2u-%2u%c", &y, &m, &d, &resto) != 3) return std::nullopt;
  if (m < 1 || m > 12 || d < 1 || d > 31 || y < 2000 || y > 9999) return std::nullopt;
  const int64_t n = velunda::diasDesdeEpoca(y, m, d);
  // 2027-02-30 would land on another day: refuse it.
  const int64_t prox = m == 12 ? velunda::diasDesdeEpoca(y + 1, 1, 1) : velunda::diasDesdeEpoca(y, m + 1, 1);
  if (n >= prox) return std::nullopt;
  return n;
}
// Shifts to UTC−3 and floors to a day count. For example, agora 0 gives s = -10800, which
// truncates to 0, and the remainder correction makes it -1.
int64_t hoje(int64_t agora) {
  const int64_t s = agora - 3 * 3600;
  return s / 86400 - (s < 0 && s % 86400 ? 1 : 0);
}

void garantir_linha(Banco& b, int64_t espaco_id) {
  b.executar("INSERT OR IGNORE INTO cirrano_integracao (espaco_id) VALUES (?)", espaco_id);
}

// The tracker's last refusal or silence, shown in the section's status.
void registrar_erro(Banco& b, int64_t espaco_id, const std::string& erro, int64_t agora) {
  b.executar("UPDATE cirrano_integracao SET ultimo_erro = ?, ultimo_erro_em = ? WHERE espaco_id = ?", erro, agora,
             espaco_id);
}

// nullopt both when the space has no integration row and when no expiry date is stored.
std::optional<std::string> chave_expira(Banco& b, int64_t espaco_id) {
  auto q = b.sql("SELECT chave_expira_em FROM cirrano_integracao WHERE espaco_id = ?");
  q.com(espaco_id);
  return q.passo() ? q.texto_opc(0) : std::nullopt;
}

// The expiry day itself still counts as valid; the key is treated as expired from the next local
// day. A missing or unreadable date never counts as expired.
bool vencida(Banco& b, int64_t espaco_id, int64_t agora) {
  auto e = chave_expira(b, espaco_id);
  if (!e) return false;
  auto d = dia_de(*e);
  return d && hoje(agora) > *d;
}

json cfg_cirrano(Banco& b, int64_t espaco_id) { return configuracao::secao_atual(b, espaco_id, "cirrano"); }

// ---- links ----
std::optional<json> vinculo(Banco& b, int64_t pedido_id) {
  // Returns only JSON objects. A null column, text that fails to parse, or any other JSON type
  // gives nullopt, so callers treat all three as "no link".
  auto q = b.sql("SELECT vinculo FROM pedidos WHERE id = ?");
  q.com(pedido_id);
  if (!q.passo() || q.nulo(0)) return std::nullopt;
  auto v = ler(q.texto(0), nullptr);
  if (!v.is_object()) return std::nullopt;
  return v;
}
void gravar_vinculo(Banco& b, int64_t pedido_id, const json& v) {
  b.executar("UPDATE pedidos SET vinculo = ? WHERE id = ?", v.dump(), pedido_id);
}
// Only the workspace's own requests: an event binds to the space whose secret signed it.
std::optional<int64_t> pedido_da_task(Banco& b, int64_t espaco_id, const std::string& code) {
  // Merged requests are excluded, so an event for a shared task lands on the merge target, which
  // holds the link.
  return b.um_inteiro(
      "SELECT id FROM pedidos WHERE espaco_id = ? AND json_extract(vinculo, '$.code') = ? AND mesclado_em_id IS NULL",
      espaco_id, code);
}

int64_t pendentes_do_pedido(Banco& b, int64_t pedido_id, bool so_corretivas) {
  // Entries still owed to the tracker are those pending, sending or in manual review. With
  // so_corretivas, only the rows reconciliation inserted are counted.
  return b
      .um_inteiro(std::string("SELECT COUNT(*) FROM cirrano_outbox WHERE pedido_id = ? AND status IN ('pendente', "
                              "'enviando', 'revisao_manual')") +
                      (so_corretivas ? " AND corretiva = 1" : ""),
                  pedido_id)
      .value_or(0);
}

// The link's state from what still waits for it; a lost task stays lost.
void recalcular_link(Banco& b, int64_t pedido_id, int64_t agora, bool sincronizou) {
  // Precedence: a lost link stays lost until a successful sync. Any pending corrective entry means
  // conflict, and any other pending entry means pending. An earlier conflict persists until a
  // sync. Otherwise the link is "ok", or "sem_tempo_real" when no project is known. Only a sync
  // stamps ultimoSyncEm.
  auto v = vinculo(b, pedido_id);
  if (!v) return;
  const std::string antes = v->value("statusSync", "ok");
  std::string s;
  if (antes == "perdido" && !sincronizou)
    s = "perdido";
  else if (pendentes_do_pedido(b, pedido_id, true) > 0)
    s = "conflito";
  else if (pendentes_do_pedido(b, pedido_id, false) > 0)
    s = "pendente";
  else if (antes == "conflito" && !sincronizou)
    s = "conflito";
  else
    s = v->value("projeto", "").empty() ? "sem_tempo_real" : "ok";
  (*v)["statusSync"] = s;
  if (sincronizou) (*v)["ultimoSyncEm"] = agora;
  gravar_vinculo(b, pedido_id, *v);
}

// Doubles from 60 seconds per earlier attempt and is capped at 12 hours. Attempt 1 waits 60,
// attempt 3 waits 240, attempt 10 waits 30720, and attempt 11 would reach 61440, so it is capped
// at 43200.
int64_t atraso(int64_t tentativas) {
  int64_t s = 60;
  for (int64_t i = 1; i < tentativas && s < 12 * 3600; ++i) s *= 2;
  return std::min<int64_t>(s, 12 * 3600);
}

// These statuses send the entry straight to manual review in enviar_devidos; any other failure is
// retried on the backoff.
bool definitiva(int status) { return status == 404 || status == 409 || status == 422 || status == 400; }

// Keeps only string entries, sorted, so label order and stray non-strings do not make two sides
// look different.
json labels_ordenadas(const json& l) {
  std::vector<std::string> v;
  if (l.is_array())
    for (const auto& x : l)
      if (x.is_string()) v.push_back(x.get<std::string>());
  std::sort(v.begin(), v.end());
  return v;
}

// "" when the link has no team object, which reconciliation reads as "team not tracked".
std::string time_do_vinculo(const json& v) {
  return v.contains("time") && v["time"].is_object() ? v["time"].value("key", "") : "";
}

}  // namespace

int64_t agora() { return agora_seg() + deslocamento.load(); }
void avancar_relogio(int64_t seg) { deslocamento += seg; }

void ao_mudar_estado(AoMudarEstado f) { ao_mudar = std::move(f); }

// Takes the lowest-id active tracker space, or 0 when there is none, in which case
// preparar_entregas sends nothing.
int64_t espaco_do_rastreador(Banco& b) {
  return b.um_inteiro("SELECT id FROM espacos WHERE destino = 'cirrano' AND ativo = 1 ORDER BY id LIMIT 1").value_or(0);
}

// For each flagged space, it generates a random API key and webhook secret only where none is set.
// The webhook secret is written to both the real and the simulated slot so their signatures match.
// It then clears the flag, so this runs once per space. Admin calls run it first, so a seed still
// pending cannot later overwrite what they store.
void garantir_segredos_semente(Banco& b, const std::string& pasta) {
  std::vector<int64_t> ids;
  {
    auto q = b.sql("SELECT espaco_id FROM cirrano_integracao WHERE segredos_semente = 1");
    while (q.passo()) ids.push_back(q.inteiro(0));
  }
  for (auto e : ids) {
    // Only what the administrator has not set already.
    if (!segredos::estado(b, e, kChave).configurado)
      segredos::guardar(b, pasta, e, kChave, "cir_v1_" + aleatorio_hex(16));
    if (!segredos::estado(b, e, kWebhook).configurado) {
      const std::string s = "whsec_" + aleatorio_hex(16);
      segredos::guardar(b, pasta, e, kWebhook, s);
      segredos::guardar(b, pasta, e, kSimWebhook, s);
    }
    b.executar("UPDATE cirrano_integracao SET segredos_semente = 0 WHERE espaco_id = ?", e);
  }
}

// ---- the request side ----

void enfileirar(Banco& b, int64_t pedido_id, const std::string& tipo, json payload, int64_t ag) {
  // Does nothing for a request without a link code or without a row. seq is one above the largest
  // in the whole outbox, giving one global order. Each entry gets its own random key, kept across
  // retries and resends. A lost link keeps "perdido"; any other link is marked pending.
  auto v = vinculo(b, pedido_id);
  if (!v || v->value("code", "").empty()) return;
  const auto espaco = b.um_inteiro("SELECT espaco_id FROM pedidos WHERE id = ?", pedido_id);
  if (!espaco) return;
  payload["code"] = v->value("code", "");
  const int64_t seq = b.um_inteiro("SELECT COALESCE(MAX(seq), 0) + 1 FROM cirrano_outbox").value_or(1);
  b.executar(
      "INSERT INTO cirrano_outbox (id, seq, espaco_id, pedido_id, tipo, status, chave, payload, proxima_em, criado_em) "
      "VALUES (?, ?, ?, ?, ?, 'pendente', ?, ?, ?, ?)",
      "obx_" + aleatorio_hex(8), seq, *espaco, pedido_id, tipo, "velunda-" + aleatorio_hex(16), payload.dump(), ag, ag);
  if (v->value("statusSync", "") != "perdido") {
    (*v)["statusSync"] = "pendente";
    gravar_vinculo(b, pedido_id, *v);
  }
}

// ---- administration ----

std::string pausado_motivo(Banco& b, int64_t espaco_id, int64_t ag) {
  // An empty string means running, and every worker step skips a space with a reason. A missing
  // key counts as a pause only when no seeded key is still due. Reasons are checked in this order:
  // no key, expired key, the development switch.
  if (!segredos::estado(b, espaco_id, kChave).configurado &&
      !b.um_inteiro("SELECT segredos_semente FROM cirrano_integracao WHERE espaco_id = ?", espaco_id).value_or(0))
    return "Sem chave da API";
  if (vencida(b, espaco_id, ag)) return "A chave da API venceu";
  if (cirrano_sim::falhas().pausado) return "Pausada pelo interruptor de desenvolvimento";
  return "";
}

// dias is the expiry day minus today's local day. A key due today gives 0, not expired. The alert
// appears when a configured key is due within 30 days, including already expired. The previous
// webhook secret is shown only while its window is open and the secret is still stored.
json status(Banco& b, int64_t e, const std::string& slug, const std::string& host, int64_t ag) {
  garantir_linha(b, e);
  const auto chave = segredos::estado(b, e, kChave);
  const auto expira = chave_expira(b, e);
  std::optional<int64_t> dias;
  if (expira)
    if (auto d = dia_de(*expira)) dias = *d - hoje(ag);
  const bool venc = dias && *dias < 0;
  json c = {{"configurada", chave.configurado},
            {"dica", chave.configurado ? json(chave.dica) : json(nullptr)},
            {"expiraEm", expira ? json(*expira) : json(nullptr)},
            {"vencida", venc},
            {"diasParaVencer", dias ? json(*dias) : json(nullptr)},
            {"alerta", chave.configurado && dias && *dias <= 30}};
  const auto wh = segredos::estado(b, e, kWebhook);
  auto q = b.sql(
      "SELECT anterior_valido_ate, ultima_reconciliacao, ultimo_erro, ultimo_erro_em FROM cirrano_integracao WHERE "
      "espaco_id = ?");
  q.com(e);
  q.passo();
  const auto anterior = q.inteiro_opc(0);
  const auto ultima = q.inteiro_opc(1);
  const std::string erro = q.texto(2);
  const auto erro_em = q.inteiro_opc(3);
  // An empty host falls back to localhost. The per-space URL appends the slug and is null when the
  // slug is empty.
  const std::string base = "https://" + (host.empty() ? std::string("localhost") : host) + "/api/webhooks/cirrano";
  json w = {{"configurado", wh.configurado},
            {"dica", wh.configurado ? json(wh.dica) : json(nullptr)},
            {"url", base},
            {"urlDoEspaco", slug.empty() ? json(nullptr) : json(base + "/" + slug)},
            {"anterior", anterior && *anterior > ag && segredos::estado(b, e, kWebhookAnterior).configurado
                             ? json{{"validoAte", iso_utc(*anterior)}}
                             : json(nullptr)}};
  json r = {{"pausadoMotivo", pausado_motivo(b, e, ag)},
            {"ultimaEm", ultima ? json(iso_utc(*ultima)) : json(nullptr)},
            {"ultimoErro", erro},
            {"ultimoErroEm", erro_em ? json(iso_utc(*erro_em)) : json(nullptr)}};
  auto conta = [&](const char* st) {
    return b.um_inteiro("SELECT COUNT(*) FROM cirrano_outbox WHERE espaco_id = ? AND status = ?", e, std::string(st))
        .value_or(0);
  };
  json o = {
      {"pendentes", conta("pendente")}, {"enviando", conta("enviando")}, {"revisaoManual", conta("revisao_manual")}};
  json in = {{"naoProcessados",
              b.um_inteiro("SELECT COUNT(*) FROM cirrano_inbox WHERE espaco_id = ? AND processado_em IS NULL", e)
                  .value_or(0)}};
  // Each known state starts at zero. A state outside this list still adds to total but gets no
  // bucket of its own, and a link with no statusSync counts as "ok".
  json v = {{"total", 0}, {"ok", 0}, {"pendente", 0}, {"conflito", 0}, {"perdido", 0}, {"sem_tempo_real", 0}};
  {
    // As the list counts them: a merged request's link reads its target's state.
    auto l = b.sql(
        "SELECT COALESCE(json_extract(COALESCE(a.vinculo, p.vinculo), '$.statusSync'), 'ok'), COUNT(*) FROM pedidos p "
        "LEFT JOIN pedidos a ON a.id = p.mesclado_em_id WHERE p.espaco_id = ? AND json_valid(p.vinculo) "
        "AND json_extract(p.vinculo, '$.code') IS NOT NULL GROUP BY 1");
    l.com(e);
    int64_t total = 0;
    while (l.passo()) {
      const std::string s = l.texto(0);
      total += l.inteiro(1);
      if (v.contains(s) && s != "total") v[s] = v[s].get<int64_t>() + l.inteiro(1);
    }
    v["total"] = total;
  }
  return {{"chave", c}, {"webhook", w}, {"reconciliacao", r}, {"outbox", o}, {"inbox", in}, {"vinculos", v}};
}

// Newest entries first by seq, capped at `limite` rows. An entry whose request row is gone shows a
// null pedido.
json outbox(Banco& b, int64_t e, int64_t limite) {
  json l = json::array();
  auto q = b.sql(
      "SELECT o.id, o.seq, o.tipo, o.status, o.tentativas, o.erro, o.enviado_em, p.numero FROM cirrano_outbox o "
      "LEFT JOIN pedidos p ON p.id = o.pedido_id WHERE o.espaco_id = ? ORDER BY o.seq DESC LIMIT ?");
  q.com(e, limite);
  while (q.passo())
    l.push_back({{"id", q.texto(0)},
                 {"seq", q.inteiro(1)},
                 {"tipo", q.texto(2)},
                 {"status", q.texto(3)},
                 {"tentativas", q.inteiro(4)},
                 {"erro", q.texto(5)},
                 {"enviadoEm", q.nulo(6) ? json(nullptr) : json(iso_utc(q.inteiro(6)))},
                 {"pedido", q.nulo(7) ? json(nullptr) : json{{"numero", codigo_pedido(q.inteiro(7))}}}});
  return l;
}

// Unmerged requests come before merged ones, then the most recently updated. The task code is
// always read from the link of whichever row holds it.
json vinculos(Banco& b, int64_t e, int64_t limite) {
  json l = json::array();
  // A merged request shares its target's task: the target holds the link's state.
  auto q = b.sql(
      "SELECT p.numero, p.titulo, COALESCE(a.vinculo, p.vinculo), p.mesclado_em_id IS NOT NULL FROM pedidos p "
      "LEFT JOIN pedidos a ON a.id = p.mesclado_em_id WHERE p.espaco_id = ? AND json_valid(p.vinculo) "
      "AND json_extract(p.vinculo, '$.code') IS NOT NULL ORDER BY p.mesclado_em_id IS NOT NULL, p.atualizado_em DESC, "
      "p.numero DESC LIMIT ?");
  q.com(e, limite);
  while (q.passo()) {
    const json v = ler(q.texto(2), json::object());
    const json em = v.is_object() && v.contains("ultimoSyncEm") ? v["ultimoSyncEm"] : json(nullptr);
    l.push_back({{"task", {{"code", v.is_object() ? v.value("code", "") : ""}}},
                 {"pedido", {{"numero", codigo_pedido(q.inteiro(0))}, {"titulo", q.texto(1)}}},
                 {"statusSync", v.is_object() ? v.value("statusSync", "ok") : "ok"},
                 {"ultimoSyncEm", em.is_number_integer() ? json(iso_utc(em.get<int64_t>())) : json(nullptr)},
                 {"papel", q.inteiro(3) ? "mesclado" : "principal"}});
  }
  return l;
}

// Returns "" on success, or the first validation message. Checks run in this order: empty, over
// 4096 characters, control or space bytes, missing date, bad date, past date. An expiry of today
// is accepted. Seeding runs first so a still-pending seed cannot replace this key, and the flag is
// cleared together with the new date.
std::string guardar_chave(Banco& b, const std::string& pasta, int64_t e, const std::string& chave,
                          const std::string& expira_em, int64_t ag) {
  if (chave.empty()) return "Cole a chave nova antes de salvar.";
  if (chave.size() > 4096) return "A chave pode ter até 4096 caracteres.";
  for (unsigned char ch : chave)
    if (ch < 0x21 || ch == 0x7f) return "A chave não pode ter espaços nem quebras de linha.";
  if (expira_em.empty()) return "Informe quando a chave vence.";
  auto d = dia_de(expira_em);
  if (!d) return "A data de vencimento precisa ser AAAA-MM-DD.";
  if (*d < hoje(ag)) return "A data de vencimento já passou.";
  garantir_segredos_semente(b, pasta);
  garantir_linha(b, e);
  segredos::guardar(b, pasta, e, kChave, chave);
  b.executar("UPDATE cirrano_integracao SET chave_expira_em = ?, segredos_semente = 0 WHERE espaco_id = ?", expira_em,
             e);
  return "";
}

void remover_chave(Banco& b, const std::string& pasta, int64_t e) {
  garantir_segredos_semente(b, pasta);  // a seeded key still to come would bring it back
  garantir_linha(b, e);
  segredos::apagar(b, e, kChave);
  b.executar("UPDATE cirrano_integracao SET chave_expira_em = NULL WHERE espaco_id = ?", e);
}

// Rotates the secret. A current secret is kept as the previous one until ag + kSobreposicaoSeg, so
// receber still accepts events signed with it during that window. With no current secret, only the
// new one is stored.
std::string guardar_segredo(Banco& b, const std::string& pasta, int64_t e, const std::string& segredo, int64_t ag) {
  if (segredo.empty()) return "Cole o segredo novo antes de salvar.";
  if (segredo.size() < 16) return "O segredo precisa ter pelo menos 16 caracteres.";
  if (segredo.size() > 1024) return "O segredo pode ter até 1024 caracteres.";
  for (unsigned char ch : segredo)
    if (ch < 0x21 || ch == 0x7f) return "O segredo não pode ter espaços nem quebras de linha.";
  garantir_segredos_semente(b, pasta);
  garantir_linha(b, e);
  if (auto atual = segredos::ler(b, pasta, e, kWebhook)) {
    segredos::guardar(b, pasta, e, kWebhookAnterior, *atual);
    b.executar("UPDATE cirrano_integracao SET anterior_valido_ate = ? WHERE espaco_id = ?", ag + kSobreposicaoSeg, e);
  }
  segredos::guardar(b, pasta, e, kWebhook, segredo);
  // The administrator puts the same secret in the tracker's webhook.
  segredos::guardar(b, pasta, e, kSimWebhook, segredo);
  return "";
}

// Allowed only for pending, manual-review or discarded entries of this space. Resetting criado_em
// restarts the manual-review deadline from now, and the link is recomputed without counting as a
// sync.
bool reenviar(Banco& b, int64_t e, const std::string& id, int64_t ag) {
  auto q = b.sql("SELECT status, pedido_id FROM cirrano_outbox WHERE id = ? AND espaco_id = ?");
  q.com(id, e);
  if (!q.passo()) return false;
  const std::string st = q.texto(0);
  const auto pedido = q.inteiro_opc(1);
  if (st != "pendente" && st != "revisao_manual" && st != "descartado") return false;
  // A fresh window for manual review; the key stays the same.
  b.executar("UPDATE cirrano_outbox SET status = 'pendente', proxima_em = ?, criado_em = ?, erro = '' WHERE id = ?", ag,
             ag, id);
  if (pedido) recalcular_link(b, *pedido, ag, false);
  return true;
}

// Allowed only for pending or manual-review entries; a sent or already discarded entry returns
// false.
bool descartar(Banco& b, int64_t e, const std::string& id, int64_t ag) {
  auto q = b.sql("SELECT status, pedido_id, corretiva FROM cirrano_outbox WHERE id = ? AND espaco_id = ?");
  q.com(id, e);
  if (!q.passo()) return false;
  const std::string st = q.texto(0);
  const auto pedido = q.inteiro_opc(1);
  const bool corretiva = q.inteiro(2) != 0;
  if (st != "pendente" && st != "revisao_manual") return false;
  b.executar("UPDATE cirrano_outbox SET status = 'descartado' WHERE id = ?", id);
  if (!pedido) return true;
  auto v = vinculo(b, *pedido);
  if (!v) return true;
  if (corretiva) {
    // Discarding the service's correction accepts the tracker's side of the conflict.
    if (auto t = cirrano_sim::task(b, v->value("code", "")); t && !t->apagada) {
      const std::string estado_antes = v->value("estado", "");
      (*v)["estado"] = t->estado;
      (*v)["labels"] = t->labels;
      (*v)["projeto"] = t->projeto;
      if (!t->time.empty()) (*v)["time"] = {{"key", t->time}};
      (*v)["versaoVista"] = t->versao;
      (*v)["statusSync"] = "ok";
      gravar_vinculo(b, *pedido, *v);
      if (ao_mudar && estado_antes != t->estado) ao_mudar(b, *pedido, t->estado, ag);
      recalcular_link(b, *pedido, ag, true);
    }
    return true;
  }
  // The change never reached the tracker: the two sides now differ.
  if (pendentes_do_pedido(b, *pedido, false) == 0 && v->value("statusSync", "") != "perdido") {
    (*v)["statusSync"] = "conflito";
    gravar_vinculo(b, *pedido, *v);
  }
  return true;
}

// Lists the tracker's teams with the stored key. ms measures the whole call on the steady clock,
// and the error falls back to a generic refusal message when the tracker gave none.
json testar(Banco& b, const std::string& pasta, int64_t e) {
  const auto t0 = std::chrono::steady_clock::now();
  const auto chave = segredos::ler(b, pasta, e, kChave);
  json times = json::array();
  std::string erro;
  bool ok = false;
  if (!chave) {
    erro = "Nenhuma chave da API guardada.";
  } else {
    auto r = cirrano_sim::listar_times(b, *chave);
    ok = r.ok();
    if (ok)
      for (const auto& t : r.corpo) times.push_back({{"id", t.value("id", "")}, {"name", t.value("name", "")}});
    else
      erro = r.erro.empty() ? "O Cirrano recusou o pedido." : r.erro;
  }
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count();
  return {{"ok", ok}, {"times", times}, {"ms", ms}, {"erro", erro}};
}

void pedir_reconciliacao(Banco& b, int64_t e) {
  garantir_linha(b, e);
  // The flag makes reconciliar_devidos run this space on its next pass regardless of the interval;
  // reconciliar_espaco clears it.
  b.executar("UPDATE cirrano_integracao SET reconciliar_ja = 1 WHERE espaco_id = ?", e);
}

void pedir_atualizacao_cache(Banco& b, int64_t e) {
  garantir_linha(b, e);
  // Picked up by atualizar_caches_solicitados, which clears the flag on success or on a refusal,
  // but keeps it when there was no answer.
  b.executar("UPDATE cirrano_integracao SET cache_ja = 1 WHERE espaco_id = ?", e);
}

// ---- the webhook ----

namespace {
// The state API takes a key of any length (the one-shot call wants exactly 32 bytes).
void hmac(const std::string& segredo, const std::string& msg, unsigned char (&mac)[crypto_auth_hmacsha256_BYTES]) {
  crypto_auth_hmacsha256_state st;
  crypto_auth_hmacsha256_init(&st, reinterpret_cast<const unsigned char*>(segredo.data()), segredo.size());
  crypto_auth_hmacsha256_update(&st, reinterpret_cast<const unsigned char*>(msg.data()), msg.size());
  crypto_auth_hmacsha256_final(&st, mac);
}

std::string hmac_hex(const std::string& segredo, const std::string& msg) {
  unsigned char mac[crypto_auth_hmacsha256_BYTES];
  hmac(segredo, msg, mac);
  char hex[2 * sizeof mac + 1];
  sodium_bin2hex(hex, sizeof hex, mac, sizeof mac);
  return hex;
}

bool de_hex(const std::string& h, std::vector<unsigned char>& out) {
  // A v1 value must be exactly twice the MAC length in hex. Any other length or a short decode is
  // rejected before comparing.
  if (h.size() != 2 * crypto_auth_hmacsha256_BYTES) return false;
  out.resize(crypto_auth_hmacsha256_BYTES);
  size_t n = 0;
  return sodium_hex2bin(out.data(), out.size(), h.data(), h.size(), nullptr, &n, nullptr) == 0 && n == out.size();
}

bool confere(const std::string& segredo, const std::string& msg, const std::vector<unsigned char>& dado) {
  unsigned char mac[crypto_auth_hmacsha256_BYTES];
  hmac(segredo, msg, mac);
  // sodium_memcmp takes the same time wherever the bytes differ.
  return sodium_memcmp(mac, dado.data(), sizeof mac) == 0;
}

// "t=…,v1=…" in any order; more than one v1 is allowed (the sender's rotation).
bool ler_assinatura(const std::string& h, int64_t& t, std::vector<std::string>& v1s) {
  // Empty parts are not skipped, so a trailing comma produces a part without "=" and refuses the
  // whole header. Unknown keys are ignored, a later t replaces an earlier one, and the 12-digit
  // cap keeps stoll within range.
  if (h.empty() || h.size() > 1024) return false;
  bool tem_t = false;
  size_t i = 0;
  while (i <= h.size()) {
    size_t fim = h.find(',', i);
    if (fim == std::string::npos) fim = h.size();
    const std::string parte = aparar(h.substr(i, fim - i));
    const auto eq = parte.find('=');
    if (eq == std::string::npos) return false;
    const std::string k = parte.substr(0, eq), v = parte.substr(eq + 1);
    if (k == "t") {
      if (v.empty() || v.size() > 12 || !std::all_of(v.begin(), v.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return false;
      t = std::stoll(v);
      tem_t = true;
    } else if (k == "v1") {
      v1s.push_back(v);
    }
    i = fim + 1;
  }
  return tem_t && !v1s.empty();
}
}  // namespace

std::string assinar(const std::string& segredo, int64_t t, const std::string& corpo) {
  // Signs "t.corpo" and produces the same header form that ler_assinatura reads.
  return "t=" + std::to_string(t) + ",v1=" + hmac_hex(segredo, std::to_string(t) + "." + corpo);
}

// Checks run in order: size, header format, the time window, then the secrets. With espaco_id 0,
// every active tracker space is tried in id order and the first whose secret matches owns the
// event. The previous secret counts only while its window is open, and any v1 matching any valid
// secret is enough. The event is stored, not applied; processar_inbox applies it later.
Recebido receber(Banco& b, const std::string& pasta, int64_t espaco_id, const std::string& assinatura,
                 const std::string& corpo, int64_t ag) {
  if (sodium_init() < 0) throw std::runtime_error("libsodium não iniciou");
  if (corpo.size() > kLimiteWebhook) return {413, "Corpo grande demais"};
  int64_t t = 0;
  std::vector<std::string> v1s;
  if (!ler_assinatura(assinatura, t, v1s)) return {400, "Cabeçalho de assinatura ausente ou malformado"};
  if (t < ag - kToleranciaSeg || t > ag + kToleranciaSeg) return {401, "Assinatura fora da janela de 300 s"};
  garantir_segredos_semente(b, pasta);
  std::vector<int64_t> espacos;
  if (espaco_id) {
    espacos.push_back(espaco_id);
  } else {
    auto q = b.sql("SELECT id FROM espacos WHERE destino = 'cirrano' AND ativo = 1 ORDER BY id");
    while (q.passo()) espacos.push_back(q.inteiro(0));
  }
  const std::string msg = std::to_string(t) + "." + corpo;
  int64_t dono = 0;
  for (auto e : espacos) {
    std::vector<std::string> validos;
    if (auto s = segredos::ler(b, pasta, e, kWebhook)) validos.push_back(*s);
    auto ate = b.um_inteiro("SELECT anterior_valido_ate FROM cirrano_integracao WHERE espaco_id = ?", e);
    if (ate && *ate > ag)
      if (auto s = segredos::ler(b, pasta, e, kWebhookAnterior)) validos.push_back(*s);
    bool casou = false;
    for (const auto& s : validos)
      for (const auto& v : v1s) {
        std::vector<unsigned char> dado;
        if (de_hex(v, dado) && confere(s, msg, dado)) casou = true;
      }
    if (casou) {
      dono = e;
      break;
    }
  }
  if (!dono) return {401, "Assinatura não confere"};
  const json ev = json::parse(corpo, nullptr, false);
  if (ev.is_discarded() || !ev.is_object() || !ev.contains("id") || !ev["id"].is_string() || !ev.contains("type") ||
      !ev["type"].is_string() || ev["id"].get<std::string>().empty() || ev["id"].get<std::string>().size() > 200)
    return {400, "Evento malformado"};
  b.executar(
      "INSERT OR IGNORE INTO cirrano_inbox (evento_id, espaco_id, tipo, corpo, recebido_em) VALUES (?, ?, ?, ?, ?)",
      ev["id"].get<std::string>(), dono, ev["type"].get<std::string>(), corpo, ag);
  // INSERT OR IGNORE changed nothing, so this event id is already in the inbox. The sender still
  // gets 204, so it stops retrying.
  if (b.mudancas() == 0) return {204, "Evento repetido, ignorado"};
  return {204, ""};
}

// Builds a test event, signs it with the current secret and the present clock, and hands it to
// `entregar`. The signature counts as valid only when that path answers 204.
json testar_webhook(Banco& b, const std::string& pasta, int64_t e,
                    const std::function<Recebido(const std::string&, const std::string&)>& entregar) {
  const auto t0 = std::chrono::steady_clock::now();
  garantir_segredos_semente(b, pasta);
  const auto segredo = segredos::ler(b, pasta, e, kWebhook);
  if (!segredo)
    return {{"assinaturaValida", false}, {"status", 0}, {"ms", 0}, {"motivo", "Nenhum segredo de webhook guardado"}};
  const int64_t ag = agora();
  const std::string corpo = json{
      {"id", "evt_teste_" + aleatorio_hex(8)},
      {"type", "webhook.test"},
      {"createdAt", iso_utc(ag)},
      {"data", json::object()}}.dump();
  const Recebido r = entregar(assinar(*segredo, ag, corpo), corpo);
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count();
  return {{"assinaturaValida", r.status == 204}, {"status", r.status}, {"ms", ms}, {"motivo", r.motivo}};
}

// ---- the worker's steps ----

void enviar_devidos(Banco& b, const std::string& pasta, int64_t ag, bool todos, Ciclo& c) {
  // An entry left "enviando" by a stop in the middle goes back to the queue.
  b.executar("UPDATE cirrano_outbox SET status = 'pendente' WHERE status = 'enviando' AND proxima_em <= ?", ag - 300);
  struct Linha {
    std::string id, tipo, chave;
    int64_t espaco, tentativas, criado;
    std::optional<int64_t> pedido;
    json payload;
  };
  // The whole queue is read before any send, so the updates below do not run while this statement
  // is still open.
  std::vector<Linha> fila;
  {
    auto q =
        b.sql(std::string(
                  "SELECT id, tipo, chave, espaco_id, tentativas, criado_em, pedido_id, payload FROM cirrano_outbox o "
                  "WHERE status = 'pendente'") +
              (todos ? "" : " AND proxima_em <= ?") + " ORDER BY seq");
    if (!todos) q.com(ag);
    while (q.passo())
      fila.push_back({q.texto(0), q.texto(1), q.texto(2), q.inteiro(3), q.inteiro(4), q.inteiro(5), q.inteiro_opc(6),
                      ler(q.texto(7), json::object())});
  }
  for (auto& l : fila) {
    // Entries of a paused space stay pending, and the next cycle tries them again.
    if (!pausado_motivo(b, l.espaco, ag).empty()) continue;
    // One task's changes reach the tracker in the order they were made.
    if (l.pedido &&
        b.um_inteiro("SELECT COUNT(*) FROM cirrano_outbox o JOIN cirrano_outbox x ON x.pedido_id = o.pedido_id "
                     "AND x.seq < o.seq AND x.status IN ('pendente', 'enviando', 'revisao_manual') WHERE o.id = ?",
                     l.id)
                .value_or(0) > 0)
      continue;
    const auto chave = segredos::ler(b, pasta, l.espaco, kChave).value_or("");
    // Marked as sending and counted as an attempt before the call, so a stop during the call
    // leaves a row that the reset at the top of this function can recover.
    b.executar(
        "UPDATE cirrano_outbox SET status = 'enviando', tentativas = tentativas + 1, proxima_em = ? WHERE id = ?", ag,
        l.id);
    const auto r = cirrano_sim::escrever(b, chave, l.chave, l.tipo, l.payload, ag);
    const int64_t tent = l.tentativas + 1;
    if (r.ok()) {
      b.executar("UPDATE cirrano_outbox SET status = 'enviado', erro = '', enviado_em = ? WHERE id = ?", ag, l.id);
      ++c.enviados;
      if (l.pedido) {
        if (auto v = vinculo(b, *l.pedido)) {
          if (r.corpo.is_object() && r.corpo.contains("version")) (*v)["versaoVista"] = r.corpo["version"];
          // A successful create on a lost link moves it to pending first, because recalcular_link
          // keeps a lost link lost only when no sync happened, and this call counts as one.
          if (l.tipo == "criar_task" && v->value("statusSync", "") == "perdido") (*v)["statusSync"] = "pendente";
          gravar_vinculo(b, *l.pedido, *v);
        }
        recalcular_link(b, *l.pedido, ag, true);
      }
      continue;
    }
    ++c.falhas;
    const int64_t horas = cfg_cirrano(b, l.espaco).value("revisaoManualAposHoras", 24);
    // A definitive status always goes to manual review; otherwise review starts once the next try
    // would fall `horas` after creation. For example, with the default 24 hours, an entry created
    // 23 hours ago failing its second attempt waits 120 s, which reaches only 23 h 2 min, so it
    // stays pending.
    const bool revisao = definitiva(r.status) || ag + atraso(tent) - l.criado >= horas * 3600;
    b.executar("UPDATE cirrano_outbox SET status = ?, erro = ?, proxima_em = ? WHERE id = ?",
               revisao ? "revisao_manual" : "pendente", r.erro.empty() ? std::string("Falha no Cirrano.") : r.erro,
               ag + atraso(tent), l.id);
    if (revisao) ++c.revisao;
  }
}

void processar_inbox(Banco& b, int64_t ag, Ciclo& c) {
  struct Ev {
    std::string id, tipo;
    int64_t espaco;
    json corpo;
  };
  std::vector<Ev> evs;
  {
    auto q = b.sql(
        "SELECT evento_id, tipo, espaco_id, corpo FROM cirrano_inbox WHERE processado_em IS NULL ORDER BY recebido_em, "
        "rowid");
    while (q.passo()) evs.push_back({q.texto(0), q.texto(1), q.inteiro(2), ler(q.texto(3), json::object())});
  }
  for (auto& ev : evs) {
    // Events of a paused space stay unprocessed and wait for a later cycle.
    if (!pausado_motivo(b, ev.espaco, ag).empty()) continue;
    // The event is marked processed before it is applied, so it is applied at most once. Unknown
    // types and event kinds the space has turned off are also marked processed and then ignored.
    b.executar("UPDATE cirrano_inbox SET processado_em = ? WHERE evento_id = ?", ag, ev.id);
    ++c.processados;
    const json eventos = cfg_cirrano(b, ev.espaco).value("eventos", json::object());
    const char* chave = ev.tipo == "task.created"      ? "created"
                        : ev.tipo == "task.updated"    ? "updated"
                        : ev.tipo == "task.deleted"    ? "deleted"
                        : ev.tipo == "comment.created" ? "comment"
                                                       : nullptr;
    if (!chave || !eventos.value(chave, true)) continue;
    const json d = ev.corpo.value("data", json::object());
    if (!d.is_object() || !d.contains("code") || !d["code"].is_string()) continue;
    auto pedido = pedido_da_task(b, ev.espaco, d["code"].get<std::string>());
    if (!pedido) continue;
    auto v = vinculo(b, *pedido);
    if (!v) continue;
    // A deletion marks the link lost regardless of version, and the callback is not told.
    if (ev.tipo == "task.deleted") {
      (*v)["statusSync"] = "perdido";
      gravar_vinculo(b, *pedido, *v);
      continue;
    }
    const int64_t versao = d.contains("version") && d["version"].is_number_integer() ? d["version"].get<int64_t>() : 0;
    const int64_t vista =
        v->contains("versaoVista") && (*v)["versaoVista"].is_number_integer() ? (*v)["versaoVista"].get<int64_t>() : 0;
    // An echo of the service's own change, or older news.
    if (versao <= vista) continue;
    (*v)["versaoVista"] = versao;
    const std::string estado = d.value("state", "");
    const std::string antes = v->value("estado", "");
    // The new version is stored before the state check, so a later echo of the same version is
    // skipped even when the state is unchanged. The link is then reread and written again with the
    // new state before the callback runs.
    gravar_vinculo(b, *pedido, *v);
    if (!estado.empty() && estado != antes) {
      v = vinculo(b, *pedido);
      (*v)["estado"] = estado;
      gravar_vinculo(b, *pedido, *v);
      if (ao_mudar) ao_mudar(b, *pedido, estado, ag);
    }
    recalcular_link(b, *pedido, ag, true);
  }
}

namespace {
void reconciliar_espaco(Banco& b, const std::string& pasta, int64_t e, int64_t ag) {
  // The flag is cleared and the time stamped before the tracker call, so a failing space is not
  // retried on every cycle but waits out its interval.
  b.executar("UPDATE cirrano_integracao SET reconciliar_ja = 0, ultima_reconciliacao = ? WHERE espaco_id = ?", ag, e);
  const auto chave = segredos::ler(b, pasta, e, kChave).value_or("");
  const auto r = cirrano_sim::listar_tasks(b, chave);
  if (!r.ok()) {
    registrar_erro(b, e, r.erro, ag);
    return;
  }
  std::map<std::string, json> tasks;
  // Tasks are keyed by code. A task without a code is filed under "", which a link with a code
  // never matches.
  for (const auto& t : r.corpo) tasks[t.value("code", "")] = t;
  struct L {
    int64_t id;
    json v;
  };
  std::vector<L> ls;
  {
    auto q = b.sql(
        "SELECT id, vinculo FROM pedidos WHERE espaco_id = ? AND mesclado_em_id IS NULL AND json_valid(vinculo) "
        "AND json_extract(vinculo, '$.code') IS NOT NULL");
    q.com(e);
    while (q.passo()) ls.push_back({q.inteiro(0), ler(q.texto(1), json::object())});
  }
  for (auto& l : ls) {
    json& v = l.v;
    const std::string code = v.value("code", "");
    auto it = tasks.find(code);
    const bool criacao_pendente =
        b.um_inteiro(
             "SELECT COUNT(*) FROM cirrano_outbox WHERE pedido_id = ? AND tipo = 'criar_task' AND status <> 'enviado'",
             l.id)
            .value_or(0) > 0;
    // A task missing from the tracker means lost, unless a create for this request has not been
    // sent yet.
    if (it == tasks.end()) {
      if (criacao_pendente) continue;  // not created yet: the outbox has it
      v["statusSync"] = "perdido";
      gravar_vinculo(b, l.id, v);
      continue;
    }
    // While changes are still owed, the sides are expected to differ, so the link is only
    // recomputed and not compared.
    if (pendentes_do_pedido(b, l.id, false) > 0) {
      recalcular_link(b, l.id, ag, false);
      continue;
    }
    const json& t = it->second;
    // Compares the state and the sorted labels, and the team only when the link records one.
    const bool igual =
        t.value("state", "") == v.value("estado", "") &&
        labels_ordenadas(t.value("labels", json::array())) == labels_ordenadas(v.value("labels", json::array())) &&
        (time_do_vinculo(v).empty() || t.value("team", "") == time_do_vinculo(v));
    const std::string projeto =
        t.contains("project") && t["project"].is_string() ? t["project"].get<std::string>() : "";
    if (!igual) {
      // Changed in the tracker without its webhook reaching us: the service's
      // version waits in manual review; resending applies it, discarding accepts the tracker's.
      v["statusSync"] = "conflito";
      gravar_vinculo(b, l.id, v);
      json payload = {{"estado", v.value("estado", "")}, {"labels", v.value("labels", json::array())}};
      if (!time_do_vinculo(v).empty()) payload["time"] = time_do_vinculo(v);
      payload["code"] = code;
      // The corrective entry starts in manual review, so it is never sent automatically. reenviar
      // applies the service's version, and descartar adopts the tracker's.
      const int64_t seq = b.um_inteiro("SELECT COALESCE(MAX(seq), 0) + 1 FROM cirrano_outbox").value_or(1);
      b.executar(
          "INSERT INTO cirrano_outbox (id, seq, espaco_id, pedido_id, tipo, status, erro, chave, payload, corretiva, "
          "proxima_em, criado_em) "
          "VALUES (?, ?, ?, ?, 'atualizar_task', 'revisao_manual', ?, ?, ?, 1, ?, ?)",
          "obx_" + aleatorio_hex(8), seq, e, l.id,
          "A task mudou no Cirrano sem aviso: reenvie para aplicar a versão da Velunda ou descarte para aceitar a do "
          "Cirrano.",
          "velunda-" + aleatorio_hex(16), payload.dump(), ag, ag);
      continue;
    }
    // When the sides agree, the link takes the tracker's version and project and counts as synced.
    v["versaoVista"] = t.value("version", 0);
    v["projeto"] = projeto;
    v["statusSync"] = projeto.empty() ? "sem_tempo_real" : "ok";
    v["ultimoSyncEm"] = ag;
    gravar_vinculo(b, l.id, v);
  }
}
}  // namespace

void reconciliar_devidos(Banco& b, const std::string& pasta, int64_t ag, bool forcar, Ciclo& c) {
  std::vector<int64_t> es;
  {
    auto q = b.sql("SELECT id FROM espacos WHERE destino = 'cirrano' AND ativo = 1 ORDER BY id");
    while (q.passo()) es.push_back(q.inteiro(0));
  }
  for (auto e : es) {
    garantir_linha(b, e);
    if (!pausado_motivo(b, e, ag).empty()) continue;
    auto q = b.sql("SELECT ultima_reconciliacao, reconciliar_ja FROM cirrano_integracao WHERE espaco_id = ?");
    q.com(e);
    q.passo();
    const auto ultima = q.inteiro_opc(0);
    const bool pedida = q.inteiro(1) != 0;
    const int64_t intervalo = cfg_cirrano(b, e).value("reconciliacaoMin", 10) * 60;
    // Runs when forced, when asked through the flag, when never run before, or after the interval.
    // For example, the default 10 minutes makes 600 seconds.
    if (!forcar && !pedida && ultima && ag - *ultima < intervalo) continue;
    reconciliar_espaco(b, pasta, e, ag);
    c.reconciliou = true;
  }
}

namespace {
// The three reads land together or not at all: a cache half of the old
// tracker and half of the new would offer teams and labels that do not meet.
void atualizar_cache_espaco(Banco& b, const std::string& pasta, int64_t e, int64_t ag, Ciclo& c) {
  const auto chave = segredos::ler(b, pasta, e, kChave).value_or("");
  struct Leitura {
    const char* modelo;
    cirrano_sim::Resposta r;
  };
  std::vector<Leitura> ls = {{"team", cirrano_sim::listar_times(b, chave)},
                             {"project", cirrano_sim::listar_projetos(b, chave)},
                             {"label", cirrano_sim::listar_labels(b, chave)}};
  for (const auto& l : ls) {
    if (l.r.ok()) continue;
    registrar_erro(b, e, l.r.erro.empty() ? "O Cirrano recusou a leitura do cache." : l.r.erro, ag);
    // No answer: the next cycle tries again. A refusal will not change by itself.
    if (l.r.status != 0) b.executar("UPDATE cirrano_integracao SET cache_ja = 0 WHERE espaco_id = ?", e);
    return;
  }
  // The old cache is deleted only after all three reads succeed. Items without a string id are
  // skipped, and ordem counts from 1 within each kind in the tracker's order.
  b.executar("DELETE FROM cirrano_cache WHERE espaco_id = ?", e);
  for (const auto& l : ls) {
    int ordem = 0;
    for (const auto& item : l.r.corpo) {
      if (!item.is_object() || !item.contains("id") || !item["id"].is_string()) continue;
      json dados = item;
      dados.erase("id");
      b.executar("INSERT OR REPLACE INTO cirrano_cache (espaco_id, modelo, id, dados, ordem) VALUES (?, ?, ?, ?, ?)", e,
                 std::string(l.modelo), item["id"].get<std::string>(), dados.dump(), ++ordem);
    }
  }
  b.executar("UPDATE cirrano_integracao SET cache_ja = 0 WHERE espaco_id = ?", e);
  ++c.caches;
}
}  // namespace

void atualizar_caches_solicitados(Banco& b, const std::string& pasta, int64_t ag, Ciclo& c) {
  std::vector<int64_t> es;
  {
    auto q = b.sql(
        "SELECT i.espaco_id FROM cirrano_integracao i JOIN espacos e ON e.id = i.espaco_id "
        "WHERE i.cache_ja = 1 AND e.destino = 'cirrano' AND e.ativo = 1 ORDER BY i.espaco_id");
    while (q.passo()) es.push_back(q.inteiro(0));
  }
  // Only spaces that asked, are active tracker spaces and are not paused.
  for (auto e : es)
    if (pausado_motivo(b, e, ag).empty()) atualizar_cache_espaco(b, pasta, e, ag, c);
}

// Prepares up to 200 pending events from the tracker's side, each signed with the simulated
// webhook secret and marked for delivery 0, 1 or 2 times by the drop and duplicate percentages.
std::vector<Entrega> preparar_entregas(Banco& b, const std::string& pasta, int64_t ag) {
  std::vector<Entrega> r;
  const int64_t e = espaco_do_rastreador(b);
  if (!e) return r;
  const auto segredo = segredos::ler(b, pasta, e, kSimWebhook);
  if (!segredo) return r;  // the tracker has no webhook configured: nothing leaves
  const auto f = cirrano_sim::falhas();
  for (auto& ev : cirrano_sim::eventos_pendentes(b, 200)) {
    Entrega x{ev.id, assinar(*segredo, ag, ev.corpo), ev.corpo, 1};
    if (f.descartarWebhooksPct > 0 && cirrano_sim::sortear() < f.descartarWebhooksPct)
      x.vezes = 0;
    else if (f.duplicarWebhooksPct > 0 && cirrano_sim::sortear() < f.duplicarWebhooksPct)
      x.vezes = 2;
    r.push_back(std::move(x));
  }
  return r;
}

void concluir_entrega(Banco& b, const std::string& id, int status, int64_t ag) {
  cirrano_sim::marcar_entregue(b, id, status, ag);
}

// The order matters. The inbox runs before sending, so incoming state is applied first. It runs
// again after delivery, so events delivered in this cycle are applied within it. Reconciliation
// and caches come last.
Ciclo rodar(Banco& b, const std::string& pasta, int64_t ag, bool todos,
            const std::function<Recebido(const std::string&, const std::string&)>& entregar) {
  Ciclo c;
  garantir_segredos_semente(b, pasta);
  processar_inbox(b, ag, c);
  enviar_devidos(b, pasta, ag, todos, c);
  for (const auto& x : preparar_entregas(b, pasta, ag)) {
    int st = 0;
    // st keeps the status of the last delivery. An event marked for zero deliveries is concluded
    // with 0 and adds nothing to c.eventos.
    for (int i = 0; i < x.vezes; ++i) st = entregar(x.assinatura, x.corpo).status;
    concluir_entrega(b, x.id, st, ag);
    c.eventos += x.vezes;
  }
  processar_inbox(b, ag, c);
  reconciliar_devidos(b, pasta, ag, false, c);
  atualizar_caches_solicitados(b, pasta, ag, c);
  return c;
}

}  // namespace servico::cirrano
