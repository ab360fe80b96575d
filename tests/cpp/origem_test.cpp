// The rule for the build-time origins and how they are shown to the page.
#include "lib/origem.hpp"
#include "partida/partida.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

using namespace velunda;

namespace {

struct Caso {
  const char* texto;
  std::optional<std::string> esperado;  // normalised form, or nullopt = refused
};

const Caso kCasos[] = {
    {"https://velunda.exemplo.com.br/", "https://velunda.exemplo.com.br/"},
    {"https://velunda.exemplo.com.br", "https://velunda.exemplo.com.br/"},
    {"https://localhost:8443/", "https://localhost:8443/"},
    {"https://exemplo.com:443/", "https://exemplo.com/"},
    {"HTTPS://Exemplo.COM/", "https://exemplo.com/"},
    {"https://127.0.0.1:9000/", "https://127.0.0.1:9000/"},
    {"https://[::1]:8443/", "https://[::1]:8443/"},
    {"https://ação.com.br/", "https://xn--ao-siap.com.br/"},
    {"https://AÇÃO.com.br:8443", "https://xn--ao-siap.com.br:8443/"},
    {"https://xn--ao-siap.com.br/", "https://xn--ao-siap.com.br/"},
    // plain http and other schemes
    {"http://exemplo.com/", std::nullopt},
    {"ftp://exemplo.com/", std::nullopt},
    {"wss://exemplo.com/", std::nullopt},
    // a path other than "/"
    {"https://exemplo.com/api", std::nullopt},
    {"https://exemplo.com/api/", std::nullopt},
    {"https://exemplo.com//", std::nullopt},
    // query and fragment, even empty ones
    {"https://exemplo.com/?a=1", std::nullopt},
    {"https://exemplo.com/?", std::nullopt},
    {"https://exemplo.com/#x", std::nullopt},
    {"https://exemplo.com/#", std::nullopt},
    {"https://exemplo.com?a=1", std::nullopt},
    // user information, with or without password
    {"https://user@exemplo.com/", std::nullopt},
    {"https://user:senha@exemplo.com/", std::nullopt},
    {"https://@exemplo.com/", std::nullopt},
    {"https://exemplo.com\\@outro.com/", std::nullopt},
    {"https://exemplo.com\\", std::nullopt},
    // no authority, no host, not a URL at all
    {"https:///", std::nullopt},
    {"https://", std::nullopt},
    {"https:exemplo.com/", std::nullopt},
    {"https:/exemplo.com/", std::nullopt},
    {"exemplo.com", std::nullopt},
    {"", std::nullopt},
    {"https://:443/", std::nullopt},
    {"https://exemplo.com:99999/", std::nullopt},
    {"https://exemplo.com:abc/", std::nullopt},
    {"https://exe mplo.com/", std::nullopt},
    {" https://exemplo.com/", std::nullopt},
    {"https://exemplo.com/ ", std::nullopt},
    {"https://exe<mplo.com/", std::nullopt},
    {"HTTPS://Exemplo.%COM.br", std::nullopt},
    {"HTtps:/TP://..", std::nullopt},
    {"https://2\u034F/", std::nullopt},
    {"https:/x://exemplo.com/", std::nullopt},
    {"https://hos\x80\x80t:886/", std::nullopt},
    {"https://exem^plo.com/", std::nullopt},
};

}  // namespace

TEST(Origem, Tabela) {
  for (const auto& c : kCasos) {
    auto o = origem::Origem::analisar(c.texto);
    EXPECT_EQ(o ? std::optional<std::string>(o->texto()) : std::nullopt, c.esperado) << "texto: \"" << c.texto << "\"";
    // What the parser gives reads back as itself.
    if (o) {
      EXPECT_EQ(origem::Origem::analisar(o->texto()), o) << c.texto;
    }
  }
}

TEST(Origem, MensagemESemBarra) {
  EXPECT_EQ(origem::mensagemInvalida("http://x/"), "Endereço inválido para a Velunda: http://x/");
  EXPECT_EQ(origem::Origem::analisar("https://exemplo.com/")->base(), "https://exemplo.com");
  EXPECT_EQ(origem::Origem::analisar("https://exemplo.com:8443")->base(), "https://exemplo.com:8443");
  EXPECT_EQ(origem::Origem::analisar("https://[::1]:443/")->base(), "https://[::1]");
}

TEST(Origem, ValidaServicoDepoisCirranoEEscreveALinha) {
  struct Par {
    const char* servico;
    const char* cirrano;
    const char* linha;  // nullptr = accepted
  } pares[] = {
      {"https://a.com/", "https://b.com", nullptr},
      {"http://a.com/", "https://b.com/", "[velunda] Endereço inválido para a Velunda: http://a.com/\n"},
      {"https://a.com/", "https://b.com/x", "[velunda] Endereço inválido para a Velunda: https://b.com/x\n"},
      // the service origin is checked first: one line only
      {"https://a.com/?q", "ftp://b/", "[velunda] Endereço inválido para a Velunda: https://a.com/?q\n"},
  };
  for (const auto& p : pares) {
    testing::internal::CaptureStderr();
    auto o = partida::validarOrigens(p.servico, p.cirrano);
    const std::string err = testing::internal::GetCapturedStderr();
    if (p.linha) {
      EXPECT_FALSE(o) << p.servico << " " << p.cirrano;
      EXPECT_EQ(err, p.linha);
    } else {
      ASSERT_TRUE(o);
      EXPECT_EQ(o->servico.texto(), "https://a.com/");
      EXPECT_EQ(o->cirrano.texto(), "https://b.com/");
      EXPECT_EQ(err, "");
    }
  }
}
