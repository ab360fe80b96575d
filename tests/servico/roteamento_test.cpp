/*
 * Tests the condition evaluator and the router built on it. avaliarJsonLogic evaluates a rule's
 * JSON condition against the request's variables, and validarJsonLogic rejects malformed
 * conditions up front. rotear walks the rules from regras() by order and skips any rule whose
 * evaluation throws. If no rule matches, it uses the type's default path and then the fixed rule.
 * The matching rule can also adjust the level, require approval, auto-accept and add labels.
 * Evaluation has a budget, descreverCondicao renders simple conditions as text, and a set of
 * active paths steers away from deactivated ones.
 */
#include <gtest/gtest.h>

#include "dominio/jsonlogic.hpp"
#include "dominio/roteamento.hpp"

using namespace servico::dominio;
using nlohmann::json;

TEST(JsonLogic, OperadoresEmTabela) {
  const json dados = {{"tipo", "acesso"},
                      {"urgencia", "parado"},
                      {"confidencial", false},
                      {"campos", {{"valor", "1500"}, {"sistema", "erp-financeiro"}, {"vazio", ""}}}};
  struct Caso {
    const char* regra;
    bool esperado;
  };
  // campos.valor is the string "1500": loose == and >= convert it, while === and !== also compare
  // types, so "1500" is not 1500. "in" over a list tests membership; over a string it is a
  // case-sensitive substring test, false for an absent field. ">=" on non-numeric text is false,
  // var accepts a [path, default] pair, and "<" with three operands checks 1 < 1500 < 2000.
  const Caso casos[] = {
      {R"({"==": [{"var": "tipo"}, "acesso"]})", true},
      {R"({"==": ["acesso", {"var": "tipo"}]})", true},
      {R"({"===": [{"var": "tipo"}, "acesso"]})", true},
      {R"({"!=": [{"var": "tipo"}, "acesso"]})", false},
      {R"({"==": [{"var": "campos.valor"}, 1500]})", true},
      {R"({"===": [{"var": "campos.valor"}, 1500]})", false},
      {R"({"!==": [{"var": "campos.valor"}, 1500]})", true},
      {R"({"in": [{"var": "urgencia"}, ["parado", "contorno"]]})", true},
      {R"({"in": [{"var": "urgencia"}, ["esperar"]]})", false},
      {R"({"in": ["erp", {"var": "campos.sistema"}]})", true},
      {R"({"in": ["ERP", {"var": "campos.sistema"}]})", false},
      {R"({"in": ["erp", {"var": "campos.nada"}]})", false},
      {R"({">=": [{"var": "campos.valor"}, 1000]})", true},
      {R"({"<=": [{"var": "campos.valor"}, 1000]})", false},
      {R"({">=": [{"var": "campos.sistema"}, 1]})", false},
      {R"({"!!": [{"var": "campos.valor"}]})", true},
      {R"({"!!": [{"var": "campos.vazio"}]})", false},
      {R"({"!": [{"var": "campos.nada"}]})", true},
      {R"({"!": {"var": "campos.valor"}})", false},
      {R"({"==": [{"var": "confidencial"}, false]})", true},
      {R"({"and": [{"==": [{"var": "tipo"}, "acesso"]}, {"in": [{"var": "urgencia"}, ["parado"]]}]})", true},
      {R"({"and": [{"==": [{"var": "tipo"}, "acesso"]}, {"==": [{"var": "urgencia"}, "esperar"]}]})", false},
      {R"({"or": [{"==": [{"var": "tipo"}, "x"]}, {"==": [{"var": "urgencia"}, "parado"]}]})", true},
      {R"({"==": [{"var": ["campos.nada", "padrao"]}, "padrao"]})", true},
      {R"({"if": [{"==": [{"var": "tipo"}, "x"]}, false, true]})", true},
      {R"({"<": [1, {"var": "campos.valor"}, 2000]})", true},
  };
  // verdadeiro reduces the evaluated result to its truth value, so the cases check truthiness, not
  // the raw result.
  for (const auto& c : casos)
    EXPECT_EQ(verdadeiro(avaliarJsonLogic(json::parse(c.regra), dados)), c.esperado) << c.regra;
  // "x" is absent and "campos.vazio" holds "", so both are returned: an empty string counts as
  // missing, while "tipo" has a value and is left out.
  EXPECT_EQ(avaliarJsonLogic(json::parse(R"({"missing": ["campos.vazio", "tipo", "x"]})"), dados),
            json::parse(R"(["campos.vazio", "x"])"));
  // An unknown operator fails at evaluation with ErroJsonLogic rather than yielding false.
  EXPECT_THROW(avaliarJsonLogic(json::parse(R"({"regex": ["a", "b"]})"), dados), ErroJsonLogic);
  // Validation descends into operands, so an unknown operator nested inside "and" is rejected
  // before any rule runs.
  EXPECT_THROW(validarJsonLogic(json::parse(R"({"and": [{"xyz": 1}]})")), ErroJsonLogic);
  // An operation object must hold a single operator key.
  EXPECT_THROW(validarJsonLogic(json::parse(R"({"==": [1, 1], "!=": [1, 2]})")), ErroJsonLogic);
  // A reference to a field the request may lack is valid, because only structure is validated.
  EXPECT_NO_THROW(validarJsonLogic(json::parse(R"({"or": [{"!!": [{"var": "campos.a"}]}]})")));
}

namespace {
// Returns a fresh rule set on each call, so a test can append rules without affecting others.
std::vector<Regra> regras() {
  std::vector<Regra> r;
  Regra senao;
  senao.id = "senao";
  senao.ordem = 99;
  senao.fixa = true;
  senao.caminhoId = "c-triagem";
  r.push_back(senao);  // out of order on purpose: the fixed rule must stay last
  Regra quebrada;
  quebrada.id = "quebrada";
  quebrada.ordem = 0;
  // This rule has the lowest order, so it is evaluated first. Its unknown operator throws, so the
  // router must skip it, and c-nunca appears in no expected result.
  quebrada.quando = {{"regex", {1}}};
  quebrada.caminhoId = "c-nunca";
  r.push_back(quebrada);
  Regra acesso;
  acesso.id = "acesso";
  acesso.ordem = 1;
  acesso.quando = json::parse(
      R"({"and": [{"==": [{"var": "tipo"}, "acesso"]}, {"in": [{"var": "urgencia"}, ["parado", "contorno"]]}]})");
  acesso.caminhoId = "c-acesso";
  // Floor: in the cases below, P3 rises to P2 while P1 stays P1.
  acesso.prioridadeMinima = "P2";
  acesso.labels = {"acesso-urgente"};
  r.push_back(acesso);
  Regra compra;
  compra.id = "compra";
  compra.ordem = 2;
  compra.quando = json::parse(R"({">=": [{"var": "campos.valor"}, 1000]})");
  compra.caminhoId = "c-compras";
  compra.exigeAprovacao = true;
  r.push_back(compra);
  Regra erp;
  erp.id = "erp";
  erp.ordem = 3;
  erp.quando = json::parse(R"({"in": ["erp", {"var": "campos.sistema"}]})");
  erp.caminhoId = "c-erp";
  // Ceiling: P1 is lowered to P3.
  erp.prioridadeMaxima = "P3";
  erp.aceiteAutomatico = true;
  r.push_back(erp);
  Regra anexo;
  anexo.id = "anexo";
  anexo.ordem = 4;
  anexo.quando = json::parse(R"({"!!": [{"var": "campos.anexo"}]})");
  anexo.caminhoId = "c-anexo";
  r.push_back(anexo);
  Regra conf;
  conf.id = "conf";
  conf.ordem = 5;
  conf.quando = json::parse(R"({"==": [{"var": "confidencial"}, true]})");
  conf.caminhoId = "c-conf";
  r.push_back(conf);
  return r;
}
}  // namespace

TEST(Roteamento, PrimeiraRegraQueCasaEmTabela) {
  struct Caso {
    const char* nome;
    std::string tipo, urgencia;
    bool confidencial;
    json campos;
    bool tipoComCaminho, tipoExigeAprovacao;
    std::string nivel;
    std::string caminho, origem, nivelFinal;
    bool aprovacao, aceite;
  };
  // A matching rule beats the type default: "regra com piso" has a type path yet lands on
  // c-acesso. When nothing matches, the type default applies, else the fixed rule. "999" fails ">=
  // 1000", and approval comes from the rule or the type.
  const Caso casos[] = {
      {"regra com piso", "acesso", "parado", false, json::object(), true, false, "P3", "c-acesso", "regra", "P2", false,
       false},
      {"piso não rebaixa", "acesso", "parado", false, json::object(), true, false, "P1", "c-acesso", "regra", "P1",
       false, false},
      {"caminho padrão do tipo", "acesso", "esperar", false, json::object(), true, false, "P4", "c-tipo", "tipo", "P4",
       false, false},
      {"senão", "acesso", "esperar", false, json::object(), false, false, "P4", "c-triagem", "senao", "P4", false,
       false},
      {"número em texto",
       "compra",
       "esperar",
       false,
       {{"valor", "1500"}},
       true,
       false,
       "P3",
       "c-compras",
       "regra",
       "P3",
       true,
       false},
      {"abaixo do limite",
       "compra",
       "esperar",
       false,
       {{"valor", "999"}},
       false,
       false,
       "P3",
       "c-triagem",
       "senao",
       "P3",
       false,
       false},
      {"contém com teto",
       "outro",
       "parado",
       false,
       {{"sistema", "erp-financeiro"}},
       false,
       false,
       "P1",
       "c-erp",
       "regra",
       "P3",
       false,
       true},
      {"vazio não está preenchido",
       "outro",
       "parado",
       false,
       {{"anexo", ""}},
       false,
       false,
       "P3",
       "c-triagem",
       "senao",
       "P3",
       false,
       false},
      {"preenchido",
       "outro",
       "parado",
       false,
       {{"anexo", "x.pdf"}},
       false,
       false,
       "P3",
       "c-anexo",
       "regra",
       "P3",
       false,
       false},
      {"confidencial", "outro", "parado", true, json::object(), false, false, "P3", "c-conf", "regra", "P3", false,
       false},
      {"tipo exige aprovação", "outro", "parado", false, json::object(), true, true, "P3", "c-tipo", "tipo", "P3", true,
       false},
  };
  for (const auto& c : casos) {
    TipoParaRota t;
    t.slug = c.tipo;
    // Without a default path, unmatched requests fall to the fixed rule.
    if (c.tipoComCaminho) t.caminhoPadraoId = "c-tipo";
    t.exigeAprovacao = c.tipoExigeAprovacao;
    // variaveisDoPedido builds the variables the conditions read (tipo, urgencia, confidencial and
    // campos.*). c.nivel is the incoming level that floors and ceilings adjust.
    const auto r = rotear(
        regras(), t, variaveisDoPedido(c.tipo, "setor", c.urgencia, "Financeiro", c.confidencial, c.campos), c.nivel);
    EXPECT_EQ(r.caminhoId, c.caminho) << c.nome;
    EXPECT_EQ(r.origem, c.origem) << c.nome;
    EXPECT_EQ(r.nivel, c.nivelFinal) << c.nome;
    EXPECT_EQ(r.exigeAprovacao, c.aprovacao) << c.nome;
    EXPECT_EQ(r.aceiteAutomatico, c.aceite) << c.nome;
  }
  // The result also reports the matching rule's id and its labels.
  const auto r = rotear(regras(), {"acesso", {}, false, false},
                        variaveisDoPedido("acesso", "setor", "parado", "", false, {}), "P3");
  EXPECT_EQ(r.labels, std::vector<std::string>{"acesso-urgente"});
  EXPECT_EQ(r.regraId, "acesso");
}

// A condition runs at every new request: what one evaluation may build is
// bounded, and only what it builds counts (reading the request's text costs nothing).
TEST(JsonLogic, AvaliacaoTemOrcamento) {
  // One MiB of letters and then " vpn", so only a search that reaches the end finds the word.
  const json dados = {{"tipo", "acesso"}, {"texto", std::string(1 << 20, 'a') + " vpn"}};
  json juntar = json::array(), procurar = json::array(), comparar = json::array();
  // Concatenating juntar would build about 300 MiB. procurar makes 300 failing searches over the
  // text and one final search that succeeds.
  for (int i = 0; i < 300; ++i) {
    juntar.push_back({{"var", "texto"}});
    procurar.push_back({{"in", {"palavra" + std::to_string(i), {{"var", "texto"}}}}});
  }
  procurar.push_back({{"in", {"vpn", {{"var", "texto"}}}}});
  // Because every comparison is false, "or" must evaluate all 8000 of them, so this exhausts the
  // budget by step count rather than by size.
  for (int i = 0; i < 8000; ++i) comparar.push_back({{"==", {1, 2}}});
  const json cat = {{"in", {"x", {{"cat", juntar}}}}};
  EXPECT_THROW(avaliarJsonLogic(cat, dados), ErroJsonLogic);
  EXPECT_THROW(avaliarJsonLogic({{"or", comparar}}, dados), ErroJsonLogic);
  // Searching reads the large text without building anything, so 301 searches stay within the
  // budget.
  EXPECT_TRUE(verdadeiro(avaliarJsonLogic({{"or", procurar}}, dados)));
  // cat turns the number 2 into text.
  EXPECT_EQ(avaliarJsonLogic(json::parse(R"({"cat": [{"var": "tipo"}, "-", 2]})"), dados), "acesso-2");

  // The rule that passes its budget is skipped like a malformed one.
  auto rs = regras();
  Regra gulosa;
  gulosa.id = "gulosa";
  // Order -1 puts this rule first. Its condition exhausts the budget, so rotear skips it as it
  // skips quebrada, and the acesso rule wins.
  gulosa.ordem = -1;
  gulosa.quando = cat;
  gulosa.caminhoId = "c-nunca";
  rs.push_back(gulosa);
  auto vars = variaveisDoPedido("acesso", "setor", "parado", "", false, {});
  vars["texto"] = dados["texto"];
  EXPECT_EQ(rotear(rs, {"acesso", {}, false, false}, vars, "P3").regraId, "acesso");
}

TEST(Roteamento, DescricaoLegivel) {
  // The test adds a display value for tipo and a label for campos.valor on top of the base
  // vocabulary, which supplies the urgency labels.
  auto v = Vocabulario::base();
  v.valores["tipo"]["acesso"] = "Acesso a sistema";
  v.rotulos["campos.valor"] = "Valor estimado";
  struct Caso {
    const char* quando;
    const char* texto;
  };
  // Operand order and strict equality read the same. Fields without a label show their path,
  // numbers use a decimal comma, true reads "sim" and a substring "in" reads "contém". An and/or
  // nested inside another, or an empty "and", falls back to the generic phrase.
  const Caso casos[] = {
      {R"({"and": [{"==": [{"var": "tipo"}, "acesso"]}, {"in": [{"var": "urgencia"}, ["parado", "contorno"]]}]})",
       "Tipo é \"Acesso a sistema\" e Urgência é um de \"Parado agora\", \"Atrapalha, tem contorno\""},
      {R"({"===": ["parado", {"var": "urgencia"}]})", "Urgência é \"Parado agora\""},
      {R"({"or": [{">=": [{"var": "campos.valor"}, 1000.5]}, {"!": [{"var": "campos.obs"}]}]})",
       "Valor estimado ≥ 1000,5 ou campos.obs está vazio"},
      {R"({"==": [{"var": "confidencial"}, true]})", "Confidencial é sim"},
      {R"({"in": ["erp", {"var": "campos.sistema"}]})", "campos.sistema contém \"erp\""},
      {R"({"or": [{"and": [{"==": [{"var": "tipo"}, "a"]}]}]})", "condição avançada em JSONLogic"},
      {R"({"and": []})", "condição avançada em JSONLogic"},
  };
  for (const auto& c : casos) EXPECT_EQ(descreverCondicao(json::parse(c.quando), v), c.texto) << c.quando;
}

// With the set of active paths: a deactivated path is never the answer.
TEST(Roteamento, CaminhoDesativadoNuncaRecebe) {
  // These are the active paths plus the general fallback c-geral. c-acesso is left out.
  CaminhosVivos vivos{{"c-tipo", "c-triagem", "c-erp", "c-compras", "c-anexo", "c-conf"}, "c-geral"};
  struct Caso {
    const char* nome;
    std::set<std::string> fora;  // removed from the active set
    std::string urgencia;
    bool tipoComCaminho;
    std::string caminho, origem, nivel;
  };
  // In the first case the acesso rule matches and still sets the origin and the P2 floor, but the
  // request lands on c-geral. With the type default off, routing falls to the fixed rule, and with
  // both off it reaches c-geral with origin "senao".
  const Caso casos[] = {
      {"regra com caminho ativo", {}, "parado", true, "c-geral", "regra", "P2"},  // c-acesso is not active
      {"caminho padrão ativo", {}, "esperar", true, "c-tipo", "tipo", "P3"},
      {"caminho padrão desativado: senão", {"c-tipo"}, "esperar", true, "c-triagem", "senao", "P3"},
      {"senão desativado: triagem geral", {"c-tipo", "c-triagem"}, "esperar", true, "c-geral", "senao", "P3"},
  };
  for (const auto& c : casos) {
    // Each case edits its own copy, so removals do not leak into later cases.
    auto v = vivos;
    for (const auto& f : c.fora) v.ativos.erase(f);
    TipoParaRota t{"acesso", {}, false, false};
    if (c.tipoComCaminho) t.caminhoPadraoId = "c-tipo";
    const auto r = rotear(regras(), t, variaveisDoPedido("acesso", "setor", c.urgencia, "", false, {}), "P3", v);
    EXPECT_EQ(r.caminhoId, c.caminho) << c.nome;
    EXPECT_EQ(r.origem, c.origem) << c.nome;
    EXPECT_EQ(r.nivel, c.nivel) << c.nome;
  }
}
