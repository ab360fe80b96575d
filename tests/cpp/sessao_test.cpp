// Session store, credential-store failures and the sign-in commands.
#include "servico_falso.hpp"

#include "sessao/sessao.hpp"

using namespace teste;
using velunda::sessao::Sessao;

namespace {

// Fixture over the fake service that adds two helpers: starting a new client on the same store,
// and building a stored entry from issued tokens.
class Sessoes : public ServicoFalso {
 protected:
  // A fresh client over the same credential store, as after a restart.
  void reiniciar() {
    // Only the client is replaced. `cofre` keeps its contents, so the next command has to load the
    // session from the store again.
    cliente = novoCliente(configHttp());
    // Commands run against `estado`, so without this they would keep using the old client and its
    // in-memory session.
    estado.cliente = cliente;
  }
  std::string guardadoDe(const Json& t, const std::string& origem) {
    // Builds a `Sessao` from the four token fields of an issued-tokens JSON, then serialises it as
    // stored under `origem`. This lets a test plant an entry for any origin, including a foreign
    // one.
    return velunda::sessao::guardado(Sessao{t["accessToken"], t["refreshToken"], t["expiraEm"], t["refreshExpiraEm"]},
                                     origem);
  }
};

}  // namespace

// Only a trailing `Z` is accepted, not `+00:00`. Fractions are dropped: `.123456` reads as the
// same second as `03:00:00`. Second 60 rolls into the next day: 03:00 to 23:59:60 is 75600 s, so
// 1797303600 + 75600 = 1797379200.
TEST(Expiracao, LeituraDoInstante) {
  struct Caso {
    const char* texto;
    std::optional<std::int64_t> esperado;
  } casos[] = {
      {"1970-01-01T00:00:00Z", 0},
      {"2026-12-15T03:00:00.123456Z", 1797303600},
      {"2000-02-29T12:30:15Z", 951827415},
      {"2026-02-31T00:00:00Z", 1772496000},  // day not checked against the month
      {"2026-12-15T23:59:60Z", 1797379200},
      {"2026-12-15T03:00:00+00:00", std::nullopt},
      {"2026-12-15T03:00:00", std::nullopt},
      {"2026-13-15T03:00:00Z", std::nullopt},
      {"2026-12-00T03:00:00Z", std::nullopt},
      {"2026-12-15T24:00:00Z", std::nullopt},
      {"2026-12-15T03:60:00Z", std::nullopt},
      {"2026-12-15T03:00:61Z", std::nullopt},
      {"2026-12-15 03:00:00Z", std::nullopt},
      {"2026-1a-15T03:00:00Z", std::nullopt},
      {"", std::nullopt},
  };
  // The text is streamed into the failure message, so a mismatch names the case that failed.
  for (const auto& c : casos) EXPECT_EQ(velunda::sessao::instanteUtc(c.texto), c.esperado) << c.texto;
  // With expiry at second 60, now = 40 gives 40 + 20 >= 60, which counts as expiring. Now = 39
  // reaches only 59, which does not. The margin is therefore 20 seconds.
  EXPECT_TRUE(velunda::sessao::expirando("1970-01-01T00:01:00Z", 40));
  EXPECT_FALSE(velunda::sessao::expirando("1970-01-01T00:01:00Z", 39));
  // A text that cannot be read is never reported as expiring, however late the current time.
  EXPECT_FALSE(velunda::sessao::expirando("lixo", 1'000'000'000));
}

// Email and code are trimmed, and the email is lowercased, before sending. The request carries
// `"cliente":"desktop"` and has neither an authorization nor an idempotency-key header.
TEST_F(Sessoes, EntrarGuardaNoCofreEmOrdem) {
  auto r = cmd("auth_verificar", Json{{"email", "  Ana@Exemplo.COM "}, {"codigo", " 123456\t"}});
  ASSERT_TRUE(r.ok()) << r.erro().message;
  EXPECT_EQ(r.valor().dump(), R"({"email":"ana@exemplo.com","nome":"Ana"})");
  auto rec = srv.recebidos();
  ASSERT_EQ(rec.size(), 1u);
  EXPECT_EQ(rec[0].corpo, R"({"email":"ana@exemplo.com","codigo":"123456","cliente":"desktop"})");
  EXPECT_FALSE(rec[0].tem("authorization"));
  EXPECT_FALSE(rec[0].tem("idempotency-key"));
  ASSERT_TRUE(cofre->texto());
  // The store is compared as an exact string, so the key order `access`, `refresh`, `expira`,
  // `refreshExpira`, `origem` is part of the rule. Access expires 900 s after `agora`; refresh
  // expires 30 days after it.
  const std::string esperado = R"({"access":"tokacc1QX","refresh":"tokref1QX","expira":")" + iso(agora + 900) +
                               R"(","refreshExpira":")" + iso(agora + 30 * 86400) + R"(","origem":")" + srv.origem() +
                               R"("})";
  EXPECT_EQ(*cofre->texto(), esperado);

  // After a restart the stored session answers the first auth_status.
  reiniciar();
  auto st = cmd("auth_status");
  ASSERT_TRUE(st.ok());
  EXPECT_EQ(
      st.valor().dump(),
      R"({"logado":true,"pessoa":{"nome":"Ana"},"me":{"pessoa":{"nome":"Ana"},"papel":"admin","contadores":{"fila":3}}})");
  // The status fetch asks `/api/me` with the `incluir` query shown.
  EXPECT_EQ(srv.recebidos().back().caminho, "/api/me?incluir=contadores,inicio,painel");
}

// Each case covers one kind of failure. A refused read and a malformed entry produce a one-time
// warning. A foreign origin, unreadable dates and an empty store all report signed out with no
// warning.
TEST_F(Sessoes, CofreQueFalhaNaLeitura) {
  struct Caso {
    std::function<void()> preparar;
    std::string esperado;
  } casos[] = {
      {[&] { cofre->recusarLeitura(true); },
       R"({"logado":false,"aviso":"Não foi possível ler a sessão no chaveiro do sistema"})"},
      {[&] { cofre->definirTexto("isto não é json"); },
       R"({"logado":false,"aviso":"Sessão local inválida; entre de novo"})"},
      {[&] { cofre->definirTexto(R"({"access":"a","refresh":"r","expira":"x"})"); },
       R"({"logado":false,"aviso":"Sessão local inválida; entre de novo"})"},
      {[&] { cofre->definirTexto(guardadoDe(emitir(900), "https://outro.exemplo/")); }, R"({"logado":false})"},
      {[&] { cofre->definirTexto(R"({"access":"a","refresh":"r","expira":"x","refreshExpira":"y"})"); },
       R"({"logado":false})"},
      {[&] { cofre->definirTexto(std::nullopt); }, R"({"logado":false})"},
  };
  for (auto& c : casos) {
    // Clears any refusal left by the previous case, so each case starts from a readable store.
    cofre->recusarLeitura(false);
    c.preparar();
    // A fresh client makes the load happen again under this case's store contents.
    reiniciar();
    auto r = cmd("auth_status");
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r.valor().dump(), c.esperado);
    // Reported once: the next read finds no session and no warning.
    EXPECT_EQ(cmd("auth_status").valor().dump(), R"({"logado":false})");
  }
  // No case reaches the service: every load failure is settled locally.
  EXPECT_EQ(srv.pedidos(), 0u);
  // A failed load shows as COFRE on api_request too.
  cofre->recusarLeitura(true);
  reiniciar();
  // Store failures carry status 0, which sets them apart from HTTP statuses.
  EXPECT_EQ(api("GET", "/api/x").erro().json().dump(),
            R"({"status":0,"code":"COFRE","message":"Não foi possível ler a sessão no chaveiro do sistema"})");
  // The next sign-in overwrites a bad entry.
  cofre->recusarLeitura(false);
  cofre->definirTexto("lixo");
  reiniciar();
  ASSERT_TRUE(cmd("auth_dev_entrar", Json{{"email", "ana@exemplo.com"}}).ok());
  // `rfind` at position 0 is a prefix test: the junk entry was replaced by a real session.
  EXPECT_EQ(cofre->texto()->rfind(R"({"access":"tokacc)", 0), 0u);
}

// A session stored for another origin is ignored on load but left untouched. Only signing out
// removes it.
TEST_F(Sessoes, SessaoDeOutraOrigemFicaAteAProximaGravacao) {
  const std::string alheio = guardadoDe(emitir(900), "https://outro.exemplo/");
  cofre->definirTexto(alheio);
  reiniciar();
  EXPECT_EQ(cmd("auth_status").valor().dump(), R"({"logado":false})");
  EXPECT_EQ(*cofre->texto(), alheio);
  ASSERT_TRUE(cmd("auth_sair").ok());
  // Signing out deletes the foreign entry even though it was never loaded.
  EXPECT_FALSE(cofre->texto());
}

// A refused write does not fail the sign-in. The session lives in memory, and the write is tried
// again on the next change.
TEST_F(Sessoes, GravacaoRecusadaRegistraETentaDeNovo) {
  cofre->recusarGravacao(true);
  ASSERT_TRUE(cmd("auth_verificar", Json{{"email", "ana@exemplo.com"}, {"codigo", "123456"}}).ok());
  EXPECT_FALSE(cofre->texto());
  // The session works from memory.
  EXPECT_EQ(cmd("auth_status").valor()["logado"], true);
  cofre->recusarGravacao(false);
  // The next change writes it.
  entrarDireto();
  EXPECT_TRUE(cofre->texto());
  // Reading the captured stderr ends the capture, which is why it is started again right after.
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(err,
            "[velunda] Não foi possível guardar a sessão no chaveiro do sistema; tento de novo na próxima mudança da "
            "sessão\n");
  ::testing::internal::CaptureStderr();
}

// A refused delete fails the command with `COFRE`. Even so, the in-memory session is cleared, and
// the service's sign-out was called exactly once.
TEST_F(Sessoes, SairComRemocaoRecusada) {
  entrarDireto();
  cofre->recusarRemocao(true);
  auto r = cmd("auth_sair");
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.erro().json().dump(),
            R"({"status":0,"code":"COFRE","message":"Não foi possível apagar a sessão do chaveiro do sistema"})");
  EXPECT_FALSE(cliente->armazem().ler().valor().sessao);
  EXPECT_EQ(srv.pedidos("/api/auth/sair"), 1u);
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(err,
            "[velunda] Não foi possível apagar a sessão do chaveiro do sistema; tento de novo na próxima mudança da "
            "sessão\n");
  ::testing::internal::CaptureStderr();
}

// A refused access token on sign-out triggers one refresh with the stored refresh token. The
// sign-out is then retried with the new access token, for three requests in total.
TEST_F(Sessoes, SairRenovaUmaVezSeOAcessoFoiRecusado) {
  entrarDireto();
  revogarAcessos();
  auto r = cmd("auth_sair");
  ASSERT_TRUE(r.ok());
  EXPECT_TRUE(r.valor().is_null());
  auto rec = srv.recebidos();
  ASSERT_EQ(rec.size(), 3u);
  EXPECT_EQ(rec[0].caminho, "/api/auth/sair");
  EXPECT_EQ(rec[0].cab("authorization"), "Bearer tokacc1QX");
  EXPECT_EQ(rec[1].caminho, "/api/auth/refresh");
  EXPECT_EQ(rec[1].corpo, R"({"refreshToken":"tokref1QX"})");
  EXPECT_EQ(rec[2].cab("authorization"), "Bearer tokacc2QX");
  EXPECT_FALSE(cofre->texto());
  EXPECT_FALSE(cliente->armazem().ler().valor().sessao);
}

// Port 1 on loopback makes the sign-out request fail at the network level. The local session must
// still be dropped.
TEST_F(Sessoes, SairSemRedeTerminaLocalmente) {
  entrarDireto();
  estado.cliente = std::make_shared<velunda::api::Cliente>(
      std::make_shared<velunda::vorta::ClienteHttp>(configHttp()),
      *velunda::api::Origem::analisar("https://127.0.0.1:1/"),
      *velunda::api::Origem::analisar("https://cirrano.localhost/"), cofre, [this] { return agora.load(); });
  // Copies the signed-in session into the unreachable client so it has one to close.
  estado.cliente->armazem().definir(*cliente->armazem().ler().valor().sessao);
  auto r = cmd("auth_sair");
  ASSERT_TRUE(r.ok());
  EXPECT_TRUE(r.valor().is_null());
  EXPECT_FALSE(cofre->texto());
  EXPECT_EQ(cmd("auth_status").valor().dump(), R"({"logado":false})");
}

// Of the two recorded requests, the second is the sign-out of the previous session, sent with that
// session's token. The new session (`tokacc2QX`) is what remains in the store.
TEST_F(Sessoes, EntrarSobreSessaoExistenteEncerraAAnterior) {
  entrarDireto();
  ASSERT_TRUE(cmd("auth_verificar", Json{{"email", "bia@exemplo.com"}, {"codigo", "654321"}}).ok());
  auto rec = srv.recebidos();
  ASSERT_EQ(rec.size(), 2u);
  EXPECT_EQ(rec[1].caminho, "/api/auth/sair");
  EXPECT_EQ(rec[1].cab("authorization"), "Bearer tokacc1QX");
  EXPECT_EQ(cliente->armazem().ler().valor().sessao->access, "tokacc2QX");
}

// Trimming covers Unicode spaces such as U+3000 and U+00A0, and lowercasing covers `É`. 242
// letters plus `@exemplo.com` is 254 bytes and is accepted; one more letter is refused. Interior
// whitespace of any kind is refused, as are an empty local part and a domain that is missing its
// dot or starts with one.
TEST_F(Sessoes, RegraDoEmail) {
  struct Caso {
    std::string entrada;
    std::optional<std::string> enviado;
  } casos[] = {
      {"  ANA@Exemplo.Com  ", "ana@exemplo.com"},
      {"\u3000ÉRICA@exemplo.com\u00a0", "érica@exemplo.com"},
      {"a@b.c", "a@b.c"},
      {"a@b@c.d", "a@b@c.d"},
      {std::string(242, 'a') + "@exemplo.com", std::string(242, 'a') + "@exemplo.com"},
      {std::string(243, 'a') + "@exemplo.com", std::nullopt},
      {"@exemplo.com", std::nullopt},
      {"ana@exemplo", std::nullopt},
      {"ana@.exemplo.com", std::nullopt},
      {"ana exemplo@exemplo.com", std::nullopt},
      {"ana\u2003x@exemplo.com", std::nullopt},
      {"ana@exem\u0085plo.com", std::nullopt},
      {"anaexemplo.com", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : casos) {
    auto r = velunda::comandos::emailValido(c.entrada);
    if (c.enviado) {
      ASSERT_TRUE(r.ok()) << c.entrada;
      EXPECT_EQ(r.valor(), *c.enviado);
    } else {
      ASSERT_FALSE(r.ok()) << c.entrada;
      EXPECT_EQ(r.erro().json().dump(),
                R"({"status":400,"code":"VALIDATION_ERROR","message":"Digite um e-mail válido."})");
      // All three commands apply the same rule and error before any request goes out.
      for (const char* nome : {"auth_solicitar_codigo", "auth_dev_entrar"})
        EXPECT_EQ(cmd(nome, Json{{"email", c.entrada}}).erro().code, "VALIDATION_ERROR");
      EXPECT_EQ(cmd("auth_verificar", Json{{"email", c.entrada}, {"codigo", "123456"}}).erro().message,
                "Digite um e-mail válido.");
    }
  }
  EXPECT_EQ(srv.pedidos(), 0u);
  auto s = cmd("auth_solicitar_codigo", Json{{"email", " ANA@exemplo.com"}});
  ASSERT_TRUE(s.ok());
  // The masked email comes from the service's answer, while the body sent carries the normalised
  // address.
  EXPECT_EQ(s.valor().dump(), R"({"email":"a***@exemplo.com"})");
  EXPECT_EQ(srv.recebidos().back().corpo, R"({"email":"ana@exemplo.com"})");
  // Asking for a code stores nothing.
  EXPECT_FALSE(cofre->texto());
}

// After trimming, including U+3000 and newline, the code must be exactly six ASCII digits.
// Full-width digits, an inner space and a sign are all refused.
TEST_F(Sessoes, RegraDoCodigo) {
  struct Caso {
    std::string codigo;
    bool ok;
  } casos[] = {
      {"123456", true},  {" 123456 ", true},      {"\u3000123456\n", true}, {"12345", false}, {"1234567", false},
      {"12a456", false}, {"１２３４５６", false}, {"123 456", false},       {"", false},      {"+12345", false},
  };
  for (const auto& c : casos) {
    auto r = velunda::comandos::codigoValido(c.codigo);
    EXPECT_EQ(r.ok(), c.ok) << c.codigo;
    if (!c.ok) {
      auto e = cmd("auth_verificar", Json{{"email", "ana@exemplo.com"}, {"codigo", c.codigo}});
      EXPECT_EQ(e.erro().json().dump(),
                R"({"status":400,"code":"VALIDATION_ERROR","message":"O código tem 6 números."})");
    }
  }
  EXPECT_EQ(srv.pedidos(), 0u);
}

// The service's code and message are used when present; a code without a message gets the generic
// text. A non-JSON body, a missing or non-boolean `success`, or tokens without `refreshExpiraEm`
// become `RESPOSTA_INVALIDA` with the HTTP status. An empty error body becomes `HTTP_<status>`.
TEST_F(Sessoes, RespostasDoEntrar) {
  struct Caso {
    int status;
    std::string corpo;
    std::string erro;  // the error record
  } casos[] = {
      {429, R"({"success":false,"error":{"code":"RATE_LIMITED","message":"Muitas tentativas. Espere um pouco."}})",
       R"({"status":429,"code":"RATE_LIMITED","message":"Muitas tentativas. Espere um pouco."})"},
      {400, R"({"success":false,"error":{"code":"CODIGO_INVALIDO"}})",
       R"({"status":400,"code":"CODIGO_INVALIDO","message":"A Velunda não conseguiu concluir agora. Tente de novo."})"},
      {502, "<html>gateway</html>",
       R"({"status":502,"code":"RESPOSTA_INVALIDA","message":"A Velunda respondeu algo inesperado. Tente de novo."})"},
      {500, "",
       R"({"status":500,"code":"HTTP_500","message":"A Velunda não conseguiu concluir agora. Tente de novo."})"},
      {200, R"({"data":{"tokens":{}}})",
       R"({"status":200,"code":"RESPOSTA_INVALIDA","message":"A Velunda respondeu algo inesperado. Tente de novo."})"},
      {201, R"({"success":"true","data":{}})",
       R"({"status":201,"code":"RESPOSTA_INVALIDA","message":"A Velunda respondeu algo inesperado. Tente de novo."})"},
      {200, R"({"success":true,"data":{"tokens":{"accessToken":"a","refreshToken":"r","expiraEm":"e"}}})",
       R"({"status":200,"code":"RESPOSTA_INVALIDA","message":"A Velunda respondeu algo inesperado. Tente de novo."})"},
  };
  for (const auto& c : casos) {
    srv.em("POST", "/api/auth/verificar", [c](const httplib::Request&, httplib::Response& res) {
      res.status = c.status;
      // An empty `corpo` sends no body at all, which is the 500 case.
      if (!c.corpo.empty()) res.set_content(c.corpo, "application/json");
    });
    auto r = cmd("auth_verificar", Json{{"email", "ana@exemplo.com"}, {"codigo", "123456"}});
    ASSERT_FALSE(r.ok()) << c.corpo;
    EXPECT_EQ(r.erro().json().dump(), c.erro);
    // No failed sign-in leaves anything in the store.
    EXPECT_FALSE(cofre->texto());
  }
  srv.em("POST", "/api/auth/codigo", [](const httplib::Request&, httplib::Response& res) {
    ServidorTeste::json(res, 200, R"({"data":{"email":"a***"}})");
  });
  // A code answer without `success: true` is refused, even when it carries data.
  EXPECT_EQ(cmd("auth_solicitar_codigo", Json{{"email", "ana@exemplo.com"}}).erro().code, "RESPOSTA_INVALIDA");
  srv.em("POST", "/api/auth/codigo",
         [](const httplib::Request&, httplib::Response& res) { ServidorTeste::json(res, 200, R"({"success":true})"); });
  // `success: true` with no data resolves to null.
  EXPECT_TRUE(cmd("auth_solicitar_codigo", Json{{"email", "ana@exemplo.com"}}).valor().is_null());
  // A sign-in answer without a person resolves with null.
  srv.em("POST", "/api/auth/verificar", [this](const httplib::Request&, httplib::Response& res) {
    Json d = Json::object();
    d["tokens"] = emitir(900);
    ServidorTeste::json(res, 200, ok(d));
  });
  // The tokens are still stored even though the answer has no person.
  EXPECT_TRUE(cmd("auth_verificar", Json{{"email", "ana@exemplo.com"}, {"codigo", "123456"}}).valor().is_null());
  EXPECT_TRUE(cofre->texto());
}

// In the `false` build, `auth_dev_entrar` answers 404 before validating the email, so even
// `"nada"` gets `NOT_FOUND` rather than a validation error. No request is sent.
TEST_F(Sessoes, EntradaDeDesenvolvimentoSoEmDesenvolvimento) {
  std::map<std::string, Comando> release;
  // The command list is consumed by moving each entry into the map keyed by name.
  for (auto& c : velunda::comandos::autenticacao(false)) release.emplace(c.nome, std::move(c));
  for (const char* email : {"ana@exemplo.com", "nada"}) {
    auto r =
        release.at("auth_dev_entrar").corpo(estado, Chamador{"main", "vorta://localhost/"}, Json{{"email", email}});
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.erro().json().dump(), R"({"status":404,"code":"NOT_FOUND","message":"Indisponível"})");
  }
  EXPECT_EQ(srv.pedidos(), 0u);
  // Through the fixture's `cmd` the same command reaches `/api/dev/entrar` with the email
  // lowercased.
  auto r = cmd("auth_dev_entrar", Json{{"email", "Ana@Exemplo.com"}});
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(srv.recebidos().back().caminho, "/api/dev/entrar");
  EXPECT_EQ(srv.recebidos().back().corpo, R"({"email":"ana@exemplo.com","cliente":"desktop"})");
}

TEST_F(Sessoes, PreviaRespondeOPrimeiroStatus) {
  cofre->definirTexto(guardadoDe(emitir(900), srv.origem()));
  reiniciar();
  std::vector<std::thread> ts;
  // The callback stands in for a runner, receiving the preview task and starting a thread for it.
  cliente->iniciarPrevia([&](std::function<void()> f) { ts.emplace_back(std::move(f)); });
  // A second start adds no task: exactly one thread is expected.
  cliente->iniciarPrevia([&](std::function<void()> f) { ts.emplace_back(std::move(f)); });  // once only
  // The first status takes the preview's result, so only one `/api/me` request is counted by then.
  auto primeiro = cmd("auth_status");
  for (auto& t : ts) t.join();
  EXPECT_EQ(ts.size(), 1u);
  ASSERT_TRUE(primeiro.ok());
  EXPECT_EQ(primeiro.valor()["logado"], true);
  EXPECT_EQ(srv.pedidos("/api/me"), 1u);
  // Later ones ask the service again.
  EXPECT_EQ(cmd("auth_status").valor()["logado"], true);
  EXPECT_EQ(srv.pedidos("/api/me"), 2u);
  // Not signed in and the service errs: the status fails with the service's error.
  srv.em("GET", "/api/me", [](const httplib::Request&, httplib::Response& res) {
    ServidorTeste::json(res, 503, R"({"success":false,"error":{"code":"FORA","message":"Em manutenção"}})");
  });
  EXPECT_EQ(cmd("auth_status").erro().json().dump(), R"({"status":503,"code":"FORA","message":"Em manutenção"})");
}

// The preview runs with no session and is joined before sign-in. The status after signing in must
// report signed in, with only one `/api/me` request in total.
TEST_F(Sessoes, PreviaVelhaNaoRespondeDepoisDeEntrar) {
  std::vector<std::thread> ts;
  cliente->iniciarPrevia([&](std::function<void()> f) { ts.emplace_back(std::move(f)); });
  for (auto& t : ts) t.join();
  ASSERT_TRUE(cmd("auth_dev_entrar", Json{{"email", "ana@exemplo.com"}}).ok());
  EXPECT_EQ(cmd("auth_status").valor()["logado"], true);
  EXPECT_EQ(srv.pedidos("/api/me"), 1u);
}
