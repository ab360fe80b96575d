// The bridge's argument check (text message, body never runs) and where each
// command runs.
#include "comandos/comandos.hpp"
#include "comandos/despachante.hpp"
#include "lib/estado.hpp"
#include "vorta/json.hpp"

#include <gtest/gtest.h>

#include <map>

using namespace velunda;

namespace {

const Chamador kPrincipal{"main", "vorta://localhost/index.html"};

}  // namespace

TEST(Argumentos, Tabela) {
  int corpos = 0;
  Comando teste{"teste",
                {{"a", TipoArg::Texto}, {"b", TipoArg::TextoOuNulo}, {"c", TipoArg::Qualquer}},
                Onde::Principal,
                [&](Estado&, const Chamador&, const Json& args) -> Resultado<Json> {
                  ++corpos;
                  return args;
                }};
  Estado estado;
  Despachante d(estado, {teste}, [](std::function<void()> f) { f(); });

  struct Caso {
    Json args;
    const char* texto;  // expected text message, nullptr = the body runs
  } casos[] = {
      {{{"a", "x"}}, nullptr},
      {{{"a", "x"}, {"b", nullptr}, {"c", nullptr}}, nullptr},
      {{{"a", ""}, {"b", "y"}, {"c", {1, 2}}, {"extra", true}}, nullptr},
      {Json::object(), "invalid args `a` for command `teste`: command teste missing required key a"},
      {nullptr, "invalid args `a` for command `teste`: command teste missing required key a"},
      {{{"a", nullptr}}, "invalid args `a` for command `teste`: expected a string"},
      {{{"a", 1}}, "invalid args `a` for command `teste`: expected a string"},
      {{{"a", {{"x", 1}}}}, "invalid args `a` for command `teste`: expected a string"},
      {{{"a", "x"}, {"b", 3}}, "invalid args `b` for command `teste`: expected a string or null"},
      {{{"a", "x"}, {"b", false}}, "invalid args `b` for command `teste`: expected a string or null"},
      {Json::array({"x"}), "invalid args for command teste: expected an object"},
      {"a", "invalid args for command teste: expected an object"},
  };
  for (const auto& c : casos) {
    const int antes = corpos;
    Resposta saida{Resposta::Tipo::Erro, nullptr, {}};
    d.invocar("teste", c.args, kPrincipal, [&](Resposta r) { saida = std::move(r); });
    if (c.texto) {
      EXPECT_EQ(saida.tipo, Resposta::Tipo::Texto) << c.args.dump();
      EXPECT_EQ(saida.texto, c.texto) << c.args.dump();
      EXPECT_EQ(corpos, antes) << "body ran for " << c.args.dump();
    } else {
      EXPECT_EQ(saida.tipo, Resposta::Tipo::Ok) << c.args.dump() << " " << saida.texto;
      EXPECT_EQ(corpos, antes + 1);
    }
  }

  Resposta saida{Resposta::Tipo::Ok, nullptr, {}};
  d.invocar("nao_existe", Json::object(), kPrincipal, [&](Resposta r) { saida = std::move(r); });
  EXPECT_EQ(saida.tipo, Resposta::Tipo::Texto);
  EXPECT_EQ(saida.texto, "command nao_existe not found");
}

TEST(Argumentos, ComandosReaisRecusamArgumentosErrados) {
  Estado estado;
  Despachante d(estado, comandos::todos(), [](std::function<void()> f) { f(); });
  struct Caso {
    const char* nome;
    Json args;
  } casos[] = {
      {"api_request", {{"path", "/api/me"}, {"body", nullptr}, {"idempotencyKey", nullptr}}},
      {"api_request", {{"method", 1}, {"path", "/api/me"}}},
      {"api_request", {{"method", "GET"}, {"path", nullptr}}},
      {"api_request", {{"method", "GET"}, {"path", "/api/me"}, {"idempotencyKey", 7}}},
      {"auth_solicitar_codigo", Json::object()},
      {"auth_verificar", {{"email", "a@b.c"}}},
      {"auth_verificar", {{"email", "a@b.c"}, {"codigo", 123456}}},
      {"auth_dev_entrar", {{"email", true}}},
      {"abrir_link", Json::object()},
      {"abrir_link", {{"url", nullptr}}},
  };
  for (const auto& c : casos) {
    Resposta saida{Resposta::Tipo::Ok, nullptr, {}};
    // A foreign caller: were the body to run, the gate would answer instead.
    d.invocar(c.nome, c.args, {"outra", std::nullopt}, [&](Resposta r) { saida = std::move(r); });
    EXPECT_EQ(saida.tipo, Resposta::Tipo::Texto) << c.nome << " " << c.args.dump();
    EXPECT_NE(saida.texto.find(std::string("for command `") + c.nome + "`"), std::string::npos) << saida.texto;
  }
}

TEST(Argumentos, OndeCadaComandoRoda) {
  const std::map<std::string, Onde> esperado{
      {"api_request", Onde::Trabalhador},
      {"auth_solicitar_codigo", Onde::Trabalhador},
      {"auth_verificar", Onde::Trabalhador},
      {"auth_dev_entrar", Onde::Trabalhador},
      {"auth_sair", Onde::Trabalhador},
      {"auth_status", Onde::Trabalhador},
      {"app_info", Onde::Principal},
      {"atualizacao_status", Onde::Principal},
      {"atualizacao_reiniciar", Onde::Principal},
      {"abrir_link", Onde::Principal},
  };
  for (const auto& c : comandos::todos()) EXPECT_EQ(c.onde, esperado.at(c.nome)) << c.nome;

  // The dispatcher hands worker commands to the pool and runs the others at once.
  Estado estado;
  int agendados = 0;
  Despachante d(estado, comandos::todos(), [&](std::function<void()>) { ++agendados; });
  bool respondeu = false;
  d.invocar("auth_status", Json::object(), kPrincipal, [&](Resposta) { respondeu = true; });
  EXPECT_EQ(agendados, 1);
  EXPECT_FALSE(respondeu);
  d.invocar("app_info", Json::object(), {"outra", std::nullopt}, [&](Resposta) { respondeu = true; });
  EXPECT_EQ(agendados, 1);
  EXPECT_TRUE(respondeu);
}

// Every JSON text from outside is read with a bound on nesting: a deeper one
// is refused as a whole, whatever it nests and wherever.
TEST(Argumentos, JsonComProfundidadeLimitada) {
  auto aninhado = [](std::size_t n, const std::string& abre, const std::string& fecha) {
    std::string t;
    for (std::size_t i = 0; i < n; ++i) t += abre;
    for (std::size_t i = 0; i < n; ++i) t += fecha;
    return t;
  };
  using vorta::FalhaJson;
  struct Caso {
    std::string texto;
    FalhaJson falha;
  } casos[] = {
      {aninhado(128, "[", "]"), FalhaJson::Nenhuma},
      {aninhado(129, "[", "]"), FalhaJson::FundoDemais},
      {"[" + aninhado(128, "{\"a\":", "}") + "]", FalhaJson::FundoDemais},
      {"{\"a\":" + aninhado(127, "[", "]") + "}", FalhaJson::Nenhuma},
      {"{\"a\":" + aninhado(100'000, "[", "]") + "}", FalhaJson::FundoDemais},
      {"\"" + std::string(1000, '[') + "\"", FalhaJson::Nenhuma},  // brackets inside a string
      {std::string(1000, '['), FalhaJson::FundoDemais},            // refused before the end
      {aninhado(50, "[", "]") + "x", FalhaJson::Invalido},
      {"", FalhaJson::Invalido},
  };
  for (const auto& c : casos) {
    FalhaJson f = FalhaJson::Nenhuma;
    const Json j = vorta::lerJson<Json>(c.texto, &f);
    EXPECT_EQ(f, c.falha) << c.texto.substr(0, 40);
    EXPECT_EQ(j.is_discarded(), c.falha != FalhaJson::Nenhuma) << c.texto.substr(0, 40);
    if (c.falha == FalhaJson::Nenhuma) {
      EXPECT_EQ(j.dump(), Json::parse(c.texto).dump());
    }
  }
}
