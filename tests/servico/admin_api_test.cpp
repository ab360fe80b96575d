// The administration surface over real HTTPS: who may call it, what it
// refuses, how settings merge and restore, people and roles; and the request
// flows following what was configured.
#include <sqlite3.h>

#include "servico_fixture.hpp"

using teste::json;
using teste::Resp;
using teste::Servico;

namespace {

// Fixture for the administration tests. Every write goes through escrever, so each one carries a
// fresh idempotency key, and lookups by email or sector name always read the current bundle
// instead of ids fixed in advance.
class Admin : public teste::ServicoDaSuite<Admin> {
 protected:
  Resp escrever(const std::string& quem, const std::string& metodo, const std::string& caminho,
                const json& corpo = json::object()) {
    // With an empty quem, tk is never called and an empty string goes in its place, which the
    // no-session case relies on. chaves_ is pre-incremented, so keys run "k-1", "k-2" and so on
    // and never repeat within a fixture. The method is passed last, so POST and PATCH share this
    // one path.
    return s().post(caminho, corpo, quem.empty() ? "" : tk(quem), "k-" + std::to_string(++chaves_), metodo);
  }
  Resp patch(const std::string& quem, const std::string& caminho, const json& corpo) {
    return escrever(quem, "PATCH", caminho, corpo);
  }
  // On a non-200 answer this records a non-fatal failure and returns an empty object. The test
  // then goes on and fails on the values it reads, without a parse error on a missing body.
  json bundle(const std::string& quem = "beatriz.lima", const std::string& q = "") {
    auto r = s().get("/api/admin/config" + q, tk(quem));
    EXPECT_EQ(r.status, 200) << r.bruto;
    return r.status == 200 ? r.data() : json::object();
  }
  // Linear scan where the first element whose chave equals valor wins. value(chave, "") treats
  // elements without that key as non-matching. With no match it adds a non-fatal failure and
  // returns "", which callers then splice into paths or bodies as is.
  static std::string id_de(const json& lista, const std::string& chave, const std::string& valor) {
    for (const auto& x : lista)
      if (x.value(chave, "") == valor) return x.at("id").get<std::string>();
    ADD_FAILURE() << "sem " << valor;
    return "";
  }
  // Appends the fixed organisation domain to the local part. Each call fetches the bundle again as
  // the default caller, so ids reflect any writes made earlier in the test.
  std::string pessoa(const std::string& email_local) {
    return id_de(bundle().at("pessoas"), "email", email_local + "@boreal.com.br");
  }
  // Same lookup as pessoa, by the sector's display name in the bundle's "setores" list.
  std::string setor(const std::string& nome) { return id_de(bundle().at("setores"), "nome", nome); }
  // Names the space both in the query and in the body. The title embeds chaves_ as it stands
  // before escrever increments it, so two creations in one test get different titles. Type,
  // fields, impact and urgency are fixed, so only tipo and espaco vary between calls.
  Resp criar(const std::string& quem, const std::string& tipo, const std::string& espaco = "tecnologia") {
    return escrever(quem, "POST", "/api/pedidos?espaco=" + espaco,
                    {{"tipo", tipo},
                     {"titulo", "Teste de configuração " + std::to_string(chaves_)},
                     {"campos", {{"sistema", "ERP"}}},
                     {"impacto", "pessoa"},
                     {"urgencia", "esperar"},
                     {"espaco", espaco}});
  }
};

}  // namespace

// 5 callers × 8 calls = 40 requests, each expected to give its caller's status. Afterwards the
// bundle proves that none of the PATCH bodies took effect.
TEST_F(Admin, SoOAdminDoEspacoChama) {
  const std::string alguem = pessoa("marina.duarte");
  struct Chamada {
    std::string metodo, caminho;
    json corpo;
  };
  // One call per admin route. The GET has a null body because it goes through s().get, not
  // escrever. alguem is resolved first, so the person routes point at a real id and the refusal
  // comes from the caller's rights, not from a missing person.
  const std::vector<Chamada> chamadas = {
      {"GET", "/api/admin/config", nullptr},
      {"PATCH", "/api/admin/espaco", {{"nome", "X"}}},
      {"PATCH", "/api/admin/calendario", {{"inicio", "09:00"}}},
      {"PATCH", "/api/admin/config/sla", {{"alertaPct", 80}}},
      {"POST", "/api/admin/config/sla/restaurar", json::object()},
      {"PATCH", "/api/admin/pessoas/" + alguem + "/papel", {{"papel", "atendente"}}},
      {"PATCH", "/api/admin/pessoas/" + alguem, {{"ativo", false}}},
      {"POST", "/api/admin/convites", {{"email", "x@boreal.com.br"}, {"nome", "X"}}},
  };
  // espaco is a query suffix appended to every path for that caller. Only the last caller sends
  // one, so it is checked against the Tecnologia space it does not administer.
  struct Quem {
    std::string pessoa, espaco;
    int status;
  };
  // No session, a requester, a triager, a manager, and the admin of another space.
  const std::vector<Quem> quem = {{"", "", 401},
                                  {"marina.duarte", "", 403},
                                  {"diego.carvalho", "", 403},
                                  {"fernanda.costa", "", 403},
                                  {"helena.souza", "?espaco=tecnologia", 403}};
  // Callers are the outer loop and calls the inner, so one caller's requests run back to back. An
  // empty pessoa means no token, on both the GET and the write path.
  for (const auto& q : quem)
    for (const auto& c : chamadas) {
      Resp r = c.metodo == "GET" ? s().get(c.caminho + q.espaco, q.pessoa.empty() ? "" : tk(q.pessoa))
                                 : escrever(q.pessoa, c.metodo, c.caminho + q.espaco, c.corpo);
      EXPECT_EQ(r.status, q.status) << q.pessoa << " " << c.metodo << " " << c.caminho << " " << r.bruto;
      // Only the 403 answers have their message pinned; for the no-session 401 only the status is
      // checked.
      if (q.status == 403) {
        EXPECT_EQ(r.message(), "Só o admin do espaço mexe na configuração.");
      }
    }
  // Nothing of it was written.
  auto b = bundle();
  // "X" and "09:00" were the values the refused PATCHes carried. Finding "Tecnologia" and "08:00"
  // shows that no caller's write reached the database.
  EXPECT_EQ(b["espaco"]["nome"], "Tecnologia");
  EXPECT_EQ(b["calendario"]["inicio"], "08:00");
}

// Checks the shape of the bundle: every top-level section, every space field, and a few seeded
// values.
TEST_F(Admin, PacoteCompletoComIdsEmTexto) {
  auto b = bundle();
  for (const char* k : {"espaco", "calendario", "config", "tipos", "caminhos", "caminhosInativos", "arvore", "regras",
                        "setores", "pessoas", "politicasSla", "opcoes", "integracao"})
    EXPECT_TRUE(b.contains(k)) << k;
  const json& e = b["espaco"];
  // The id is checked as a string here and for each listed collection below, even where stored ids
  // are numeric.
  EXPECT_TRUE(e["id"].is_string());
  for (const char* k : {"nome", "setorId", "slug", "quemPodeAbrir", "setoresPermitidos", "gestorVeSetor", "criarTask",
                        "resolvidoFechaDias", "permiteReabrir", "confidencialPadrao", "destino", "cirranoWorkspaceId"})
    EXPECT_TRUE(e.contains(k)) << k;
  EXPECT_EQ(e["quemPodeAbrir"], "todos");
  EXPECT_EQ(e["resolvidoFechaDias"], 5);
  // Compared for exact equality, so an extra or missing key in the calendar fails as surely as a
  // changed value.
  EXPECT_EQ(b["calendario"], json::parse(R"({"diasSemana":[1,2,3,4,5],"inicio":"08:00","fim":"18:00",
                                           "feriadosRegioes":["BR","BR-BA","BR-BA-SSA"]})"));
  for (const char* k : {"sla", "prioridade", "score", "ia", "cirrano", "notificacoes"})
    EXPECT_TRUE(b["config"].contains(k)) << k;
  // The deadline levels have one home: the SLA settings.
  EXPECT_EQ(b["config"]["sla"]["niveis"]["P1"],
            json::parse(R"({"primeiraRespostaMin":30,"resolucaoMin":240,"base":100})"));
  // P4's solution deadline is 9600 minutes, the largest of the seeded levels checked here.
  EXPECT_EQ(b["config"]["sla"]["niveis"]["P4"]["resolucaoMin"], 9600);
  // ASSERT inside the nested loop ends the test at the first element whose id is not a string.
  for (const char* lista : {"tipos", "caminhos", "regras", "setores", "pessoas"})
    for (const auto& x : b[lista]) ASSERT_TRUE(x["id"].is_string()) << lista;
  // The role options list has exactly five entries.
  EXPECT_EQ(b["opcoes"]["papeis"].size(), 5u);
  // The second root of the tree has "ERP" as its first child, the same system criar sends in its
  // fields.
  EXPECT_EQ(b["arvore"][1]["filhos"][0]["nome"], "ERP");
}

// Refused bodies first, then accepted ones applied one after another, each building on the state
// the previous case left.
TEST_F(Admin, EspacoValoresRecusadosEAceitos) {
  struct Caso {
    json corpo;
    int status;
    std::string mensagem;
  };
  // Ids are read before any write, so the accepted cases can send them both as strings and as
  // numbers.
  const std::string ti = setor("Tecnologia"), fin = setor("Financeiro");
  // An empty mensagem pins only the status, as for the two malformed slugs. The 409 slug is one
  // another space already holds.
  const std::vector<Caso> recusas = {
      {json::object(), 400, "Nada para mudar."},
      {{{"nome", "   "}}, 400, "Dê um nome ao espaço."},
      {{{"nome", 7}}, 400, "Dê um nome ao espaço."},
      {{{"slug", "-ti"}}, 400, ""},
      {{{"slug", "Portal"}}, 400, ""},
      {{{"slug", "servicos-gerais"}}, 409, "Outro espaço já usa esse endereço."},
      {{{"setorId", "999"}}, 400, "Escolha um setor da lista."},
      {{{"setorId", "abc"}}, 400, "Escolha um setor da lista."},
      {{{"quemPodeAbrir", "alguns"}}, 400, "Quem pode abrir precisa ser todos, gestores ou lista."},
      {{{"quemPodeAbrir", "lista"}}, 400, "Escolha ao menos um setor que pode abrir."},
      {{{"quemPodeAbrir", "lista"}, {"setoresPermitidos", json::array()}},
       400,
       "Escolha ao menos um setor que pode abrir."},
      {{{"resolvidoFechaDias", 0}}, 400, "O encerramento automático vai de 1 a 30 dias úteis."},
      {{{"resolvidoFechaDias", 31}}, 400, "O encerramento automático vai de 1 a 30 dias úteis."},
      {{{"resolvidoFechaDias", 2.5}}, 400, "O encerramento automático vai de 1 a 30 dias úteis."},
      {{{"resolvidoFechaDias", "5"}}, 400, "O encerramento automático vai de 1 a 30 dias úteis."},
      {{{"permiteReabrir", "sim"}}, 400, "Use verdadeiro ou falso em permiteReabrir."},
      {{{"criarTask", "nunca"}}, 400, "A task é criada ao rotear ou depois da triagem."},
      {{{"destino", "email"}}, 400, "O destino precisa ser cirrano ou interna."},
      {{{"cor", "azul"}}, 400, "Campo desconhecido: cor."},
      // One bad key refuses the whole write.
      {{{"nome", "Outro nome"}, {"resolvidoFechaDias", 99}},
       400,
       "O encerramento automático vai de 1 a 30 dias úteis."},
  };
  // The message is compared only when the answer is an error and a message is expected.
  for (const auto& c : recusas) {
    auto r = patch("beatriz.lima", "/api/admin/espaco", c.corpo);
    EXPECT_EQ(r.status, c.status) << c.corpo.dump() << " " << r.bruto;
    if (r.status >= 400 && !c.mensagem.empty()) {
      EXPECT_EQ(r.message(), c.mensagem) << c.corpo.dump();
    }
  }
  // Still "Tecnologia" after the last refusal, which sent a valid name next to an out-of-range day
  // count. One bad key blocks the whole body.
  EXPECT_EQ(bundle()["espaco"]["nome"], "Tecnologia");

  struct Aceito {
    json corpo;
    std::string chave;
    json esperado;
  };
  // The expected values show the normalisations. "  Tecnologia e Dados " is trimmed, a numeric
  // setorId comes back as its string, "" clears the sector to null, and {fin, ti, fin} comes back
  // as {fin, ti}, duplicates dropped and first order kept.
  const std::vector<Aceito> aceitos = {
      {{{"nome", "  Tecnologia e Dados "}}, "nome", "Tecnologia e Dados"},
      {{{"setorId", ti}}, "setorId", ti},
      {{{"setorId", std::stoll(fin)}}, "setorId", fin},  // a number is read as the same id
      {{{"setorId", ""}}, "setorId", nullptr},
      {{{"quemPodeAbrir", "lista"}, {"setoresPermitidos", {fin, ti, fin}}}, "setoresPermitidos", {fin, ti}},
      {{{"quemPodeAbrir", "todos"}}, "quemPodeAbrir", "todos"},
      {{{"resolvidoFechaDias", 7}}, "resolvidoFechaDias", 7},
      {{{"gestorVeSetor", false}}, "gestorVeSetor", false},
      {{{"cirranoWorkspaceId", "ws-1"}}, "cirranoWorkspaceId", "ws-1"},
  };
  // ASSERT ends the test at the first refused case, since each later case assumes the earlier ones
  // were applied. Both the write's answer and a fresh bundle must show the value.
  for (const auto& c : aceitos) {
    auto r = patch("beatriz.lima", "/api/admin/espaco", c.corpo);
    ASSERT_EQ(r.status, 200) << c.corpo.dump() << " " << r.bruto;
    EXPECT_EQ(r.data()[c.chave], c.esperado) << c.corpo.dump();
    EXPECT_EQ(bundle()["espaco"][c.chave], c.esperado) << c.corpo.dump();
  }
  // The space's name reaches the person record.
  auto me = s().get("/api/me", tk("marina.duarte"));
  // The name comes from the first accepted case and is read through another person's session, so
  // the rename reaches records beyond the admin bundle.
  EXPECT_EQ(me.data()["espacoAtual"]["nome"], "Tecnologia e Dados");
  // Puts back the name, the closing days (5), manager visibility (true), and sets the workspace id
  // to null, all in one PATCH.
  ASSERT_EQ(
      patch(
          "beatriz.lima", "/api/admin/espaco",
          {{"nome", "Tecnologia"}, {"resolvidoFechaDias", 5}, {"gestorVeSetor", true}, {"cirranoWorkspaceId", nullptr}})
          .status,
      200);
}

// Cases run in order against the current calendar. "19:00" as a start is refused because the
// stored end is still "18:00" at that point.
TEST_F(Admin, CalendarioValoresRecusadosEAceitos) {
  struct Caso {
    json corpo;
    int status;
    std::string mensagem;
  };
  // {6, 1, 2, 3, 4, 5, 6} is accepted with a repeated day. The check below shows it stored sorted
  // and deduplicated as [1..6].
  const std::vector<Caso> casos = {
      {{{"inicio", "8:00"}}, 400, "Use a hora no formato HH:MM, de 00:00 a 23:59."},
      {{{"fim", "24:00"}}, 400, "Use a hora no formato HH:MM, de 00:00 a 23:59."},
      {{{"inicio", "19:00"}}, 400, "O fim do expediente precisa ser depois do início."},
      {{{"diasSemana", json::array()}}, 400, "Escolha ao menos um dia útil."},
      {{{"diasSemana", {0, 1}}}, 400, "Os dias úteis vão de 1 (segunda) a 7 (domingo)."},
      {{{"feriadosRegioes", {"XX"}}}, 400, "Região de feriados desconhecida."},
      {{{"fuso", "UTC"}}, 400, "Campo desconhecido: fuso."},
      {{{"diasSemana", {6, 1, 2, 3, 4, 5, 6}}}, 200, ""},
      {{{"inicio", "00:00"}, {"fim", "23:59"}, {"feriadosRegioes", json::array()}}, 200, ""},
  };
  // The message is only checked for the cases expected to be refused.
  for (const auto& c : casos) {
    auto r = patch("beatriz.lima", "/api/admin/calendario", c.corpo);
    EXPECT_EQ(r.status, c.status) << c.corpo.dump() << " " << r.bruto;
    if (c.status != 200) {
      EXPECT_EQ(r.message(), c.mensagem);
    }
  }
  // The state left by the two accepted cases: days sorted with the duplicate 6 gone, the full-day
  // hours, and no holiday regions.
  EXPECT_EQ(bundle()["calendario"], json::parse(R"({"diasSemana":[1,2,3,4,5,6],"inicio":"00:00","fim":"23:59",
                                                  "feriadosRegioes":[]})"));
  // Writes all four fields back to the values the bundle test expects. The answer carries the
  // saved calendar.
  auto r = patch("beatriz.lima", "/api/admin/calendario",
                 {{"diasSemana", {1, 2, 3, 4, 5}},
                  {"inicio", "08:00"},
                  {"fim", "18:00"},
                  {"feriadosRegioes", {"BR", "BR-BA", "BR-BA-SSA"}}});
  ASSERT_EQ(r.status, 200) << r.bruto;
  // The answer's data is the saved calendar, not just the keys that were sent.
  EXPECT_EQ(r.data()["fim"], "18:00");
}

// Per-section settings: refusals with exact messages, deep merges that keep neighbouring keys, a
// write-only secret, and per-section restore.
TEST_F(Admin, SecoesMesclamRecusamERestauram) {
  struct Caso {
    std::string secao;
    json corpo;
    int status;
    std::string mensagem;
  };
  // The messages pin how the path is reported: unknown keys and wrong-shaped values name the full
  // dotted path, a computed field is refused outright, and 77.5 is refused like 40, so alertaPct
  // must be a whole number from 50 to 95.
  const std::vector<Caso> recusas = {
      {"sla", json::object(), 400, "Nada para mudar."},
      {"sla", {{"alertaPct", 40}}, 400, "O alerta de risco vai de 50% a 95%."},
      {"sla", {{"alertaPct", 77.5}}, 400, "O alerta de risco vai de 50% a 95%."},
      {"sla", {{"niveis", {{"P1", {{"resolucaoMin", 0}}}}}}, 400, "O prazo de solução precisa ser maior que zero."},
      {"sla", {{"niveis", {{"P9", {{"base", 1}}}}}}, 400, "Configuração desconhecida: sla.niveis.P9."},
      {"sla", {{"pausa", {{"aguardando", "sim"}}}}, 400, "Use verdadeiro ou falso em sla.pausa.aguardando."},
      {"sla", {{"pausa", true}}, 400, "Configuração inválida: sla.pausa."},
      {"prioridade",
       {{"matriz", {{"empresa", {{"parado", "P5"}}}}}},
       400,
       "A prioridade precisa ser P1, P2, P3 ou P4."},
      {"score", {{"pesoPrazo", 2.5}}, 400, "Os pesos vão de 0 a 2."},
      {"ia", {{"limiarAuto", 0.2}}, 400, "O limiar de preenchimento vai de 0,5 a 0,99."},
      {"ia", {{"endpoint", "ftp://x"}}, 400, "O endereço do modelo precisa começar com http:// ou https://."},
      {"cirrano", {{"reconciliacaoMin", 15}}, 400, "A reconciliação roda a cada 5, 10, 30 ou 60 minutos."},
      {"cirrano", {{"usuarioIntegracaoNome", " "}}, 400, "Informe o nome do usuário de integração."},
      {"notificacoes",
       {{"matriz", {{"aberto", {{"diretor", true}}}}}},
       400,
       "Configuração desconhecida: notificacoes.matriz.aberto.diretor."},
      {"notificacoes",
       {{"teamsWebhookConfigurado", true}},
       400,
       "Esse valor é calculado pelo serviço e não se muda aqui."},
      {"notificacoes",
       {{"teamsWebhookUrl", "http://teams"}},
       400,
       "O endereço do webhook do Teams precisa começar com https://."},
      {"xyz", {{"a", 1}}, 404, "Seção de configuração desconhecida."},
  };
  // Here the message is checked for every error, 404 included.
  for (const auto& c : recusas) {
    auto r = patch("beatriz.lima", "/api/admin/config/" + c.secao, c.corpo);
    EXPECT_EQ(r.status, c.status) << c.secao << " " << c.corpo.dump() << " " << r.bruto;
    if (r.status >= 400) {
      EXPECT_EQ(r.message(), c.mensagem) << c.corpo.dump();
    }
  }

  // A deep merge: the one key changes, its neighbours stay; the answer is the whole section.
  auto antes = bundle()["config"];
  // The body touches only P1's resolucaoMin. The answer must equal the previous whole section with
  // that one value changed, so P1's other keys and the other levels survive.
  auto r = patch("beatriz.lima", "/api/admin/config/sla", {{"niveis", {{"P1", {{"resolucaoMin", 480}}}}}});
  ASSERT_EQ(r.status, 200) << r.bruto;
  json esperado = antes["sla"];
  esperado["niveis"]["P1"]["resolucaoMin"] = 480;
  EXPECT_EQ(r.data(), esperado);
  // esperado accumulates, so this second merge must keep the earlier 480 as well as flip
  // pausa.aprovacao. The status is not asserted here; the data comparison stands in for it.
  r = patch("beatriz.lima", "/api/admin/config/sla", {{"pausa", {{"aprovacao", false}}}});
  esperado["pausa"]["aprovacao"] = false;
  EXPECT_EQ(r.data(), esperado);
  // One matrix cell changes, and the cell next to it ("esperar") keeps the value it had before
  // both writes.
  r = patch("beatriz.lima", "/api/admin/config/prioridade", {{"matriz", {{"pessoa", {{"parado", "P1"}}}}}});
  ASSERT_EQ(r.status, 200);
  EXPECT_EQ(r.data()["matriz"]["pessoa"]["parado"], "P1");
  EXPECT_EQ(r.data()["matriz"]["pessoa"]["esperar"], antes["prioridade"]["matriz"]["pessoa"]["esperar"]);
  // The new deadline is the one requests run on.
  auto e = s().get("/api/espaco", tk("beatriz.lima"));
  // 480 minutes / 60 = 8.0 hours in the first level the public space endpoint lists, so the merged
  // value is what requests now use.
  EXPECT_EQ(e.data()["niveis"][0]["resolucaoHoras"], 8.0) << e.bruto;

  // A secret only goes in: the section shows that it is there and a hint.
  r = patch("beatriz.lima", "/api/admin/config/notificacoes",
            {{"teamsWebhookUrl", "https://teams.example/hook/abc123"}});
  ASSERT_EQ(r.status, 200) << r.bruto;
  // The answer shows only a configured flag and a hint: an ellipsis plus the last four characters,
  // "…c123" from ".../abc123". The host never appears anywhere in the raw answer.
  EXPECT_EQ(r.data()["teamsWebhookConfigurado"], true);
  EXPECT_EQ(r.data()["teamsWebhookDica"], "…c123");
  EXPECT_EQ(r.bruto.find("teams.example"), std::string::npos);

  // Restoring puts the defaults back, for this space only.
  r = escrever("beatriz.lima", "POST", "/api/admin/config/sla/restaurar");
  // Restoring sla puts the seeded 240 and aprovacao = true back, and the bundle's section then
  // equals the answer.
  ASSERT_EQ(r.status, 200) << r.bruto;
  EXPECT_EQ(r.data()["niveis"]["P1"]["resolucaoMin"], 240);
  EXPECT_EQ(r.data()["pausa"]["aprovacao"], true);
  EXPECT_EQ(bundle()["config"]["sla"], r.data());
  // The prioridade change made above survives the sla restore, so restoring touches only the named
  // section.
  EXPECT_EQ(bundle()["config"]["prioridade"]["matriz"]["pessoa"]["parado"], "P1");
  // Restoring prioridade brings the cell back to the value read before any write in this test.
  r = escrever("beatriz.lima", "POST", "/api/admin/config/prioridade/restaurar");
  EXPECT_EQ(r.data()["matriz"]["pessoa"]["parado"], antes["prioridade"]["matriz"]["pessoa"]["parado"]);
  // A restore on an unknown section answers 404, as the unknown-section PATCH did.
  EXPECT_EQ(escrever("beatriz.lima", "POST", "/api/admin/config/nada/restaurar").status, 404);
}

// Role changes, deactivation and invitations, run in an order where each block depends on the one
// before. Space admins may set space roles; only an admin of every space may change managers,
// sectors or access.
TEST_F(Admin, PapeisDesativacaoEConvites) {
  // All ids are read before any change, while the default caller can still list everyone.
  const std::string marina = pessoa("marina.duarte"), beatriz = pessoa("beatriz.lima"),
                    gustavo = pessoa("gustavo.pires"), helena = pessoa("helena.souza"), sofia = pessoa("sofia.martins");
  // Role PATCH for one person. q appends a space selector for callers whose space must be named
  // explicitly.
  auto papel = [&](const std::string& quem, const std::string& id, const json& p, const std::string& q = "") {
    return patch(quem, "/api/admin/pessoas/" + id + "/papel" + q, {{"papel", p}});
  };
  struct Caso {
    std::string quem, id;
    json corpo;
    int status;
    std::string mensagem;
  };
  // Beatriz administers only Tecnologia: space roles yes, managers and access no.
  const std::vector<Caso> casos = {
      {"beatriz.lima", marina, {{"papel", "diretor"}}, 400, "Escolha um papel da lista."},
      {"beatriz.lima", "999", {{"papel", "atendente"}}, 404, "Pessoa não encontrada."},
      {"beatriz.lima",
       beatriz,
       {{"papel", "triador"}},
       409,
       "O espaço precisa de ao menos um admin. Escolha outro admin antes."},
      {"beatriz.lima",
       marina,
       {{"papel", "gestor"}},
       403,
       "Só quem é admin de todos os espaços muda gestores, setores ou o acesso de uma pessoa."},
      {"beatriz.lima",
       pessoa("fernanda.costa"),
       {{"papel", "solicitante"}},
       403,
       "Só quem é admin de todos os espaços muda gestores, setores ou o acesso de uma pessoa."},
      {"beatriz.lima",
       pessoa("vitor.gomes"),
       {{"papel", "atendente"}},
       409,
       "Reative Vitor Gomes antes de mudar o papel."},
      {"beatriz.lima", marina, {{"papel", "atendente"}}, 200, ""},
      {"beatriz.lima", marina, {{"papel", "solicitante"}}, 200, ""},
      // Helena becomes the second admin here, and so admin of every space.
      {"beatriz.lima", helena, {{"papel", "admin"}}, 200, ""},
  };
  // Order matters: the same person becomes atendente, then solicitante, and the check below
  // expects the last one. The final case makes a second admin, which the later blocks need.
  for (const auto& c : casos) {
    auto r = patch(c.quem, "/api/admin/pessoas/" + c.id + "/papel", c.corpo);
    EXPECT_EQ(r.status, c.status) << c.id << " " << c.corpo.dump() << " " << r.bruto;
    if (r.status >= 400) {
      EXPECT_EQ(r.message(), c.mensagem);
    }
  }
  // The answer carries the person's new role.
  EXPECT_EQ(papel("beatriz.lima", gustavo, "triador").data()["papel"], "triador");
  auto b = bundle();
  // Only the three people changed above are checked; everyone else in the list is skipped.
  for (const auto& p : b["pessoas"]) {
    if (p["id"] == gustavo) {
      EXPECT_EQ(p["papel"], "triador");
    }
    if (p["id"] == marina) {
      EXPECT_EQ(p["papel"], "solicitante");
    }
    if (p["id"] == helena) {
      EXPECT_EQ(p["papel"], "admin");
    }
  }
  // Gustavo's new role changes what the service lets him do.
  auto me = s().get("/api/me?espaco=tecnologia", s().token("gustavo.pires"));
  // The promoted person's own session now reports the new role in that space.
  EXPECT_EQ(me.data()["papel"], "triador");

  // Making a manager moves the sector's management; only an admin of every space may.
  auto r = papel("helena.souza", sofia, "gestor", "?espaco=tecnologia");
  // The promotion to manager is done by the new all-spaces admin, since the space admin was
  // refused the same change above.
  ASSERT_EQ(r.status, 200) << r.bruto;
  EXPECT_EQ(r.data()["papel"], "gestor");
  // The sector's former manager, found by email, now reads as solicitante: a sector keeps only one
  // manager.
  const json depois = bundle();
  for (const auto& p : depois["pessoas"])
    if (p["email"] == "paulo.mendes@boreal.com.br") {
      EXPECT_EQ(p["papel"], "solicitante");
    }

  // Deactivation: self, last admin, rights, then for real; reactivation.
  tk("marina.duarte");  // a live session, which the deactivation must end
  // Refused in order for lacking rights, for self-deactivation, for a non-boolean, and for an
  // unknown field; only the last case deactivates. The session opened just above must end with it.
  const std::vector<Caso> acesso = {
      {"beatriz.lima",
       marina,
       {{"ativo", false}},
       403,
       "Só quem é admin de todos os espaços muda gestores, setores ou o acesso de uma pessoa."},
      {"helena.souza", helena, {{"ativo", false}}, 409, "Você não pode desativar a si mesmo."},
      {"helena.souza", marina, {{"ativo", "não"}}, 400, "Informe se a pessoa fica ativa (verdadeiro ou falso)."},
      {"helena.souza", marina, {{"email", "x"}}, 400, "Campo desconhecido: email."},
      {"helena.souza", marina, {{"ativo", false}}, 200, ""},
  };
  // Every access change names the Tecnologia space in the query.
  for (const auto& c : acesso) {
    auto x = patch(c.quem, "/api/admin/pessoas/" + c.id + "?espaco=tecnologia", c.corpo);
    EXPECT_EQ(x.status, c.status) << c.quem << " " << c.corpo.dump() << " " << x.bruto;
    if (x.status >= 400) {
      EXPECT_EQ(x.message(), c.mensagem);
    }
  }
  // Marina's session ended with it.
  EXPECT_EQ(s().get("/api/me", tk("marina.duarte")).status, 401);
  // The ended session is dropped from tokens_. This test never signs that person in again.
  tokens_.esquecer("marina.duarte");
  // Helena is the only admin of Serviços Gerais: Beatriz... cannot remove her anyway; Helena cannot leave it.
  r = papel("helena.souza", helena, "solicitante", "?espaco=servicos-gerais");
  // 409: the only admin of Serviços Gerais cannot demote herself there, even though she is admin
  // of every space.
  EXPECT_EQ(r.status, 409) << r.bruto;
  // Reactivation goes through the same PATCH with ativo true, and the answer shows the new state.
  r = patch("helena.souza", "/api/admin/pessoas/" + marina + "?espaco=tecnologia", {{"ativo", true}});
  ASSERT_EQ(r.status, 200) << r.bruto;
  EXPECT_EQ(r.data()["ativo"], true);

  // Invitations.
  const std::vector<Caso> convites = {
      {"beatriz.lima", "", {{"email", "sem-arroba"}, {"nome", "A"}}, 400, "Informe o e-mail de quem vai entrar."},
      {"beatriz.lima", "", {{"email", "@boreal.com.br"}, {"nome", "A"}}, 400, "Informe o e-mail de quem vai entrar."},
      {"beatriz.lima", "", {{"email", "ana@boreal.com.br"}, {"nome", " "}}, 400, "Informe o nome de quem vai entrar."},
      {"beatriz.lima",
       "",
       {{"email", "ana@boreal.com.br"}, {"nome", "Ana"}, {"setorId", "x"}},
       400,
       "Escolha um setor da lista."},
      {"beatriz.lima",
       "",
       {{"email", "Marina.Duarte@boreal.com.br"}, {"nome", "Outra"}},
       409,
       "Já existe uma pessoa com esse e-mail."},
      {"beatriz.lima",
       "",
       {{"email", "ana@boreal.com.br"}, {"nome", "Ana"}, {"papel", "gestor"}},
       403,
       "Só quem é admin de todos os espaços muda gestores, setores ou o acesso de uma pessoa."},
      // The sector counts for the whole organisation, through an invitation as through PATCH.
      {"beatriz.lima",
       "",
       {{"email", "ana@boreal.com.br"}, {"nome", "Ana"}, {"setorId", setor("Tecnologia")}},
       403,
       "Só quem é admin de todos os espaços muda gestores, setores ou o acesso de uma pessoa."},
  };
  // Unlike the loops above, the message is compared on every case. The email must have an "@" with
  // something before it, and the duplicate check ignores case ("Marina.Duarte@…" matches an
  // existing person).
  for (const auto& c : convites) {
    auto x = escrever(c.quem, "POST", "/api/admin/convites", c.corpo);
    EXPECT_EQ(x.status, c.status) << c.corpo.dump() << " " << x.bruto;
    EXPECT_EQ(x.message(), c.mensagem);
  }
  // A space admin also cannot move someone into a sector through a plain PATCH, matching the
  // invitation case above.
  EXPECT_EQ(patch("beatriz.lima", "/api/admin/pessoas/" + sofia, {{"setorId", setor("Tecnologia")}}).status, 403);
  r = escrever("helena.souza", "POST", "/api/admin/convites?espaco=tecnologia",
               {{"email", " Ana.Reis@boreal.com.br "},
                {"nome", "Ana Reis"},
                {"papel", "atendente"},
                {"setorId", setor("Tecnologia")}});
  // 201 for the invitation. The email is trimmed and lowercased, and the initials "AR" come from
  // the first letters of "Ana" and "Reis".
  ASSERT_EQ(r.status, 201) << r.bruto;
  EXPECT_EQ(r.data()["convite"]["enviado"], true);
  EXPECT_EQ(r.data()["pessoa"]["email"], "ana.reis@boreal.com.br");
  EXPECT_EQ(r.data()["pessoa"]["iniciais"], "AR");
  EXPECT_EQ(r.data()["pessoa"]["papel"], "atendente");
  EXPECT_EQ(r.data()["pessoa"]["setor"]["nome"], "Tecnologia");
  // The invited person signs in like everybody else, with the new role.
  auto ana = s().get("/api/me?espaco=tecnologia", s().token("ana.reis"));
  // The invited person's first session already has the role and space set in the invitation.
  EXPECT_EQ(ana.data()["papel"], "atendente");
}

// ---- the flows follow the configuration ----

TEST_F(Admin, QuemPodeAbrirValeNoCatalogoENaCriacao) {
  const std::string comercial = setor("Comercial"), financeiro = setor("Financeiro");
  auto catalogo = [&](const std::string& quem) { return s().get("/api/catalogo?espaco=tecnologia", tk(quem)).data(); };
  ASSERT_TRUE(catalogo("larissa.teixeira")["podeAbrir"].get<bool>());

  // In "gestores" mode a plain requester gets podeAbrir false, the reason text and no types, and a
  // create is refused with 403. A sector manager and the space's own team still create.
  ASSERT_EQ(patch("beatriz.lima", "/api/admin/espaco", {{"quemPodeAbrir", "gestores"}}).status, 200);
  auto c = catalogo("larissa.teixeira");
  EXPECT_FALSE(c["podeAbrir"].get<bool>());
  EXPECT_EQ(c["motivo"], "Neste espaço, só gestores de setor abrem pedidos.");
  EXPECT_TRUE(c["tipos"].empty());
  auto r = criar("larissa.teixeira", "duvida");
  EXPECT_EQ(r.status, 403) << r.bruto;
  EXPECT_TRUE(catalogo("rafael.nunes")["podeAbrir"].get<bool>());  // manages Financeiro
  EXPECT_EQ(criar("rafael.nunes", "duvida").status, 201);
  EXPECT_EQ(criar("diego.carvalho", "duvida").status, 201);  // the space's own team

  // "lista" mode with only Comercial allowed: the Financeiro requester is refused and the
  // Comercial one may open.
  ASSERT_EQ(patch("beatriz.lima", "/api/admin/espaco", {{"quemPodeAbrir", "lista"}, {"setoresPermitidos", {comercial}}})
                .status,
            200);
  EXPECT_FALSE(catalogo("larissa.teixeira")["podeAbrir"].get<bool>());  // Financeiro
  EXPECT_EQ(criar("larissa.teixeira", "duvida").status, 403);
  EXPECT_TRUE(catalogo("sofia.martins")["podeAbrir"].get<bool>());  // Comercial
  // setoresPermitidos is replaced, not merged: the new list has both sectors, and the Financeiro
  // requester can now create.
  ASSERT_EQ(patch("beatriz.lima", "/api/admin/espaco", {{"setoresPermitidos", {comercial, financeiro}}}).status, 200);
  EXPECT_EQ(criar("larissa.teixeira", "duvida").status, 201);

  ASSERT_EQ(patch("beatriz.lima", "/api/admin/espaco", {{"quemPodeAbrir", "todos"}}).status, 200);
  EXPECT_TRUE(catalogo("otavio.ramos")["podeAbrir"].get<bool>());
}

// Reopening a closed request depends on permiteReabrir, read at the moment the reopen is asked
// for.
TEST_F(Admin, ReabrirEncerradosSoQuandoPermitido) {
  // Serviços Gerais has an internal queue: its team resolves, the requester confirms.
  auto r = criar("otavio.ramos", "limpeza", "servicos-gerais");
  ASSERT_EQ(r.status, 201) << r.bruto;
  const std::string cod = r.data()["pedido"]["numero"].get<std::string>();
  // The Serviços Gerais internal flow: accept in triage, assume, resolve, then requester
  // confirmation, which leaves the request encerrado. Each step must answer 200 before the next.
  for (auto [quem, acao] : std::vector<std::pair<std::string, std::string>>{{"igor.matos", "triagem/aceitar"},
                                                                            {"camila.rocha", "assumir"},
                                                                            {"camila.rocha", "resolver"},
                                                                            {"otavio.ramos", "confirmar"}})
    ASSERT_EQ(escrever(quem, "POST", "/api/pedidos/" + cod + "/" + acao).status, 200) << acao;
  // The setting is changed after the request is already closed, and it still blocks the reopen.
  ASSERT_EQ(patch("helena.souza", "/api/admin/espaco", {{"permiteReabrir", false}}).status, 200);
  auto p = s().get("/api/pedidos/" + cod, tk("otavio.ramos")).data();
  EXPECT_EQ(p["status"], "encerrado");
  // The request's action list also leaves reopening out, not just the endpoint.
  for (const auto& a : p["acoes"]) EXPECT_NE(a, "reabrir");
  r = escrever("otavio.ramos", "POST", "/api/pedidos/" + cod + "/reabrir");
  EXPECT_EQ(r.status, 409) << r.bruto;
  EXPECT_EQ(r.message(), "Neste espaço pedidos encerrados não são reabertos. Abra um pedido novo.");

  ASSERT_EQ(patch("helena.souza", "/api/admin/espaco", {{"permiteReabrir", true}}).status, 200);
  r = escrever("otavio.ramos", "POST", "/api/pedidos/" + cod + "/reabrir");
  ASSERT_EQ(r.status, 200) << r.bruto;
  // With reopening allowed again, a reopened request goes back to triagem.
  EXPECT_EQ(r.data()["pedido"]["status"], "triagem");
}

// Automatic closing of resolved requests counts business days against resolvidoFechaDias.
TEST_F(Admin, ResolvidoEncerraNosDiasUteisConfigurados) {
  auto r = criar("otavio.ramos", "limpeza", "servicos-gerais");
  ASSERT_EQ(r.status, 201) << r.bruto;
  const std::string cod = r.data()["pedido"]["numero"].get<std::string>();
  for (auto [quem, acao] : std::vector<std::pair<std::string, std::string>>{
           {"igor.matos", "triagem/aceitar"}, {"camila.rocha", "assumir"}, {"camila.rocha", "resolver"}})
    ASSERT_EQ(escrever(quem, "POST", "/api/pedidos/" + cod + "/" + acao).status, 200) << acao;
  // Raised to 30 before the resolution date is moved back.
  ASSERT_EQ(patch("helena.souza", "/api/admin/espaco", {{"resolvidoFechaDias", 30}}).status, 200);
  // Resolved 20 calendar days ago: fewer than 30 business days, more than 5.
  sql("UPDATE pedidos SET resolvido_em = resolvido_em - 20 * 86400 WHERE numero = " + cod.substr(4));
  // The UPDATE moves resolvido_em back 20 × 86400 seconds and picks the row by the code without
  // its first four characters (a code like PED-1001 gives 1001). With Mon–Fri days, 20 calendar
  // days is at most 15 business days, under 30, so the request stays resolvido.
  EXPECT_EQ(s().get("/api/pedidos/" + cod, tk("otavio.ramos")).data()["status"], "resolvido");
  ASSERT_EQ(patch("helena.souza", "/api/admin/espaco", {{"resolvidoFechaDias", 5}}).status, 200);
  // Nothing but the settings write runs between the two reads, and with a 5-day limit the same
  // request now reads as encerrado.
  EXPECT_EQ(s().get("/api/pedidos/" + cod, tk("otavio.ramos")).data()["status"], "encerrado");
}

// The space's confidential default applies only to requests created after it is set.
TEST_F(Admin, ConfidencialPorPadrao) {
  auto r = criar("larissa.teixeira", "duvida");
  ASSERT_EQ(r.status, 201) << r.bruto;
  // A request created before the change stays non-confidential.
  EXPECT_EQ(r.data()["pedido"]["confidencial"], false);
  ASSERT_EQ(patch("beatriz.lima", "/api/admin/espaco", {{"confidencialPadrao", true}}).status, 200);
  r = criar("larissa.teixeira", "duvida");
  ASSERT_EQ(r.status, 201) << r.bruto;
  EXPECT_EQ(r.data()["pedido"]["confidencial"], true);
  // Her manager no longer sees it.
  EXPECT_EQ(s().get("/api/pedidos/" + r.data()["pedido"]["numero"].get<std::string>(), tk("rafael.nunes")).status, 403);
  // Turned off again so later creations are not confidential.
  ASSERT_EQ(patch("beatriz.lima", "/api/admin/espaco", {{"confidencialPadrao", false}}).status, 200);
}

// With the default "ao_rotear" the link exists as soon as the request is created. With
// "depois_da_triagem" it is null until triage accepts, and appears in the accept answer.
TEST_F(Admin, TaskCriadaAoRotearOuDepoisDaTriagem) {
  auto r = criar("larissa.teixeira", "duvida");
  ASSERT_EQ(r.status, 201) << r.bruto;
  EXPECT_TRUE(r.data()["pedido"]["vinculo"].is_object()) << r.bruto;

  ASSERT_EQ(patch("beatriz.lima", "/api/admin/espaco", {{"criarTask", "depois_da_triagem"}}).status, 200);
  r = criar("larissa.teixeira", "duvida");
  ASSERT_EQ(r.status, 201) << r.bruto;
  const std::string cod = r.data()["pedido"]["numero"].get<std::string>();
  EXPECT_TRUE(r.data()["pedido"]["vinculo"].is_null()) << r.bruto;
  r = escrever("diego.carvalho", "POST", "/api/pedidos/" + cod + "/triagem/aceitar");
  ASSERT_EQ(r.status, 200) << r.bruto;
  EXPECT_TRUE(r.data()["pedido"]["vinculo"].is_object());
  // Returns the setting to "ao_rotear" for the rest of the suite.
  ASSERT_EQ(patch("beatriz.lima", "/api/admin/espaco", {{"criarTask", "ao_rotear"}}).status, 200);
}
