/*
 * Keeps each request's link to its task in the tracker as a JSON object in `pedidos.vinculo`. It
 * creates that task with a code reserved from a per-team counter and edits the link's labels,
 * state or team. Each change is queued for the tracker through the outbox in
 * `cirrano::enfileirar`. State changes coming back from the tracker are applied to the request's
 * status, history and the requester's notification. `mudar_task` is the shared edit path: it
 * rewrites the stored JSON and the in-memory `Linha::vinculo` together, so later reads in the same
 * call see the change.
 */
#include "dominio/vinculo.hpp"

#include <algorithm>

#include "dominio/acoes.hpp"
#include "dominio/avisos.hpp"
#include "dominio/caminhos.hpp"
#include "dominio/cirrano.hpp"
#include "dominio/cirrano_sim.hpp"
#include "dominio/configuracao.hpp"
#include "dominio/historico.hpp"
#include "dominio/textos_pedido.hpp"
#include "dominio/vocabulario.hpp"

namespace servico::pedidos {

namespace d = servico::dominio;

namespace {

bool destino_interno(Banco& b, int64_t espaco_id) {
  // The comparison yields 1 or 0; a workspace with no row also gives 0, so it counts as not
  // internal.
  return b.um_inteiro("SELECT destino = 'interna' FROM espacos WHERE id = ?", espaco_id).value_or(0) != 0;
}

void gravar_vinculo(Banco& b, int64_t id, const json& v) {
  // A null link is stored as SQL NULL, which clears the task link.
  b.executar("UPDATE pedidos SET vinculo = ? WHERE id = ?", v.is_null() ? std::optional<std::string>() : v.dump(), id);
}

}  // namespace

json vinculo_de(const Linha& l) {
  // Callers test `is_object()` on the result to know whether a task exists; unparsable or
  // non-object text counts as no task.
  if (!l.vinculo) return nullptr;
  auto v = ler_json(*l.vinculo);
  return v.is_object() ? v : json(nullptr);
}

void criar_task(Banco& b, Linha& l, int64_t agora) {
  // Skipped for internal workspaces, for requests that already have a task, so repeated calls
  // never create a second one, and for paths with no team key.
  if (destino_interno(b, l.espaco_id) || vinculo_de(l).is_object()) return;
  auto key = time_key(b, l.caminho_id);
  if (!key) return;
  auto n = b.um_inteiro("SELECT proximo FROM cirrano_contadores WHERE time_key = ?", *key);
  // The counter starts at 300 for a new key. The first task for key K is "K-300", and the row then
  // holds 301.
  int64_t numero = n.value_or(300);
  b.executar(
      "INSERT INTO cirrano_contadores (time_key, proximo) VALUES (?, ?) "
      "ON CONFLICT(time_key) DO UPDATE SET proximo = excluded.proximo",
      *key, numero + 1);
  const std::string code = *key + "-" + std::to_string(numero);
  // Labels chosen when the request was routed, and the path's entry state.
  json labels = json::array();
  // "triage" stays the entry state when the request row is missing or its path has no entry state.
  std::string estado = "triage";
  {
    auto q = b.sql(
        "SELECT p.rota_labels, c.estado_entrada FROM pedidos p LEFT JOIN caminhos c ON c.id = p.caminho_id "
        "WHERE p.id = ?");
    q.com(l.id);
    if (q.passo()) {
      labels = ler_json(q.texto(0), json::array());
      if (!labels.is_array()) labels = json::array();
      if (auto e = q.texto_opc(1)) estado = *e;
    }
  }
  // The task goes into its path's project, else the workspace's project of requests.
  std::string projeto;
  {
    auto q = b.sql("SELECT cirrano_project_id FROM caminhos WHERE id = ?");
    q.com(l.caminho_id);
    if (q.passo() && !q.nulo(0)) projeto = q.texto(0);
    // An empty project on the path falls back to the workspace's `cirrano` settings section.
    if (projeto.empty()) projeto = configuracao::secao_atual(b, l.espaco_id, "cirrano").value("projetoId", "");
  }
  json v = {{"code", code},
            {"url", "https://cirrano.localhost/t/" + code},
            {"time", {{"key", *key}}},
            {"labels", labels},
            {"estado", estado},
            {"projeto", projeto},
            {"statusSync", "pendente"}};
  // The link is stored before the outbox entry, so the code is visible even while the task is
  // still pending.
  gravar_vinculo(b, l.id, v);
  // The tracker hears of it through the outbox; the code is reserved here so the
  // request shows it at once.
  cirrano::enfileirar(
      b, l.id, "criar_task",
      {{"titulo", l.titulo}, {"time", *key}, {"projeto", projeto}, {"estado", estado}, {"labels", labels}}, agora);
  // Re-reads the stored row so the caller's `Linha` matches the database after the outbox call.
  l.vinculo = linha_por_id(b, l.id)->vinculo;
  registrar_historico(b, l.id, "task_criada", std::nullopt, {{"code", code}, {"time", *key}}, agora);
}

bool task_ao_rotear(Banco& b, int64_t espaco_id) {
  auto e = configuracao::ler_espaco(b, espaco_id);
  // Without workspace settings, tasks are created on routing.
  return !e || e->criarTask == "ao_rotear";
}

void mudar_task(Banco& b, Linha& l, const std::function<void(json&)>& f) {
  auto v = vinculo_de(l);
  if (!v.is_object()) return;
  f(v);
  gravar_vinculo(b, l.id, v);
  l.vinculo = v.dump();
}

void enviar_task(Banco& b, Linha& l, const std::string& tipo, const json& payload, int64_t agora) {
  cirrano::enfileirar(b, l.id, tipo, payload, agora);
  if (auto n = linha_por_id(b, l.id)) l.vinculo = n->vinculo;
}

// Adding a label already present, or removing one that is absent, changes nothing. Such calls
// write no history and send no message. The message carries the full label list, not just the
// change.
void label_task(Banco& b, Linha& l, const std::string& label, bool por, int64_t agora) {
  bool mudou = false;
  mudar_task(b, l, [&](json& v) {
    auto& ls = v["labels"];
    if (!ls.is_array()) ls = json::array();
    auto it = std::find(ls.begin(), ls.end(), label);
    if (por && it == ls.end()) {
      ls.push_back(label);
      mudou = true;
    } else if (!por && it != ls.end()) {
      ls.erase(it);
      mudou = true;
    }
  });
  if (mudou) {
    registrar_historico(b, l.id, "label", std::nullopt, {{"label", label}, {"acao", por ? "aplicada" : "removida"}},
                        agora);
    enviar_task(b, l, "atualizar_task", {{"labels", vinculo_de(l).value("labels", json::array())}}, agora);
  }
}

void estado_task(Banco& b, Linha& l, const std::string& estado, int64_t agora, bool enviar) {
  std::string code;
  mudar_task(b, l, [&](json& v) {
    v["estado"] = estado;
    code = v.value("code", "");
  });
  // An empty code means the request has no task, so nothing is recorded.
  if (!code.empty()) {
    registrar_historico(b, l.id, "task_estado", std::nullopt,
                        {{"code", code}, {"estado", d::nomeEstadoTask(estado)}, {"tipoEstado", estado}}, agora);
    // `enviar` is false when the change came from the tracker, which keeps the move from being
    // echoed back.
    if (enviar) enviar_task(b, l, "mover_task", {{"estado", estado}}, agora);
  }
}

void mudar_time_da_task(Banco& b, Linha& l, std::optional<int64_t> caminho, int64_t agora) {
  auto key = time_key(b, caminho);
  // A path without a team key leaves the task on its old team.
  if (!key) return;
  std::string code;
  mudar_task(b, l, [&](json& v) {
    v["time"] = {{"key", *key}};
    code = v.value("code", "");
  });
  if (!code.empty()) {
    registrar_historico(b, l.id, "task_time", std::nullopt, {{"code", code}, {"time", *key}}, agora);
    enviar_task(b, l, "atualizar_task", {{"time", *key}}, agora);
  }
}

void seguir_estado_da_task(Banco& b, Linha& l, const std::string& e, int64_t ag) {
  auto st = d::statusDaTask(e);
  // States with no matching request status are ignored entirely.
  if (!st) return;
  const std::string cod = codigo_pedido(l.numero);
  estado_task(b, l, e, ag, false);
  // The task's state is recorded even when the request status does not change.
  if (*st == l.status) return;
  if (*st == "resolvido")
    b.executar("UPDATE pedidos SET status = 'resolvido', resolvido_em = ?, atualizado_em = ? WHERE id = ?", ag, ag,
               l.id);
  else if (*st == "cancelado")
    b.executar("UPDATE pedidos SET status = 'cancelado', encerrado_em = ?, atualizado_em = ? WHERE id = ?", ag, ag,
               l.id);
  else
    b.executar("UPDATE pedidos SET status = ?, aceito_em = COALESCE(aceito_em, ?), atualizado_em = ? WHERE id = ?", *st,
               ag, ag, l.id);
  // Only a resolution uses the check icon, asks the requester to confirm, and passes true as the
  // last argument.
  avisar_quem_pediu(b, l, 0, *st == "resolvido" ? "ph-check-circle" : "ph-arrows-clockwise",
                    cod + (*st == "resolvido" ? " foi resolvido; confirme se deu certo"
                                              : " agora está " + d::statusRotulo(*st, false)),
                    *st == "resolvido", ag);
}

void ouvir_rastreador() {
  cirrano::ao_mudar_estado([](Banco& b, int64_t pedido_id, const std::string& estado, int64_t agora) {
    // Request ids with no row are ignored.
    if (auto l = linha_por_id(b, pedido_id)) seguir_estado_da_task(b, *l, estado, agora);
  });
}

Resposta mudar_pela_task(Banco& b, const Pessoa& pessoa, const std::string& code, const MudancaTask& m, int64_t agora) {
  // Overdue requests are closed before the lookup; merged requests never match a task code.
  encerrar_vencidos(b, agora);
  auto id =
      b.um_inteiro("SELECT id FROM pedidos WHERE json_extract(vinculo, '$.code') = ? AND mesclado_em_id IS NULL", code);
  if (!id) return falha(404, "NOT_FOUND", "Task não encontrada.");
  auto l = *linha_por_id(b, *id);
  const int64_t ag = agora;
  // Fields are applied in order: state, responsible, level, sync status. If a later field is
  // rejected, the earlier ones remain written.
  if (const std::string& e = m.estado; !e.empty()) {
    if (!d::statusDaTask(e)) return invalido("Estado de task desconhecido.");
    seguir_estado_da_task(b, l, e, ag);
    // The tracker's own copy moves too (and sends its webhook); a task still
    // waiting in the outbox gets the move after its creation.
    if (cirrano_sim::task(b, code))
      cirrano_sim::mudar_estado(b, code, e, ag);
    else
      enviar_task(b, l, "mover_task", {{"estado", e}}, ag);
  }
  if (const std::string& email = m.responsavel; !email.empty()) {
    auto p = pessoa_por_email(b, email);
    if (!p) return invalido("Pessoa desconhecida.");
    // The responsible person is looked up by e-mail and stored by id.
    b.executar("UPDATE pedidos SET responsavel_id = ?, atualizado_em = ? WHERE id = ?", p->id, ag, l.id);
    registrar_historico(b, l.id, "task_responsavel", std::nullopt, {{"code", code}, {"responsavel", p->nome}}, ag);
  }
  if (const std::string& nivel = m.nivel; !nivel.empty()) {
    if (!d::nivelValido(nivel)) return invalido("Nível desconhecido.");
    b.executar("UPDATE pedidos SET nivel = ? WHERE id = ?", nivel, l.id);
    registrar_historico(b, l.id, "task_prioridade", std::nullopt, {{"nivel", nivel}}, ag);
  }
  if (const std::string& sync = m.status_sync; !sync.empty())
    mudar_task(b, l, [&](json& v) { v["statusSync"] = sync; });
  // Answers with the request as `pedido_ok` builds it after all changes.
  return pedido_ok(b, pessoa, l.id, agora);
}

}  // namespace servico::pedidos
