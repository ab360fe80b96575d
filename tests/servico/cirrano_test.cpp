// The tracker integration against the service's simulated tracker, over real
// HTTPS: the outbox under failures, the signed webhook and its inbox, the
// reconciliation, and the configuration section's endpoints. The worker is
// driven by /api/dev/cirrano/rodar (the service runs with --cirrano-manual), so
// nothing here waits on a timer.
#include <sodium.h>

#include <set>

#include "servico_fixture.hpp"

using teste::json;
using teste::Resp;
using teste::Servico;

namespace {

std::string hmac_hex(const std::string& segredo, const std::string& msg) {
  unsigned char mac[crypto_auth_hmacsha256_BYTES];
  crypto_auth_hmacsha256_state st;
  crypto_auth_hmacsha256_init(&st, reinterpret_cast<const unsigned char*>(segredo.data()), segredo.size());
  crypto_auth_hmacsha256_update(&st, reinterpret_cast<const unsigned char*>(msg.data()), msg.size());
  crypto_auth_hmacsha256_final(&st, mac);
  char hex[2 * sizeof mac + 1];
  sodium_bin2hex(hex, sizeof hex, mac, sizeof mac);
  return hex;
}
std::string assinatura(const std::string& segredo, int64_t t, const std::string& corpo) {
  return "t=" + std::to_string(t) + ",v1=" + hmac_hex(segredo, std::to_string(t) + "." + corpo);
}

class Cirrano : public teste::ServicoPorTeste {
 protected:
  std::vector<std::string> opcoes() const override { return {"--dev", "--cirrano-manual"}; }

  Resp escrever(const std::string& metodo, const std::string& caminho, const json& corpo = json::object(),
                const std::string& quem = "beatriz.lima") {
    return s().post(caminho, corpo, tk(quem), "k-" + std::to_string(++chaves_), metodo);
  }
  json ler(const std::string& caminho, const std::string& quem = "beatriz.lima") {
    auto r = s().get(caminho, tk(quem));
    EXPECT_EQ(r.status, 200) << caminho << " " << r.bruto;
    return r.status == 200 ? r.data() : json();
  }
  json rodar(bool todos = true) {
    auto r = escrever("POST", "/api/dev/cirrano/rodar", {{"todos", todos}});
    EXPECT_EQ(r.status, 200) << r.bruto;
    return r.status == 200 ? r.data() : json::object();
  }
  json falhas(const json& f) {
    auto r = escrever("PUT", "/api/dev/cirrano/falhas", f);
    EXPECT_EQ(r.status, 200) << r.bruto;
    return r.data();
  }
  json estado() { return ler("/api/dev/cirrano/estado"); }
  json pedido(const std::string& numero) { return ler("/api/pedidos/" + numero, "diego.carvalho"); }
  // Links by request number.
  std::map<std::string, json> vinculos() {
    std::map<std::string, json> m;
    for (const auto& v : ler("/api/admin/cirrano/vinculos?limite=500")) m[v["pedido"]["numero"]] = v;
    return m;
  }
  json outbox() { return ler("/api/admin/cirrano/outbox?limite=500"); }
  // Runs the worker until nothing waits to be sent (bounded).
  void esvaziar() {
    for (int i = 0; i < 80; ++i) {
      auto st = ler("/api/admin/cirrano/status");
      if (st["outbox"]["pendentes"] == 0) return;
      rodar();
    }
    ADD_FAILURE() << "a outbox não esvaziou";
  }
  std::string novo_pedido(const std::string& titulo) {
    auto r = escrever("POST", "/api/pedidos",
                      {{"tipo", "duvida"},
                       {"titulo", titulo},
                       {"impacto", "pessoa"},
                       {"urgencia", "esperar"},
                       {"espaco", "tecnologia"}},
                      "marina.duarte");
    EXPECT_EQ(r.status, 201) << r.bruto;
    return r.status == 201 ? r.data()["pedido"]["numero"].get<std::string>() : "";
  }
  // A link in sync (of a request in the queue, with `fila`), not among `fora`.
  std::string um_ok(const std::set<std::string>& fora = {}, bool fila = true) {
    for (const auto& [n, v] : vinculos())
      if (v["statusSync"] == "ok" && v["papel"] == "principal" && !fora.count(n) &&
          (!fila || pedido(n)["status"] == "fila"))
        return n;
    ADD_FAILURE() << "nenhum vínculo em dia";
    return "";
  }
  Resp webhook(const std::string& assin, const std::string& corpo) {
    std::map<std::string, std::string> cab = {{"Content-Type", "application/json"}};
    if (!assin.empty()) cab["Cirrano-Signature"] = assin;
    return s().pedir("POST", "/api/webhooks/cirrano", corpo, cab);
  }
};

// With the tracker failing 30 % of its calls (half of them after applying, the
// answer lost) and half the webhooks sent twice, 200 request changes end
// applied exactly once each, the tasks as the requests say, every link in sync.
TEST_F(Cirrano, CaosTodaMudancaUmaVezSo) {
  esvaziar();  // what the seed left waiting goes first, without faults
  const json antes = estado();
  falhas({{"falharPct", 30}, {"duplicarWebhooksPct", 50}, {"semente", 7}});

  std::vector<std::string> pedidos;
  for (int i = 0; i < 4; ++i) pedidos.push_back(novo_pedido("Dúvida sobre o sistema de ponto " + std::to_string(i)));
  int64_t entregas = 0;
  for (const auto& n : pedidos) {
    ASSERT_FALSE(n.empty());
    ASSERT_EQ(escrever("POST", "/api/pedidos/" + n + "/triagem/aceitar", json::object(), "diego.carvalho").status, 200);
  }
  // Each round puts the label on and takes it off again (two changes per request),
  // with the worker running in between.
  for (int rodada = 0; rodada < 24; ++rodada) {
    for (const auto& n : pedidos) {
      auto r =
          escrever("POST", "/api/pedidos/" + n + "/triagem/pedir-info", {{"texto", "Qual tela?"}}, "diego.carvalho");
      ASSERT_EQ(r.status, 200) << r.bruto;
      r = escrever("POST", "/api/pedidos/" + n + "/mensagens", {{"corpo", "A do ponto."}, {"visibilidade", "publica"}},
                   "marina.duarte");
      ASSERT_EQ(r.status, 200) << r.bruto;
    }
    if (rodada % 3 == 0) entregas += rodar(false)["entregas"].get<int64_t>();
  }
  // Every change of these requests is an outbox entry: 200 of them.
  std::set<std::string> meus(pedidos.begin(), pedidos.end());
  int64_t minhas = 0;
  for (const auto& o : outbox())
    if (o["pedido"].is_object() && meus.count(o["pedido"]["numero"])) ++minhas;
  EXPECT_EQ(minhas, 200);

  for (int i = 0; i < 80; ++i) {
    auto st = ler("/api/admin/cirrano/status");
    if (st["outbox"]["pendentes"] == 0 && estado()["eventosPendentes"] == 0) break;
    entregas += rodar()["entregas"].get<int64_t>();
  }
  const json depois = estado();
  EXPECT_GT(depois["falhas"].get<int64_t>(), antes["falhas"].get<int64_t>());
  // Applied exactly once: one application per key, and as many as changes.
  EXPECT_EQ(depois["aplicacoes"].get<int64_t>() - antes["aplicacoes"].get<int64_t>(), 200);
  EXPECT_EQ(depois["chavesAplicadas"].get<int64_t>() - antes["chavesAplicadas"].get<int64_t>(), 200);
  // Duplicated deliveries reached the endpoint and the inbox kept one of each.
  const int64_t novos_no_inbox = depois["inbox"].get<int64_t>() - antes["inbox"].get<int64_t>();
  EXPECT_GT(entregas, novos_no_inbox);
  EXPECT_GT(novos_no_inbox, 0);

  for (const auto& o : outbox())
    if (o["pedido"].is_object() && meus.count(o["pedido"]["numero"])) EXPECT_EQ(o["status"], "enviado") << o.dump();
  auto vs = vinculos();
  for (const auto& n : pedidos) {
    EXPECT_EQ(vs[n]["statusSync"], "ok") << n;
    const json p = pedido(n);
    EXPECT_EQ(p["status"], "fila");
    const json t = ler("/api/dev/cirrano/tasks/" + p["vinculo"]["code"].get<std::string>());
    EXPECT_EQ(t["state"], p["vinculo"]["estado"]);
    EXPECT_EQ(t["labels"], p["vinculo"]["labels"]);
    EXPECT_EQ(p["vinculo"]["statusSyncTexto"].get<std::string>().rfind("Sincronizado com ", 0), 0u);
  }
}

// What the webhook refuses or ignores leaves everything as it was; one good
// event is applied (the request follows its task).
TEST_F(Cirrano, WebhookRecusaOuIgnoraSemAplicar) {
  const std::string segredo = "whsec_teste_segredo_0001";
  ASSERT_EQ(escrever("PUT", "/api/admin/cirrano/webhook-segredo", {{"segredo", segredo}}).status, 200);
  esvaziar();
  const std::string numero = um_ok();
  const std::string code = pedido(numero)["vinculo"]["code"];
  const std::string status_antes = pedido(numero)["status"];
  const int64_t agora = estado()["agora"];
  auto evento = [&](const std::string& id, const std::string& estado_task, int64_t versao) {
    return json{{"id", id},
                {"type", "task.updated"},
                {"createdAt", "2026-12-17T10:00:00Z"},
                {"data", {{"code", code}, {"state", estado_task}, {"version", versao}}}}
        .dump();
  };
  const std::string bom = evento("evt_bom", "canceled", 50);
  std::string grande = evento("evt_grande", "canceled", 51);
  grande.insert(grande.size() - 1, ",\"x\":\"" + std::string(70 * 1024, 'a') + "\"");
  const std::string sem_id = json{{"type", "task.updated"}, {"data", {{"code", code}, {"state", "canceled"}}}}.dump();
  std::string fundo = evento("evt_fundo", "canceled", 52);
  fundo.insert(fundo.size() - 1, ",\"x\":" + std::string(20000, '[') + std::string(20000, ']'));
  struct Caso {
    const char* nome;
    std::string assin, corpo;
    int status;
  };
  const std::vector<Caso> casos = {
      {"outro segredo", assinatura("whsec_outro_segredo_0000", agora, bom), bom, 401},
      {"assinatura de outro corpo", assinatura(segredo, agora, evento("evt_bom", "started", 50)), bom, 401},
      {"fora da janela de 300 s", assinatura(segredo, agora - 301, bom), bom, 401},
      {"do futuro", assinatura(segredo, agora + 400, bom), bom, 401},
      {"v1 que não é hex", "t=" + std::to_string(agora) + ",v1=zz", bom, 401},
      {"sem t", "v1=" + hmac_hex(segredo, bom), bom, 400},
      {"sem cabeçalho", "", bom, 400},
      {"corpo grande demais", assinatura(segredo, agora, grande), grande, 413},
      {"evento sem id", assinatura(segredo, agora, sem_id), sem_id, 400},
      {"JSON quebrado", assinatura(segredo, agora, "{\"id\":"), "{\"id\":", 400},
      {"fundo demais", assinatura(segredo, agora, fundo), fundo, 400},
  };
  const int64_t inbox = estado()["inbox"];
  for (const auto& c : casos) {
    auto r = webhook(c.assin, c.corpo);
    EXPECT_EQ(r.status, c.status) << c.nome << " " << r.bruto;
    EXPECT_EQ(estado()["inbox"], inbox) << c.nome;
  }
  rodar();
  EXPECT_EQ(pedido(numero)["status"], status_antes);

  // The good one, then a replay of its id with other content: the replay is dropped.
  ASSERT_EQ(webhook(assinatura(segredo, agora, bom), bom).status, 204);
  rodar();
  EXPECT_EQ(pedido(numero)["status"], "cancelado");
  EXPECT_EQ(pedido(numero)["vinculo"]["estado"], "canceled");
  const std::string replay = evento("evt_bom", "started", 60);
  EXPECT_EQ(webhook(assinatura(segredo, agora, replay), replay).status, 204);
  rodar();
  EXPECT_EQ(pedido(numero)["status"], "cancelado");
  EXPECT_EQ(estado()["inbox"], inbox + 1);

  // After a rotation the previous secret still counts for 24 h, not after.
  ASSERT_EQ(escrever("PUT", "/api/admin/cirrano/webhook-segredo", {{"segredo", "whsec_teste_segredo_0002"}}).status,
            200);
  const json st = ler("/api/admin/cirrano/status");
  EXPECT_TRUE(st["webhook"]["anterior"].is_object());
  const std::string e1 = evento("evt_antigo_1", "canceled", 70);
  EXPECT_EQ(webhook(assinatura(segredo, agora, e1), e1).status, 204);
  ASSERT_EQ(escrever("POST", "/api/dev/cirrano/relogio", {{"avancarSeg", 25 * 3600}}).status, 200);
  const int64_t depois = estado()["agora"];
  const std::string e2 = evento("evt_antigo_2", "started", 80);
  EXPECT_EQ(webhook(assinatura(segredo, depois, e2), e2).status, 401);
  EXPECT_EQ(webhook(assinatura("whsec_teste_segredo_0002", depois, e2), e2).status, 204);
  EXPECT_TRUE(ler("/api/admin/cirrano/status")["webhook"]["anterior"].is_null());

  // The administrator's signed test event arrives in the inbox.
  rodar();
  EXPECT_EQ(ler("/api/admin/cirrano/status")["inbox"]["naoProcessados"], 0);
  auto t = escrever("POST", "/api/admin/cirrano/webhook/testar");
  ASSERT_EQ(t.status, 200) << t.bruto;
  EXPECT_EQ(t.data()["assinaturaValida"], true);
  EXPECT_EQ(t.data()["status"], 204);
  EXPECT_EQ(ler("/api/admin/cirrano/status")["inbox"]["naoProcessados"], 1);
  // No secret in the log.
  for (const char* seg : {"whsec_teste_segredo_0001", "whsec_teste_segredo_0002"})
    EXPECT_EQ(s().log().find(seg), std::string::npos);
}

// An event touches only the requests of the space whose secret signed it: the
// admin of "Serviços Gerais" puts her space on the tracker with a secret of her
// own and signs an event for a task of "Tecnologia", on both receiving addresses.
TEST_F(Cirrano, WebhookDeOutroEspacoNaoTocaPedidos) {
  const std::string helena = "helena.souza";
  ASSERT_EQ(s().get("/api/pedidos/PED-1005", tk(helena)).status, 403);
  ASSERT_EQ(escrever("PATCH", "/api/admin/espaco", {{"destino", "cirrano"}}, helena).status, 200);
  ASSERT_EQ(escrever("PUT", "/api/admin/cirrano/chave",
                     {{"chave", "cir_v1_da_helena_0001"}, {"expiraEm", "2099-12-31"}}, helena)
                .status,
            200);
  const std::string segredo = "whsec_da_helena_0001";
  ASSERT_EQ(escrever("PUT", "/api/admin/cirrano/webhook-segredo", {{"segredo", segredo}}, helena).status, 200);
  const json antes = pedido("PED-1005");
  ASSERT_EQ(antes["vinculo"]["code"], "SUP-88");
  const auto avisos = [&] { return ler("/api/notificacoes?limite=100", "joao.vieira").dump(); };
  const std::string avisos_antes = avisos();

  const int64_t agora = estado()["agora"];
  int n = 0;
  for (const std::string caminho : {"/api/webhooks/cirrano", "/api/webhooks/cirrano/servicos-gerais"}) {
    const std::string corpo = json{{"id", "evt_helena_" + std::to_string(++n)},
                                   {"type", "task.updated"},
                                   {"createdAt", "2026-12-17T10:00:00Z"},
                                   {"data", {{"code", "SUP-88"}, {"state", "canceled"}, {"version", 900 + n}}}}
                                  .dump();
    auto r =
        s().pedir("POST", caminho, corpo,
                  {{"Content-Type", "application/json"}, {"Cirrano-Signature", assinatura(segredo, agora, corpo)}});
    EXPECT_EQ(r.status, 204) << caminho << " " << r.bruto;
    rodar();
    const json depois = pedido("PED-1005");
    EXPECT_EQ(depois["status"], antes["status"]) << caminho;
    EXPECT_EQ(depois["vinculo"]["estado"], antes["vinculo"]["estado"]) << caminho;
  }
  EXPECT_EQ(avisos(), avisos_antes);
}

// Changes made in the tracker behind the service's back: reconciliation finds a
// conflict (and prepares the service's version for review) and a lost task.
TEST_F(Cirrano, ReconciliacaoAchaConflitoEPerdido) {
  esvaziar();
  const std::string a = um_ok({}, false);
  const std::string b = um_ok({a}, false);
  const std::string c = um_ok({a, b}, false);
  const std::string d = um_ok({a, b, c});  // in the queue: the tracker's move reaches it
  const std::string code_a = pedido(a)["vinculo"]["code"], code_b = pedido(b)["vinculo"]["code"];
  const std::string code_d = pedido(d)["vinculo"]["code"];
  ASSERT_EQ(escrever("POST", "/api/dev/cirrano/tasks/" + code_d, {{"estado", "started"}}).status, 200);
  const std::string estado_a = pedido(a)["vinculo"]["estado"];
  const std::string outro = estado_a == "started" ? "backlog" : "started";
  ASSERT_EQ(escrever("POST", "/api/dev/cirrano/tasks/" + code_a, {{"estado", outro}}).status, 200);
  ASSERT_EQ(escrever("POST", "/api/dev/cirrano/tasks/" + code_b, {{"apagar", true}}).status, 200);
  // Nothing is known before the reconciliation: the tracker sent no webhook.
  rodar();
  EXPECT_EQ(vinculos()[a]["statusSync"], "ok");

  ASSERT_EQ(escrever("POST", "/api/admin/cirrano/reconciliar").status, 200);
  EXPECT_TRUE(rodar()["reconciliou"].get<bool>());
  auto vs = vinculos();
  EXPECT_EQ(vs[a]["statusSync"], "conflito");
  EXPECT_EQ(vs[b]["statusSync"], "perdido");
  EXPECT_EQ(vs[c]["statusSync"], "ok");
  EXPECT_EQ(pedido(b)["vinculo"]["statusSyncTexto"], "A task " + code_b + " foi apagada no Cirrano");
  const json st = ler("/api/admin/cirrano/status");
  EXPECT_FALSE(st["reconciliacao"]["ultimaEm"].is_null());
  EXPECT_GE(st["vinculos"]["conflito"].get<int64_t>(), 1);

  // The service's version waits in manual review; resending it puts the task back,
  // discarding it takes the tracker's side (the request follows the task).
  auto correcao_de = [&](const std::string& n) {
    for (const auto& o : outbox())
      if (o["pedido"].is_object() && o["pedido"]["numero"] == n && o["status"] == "revisao_manual")
        return o["id"].get<std::string>();
    return std::string();
  };
  const std::string correcao = correcao_de(a);
  ASSERT_FALSE(correcao.empty());
  EXPECT_EQ(vs[d]["statusSync"], "conflito");
  ASSERT_EQ(escrever("POST", "/api/admin/cirrano/outbox/" + correcao_de(d) + "/descartar").status, 200);
  EXPECT_EQ(vinculos()[d]["statusSync"], "ok");
  EXPECT_EQ(pedido(d)["vinculo"]["estado"], "started");
  EXPECT_EQ(pedido(d)["status"], "atendimento");
  rodar();
  EXPECT_EQ(vinculos()[a]["statusSync"], "conflito");
  ASSERT_EQ(escrever("POST", "/api/admin/cirrano/outbox/" + correcao + "/reenviar").status, 200);
  rodar();
  EXPECT_EQ(vinculos()[a]["statusSync"], "ok");
  EXPECT_EQ(ler("/api/dev/cirrano/tasks/" + code_a)["state"], estado_a);
}

// A change the tracker keeps refusing: retried with growing waits (1 min, 2 min,
// …), then, once its window of hours has passed, left for manual review; the
// reconciliation records its own failure; a resend delivers it.
TEST_F(Cirrano, NovasTentativasComEsperaEDepoisRevisaoManual) {
  esvaziar();
  const std::string n = um_ok();
  falhas({{"falharPct", 100}});
  ASSERT_EQ(
      escrever("POST", "/api/pedidos/" + n + "/triagem/pedir-info", {{"texto", "Qual tela?"}}, "diego.carvalho").status,
      200);
  const std::string id = outbox()[0]["id"];
  auto entrada = [&] {
    for (const auto& o : outbox())
      if (o["id"] == id) return o;
    return json();
  };
  auto avancar = [&](int64_t seg) {
    ASSERT_EQ(escrever("POST", "/api/dev/cirrano/relogio", {{"avancarSeg", seg}}).status, 200);
  };
  rodar(false);
  EXPECT_EQ(entrada()["tentativas"], 1);
  EXPECT_EQ(entrada()["status"], "pendente");
  EXPECT_FALSE(entrada()["erro"].get<std::string>().empty());
  rodar(false);  // not due yet
  EXPECT_EQ(entrada()["tentativas"], 1);
  avancar(60);
  rodar(false);
  EXPECT_EQ(entrada()["tentativas"], 2);
  avancar(60);  // the next wait is two minutes
  rodar(false);
  EXPECT_EQ(entrada()["tentativas"], 2);
  avancar(60);
  rodar(false);
  EXPECT_EQ(entrada()["tentativas"], 3);
  EXPECT_EQ(vinculos()[n]["statusSync"], "pendente");
  for (int i = 0; i < 4 && entrada()["status"] == "pendente"; ++i) {
    avancar(12 * 3600);
    rodar(false);
  }
  EXPECT_EQ(entrada()["status"], "revisao_manual");
  const json st = ler("/api/admin/cirrano/status");
  EXPECT_GE(st["outbox"]["revisaoManual"].get<int64_t>(), 1);
  EXPECT_FALSE(st["reconciliacao"]["ultimoErro"].get<std::string>().empty());
  EXPECT_TRUE(st["reconciliacao"]["ultimoErroEm"].is_string());

  falhas({{"falharPct", 0}});
  ASSERT_EQ(escrever("POST", "/api/admin/cirrano/outbox/" + id + "/reenviar").status, 200);
  rodar(false);
  EXPECT_EQ(entrada()["status"], "enviado");
  EXPECT_EQ(vinculos()[n]["statusSync"], "ok");
  const json v = pedido(n)["vinculo"];
  const json t = ler("/api/dev/cirrano/tasks/" + v["code"].get<std::string>());
  EXPECT_EQ(t["labels"], v["labels"]);
  EXPECT_EQ(t["labels"].back(), "Aguardando solicitante");
}

// The section's endpoints against the fresh seed: shapes, every state present,
// administrators only; resend and discard; key rules and expiry pausing the outbox.
TEST_F(Cirrano, EndpointsDaSecao) {
  const json st = ler("/api/admin/cirrano/status");
  for (const char* k : {"chave", "webhook", "reconciliacao", "outbox", "inbox", "vinculos"})
    EXPECT_TRUE(st[k].is_object()) << k;
  EXPECT_EQ(st["chave"]["configurada"], true);
  EXPECT_TRUE(st["chave"]["expiraEm"].is_string());
  EXPECT_EQ(st["chave"]["vencida"], false);
  EXPECT_TRUE(st["chave"]["diasParaVencer"].is_number_integer());
  EXPECT_EQ(st["chave"]["alerta"], false);
  EXPECT_EQ(st["chave"]["dica"].get<std::string>().rfind("…", 0), 0u);
  EXPECT_EQ(st["webhook"]["configurado"], true);
  EXPECT_EQ(st["webhook"]["url"], "https://localhost:" + std::to_string(s().porta()) + "/api/webhooks/cirrano");
  EXPECT_EQ(st["webhook"]["urlDoEspaco"],
            "https://localhost:" + std::to_string(s().porta()) + "/api/webhooks/cirrano/tecnologia");
  EXPECT_TRUE(st["webhook"]["anterior"].is_null());
  EXPECT_EQ(st["reconciliacao"]["pausadoMotivo"], "");
  EXPECT_EQ(st["reconciliacao"]["ultimoErro"], "");
  for (const char* k : {"pendentes", "enviando", "revisaoManual"}) EXPECT_GE(st["outbox"][k].get<int64_t>(), 1) << k;
  EXPECT_TRUE(st["inbox"]["naoProcessados"].is_number_integer());
  for (const char* k : {"total", "ok", "pendente", "conflito", "perdido", "sem_tempo_real"})
    EXPECT_GE(st["vinculos"][k].get<int64_t>(), 1) << k;

  const json ob = ler("/api/admin/cirrano/outbox?limite=20");
  ASSERT_EQ(ob.size(), 20u);
  std::set<std::string> status;
  for (size_t i = 0; i < ob.size(); ++i) {
    const auto& o = ob[i];
    EXPECT_EQ(o["id"].get<std::string>().rfind("obx_", 0), 0u);
    EXPECT_TRUE(o["seq"].is_number_integer());
    if (i) EXPECT_LT(o["seq"].get<int64_t>(), ob[i - 1]["seq"].get<int64_t>());
    EXPECT_TRUE(
        std::set<std::string>({"criar_task", "atualizar_task", "mover_task", "ordenar", "comentar"}).count(o["tipo"]));
    EXPECT_TRUE(o["tentativas"].is_number_integer());
    EXPECT_TRUE(o["erro"].is_string());
    EXPECT_TRUE(o["enviadoEm"].is_null() || o["enviadoEm"].is_string());
    EXPECT_TRUE(o["pedido"]["numero"].get<std::string>().rfind("PED-", 0) == 0);
    status.insert(o["status"]);
  }
  EXPECT_EQ(status, (std::set<std::string>{"pendente", "enviando", "enviado", "revisao_manual", "descartado"}));
  const json vs = ler("/api/admin/cirrano/vinculos?limite=100");
  std::set<std::string> syncs;
  for (const auto& v : vs) {
    EXPECT_TRUE(v["task"]["code"].is_string());
    EXPECT_TRUE(v["pedido"]["titulo"].is_string());
    EXPECT_TRUE(v["ultimoSyncEm"].is_null() || v["ultimoSyncEm"].is_string());
    EXPECT_TRUE(v["papel"].is_string());
    syncs.insert(v["statusSync"]);
  }
  EXPECT_EQ(syncs, (std::set<std::string>{"ok", "pendente", "conflito", "perdido", "sem_tempo_real"}));
  // The counts are the list's.
  EXPECT_EQ(st["vinculos"]["total"].get<size_t>(), vs.size());
  for (const auto& k : syncs) {
    size_t n = 0;
    for (const auto& v : vs) n += v["statusSync"] == k;
    EXPECT_EQ(st["vinculos"][k].get<size_t>(), n) << k;
  }
  EXPECT_EQ(ler("/api/admin/cirrano/outbox?limite=3").size(), 3u);

  // Administrators only.
  for (const auto& [m, p] : std::vector<std::pair<std::string, std::string>>{
           {"GET", "/api/admin/cirrano/status"},
           {"GET", "/api/admin/cirrano/outbox"},
           {"GET", "/api/admin/cirrano/vinculos"},
           {"PUT", "/api/admin/cirrano/chave"},
           {"PUT", "/api/admin/cirrano/webhook-segredo"},
           {"POST", "/api/admin/cirrano/testar"},
           {"POST", "/api/admin/cirrano/webhook/testar"},
           {"POST", "/api/admin/cirrano/reconciliar"},
           {"POST", "/api/admin/cirrano/outbox/" + ob[0]["id"].get<std::string>() + "/reenviar"},
           {"POST", "/api/admin/cirrano/outbox/" + ob[0]["id"].get<std::string>() + "/descartar"}}) {
    auto r = m == "GET" ? s().get(p, tk("diego.carvalho"))
                        : escrever(m, p, {{"chave", "x"}, {"segredo", "y"}}, "diego.carvalho");
    EXPECT_EQ(r.status, 403) << m << " " << p;
  }

  // Resend and discard.
  std::string pendente, enviado;
  for (const auto& o : ob) {
    if (o["status"] == "pendente" && pendente.empty()) pendente = o["id"];
    if (o["status"] == "enviado" && enviado.empty()) enviado = o["id"];
  }
  ASSERT_EQ(escrever("POST", "/api/admin/cirrano/outbox/" + pendente + "/descartar").status, 200);
  auto achar = [&](const std::string& id) {
    for (const auto& o : outbox())
      if (o["id"] == id) return o;
    return json();
  };
  EXPECT_EQ(achar(pendente)["status"], "descartado");
  EXPECT_EQ(escrever("POST", "/api/admin/cirrano/outbox/" + pendente + "/descartar").status, 404);
  ASSERT_EQ(escrever("POST", "/api/admin/cirrano/outbox/" + pendente + "/reenviar").status, 200);
  EXPECT_EQ(achar(pendente)["status"], "pendente");
  EXPECT_EQ(escrever("POST", "/api/admin/cirrano/outbox/" + enviado + "/reenviar").status, 404);
  EXPECT_EQ(escrever("POST", "/api/admin/cirrano/outbox/obx_nada/reenviar").status, 404);
  rodar();
  EXPECT_EQ(achar(pendente)["status"], "enviado");

  // The connection test lists the tracker's teams.
  auto t = escrever("POST", "/api/admin/cirrano/testar");
  ASSERT_EQ(t.status, 200);
  EXPECT_EQ(t.data()["ok"], true);
  EXPECT_EQ(t.data()["times"].size(), 5u);
  falhas({{"falharPct", 100}});
  t = escrever("POST", "/api/admin/cirrano/testar");
  EXPECT_EQ(t.status, 200);
  EXPECT_EQ(t.data()["ok"], false);
  EXPECT_FALSE(t.data()["erro"].get<std::string>().empty());
  falhas({{"falharPct", 0}, {"pausado", true}});
  EXPECT_EQ(ler("/api/admin/cirrano/status")["reconciliacao"]["pausadoMotivo"],
            "Pausada pelo interruptor de desenvolvimento");
  falhas({{"pausado", false}});

  // The key: refusals, then one that expires in two days.
  struct Caso {
    json corpo;
    std::string msg;
  };
  for (const auto& c : std::vector<Caso>{
           {{{"chave", " "}, {"expiraEm", "2099-01-01"}}, "Cole a chave nova antes de salvar."},
           {{{"chave", "cir_nova"}, {"expiraEm", ""}}, "Informe quando a chave vence."},
           {{{"chave", "cir_nova"}, {"expiraEm", "01/02/2099"}}, "A data de vencimento precisa ser AAAA-MM-DD."},
           {{{"chave", "cir_nova"}, {"expiraEm", "2099-02-30"}}, "A data de vencimento precisa ser AAAA-MM-DD."},
           {{{"chave", "cir_nova"}, {"expiraEm", "2001-01-01"}}, "A data de vencimento já passou."}}) {
    auto r = escrever("PUT", "/api/admin/cirrano/chave", c.corpo);
    EXPECT_EQ(r.status, 400) << c.corpo.dump();
    if (r.status == 400) EXPECT_EQ(r.message(), c.msg);
  }
  const int64_t agora = estado()["agora"];
  char data[16];
  const time_t em_dois = static_cast<time_t>(agora - 3 * 3600 + 2 * 86400);
  std::strftime(data, sizeof data, "%Y-%m-%d", std::gmtime(&em_dois));
  const std::string chave = "cir_v1_chave_de_teste_9876";
  auto r = escrever("PUT", "/api/admin/cirrano/chave", {{"chave", chave}, {"expiraEm", data}});
  ASSERT_EQ(r.status, 200) << r.bruto;
  EXPECT_EQ(r.data()["expiraEm"], data);
  auto k = ler("/api/admin/cirrano/status")["chave"];
  EXPECT_EQ(k["dica"], "…9876");
  EXPECT_EQ(k["diasParaVencer"], 2);
  EXPECT_EQ(k["alerta"], true);
  EXPECT_EQ(k["vencida"], false);

  ASSERT_EQ(escrever("POST", "/api/dev/cirrano/relogio", {{"avancarSeg", 3 * 86400}}).status, 200);
  const json venc = ler("/api/admin/cirrano/status");
  EXPECT_EQ(venc["chave"]["vencida"], true);
  EXPECT_EQ(venc["reconciliacao"]["pausadoMotivo"], "A chave da API venceu");
  // Paused: a new change waits in the outbox, nothing is lost.
  rodar();
  const int64_t pendentes = ler("/api/admin/cirrano/status")["outbox"]["pendentes"];
  const std::string n = um_ok();
  ASSERT_EQ(
      escrever("POST", "/api/pedidos/" + n + "/triagem/pedir-info", {{"texto", "?"}}, "diego.carvalho").status / 100,
      2);
  EXPECT_EQ(rodar()["enviados"], 0);
  EXPECT_EQ(ler("/api/admin/cirrano/status")["outbox"]["pendentes"], pendentes + 1);

  // No secret in the answers or the log.
  for (const auto& x : {ler("/api/admin/cirrano/status").dump(), ler("/api/admin/config").dump()})
    EXPECT_EQ(x.find(chave), std::string::npos);
  EXPECT_EQ(s().log().find(chave), std::string::npos);

  // Taking the key away pauses the integration until a new one comes.
  r = escrever("PUT", "/api/admin/cirrano/chave", {{"chave", nullptr}});
  ASSERT_EQ(r.status, 200) << r.bruto;
  EXPECT_TRUE(r.data()["expiraEm"].is_null());
  const json sem = ler("/api/admin/cirrano/status");
  EXPECT_EQ(sem["chave"]["configurada"], false);
  EXPECT_TRUE(sem["chave"]["expiraEm"].is_null());
  EXPECT_EQ(sem["reconciliacao"]["pausadoMotivo"], "Sem chave da API");
  EXPECT_EQ(rodar()["enviados"], 0);
}

// "Atualizar cache" reads the tracker's teams, projects and labels again on the
// worker's next cycle: not before it is asked, not while the tracker does not
// answer (it tries again), and not while the integration is paused.
TEST_F(Cirrano, CacheLidoDeNovoDoRastreador) {
  auto cache = [&](const std::string& modelo) {
    std::map<std::string, json> m;
    for (const auto& x : ler("/api/admin/cirrano/cache?model=" + modelo)) m[x["id"]] = x["data"];
    return m;
  };
  ASSERT_TRUE(cache("label").count("lbl-acesso"));
  auto r = escrever("POST", "/api/dev/cirrano/times", {{"id", "team-jur"}, {"key", "JUR"}, {"name", "Jurídico"}});
  ASSERT_EQ(r.status, 200) << r.bruto;
  EXPECT_EQ(escrever("POST", "/api/dev/cirrano/times", {{"id", "team-out"}, {"key", "JUR"}, {"name", "Outro"}}).status,
            409);
  EXPECT_EQ(rodar()["caches"], 0);
  EXPECT_FALSE(cache("team").count("team-jur"));

  ASSERT_EQ(escrever("POST", "/api/admin/cirrano/cache/atualizar").status, 200);
  falhas({{"falharPct", 100}});
  EXPECT_EQ(rodar()["caches"], 0);
  EXPECT_FALSE(cache("team").count("team-jur"));
  EXPECT_EQ(ler("/api/admin/cirrano/status")["reconciliacao"]["ultimoErro"],
            "O Cirrano não respondeu (tempo esgotado).");
  falhas({{"falharPct", 0}});
  EXPECT_EQ(rodar()["caches"], 1);
  const auto times = cache("team");
  ASSERT_TRUE(times.count("team-jur"));
  EXPECT_EQ(times.at("team-jur"), (json{{"name", "Jurídico"}, {"key", "JUR"}}));
  EXPECT_EQ(times.size(), 6u);
  EXPECT_EQ(cache("project").size(), 3u);
  // The tracker's own labels replace the ones the service had kept.
  std::set<std::string> nomes;
  for (const auto& [id, d] : cache("label")) nomes.insert(d["name"].get<std::string>());
  EXPECT_FALSE(cache("label").count("lbl-acesso"));
  EXPECT_TRUE(nomes.count("Aguardando solicitante"));
  EXPECT_TRUE(nomes.count("acesso"));
  // Done: the next cycle reads nothing.
  EXPECT_EQ(rodar()["caches"], 0);

  // Paused for want of a key, the request waits.
  ASSERT_EQ(escrever("PUT", "/api/admin/cirrano/chave", {{"chave", nullptr}}).status, 200);
  ASSERT_EQ(
      escrever("POST", "/api/dev/cirrano/times", {{"id", "team-fin"}, {"key", "FIN"}, {"name", "Financeiro"}}).status,
      200);
  ASSERT_EQ(escrever("POST", "/api/admin/cirrano/cache/atualizar").status, 200);
  EXPECT_EQ(rodar()["caches"], 0);
  EXPECT_FALSE(cache("team").count("team-fin"));
}

}  // namespace
