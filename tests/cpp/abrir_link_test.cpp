// abrir_link: the allow-list, with an opener that records what it was asked.
#include "comandos/comandos.hpp"
#include "lib/estado.hpp"
#include "vorta/links.hpp"

#include <gtest/gtest.h>

using namespace velunda;

namespace {

class AbridorGravador final : public vorta::AbridorLinks {
 public:
  bool resposta = true;
  std::vector<std::string> abertos;
  bool abrir(const std::string& url) override {
    abertos.push_back(url);
    return resposta;
  }
};

struct Fixture {
  std::shared_ptr<AbridorGravador> abridor = std::make_shared<AbridorGravador>();
  Estado estado;
  Comando cmd = comandos::abrirLink();
  Fixture() {
    estado.origemServico = *origem::Origem::analisar("https://localhost:8443/");
    estado.origemCirrano = *origem::Origem::analisar("https://cirrano.example/");
    estado.links = abridor;
  }
  Resultado<Json> abrir(const std::string& url) { return cmd.corpo(estado, {}, Json{{"url", url}}); }
};

TEST(AbrirLink, ListaDePermissao) {
  const std::string s = "https://localhost:8443";
  const std::string t = "https://cirrano.example";
  struct Caso {
    std::string url;
    std::optional<std::string> aberto;  // nullopt = LINK_NEGADO
  } casos[] = {
      // service origin: anything
      {s + "/", s + "/"},
      {s, s + "/"},
      {s + "/pedidos/PED-12?aba=historico&x=1#topo", s + "/pedidos/PED-12?aba=historico&x=1#topo"},
      {"https://LOCALHOST:8443/a", s + "/a"},
      {s + "/a/../b", s + "/b"},
      {s + "/" + std::string(2048 - s.size() - 1, 'a'), s + "/" + std::string(2048 - s.size() - 1, 'a')},
      {s + "/" + std::string(2048 - s.size(), 'a'), std::nullopt},
      {"https://localhost/x", std::nullopt},
      {"https://localhost:8444/", std::nullopt},
      {"http://localhost:8443/", std::nullopt},
      // tracker: home and task pages only
      {t + "/", t + "/"},
      {t, t + "/"},
      {"https://cirrano.example:443/", t + "/"},
      {t + "/#inicio", t + "/#inicio"},
      {t + "/issue/ABC-123", t + "/issue/ABC-123"},
      {t + "/issue/ABC-123#comentario-9", t + "/issue/ABC-123#comentario-9"},
      {t + "/issue/abc1-1", t + "/issue/abc1-1"},
      {t + "/issue/ABCDEFGHIJKL-123456789", t + "/issue/ABCDEFGHIJKL-123456789"},
      {t + "/issue/ABCDEFGHIJKLM-1", std::nullopt},
      {t + "/issue/ABC123", std::nullopt},
      {t + "/issue/ABC-1234567890", std::nullopt},
      {t + "/issue/ABC-123/", std::nullopt},
      {t + "/issue/ABC-123?foco=1", std::nullopt},
      {t + "/?", std::nullopt},
      {t + "/?x=1", std::nullopt},
      {t + "/issue/", std::nullopt},
      {t + "/issue/-1", std::nullopt},
      {t + "/issue/ABC-", std::nullopt},
      {t + "/issue/AB_C-1", std::nullopt},
      {t + "/issue/%41BC-1", std::nullopt},
      {t + "/issue/ABC-1/../../admin", std::nullopt},
      {t + "/projetos/ABC", std::nullopt},
      {"http://cirrano.example/", std::nullopt},
      // never
      {"https://usuario@localhost:8443/", std::nullopt},
      {"https://usuario:senha@localhost:8443/", std::nullopt},
      {"https://localhost:8443@evil.example/", std::nullopt},
      {"https://localhost:8443\\@evil.example/", std::nullopt},
      {"https://evil.example\\localhost:8443/", std::nullopt},
      {s + "/a b", std::nullopt},
      {s + "/a\tb", std::nullopt},
      {s + "/a\x7f", std::nullopt},
      {"mailto:alguem@localhost", std::nullopt},
      {"tel:+5571999999999", std::nullopt},
      {"file:///etc/passwd", std::nullopt},
      {"javascript:alert(1)", std::nullopt},
      {"https:///caminho", std::nullopt},
      {"ftp://localhost:8443/", std::nullopt},
      {"https://evil.example/", std::nullopt},
      {"https://cirrano.example.evil.example/", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : casos) {
    Fixture f;
    auto r = f.abrir(c.url);
    if (c.aberto) {
      ASSERT_TRUE(r.ok()) << c.url << " -> " << r.erro().code;
      EXPECT_TRUE(r.valor().is_null()) << c.url;
      EXPECT_EQ(f.abridor->abertos, std::vector<std::string>{*c.aberto}) << c.url;
    } else {
      ASSERT_FALSE(r.ok()) << c.url;
      EXPECT_EQ(r.erro().json().dump(),
                R"({"status":0,"code":"LINK_NEGADO","message":"Esse endereço não pode ser aberto pelo aplicativo"})")
          << c.url;
      EXPECT_TRUE(f.abridor->abertos.empty()) << c.url;
    }
  }
}

// An international host name is compared and opened in its ASCII form,
// however the link writes it.
TEST(AbrirLink, NomeInternacionalNaFormaAscii) {
  Fixture f;
  f.estado.origemCirrano = *origem::Origem::analisar("https://tarefas.ação.example/");
  struct Caso {
    std::string url;
    std::optional<std::string> aberto;
  } casos[] = {
      {"https://tarefas.ação.example/issue/AB-1", "https://tarefas.xn--ao-siap.example/issue/AB-1"},
      {"https://TAREFAS.AÇÃO.example/", "https://tarefas.xn--ao-siap.example/"},
      {"https://tarefas.xn--ao-siap.example/issue/AB-1", "https://tarefas.xn--ao-siap.example/issue/AB-1"},
      {"https://tarefas.acao.example/", std::nullopt},
      {"https://tarefas.ação.example/outra", std::nullopt},
  };
  for (const auto& c : casos) {
    f.abridor->abertos.clear();
    auto r = f.abrir(c.url);
    if (c.aberto) {
      ASSERT_TRUE(r.ok()) << c.url;
      ASSERT_EQ(f.abridor->abertos.size(), 1u) << c.url;
      EXPECT_EQ(f.abridor->abertos[0], *c.aberto) << c.url;
    } else {
      EXPECT_FALSE(r.ok()) << c.url;
      EXPECT_TRUE(f.abridor->abertos.empty()) << c.url;
    }
  }
}

TEST(AbrirLink, NavegadorQueNaoAbre) {
  Fixture f;
  f.abridor->resposta = false;
  auto r = f.abrir("https://cirrano.example/issue/ABC-123");
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.erro().json().dump(),
            R"({"status":0,"code":"LINK_FALHOU","message":"Não foi possível abrir o navegador"})");
  EXPECT_EQ(f.abridor->abertos.size(), 1u);  // asked once, no retry
}

}  // namespace
