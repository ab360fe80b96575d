/*
 * Seeds the simulated tracker and the integration state for the tecnologia workspace, reading
 * requests that must already exist. It writes the tracker's teams, projects, states and labels,
 * then for every unmerged request whose vinculo carries a code creates a task and two sent outbox
 * entries, and gives the last seven links one distinct sync state each. The edited vinculo objects
 * are written back to their requests, the first three links get an event already delivered and
 * processed, and a final row records the key's expiry date and the last reconciliation time.
 */
#include <optional>
#include <string>
#include <vector>

#include "nucleo/json.hpp"

#include "dominio/configuracao.hpp"
#include "nucleo/util.hpp"
#include "semente/semente.hpp"

namespace servico {

namespace {

// Parsing with exceptions off turns invalid text into null instead of throwing.
json ler(const std::string& t) {
  auto j = json::parse(t, nullptr, false);
  return j.is_discarded() ? json(nullptr) : j;
}

// v is the request's vinculo, edited in place and written back at the end; an empty projeto marks
// a link without real time.
struct Link {
  int64_t id, numero;
  std::string status, titulo;
  json v;
  std::string projeto;
};

// Next outbox sequence: one past the highest, or 1 on an empty table; it is read again for each
// entry, so entries are numbered in insertion order.
int64_t seq_outbox(Banco& b) {
  return b.um_inteiro("SELECT COALESCE(MAX(seq), 0) + 1 FROM cirrano_outbox").value_or(1);
}

// Each entry gets a fresh random id and a fresh random key; enviado stays empty for entries not
// yet sent, and corretiva defaults to false.
void entrada(Banco& b, int64_t espaco, int64_t pedido, const std::string& tipo, const std::string& status,
             int64_t tentativas, const std::string& erro, const json& payload, int64_t criado,
             std::optional<int64_t> enviado, int64_t proxima, bool corretiva = false) {
  b.executar(
      "INSERT INTO cirrano_outbox (id, seq, espaco_id, pedido_id, tipo, status, tentativas, erro, chave, payload, "
      "corretiva, "
      "proxima_em, criado_em, enviado_em) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
      "obx_" + aleatorio_hex(8), seq_outbox(b), espaco, pedido, tipo, status, tentativas, erro,
      "velunda-" + aleatorio_hex(16), payload.dump(), corretiva, proxima, criado, enviado);
}

// Date part of the time three hours earlier in UTC, e.g. a moment at 01:00 UTC yields the previous
// day's date.
std::string dia(int64_t seg) {
  const std::string iso = iso_utc(seg - 3 * 3600);
  return iso.substr(0, 10);
}
}  // namespace

// The simulated tracker holds a task for every seeded link, and the integration
// shows each state it can be in: links in sync, pending, in conflict, lost and
// without real time; outbox entries sent, pending, sending, in manual review and
// discarded; a key that expires in 200 days (made, encrypted, at the first start).
void semear_cirrano(Banco& b, int64_t agora) {
  // Only this workspace gets tracker settings; gravar_patch adds the project id and name to them.
  const int64_t tec = id_espaco(b, "tecnologia");
  configuracao::gravar_patch(b, tec, "cirrano", {{"projetoId", "proj-servicos"}, {"projetoNome", "Serviços internos"}});
  // The organisation's workspace in the tracker (its keys start with it).
  b.executar("UPDATE espacos SET cirrano_workspace_id = 'boreal' WHERE id = ?", tec);

  struct T {
    const char *id, *chave, *nome;
  };
  // Five teams, one per distinct time_key of the seeded paths (SUP, SIS, ERP, DAD, INF).
  for (auto t : std::vector<T>{{"team-sup", "SUP", "Suporte"},
                               {"team-sis", "SIS", "Sistemas internos"},
                               {"team-erp", "ERP", "ERP"},
                               {"team-dad", "DAD", "Dados e BI"},
                               {"team-inf", "INF", "Infraestrutura"}})
    b.executar("INSERT INTO cirrano_sim_times (id, chave, nome) VALUES (?, ?, ?)", t.id, t.chave, t.nome);
  for (auto p : std::vector<std::pair<const char*, const char*>>{{"proj-servicos", "Serviços internos"},
                                                                 {"proj-erp-2027", "ERP 2027"},
                                                                 {"proj-seguranca", "Segurança da informação"}})
    b.executar("INSERT INTO cirrano_sim_projetos (id, nome) VALUES (?, ?)", p.first, p.second);
  int ordem = 0;
  // States are numbered 1 to 6 in list order.
  for (auto e : std::vector<std::pair<const char*, const char*>>{{"triage", "Triagem"},
                                                                 {"backlog", "Backlog"},
                                                                 {"unstarted", "A fazer"},
                                                                 {"started", "Em andamento"},
                                                                 {"completed", "Concluída"},
                                                                 {"canceled", "Cancelado"}})
    b.executar("INSERT INTO cirrano_sim_estados (id, nome, ordem) VALUES (?, ?, ?)", e.first, e.second, ++ordem);
  // Label ids are random, so they change every time the seed runs.
  for (const char* l : {"acesso", "erp", "hardware", "rede", "segurança", "urgente", "suporte", "bi", "relatorio",
                        "legado", "planilha", "Aguardando solicitante"})
    b.executar("INSERT INTO cirrano_sim_labels (id, nome) VALUES (?, ?)", std::string("lbl-") + aleatorio_hex(4), l);

  std::vector<Link> links;
  {
    // Merged requests and those whose vinculo is not valid JSON or has no code are skipped;
    // ordering by numero puts the oldest request at link 0.
    auto q = b.sql(
        "SELECT p.id, p.numero, p.status, p.titulo, p.vinculo, c.cirrano_project_id FROM pedidos p "
        "LEFT JOIN caminhos c ON c.id = p.caminho_id WHERE p.espaco_id = ? AND p.mesclado_em_id IS NULL "
        "AND json_valid(p.vinculo) AND json_extract(p.vinculo, '$.code') IS NOT NULL ORDER BY p.numero");
    q.com(tec);
    while (q.passo())
      links.push_back({q.inteiro(0), q.inteiro(1), q.texto(2), q.texto(3), ler(q.texto(4)), q.texto(5)});
  }
  // Where each request's task stands in the tracker.
  auto estado_de = [](const std::string& st) -> std::string {
    // Any status not named here, including an empty one, maps to triage.
    if (st == "fila") return "backlog";
    if (st == "atendimento" || st == "aguardando") return "started";
    if (st == "resolvido" || st == "encerrado") return "completed";
    if (st == "cancelado") return "canceled";
    return "triage";
  };
  int i = 0;
  for (auto& l : links) {
    json& v = l.v;
    const std::string code = v.value("code", "");
    const std::string time = v.contains("time") && v["time"].is_object() ? v["time"].value("key", "") : "";
    // An estado already in vinculo is kept; only a missing one is derived from the request status.
    if (!v.contains("estado")) v["estado"] = estado_de(l.status);
    if (!v.contains("labels") || !v["labels"].is_array()) v["labels"] = json::array();
    v["projeto"] = l.projeto;
    v["versaoVista"] = 2;
    // Links are spread by index, e.g. link 2 was created 30 + 14 = 44 hours ago and last synced 4
    // + 2 = 6 minutes ago.
    const int64_t criado = agora - (30 + i * 7) * 3600;
    v["ultimoSyncEm"] = agora - (4 + i) * 60;
    // A link whose path has no project shows as without real time; versaoVista 2 matches the
    // version 2 the task is inserted with.
    v["statusSync"] = l.projeto.empty() ? "sem_tempo_real" : "ok";
    b.executar(
        "INSERT INTO cirrano_sim_tasks (code, time_key, projeto_id, titulo, estado, labels, versao, atualizado_em) "
        "VALUES (?, ?, ?, ?, ?, ?, 2, ?)",
        code, time, l.projeto, l.titulo, v["estado"].get<std::string>(), v["labels"].dump(), criado + 60);
    // The task's creation is recorded as already applied, under a key built from the request
    // number.
    b.executar("INSERT INTO cirrano_sim_aplicacoes (chave, tipo, code, criado_em) VALUES (?, 'criar_task', ?, ?)",
               "velunda-semente-" + std::to_string(l.numero), code, criado);
    // Every link gets a sent creation entry at criado, sent 2 seconds later.
    entrada(b, tec, l.id, "criar_task", "enviado", 1, "",
            {{"code", code},
             {"titulo", l.titulo},
             {"time", time},
             {"projeto", l.projeto},
             {"estado", "triage"},
             {"labels", v["labels"]}},
            criado, criado + 2, criado);
    // Links 1, 5, 9… (i % 4 == 1) show 3 tries and a next try 4200 seconds after creation instead
    // of 602; the move is sent 10 minutes after creation.
    entrada(b, tec, l.id, "mover_task", "enviado", i % 4 == 1 ? 3 : 1, "", {{"code", code}, {"estado", v["estado"]}},
            criado + 600, criado + (i % 4 == 1 ? 4200 : 602), criado + 600);
    ++i;
  }

  // The states worth seeing, each on its own request, counted from the last link
  // (the older requests the other pages show first stay in sync).
  auto pega = [&](size_t k) -> Link* { return k < links.size() ? &links[links.size() - 1 - k] : nullptr; };
  const int64_t hora = 3600;
  if (auto* l = pega(0)) {  // a comment on its way: "enviando"
    entrada(b, tec, l->id, "comentar", "enviando", 1, "",
            {{"code", l->v["code"]}, {"texto", "Anexo enviado pelo solicitante."}}, agora - 40, std::nullopt,
            agora + 10 * 60);
    l->v["statusSync"] = "pendente";
  }
  if (auto* l = pega(1)) {  // retried twice, waits for its next try: "pendente"
    // The extra label goes into vinculo and the pending entry, while the simulated task keeps its
    // earlier labels.
    json ls = l->v["labels"];
    ls.push_back("planilha");
    l->v["labels"] = ls;
    entrada(b, tec, l->id, "atualizar_task", "pendente", 2, "O Cirrano não respondeu (tempo esgotado).",
            {{"code", l->v["code"]}, {"labels", ls}}, agora - 3 * 60, std::nullopt, agora + 4 * 60);
    l->v["statusSync"] = "pendente";
  }
  if (auto* l = pega(2)) {  // failing for more than a day: manual review; resending delivers it
    // The task goes back to triage, so the tracker disagrees with the request until the move is
    // resent.
    b.executar("UPDATE cirrano_sim_tasks SET estado = 'triage' WHERE code = ?", l->v["code"].get<std::string>());
    // Nine tries, first queued 26 hours ago, next try in 12 hours.
    entrada(b, tec, l->id, "mover_task", "revisao_manual", 9, "O Cirrano respondeu 503 (indisponível).",
            {{"code", l->v["code"]}, {"estado", l->v["estado"]}}, agora - 26 * hora, std::nullopt, agora + 12 * hora);
    l->v["statusSync"] = "pendente";
  }
  if (auto* l = pega(3)) {  // a reorder the administrator discarded
    entrada(b, tec, l->id, "ordenar", "descartado", 4, "O Cirrano recusou a ordem.",
            {{"code", l->v["code"]}, {"ordem", 3}}, agora - 5 * hora, std::nullopt, agora - 4 * hora);
  }
  if (auto* l = pega(4)) {  // moved in the tracker while its webhook got lost: conflict
    const std::string code = l->v["code"];
    // Version 3 in the tracker against versaoVista 2 in vinculo sets up the conflict; the entry is
    // corrective with zero tries.
    b.executar("UPDATE cirrano_sim_tasks SET estado = 'canceled', versao = 3 WHERE code = ?", code);
    entrada(b, tec, l->id, "atualizar_task", "revisao_manual", 0,
            "A task mudou no Cirrano sem aviso: reenvie para aplicar a versão da Velunda ou descarte para aceitar a do "
            "Cirrano.",
            {{"code", code}, {"estado", l->v["estado"]}, {"labels", l->v["labels"]}}, agora - 20 * 60, std::nullopt,
            agora - 20 * 60, true);
    l->v["statusSync"] = "conflito";
  }
  if (auto* l = pega(5)) {  // deleted in the tracker
    // The task row stays, flagged apagada with version 3.
    b.executar("UPDATE cirrano_sim_tasks SET apagada = 1, versao = 3 WHERE code = ?", l->v["code"].get<std::string>());
    l->v["statusSync"] = "perdido";
  }
  if (auto* l = pega(6)) {  // a task of no project: the tracker sends no webhook for it
    // The project is cleared both in the tracker task and in vinculo.
    b.executar("UPDATE cirrano_sim_tasks SET projeto_id = '' WHERE code = ?", l->v["code"].get<std::string>());
    l->v["projeto"] = "";
    l->v["statusSync"] = "sem_tempo_real";
  }
  // Every link's vinculo is written back, including untouched ones, with statusSyncTexto removed
  // first.
  for (const auto& l : links) {
    json v = l.v;
    v.erase("statusSyncTexto");
    b.executar("UPDATE pedidos SET vinculo = ? WHERE id = ?", v.dump(), l.id);
  }

  // Events the tracker sent and the service already applied.
  for (size_t k = 0; k < 3 && k < links.size(); ++k) {
    // Event k is dated k + 1 hours ago, stored as delivered with status 204, and the inbox copy is
    // processed one second after receipt.
    const std::string id = "evt_semente_" + std::to_string(k + 1);
    json ev = {{"id", id},
               {"type", "task.updated"},
               {"createdAt", iso_utc(agora - (k + 1) * hora)},
               {"data", {{"code", links[k].v["code"]}, {"version", 2}}}};
    b.executar(
        "INSERT INTO cirrano_sim_eventos (id, seq, corpo, entregue_em, status_entrega, criado_em) VALUES (?, ?, ?, ?, "
        "204, ?)",
        id, static_cast<int64_t>(k + 1), ev.dump(), agora - static_cast<int64_t>(k + 1) * hora,
        agora - static_cast<int64_t>(k + 1) * hora);
    b.executar(
        "INSERT INTO cirrano_inbox (evento_id, espaco_id, tipo, corpo, recebido_em, processado_em) VALUES (?, ?, ?, ?, "
        "?, ?)",
        id, tec, "task.updated", ev.dump(), agora - static_cast<int64_t>(k + 1) * hora,
        agora - static_cast<int64_t>(k + 1) * hora + 1);
  }

  // The key expiry is stored as a date string 200 days ahead via dia; the last reconciliation was
  // 4 minutes ago.
  b.executar(
      "INSERT INTO cirrano_integracao (espaco_id, chave_expira_em, ultima_reconciliacao, segredos_semente) VALUES (?, "
      "?, ?, 1)",
      tec, dia(agora + 200 * 86400), agora - 4 * 60);
}

}  // namespace servico
