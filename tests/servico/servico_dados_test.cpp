// Storage: data survives restarts (even a killed process), `resetar` restores
// the seed, the CA stays; the process ends cleanly on SIGINT and SIGTERM.
#include <sys/stat.h>

#include "servico_fixture.hpp"

using teste::chave_nova;
using teste::json;
using teste::Servico;

namespace {

int resetar(const std::string& dados) {
  std::string cmd = std::string(VELUNDA_SERVICO_BIN) + " resetar --dados '" + dados + "' 2>/dev/null";
  int st = std::system(cmd.c_str());
  return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

int nao_lidas(Servico& s, const std::string& token) {
  return s.get("/api/nav/contadores", token).data()["notificacoesNaoLidas"].get<int>();
}

TEST(ServicoDados, EscritaSobreviveAoProcessoMortoEResetarRestauraASemente) {
  Servico s;
  std::string t = s.token("marina.duarte");
  int semente = nao_lidas(s, t);
  ASSERT_GT(semente, 0);
  std::string ca = teste::ler_arquivo(s.dados() + "/ca.pem");
  ASSERT_NE(ca.find("BEGIN CERTIFICATE"), std::string::npos);
  struct stat st {};
  ASSERT_EQ(::stat((s.dados() + "/servidor-chave.pem").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  ASSERT_EQ(s.post("/api/notificacoes/marcar-lidas", json::object(), t, chave_nova()).status, 200);
  // Killed without any chance to clean up, right after the answer.
  EXPECT_EQ(s.parar(SIGKILL), 128 + SIGKILL);
  s.iniciar();
  EXPECT_EQ(nao_lidas(s, t), 0) << "the write and the session survived";
  EXPECT_EQ(teste::ler_arquivo(s.dados() + "/ca.pem"), ca) << "the CA is kept across restarts";

  // Reset while the service runs: the next request sees the seed again.
  ASSERT_EQ(resetar(s.dados()), 0);
  EXPECT_EQ(s.get("/api/me", t).status, 401) << "sessions are not part of the seed";
  std::string t2 = s.token("marina.duarte");
  EXPECT_EQ(nao_lidas(s, t2), semente);
  EXPECT_EQ(teste::ler_arquivo(s.dados() + "/ca.pem"), ca) << "resetar keeps the CA";
}

TEST(ServicoDados, EncerraLimpoComSigintESigterm) {
  for (int sinal : {SIGINT, SIGTERM}) {
    Servico s;
    std::string t = s.token("rafael.nunes");
    ASSERT_EQ(s.post("/api/notificacoes/marcar-lidas", json::object(), t, chave_nova()).status, 200);
    EXPECT_EQ(s.parar(sinal), 0) << sinal;
    EXPECT_NE(s.log().find("encerrado"), std::string::npos);
    s.iniciar();
    EXPECT_EQ(nao_lidas(s, t), 0);
  }
}

TEST(ServicoDados, RegistroDeRequisicoesSemQueryNemToken) {
  Servico s;
  std::string t = s.token("diego.carvalho");
  ASSERT_EQ(s.get("/api/busca?q=segredinho", t).status, 200);
  std::string log = s.log();
  EXPECT_NE(log.find("GET /api/busca 200 "), std::string::npos) << log;
  EXPECT_EQ(log.find("segredinho"), std::string::npos);
  EXPECT_EQ(log.find(t), std::string::npos);
  EXPECT_EQ(log.find("diego"), std::string::npos);
}

}  // namespace

namespace {

TEST(ServicoDados, PortaOcupadaImpedeOutraInstancia) {
  Servico s;
  std::string dados = teste::nova_pasta();
  // Bounded: a second service that did start would otherwise run forever. It
  // makes its certificates and database before it finds the port taken, which
  // on a loaded machine has taken over 20 s.
  std::string cmd = "timeout 120 " + std::string(VELUNDA_SERVICO_BIN) + " --dados '" + dados + "' --porta " +
                    std::to_string(s.porta()) + " 2>/dev/null";
  int st = std::system(cmd.c_str());
  EXPECT_TRUE(WIFEXITED(st));
  EXPECT_EQ(WEXITSTATUS(st), 1) << "a second service on a busy port must not start";
  std::filesystem::remove_all(dados);
  EXPECT_EQ(s.get("/api/me").status, 401) << "the first one still answers";
}

}  // namespace
