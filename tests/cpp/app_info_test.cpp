// app_info: the record, its key order and the origins without trailing "/".
#include "api/cliente.hpp"
#include "comandos/comandos.hpp"
#include "comandos/despachante.hpp"
#include "lib/estado.hpp"
#include "partida/partida.hpp"
#include "velunda/configuracao.hpp"
#include "vorta/versao.hpp"

#include <gtest/gtest.h>

#include <vector>

using namespace velunda;

namespace {

Resposta chamar(Estado& e, const std::string& nome, const Json& args, Chamador ch) {
  Despachante d(e, comandos::todos(), [](std::function<void()> f) { f(); });
  Resposta saida{Resposta::Tipo::Texto, nullptr, "sem resposta"};
  d.invocar(nome, args, std::move(ch), [&](Resposta r) { saida = std::move(r); });
  return saida;
}

}  // namespace

TEST(AppInfo, RegistroNaOrdem) {
  struct Caso {
    const char* servico;
    const char* cirrano;
    const char* api;
    const char* cirranoVisto;
  } casos[] = {
      {"https://velunda.exemplo.com/", "https://cirrano.exemplo.com/", "https://velunda.exemplo.com",
       "https://cirrano.exemplo.com"},
      {"https://localhost:8443", "https://CIRRANO.localhost:443/", "https://localhost:8443",
       "https://cirrano.localhost"},
      {"https://Ação.com.br/", "https://cirrano.ação.com.br", "https://xn--ao-siap.com.br",
       "https://cirrano.xn--ao-siap.com.br"},
  };
  for (const auto& c : casos) {
    auto o = partida::validarOrigens(c.servico, c.cirrano);
    ASSERT_TRUE(o);
    Estado e;
    e.origemServico = o->servico;
    e.origemCirrano = o->cirrano;
    auto r = chamar(e, "app_info", Json::object(), {"main", "vorta://localhost/index.html"});
    ASSERT_EQ(r.tipo, Resposta::Tipo::Ok) << r.valor.dump() << r.texto;
    std::vector<std::string> chaves;
    for (const auto& [k, v] : r.valor.items()) chaves.push_back(k);
    EXPECT_EQ(chaves, (std::vector<std::string>{"versao", "vorta", "os", "arch", "debug", "api", "cirrano"}));
    EXPECT_EQ(r.valor["versao"], "0.2.1");
    EXPECT_EQ(r.valor["vorta"], vorta::kVersao);
    EXPECT_EQ(r.valor["os"], "linux");
#if defined(__x86_64__)
    EXPECT_EQ(r.valor["arch"], "x86_64");
#endif
    EXPECT_EQ(r.valor["debug"], configuracao::kDebug);
    EXPECT_TRUE(r.valor["debug"].is_boolean());
    EXPECT_EQ(r.valor["api"], c.api);
    EXPECT_EQ(r.valor["cirrano"], c.cirranoVisto);
  }
}

TEST(AppInfo, ForaDaJanelaENegado) {
  Estado e;
  e.origemServico = *origem::Origem::analisar("https://a.com/");
  e.origemCirrano = *origem::Origem::analisar("https://b.com/");
  auto r = chamar(e, "app_info", nullptr, {"main", "https://a.com/"});
  ASSERT_EQ(r.tipo, Resposta::Tipo::Erro);
  EXPECT_EQ(r.valor.dump(),
            R"({"status":0,"code":"JANELA_NEGADA","message":"Comando disponível só na janela do aplicativo"})");
}

// Start-up reads each origin once and every part uses that value: the
// session store keeps the same origin app_info shows, also for an
// international host name.
TEST(AppInfo, MesmaOrigemNaSessaoENaPagina) {
  auto o = partida::validarOrigens("https://Ação.com.br:8443", "https://b.com/");
  ASSERT_TRUE(o);
  Estado e;
  e.origemServico = o->servico;
  e.origemCirrano = o->cirrano;
  e.cliente = api::Cliente::doPrograma(o->servico, o->cirrano, true);
  auto r = chamar(e, "app_info", Json::object(), {"main", "vorta://localhost/index.html"});
  ASSERT_EQ(r.tipo, Resposta::Tipo::Ok);
  EXPECT_EQ(r.valor["api"], "https://xn--ao-siap.com.br:8443");
  EXPECT_EQ(e.cliente->servico().texto(), r.valor["api"].get<std::string>() + "/");
  EXPECT_EQ(e.cliente->urlDeAutenticacaoFixa("/api/auth/refresh"), "https://xn--ao-siap.com.br:8443/api/auth/refresh");
}
