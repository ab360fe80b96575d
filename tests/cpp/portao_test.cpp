// The command gate, alone and in front of every registered command.
#include "comandos/comandos.hpp"
#include "comandos/despachante.hpp"
#include "lib/estado.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>

using namespace velunda;

namespace {

struct Caso {
  const char* janela;
  std::optional<std::string> url;
  bool passa;
};

const Caso kCasos[] = {
    {"main", "vorta://localhost/index.html", true},
    {"main", "vorta://localhost/", true},
    {"main", "vorta://localhost", true},
    {"main", "VORTA://LOCALHOST/index.html#/inicio", true},
    {"main", "http://vorta.localhost:1234/index.html", true},
    {"main", "https://vorta.localhost/", true},
    {"main", "http://vorta.localhost/x?y=1#z", true},
    // other labels
    {"Main", "vorta://localhost/index.html", false},
    {"main ", "vorta://localhost/index.html", false},
    {"janela2", "vorta://localhost/index.html", false},
    {"", "vorta://localhost/index.html", false},
    // other schemes and hosts
    {"main", "vorta://localhost.evil/", false},
    {"main", "vorta://evil.localhost/", false},
    {"main", "vorta://127.0.0.1/", false},
    {"main", "http://localhost/", false},
    {"main", "https://vorta.localhost.evil.com/", false},
    {"main", "https://evil.com/vorta.localhost", false},
    {"main", "ftp://vorta.localhost/", false},
    {"main", "file:///etc/passwd", false},
    {"main", "about:blank", false},
    {"main", "data:text/html,oi", false},
    {"main", "https://exemplo.com/", false},
    // unreadable or unparsable addresses
    {"main", std::nullopt, false},
    {"main", "", false},
    {"main", "vorta.localhost", false},
    {"main", "vorta://local host/", false},
    {"main", "http://[vorta.localhost/", false},
};

}  // namespace

TEST(Portao, Tabela) {
  for (const auto& c : kCasos) {
    auto r = comandos::portao({c.janela, c.url});
    EXPECT_EQ(!r.has_value(), c.passa) << c.janela << " " << c.url.value_or("<sem endereço>");
    if (r) {
      EXPECT_EQ(r->json().dump(),
                R"({"status":0,"code":"JANELA_NEGADA","message":"Comando disponível só na janela do aplicativo"})");
    }
  }
}

// Every registered command refuses a foreign caller before its body runs,
// whatever its arguments.
TEST(Portao, CadaComandoRegistradoPassaPeloPortao) {
  Estado estado;
  auto lista = comandos::todos();
  std::set<std::string> nomes;
  for (const auto& c : lista) nomes.insert(c.nome);
  EXPECT_EQ(nomes, (std::set<std::string>{"api_request", "auth_solicitar_codigo", "auth_verificar", "auth_dev_entrar",
                                          "auth_sair", "auth_status", "app_info", "atualizacao_status",
                                          "atualizacao_reiniciar", "abrir_link"}));
  EXPECT_EQ(lista.size(), 10u);

  const Json args = {{"method", "GET"},
                     {"path", "/api/me"},
                     {"body", nullptr},
                     {"idempotencyKey", nullptr},
                     {"email", "a@b.c"},
                     {"codigo", "123456"},
                     {"url", "https://exemplo.com/"}};
  for (const auto& caller : {Chamador{"outra", "vorta://localhost/index.html"},
                             Chamador{"main", "https://exemplo.com/"}, Chamador{"main", std::nullopt}}) {
    for (const auto& c : lista) {
      auto r = c.corpo(estado, caller, args);
      ASSERT_FALSE(r.ok()) << c.nome;
      EXPECT_EQ(r.erro().code, "JANELA_NEGADA") << c.nome;
      EXPECT_EQ(r.erro().status, 0);
    }
  }
}
