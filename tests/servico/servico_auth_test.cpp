// Sign-in over real HTTPS: codes read from the development mail line of the log,
// token rotation and reuse detection, limits.
#include <regex>

#include "servico_fixture.hpp"

using teste::json;
using teste::Servico;

namespace {

const std::string kMarina = "marina.duarte@boreal.com.br";

// The last code the log "mailed".
std::string codigo_do_log(const Servico& s) {
  std::regex linha(R"(CORREIO DE DESENVOLVIMENTO \(não enviado\) para [^:]+: código de acesso (\d{6}))");
  std::string log = s.log(), ultimo;
  for (std::sregex_iterator it(log.begin(), log.end(), linha), fim; it != fim; ++it) ultimo = (*it)[1];
  return ultimo;
}

bool iso_utc(const std::string& s) { return std::regex_match(s, std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ)")); }

TEST(ServicoAuth, CaminhoCompletoDeEntradaRenovacaoESaida) {
  Servico s;
  auto c = s.post("/api/auth/codigo", {{"email", "  Marina.Duarte@Boreal.com.br "}});
  ASSERT_EQ(c.status, 200) << c.bruto;
  EXPECT_EQ(c.corpo["success"], true);
  EXPECT_EQ(c.data()["email"], "m***e@boreal.com.br");
  std::string codigo = codigo_do_log(s);
  ASSERT_EQ(codigo.size(), 6u);
  // The code never comes back through the API.
  EXPECT_EQ(c.bruto.find(codigo), std::string::npos);

  auto v = s.post("/api/auth/verificar", {{"email", kMarina}, {"codigo", " " + codigo + " "}, {"cliente", "desktop"}});
  ASSERT_EQ(v.status, 200) << v.bruto;
  auto tk = v.data()["tokens"];
  EXPECT_TRUE(iso_utc(tk["expiraEm"])) << tk;
  EXPECT_TRUE(iso_utc(tk["refreshExpiraEm"])) << tk;
  EXPECT_EQ(v.data()["pessoa"]["email"], kMarina);
  std::string access = tk["accessToken"], refresh = tk["refreshToken"];
  // No token in any log line.
  EXPECT_EQ(s.log().find(access), std::string::npos);
  EXPECT_EQ(s.log().find(refresh), std::string::npos);

  // A code works once.
  auto de_novo = s.post("/api/auth/verificar", {{"email", kMarina}, {"codigo", codigo}, {"cliente", "desktop"}});
  EXPECT_EQ(de_novo.status, 401);

  auto me = s.get("/api/me", access);
  ASSERT_EQ(me.status, 200) << me.bruto;
  EXPECT_EQ(me.data()["papel"], "solicitante");

  auto r1 = s.post("/api/auth/refresh", {{"refreshToken", refresh}});
  ASSERT_EQ(r1.status, 200) << r1.bruto;
  std::string access2 = r1.data()["tokens"]["accessToken"], refresh2 = r1.data()["tokens"]["refreshToken"];
  EXPECT_NE(access2, access);
  EXPECT_NE(refresh2, refresh);
  EXPECT_EQ(s.get("/api/me", access).status, 401) << "the rotated pair stops working";
  EXPECT_EQ(s.get("/api/me", access2).status, 200);

  // Reusing the rotated refresh token is refused and ends the whole family.
  auto reuso = s.post("/api/auth/refresh", {{"refreshToken", refresh}});
  EXPECT_EQ(reuso.status, 401);
  EXPECT_EQ(reuso.corpo["success"], false);
  EXPECT_EQ(s.get("/api/me", access2).status, 401);
  EXPECT_EQ(s.post("/api/auth/refresh", {{"refreshToken", refresh2}}).status, 401);

  // Sign-out ends a session: its access and refresh tokens stop working.
  auto outra = s.post("/api/auth/codigo", {{"email", kMarina}});
  ASSERT_EQ(outra.status, 200);
  auto v2 = s.post("/api/auth/verificar", {{"email", kMarina}, {"codigo", codigo_do_log(s)}, {"cliente", "desktop"}});
  ASSERT_EQ(v2.status, 200) << v2.bruto;
  std::string a3 = v2.data()["tokens"]["accessToken"], r3 = v2.data()["tokens"]["refreshToken"];
  auto sair = s.post("/api/auth/sair", nullptr, a3);
  EXPECT_EQ(sair.status, 200) << sair.bruto;
  EXPECT_EQ(s.get("/api/me", a3).status, 401);
  EXPECT_EQ(s.post("/api/auth/refresh", {{"refreshToken", r3}}).status, 401);
}

TEST(ServicoAuth, SextoCodigoEm15MinutosRecebe429) {
  Servico s;
  for (int i = 0; i < 5; ++i) ASSERT_EQ(s.post("/api/auth/codigo", {{"email", kMarina}}).status, 200) << i;
  auto r = s.post("/api/auth/codigo", {{"email", kMarina}});
  EXPECT_EQ(r.status, 429);
  EXPECT_EQ(r.code(), "RATE_LIMITED");
  EXPECT_FALSE(r.message().empty());
  EXPECT_EQ(r.corpo["error"]["requestId"], r.cabecalhos["x-request-id"]);
  // Another address is not affected.
  EXPECT_EQ(s.post("/api/auth/codigo", {{"email", "rafael.nunes@boreal.com.br"}}).status, 200);
}

TEST(ServicoAuth, CincoCodigosErradosQueimamOCodigo) {
  Servico s;
  ASSERT_EQ(s.post("/api/auth/codigo", {{"email", kMarina}}).status, 200);
  std::string certo = codigo_do_log(s);
  std::string errado = certo == "000000" ? "111111" : "000000";
  for (int i = 0; i < 5; ++i) {
    auto r = s.post("/api/auth/verificar", {{"email", kMarina}, {"codigo", errado}, {"cliente", "desktop"}});
    ASSERT_EQ(r.status, 401) << i;
  }
  auto r = s.post("/api/auth/verificar", {{"email", kMarina}, {"codigo", certo}, {"cliente", "desktop"}});
  EXPECT_EQ(r.status, 401) << "the right code no longer works after five wrong ones";
}

TEST(ServicoAuth, EnderecoDesconhecidoOuInativoNaoSeDistingue) {
  Servico s;
  auto conhecido = s.post("/api/auth/codigo", {{"email", kMarina}});
  size_t linhas = 0;
  for (const char* e : {"ninguem@boreal.com.br", "vitor.gomes@boreal.com.br"}) {
    auto r = s.post("/api/auth/codigo", {{"email", e}});
    EXPECT_EQ(r.status, conhecido.status) << e;
    EXPECT_EQ(r.corpo["data"].size(), conhecido.corpo["data"].size()) << e;
    auto v = s.post("/api/auth/verificar", {{"email", e}, {"codigo", "123456"}, {"cliente", "desktop"}});
    EXPECT_EQ(v.status, 401) << e;
    // Nothing was mailed to them.
    std::string log = s.log();
    size_t n = 0;
    for (size_t p = log.find("CORREIO DE DESENVOLVIMENTO"); p != std::string::npos;
         p = log.find("CORREIO DE DESENVOLVIMENTO", p + 1))
      ++n;
    linhas = n;
  }
  EXPECT_EQ(linhas, 1u);
}

TEST(ServicoAuth, ValidacaoDeEmailECodigo) {
  Servico s;
  for (std::string e : std::vector<std::string>{"", "@boreal.com.br", "marina@boreal", "marina@.boreal.com",
                                                "mar ina@boreal.com.br", std::string(250, 'a') + "@b.co"}) {
    auto r = s.post("/api/auth/codigo", {{"email", e}});
    EXPECT_EQ(r.status, 400) << e;
    EXPECT_EQ(r.message(), "Digite um e-mail válido.") << e;
  }
  for (std::string c : std::vector<std::string>{"12345", "1234567", "12a456", "１２３４５６"}) {
    auto r = s.post("/api/auth/verificar", {{"email", kMarina}, {"codigo", c}, {"cliente", "desktop"}});
    EXPECT_EQ(r.status, 400) << c;
    EXPECT_EQ(r.message(), "O código tem 6 números.") << c;
  }
}

TEST(ServicoAuth, EntradaDeDesenvolvimentoSoComDev) {
  {
    Servico s;
    auto r = s.post("/api/dev/entrar", {{"email", "beatriz.lima@boreal.com.br"}, {"cliente", "desktop"}});
    ASSERT_EQ(r.status, 200) << r.bruto;
    EXPECT_FALSE(r.data()["tokens"]["accessToken"].get<std::string>().empty());
    EXPECT_EQ(r.data()["pessoa"]["nome"], "Beatriz Lima");
    auto ninguem = s.post("/api/dev/entrar", {{"email", "ninguem@boreal.com.br"}, {"cliente", "desktop"}});
    EXPECT_EQ(ninguem.status, 404);
    EXPECT_EQ(ninguem.code(), "NOT_FOUND");
  }
  Servico sem_dev(std::vector<std::string>{});
  auto r = sem_dev.post("/api/dev/entrar", {{"email", "beatriz.lima@boreal.com.br"}, {"cliente", "desktop"}});
  EXPECT_EQ(r.status, 404);
  EXPECT_EQ(r.corpo["success"], false);
}

TEST(ServicoAuth, TokenDeAcessoVence) {
  // The service keeps time in whole seconds, so a token issued with a lifetime of two seconds lives between one and
  // two. A renewed token normally answers /api/me well inside that; on a machine so loaded that the call after the
  // renewal comes over a second late, that one has expired too, and a further renewal is tried (with the newest
  // refresh token, as the old one is used up). A service whose renewed tokens never work fails every try.
  Servico s({"--dev", "--ttl-acesso", "2"});
  auto tk = s.entrar(kMarina);
  std::string a = tk["accessToken"];
  std::this_thread::sleep_for(std::chrono::milliseconds(3100));
  EXPECT_EQ(s.get("/api/me", a).status, 401);
  std::string refresh = tk["refreshToken"];
  int status = 0;
  for (int tentativa = 0; tentativa < 5 && status != 200; ++tentativa) {
    auto r = s.post("/api/auth/refresh", {{"refreshToken", refresh}});
    ASSERT_EQ(r.status, 200) << r.bruto;
    refresh = r.data()["tokens"]["refreshToken"];
    status = s.get("/api/me", r.data()["tokens"]["accessToken"].get<std::string>()).status;
  }
  EXPECT_EQ(status, 200);
}

TEST(ServicoAuth, CodigoVencido) {
  Servico s({"--dev", "--ttl-codigo", "1"});
  ASSERT_EQ(s.post("/api/auth/codigo", {{"email", kMarina}}).status, 200);
  std::string codigo = codigo_do_log(s);
  std::this_thread::sleep_for(std::chrono::milliseconds(2100));
  auto r = s.post("/api/auth/verificar", {{"email", kMarina}, {"codigo", codigo}, {"cliente", "desktop"}});
  EXPECT_EQ(r.status, 401);
}

}  // namespace
