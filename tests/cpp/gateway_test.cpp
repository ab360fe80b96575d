// api_request through the command body: rules, answers, renewal.
#include "servico_falso.hpp"

#include "comandos/despachante.hpp"
#include "sessao/sessao.hpp"
#include "vorta/trabalhadores.hpp"

#include <future>

#include <barrier>

using namespace teste;

namespace {

// Fixture with no members of its own; srv, estado, cliente, cofre, agora, mu and helpers such as
// api, cmd, entrarDireto, emitir and revogarAcessos all come from ServicoFalso.
class Gateway : public ServicoFalso {};

// Registers a fixed answer for one method and path on the test server. An empty corpo sets no
// content at all, which is how the 204 and 302 answers below go out with no body.
void resposta(ServidorTeste& srv, const std::string& metodo, const std::string& caminho, int status,
              const std::string& corpo, const std::string& tipo = "application/json") {
  // Captures by copy: the handler runs later on the server's threads, after this function has
  // returned, so references to the parameters would dangle.
  srv.em(metodo, caminho, [=](const httplib::Request&, httplib::Response& res) {
    res.status = status;
    if (!corpo.empty()) res.set_content(corpo, tipo.c_str());
  });
}

}  // namespace

// Every case must be refused locally, with status 0 and no request reaching the server. The same
// characters accepted inside a query in the next test, such as a colon, quotes or non-ASCII
// letters, are refused here in the path, and encoded separators, dot segments, whitespace, control
// characters and backslashes are refused anywhere.
TEST_F(Gateway, RegrasRecusamAntesDaRede) {
  entrarDireto();
  // A well-formed key, so the cases that carry it are refused by the route rules and not by the
  // key check.
  const std::string uuid = "0b6f8a52-3c1e-4c44-9a8e-2f4c8a1d9e01";
  // A null corpo or chave means the call sends none. A non-null one is sent, even an empty object,
  // 0 or an empty string.
  struct Caso {
    std::string metodo, caminho;
    Json corpo, chave;
    std::string code;
  } casos[] = {
      {"", "/api/me", nullptr, nullptr, "METODO_INVALIDO"},
      {"GE T", "/api/me", nullptr, nullptr, "METODO_INVALIDO"},
      {"G(T", "/api/me", nullptr, nullptr, "METODO_INVALIDO"},
      {"HEAD", "/api/me", nullptr, nullptr, "ROTA_NEGADA"},
      {"OPTIONS", "/api/me", nullptr, nullptr, "ROTA_NEGADA"},
      {"GET", "/api/me#x", nullptr, nullptr, "ROTA_NEGADA"},
      {"GET", "/api/me%2F", nullptr, nullptr, "ROTA_NEGADA"},
      {"GET", "/api//me", nullptr, nullptr, "ROTA_NEGADA"},
      {"GET", "/api/./me", nullptr, nullptr, "ROTA_NEGADA"},
      {"GET", "/api/me/.", nullptr, nullptr, "ROTA_NEGADA"},
      {"POST", "/api/x/../auth/sair", nullptr, uuid, "ROTA_NEGADA"},
      {"GET", "/api/me x", nullptr, nullptr, "ROTA_NEGADA"},
      {"GET", "/api/me?q=a b", nullptr, nullptr, "ROTA_NEGADA"},
      {"GET", "/api/me\t", nullptr, nullptr, "ROTA_NEGADA"},
      {"GET", "/api/me\x7f", nullptr, nullptr, "ROTA_NEGADA"},
      {"GET", "/api:8080/x", nullptr, nullptr, "ROTA_NEGADA"},
      {"GET", "/api/x:y", nullptr, nullptr, "ROTA_NEGADA"},
      {"GET", "/api/", nullptr, nullptr, "ROTA_NEGADA"},
      {"GET", "/api/?x=1", nullptr, nullptr, "ROTA_NEGADA"},
      {"GET", "/apix", nullptr, nullptr, "ROTA_NEGADA"},
      {"GET", "api/me", nullptr, nullptr, "ROTA_NEGADA"},
      {"GET", "/api\\me", nullptr, nullptr, "ROTA_NEGADA"},
      {"GET", "/api/me?a=\\", nullptr, nullptr, "ROTA_NEGADA"},
      {"GET", "/api/" + std::string(4092, 'a'), nullptr, nullptr, "ROTA_NEGADA"},
      {"POST", "/api/auth/codigo", nullptr, uuid, "ROTA_NEGADA"},
      {"POST", "/api/AUTH/codigo", nullptr, uuid, "ROTA_NEGADA"},
      {"POST", "/api/dev/entrar", nullptr, uuid, "ROTA_NEGADA"},
      {"GET", "/api/internal/x", nullptr, nullptr, "ROTA_NEGADA"},
      {"GET", "/api/Integracoes/x", nullptr, nullptr, "ROTA_NEGADA"},
      {"GET", "/api/auth", nullptr, nullptr, "ROTA_NEGADA"},
      {"GET", "/api/pedidos/ação", nullptr, nullptr, "ROTA_NEGADA"},
      {"GET", "/api/x\"y", nullptr, nullptr, "ROTA_NEGADA"},
      {"GET", "/api/x<y>", nullptr, nullptr, "ROTA_NEGADA"},
      {"GET", "/api/x`y", nullptr, nullptr, "ROTA_NEGADA"},
      {"GET", "/api/x{y}", nullptr, nullptr, "ROTA_NEGADA"},
      {"GET", "/api/me", nullptr, "1234567", "CHAVE_INVALIDA"},
      {"GET", "/api/me", nullptr, std::string(201, 'a'), "CHAVE_INVALIDA"},
      {"POST", "/api/pedidos", nullptr, "abc/defgh", "CHAVE_INVALIDA"},
      {"POST", "/api/pedidos", nullptr, "abc+defgh", "CHAVE_INVALIDA"},
      {"POST", "/api/pedidos", nullptr, "", "CHAVE_INVALIDA"},
      {"GET", "/api/me", Json::object(), nullptr, "CORPO_EM_LEITURA"},
      {"GET", "/api/me", Json(0), uuid, "CORPO_EM_LEITURA"},
      {"POST", "/api/pedidos", Json::object(), nullptr, "CHAVE_AUSENTE"},
      {"delete", "/api/pedidos/PED-1", nullptr, nullptr, "CHAVE_AUSENTE"},
  };
  // ASSERT_FALSE stops at the first case that gets through, and the streamed method and path name
  // it in the failure.
  for (const auto& c : casos) {
    auto r = api(c.metodo, c.caminho, c.corpo, c.chave);
    ASSERT_FALSE(r.ok()) << c.metodo << " " << c.caminho;
    EXPECT_EQ(r.erro().code, c.code) << c.metodo << " " << c.caminho;
    // Status 0 marks a refusal made before any HTTP exchange.
    EXPECT_EQ(r.erro().status, 0);
  }
  auto r = api("HEAD", "/api/me");
  // The error serializes as status, code, message in that order.
  EXPECT_EQ(r.erro().json().dump(), R"({"status":0,"code":"ROTA_NEGADA","message":"Caminho de API não permitido"})");
  EXPECT_EQ(api("", "/api/me").erro().message, "Método inválido");
  EXPECT_EQ(api("GET", "/api/me", nullptr, "x").erro().message, "Chave de idempotência inválida");
  // Any body on a read is refused, here the number 1.
  EXPECT_EQ(api("GET", "/api/me", 1).erro().message, "Leituras não levam corpo");
  // A PUT with no key falls under the missing-key rule, like the lowercase "delete" case above, so
  // the method is matched without regard to case.
  EXPECT_EQ(api("PUT", "/api/x").erro().message, "Escritas precisam de Idempotency-Key");
  // Zero requests on the server proves every rule ran before the network.
  EXPECT_EQ(srv.pedidos(), 0u);
}

// Accepted calls must reach the server exactly as written, with one exception: inside the query,
// non-ASCII letters and quote characters are percent-encoded (ç becomes %C3%A7, " becomes %22, '
// becomes %27), while the colon stays. "/api/authors" and "/api/devices/x" pass although
// "/api/auth" and "/api/dev/entrar" are refused, so those denials match whole path segments only.
TEST_F(Gateway, CaminhosAceitosChegamComoEscritos) {
  entrarDireto();
  // A default handler answering 200 to any path, so every case reaches the server.
  srv.padrao(
      [](const httplib::Request&, httplib::Response& res) { ServidorTeste::json(res, 200, R"({"success":true})"); });
  const std::string hex32 = "0123456789abcdef0123456789abcdef";
  struct Caso {
    std::string metodo, caminho;
    Json corpo, chave;
    std::string chegou;  // the request target the server saw
  } casos[] = {
      {"get", "/api/me?incluir=contadores,inicio,painel", nullptr, nullptr, "/api/me?incluir=contadores,inicio,painel"},
      {"GET", "/api/authors", nullptr, nullptr, "/api/authors"},
      {"GET", "/api/devices/x", nullptr, nullptr, "/api/devices/x"},
      {"GET", "/api/busca?q=nota%20fiscal", nullptr, nullptr, "/api/busca?q=nota%20fiscal"},
      {"GET", "/api/busca?q=ação:\"x\"'", nullptr, nullptr, "/api/busca?q=a%C3%A7%C3%A3o:%22x%22%27"},
      {"GET", "/api/x|y^z", nullptr, nullptr, "/api/x|y^z"},
      {"GET", "/api/me", nullptr, hex32, "/api/me"},
      {"DELETE", "/api/pedidos/PED-1", Json{{"motivo", "x"}}, "0b6f8a52-3c1e-4c44-9a8e-2f4c8a1d9e01",
       "/api/pedidos/PED-1"},
      {"PATCH", "/api/admin/tipos/1", Json{{"ativo", false}}, "k.1:2_3-4", "/api/admin/tipos/1"},
      // A write without a body carries no content type at all.
      {"POST", "/api/pedidos/PED-1/assumir", nullptr, "chave-sem-corpo", "/api/pedidos/PED-1/assumir"},
      {"PUT", "/api/pedidos/PED-1/seguir", nullptr, "chave-sem-corpo-2", "/api/pedidos/PED-1/seguir"},
  };
  // Calls run one after another, so the server sees them in the order of casos.
  for (const auto& c : casos) {
    auto r = api(c.metodo, c.caminho, c.corpo, c.chave);
    ASSERT_TRUE(r.ok()) << c.caminho << " " << r.erro().code;
    EXPECT_EQ(r.valor()["status"], 200);
  }
  auto rec = srv.recebidos();
  // One request per case: nothing was retried, redirected or renewed.
  ASSERT_EQ(rec.size(), std::size(casos));
  for (size_t i = 0; i < rec.size(); ++i) {
    const auto& c = casos[i];
    EXPECT_EQ(rec[i].caminho, c.chegou);
    EXPECT_EQ(rec[i].cab("accept"), "application/json");
    // Only the token prefix is checked, since the rest of the token is issued by the fixture.
    EXPECT_EQ(rec[i].cab("authorization").rfind("Bearer tokacc", 0), 0u);
    EXPECT_EQ(rec[i].cab("user-agent"), "VelundaDesktop/0.2.1");
    // The idempotency header is present exactly when a key was given, a GET included (the hex32
    // case).
    EXPECT_EQ(rec[i].tem("idempotency-key"), !c.chave.is_null()) << c.caminho;
    if (!c.chave.is_null()) EXPECT_EQ(rec[i].cab("idempotency-key"), c.chave.get<std::string>());
    if (c.corpo.is_null()) {
      EXPECT_TRUE(rec[i].corpo.empty());
      // A bodiless call carries no content type, not even an empty JSON one.
      EXPECT_FALSE(rec[i].tem("content-type"));
    } else {
      // A body arrives as the compact dump of the JSON that was passed in.
      EXPECT_EQ(rec[i].corpo, c.corpo.dump());
      EXPECT_EQ(rec[i].cab("content-type"), "application/json");
    }
  }
  // Case 7 is the DELETE with a body. Its method must arrive unchanged, body and all.
  EXPECT_EQ(rec[7].metodo, "DELETE");
  EXPECT_EQ(rec[9].metodo, "POST");
  // Case 9, a POST with no body, still declares a zero length.
  EXPECT_EQ(rec[9].cab("content-length"), "0");
}

// With no session, the call is answered locally with a synthetic 401 in the service's own
// envelope. It is an ok result, not an error, and the network is never touched.
TEST_F(Gateway, SemSessaoResponde401SemRede) {
  auto r = api("GET", "/api/pedidos");
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(
      r.valor().dump(),
      R"({"status":401,"body":{"success":false,"error":{"code":"AUTH_REQUIRED","message":"Entre para continuar"}}})");
  EXPECT_EQ(srv.pedidos(), 0u);
}

// How each kind of answer from the service is handed back. Unparseable content (HTML) becomes a
// RESPOSTA_INVALIDA envelope but keeps the real status. Empty 204 and 302 bodies become null.
// Error envelopes pass through unchanged, and any valid JSON, even a bare 42, is kept.
TEST_F(Gateway, RespostasDoServico) {
  entrarDireto();
  resposta(srv, "GET", "/api/html", 200, "<!doctype html><p>oi</p>", "text/html");
  resposta(srv, "DELETE", "/api/vazio", 204, "");
  resposta(srv, "GET", "/api/velho", 302, "");
  resposta(srv, "GET", "/api/erro", 409, R"({"success":false,"error":{"code":"CONFLITO","message":"Mudou"}})");
  resposta(srv, "GET", "/api/numero", 200, "42");
  // The declared length is one byte over kLimitePadrao and the content is only spaces, so the size
  // alone has to trigger the refusal, not the parsing.
  srv.em("GET", "/api/grande", [](const httplib::Request&, httplib::Response& res) {
    res.status = 203;
    res.set_content_provider(velunda::vorta::kLimitePadrao + 1, "application/json",
                             [](size_t, size_t len, httplib::DataSink& sink) {
                               // Writes in pieces of at most 64 KiB, as many as the server asks
                               // for.
                               std::string b(std::min<size_t>(len, 65536), ' ');
                               return sink.write(b.data(), b.size());
                             });
  });
  auto html = api("GET", "/api/html");
  EXPECT_EQ(
      html.valor().dump(),
      R"({"status":200,"body":{"success":false,"error":{"code":"RESPOSTA_INVALIDA","message":"A Velunda respondeu algo inesperado. Tente de novo."}}})");
  EXPECT_EQ(api("DELETE", "/api/vazio", nullptr, "chave-123").valor().dump(), R"({"status":204,"body":null})");
  EXPECT_EQ(api("GET", "/api/velho").valor().dump(), R"({"status":302,"body":null})");
  EXPECT_EQ(api("GET", "/api/erro").valor().dump(),
            R"({"status":409,"body":{"success":false,"error":{"code":"CONFLITO","message":"Mudou"}}})");
  EXPECT_EQ(api("GET", "/api/numero").valor().dump(), R"({"status":200,"body":42})");
  // Nested far deeper than any answer, far under the size cap.
  resposta(srv, "GET", "/api/fundo", 200, std::string(100'000, '[') + std::string(100'000, ']'));
  // A hundred levels of nesting is still accepted and comes back as an array.
  resposta(srv, "GET", "/api/raso", 200, std::string(100, '[') + std::string(100, ']'));
  // A hundred thousand levels is refused as an invalid answer even though it is far under the size
  // cap. The status 200 is kept.
  EXPECT_EQ(
      api("GET", "/api/fundo").valor().dump(),
      R"({"status":200,"body":{"success":false,"error":{"code":"RESPOSTA_INVALIDA","message":"A Velunda respondeu algo inesperado. Tente de novo."}}})");
  EXPECT_TRUE(api("GET", "/api/raso").valor()["body"].is_array());
  auto grande = api("GET", "/api/grande");
  // Unlike the invalid answers above, an oversized one is an error result. It carries the
  // service's 203 status instead of 0.
  ASSERT_FALSE(grande.ok());
  EXPECT_EQ(grande.erro().json().dump(),
            R"({"status":203,"code":"RESPOSTA_GRANDE","message":"Resposta grande demais para o aplicativo"})");
  // No request reached /api/novo.
  EXPECT_EQ(srv.pedidos("/api/novo"), 0u);
}

// Transport failures become error results with status 0: a timeout, nothing listening on the port,
// and a certificate from an unknown CA.
TEST_F(Gateway, FalhasDeTransporte) {
  entrarDireto();
  srv.em("GET", "/api/lento", [this](const httplib::Request&, httplib::Response& res) {
    // Holds the handler far beyond the 300 ms budget set below. srv.liberar() afterwards lets it
    // finish so the server can stop.
    srv.esperar(10'000);
    ServidorTeste::json(res, 200, "{}");
  });
  auto cfg = configHttp();
  cfg.tempoTotal = std::chrono::milliseconds(300);
  // A new client with the short budget. Its store starts empty, so the session is copied over from
  // the fixture's client; without it, the call would get the local 401 and never time out.
  estado.cliente = novoCliente(cfg);
  // Copies the session held by the fixture's client into the new one.
  estado.cliente->armazem().definir(*cliente->armazem().ler().valor().sessao);
  auto r = api("GET", "/api/lento");
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(
      r.erro().json().dump(),
      R"({"status":0,"code":"TEMPO_ESGOTADO","message":"A Velunda demorou demais para responder. Tente de novo."})");
  srv.liberar();

  // A service that is not there.
  auto sem = std::make_shared<velunda::api::Cliente>(std::make_shared<velunda::vorta::ClienteHttp>(configHttp()),
                                                     *velunda::api::Origem::analisar("https://127.0.0.1:1/"),
                                                     *velunda::api::Origem::analisar("https://cirrano.localhost/"),
                                                     cofre, [this] { return agora.load(); });
  estado.cliente = sem;
  sem->armazem().definir(*cliente->armazem().ler().valor().sessao);
  auto s = api("GET", "/api/me");
  ASSERT_FALSE(s.ok());
  EXPECT_EQ(
      s.erro().json().dump(),
      R"({"status":0,"code":"SEM_CONEXAO","message":"Não foi possível falar com a Velunda. Confira a conexão e tente de novo."})");

  // A server whose certificate comes from a CA nobody trusts.
  static const Pki outra = Pki::nova("Estranha");
  // A server signed by its own Pki, which the client's configuration does not trust.
  ServidorTeste estranho(outra);
  estranho.padrao([](const httplib::Request&, httplib::Response& res) { ServidorTeste::json(res, 200, "{}"); });
  // A fresh in-memory store, so this case cannot touch the fixture's cofre.
  estado.cliente = std::make_shared<velunda::api::Cliente>(
      std::make_shared<velunda::vorta::ClienteHttp>(configHttp()), *velunda::api::Origem::analisar(estranho.origem()),
      *velunda::api::Origem::analisar("https://cirrano.localhost/"), std::make_shared<velunda::vorta::CofreMemoria>(),
      [this] { return agora.load(); });
  estado.cliente->armazem().definir(*cliente->armazem().ler().valor().sessao);
  EXPECT_EQ(api("GET", "/api/me").erro().code, "SEM_CONEXAO");
  // Zero requests at the handler: the connection failed during the handshake, and the failure
  // reports the same code as an absent service.
  EXPECT_EQ(estranho.pedidos(), 0u);
}

// Renews before the call when 20 seconds or fewer remain: 19 and 20 renew, 21 does not. A token
// expired an hour ago also renews first, instead of failing. refreshes counts the cases that
// should renew, and the server count must match it after each one.
TEST_F(Gateway, RenovaQuandoFaltam20Segundos) {
  resposta(srv, "GET", "/api/x", 200, R"({"success":true})");
  struct Caso {
    std::int64_t faltam;
    bool renova;
  } casos[] = {{19, true}, {20, true}, {21, false}, {-3600, true}};
  int refreshes = 0;
  for (const auto& c : casos) {
    entrarDireto(c.faltam);
    ASSERT_TRUE(api("GET", "/api/x").ok());
    if (c.renova) ++refreshes;
    EXPECT_EQ(srv.pedidos("/api/auth/refresh"), static_cast<size_t>(refreshes)) << c.faltam;
  }
  // The renewed token went out with the request.
  auto rec = srv.recebidos();
  // The last request, sent after a renewal, still carries a bearer access token.
  EXPECT_EQ(rec.back().cab("authorization").rfind("Bearer tokacc", 0), 0u);
}

TEST_F(Gateway, ExpiraComDeslocamentoNuncaRenovaAntes) {
  resposta(srv, "GET", "/api/x", 200, "{}");
  {
    // expiraFixo is shared with the fake service's handlers, so it is written under mu.
    std::lock_guard l(mu);
    expiraFixo = "2020-01-01T00:00:00+00:00";
  }
  entrarDireto();
  ASSERT_TRUE(api("GET", "/api/x").ok());
  // The call goes through with the expiry taken from expiraFixo and no renewal.
  EXPECT_EQ(srv.pedidos("/api/auth/refresh"), 0u);
}

TEST_F(Gateway, RelogioErradoPassaAConfiarSoNo401) {
  resposta(srv, "GET", "/api/x", 200, "{}");
  entrarDireto(5);
  // Renewed tokens also come back inside the 20-second window, so by the client's clock renewing
  // never helps.
  validadePadrao = 5;  // the service hands out tokens that look expired to our clock
  ASSERT_TRUE(api("GET", "/api/x").ok());
  EXPECT_EQ(srv.pedidos("/api/auth/refresh"), 1u);
  // After one renewal that still looks expiring, the client marks its clock as unreliable.
  EXPECT_TRUE(cliente->desconfiaDoRelogio());
  ASSERT_TRUE(api("GET", "/api/x").ok());
  // From then on it no longer renews ahead of time. The refresh count stays at 1, and renewal only
  // happens on a 401.
  EXPECT_EQ(srv.pedidos("/api/auth/refresh"), 1u);
}

// Twenty concurrent calls on a session with 10 seconds left share a single renewal. Had any call
// gone out with the old token and been refused and resent, /api/x would count more than 20.
TEST_F(Gateway, RajadaExpirandoFazUmRefresh) {
  srv.em("GET", "/api/x", [this](const httplib::Request& req, httplib::Response& res) {
    ServidorTeste::json(res, acessoValido(req) ? 200 : 401, "{}");
  });
  entrarDireto(10);
  // 300 ms keeps the first renewal out long enough for every other thread to reach the renewal
  // step.
  atrasoRefreshMs = 300;  // the others arrive while the first renewal is out
  std::vector<std::thread> ts;
  std::atomic<int> ok{0};
  for (int i = 0; i < 20; ++i)
    ts.emplace_back([&] {
      auto r = api("GET", "/api/x");
      if (r.ok() && r.valor()["status"] == 200) ++ok;
    });
  for (auto& t : ts) t.join();
  EXPECT_EQ(ok.load(), 20);
  EXPECT_EQ(srv.pedidos("/api/auth/refresh"), 1u);
  EXPECT_EQ(srv.pedidos("/api/x"), 20u);
}

// Two writes refused with 401 at the same moment trigger one renewal, and each is resent once, for
// 4 hits on /api/x.
TEST_F(Gateway, Dois401JuntosUmRefreshEReenvio) {
  std::atomic<int> chegaram{0};
  srv.em("POST", "/api/x", [&](const httplib::Request& req, httplib::Response& res) {
    // Hold the first two until both are in, so both are refused together.
    if (chegaram.fetch_add(1) < 2)
      for (int i = 0; i < 300 && chegaram.load() < 2; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ServidorTeste::json(res, acessoValido(req) ? 201 : 401, "{}");
  });
  entrarDireto();
  // Makes the current access token invalid, so only a renewed one gets 201.
  revogarAcessos();
  // One slot per thread, pre-filled. Each thread writes only its own index.
  std::vector<Resultado<Json>> rs(2, Resultado<Json>(Json()));
  std::thread a([&] { rs[0] = api("POST", "/api/x", Json{{"n", 1}}, "chave-aaaa"); });
  std::thread b([&] { rs[1] = api("POST", "/api/x", Json{{"n", 2}}, "chave-bbbb"); });
  a.join();
  b.join();
  for (auto& r : rs) EXPECT_EQ(r.valor()["status"], 201);
  EXPECT_EQ(srv.pedidos("/api/auth/refresh"), 1u);
  EXPECT_EQ(srv.pedidos("/api/x"), 4u);
  // Resent with the same key and body.
  std::map<std::string, int> porChave;
  for (const auto& p : srv.recebidos())
    if (p.caminho == "/api/x") ++porChave[p.cab("idempotency-key") + p.corpo];
  EXPECT_EQ(porChave.size(), 2u);
  for (auto& [k, n] : porChave) EXPECT_EQ(n, 2) << k;
}

// A 401 that persists after one renewal and one resend ends the session. The second 401 from the
// service is returned as it came, the session is cleared in memory and in cofre, and later calls
// are answered locally.
TEST_F(Gateway, Recusado2VezesDerrubaASessao) {
  resposta(srv, "GET", "/api/x", 401, R"({"success":false,"error":{"code":"AUTH_REQUIRED","message":"Não"}})");
  entrarDireto();
  ASSERT_TRUE(cofre->texto().has_value());
  auto r = api("GET", "/api/x");
  EXPECT_EQ(r.valor()["status"], 401);
  EXPECT_EQ(r.valor()["body"]["error"]["message"], "Não");
  // Original request plus one resend.
  EXPECT_EQ(srv.pedidos("/api/x"), 2u);
  EXPECT_EQ(srv.pedidos("/api/auth/refresh"), 1u);
  EXPECT_FALSE(cliente->armazem().ler().valor().sessao.has_value());
  EXPECT_FALSE(cofre->texto().has_value());
  // Signed out now: no more traffic.
  EXPECT_EQ(api("GET", "/api/x").valor()["body"]["error"]["code"], "AUTH_REQUIRED");
  EXPECT_EQ(srv.pedidos("/api/x"), 2u);
}

// A refused renewal ahead of a call also ends the session. The call itself is never sent and gets
// the local AUTH_REQUIRED 401.
TEST_F(Gateway, RefreshRecusadoSaiDaSessao) {
  resposta(srv, "GET", "/api/x", 200, "{}");
  entrarDireto(5);
  recusarRefresh = true;
  auto r = api("GET", "/api/x");
  EXPECT_EQ(r.valor()["status"], 401);
  EXPECT_EQ(r.valor()["body"]["error"]["code"], "AUTH_REQUIRED");
  EXPECT_EQ(srv.pedidos("/api/x"), 0u);
  EXPECT_FALSE(cliente->armazem().ler().valor().sessao.has_value());
  EXPECT_FALSE(cofre->texto().has_value());
  // Refused on a 401: the service's 401 answer goes back as it came.
  entrarDireto();
  revogarAcessos();
  srv.em("GET", "/api/y", [this](const httplib::Request& req, httplib::Response& res) {
    ServidorTeste::json(res, acessoValido(req) ? 200 : 401, R"({"success":false,"error":{"code":"X","message":"y"}})");
  });
  // When renewal is refused after a 401, the service's own answer (code X) is returned, not the
  // local one.
  auto y = api("GET", "/api/y");
  EXPECT_EQ(y.valor()["status"], 401);
  EXPECT_EQ(y.valor()["body"]["error"]["code"], "X");
}

// Failures while the session is being renewed or dropped: a store that
// cannot delete is reported as such, a transport failure keeps the session.
TEST_F(Gateway, FalhasDuranteARenovacaoEAQueda) {
  // A failed deletion from the store is reported as a COFRE error with status 0.
  const std::string cofreApagar =
      R"({"status":0,"code":"COFRE","message":"Não foi possível apagar a sessão do chaveiro do sistema"})";
  const std::string semConexao =
      R"({"status":0,"code":"SEM_CONEXAO","message":"Não foi possível falar com a Velunda. Confira a conexão e tente de novo."})";
  const std::string tempo =
      R"({"status":0,"code":"TEMPO_ESGOTADO","message":"A Velunda demorou demais para responder. Tente de novo."})";
  // Five ways a renewal or a sign-out can fail. The two that end the session must report the
  // store's refusal to delete. The network failure and the two timeouts must keep the session.
  enum class Como { Recusado2Vezes, RefreshRecusado, RefreshSemRede, RefreshLento, RefreshLentoApos401 };
  struct Caso {
    Como como;
    std::string erro;
    bool sessaoFica;
  } casos[] = {
      {Como::Recusado2Vezes, cofreApagar, false}, {Como::RefreshRecusado, cofreApagar, false},
      {Como::RefreshSemRede, semConexao, true},   {Como::RefreshLento, tempo, true},
      {Como::RefreshLentoApos401, tempo, true},
  };
  srv.em("GET", "/api/x", [this](const httplib::Request& req, httplib::Response& res) {
    ServidorTeste::json(res, acessoValido(req) ? 200 : 401,
                        R"({"success":false,"error":{"code":"AUTH_REQUIRED","message":"Não"}})");
  });
  auto cfgCurta = configHttp();
  cfgCurta.tempoTotal = std::chrono::milliseconds(500);
  for (const auto& c : casos) {
    SCOPED_TRACE(static_cast<int>(c.como));
    // Each case gets its own store and client, so one case's leftovers cannot reach the next.
    auto cofreCaso = std::make_shared<velunda::vorta::CofreMemoria>();
    std::string origem = srv.origem();
    // The client is pointed at a port with no service, so the renewal cannot connect.
    if (c.como == Como::RefreshSemRede) origem = "https://127.0.0.1:1/";
    // The slow cases pair the 500 ms budget with a 5 s renewal delay, so the renewal times out.
    const bool lento = c.como == Como::RefreshLento || c.como == Como::RefreshLentoApos401;
    auto cl = std::make_shared<velunda::api::Cliente>(
        std::make_shared<velunda::vorta::ClienteHttp>(lento ? cfgCurta : configHttp()),
        *velunda::api::Origem::analisar(origem), *velunda::api::Origem::analisar("https://cirrano.localhost/"),
        cofreCaso, [this] { return agora.load(); });
    estado.cliente = cl;
    // 900 s of validity means no early renewal, so the renewal starts only after the 401 caused by
    // revogarAcessos. With 5 s, the renewal runs before the call.
    Json t = emitir(c.como == Como::Recusado2Vezes || c.como == Como::RefreshLentoApos401 ? 900 : 5);
    const velunda::sessao::Sessao s{t["accessToken"], t["refreshToken"], t["expiraEm"], t["refreshExpiraEm"]};
    (void)cl->armazem().ler();
    cl->armazem().definir(s);
    ASSERT_TRUE(cofreCaso->texto().has_value());
    if (c.como == Como::Recusado2Vezes || c.como == Como::RefreshLentoApos401) revogarAcessos();
    // Replaces the handler so even the renewed token is refused, forcing the second 401.
    if (c.como == Como::Recusado2Vezes) {
      // Every access token is refused, even a fresh one.
      srv.em("GET", "/api/x", [](const httplib::Request&, httplib::Response& res) {
        ServidorTeste::json(res, 401, R"({"success":false,"error":{"code":"AUTH_REQUIRED","message":"Não"}})");
      });
    }
    recusarRefresh = c.como == Como::RefreshRecusado;
    atrasoRefreshMs = lento ? 5'000 : 0;
    // In every case the store refuses to delete, so only the cases that try to drop the session
    // see the COFRE error.
    cofreCaso->recusarRemocao(true);

    auto r = api("GET", "/api/x");
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.erro().json().dump(), c.erro);
    EXPECT_EQ(cl->armazem().ler().valor().sessao.has_value(), c.sessaoFica);
    // The store still holds the session, either because deletion was refused or because the
    // session was kept.
    EXPECT_TRUE(cofreCaso->texto().has_value());  // what the store refused to delete, or kept on purpose
    if (!c.sessaoFica) {
      // Signed out in memory: the next call needs no network and the next
      // change of the session tries the deletion again.
      EXPECT_EQ(api("GET", "/api/x").valor()["body"]["error"]["code"], "AUTH_REQUIRED");
      cofreCaso->recusarRemocao(false);
      // persistir returns no error, and the store is now empty.
      EXPECT_FALSE(cl->armazem().persistir().has_value());
      EXPECT_FALSE(cofreCaso->texto().has_value());
    }
    // Restores the token-checking handler that the Recusado2Vezes case replaced.
    srv.em("GET", "/api/x", [this](const httplib::Request& req, httplib::Response& res) {
      ServidorTeste::json(res, acessoValido(req) ? 200 : 401,
                          R"({"success":false,"error":{"code":"AUTH_REQUIRED","message":"Não"}})");
    });
  }
  // Resets the shared knobs and releases any renewal still held by the 5 s delay, so later tests
  // start clean.
  recusarRefresh = false;
  atrasoRefreshMs = 0;
  srv.liberar();
}

// A sign-out while a renewal is out ends the session for good: the renewed
// tokens that arrive afterwards are not kept.
TEST_F(Gateway, SairDuranteARenovacao) {
  srv.em("GET", "/api/x", [this](const httplib::Request& req, httplib::Response& res) {
    ServidorTeste::json(res, acessoValido(req) ? 200 : 401, "{}");
  });
  entrarDireto(5);
  atrasoRefreshMs = 20'000;  // held until released below
  // Runs the call on its own thread. With 5 s left, it blocks in the held renewal.
  auto chamada = std::async(std::launch::async, [this] { return api("GET", "/api/x"); });
  // Polls for up to 2000 × 5 ms = 10 s until the renewal request has reached the server.
  for (int i = 0; i < 2000 && srv.pedidos("/api/auth/refresh") == 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_EQ(srv.pedidos("/api/auth/refresh"), 1u);

  // The sign-out completes while the renewal is still out, and clears the store at once.
  auto saida = cmd("auth_sair");
  ASSERT_TRUE(saida.ok());
  EXPECT_FALSE(cofre->texto().has_value());
  srv.liberar();  // the renewal answers now, with fresh tokens

  auto r = chamada.get();
  ASSERT_TRUE(r.ok());
  // The call that was waiting for the renewal ends with the local 401 and never sends /api/x. The
  // fresh tokens are discarded.
  EXPECT_EQ(r.valor()["status"], 401);
  EXPECT_EQ(r.valor()["body"]["error"]["code"], "AUTH_REQUIRED");
  EXPECT_EQ(srv.pedidos("/api/x"), 0u);
  EXPECT_FALSE(cliente->armazem().ler().valor().sessao.has_value());
  EXPECT_FALSE(cofre->texto().has_value());
  EXPECT_EQ(cmd("auth_status").valor().dump(), R"({"logado":false})");

  // The same without holding anything back: a burst of calls on an expiring
  // session and a sign-out at once. Whatever the order, the end is signed out.
  atrasoRefreshMs = 0;
  entrarDireto(5);
  // Ten callers plus this thread, so the sign-out is released together with the calls.
  std::barrier largada(11);
  std::vector<std::future<Resultado<Json>>> chamadas;
  for (int i = 0; i < 10; ++i)
    chamadas.push_back(std::async(std::launch::async, [&] {
      largada.arrive_and_wait();
      return api("GET", "/api/x");
    }));
  largada.arrive_and_wait();
  ASSERT_TRUE(cmd("auth_sair").ok());
  for (auto& c : chamadas) {
    auto r = c.get();
    ASSERT_TRUE(r.ok()) << r.erro().code;
    const int st = r.valor()["status"];
    // Depending on the interleaving, a call either got through before the sign-out or was answered
    // locally. Neither may fail.
    EXPECT_TRUE(st == 200 || st == 401) << st;
  }
  EXPECT_FALSE(cliente->armazem().ler().valor().sessao.has_value());
  EXPECT_FALSE(cofre->texto().has_value());
}

// A renewal answer with an empty access token is an invalid answer: an error result carrying the
// 200 of the refresh.
TEST_F(Gateway, RefreshComRespostaSemTokens) {
  resposta(srv, "GET", "/api/x", 200, "{}");
  entrarDireto(5);
  resposta(srv, "POST", "/api/auth/refresh", 200, R"({"success":true,"data":{"tokens":{"accessToken":""}}})");
  auto r = api("GET", "/api/x");
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(
      r.erro().json().dump(),
      R"({"status":200,"code":"RESPOSTA_INVALIDA","message":"A Velunda respondeu algo inesperado. Tente de novo."})");
  // The session survived the malformed answer, since the next call tries the renewal again and
  // this time gets the 503, reported as HTTP_503.
  resposta(srv, "POST", "/api/auth/refresh", 503, "");
  EXPECT_EQ(api("GET", "/api/x").erro().json().dump(),
            R"({"status":503,"code":"HTTP_503","message":"A Velunda não conseguiu concluir agora. Tente de novo."})");
}

// Goes through the Despachante and its window gate on a two-worker pool. Any caller other than the
// "main" window on the app's own origin is refused with JANELA_NEGADA for every command, with no
// traffic.
TEST_F(Gateway, PeloRegistroComPortao) {
  entrarDireto();
  resposta(srv, "GET", "/api/x", 200, R"({"success":true,"data":1})");
  velunda::vorta::Trabalhadores pool(2);
  velunda::Despachante d(estado, velunda::comandos::todos(),
                         [&](std::function<void()> f) { pool.enviar(std::move(f)); });
  auto chamar = [&](const std::string& nome, Json args, Chamador ch) {
    // A local promise is safe here because f.get() waits for the callback before chamar returns.
    std::promise<velunda::Resposta> p;
    auto f = p.get_future();
    d.invocar(nome, args, std::move(ch), [&](velunda::Resposta r) { p.set_value(std::move(r)); });
    velunda::Resposta r = f.get();
    std::lock_guard l(mu);
    saidas.push_back(r.valor.dump() + r.texto);
    return r;
  };
  const Json args = {{"method", "GET"}, {"path", "/api/x"}, {"body", nullptr}, {"idempotencyKey", nullptr}};
  // Wrong window label, a foreign origin, and no origin at all.
  for (const Chamador& fora : {Chamador{"outra", "vorta://localhost/index.html"},
                               Chamador{"main", "https://exemplo.com/"}, Chamador{"main", std::nullopt}}) {
    for (const char* nome : {"api_request", "auth_status", "auth_sair", "auth_dev_entrar"}) {
      Json a = std::string(nome) == "api_request" ? args : Json{{"email", "ana@exemplo.com"}};
      auto r = chamar(nome, a, fora);
      ASSERT_EQ(r.tipo, velunda::Resposta::Tipo::Erro) << nome;
      EXPECT_EQ(r.valor["code"], "JANELA_NEGADA") << nome;
    }
  }
  EXPECT_EQ(srv.pedidos(), 0u);
  // Missing or mistyped arguments are refused by the bridge before the body.
  auto texto = chamar("api_request", Json{{"method", "GET"}}, Chamador{"main", "vorta://localhost/index.html"});
  // Incomplete arguments produce a Texto reply instead of an error object.
  EXPECT_EQ(texto.tipo, velunda::Resposta::Tipo::Texto);
  auto ok = chamar("api_request", args, Chamador{"main", "vorta://localhost/index.html"});
  ASSERT_EQ(ok.tipo, velunda::Resposta::Tipo::Ok);
  EXPECT_EQ(ok.valor.dump(), R"({"status":200,"body":{"success":true,"data":1}})");
  // The session and store are untouched by all the refused calls.
  EXPECT_TRUE(cofre->texto().has_value());
  EXPECT_EQ(srv.pedidos(), 1u);
}

// A renewal held up by the service keeps its waiters on the refresh lock; the
// pool lends their places, so a command that needs no renewal still answers.
TEST_F(Gateway, RenovacaoLentaNaoPrendeOsOutrosComandos) {
  srv.em("GET", "/api/x", [this](const httplib::Request& req, httplib::Response& res) {
    ServidorTeste::json(res, acessoValido(req) ? 200 : 401, "{}");
  });
  entrarDireto(10);
  atrasoRefreshMs = 60'000;  // held until released below
  velunda::vorta::Trabalhadores pool(2);
  velunda::Despachante d(estado, velunda::comandos::todos(),
                         [&](std::function<void()> f) { pool.enviar(std::move(f)); });
  const Chamador janela{"main", "vorta://localhost/index.html"};
  auto invocar = [&](const std::string& nome, const Json& args) {
    // Shared, because the callback may run on a pool thread after invocar has returned. The
    // lambda's copy keeps the promise alive.
    auto p = std::make_shared<std::promise<velunda::Resposta>>();
    d.invocar(nome, args, janela, [p](velunda::Resposta r) { p->set_value(std::move(r)); });
    return p->get_future();
  };
  const Json args = {{"method", "GET"}, {"path", "/api/x"}, {"body", nullptr}, {"idempotencyKey", nullptr}};
  std::vector<std::future<velunda::Resposta>> chamadas;
  for (int i = 0; i < 4; ++i) chamadas.push_back(invocar("api_request", args));
  auto codigo = invocar("auth_solicitar_codigo", Json{{"email", "ana@exemplo.com"}});
  // The renewal answers only when released, so an answer here did not wait for it.
  const bool respondeu = codigo.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
  EXPECT_EQ(srv.pedidos("/api/x"), 0u);  // the renewal is still out
  // Released before the ASSERT below, so a failing assertion does not leave the server thread
  // held.
  srv.liberar();
  ASSERT_TRUE(respondeu) << "the sign-in code request waited for the renewal";
  EXPECT_EQ(codigo.get().tipo, velunda::Resposta::Tipo::Ok);
  for (auto& c : chamadas) {
    auto r = c.get();
    ASSERT_EQ(r.tipo, velunda::Resposta::Tipo::Ok);
    EXPECT_EQ(r.valor["status"], 200);
  }
  // The four calls shared one renewal and then all got 200.
  EXPECT_EQ(srv.pedidos("/api/auth/refresh"), 1u);
}
