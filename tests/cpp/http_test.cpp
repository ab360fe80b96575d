// The process's HTTP client against a local HTTPS server with its own CA.
#include "pares_reais.hpp"
#include "servidor_teste.hpp"
#include "vorta/http.hpp"

#include <gtest/gtest.h>

#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>
#include <netinet/in.h>
#include <unistd.h>

#include <atomic>
#include <thread>

using namespace velunda::vorta;
using namespace std::chrono_literals;

namespace {

ConfigHttp config(const teste::Pki& pki = teste::Pki::principal()) {
  ConfigHttp c;
  c.userAgent = "VelundaDesktop/0.2.1";
  c.casExtras = {pki.ca};
  c.tempoConexao = 30000ms;  // the test server accepts with a short backlog
  c.tempoTotal = 60'000ms;   // the machine may be busy; timeouts have their own test
  return c;
}

PedidoHttp get(const std::string& url) {
  PedidoHttp p;
  p.url = url;
  return p;
}

// A port on which nothing listens.
int portaFechada() { return teste::portaLivre(); }

}  // namespace

TEST(ClienteHttp, ReusaUmaConexaoEmChamadasSeguidas) {
  teste::ServidorTeste srv;
  srv.em("GET", "/api/x", [](auto&, auto& res) { teste::ServidorTeste::json(res, 200, R"({"ok":1})"); });
  ClienteHttp c(config());
  for (int i = 0; i < 50; ++i) {
    auto r = c.executar(get(srv.url("/api/x")));
    ASSERT_TRUE(r.ok()) << r.detalhe;
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.corpo, R"({"ok":1})");
  }
  EXPECT_EQ(srv.conexoes(), 1u);
  EXPECT_EQ(c.conexoesAbertas(), 1u);
  auto rec = srv.recebidos();
  EXPECT_EQ(rec[0].cab("user-agent"), "VelundaDesktop/0.2.1");
  EXPECT_FALSE(rec[0].tem("expect"));
}

TEST(ClienteHttp, MetodoCabecalhosECorpo) {
  teste::ServidorTeste srv;
  srv.padrao([](auto&, auto& res) { res.status = 204; });
  ClienteHttp c(config());
  PedidoHttp p = get(srv.url("/api/y?a=1"));
  p.metodo = "DELETE";
  p.corpo = R"({"motivo":"x"})";
  p.cabecalhos = {{"Content-Type", "application/json"}, {"Idempotency-Key", "chave-123456"}};
  auto r = c.executar(p);
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r.status, 204);
  EXPECT_TRUE(r.corpo.empty());
  PedidoHttp post = get(srv.url("/api/z"));
  post.metodo = "POST";
  ASSERT_TRUE(c.executar(post).ok());
  auto rec = srv.recebidos();
  ASSERT_EQ(rec.size(), 2u);
  EXPECT_EQ(rec[0].metodo, "DELETE");
  EXPECT_EQ(rec[0].caminho, "/api/y?a=1");
  EXPECT_EQ(rec[0].corpo, R"({"motivo":"x"})");
  EXPECT_EQ(rec[0].cab("idempotency-key"), "chave-123456");
  EXPECT_EQ(rec[0].cab("content-type"), "application/json");
  EXPECT_EQ(rec[1].metodo, "POST");
  EXPECT_EQ(rec[1].cab("content-length"), "0");
  EXPECT_FALSE(rec[1].tem("content-type")) << rec[1].cab("content-type");
}

// Idle handles keep their fixed settings; nothing of one call may reach the
// next one made on the same handle (sequential calls share one handle).
TEST(ClienteHttp, NadaDeUmaChamadaPassaParaAProxima) {
  teste::ServidorTeste srv;
  srv.padrao([](auto& req, auto& res) {
    if (req.path == "/grande") return teste::ServidorTeste::json(res, 200, std::string(4096, ' '));
    teste::ServidorTeste::json(res, 200, R"({"m":")" + req.method + R"("})");
  });
  ClienteHttp c(config());
  struct Caso {
    std::string metodo, caminho;
    std::optional<std::string> corpo;
    Cabecalhos cabecalhos;
    std::size_t limite = kLimitePadrao;
  };
  const std::vector<Caso> casos = {
      {"PATCH", "/a", R"({"x":1})", {{"Content-Type", "application/json"}, {"Idempotency-Key", "k-1"}}},
      {"GET", "/b", std::nullopt, {}},
      {"HEAD", "/c", std::nullopt, {}},
      {"GET", "/d", std::nullopt, {}},
      {"POST", "/e", std::nullopt, {}},
      {"GET", "/grande", std::nullopt, {}, 100},
      {"DELETE", "/f", std::nullopt, {}},
      {"GET", "/g", std::nullopt, {{"X-Um", "1"}}},
      {"PUT", "/h", "texto", {}},
      {"GET", "/i", std::nullopt, {}},
  };
  for (const auto& caso : casos) {
    PedidoHttp p = get(srv.url(caso.caminho));
    p.metodo = caso.metodo;
    p.corpo = caso.corpo;
    p.cabecalhos = caso.cabecalhos;
    p.limite = caso.limite;
    auto r = c.executar(p);
    SCOPED_TRACE(caso.metodo + " " + caso.caminho);
    if (caso.caminho == "/grande") {
      EXPECT_EQ(r.falha, FalhaHttp::GrandeDemais);
      continue;
    }
    ASSERT_TRUE(r.ok()) << r.detalhe;
    EXPECT_EQ(r.corpo, caso.metodo == "HEAD" ? "" : R"({"m":")" + caso.metodo + R"("})");
  }
  auto rec = srv.recebidos();
  ASSERT_EQ(rec.size(), casos.size());
  for (size_t i = 0; i < casos.size(); ++i) {
    SCOPED_TRACE(casos[i].metodo + " " + casos[i].caminho);
    EXPECT_EQ(rec[i].metodo, casos[i].metodo);
    EXPECT_EQ(rec[i].caminho, casos[i].caminho);
    EXPECT_EQ(rec[i].corpo, casos[i].corpo.value_or(""));
    EXPECT_EQ(rec[i].tem("idempotency-key"), i == 0);
    EXPECT_EQ(rec[i].tem("x-um"), casos[i].caminho == "/g");
    EXPECT_EQ(rec[i].cab("user-agent"), "VelundaDesktop/0.2.1");
  }
  EXPECT_EQ(srv.conexoes(), 2u);  // the oversize answer ends its connection
}

// A handle back from the pool keeps the options of its last call that did not
// change; each call's own origin and timeout must still be the ones used.
TEST(ClienteHttp, AlcaReusadaSegueOrigemETempoDeCadaChamada) {
  teste::ServidorTeste a, b;
  a.padrao([](auto& req, auto& res) {
    if (req.path == "/lento") std::this_thread::sleep_for(600ms);
    teste::ServidorTeste::json(res, 200, R"({"de":"a"})");
  });
  b.padrao([](auto&, auto& res) { teste::ServidorTeste::json(res, 200, R"({"de":"b"})"); });
  ClienteHttp c(config());
  auto pedido = [](const std::string& url, std::optional<std::chrono::milliseconds> total) {
    PedidoHttp p = get(url);
    p.tempoTotal = total;
    return p;
  };
  // One call at a time: every call gets the same pooled handle.
  auto r = c.executar(pedido(a.url("/lento"), 30'000ms));
  ASSERT_TRUE(r.ok()) << r.detalhe;
  EXPECT_EQ(c.executar(pedido(a.url("/lento"), 150ms)).falha, FalhaHttp::TempoEsgotado);
  EXPECT_TRUE(c.executar(pedido(a.url("/x"), std::nullopt)).ok());
  r = c.executar(pedido(b.url("/x"), std::nullopt));
  ASSERT_TRUE(r.ok()) << r.detalhe;
  EXPECT_EQ(r.corpo, R"({"de":"b"})");
  r = c.executar(pedido(a.url("/y"), std::nullopt));
  ASSERT_TRUE(r.ok()) << r.detalhe;
  EXPECT_EQ(r.corpo, R"({"de":"a"})");
  r = c.executar(pedido(a.url("/lento"), 30'000ms));
  ASSERT_TRUE(r.ok()) << r.detalhe;
  EXPECT_EQ(c.executar(pedido(a.url("/lento"), 150ms)).falha, FalhaHttp::TempoEsgotado);
  EXPECT_EQ(b.recebidos().size(), 1u);
}

// A TLS server that answers the first request of every connection and drops
// the connection on the second one without a byte: the client must see a
// reused connection die and retry on a fresh one, on every call.
class ServidorQueDerruba {
 public:
  ServidorQueDerruba() : ctx_(SSL_CTX_new(TLS_server_method())) {
    const auto& pki = teste::Pki::principal();
    SSL_CTX_use_certificate_chain_file(ctx_, pki.cert.c_str());
    SSL_CTX_use_PrivateKey_file(ctx_, pki.chave.c_str(), SSL_FILETYPE_PEM);
    escuta_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(escuta_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::listen(escuta_, 16);
    socklen_t n = sizeof a;
    ::getsockname(escuta_, reinterpret_cast<sockaddr*>(&a), &n);
    porta_ = ntohs(a.sin_port);
    laco_ = std::thread([this] {
      for (;;) {
        pollfd p{escuta_, POLLIN, 0};
        if (::poll(&p, 1, 50) <= 0) {
          if (parar_) return;
          continue;
        }
        int s = ::accept(escuta_, nullptr, nullptr);
        if (s < 0) return;
        atender(s);  // one connection at a time: the client calls in sequence
      }
    });
  }
  ~ServidorQueDerruba() {
    parar_ = true;
    laco_.join();
    ::close(escuta_);
    SSL_CTX_free(ctx_);
  }
  std::string url() const { return "https://localhost:" + std::to_string(porta_) + "/api/x"; }
  int conexoes() const { return conexoes_; }

 private:
  // Reads one request head; false when the connection ends first.
  static bool lerPedido(SSL* ssl) {
    std::string t;
    char b[1024];
    while (t.find("\r\n\r\n") == std::string::npos) {
      int n = SSL_read(ssl, b, sizeof b);
      if (n <= 0) return false;
      t.append(b, static_cast<size_t>(n));
    }
    return true;
  }
  void atender(int s) {
    ++conexoes_;
    SSL* ssl = SSL_new(ctx_);
    SSL_set_fd(ssl, s);
    if (SSL_accept(ssl) == 1 && lerPedido(ssl)) {
      const std::string r = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 2\r\n\r\n{}";
      SSL_write(ssl, r.data(), static_cast<int>(r.size()));
      lerPedido(ssl);  // the second request gets nothing
    }
    SSL_free(ssl);
    ::close(s);
  }
  SSL_CTX* ctx_;
  int escuta_ = -1;
  int porta_ = 0;
  std::atomic<bool> parar_{false};
  std::atomic<int> conexoes_{0};
  std::thread laco_;
};

TEST(ClienteHttp, ConexaoQueMorreNoReusoSempreGanhaOutraTentativa) {
  ServidorQueDerruba srv;
  ClienteHttp c(config());
  for (int i = 0; i < 12; ++i) {
    auto r = c.executar(get(srv.url()));
    ASSERT_TRUE(r.ok()) << "call " << i << ": " << r.detalhe;
    EXPECT_EQ(r.corpo, "{}");
  }
  EXPECT_EQ(srv.conexoes(), 12);
}

// More idle connections in the pool than libcurl tries before it gives up, all
// closed by the server past its keep-alive: the next call, a write or a read,
// still goes through, on a new connection.
TEST(ClienteHttp, ConexoesOciosasFechadasPeloServidorNaoDerrubamAProximaChamada) {
  teste::ServidorTeste srv;
  srv.tempoOcioso(1);
  // The first eight calls are held until all eight are in: they overlap, so
  // each opens its own connection, however slowly a loaded machine starts them.
  std::atomic<int> chegaram{0};
  srv.em("GET", "/api/lento", [&](auto&, auto& res) {
    ++chegaram;
    for (int i = 0; i < 1000 && chegaram.load() < 8; ++i) std::this_thread::sleep_for(10ms);
    res.set_content("{}", "application/json");
  });
  srv.em("POST", "/api/escrever", [](auto&, auto& res) { res.set_content("{}", "application/json"); });
  ClienteHttp c(config());
  std::vector<std::thread> ts;
  for (int i = 0; i < 8; ++i) ts.emplace_back([&] { EXPECT_TRUE(c.executar(get(srv.url("/api/lento"))).ok()); });
  for (auto& t : ts) t.join();
  ASSERT_EQ(srv.conexoes(), 8u);
  std::this_thread::sleep_for(2500ms);  // past the server's keep-alive: it closes all eight

  PedidoHttp p;
  p.metodo = "POST";
  p.url = srv.url("/api/escrever");
  p.corpo = "{}";
  auto r = c.executar(p);
  ASSERT_TRUE(r.ok()) << r.detalhe;
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(srv.pedidos("/api/escrever"), 1u);
  std::this_thread::sleep_for(2500ms);
  auto g = c.executar(get(srv.url("/api/lento")));
  EXPECT_TRUE(g.ok()) << g.detalhe;
}

TEST(ClienteHttp, RedirecionamentoNaoESeguido) {
  teste::ServidorTeste srv;
  srv.em("GET", "/api/velho", [](auto&, auto& res) {
    res.status = 302;
    res.set_header("Location", "/api/novo");
  });
  ClienteHttp c(config());
  auto r = c.executar(get(srv.url("/api/velho")));
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r.status, 302);
  EXPECT_EQ(r.cabecalho("location").value_or(""), "/api/novo");
  EXPECT_EQ(srv.pedidos(), 1u);
}

TEST(ClienteHttp, CorpoAnunciadoAcimaDoLimiteERecusadoSemLer) {
  teste::ServidorTeste srv;
  std::atomic<size_t> enviados{0};
  srv.em("GET", "/api/grande", [&](auto&, auto& res) {
    res.status = 200;
    res.set_content_provider(kLimitePadrao + 1, "application/json",
                             [&](size_t off, size_t len, httplib::DataSink& sink) {
                               std::string bloco(std::min<size_t>(len, 64 * 1024), 'a');
                               if (!sink.write(bloco.data(), bloco.size())) return false;
                               enviados += bloco.size();
                               (void)off;
                               return true;
                             });
  });
  ClienteHttp c(config());
  auto r = c.executar(get(srv.url("/api/grande")));
  EXPECT_EQ(r.falha, FalhaHttp::GrandeDemais);
  EXPECT_EQ(r.status, 200);
  EXPECT_TRUE(r.corpo.empty());
  // Exactly at the limit is fine.
  PedidoHttp p = get(srv.url("/api/grande"));
  p.limite = kLimitePadrao + 1;
  EXPECT_TRUE(c.executar(p).ok());
}

TEST(ClienteHttp, CorpoSemTamanhoAcimaDoLimiteParaAoPassar) {
  teste::ServidorTeste srv;
  const size_t total = kLimitePadrao + 512 * 1024;
  srv.em("GET", "/api/fluxo", [&](auto&, auto& res) {
    res.status = 207;
    res.set_chunked_content_provider("application/json", [total](size_t off, httplib::DataSink& sink) {
      if (off >= total) {
        sink.done();
        return true;
      }
      std::string bloco(std::min<size_t>(256 * 1024, total - off), 'b');
      return sink.write(bloco.data(), bloco.size());
    });
  });
  ClienteHttp c(config());
  auto r = c.executar(get(srv.url("/api/fluxo")));
  EXPECT_EQ(r.falha, FalhaHttp::GrandeDemais);
  EXPECT_EQ(r.status, 207);
  PedidoHttp p = get(srv.url("/api/fluxo"));
  p.limite = total;
  auto inteiro = c.executar(p);
  ASSERT_TRUE(inteiro.ok()) << inteiro.detalhe;
  EXPECT_EQ(inteiro.corpo.size(), total);
}

TEST(ClienteHttp, ServidorParadoEsgotaOTempo) {
  teste::ServidorTeste srv;
  srv.em("GET", "/api/lento", [&](auto&, auto& res) {
    srv.esperar(60'000);  // held until released below
    teste::ServidorTeste::json(res, 200, "{}");
  });
  ClienteHttp c(config());
  PedidoHttp p = get(srv.url("/api/lento"));
  p.tempoTotal = 200ms;
  auto r = c.executar(p);
  srv.liberar();
  // The server answers only once released: any end before that is the time limit's.
  EXPECT_EQ(r.falha, FalhaHttp::TempoEsgotado);
  EXPECT_EQ(r.status, 0);
}

TEST(ClienteHttp, FalhasDeConexao) {
  teste::ServidorTeste srv;
  srv.padrao([](auto&, auto& res) { teste::ServidorTeste::json(res, 200, "{}"); });
  // Another CA signed this server's certificate: not trusted.
  static const teste::Pki outra = teste::Pki::nova("Outra");
  teste::ServidorTeste estranho(outra);
  estranho.padrao([](auto&, auto& res) { teste::ServidorTeste::json(res, 200, "{}"); });
  ClienteHttp c(config());
  struct Caso {
    std::string nome, url;
  } casos[] = {
      {"porta fechada", "https://127.0.0.1:" + std::to_string(portaFechada()) + "/api/x"},
      {"certificado de outra CA", estranho.url("/api/x")},
      {"http em claro", "http://localhost:" + std::to_string(srv.porta()) + "/api/x"},
      {"nome que não resolve", "https://nao-existe.invalid/api/x"},
  };
  for (const auto& caso : casos) {
    auto r = c.executar(get(caso.url));
    EXPECT_EQ(r.falha, FalhaHttp::SemConexao) << caso.nome;
    EXPECT_EQ(r.status, 0) << caso.nome;
  }
  EXPECT_EQ(estranho.pedidos(), 0u);
  EXPECT_EQ(srv.pedidos(), 0u);
  // Only the system roots: the test CA is not trusted either.
  ConfigHttp soSistema = config();
  soSistema.casExtras.clear();
  ClienteHttp sistema(soSistema);
  EXPECT_EQ(sistema.executar(get(srv.url("/api/x"))).falha, FalhaHttp::SemConexao);
  EXPECT_TRUE(c.executar(get(srv.url("/api/x"))).ok());
}

TEST(ClienteHttp, ChamadasConcorrentesTerminamTodas) {
  teste::ServidorTeste srv;
  srv.padrao([&](auto&, auto& res) {
    srv.esperar(20);
    teste::ServidorTeste::json(res, 200, "[]");
  });
  ClienteHttp c(config());
  std::atomic<int> ok{0};
  std::vector<std::thread> ts;
  for (int i = 0; i < 30; ++i)
    ts.emplace_back([&] {
      for (int k = 0; k < 3; ++k) {
        auto r = c.executar(get(srv.url("/api/c")));
        if (r.status == 200)
          ++ok;
        else
          ADD_FAILURE() << static_cast<int>(r.falha) << " " << r.detalhe;
      }
    });
  for (auto& t : ts) t.join();
  EXPECT_EQ(ok.load(), 90);
}

TEST(ClienteHttp, VariaveisDeProxyValem) {
  teste::ServidorTeste srv;
  srv.padrao([](auto&, auto& res) { teste::ServidorTeste::json(res, 200, "{}"); });
  ClienteHttp c(config());
  const std::string proxyMorto = "http://127.0.0.1:" + std::to_string(portaFechada());
  ::setenv("https_proxy", proxyMorto.c_str(), 1);
  ::unsetenv("no_proxy");
  ::unsetenv("NO_PROXY");
  auto viaProxy = c.executar(get(srv.url("/api/x")));
  ::setenv("no_proxy", "localhost", 1);
  auto direto = c.executar(get(srv.url("/api/x")));
  ::unsetenv("https_proxy");
  ::unsetenv("no_proxy");
  EXPECT_EQ(viaProxy.falha, FalhaHttp::SemConexao);
  EXPECT_TRUE(direto.ok()) << direto.detalhe;
  EXPECT_EQ(srv.pedidos(), 1u);
}

// A hung HTTP/1.1 server and more calls than the pool has connections for it:
// the calls that wait for a connection end by their own time limit too.
TEST(ClienteHttp, ChamadasNaFilaDeConexoesTambemEsgotamOTempo) {
  teste::ServidorTeste srv;
  srv.padrao([&](auto&, auto& res) {
    srv.esperar(60'000);  // held until released below
    teste::ServidorTeste::json(res, 200, "{}");
  });
  ConfigHttp cfg = config();
  ClienteHttp c(cfg);
  std::atomic<int> esgotadas{0};
  std::vector<std::thread> ts;
  for (long i = 0; i < cfg.maxOciosas + 4; ++i)
    ts.emplace_back([&] {
      PedidoHttp p = get(srv.url("/api/lento"));
      p.tempoTotal = 1500ms;
      auto r = c.executar(p);
      if (r.falha == FalhaHttp::TempoEsgotado)
        ++esgotadas;
      else
        ADD_FAILURE() << static_cast<int>(r.falha) << " " << r.status << " " << r.detalhe;
    });
  for (auto& t : ts) t.join();
  srv.liberar();
  EXPECT_EQ(esgotadas.load(), cfg.maxOciosas + 4);
}
