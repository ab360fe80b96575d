// The tracker integration's endpoints: the configuration section's reads and
// writes (/api/admin/cirrano/*, administrators of the workspace only), the
// webhook the tracker calls (/api/webhooks/cirrano, signed, no session), and
// the development switches (/api/dev/cirrano/*, only with --dev).
#include "dominio/cirrano.hpp"
#include "dominio/cirrano_sim.hpp"
#include "dominio/configuracao.hpp"
#include "nucleo/util.hpp"
#include "rotas/rotas.hpp"
#include "rotas/rotas_admin.hpp"

namespace servico::rotas_admin_cirrano {

namespace {

// Reads ?limite. When it is absent, not numeric or below 1, the default padrao is used; larger
// values are capped at maximo. With (20, 200), "500" gives 200 and "0" gives 20.
int64_t limite(Contexto& c, int64_t padrao, int64_t maximo) {
  auto q = c.query("limite");
  if (!q) return padrao;
  auto n = configuracao::id_de_texto(*q);
  return n && *n >= 1 ? std::min(*n, maximo) : padrao;
}

Resposta status(Contexto& c) {
  // Ensures the integration's seed secrets exist before the status is built from the workspace id,
  // slug and the request's Host header.
  cirrano::garantir_segredos_semente(c.banco, c.config.dados);
  return ok(cirrano::status(c.banco, c.espaco().id, c.espaco().slug, c.http.cabecalho("host"), cirrano::agora()));
}

Resposta outbox(Contexto& c) { return ok(cirrano::outbox(c.banco, c.espaco().id, limite(c, 20, 200))); }

Resposta vinculos(Contexto& c) { return ok(cirrano::vinculos(c.banco, c.espaco().id, limite(c, 100, 500))); }

Resposta chave(Contexto& c) {
  // null takes the stored key away.
  if (c.corpo.contains("chave") && c.corpo["chave"].is_null()) {
    cirrano::remover_chave(c.banco, c.config.dados, c.espaco().id);
    return ok({{"expiraEm", nullptr}});
  }
  if (c.corpo.contains("chave") && !c.corpo["chave"].is_string()) return invalido("A chave precisa ser um texto.");
  const std::string expira = c.texto("expiraEm");
  if (auto e =
          cirrano::guardar_chave(c.banco, c.config.dados, c.espaco().id, c.texto("chave"), expira, cirrano::agora());
      !e.empty())
    return invalido(e);
  // Echoes the expiraEm text taken from the request.
  return ok({{"expiraEm", expira}});
}

Resposta segredo(Contexto& c) {
  // Follows the same convention: guardar_segredo returns an empty string on success and an error
  // message otherwise.
  if (auto e = cirrano::guardar_segredo(c.banco, c.config.dados, c.espaco().id, c.texto("segredo"), cirrano::agora());
      !e.empty())
    return invalido(e);
  return ok(json::object());
}

Resposta testar(Contexto& c) {
  // Ensures the seed secrets exist, as status does, then runs the connection test and returns its
  // result.
  cirrano::garantir_segredos_semente(c.banco, c.config.dados);
  return ok(cirrano::testar(c.banco, c.config.dados, c.espaco().id));
}

// The test event goes through the same verification and inbox as the tracker's,
// with its raw bytes (in place: this call already holds the service's lock).
Resposta testar_webhook(Contexto& c) {
  const int64_t e = c.espaco().id;
  // The callback calls receber directly, with this workspace's id, the signature and the body: the
  // same entry point the public webhook routes use.
  return ok(cirrano::testar_webhook(c.banco, c.config.dados, e, [&](const std::string& a, const std::string& corpo) {
    return cirrano::receber(c.banco, c.config.dados, e, a, corpo, cirrano::agora());
  }));
}

Resposta reconciliar(Contexto& c) {
  // Only records the request through pedir_reconciliacao, then answers with an empty object.
  cirrano::pedir_reconciliacao(c.banco, c.espaco().id);
  return ok(json::object());
}

Resposta reenviar(Contexto& c) {
  // The :id path text is passed as is; a false return becomes 404.
  if (!cirrano::reenviar(c.banco, c.espaco().id, c.param("id"), cirrano::agora()))
    return falha(404, "NOT_FOUND", "Envio não encontrado, ou já entregue.");
  return ok(json::object());
}

Resposta descartar(Contexto& c) {
  if (!cirrano::descartar(c.banco, c.espaco().id, c.param("id"), cirrano::agora()))
    return falha(404, "NOT_FOUND", "Envio não encontrado, ou já fora da fila.");
  return ok(json::object());
}

// ---- the webhook ----

Resposta webhook(Contexto& c, int64_t espaco_id) {
  // The raw signature header and the raw body go to receber, so the signature is checked against
  // the exact bytes received. Status 204 is passed on as an empty reply. 401 and 413 get their own
  // codes, and any other status is reported as a validation error with receber's reason.
  const auto r = cirrano::receber(c.banco, c.config.dados, espaco_id, c.http.cabecalho("cirrano-signature"),
                                  c.http.corpo, cirrano::agora());
  if (r.status == 204) return sem_conteudo();
  const char* code = r.status == 401   ? "ASSINATURA_INVALIDA"
                     : r.status == 413 ? "PAYLOAD_TOO_LARGE"
                                       : "VALIDATION_ERROR";
  return falha(r.status, code, r.motivo);
}

// The route without a workspace in its path uses workspace id 0.
Resposta webhook_geral(Contexto& c) { return webhook(c, 0); }

Resposta webhook_espaco(Contexto& c) {
  // The :espaco slug must belong to an active workspace whose destination is the tracker. An
  // unknown slug, an inactive workspace or one with the "interna" destination gives 404.
  auto e = c.banco.um_inteiro("SELECT id FROM espacos WHERE slug = ? AND destino = 'cirrano' AND ativo = 1",
                              c.param("espaco"));
  if (!e) return falha(404, "NOT_FOUND", "Espaço sem webhook do Cirrano.");
  return webhook(c, *e);
}

// ---- development ----

json falhas_json() {
  // A snapshot of the simulator's failure switches, in the shape that both dev failure routes
  // return.
  const auto f = cirrano_sim::falhas();
  return {{"falharPct", f.falharPct},
          {"descartarWebhooksPct", f.descartarWebhooksPct},
          {"duplicarWebhooksPct", f.duplicarWebhooksPct},
          {"pausado", f.pausado},
          {"semente", f.semente}};
}

Resposta dev_falhas_ler(Contexto&) { return ok(falhas_json()); }

Resposta dev_falhas(Contexto& c) {
  // Starts from the current switches and changes only the keys sent. definir_falhas runs only
  // after every key is valid, so one bad key leaves all switches as they were. Percentages must be
  // integers from 0 to 100.
  auto f = cirrano_sim::falhas();
  for (auto it = c.corpo.begin(); it != c.corpo.end(); ++it) {
    const std::string& k = it.key();
    const json& v = it.value();
    if (k == "pausado") {
      if (!v.is_boolean()) return invalido("pausado precisa ser true ou false.");
      f.pausado = v.get<bool>();
    } else if (k == "semente") {
      if (!v.is_number_unsigned()) return invalido("semente precisa ser um inteiro.");
      f.semente = v.get<uint32_t>();
    } else if (k == "falharPct" || k == "descartarWebhooksPct" || k == "duplicarWebhooksPct") {
      if (!v.is_number_integer() || v.get<int64_t>() < 0 || v.get<int64_t>() > 100)
        return invalido(k + " vai de 0 a 100.");
      (k == "falharPct"              ? f.falharPct
       : k == "descartarWebhooksPct" ? f.descartarWebhooksPct
                                     : f.duplicarWebhooksPct) = static_cast<int>(v.get<int64_t>());
    } else {
      return invalido("Interruptor desconhecido: " + k + ".");
    }
  }
  cirrano_sim::definir_falhas(f);
  return ok(falhas_json());
}

// One worker cycle now, in place (`todos`: every waiting entry, not only the due ones).
Resposta dev_rodar(Contexto& c) {
  // Both flags are false when absent or when the body is not a JSON object.
  const bool todos = c.corpo.is_object() && c.corpo.value("todos", false);
  const bool reconciliar = c.corpo.is_object() && c.corpo.value("reconciliar", false);
  const int64_t ag = cirrano::agora();
  // Deliveries made during this cycle go to receber with workspace 0 and the cycle's fixed time
  // ag, so every step sees the same clock.
  auto entregar = [&](const std::string& a, const std::string& corpo) {
    return cirrano::receber(c.banco, c.config.dados, 0, a, corpo, ag);
  };
  auto ciclo = cirrano::rodar(c.banco, c.config.dados, ag, todos, entregar);
  if (reconciliar) {
    cirrano::Ciclo r;
    // Reconciliation uses the same time ag; its result is kept in a separate Ciclo, and only its
    // reconciliou flag is merged into the reply.
    cirrano::reconciliar_devidos(c.banco, c.config.dados, ag, true, r);
    ciclo.reconciliou = ciclo.reconciliou || r.reconciliou;
  }
  return ok({{"enviados", ciclo.enviados},
             {"falhas", ciclo.falhas},
             {"revisaoManual", ciclo.revisao},
             {"processados", ciclo.processados},
             {"entregas", ciclo.eventos},
             {"reconciliou", ciclo.reconciliou},
             {"caches", ciclo.caches}});
}

Resposta dev_relogio(Contexto& c) {
  if (!c.corpo.is_object() || !c.corpo.contains("avancarSeg") || !c.corpo["avancarSeg"].is_number_integer())
    return invalido("Informe avancarSeg.");
  const int64_t s = c.corpo["avancarSeg"].get<int64_t>();
  // The upper bound is 10 × 365 × 86400 = 315 360 000 seconds; the reply shows the clock after the
  // advance.
  if (s < 0 || s > 10LL * 365 * 86400) return invalido("avancarSeg vai de 0 a dez anos.");
  cirrano::avancar_relogio(s);
  return ok({{"agora", cirrano::agora()}});
}

Resposta dev_estado(Contexto& c) {
  // Counters for development checks: the simulator's own counts, plus pending simulated events,
  // inbox rows and distinct non-corrective outbox keys. A count that yields nothing reads as 0.
  const auto n = cirrano_sim::contagem(c.banco);
  return ok({{"agora", cirrano::agora()},
             {"aplicacoes", n.aplicacoes},
             {"chavesAplicadas", n.chaves},
             {"chamadas", n.chamadas},
             {"falhas", n.falhas},
             {"eventos", n.eventos},
             {"eventosPendentes",
              c.banco.um_inteiro("SELECT COUNT(*) FROM cirrano_sim_eventos WHERE entregue_em IS NULL").value_or(0)},
             {"inbox", c.banco.um_inteiro("SELECT COUNT(*) FROM cirrano_inbox").value_or(0)},
             {"outboxChaves",
              c.banco.um_inteiro("SELECT COUNT(DISTINCT chave) FROM cirrano_outbox WHERE corretiva = 0").value_or(0)}});
}

Resposta dev_task(Contexto& c) {
  auto t = cirrano_sim::task(c.banco, c.param("code"));
  if (!t) return falha(404, "NOT_FOUND", "Task não encontrada no Cirrano.");
  return ok(cirrano_sim::task_json(*t));
}

// Someone creates or renames a team in the tracker.
Resposta dev_criar_time(Contexto& c) {
  const std::string id = c.texto("id"), chave = c.texto("key"), nome = c.texto("name");
  // The id may be up to 64 bytes, the key up to 16 and the name up to 200, and none may be empty;
  // sizes are in bytes, not characters.
  if (id.empty() || chave.empty() || nome.empty() || id.size() > 64 || chave.size() > 16 || nome.size() > 200)
    return invalido("Informe id, key e name do time.");
  // The key may not belong to a different team id. Sending the same id with its own key is
  // allowed, which is how a rename goes through.
  if (c.banco.um_inteiro("SELECT COUNT(*) FROM cirrano_sim_times WHERE chave = ? AND id <> ?", chave, id).value_or(0) >
      0)
    return falha(409, "CONFLICT", "Outro time do Cirrano já usa essa key.");
  cirrano_sim::criar_time(c.banco, id, chave, nome);
  return ok({{"id", id}, {"key", chave}, {"name", nome}});
}

// Someone changes the task in the tracker and no webhook comes (or deletes it).
Resposta dev_mudar_task(Contexto& c) {
  // mudar_por_fora returns false both for an unknown code and for a refused change. On success the
  // task is read again and returned.
  if (!cirrano_sim::mudar_por_fora(c.banco, c.param("code"), c.corpo, cirrano::agora()))
    return falha(404, "NOT_FOUND", "Task não encontrada no Cirrano, ou mudança inválida.");
  auto t = cirrano_sim::task(c.banco, c.param("code"));
  return ok(cirrano_sim::task_json(*t));
}

}  // namespace

void registrar(Roteador& r) {
  r.get("/api/admin/cirrano/status", status, admin::kSoAdmin);
  r.get("/api/admin/cirrano/outbox", outbox, admin::kSoAdmin);
  r.get("/api/admin/cirrano/vinculos", vinculos, admin::kSoAdmin);
  r.put("/api/admin/cirrano/chave", chave, admin::kSoAdmin);
  r.put("/api/admin/cirrano/webhook-segredo", segredo, admin::kSoAdmin);
  r.post("/api/admin/cirrano/testar", testar, admin::kSoAdmin);
  r.post("/api/admin/cirrano/webhook/testar", testar_webhook, admin::kSoAdmin);
  r.post("/api/admin/cirrano/reconciliar", reconciliar, admin::kSoAdmin);
  r.post("/api/admin/cirrano/outbox/:id/reenviar", reenviar, admin::kSoAdmin);
  r.post("/api/admin/cirrano/outbox/:id/descartar", descartar, admin::kSoAdmin);

  // Webhook routes need neither a session nor a key; receber checks their signature.
  const OpcoesRota publica{.autenticada = false, .exige_chave = false};
  r.post("/api/webhooks/cirrano", webhook_geral, publica);
  r.post("/api/webhooks/cirrano/:espaco", webhook_espaco, publica);

  // The development routes need no key and are registered with so_dev.
  const OpcoesRota dev{.exige_chave = false, .so_dev = true};
  r.get("/api/dev/cirrano/falhas", dev_falhas_ler, dev);
  r.put("/api/dev/cirrano/falhas", dev_falhas, dev);
  r.post("/api/dev/cirrano/rodar", dev_rodar, dev);
  r.post("/api/dev/cirrano/relogio", dev_relogio, dev);
  r.get("/api/dev/cirrano/estado", dev_estado, dev);
  r.get("/api/dev/cirrano/tasks/:code", dev_task, dev);
  r.post("/api/dev/cirrano/tasks/:code", dev_mudar_task, dev);
  r.post("/api/dev/cirrano/times", dev_criar_time, dev);
}

}  // namespace servico::rotas_admin_cirrano
