// The Secret Service store for real: round trip, replace, delete, a locked
// collection, and no service at all.
#include "sessao/armazem.hpp"
#include "vorta/cofre.hpp"

#include <gtest/gtest.h>
#include <libsecret/secret.h>

using velunda::vorta::LeituraCofre;

namespace {

const char* kServico = "br.com.velunda.desktop.teste";

}  // namespace

TEST(CofreSistema, GuardaLeSubstituiEApaga) {
  auto c = velunda::vorta::criarCofreDoSistema(kServico, velunda::sessao::kContaCofre);
  auto outro = velunda::vorta::criarCofreDoSistema(kServico, "outra-conta");
  EXPECT_EQ(c->ler().tipo, LeituraCofre::Tipo::SemEntrada);
  EXPECT_TRUE(c->apagar());  // nothing to delete is fine
  ASSERT_TRUE(c->gravar(R"({"a":"ção"})"));
  ASSERT_TRUE(outro->gravar("outro"));
  auto l = c->ler();
  ASSERT_EQ(l.tipo, LeituraCofre::Tipo::Texto);
  EXPECT_EQ(l.texto, R"({"a":"ção"})");
  ASSERT_TRUE(c->gravar("segundo"));
  EXPECT_EQ(c->ler().texto, "segundo");
  EXPECT_TRUE(c->apagar());
  EXPECT_EQ(c->ler().tipo, LeituraCofre::Tipo::SemEntrada);
  EXPECT_EQ(outro->ler().texto, "outro");
}

TEST(CofreSistema, SessaoVoltaDepoisDeReiniciar) {
  std::shared_ptr<velunda::vorta::Cofre> c =
      velunda::vorta::criarCofreDoSistema(kServico, velunda::sessao::kContaCofre);
  const velunda::sessao::Sessao s{"acc", "ref", "2030-01-01T00:00:00Z", "2030-02-01T00:00:00Z"};
  {
    velunda::sessao::Armazem a(c, "https://localhost:8443/");
    ASSERT_TRUE(a.ler().ok());
    a.definir(s);
  }
  {
    velunda::sessao::Armazem a(c, "https://localhost:8443/");
    auto l = a.ler();
    ASSERT_TRUE(l.ok());
    ASSERT_TRUE(l.valor().sessao);
    EXPECT_EQ(*l.valor().sessao, s);
    EXPECT_FALSE(a.limpar());
  }
  velunda::sessao::Armazem a(c, "https://localhost:8443/");
  auto l = a.ler();
  ASSERT_TRUE(l.ok());
  EXPECT_FALSE(l.valor().sessao);
  EXPECT_EQ(c->ler().tipo, LeituraCofre::Tipo::SemEntrada);
}

// Last: the collection stays locked afterwards (unlocking needs a prompt).
TEST(CofreSistema, ZColecaoTrancadaNaoEAusencia) {
  auto c = velunda::vorta::criarCofreDoSistema(kServico, velunda::sessao::kContaCofre);
  ASSERT_TRUE(c->gravar("guardado"));
  GError* erro = nullptr;
  SecretService* s = secret_service_get_sync(SECRET_SERVICE_LOAD_COLLECTIONS, nullptr, &erro);
  ASSERT_TRUE(s);
  GList* colecoes = secret_service_get_collections(s);
  ASSERT_TRUE(colecoes);
  GList* trancadas = nullptr;
  secret_service_lock_sync(s, colecoes, nullptr, &trancadas, &erro);
  ASSERT_FALSE(erro);
  EXPECT_TRUE(trancadas);
  g_list_free_full(trancadas, g_object_unref);
  g_list_free_full(colecoes, g_object_unref);
  g_object_unref(s);
  EXPECT_EQ(c->ler().tipo, LeituraCofre::Tipo::Falha);
  // The session store reports it, instead of "signed out".
  velunda::sessao::Armazem a(std::shared_ptr<velunda::vorta::Cofre>(std::move(c)), "https://localhost:8443/");
  auto l = a.ler();
  ASSERT_FALSE(l.ok());
  EXPECT_EQ(l.erro().message, "Não foi possível ler a sessão no chaveiro do sistema");
}

TEST(SemServico, TudoFalhaSemFingirAusencia) {
  auto c = velunda::vorta::criarCofreDoSistema(kServico, velunda::sessao::kContaCofre);
  EXPECT_EQ(c->ler().tipo, LeituraCofre::Tipo::Falha);
  EXPECT_FALSE(c->gravar("x"));
  EXPECT_FALSE(c->apagar());
}
