// The three registers over real HTTPS: request types, paths and routing rules,
// and the routing of new requests by what they hold.
#include <sqlite3.h>

#include "servico_fixture.hpp"

using teste::json;
using teste::Resp;
using teste::Servico;

namespace {

// Helpers reach the service from s() with tokens from tk(). They re-read the admin bundle on every
// call instead of keeping it, so each lookup sees the state left by the previous write.
class Registros : public teste::ServicoPorTeste {
 protected:
  // A fresh seed per test (the fixture's): each one reshapes the registers its own way.

  Resp escrever(const std::string& metodo, const std::string& caminho, const json& corpo = json::object(),
                const std::string& quem = "beatriz.lima") {
    // Each write sends a distinct key "k-1", "k-2", … from the chaves_ counter, so no two calls in
    // a test share one. The acting person defaults to the admin beatriz.lima.
    return s().post(caminho, corpo, tk(quem), "k-" + std::to_string(++chaves_), metodo);
  }
  json bundle() {
    auto r = s().get("/api/admin/config", tk("beatriz.lima"));
    EXPECT_EQ(r.status, 200) << r.bruto;
    // On a failed read the test is marked failed but goes on with an empty object, whose missing
    // lists read as null and iterate as empty.
    return r.status == 200 ? r.data() : json::object();
  }
  std::string id_de(const json& lista, const std::string& chave, const std::string& valor) {
    // Returns the id of the first entry whose field equals the value; an entry lacking the field
    // compares as an empty string.
    for (const auto& x : lista)
      if (x.value(chave, "") == valor) return x.at("id").get<std::string>();
    // With no match it records a non-fatal failure and returns an empty id, so the caller's next
    // request fails visibly instead of the test stopping here.
    ADD_FAILURE() << "sem " << valor;
    return "";
  }
  std::string caminho(const std::string& slug) {
    auto b = bundle();
    // Inactive paths are searched too, so a deactivated path such as the legacy one, or ERP after
    // its DELETE, still resolves to its id.
    for (const char* l : {"caminhos", "caminhosInativos"})
      for (const auto& x : b[l])
        if (x["slug"] == slug) return x["id"].get<std::string>();
    ADD_FAILURE() << "sem caminho " << slug;
    return "";
  }
  std::string tipo(const std::string& slug) { return id_de(bundle()["tipos"], "slug", slug); }
  std::vector<std::string> ids(const json& lista, bool so_ativos = false) {
    std::vector<std::string> r;
    for (const auto& x : lista)
      if (!so_ativos || x.value("ativo", true)) r.push_back(x["id"].get<std::string>());
    return r;
  }
  std::string um_texto(const std::string& sql) {
    sqlite3* db = nullptr;
    std::string r;
    // Opens the service's database file read-only, to check columns that the HTTP answers do not
    // show.
    EXPECT_EQ(sqlite3_open_v2((s().dados() + "/velunda.db").c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    // If the running service holds a write lock, this waits up to 5000 ms instead of failing at
    // once.
    sqlite3_busy_timeout(db, 5000);
    sqlite3_stmt* st = nullptr;
    // Only the first column of the first row is returned, as text. No row, a prepare error or a
    // NULL value leave the result empty, and an integer column comes back as its decimal text,
    // such as "0".
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW &&
        sqlite3_column_text(st, 0))
      r = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
    sqlite3_finalize(st);
    sqlite3_close(db);
    return r;
  }
};

}  // namespace

// A rule set built through the endpoints, then one new request per line: the
// path, the origin of the decision, the level after floor and ceiling, the
// status (approval, skipped triage) and the labels the task will carry.
TEST_F(Registros, RoteamentoDeNovosPedidosEmTabela) {
  // The report type gets a number field and a text field.
  auto r = escrever("PATCH", "/api/admin/tipos/" + tipo("relatorio"), {{"formSchema", {{"campos", json::parse(R"([
                      {"chave":"linhas","rotulo":"Linhas","tipo":"numero","obrigatorio":false,"opcoes":[],"placeholder":""},
                      {"chave":"obs","rotulo":"Observação","tipo":"texto","obrigatorio":false,"opcoes":[],"placeholder":""}])")}}}});
  ASSERT_EQ(r.status, 200) << r.bruto;
  const json lista1 = bundle()["regras"];

  // Every rule except the fixed one is removed, so only the table below, followed by the fixed
  // rule, decides the routing.
  for (const auto& regra : lista1)
    if (!regra["fixa"].get<bool>()) {
      ASSERT_EQ(escrever("DELETE", "/api/admin/regras/" + regra["id"].get<std::string>()).status, 200);
    }

  // A path that will be deactivated once a rule points to it.
  r = escrever("POST", "/api/admin/caminhos");
  ASSERT_EQ(r.status, 201) << r.bruto;
  const std::string temporario = r.data()["id"];
  struct Regra {
    const char* quando;
    std::string caminho;
    json mudancas;
  };
  // Rules are created in this order, each placed just before the fixed rule. The answers are sent
  // as strings: a linhas of "5000" meets ">= 1000", while "500" fails both the ≥ rule and the ≤ 10
  // rule and, being present, also the last rule's emptiness test.
  const Regra regras[] = {
      {R"({"in":["nota",{"var":"campos.sistema"}]})",
       caminho("erp"),
       {{"prioridadeMinima", "P1"}, {"labels", {"fiscal"}}}},
      {R"({">=":[{"var":"campos.linhas"},1000]})", caminho("dados"), {{"aceiteAutomatico", true}}},
      {R"({"and":[{"<=":[{"var":"campos.linhas"},10]},{"!!":[{"var":"campos.obs"}]}]})",
       caminho("suporte"),
       {{"prioridadeMaxima", "P4"}}},
      {R"({"and":[{"==":[{"var":"tipo"},"duvida"]},{"in":[{"var":"urgencia"},["parado","contorno"]]}]})",
       caminho("infra"),
       {{"exigeAprovacao", true}}},
      {R"({"or":[{"==":[{"var":"confidencial"},true]},{"==":[{"var":"campos.obs"},"urgente"]}]})",
       caminho("infra"),
       {{"prioridadeMinima", "P2"}}},
      {R"({"and":[{"==":[{"var":"tipo"},"equipamento"]},{"!=":[{"var":"campos.item"},"Notebook"]}]})",
       caminho("suporte"),
       {{"labels", {"periferico"}}}},
      {R"({"and":[{"==":[{"var":"tipo"},"relatorio"]},{"!":[{"var":"campos.obs"}]},{"!":[{"var":"campos.linhas"}]}]})",
       temporario,
       {{"prioridadeMinima", "P2"}}},
  };
  for (const auto& x : regras) {
    // Each rule starts with only its condition. Its path and changes then go one key per PATCH, so
    // every field passes through its own update and its own status check.
    r = escrever("POST", "/api/admin/regras", {{"quando", json::parse(x.quando)}});
    ASSERT_EQ(r.status, 201) << r.bruto;
    const std::string id = r.data()["id"];
    json m = x.mudancas;
    m["caminhoId"] = x.caminho;
    for (auto it = m.begin(); it != m.end(); ++it) {
      auto p = escrever("PATCH", "/api/admin/regras/" + id, {{it.key(), it.value()}});
      ASSERT_EQ(p.status, 200) << it.key() << " " << p.bruto;
    }
  }
  // DELETE deactivates rather than removes: the rule keeps pointing to this path. The "está vazio"
  // case then shows the path skipped in favour of the general triage, while the rule's P2 floor
  // still applies.
  ASSERT_EQ(escrever("DELETE", "/api/admin/caminhos/" + temporario).status, 200);
  // A type without a default path falls to "senão", and so does one whose default path was deactivated.
  r = escrever("POST", "/api/admin/tipos");
  ASSERT_EQ(r.status, 201) << r.bruto;
  const std::string sem_caminho = r.data()["slug"];
  EXPECT_TRUE(r.data()["caminhoPadraoId"].is_null());

  struct Caso {
    const char* nome;
    std::string tipo;
    json campos;
    const char *impacto, *urgencia;
    const char *caminho, *origem, *nivel, *status;
    std::vector<std::string> labels;
  };
  // In "contém", "ERP nota fiscal" holds "nota", so the ERP rule's floor lifts pessoa/esperar from
  // P4 to P1. In "piso não rebaixa", empresa/parado stays at P1 under a P2 floor. In "nenhuma
  // casa", 500 lines and no obs match no rule, so the type's default path, dados, is used with
  // origin "tipo".
  const Caso casos[] = {
      {"contém, sub-caminho com piso",
       "problema-sistema",
       {{"sistema", "ERP nota fiscal"}},
       "pessoa",
       "esperar",
       "erp",
       "regra",
       "P1",
       "triagem",
       {"erp", "fiscal"}},
      {"≥ e aceite automático",
       "relatorio",
       {{"linhas", "5000"}},
       "pessoa",
       "esperar",
       "dados",
       "regra",
       "P4",
       "fila",
       {"bi"}},
      {"todas valem, ≤ e preenchido, teto",
       "relatorio",
       {{"linhas", "5"}, {"obs", "x"}},
       "empresa",
       "parado",
       "suporte",
       "regra",
       "P4",
       "triagem",
       {"suporte"}},
      {"nenhuma casa: caminho padrão do tipo",
       "relatorio",
       {{"linhas", "500"}},
       "setor",
       "contorno",
       "dados",
       "tipo",
       "P3",
       "triagem",
       {"bi"}},
      {"é e é um de, aprovação",
       "duvida",
       json::object(),
       "pessoa",
       "parado",
       "infra",
       "regra",
       "P3",
       "aprovacao",
       {"rede"}},
      {"é um de sem o valor",
       "duvida",
       json::object(),
       "pessoa",
       "esperar",
       "suporte",
       "tipo",
       "P4",
       "triagem",
       {"suporte"}},
      {"qualquer uma: campo",
       "relatorio",
       {{"linhas", "500"}, {"obs", "urgente"}},
       "pessoa",
       "esperar",
       "infra",
       "regra",
       "P2",
       "triagem",
       {"rede"}},
      {"qualquer uma: confidencial",
       "incidente-seguranca",
       json::object(),
       "pessoa",
       "esperar",
       "infra",
       "regra",
       "P2",
       "triagem",
       {"rede"}},
      {"piso não rebaixa",
       "incidente-seguranca",
       json::object(),
       "empresa",
       "parado",
       "infra",
       "regra",
       "P1",
       "triagem",
       {"rede"}},
      {"não é, com a aprovação do tipo",
       "equipamento",
       {{"item", "Monitor"}},
       "pessoa",
       "esperar",
       "suporte",
       "regra",
       "P4",
       "aprovacao",
       {"suporte", "periferico"}},
      {"não é: o valor excluído",
       "equipamento",
       {{"item", "Notebook"}},
       "pessoa",
       "esperar",
       "suporte",
       "tipo",
       "P4",
       "aprovacao",
       {"suporte"}},
      {"está vazio: caminho desativado vai à triagem geral com o piso",
       "relatorio",
       json::object(),
       "pessoa",
       "esperar",
       "triagem-geral",
       "regra",
       "P2",
       "triagem",
       {}},
      {"tipo sem caminho padrão: senão",
       sem_caminho,
       json::object(),
       "pessoa",
       "esperar",
       "triagem-geral",
       "senao",
       "P4",
       "triagem",
       {}},
  };
  for (const auto& c : casos) {
    // Every request is opened by the requester marina.duarte in the tecnologia workspace.
    auto p = escrever("POST", "/api/pedidos",
                      {{"espaco", "tecnologia"},
                       {"tipo", c.tipo},
                       {"titulo", std::string("Roteamento: ") + c.nome},
                       {"campos", c.campos},
                       {"impacto", c.impacto},
                       {"urgencia", c.urgencia}},
                      "marina.duarte");
    ASSERT_EQ(p.status, 201) << c.nome << " " << p.bruto;
    const std::string numero = p.data()["pedido"]["numero"];
    // origem says which step chose the path: a rule, the type's default, or the final "senao".
    EXPECT_EQ(p.data()["rota"]["origem"], c.origem) << c.nome;
    EXPECT_EQ(p.data()["pedido"]["status"], c.status) << c.nome;
    // Drops the number's first four characters so that the rest can be compared with the numero
    // column as a bare SQL integer.
    const std::string n = numero.substr(4);
    EXPECT_EQ(um_texto("SELECT c.slug FROM pedidos p JOIN caminhos c ON c.id = p.caminho_id WHERE p.numero = " + n),
              c.caminho)
        << c.nome;
    EXPECT_EQ(um_texto("SELECT nivel FROM pedidos WHERE numero = " + n), c.nivel) << c.nome;
    // rota_labels is stored as JSON text. The parsed array must match in content and order, so an
    // empty list has to be stored as [].
    EXPECT_EQ(json::parse(um_texto("SELECT rota_labels FROM pedidos WHERE numero = " + n)), json(c.labels)) << c.nome;
  }
}

// Reordering takes every item once and nothing else; anything else is refused
// whole and the stored order stays dense and as it was.
TEST_F(Registros, ReordenarRecusaListasQueNaoBatem) {
  auto b = bundle();
  const auto tipos = ids(b["tipos"], true);
  // At least three active types and one inactive type must exist to build the bad lists below.
  ASSERT_GE(tipos.size(), 3u);
  std::string inativo;
  for (const auto& t : b["tipos"])
    if (!t["ativo"].get<bool>()) inativo = t["id"];
  ASSERT_FALSE(inativo.empty());
  auto sem_ultimo = json(tipos);
  sem_ultimo.erase(sem_ultimo.size() - 1);
  auto duplicado = json(tipos);
  duplicado[1] = duplicado[0];
  auto com_inativo = json(tipos);
  com_inativo.push_back(inativo);
  auto com_estranho = json(tipos);
  com_estranho.push_back("999999");
  // Each of these bodies is refused: no ids, ids as a string, one type missing, a type twice, an
  // inactive type added, an unknown id, and a non-numeric id.
  const json ruins[] = {json::object(),
                        json{{"ids", "1,2"}},
                        json{{"ids", sem_ultimo}},
                        json{{"ids", duplicado}},
                        json{{"ids", com_inativo}},
                        json{{"ids", com_estranho}},
                        json{{"ids", json::array({"x"})}}};
  for (const auto& corpo : ruins) {
    auto r = escrever("POST", "/api/admin/tipos/reordenar", corpo);
    EXPECT_EQ(r.status, 400) << corpo.dump() << " " << r.bruto;
  }
  // The refused calls leave the stored order untouched; none of them reorders part of the list.
  EXPECT_EQ(ids(bundle()["tipos"], true), tipos);
  // A type created after the list was read makes it stale.
  ASSERT_EQ(escrever("POST", "/api/admin/tipos").status, 201);
  // The old list is now one type short, so it is refused like any incomplete list.
  EXPECT_EQ(escrever("POST", "/api/admin/tipos/reordenar", {{"ids", tipos}}).status, 400);
  auto atuais = ids(bundle()["tipos"], true);
  std::reverse(atuais.begin(), atuais.end());
  auto r = escrever("POST", "/api/admin/tipos/reordenar", {{"ids", atuais}});
  ASSERT_EQ(r.status, 200) << r.bruto;
  // The answer carries the reordered list itself, in the order sent.
  EXPECT_EQ(ids(r.data()), atuais);
  int64_t n = 0;
  const json lista2 = bundle()["tipos"];

  // Active types are numbered 1, 2, 3, … in list order with no gaps; inactive ones do not take a
  // number.
  for (const auto& t : lista2)
    if (t["ativo"].get<bool>()) {
      EXPECT_EQ(t["posicao"], ++n);
    }

  // Paths: only siblings change places; a child may not leave its parent.
  b = bundle();
  auto caminhos = ids(b["caminhos"]);
  const std::string sistemas = caminho("sistemas"), erp = caminho("erp"), suporte = caminho("suporte");
  auto pos = [&](const std::vector<std::string>& l, const std::string& id) {
    return std::find(l.begin(), l.end(), id) - l.begin();
  };
  auto fora = caminhos;  // ERP moved before its parent
  // This swap puts ERP ahead of Sistemas, its parent, and is refused.
  std::swap(fora[pos(fora, erp)], fora[pos(fora, sistemas)]);
  EXPECT_EQ(escrever("POST", "/api/admin/caminhos/reordenar", {{"ids", fora}}).status, 400);
  auto incompleto = caminhos;
  incompleto.pop_back();
  EXPECT_EQ(escrever("POST", "/api/admin/caminhos/reordenar", {{"ids", incompleto}}).status, 400);
  // A list missing one active path is also refused, and neither refused call changes the stored
  // order.
  EXPECT_EQ(ids(bundle()["caminhos"]), caminhos);
  // Sistemas (with ERP under it) goes up above Suporte.
  std::vector<std::string> trocado;
  for (const auto& id : caminhos)
    if (id != suporte) trocado.push_back(id);
  // Suporte is taken out and put back right after ERP, so Sistemas and its child now come before
  // it as one block and the tree starts with Sistemas.
  trocado.insert(trocado.begin() + pos(trocado, erp) + 1, suporte);
  r = escrever("POST", "/api/admin/caminhos/reordenar", {{"ids", trocado}});
  ASSERT_EQ(r.status, 200) << r.bruto;
  b = bundle();
  EXPECT_EQ(ids(b["caminhos"]), trocado);
  EXPECT_EQ(b["arvore"][0]["id"], sistemas);
  // The full name joins the parent's and the child's names with " › ".
  EXPECT_EQ(b["arvore"][0]["filhos"][0]["nomeCompleto"], "Sistemas internos › ERP");

  // Rules: the fixed one is never in the list and always stays last.
  b = bundle();
  std::vector<std::string> regras;
  std::string fixa;
  for (const auto& x : b["regras"]) {
    if (x["fixa"].get<bool>())
      fixa = x["id"];
    else
      regras.push_back(x["id"]);
  }
  ASSERT_GE(regras.size(), 2u);
  auto com_fixa = regras;
  com_fixa.push_back(fixa);
  // Listing the fixed rule is refused, even when it sits in its own last place.
  EXPECT_EQ(escrever("POST", "/api/admin/regras/reordenar", {{"ids", com_fixa}}).status, 400);
  std::swap(regras[0], regras[1]);
  ASSERT_EQ(escrever("POST", "/api/admin/regras/reordenar", {{"ids", regras}}).status, 200);
  b = bundle();
  std::vector<std::string> vistas;
  int64_t ordem = 0;
  // After the first two are swapped, ordem runs from 1 to n with no gaps, and the fixed rule still
  // closes the list.
  for (const auto& x : b["regras"]) {
    vistas.push_back(x["id"]);
    EXPECT_EQ(x["ordem"], ++ordem);
  }
  auto esperado = regras;
  esperado.push_back(fixa);
  EXPECT_EQ(vistas, esperado);
}

// Deactivating a path that types and rules point to: they keep pointing to it
// (the rule still shows its name), its children move up, the general triage
// cannot go, and no new request is ever sent to it.
TEST_F(Registros, DesativarCaminhoReferenciado) {
  const std::string sistemas = caminho("sistemas"), erp = caminho("erp"), triagem = caminho("triagem-geral");
  // The general triage is where routing falls back to, so deactivating it conflicts (409) and
  // moving it under another path is refused.
  EXPECT_EQ(escrever("DELETE", "/api/admin/caminhos/" + triagem).status, 409);
  EXPECT_EQ(escrever("PATCH", "/api/admin/caminhos/" + triagem, {{"paiId", sistemas}}).status, 400);
  // ERP is a child of Sistemas, so this parent change is refused.
  EXPECT_EQ(escrever("PATCH", "/api/admin/caminhos/" + sistemas, {{"paiId", erp}}).status, 400);  // a cycle

  // "Acesso a sistema" goes to Sistemas by default; a rule sends ERP access to ERP.
  ASSERT_EQ(escrever("DELETE", "/api/admin/caminhos/" + erp).status, 200);
  auto b = bundle();
  bool achou = false;
  // The rule keeps the deactivated path's id and still shows its full name under Sistemas.
  for (const auto& x : b["regras"])
    if (x["caminhoId"] == erp) {
      achou = true;
      EXPECT_EQ(x["caminho"]["nomeCompleto"], "Sistemas internos › ERP");
    }
  EXPECT_TRUE(achou);
  EXPECT_EQ(id_de(b["caminhosInativos"], "slug", "erp"), erp);
  for (const auto& c : b["caminhos"]) EXPECT_NE(c["id"], erp);

  // The ERP answer makes the rule match, but its path is inactive, so the request lands in the
  // general triage.
  auto p = escrever("POST", "/api/pedidos",
                    {{"espaco", "tecnologia"},
                     {"tipo", "acesso-sistema"},
                     {"titulo", "Acesso ao ERP, caminho desativado"},
                     {"campos", {{"sistema", "ERP"}, {"para_quem", "Ana"}}}},
                    "marina.duarte");
  ASSERT_EQ(p.status, 201) << p.bruto;
  const std::string n = p.data()["pedido"]["numero"].get<std::string>().substr(4);
  EXPECT_EQ(um_texto("SELECT c.slug FROM pedidos p JOIN caminhos c ON c.id = p.caminho_id WHERE p.numero = " + n),
            "triagem-geral");

  // The type's default path deactivated: "senão".
  ASSERT_EQ(escrever("DELETE", "/api/admin/caminhos/" + sistemas).status, 200);
  b = bundle();
  // The type keeps pointing to the deactivated path; only new requests are routed around it.
  EXPECT_EQ(b["tipos"][0]["slug"], "acesso-sistema");
  EXPECT_EQ(b["tipos"][0]["caminhoPadraoId"], sistemas);
  p = escrever("POST", "/api/pedidos",
               {{"espaco", "tecnologia"},
                {"tipo", "acesso-sistema"},
                {"titulo", "Acesso ao CRM, sem caminho"},
                {"campos", {{"sistema", "CRM"}, {"para_quem", "Ana"}}}},
               "marina.duarte");
  ASSERT_EQ(p.status, 201) << p.bruto;
  EXPECT_EQ(p.data()["rota"]["origem"], "senao");
  EXPECT_EQ(p.data()["rota"]["caminho"]["slug"], "triagem-geral");

  // Sistemas had an active child (the legacy path is inactive already): none was left hanging.
  for (const auto& c : b["caminhos"]) {
    // Roots have no parent. Every other active path must hang from something other than Sistemas.
    if (c["paiId"].is_null()) continue;
    EXPECT_NE(c["paiId"], sistemas) << c.dump();
  }
  // Reactivated, it comes back at the root, at the end.
  auto r = escrever("PATCH", "/api/admin/caminhos/" + erp, {{"ativo", true}});
  ASSERT_EQ(r.status, 200) << r.bruto;
  EXPECT_TRUE(r.data()["ativo"].get<bool>());
  EXPECT_TRUE(r.data()["paiId"].is_null());
  // Sitting at the root, ERP's full name loses the "Sistemas internos ›" prefix.
  EXPECT_EQ(r.data()["nomeCompleto"], "ERP");
}

// Types: created with defaults, the short form checked, deactivated out of the
// catalogue while their requests stay readable, reactivated at the end.
TEST_F(Registros, TiposFormularioEDesativacao) {
  // An empty body creates a type with the default name, no requests, and an SLA policy already
  // set.
  auto r = escrever("POST", "/api/admin/tipos");
  ASSERT_EQ(r.status, 201) << r.bruto;
  const std::string id = r.data()["id"];
  EXPECT_EQ(r.data()["nome"], "Novo tipo");
  EXPECT_EQ(r.data()["pedidos"], 0);
  EXPECT_FALSE(r.data()["politicaSlaId"].is_null());
  // Each of these PATCH bodies is refused alone: a blank name, an unknown icon, the quemPodeAbrir
  // value "setores", an inactive default path, a selection field with no options, a key starting
  // with a digit, a repeated key, the field type "hora", and the slug "x".
  const json ruins[] = {
      {{"nome", "  "}},
      {{"icone", "ph-nada"}},
      {{"quemPodeAbrir", "setores"}},
      {{"caminhoPadraoId", caminho("legado")}},
      {{"formSchema", json::parse(R"({"campos":[{"chave":"x","rotulo":"X","tipo":"selecao","opcoes":[]}]})")}},
      {{"formSchema", json::parse(R"({"campos":[{"chave":"1x","rotulo":"X","tipo":"texto"}]})")}},
      {{"formSchema",
        json::parse(
            R"({"campos":[{"chave":"a","rotulo":"A","tipo":"texto"},{"chave":"a","rotulo":"B","tipo":"texto"}]})")}},
      {{"formSchema", json::parse(R"({"campos":[{"chave":"a","rotulo":"A","tipo":"hora"}]})")}},
      {{"slug", "x"}},
  };
  for (const auto& c : ruins) EXPECT_EQ(escrever("PATCH", "/api/admin/tipos/" + id, c).status, 400) << c.dump();
  // Labels and options are trimmed on save, and the stored field gains an empty placeholder, as
  // the exact match below requires.
  r = escrever(
      "PATCH", "/api/admin/tipos/" + id,
      {{"formSchema",
        json::parse(
            R"({"campos":[{"chave":"sistema_afetado","rotulo":" Sistema afetado ","tipo":"selecao","obrigatorio":true,"opcoes":["A"," B "]}]})")}});
  ASSERT_EQ(r.status, 200) << r.bruto;
  EXPECT_EQ(
      r.data()["formSchema"],
      json::parse(
          R"({"campos":[{"chave":"sistema_afetado","rotulo":"Sistema afetado","tipo":"selecao","obrigatorio":true,"opcoes":["A","B"],"placeholder":""}]})"));
  const std::string slug = r.data()["slug"];
  // The requester's catalogue shows the new type with the saved field first.
  auto cat = s().get("/api/catalogo?espaco=tecnologia", tk("marina.duarte")).data();
  bool visto = false;
  for (const auto& t : cat["tipos"])
    if (t["slug"] == slug) visto = t["campos"][0]["chave"] == "sistema_afetado";
  EXPECT_TRUE(visto);
  auto p = escrever("POST", "/api/pedidos",
                    {{"espaco", "tecnologia"},
                     {"tipo", slug},
                     {"titulo", "Antes de desativar"},
                     {"campos", {{"sistema_afetado", "B"}}}},
                    "marina.duarte");
  ASSERT_EQ(p.status, 201) << p.bruto;
  const std::string numero = p.data()["pedido"]["numero"];

  // DELETE deactivates the type: it leaves the catalogue and new requests for it are refused
  // (400), yet its existing request still opens.
  ASSERT_EQ(escrever("DELETE", "/api/admin/tipos/" + id).status, 200);
  cat = s().get("/api/catalogo?espaco=tecnologia", tk("marina.duarte")).data();
  for (const auto& t : cat["tipos"]) EXPECT_NE(t["slug"], slug);
  auto velho = s().get("/api/pedidos/" + numero, tk("marina.duarte"));
  EXPECT_EQ(velho.status, 200) << velho.bruto;
  EXPECT_EQ(escrever("POST", "/api/pedidos", {{"espaco", "tecnologia"}, {"tipo", slug}, {"titulo", "Depois"}},
                     "marina.duarte")
                .status,
            400);
  auto b = bundle();
  int64_t n = 0;
  // The inactive type keeps its request count of one, and the active types stay numbered densely
  // from 1.
  for (const auto& t : b["tipos"]) {
    if (t["id"] == id) {
      EXPECT_FALSE(t["ativo"].get<bool>());
      EXPECT_EQ(t["pedidos"], 1);
    }
    if (t["ativo"].get<bool>()) {
      EXPECT_EQ(t["posicao"], ++n);
    }
  }
  // Reactivation puts the type after the last active one, at n + 1.
  r = escrever("PATCH", "/api/admin/tipos/" + id, {{"ativo", true}});
  ASSERT_EQ(r.status, 200) << r.bruto;
  EXPECT_EQ(r.data()["posicao"], n + 1);
}

// Rules: the fixed one only changes its path and never leaves; a floor above
// the ceiling is refused; the readable text names types and fields.
TEST_F(Registros, RegrasFixaPisoTetoEDescricao) {
  auto b = bundle();
  std::string fixa;
  for (const auto& x : b["regras"])
    if (x["fixa"].get<bool>()) fixa = x["id"];
  ASSERT_FALSE(fixa.empty());
  EXPECT_EQ(b["regras"].back()["id"], fixa);
  // The fixed rule can be neither deleted nor given a condition; only its path may change.
  EXPECT_EQ(escrever("DELETE", "/api/admin/regras/" + fixa).status, 400);
  EXPECT_EQ(escrever("PATCH", "/api/admin/regras/" + fixa, {{"quando", json::parse(R"({"==":[1,1]})")}}).status, 400);
  EXPECT_EQ(escrever("PATCH", "/api/admin/regras/" + fixa, {{"caminhoId", caminho("suporte")}}).status, 200);

  auto r = escrever(
      "POST", "/api/admin/regras",
      {{"quando",
        json::parse(
            R"({"and":[{"==":[{"var":"tipo"},"acesso-sistema"]},{"in":[{"var":"campos.sistema"},["ERP","BI"]]}]})")}});
  ASSERT_EQ(r.status, 201) << r.bruto;
  const std::string id = r.data()["id"];
  // The readable text uses the type's display name and the field's label instead of the slug and
  // key, and it lists the set's values in order.
  EXPECT_EQ(r.data()["descricao"], "Tipo é \"Acesso a sistema\" e Sistema é um de \"ERP\", \"BI\"");
  b = bundle();
  EXPECT_EQ(b["regras"].back()["id"], fixa);
  // A new rule is placed just before the fixed rule.
  EXPECT_EQ(b["regras"][b["regras"].size() - 2]["id"], id);
  // An unknown operator and a condition that is an array are both refused.
  EXPECT_EQ(escrever("PATCH", "/api/admin/regras/" + id, {{"quando", json::parse(R"({"regex":["a"]})")}}).status, 400);
  EXPECT_EQ(escrever("PATCH", "/api/admin/regras/" + id, {{"quando", json::array()}}).status, 400);
  // A condition that would join the request's text with itself 300 times at every new request.
  json juntar = json::array();
  // 300 copies of the text variable joined by cat are refused with a size message. Trimmed to two
  // copies below, the same shape is accepted.
  for (int i = 0; i < 300; ++i) juntar.push_back({{"var", "texto"}});
  r = escrever("PATCH", "/api/admin/regras/" + id, {{"quando", {{"in", {"x", {{"cat", juntar}}}}}}});
  EXPECT_EQ(r.status, 400) << r.bruto;
  if (r.status == 400)
    EXPECT_EQ(r.message(),
              "A condição monta valores grandes demais para avaliar a cada pedido. Simplifique a condição.");
  juntar.erase(juntar.begin() + 2, juntar.end());
  r = escrever("PATCH", "/api/admin/regras/" + id, {{"quando", {{"in", {"x", {{"cat", juntar}}}}}}});
  EXPECT_EQ(r.status, 200) << r.bruto;
  // An inactive path cannot be the target of a rule.
  EXPECT_EQ(escrever("PATCH", "/api/admin/regras/" + id, {{"caminhoId", caminho("legado")}}).status, 400);
  // With a ceiling of P3, a P2 floor would sit above it and is refused; a floor equal to the
  // ceiling is allowed.
  ASSERT_EQ(escrever("PATCH", "/api/admin/regras/" + id, {{"prioridadeMaxima", "P3"}}).status, 200);
  r = escrever("PATCH", "/api/admin/regras/" + id, {{"prioridadeMinima", "P2"}});
  EXPECT_EQ(r.status, 400) << r.bruto;
  r = escrever("PATCH", "/api/admin/regras/" + id, {{"prioridadeMinima", "P3"}});
  ASSERT_EQ(r.status, 200) << r.bruto;
  r = escrever("PATCH", "/api/admin/regras/" + id, {{"exigeAprovacao", false}});
  ASSERT_EQ(r.status, 200) << r.bruto;
  // Setting exigeAprovacao to false clears it, so the answer shows null, not false.
  EXPECT_TRUE(r.data()["exigeAprovacao"].is_null());
  // Someone else's workspace is not reachable by id.
  EXPECT_EQ(escrever("PATCH", "/api/admin/regras/" + id, {{"labels", {"x"}}}, "helena.souza").status, 404);
}

// The path editor chooses the destination from the tracker cache: only what
// the cache holds is accepted, and the team's key follows the team.
TEST_F(Registros, DestinoDoCaminhoVemDoCacheDoCirrano) {
  // The cache lists this workspace's teams, the first with key SUP. Another model name is refused,
  // the triager gets 403, and the other workspace's admin gets an empty list.
  auto times = s().get("/api/admin/cirrano/cache?model=team", tk("beatriz.lima"));
  ASSERT_EQ(times.status, 200) << times.bruto;
  ASSERT_GE(times.data().size(), 2u);
  EXPECT_EQ(times.data()[0]["data"]["key"], "SUP");
  EXPECT_EQ(s().get("/api/admin/cirrano/cache?model=labels", tk("beatriz.lima")).status, 400);
  EXPECT_EQ(s().get("/api/admin/cirrano/cache?model=team", tk("diego.carvalho")).status, 403);
  // Serviços Gerais keeps an internal queue: no cache.
  EXPECT_EQ(s().get("/api/admin/cirrano/cache?model=team", tk("helena.souza")).data().size(), 0u);

  const std::string dados = caminho("dados");
  // Team and project ids absent from the cache are refused, as are a WIP limit of 51 and the entry
  // state "doing".
  EXPECT_EQ(escrever("PATCH", "/api/admin/caminhos/" + dados, {{"cirranoTeamId", "team-nada"}}).status, 400);
  EXPECT_EQ(escrever("PATCH", "/api/admin/caminhos/" + dados, {{"cirranoProjectId", "proj-nada"}}).status, 400);
  EXPECT_EQ(escrever("PATCH", "/api/admin/caminhos/" + dados, {{"limiteWip", 51}}).status, 400);
  EXPECT_EQ(escrever("PATCH", "/api/admin/caminhos/" + dados, {{"estadoEntrada", "doing"}}).status, 400);
  // Choosing a team from the cache also copies its key, INF, into the path's team key.
  auto r = escrever("PATCH", "/api/admin/caminhos/" + dados, {{"cirranoTeamId", "team-inf"}});
  ASSERT_EQ(r.status, 200) << r.bruto;
  EXPECT_EQ(r.data()["cirrano"]["teamId"], "team-inf");
  EXPECT_EQ(r.data()["cirrano"]["teamKey"], "INF");
  EXPECT_EQ(r.data()["timeKey"], "INF");
  // Labels are trimmed and repeats are dropped, keeping the order in which they first appear.
  r = escrever("PATCH", "/api/admin/caminhos/" + dados, {{"labels", {" bi ", "bi", "relatorios"}}});
  ASSERT_EQ(r.status, 200) << r.bruto;
  EXPECT_EQ(r.data()["labels"], json::parse(R"(["bi","relatorios"])"));
  EXPECT_EQ(escrever("POST", "/api/admin/cirrano/cache/atualizar").status, 200);
}

// Every route of the three registers and the tracker cache: a person who does
// not administer the workspace in view is refused before anything is read or
// written, and a record of another workspace is not found even by its admin.
TEST_F(Registros, SoOAdminDoEspacoMexeNosRegistros) {
  // A snapshot of the lists, and one id from each register, taken before any refused call.
  const auto antes = bundle();
  const std::string t = antes["tipos"][0]["id"];
  const std::string c = antes["caminhos"][0]["id"];
  const std::string r = antes["regras"][0]["id"];
  struct Chamada {
    std::string metodo, caminho;
    json corpo;
  };
  const std::vector<Chamada> chamadas = {
      {"POST", "/api/admin/tipos", json::object()},
      {"POST", "/api/admin/tipos/reordenar", {{"ids", json::array()}}},
      {"PATCH", "/api/admin/tipos/" + t, {{"nome", "X"}}},
      {"DELETE", "/api/admin/tipos/" + t, json::object()},
      {"POST", "/api/admin/caminhos", json::object()},
      {"POST", "/api/admin/caminhos/reordenar", {{"ids", json::array()}}},
      {"PATCH", "/api/admin/caminhos/" + c, {{"nome", "X"}}},
      {"DELETE", "/api/admin/caminhos/" + c, json::object()},
      {"POST", "/api/admin/regras", json::object()},
      {"POST", "/api/admin/regras/reordenar", {{"ids", json::array()}}},
      {"PATCH", "/api/admin/regras/" + r, {{"labels", {"x"}}}},
      {"DELETE", "/api/admin/regras/" + r, json::object()},
      {"GET", "/api/admin/cirrano/cache?model=team", nullptr},
      {"POST", "/api/admin/cirrano/cache/atualizar", json::object()},
  };
  // A requester, a triager, a manager, and the admin of another workspace asking for this one.
  for (const std::string quem : {"marina.duarte", "diego.carvalho", "fernanda.costa", "helena.souza"})
    for (const auto& ch : chamadas) {
      // Only the other workspace's admin adds espaco=tecnologia, joined with ? or & depending on
      // whether the route already has a query, so that person's refusal is about this workspace.
      const std::string alvo =
          ch.caminho + (quem == "helena.souza"
                            ? (ch.caminho.find('?') == std::string::npos ? "?" : "&") + std::string("espaco=tecnologia")
                            : "");
      // GET goes through get; every other method goes through escrever, each call with a new key.
      Resp resp = ch.metodo == "GET" ? s().get(alvo, tk(quem)) : escrever(ch.metodo, alvo, ch.corpo, quem);
      EXPECT_EQ(resp.status, 403) << quem << " " << ch.metodo << " " << alvo << " " << resp.bruto;
      EXPECT_EQ(resp.message(), "Só o admin do espaço mexe na configuração.") << quem << " " << alvo;
    }
  const auto depois = bundle();
  // No list changed, so none of the refused calls wrote anything.
  for (const char* lista : {"tipos", "caminhos", "caminhosInativos", "regras"})
    EXPECT_EQ(depois[lista], antes[lista]) << lista;
  // cache_ja still reads 0 for tecnologia, so the refused refresh never ran.
  EXPECT_EQ(um_texto("SELECT cache_ja FROM cirrano_integracao WHERE espaco_id = (SELECT id FROM espacos WHERE slug = "
                     "'tecnologia')"),
            "0");

  // Tecnologia's records from Serviços Gerais, by its own admin: not found.
  for (const auto& ch : chamadas) {
    // Keeps only routes on a single record: the collection routes lack the trailing slash of these
    // prefixes. Reordering also matches a prefix, so it is skipped separately.
    if (ch.caminho.find("/api/admin/tipos/") != 0 && ch.caminho.find("/api/admin/caminhos/") != 0 &&
        ch.caminho.find("/api/admin/regras/") != 0)
      continue;
    if (ch.caminho.ends_with("/reordenar")) continue;
    // Without espaco the call stays in Serviços Gerais, where these tecnologia ids do not exist.
    Resp resp = escrever(ch.metodo, ch.caminho, ch.corpo, "helena.souza");
    EXPECT_EQ(resp.status, 404) << ch.metodo << " " << ch.caminho << " " << resp.bruto;
    EXPECT_EQ(resp.code(), "NOT_FOUND");
  }
  // The DELETE sent from there did not deactivate the tecnologia type.
  EXPECT_EQ(bundle()["tipos"], antes["tipos"]);
}
