// The contract every endpoint shares (envelope, statuses, idempotency) and the
// person, counters, notifications and search endpoints, over real HTTPS.
#include "servico_fixture.hpp"

using teste::chave_nova;
using teste::json;
using teste::Servico;

namespace {

Servico& servico() {
  static Servico s;
  return s;
}

// Checks the shared error envelope: the status, `success` false, the expected `error.code`, a
// non-empty message string and a string `requestId`. The ASSERT returns only from this helper, so
// if the body is not an object the caller's own later checks still run.
void erro_no_envelope(const teste::Resp& r, int status, const std::string& code) {
  EXPECT_EQ(r.status, status) << r.bruto;
  ASSERT_TRUE(r.corpo.is_object()) << r.bruto;
  EXPECT_EQ(r.corpo["success"], false);
  EXPECT_EQ(r.corpo["error"]["code"], code) << r.bruto;
  EXPECT_TRUE(r.corpo["error"]["message"].is_string());
  EXPECT_FALSE(r.corpo["error"]["message"].get<std::string>().empty());
  EXPECT_TRUE(r.corpo["error"]["requestId"].is_string());
}

// Covers routing, authentication, body parsing, media type and size errors, and expects each of
// them to arrive in the same envelope.
TEST(ServicoApi, ErrosNoEnvelope) {
  auto& s = servico();
  std::string t = s.token("marina.duarte");
  erro_no_envelope(s.get("/api/nada-aqui", t), 404, "NOT_FOUND");
  // A path outside /api is expected to give 404, not 401, even though no token is sent.
  erro_no_envelope(s.get("/fora-da-api"), 404, "NOT_FOUND");
  erro_no_envelope(s.get("/api/me"), 401, "UNAUTHORIZED");
  erro_no_envelope(s.get("/api/me", "token-inventado"), 401, "UNAUTHORIZED");
  // A body that does not parse and a body that parses to an array are both expected to give
  // JSON_INVALIDO, so a write needs a JSON object.
  erro_no_envelope(s.pedir("POST", "/api/notificacoes/marcar-lidas", "{not json",
                           {{"Authorization", "Bearer " + t}, {"Idempotency-Key", chave_nova()}}),
                   400, "JSON_INVALIDO");
  erro_no_envelope(s.pedir("POST", "/api/notificacoes/marcar-lidas", "[1,2]",
                           {{"Authorization", "Bearer " + t}, {"Idempotency-Key", chave_nova()}}),
                   400, "JSON_INVALIDO");
  // A write's body is JSON; a form label is refused even on an empty body.
  struct Tipo {
    // `corpo` is the raw body to send, `tipo` the Content-Type value (empty means no header is
    // sent), and `status` the expected answer.
    std::string corpo, tipo;
    int status;
  } tipos[] = {
      {"", "application/x-www-form-urlencoded", 415},
      {"{}", "text/plain", 415},
      {"{}", "application/json; charset=utf-8", 200},
      {"{}", "Application/JSON", 200},
      {"", "", 200},
  };
  // Each case gets a fresh idempotency key, so no case can replay an earlier stored answer and
  // hide its own status.
  for (const auto& c : tipos) {
    std::map<std::string, std::string> cab{{"Authorization", "Bearer " + t}, {"Idempotency-Key", chave_nova()}};
    if (!c.tipo.empty()) cab["Content-Type"] = c.tipo;
    auto r = s.pedir("POST", "/api/notificacoes/marcar-lidas", c.corpo, cab);
    // Only the 415 cases check the full envelope; the accepted cases check the status alone.
    if (c.status == 415)
      erro_no_envelope(r, 415, "UNSUPPORTED_MEDIA_TYPE");
    else
      EXPECT_EQ(r.status, c.status) << c.tipo << " " << r.bruto;
  }
  // Reads carry no body.
  erro_no_envelope(s.pedir("GET", "/api/me", "{}", {{"Authorization", "Bearer " + t}}), 400, "VALIDATION_ERROR");
  // Over 1 MiB.
  std::string grande = R"({"x":")" + std::string(1024 * 1024 + 10, 'a') + R"("})";
  // The body holds 1048576 + 10 letters plus the JSON wrapper, which is just over 1 MiB. The
  // fixture ignores SIGPIPE, so if the service stops reading part-way through, this test fails
  // instead of the process dying.
  erro_no_envelope(s.pedir("POST", "/api/notificacoes/marcar-lidas", grande,
                           {{"Authorization", "Bearer " + t}, {"Idempotency-Key", chave_nova()}}),
                   413, "PAYLOAD_TOO_LARGE");
  // The service is still fine afterwards.
  EXPECT_EQ(s.get("/api/me", t).status, 200);
}

// Checks that a write with a key replays its stored answer, refuses a different use of the same
// key, and treats keys as belonging to one person.
TEST(ServicoApi, Idempotencia) {
  auto& s = servico();
  std::string t = s.token("marina.duarte");
  // Without a key: refused, nothing done.
  auto sem = s.post("/api/notificacoes/marcar-lidas", json::object(), t);
  erro_no_envelope(sem, 400, "IDEMPOTENCY_KEY_REQUIRED");
  auto lista = s.get("/api/notificacoes?limite=20", t);
  ASSERT_EQ(lista.status, 200);
  // At least two unread notifications are needed, so that after one is marked read the later
  // mark-all call still changes the count.
  ASSERT_GT(lista.data()["naoLidas"].get<int>(), 1) << "the seed leaves Marina unread notifications";

  // Mark one read; the same call again replays the stored answer without running.
  int64_t id = -1;
  // Keeps the last unread item in list order; if none is unread, `id` stays -1 and the next assert
  // stops the test.
  for (auto& n : lista.data()["itens"])
    if (!n["lida"].get<bool>()) id = n["id"];
  ASSERT_GT(id, 0);
  std::string alvo = "/api/notificacoes/" + std::to_string(id) + "/lida";
  std::string k = chave_nova();
  auto r1 = s.post(alvo, json::object(), t, k);
  ASSERT_EQ(r1.status, 200) << r1.bruto;
  // Unread count right after the first call; the replay must give this value even after the state
  // has changed.
  int depois = r1.data()["naoLidas"];
  // Meanwhile everything is marked read by another call...
  ASSERT_EQ(s.post("/api/notificacoes/marcar-lidas", json::object(), t, chave_nova()).data()["naoLidas"], 0);
  // ...so a re-run would answer 0: the replay still answers what the first call did.
  auto r2 = s.post(alvo, json::object(), t, k);
  EXPECT_EQ(r2.status, 200);
  // The replay must return the same raw body, byte for byte, not a fresh answer that happens to
  // look alike.
  EXPECT_EQ(r2.bruto, r1.bruto);
  EXPECT_EQ(r2.data()["naoLidas"], depois);
  // `cabecalhos` holds header names in lower case. The `[]` lookup inserts an empty value when the
  // header is missing, so a missing header fails here too.
  EXPECT_EQ(r2.cabecalhos["idempotent-replayed"], "true");

  // Same key, another body or path: conflict.
  erro_no_envelope(s.post(alvo, json{{"x", 1}}, t, k), 409, "IDEMPOTENCY_KEY_REUSED");
  erro_no_envelope(s.post("/api/notificacoes/marcar-lidas", json::object(), t, k), 409, "IDEMPOTENCY_KEY_REUSED");

  // Keys belong to a person: the same key from someone else is a new call.
  std::string outro = s.token("rafael.nunes");
  // Rafael reuses Marina's key `k`; this must run as a new call, with no replay header.
  auto r3 = s.post("/api/notificacoes/marcar-lidas", json::object(), outro, k);
  EXPECT_EQ(r3.status, 200) << r3.bruto;
  EXPECT_EQ(r3.cabecalhos.count("idempotent-replayed"), 0u);

  // A refused write is replayed as refused.
  std::string k2 = chave_nova();
  // A notification that does not exist; the 404 is stored under `k2` and must come back identical
  // on the second call.
  auto nf = s.post("/api/notificacoes/999999/lida", json::object(), t, k2);
  erro_no_envelope(nf, 404, "NOT_FOUND");
  EXPECT_EQ(s.post("/api/notificacoes/999999/lida", json::object(), t, k2).bruto, nf.bruto);
}

// Each seeded persona's /api/me record: role, managed sectors, person details, current workspace
// and its destination, and counters.
TEST(ServicoApi, RegistroDaPessoaParaCadaPersona) {
  auto& s = servico();
  struct Caso {
    const char* local;
    const char* papel;
    // Expected size of `gestorDe`; only Rafael manages a sector.
    size_t gestor;
    const char* espaco;
    const char* destino;
  };
  for (auto c : {Caso{"marina.duarte", "solicitante", 0, "Tecnologia", "cirrano"},
                 Caso{"rafael.nunes", "gestor", 1, "Tecnologia", "cirrano"},
                 Caso{"beatriz.lima", "admin", 0, "Tecnologia", "cirrano"},
                 Caso{"diego.carvalho", "triador", 0, "Tecnologia", "cirrano"},
                 Caso{"camila.rocha", "atendente", 0, "Serviços Gerais", "interna"}}) {
    // Only the `contadores` section asked for in `incluir` is checked below.
    auto r = s.get("/api/me?incluir=contadores,inicio,painel", s.token(c.local));
    ASSERT_EQ(r.status, 200) << r.bruto;
    const auto& d = r.data();
    EXPECT_EQ(d["papel"], c.papel) << c.local;
    EXPECT_EQ(d["gestorDe"].size(), c.gestor) << c.local;
    EXPECT_TRUE(d["papelRotulo"].is_string());
    EXPECT_EQ(d["pessoa"]["email"], std::string(c.local) + "@boreal.com.br");
    EXPECT_EQ(d["pessoa"]["iniciais"].get<std::string>().size(), 2u);
    // The colour must be a lower-case six-digit hex value, for example "#1a2b3c".
    EXPECT_TRUE(std::regex_match(d["pessoa"]["cor"].get<std::string>(), std::regex("#[0-9a-f]{6}")));
    EXPECT_TRUE(d["pessoa"]["setorNome"].is_string());
    EXPECT_EQ(d["espacoAtual"]["nome"], c.espaco) << c.local;
    ASSERT_EQ(d["espacos"].size(), 2u);
    bool achou = false;
    for (auto& e : d["espacos"])
      if (e["id"] == d["espacoAtual"]["id"]) achou = e["destino"] == c.destino;
    EXPECT_TRUE(achou) << c.local;
    ASSERT_TRUE(d.contains("contadores")) << c.local;
    for (const char* k : {"meus", "aprovacoes", "fila", "notificacoesNaoLidas"})
      EXPECT_TRUE(d["contadores"][k].is_number_integer()) << c.local << " " << k;
  }
}

// The expected numbers are counts of seeded requests; the request numbers are noted beside each
// check. Adding `?espaco=servicos-gerais` switches to the other workspace.
TEST(ServicoApi, Contadores) {
  auto& s = servico();
  // Every counter counts the workspace in view, like the lists beside it.
  auto marina = s.get("/api/nav/contadores", s.token("marina.duarte")).data();
  EXPECT_EQ(marina["meus"], 3);  // PED-1001, 1004, 1006 in Tecnologia
  // A requester who manages no sector gets a null `setor`, not zero.
  EXPECT_TRUE(marina["setor"].is_null());
  EXPECT_EQ(marina["aprovacoes"], 0);
  EXPECT_EQ(marina["fila"], 0);
  EXPECT_EQ(s.get("/api/nav/contadores?espaco=servicos-gerais", s.token("marina.duarte")).data()["meus"], 1);  // 1012

  auto rafael = s.get("/api/nav/contadores", s.token("rafael.nunes")).data();
  EXPECT_EQ(rafael["setor"], 5);       // Financeiro in Tecnologia: 1002, 1003, 1010, 1011, 1025
  EXPECT_EQ(rafael["aprovacoes"], 1);  // 1002
  auto rafaelSg = s.get("/api/nav/contadores?espaco=servicos-gerais", s.token("rafael.nunes")).data();
  EXPECT_EQ(rafaelSg["setor"], 1);       // 1015
  EXPECT_EQ(rafaelSg["aprovacoes"], 1);  // 1015

  auto beatriz = s.get("/api/nav/contadores", s.token("beatriz.lima")).data();
  EXPECT_EQ(beatriz["fila"], 5);        // triage in Tecnologia: 1003, 1010, 1016, 1019, 1020
  EXPECT_EQ(beatriz["aprovacoes"], 4);  // Tecnologia waiting for approval: 1001, 1002, 1017, 1018
  auto camila = s.get("/api/nav/contadores?espaco=servicos-gerais", s.token("camila.rocha")).data();
  EXPECT_EQ(camila["fila"], 3);  // 1012, 1035, 1036
}

TEST(ServicoApi, RequerenteNaoLeDadosDeOutroSetor) {
  auto& s = servico();
  std::string marina = s.token("marina.duarte");
  auto setores = s.get("/api/setores", marina);
  ASSERT_EQ(setores.status, 200);
  int64_t financeiro = 0, comercial = 0;
  // Finds the sector ids by slug; a slug that is not found leaves its id at 0.
  for (auto& x : setores.data()) {
    if (x["slug"] == "financeiro") financeiro = x["id"];
    if (x["slug"] == "comercial") comercial = x["id"];
  }
  auto negado = s.get("/api/setores/" + std::to_string(financeiro), marina);
  erro_no_envelope(negado, 403, "FORBIDDEN");
  // The refusal message is compared exactly, accents included.
  EXPECT_EQ(negado.message(), "Você não tem acesso aos dados desse setor.");
  EXPECT_EQ(s.get("/api/setores/" + std::to_string(comercial), marina).status, 200);
  auto gestor = s.get("/api/setores/" + std::to_string(financeiro), s.token("rafael.nunes"));
  EXPECT_EQ(gestor.status, 200);
  EXPECT_EQ(gestor.data()["pedidosAbertos"], 6);
  // Someone else's notification is not there for her.
  auto r = s.get("/api/notificacoes?limite=1", s.token("rafael.nunes"));
  // Rafael's newest notification id, used below with Marina's token.
  int64_t dele = r.data()["itens"][0]["id"];
  // Another person's notification is expected to give 404, not 403, so a user cannot tell it apart
  // from one that does not exist.
  erro_no_envelope(s.post("/api/notificacoes/" + std::to_string(dele) + "/lida", json::object(), marina, chave_nova()),
                   404, "NOT_FOUND");
}

TEST(ServicoApi, Notificacoes) {
  auto& s = servico();
  std::string t = s.token("diego.carvalho");
  auto r = s.get("/api/notificacoes?limite=20", t);
  ASSERT_EQ(r.status, 200) << r.bruto;
  const auto& itens = r.data()["itens"];
  // Diego's seed gives four notifications, three of them unread.
  ASSERT_EQ(itens.size(), 4u);  // triage of 1016, 1010, 1019 and 1020 (already read)
  EXPECT_EQ(r.data()["naoLidas"], 3);
  EXPECT_EQ(itens[0]["numero"], "PED-1016");  // newest first
  for (auto& n : itens) {
    // Every item must carry each of these fields, and `canais` must be an array.
    for (const char* k : {"id", "numero", "icone", "texto", "criadoEm", "lida", "canais"})
      EXPECT_TRUE(n.contains(k)) << k;
    EXPECT_TRUE(n["canais"].is_array());
  }
  EXPECT_EQ(s.get("/api/notificacoes?limite=1", t).data()["itens"].size(), 1u);
  // A limit of zero is rejected, not treated as "no items".
  erro_no_envelope(s.get("/api/notificacoes?limite=0", t), 400, "VALIDATION_ERROR");
  // Marks the second item read; the drop from three to two assumes that item was unread.
  auto uma = s.post("/api/notificacoes/" + std::to_string(itens[1]["id"].get<int64_t>()) + "/lida", json::object(), t,
                    chave_nova());
  EXPECT_EQ(uma.data()["naoLidas"], 2);
  // The navigation counter must agree with the count returned by the write.
  EXPECT_EQ(s.get("/api/nav/contadores", t).data()["notificacoesNaoLidas"], 2);
  // A null body makes `post` send an empty body, which the content-type cases above accept.
  EXPECT_EQ(s.post("/api/notificacoes/marcar-lidas", nullptr, t, chave_nova()).data()["naoLidas"], 0);
}

// Search ignores accents and letter case, and shows only what the caller may read.
TEST(ServicoApi, BuscaSemAcentoNemCaixa) {
  auto& s = servico();
  std::string marina = s.token("marina.duarte");
  // "regiao" finds "Relatório de vendas por região".
  auto r = s.get("/api/busca?q=REGIAO", marina);
  ASSERT_EQ(r.status, 200) << r.bruto;
  // The query is echoed back as it was sent, not in its normalised form.
  EXPECT_EQ(r.data()["q"], "REGIAO");
  ASSERT_EQ(r.data()["pedidos"].size(), 1u);
  EXPECT_EQ(r.data()["pedidos"][0]["numero"], "PED-1004");
  EXPECT_EQ(r.data()["pedidos"][0]["dica"], "Na fila");
  // Searches by a requester carry no `pessoas` or `caminhos` keys at all, not empty lists.
  EXPECT_FALSE(r.data().contains("pessoas")) << "people only for the service team";
  EXPECT_FALSE(r.data().contains("caminhos"));
  // She cannot find requests she may not read.
  EXPECT_EQ(s.get("/api/busca?q=nota%20fiscal", marina).data()["pedidos"].size(), 0u);
  // Types: "manutencao" finds "Manutenção predial".
  auto tipos = s.get("/api/busca?q=manutencao", marina).data()["tipos"];
  ASSERT_GE(tipos.size(), 1u);
  EXPECT_EQ(tipos[0]["slug"], "manutencao");
  // The team finds people (by sector too) and paths.
  std::string diego = s.token("diego.carvalho");
  // "financ" matches people by sector name; every result must be in Financeiro.
  auto p = s.get("/api/busca?q=financ", diego).data();
  ASSERT_TRUE(p.contains("pessoas"));
  EXPECT_GE(p["pessoas"].size(), 2u);
  for (auto& x : p["pessoas"]) EXPECT_EQ(x["setor"], "Financeiro");
  auto c = s.get("/api/busca?q=erp", diego).data();
  ASSERT_TRUE(c.contains("caminhos"));
  ASSERT_EQ(c["caminhos"].size(), 1u);
  EXPECT_EQ(c["caminhos"][0]["nome"], "Sistemas internos › ERP");
  EXPECT_EQ(c["caminhos"][0]["time"], "ERP");
  // A request number is searchable as text too.
  EXPECT_EQ(s.get("/api/busca?q=PED-1003", diego).data()["pedidos"][0]["numero"], "PED-1003");
  // Empty text: recent requests only.
  auto vazio = s.get("/api/busca", marina).data();
  EXPECT_GE(vazio["pedidos"].size(), 1u);
  EXPECT_FALSE(vazio.contains("tipos"));
}

}  // namespace
