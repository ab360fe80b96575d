// Deadlines, priority, score, the decision model and notifications over real
// HTTPS: each setting changed through the administration endpoints, then its
// effect on what the service computes; and the secrets, which only go in.
#include <sqlite3.h>
#include <sys/stat.h>

#include <ctime>

#include "nucleo/segredos.hpp"
#include "nucleo/banco.hpp"
#include "nucleo/util.hpp"
#include "servico_fixture.hpp"

using teste::json;
using teste::Resp;
using teste::Servico;

namespace {

// Fixture shared by these tests: it sends authenticated writes to the running service, changes one
// admin config section and checks that the change was accepted, puts a section back to its
// defaults, and opens requests. Settings changed by one case stay in place until a test restores
// them, so the tables below build on one another case by case.
class Ajustes : public teste::ServicoDaSuite<Ajustes> {
 protected:
  // These tests pin what the settings alone decide: the seeded routing rules,
  // which may raise or cap a level and pick the path, are taken away.
  void SetUp() override { sql("DELETE FROM regras WHERE fixa = 0"); }

  Resp escrever(const std::string& quem, const std::string& metodo, const std::string& caminho,
                const json& corpo = json::object()) {
    // Each write gets a fresh "k-N" idempotency key from the incremented counter, so two writes
    // with identical bodies are handled as separate writes and not as a replay of the first. An
    // empty caller name sends no token.
    return s().post(caminho, corpo, quem.empty() ? "" : tk(quem), "k-" + std::to_string(++chaves_), metodo);
  }
  Resp patch(const std::string& quem, const std::string& caminho, const json& corpo) {
    return escrever(quem, "PATCH", caminho, corpo);
  }
  void ajustar(const std::string& secao, const json& corpo, const std::string& quem = "beatriz.lima",
               const std::string& q = "") {
    auto r = patch(quem, "/api/admin/config/" + secao + q, corpo);
    // An ASSERT inside a helper only returns from the helper, so the calling test carries on after
    // a failed change; the message names the section and body that were refused.
    ASSERT_EQ(r.status, 200) << secao << " " << corpo.dump() << " " << r.bruto;
  }
  void restaurar(const std::string& secao, const std::string& quem = "beatriz.lima", const std::string& q = "") {
    // Restoring resets the whole section, not only the fields a test patched.
    ASSERT_EQ(escrever(quem, "POST", "/api/admin/config/" + secao + "/restaurar" + q).status, 200);
  }
  // A "Dúvida sobre ferramenta" in Tecnologia (no approval, no routing rule).
  json criar(const std::string& impacto, const std::string& urgencia, const std::string& quem = "larissa.teixeira") {
    // The counter in the title makes each call's title different, so requests opened by one test
    // never share a title.
    auto r = escrever(quem, "POST", "/api/pedidos?espaco=tecnologia",
                      {{"tipo", "duvida"},
                       {"titulo", "Como exportar a planilha " + std::to_string(chaves_)},
                       {"impacto", impacto},
                       {"urgencia", urgencia},
                       {"espaco", "tecnologia"}});
    EXPECT_EQ(r.status, 201) << r.bruto;
    // A failed creation yields an empty object, so the caller's later checks fail on missing
    // fields.
    return r.status == 201 ? r.data()["pedido"] : json::object();
  }
  // Reads a request as the space admin by default, so visibility limits of a plain member do not
  // get in the way.
  json pedido(const std::string& numero, const std::string& quem = "beatriz.lima") {
    auto r = s().get("/api/pedidos/" + numero, tk(quem));
    EXPECT_EQ(r.status, 200) << r.bruto;
    return r.data();
  }
  static std::string arquivo(const std::string& p) { return teste::ler_arquivo(p); }
  // Everything the service keeps on disk about its data.
  std::string banco_inteiro() {
    // The WAL file holds recent writes that have not yet been checkpointed into the main file, so
    // searching only the main file could miss a secret that was just written.
    return arquivo(s().dados() + "/velunda.db") + arquivo(s().dados() + "/velunda.db-wal");
  }
};

// Turns a local wall-clock time into epoch seconds. For example, hour 8 becomes tm_hour 11, which
// is 11:00 UTC. timegm normalises an hour past 23 into the next day.
int64_t instante(int ano, int mes, int dia, int hora_local) {
  std::tm t{};
  t.tm_year = ano - 1900;
  t.tm_mon = mes - 1;
  t.tm_mday = dia;
  t.tm_hour = hora_local + 3;  // America/Bahia is UTC-3
  return static_cast<int64_t>(timegm(&t));
}

}  // namespace

// The cases are not restored between runs, so each patch stays in force. This works only because
// each case checks a level that no later patch touches.
TEST_F(Ajustes, PrazoDoNivelValeParaOPedidoNovo) {
  struct Caso {
    json patch;
    std::string impacto, urgencia, nivel;
    int64_t resolucao, primeira;
  };
  // Patches are partial: in the last case P2 gets a new first-response target while its resolution
  // stays at the default 960, and pessoa × esperar keeps P4's defaults of 9600 and 480 in the
  // first case.
  const std::vector<Caso> casos = {
      {json::object(), "pessoa", "esperar", "P4", 9600, 480},
      {{{"niveis", {{"P4", {{"resolucaoMin", 90}}}}}}, "pessoa", "esperar", "P4", 90, 480},
      {{{"niveis", {{"P1", {{"resolucaoMin", 120}, {"primeiraRespostaMin", 15}}}}}},
       "empresa",
       "parado",
       "P1",
       120,
       15},
      {{{"niveis", {{"P2", {{"primeiraRespostaMin", 45}}}}}}, "empresa", "contorno", "P2", 960, 45},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.patch.dump());
    // An empty patch leaves the defaults in place, which the first case pins.
    if (!c.patch.empty()) ajustar("sla", c.patch);
    const json p = criar(c.impacto, c.urgencia);
    EXPECT_EQ(p["nivel"], c.nivel);
    EXPECT_EQ(p["sla"]["prazos"]["resolucaoMin"], c.resolucao);
    EXPECT_EQ(p["sla"]["prazos"]["primeiraRespostaMin"], c.primeira);
  }
  // The base of the level is the priority term of the score.
  ajustar("sla", {{"niveis", {{"P4", {{"base", 700}}}}}});
  EXPECT_EQ(criar("pessoa", "esperar")["score"]["prioridade"], 700);
  restaurar("sla");
  // After the restore P4 is back at 9600, even though the second case had set it to 90.
  EXPECT_EQ(criar("pessoa", "esperar")["sla"]["prazos"]["resolucaoMin"], 9600);
}

TEST_F(Ajustes, CalendarioEFeriadosContamOTempoUtil) {
  // Open since Monday 2026-12-07 08:00 (Salvador's holiday is Tuesday the 8th).
  ajustar("sla", {{"niveis", {{"P4", {{"resolucaoMin", 1000000}}}}}});
  const std::string cod = criar("pessoa", "esperar")["numero"];
  // substr(4) drops the "PED-" prefix to get the numeric key, e.g. "PED-1012" becomes "1012".
  // Moving both timestamps back fixes the start of the clock.
  sql("UPDATE pedidos SET sla_inicio = " + std::to_string(instante(2026, 12, 7, 8)) +
      ", criado_em = " + std::to_string(instante(2026, 12, 7, 8)) + " WHERE numero = " + cod.substr(4));
  auto usados = [&] {
    const json p = pedido(cod);
    return static_cast<int64_t>(std::llround(p["sla"]["consumo"].get<double>() * 1000000.0));
  };
  struct Caso {
    std::string nome;
    json calendario;
  };
  const std::vector<Caso> casos = {
      {"padrão",
       {{"diasSemana", {1, 2, 3, 4, 5}},
        {"inicio", "08:00"},
        {"fim", "18:00"},
        {"feriadosRegioes", {"BR", "BR-BA", "BR-BA-SSA"}}}},
      {"sem Salvador", {{"feriadosRegioes", {"BR", "BR-BA"}}}},
      {"expediente menor", {{"inicio", "09:00"}, {"fim", "17:00"}}},
      {"24 × 7",
       {{"diasSemana", {1, 2, 3, 4, 5, 6, 7}},
        {"inicio", "00:00"},
        {"fim", "23:59"},
        {"feriadosRegioes", json::array()}}},
  };
  // Calendar patches build up like the other patches: "sem Salvador" keeps the days and hours of
  // "padrão", and "expediente menor" keeps the regions without the city.
  std::map<std::string, int64_t> u;
  for (const auto& c : casos) {
    auto r = patch("beatriz.lima", "/api/admin/calendario", c.calendario);
    ASSERT_EQ(r.status, 200) << r.bruto;
    u[c.nome] = usados();
  }
  // The clock may tick between reads: a couple of minutes of slack.
  EXPECT_NEAR(u["sem Salvador"] - u["padrão"], 600, 2) << "one more 10-hour business day";
  // An 8-hour day, from 09:00 to 17:00, counts fewer minutes than the 10-hour one.
  EXPECT_LT(u["expediente menor"], u["sem Salvador"]);
  // 3 × 24 × 60 = 4320 minutes is a floor on what nights, weekends and holidays add once every
  // hour counts.
  EXPECT_GT(u["24 × 7"], u["sem Salvador"] + 3 * 24 * 60) << "weekends and nights count";
  // The calendar has its own endpoint, so it is put back explicitly before the SLA section is
  // restored.
  ASSERT_EQ(patch("beatriz.lima", "/api/admin/calendario", casos[0].calendario).status, 200);
  restaurar("sla");
}

// Each patch sets a single cell of the impact × urgency matrix. The first case, with no patch,
// pins the default cell.
TEST_F(Ajustes, MatrizDecideONivelDoPedidoNovo) {
  struct Caso {
    std::string impacto, urgencia, celula, nivel;
  };
  const std::vector<Caso> casos = {
      {"pessoa", "esperar", "", "P4"},
      {"pessoa", "esperar", "P1", "P1"},
      {"setor", "contorno", "P2", "P2"},
      {"empresa", "parado", "P3", "P3"},
  };
  for (const auto& c : casos) {
    if (!c.celula.empty()) ajustar("prioridade", {{"matriz", {{c.impacto, {{c.urgencia, c.celula}}}}}});
    const json p = criar(c.impacto, c.urgencia);
    EXPECT_EQ(p["nivel"], c.nivel) << c.impacto << " × " << c.urgencia;
  }
  restaurar("prioridade");
  EXPECT_EQ(criar("pessoa", "esperar")["nivel"], "P4");
}

TEST_F(Ajustes, PesosDoScoreDecidemAOrdemDaFila) {
  const std::string novo = criar("empresa", "parado")["numero"];   // P1, just opened
  const std::string velho = criar("pessoa", "esperar")["numero"];  // P4, 30 days old
  // 30 × 86400 seconds moves the P4 request 30 days into the past, so its age term is large.
  sql("UPDATE pedidos SET criado_em = criado_em - 30 * 86400 WHERE numero = " + velho.substr(4));
  // True when the new P1 request sits ahead of the old P4 request, that is, at a lower queue
  // position.
  auto antes = [&] { return pedido(novo)["posicao"].get<int>() < pedido(velho)["posicao"].get<int>(); };
  struct Caso {
    json pesos;
    bool novo_primeiro;
  };
  // With both weights at 1, priority outweighs 30 days of age. With the priority weight at 0, age
  // alone puts the old request first. With the age weight at 0, priority alone decides again.
  const std::vector<Caso> casos = {
      {{{"pesoPrioridade", 1}, {"pesoIdade", 1}}, true},
      {{{"pesoPrioridade", 0}, {"pesoIdade", 2}}, false},
      {{{"pesoPrioridade", 0.5}, {"pesoIdade", 0}}, true},
  };
  for (const auto& c : casos) {
    ajustar("score", c.pesos);
    EXPECT_EQ(antes(), c.novo_primeiro) << c.pesos.dump();
  }
  // Only the priority weight is sent, so the age weight of 0 from the last case stays. A weight of
  // 0.5 gives the P1 request a priority term of 50.
  ajustar("score", {{"pesoPrioridade", 0.5}});
  EXPECT_EQ(pedido(novo)["score"]["prioridade"], 50);
  restaurar("score");
}

TEST_F(Ajustes, ModeloDeDecisaoSegueLimiaresEPerguntas) {
  const std::string sg = "?espaco=servicos-gerais";
  // Returns "tipo:tipoSlug" for the action the classifier proposes, or "nada" when the answer
  // carries no action.
  auto classificar = [&]() {
    auto r = escrever("marina.duarte", "POST", "/api/ia/classificar",
                      {{"espaco", "servicos-gerais"},
                       {"titulo", "Limpeza extra da copa fora do horário"},
                       {"descricao", "limpeza depois do evento"},
                       {"tipo", "mobiliario"}});
    EXPECT_EQ(r.status, 200) << r.bruto;
    const json a = r.data().value("acao", json::object());
    return a.empty() ? std::string("nada") : a["tipo"].get<std::string>() + ":" + a.value("tipoSlug", "");
  };
  struct Caso {
    json ia;
    std::string esperado;
  };
  // The cases build on one another. A low auto threshold with auto-apply on gives "aplicar".
  // Raising that threshold to 0.99 falls back to a suggestion. Switching auto-apply off and
  // raising the suggestion threshold to 0.95 gives nothing. Lowering that threshold still gives
  // nothing while the type question is off or the model is off. The heuristic model suggests
  // again.
  const std::vector<Caso> casos = {
      {json::object(), "sugerir:limpeza"},
      {{{"autoAplicar", true}, {"limiarAuto", 0.5}}, "aplicar:limpeza"},
      {{{"limiarAuto", 0.99}}, "sugerir:limpeza"},
      {{{"autoAplicar", false}, {"limiarSugerir", 0.95}}, "nada"},
      {{{"limiarSugerir", 0.3}, {"perguntas", {{"tipo", false}}}}, "nada"},
      {{{"perguntas", {{"tipo", true}}}, {"modelo", "off"}}, "nada"},
      {{{"modelo", "heuristica"}}, "sugerir:limpeza"},
  };
  for (const auto& c : casos) {
    // The ia section belongs to one space, so it is edited by that space's admin with the space
    // named in the query.
    if (!c.ia.empty()) ajustar("ia", c.ia, "helena.souza", sg);
    EXPECT_EQ(classificar(), c.esperado) << c.ia.dump();
  }
  restaurar("ia", "helena.souza", sg);

  // Triage: a near twin of an open request is pointed out as a duplicate while
  // the threshold allows it, and not when the question is off or the model is.
  auto abrir = [&](const std::string& titulo) {
    auto r = escrever("marina.duarte", "POST", "/api/pedidos",
                      {{"tipo", "limpeza"},
                       {"titulo", titulo},
                       {"impacto", "pessoa"},
                       {"urgencia", "esperar"},
                       {"espaco", "servicos-gerais"}});
    EXPECT_EQ(r.status, 201) << r.bruto;
    return r.data()["pedido"]["numero"].get<std::string>();
  };
  const std::string primeiro = abrir("Carpete manchado na sala de reuniões do terceiro andar");
  const std::string gemeo = abrir("Carpete manchado na sala de reuniões do terceiro andar, perto da janela");
  // Gives "nada" when triage returns null data, "duplicata:<number>" when a duplicate is named,
  // and "outra" for any other advice.
  auto triagem = [&](const std::string& cod) {
    auto r = s().get("/api/pedidos/" + cod + "/ia", tk("igor.matos"));
    EXPECT_EQ(r.status, 200) << r.bruto;
    const json& d = r.data();
    if (d.is_null()) return std::string("nada");
    return d.contains("duplicata") ? "duplicata:" + d["duplicata"]["numero"].get<std::string>() : std::string("outra");
  };
  // (Without the duplicate, the earlier requests may still vote a path or level: "outra".)
  const std::vector<Caso> triagens = {
      {{{"limiarDuplicata", 0.95}}, "sem duplicata"},
      {{{"limiarDuplicata", 0.55}}, "duplicata:" + primeiro},
      {{{"perguntas", {{"duplicata", false}}}}, "sem duplicata"},
      {{{"perguntas", {{"duplicata", true}}}, {"modelo", "off"}}, "nada"},
      {{{"modelo", "tamsa"}}, "duplicata:" + primeiro},
  };
  // The cases accumulate. The 0.95 threshold is too strict for this pair and 0.55 lets it through.
  // Switching the duplicate question off, or the model off (which returns null), hides the pair. A
  // model named "tamsa" brings the pair back, because the question was switched on again one case
  // earlier.
  for (const auto& c : triagens) {
    ajustar("ia", c.ia, "helena.souza", sg);
    const std::string t = triagem(gemeo);
    if (c.esperado == "sem duplicata") {
      // rfind with position 0 is a prefix test, so both "outra" and "nada" count as no duplicate.
      EXPECT_EQ(t.rfind("duplicata", 0), std::string::npos) << c.ia.dump() << " " << t;
    } else {
      EXPECT_EQ(t, c.esperado) << c.ia.dump();
    }
  }
  // The seeded suggestion of PED-1012 goes with the model and comes back with it.
  auto sugestao = [&] { return triagem("PED-1012") != "nada"; };
  EXPECT_TRUE(sugestao());
  ajustar("ia", {{"modelo", "off"}}, "helena.souza", sg);
  EXPECT_FALSE(sugestao()) << "the model is off";
  restaurar("ia", "helena.souza", sg);
  EXPECT_TRUE(sugestao());

  // The last days: what triage did with the suggestions.
  auto m = s().get("/api/admin/ia/metricas?dias=30" + std::string("&espaco=servicos-gerais"), tk("helena.souza"));
  ASSERT_EQ(m.status, 200) << m.bruto;
  // The count is read before the discard so that the check compares against a baseline.
  const int64_t descartadas = m.data()["descartadas"];
  const json sug = s().get("/api/pedidos/PED-1012/ia", tk("igor.matos")).data();
  ASSERT_EQ(
      escrever("igor.matos", "POST", "/api/pedidos/PED-1012/ia/descartar", {{"sugestaoId", sug["sugestaoId"]}}).status,
      200);
  m = s().get("/api/admin/ia/metricas?dias=30&espaco=servicos-gerais", tk("helena.souza"));
  EXPECT_EQ(m.data()["descartadas"], descartadas + 1);
  // The summary is "<accepted> × <discarded>", built from the same counters the endpoint returns.
  EXPECT_EQ(m.data()["resumo"],
            std::to_string(m.data()["aceitas"].get<int64_t>()) + " × " + std::to_string(descartadas + 1));
  EXPECT_TRUE(m.data()["detalhe"].is_string());
  // A window of 0 days, a window of 400 days and a non-numeric value are all rejected, while 30 is
  // accepted above.
  for (const char* q : {"?dias=0", "?dias=400", "?dias=x"})
    EXPECT_EQ(s().get(std::string("/api/admin/ia/metricas") + q, tk("beatriz.lima")).status, 400) << q;
  // Metrics are for admins only; a team member gets 403.
  EXPECT_EQ(s().get("/api/admin/ia/metricas", tk("diego.carvalho")).status, 403);
}

TEST_F(Ajustes, SegredosSoEntramCifradosEComDica) {
  const std::string chave = "sk-velunda-PLAINTEXT-key-7f3a";
  const std::string url = "https://boreal.webhook.office.com/webhookb2/SEGREDO-DO-CANAL/9c1d";
  // Refusals first; nothing is stored by them.
  struct Caso {
    std::string quem;
    json corpo;
    int status;
    std::string mensagem;
  };
  // Each refusal is checked by its status and its exact message, and none of them stores anything.
  const std::vector<Caso> recusas = {
      {"beatriz.lima", json::object(), 400, "Envie a chave, ou null para remover."},
      {"beatriz.lima", {{"chave", "  "}}, 400, "Cole a chave nova antes de salvar."},
      {"beatriz.lima", {{"chave", 42}}, 400, "A chave precisa ser um texto."},
      {"beatriz.lima", {{"chave", "com espaço"}}, 400, "A chave não pode ter espaços nem quebras de linha."},
      {"beatriz.lima", {{"chave", "x"}, {"outra", 1}}, 400, "Campo desconhecido: outra."},
      {"diego.carvalho", {{"chave", chave}}, 403, "Só o admin do espaço mexe na configuração."},
  };
  for (const auto& c : recusas) {
    auto r = escrever(c.quem, "PUT", "/api/admin/ia/chave", c.corpo);
    EXPECT_EQ(r.status, c.status) << c.corpo.dump() << " " << r.bruto;
    EXPECT_EQ(r.message(), c.mensagem);
  }

  // The spaces around the key are trimmed before it is stored: the hint still ends in the key's
  // last four characters.
  const json corpoChave = {{"chave", " " + chave + " "}};
  const std::string chaveIdem = "k-segredo-" + std::to_string(++chaves_);
  // A fixed idempotency key lets the same write be sent again on purpose.
  auto r = s().post("/api/admin/ia/chave", corpoChave, tk("beatriz.lima"), chaveIdem, "PUT");
  ASSERT_EQ(r.status, 200) << r.bruto;
  EXPECT_EQ(r.data(), json::parse(R"({"configurada":true,"dica":"…7f3a"})"));
  // The write is recognised when repeated, by a keyed fingerprint: the stored
  // one cannot be recomputed from a guess at the body, and so at the secret.
  EXPECT_EQ(s().post("/api/admin/ia/chave", corpoChave, tk("beatriz.lima"), chaveIdem, "PUT").bruto, r.bruto);
  EXPECT_EQ(s().post("/api/admin/ia/chave", {{"chave", "outra"}}, tk("beatriz.lima"), chaveIdem, "PUT").status, 409);
  {
    servico::Banco b(s().dados() + "/velunda.db");
    // busy_timeout makes this second connection wait up to 5000 ms for the service's locks instead
    // of failing at once.
    b.exec("PRAGMA busy_timeout = 5000");
    auto q = b.sql("SELECT impressao FROM idempotencia WHERE chave = ?");
    q.com(chaveIdem);
    ASSERT_TRUE(q.passo());
    const std::string guardada = q.texto(0);
    EXPECT_EQ(guardada.rfind("k1:", 0), 0u) << guardada;
    // The stored fingerprint must not contain a plain SHA-256 of method, path and body, which
    // anyone who guessed the key could recompute.
    EXPECT_EQ(guardada.find(servico::sha256_hex("PUT\n/api/admin/ia/chave\n" + corpoChave.dump()).substr(0, 16)),
              std::string::npos);
  }
  ajustar("notificacoes", {{"teamsWebhookUrl", url}});
  const json n = s().get("/api/admin/config", tk("beatriz.lima")).data()["config"]["notificacoes"];
  // Reading the config only ever shows a flag and a short tail of the webhook, never the URL
  // itself.
  EXPECT_EQ(n["teamsWebhookConfigurado"], true);
  EXPECT_EQ(n["teamsWebhookDica"], "…9c1d");
  EXPECT_FALSE(n.contains("teamsWebhookUrl"));

  // Never in an answer, the database file or a log line; the key file is the service's alone.
  const std::string pacote = s().get("/api/admin/config", tk("beatriz.lima")).bruto;
  // The full secrets and their marker substrings are each searched for, so a partly copied secret
  // would also be caught.
  for (const std::string& segredo : {chave, url, std::string("PLAINTEXT"), std::string("SEGREDO-DO-CANAL")}) {
    EXPECT_EQ(pacote.find(segredo), std::string::npos) << segredo;
    EXPECT_EQ(banco_inteiro().find(segredo), std::string::npos) << segredo;
    EXPECT_EQ(s().log().find(segredo), std::string::npos) << segredo;
  }
  struct stat st {};
  ASSERT_EQ(::stat(servico::segredos::arquivo_chave(s().dados()).c_str(), &st), 0);
  // The key file must be readable by its owner only and hold exactly 32 bytes.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(st.st_size, 32);

  // What is stored decrypts with that key file, and only as the row it was written for.
  {
    servico::Banco b(s().dados() + "/velunda.db");
    b.exec("PRAGMA busy_timeout = 5000");
    // um_inteiro returns an optional; both spaces are seeded, so it is dereferenced directly.
    const int64_t ti = *b.um_inteiro("SELECT id FROM espacos WHERE slug = 'tecnologia'");
    const int64_t sgid = *b.um_inteiro("SELECT id FROM espacos WHERE slug = 'servicos-gerais'");
    EXPECT_EQ(servico::segredos::ler(b, s().dados(), ti, "iaChave"), chave);
    EXPECT_EQ(servico::segredos::ler(b, s().dados(), ti, "teamsWebhookUrl"), url);
    // A copy of the encrypted row that is moved under another space does not decrypt there: ler
    // returns nullopt, which ties each ciphertext to its own row.
    b.executar(
        "INSERT INTO segredos_espaco (espaco_id, nome, valor, dica) SELECT ?, nome, valor, dica "
        "FROM segredos_espaco WHERE espaco_id = ? AND nome = 'iaChave'",
        sgid, ti);
    EXPECT_EQ(servico::segredos::ler(b, s().dados(), sgid, "iaChave"), std::nullopt);
    // Removes the copied row so that the other space holds no key afterwards.
    b.executar("DELETE FROM segredos_espaco WHERE espaco_id = ?", sgid);
  }

  // A new model address drops the key given for the old one; the same address keeps it.
  ajustar("ia", {{"modelo", "orvel"}, {"endpoint", "https://api.orvel.example/v1"}});
  ASSERT_EQ(escrever("beatriz.lima", "PUT", "/api/admin/ia/chave", {{"chave", chave}}).status, 200);
  ajustar("ia", {{"endpoint", "https://api.orvel.example/v1"}});
  EXPECT_EQ(s().get("/api/admin/config", tk("beatriz.lima")).status, 200);
  {
    servico::Banco b(s().dados() + "/velunda.db");
    EXPECT_TRUE(b.um_inteiro("SELECT 1 FROM segredos_espaco WHERE nome = 'iaChave'").has_value());
  }
  ajustar("ia", {{"endpoint", "https://outra.example/v1"}});
  {
    servico::Banco b(s().dados() + "/velunda.db");
    EXPECT_FALSE(b.um_inteiro("SELECT 1 FROM segredos_espaco WHERE nome = 'iaChave'").has_value());
  }

  // Removing.
  r = escrever("beatriz.lima", "PUT", "/api/admin/ia/chave", {{"chave", nullptr}});
  ASSERT_EQ(r.status, 200) << r.bruto;
  // Removing the key gives a null hint. The webhook removal below instead gives an empty-string
  // hint.
  EXPECT_EQ(r.data(), json::parse(R"({"configurada":false,"dica":null})"));
  r = patch("beatriz.lima", "/api/admin/config/notificacoes", {{"teamsWebhookUrl", nullptr}});
  EXPECT_EQ(r.data()["teamsWebhookConfigurado"], false);
  EXPECT_EQ(r.data()["teamsWebhookDica"], "");
  restaurar("ia");
}

TEST_F(Ajustes, SegredosAntigosEmClaroSaoCifradosAoIniciar) {
  const std::string antigo = "https://boreal.webhook.office.com/ANTIGO-EM-CLARO/ab12";
  // The service is stopped first so that the plaintext row is inserted directly, and is only seen
  // when the service starts again.
  s().parar(SIGTERM);
  sql("INSERT INTO segredos_espaco (espaco_id, nome, valor) VALUES ((SELECT id FROM espacos WHERE slug = "
      "'servicos-gerais'), 'teamsWebhookUrl', '" +
      antigo + "')");
  s().iniciar();
  // Cached tokens are dropped so that the calls after the restart fetch new ones.
  tokens_.esquecer_todos();
  const json n =
      s().get("/api/admin/config?espaco=servicos-gerais", tk("helena.souza")).data()["config"]["notificacoes"];
  EXPECT_EQ(n["teamsWebhookConfigurado"], true);
  EXPECT_EQ(n["teamsWebhookDica"], "…ab12");
  // Startup rewrote the plaintext row: the hint still comes from it, but the text no longer
  // appears in the database files.
  EXPECT_EQ(banco_inteiro().find("ANTIGO-EM-CLARO"), std::string::npos);
  // Clears the webhook so that later tests see the space without one.
  ajustar("notificacoes", {{"teamsWebhookUrl", nullptr}}, "helena.souza", "?espaco=servicos-gerais");
}

TEST_F(Ajustes, AvisosQueSairiamFicamNaSaidaDeDesenvolvimento) {
  auto saida = [&] {
    auto r = s().get("/api/admin/notificacoes/saida", tk("beatriz.lima"));
    EXPECT_EQ(r.status, 200) << r.bruto;
    return r.data()["itens"];
  };
  // Lists "channel event recipient" for one request, sorted so that the check does not depend on
  // the outbox order.
  auto do_pedido = [&](const std::string& cod) {
    std::vector<std::string> r;
    for (const auto& i : saida())
      if (i["numero"] == cod)
        r.push_back(i["canal"].get<std::string>() + " " + i["evento"].get<std::string>() + " " +
                    i["para"].get<std::string>());
    std::sort(r.begin(), r.end());
    return r;
  };
  struct Caso {
    json ajuste;
    std::vector<std::string> esperado;
  };
  const std::vector<Caso> casos = {
      // E-mail on, Teams off; the requester hears "aberto" and "triagem", her manager "aberto"
      // (the triagers are left out here so the list stays short).
      {{{"matriz", {{"triagem", {{"triador", false}}}}}},
       {"email aberto larissa.teixeira@boreal.com.br", "email aberto rafael.nunes@boreal.com.br",
        "email triagem larissa.teixeira@boreal.com.br"}},
      {{{"canais", {{"teams", true}}}, {"teamsWebhookUrl", "https://boreal.webhook.office.com/hook/CANAL/77aa"}},
       {"email aberto larissa.teixeira@boreal.com.br", "email aberto rafael.nunes@boreal.com.br",
        "email triagem larissa.teixeira@boreal.com.br", "teams aberto Teams …77aa", "teams triagem Teams …77aa"}},
      {{{"canais", {{"email", false}}}, {"matriz", {{"triagem", {{"solicitante", false}, {"triador", false}}}}}},
       {"teams aberto Teams …77aa"}},
  };
  // The cases accumulate. Turning Teams on adds a Teams entry per event, addressed by the
  // webhook's hint and not its URL. Then email is switched off and the requester leaves the triage
  // event, so only the Teams "aberto" remains.
  for (const auto& c : casos) {
    if (!c.ajuste.empty()) ajustar("notificacoes", c.ajuste);
    const std::string cod = criar("pessoa", "esperar")["numero"];
    EXPECT_EQ(do_pedido(cod), c.esperado) << c.ajuste.dump();
  }
  // Later events of the request reach the outbox too: accepted onto a queue.
  ajustar("notificacoes", {{"canais", {{"email", true}, {"teams", false}}}});
  const std::string cod = criar("pessoa", "esperar")["numero"];
  // Accepting the triage moves the request onto a queue, which sends the "fila" event to the
  // requester.
  ASSERT_EQ(escrever("diego.carvalho", "POST", "/api/pedidos/" + cod + "/triagem/aceitar").status, 200);
  const auto eventos = do_pedido(cod);
  EXPECT_NE(std::find(eventos.begin(), eventos.end(), "email fila larissa.teixeira@boreal.com.br"), eventos.end());
  // The portal's bell is a channel too: off, the team hears nothing there.
  auto sino = [&] { return s().get("/api/notificacoes?limite=100", tk("diego.carvalho")).data()["itens"].size(); };
  const auto antes = sino();
  criar("pessoa", "esperar");
  EXPECT_EQ(sino(), antes + 1);
  ajustar("notificacoes", {{"canais", {{"portal", false}}}});
  criar("pessoa", "esperar");
  // With the portal channel off, a new request leaves the bell count where it was.
  EXPECT_EQ(sino(), antes + 1);
  // Outbox entries are never marked as sent, and a Teams recipient never shows the webhook host.
  for (const auto& i : saida()) {
    EXPECT_EQ(i["enviado"], false);
    EXPECT_EQ(i["para"].get<std::string>().find("webhook.office.com"), std::string::npos);
  }
  // A mail about a request ends with the address that opens it in the desktop
  // program; a Teams message carries the text alone.
  int comLink = 0;
  for (const auto& i : saida()) {
    // Entries with no request number are skipped, since there is no address to end with.
    if (i["numero"].is_null()) continue;
    const std::string t = i["texto"], link = "\n\nAbrir na Velunda: velunda://pedido/" + i["numero"].get<std::string>();
    const bool termina = t.size() > link.size() && t.compare(t.size() - link.size(), link.size(), link) == 0;
    EXPECT_EQ(termina, i["canal"] == "email") << i["canal"] << ": " << t;
    comLink += termina;
  }
  // At least one email must have been checked, so the loop cannot pass on an outbox that holds
  // only Teams entries.
  EXPECT_GT(comLink, 0);
  EXPECT_EQ(s().get("/api/admin/notificacoes/saida", tk("diego.carvalho")).status, 403);
  // The webhook is cleared explicitly before the section is restored.
  ajustar("notificacoes", {{"teamsWebhookUrl", nullptr}});
  restaurar("notificacoes");
}

// A "novo-software" request waits for its manager's approval. The SLA stays null while the pause
// is on; with the pause off the clock starts at opening, with P4's default of 9600 minutes.
TEST_F(Ajustes, SemPausaNaAprovacaoOPrazoComecaAoAbrir) {
  auto abrir = [&]() {
    auto r = escrever("larissa.teixeira", "POST", "/api/pedidos?espaco=tecnologia",
                      {{"tipo", "novo-software"},
                       {"titulo", "Assinatura de ferramenta " + std::to_string(chaves_)},
                       {"impacto", "pessoa"},
                       {"urgencia", "esperar"},
                       {"espaco", "tecnologia"}});
    EXPECT_EQ(r.status, 201) << r.bruto;
    return r.data()["pedido"];
  };
  json p = abrir();
  EXPECT_EQ(p["status"], "aprovacao");
  EXPECT_TRUE(p["sla"].is_null()) << "paused while the manager decides";
  ajustar("sla", {{"pausa", {{"aprovacao", false}}}});
  p = abrir();
  EXPECT_EQ(p["status"], "aprovacao");
  ASSERT_TRUE(p["sla"].is_object()) << p.dump();
  EXPECT_EQ(p["sla"]["prazos"]["resolucaoMin"], 9600);
  restaurar("sla");
}
