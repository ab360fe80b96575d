// The process's HTTP client and the gateway against servers and proxies that
// nobody here wrote: nghttpd (HTTP/2), nginx (gzip, brotli), tinyproxy
// (CONNECT) and openssl s_server (an old TLS version).
#include "api/cliente.hpp"
#include "pares_reais.hpp"
#include "servidor_teste.hpp"
#include "vorta/cofre.hpp"
#include "vorta/http.hpp"

#include <curl/curl.h>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace velunda::vorta;
using namespace std::chrono_literals;
using teste::PastaTemporaria;
using teste::Processo;

namespace {

ConfigHttp config(const std::string& ca = teste::Pki::principal().ca) {
  ConfigHttp c;
  c.userAgent = "VelundaDesktop/0.2.1";
  c.casExtras = {ca};
  c.tempoConexao = 30'000ms;  // the machine may be busy; timeouts have their own tests
  c.tempoTotal = 60'000ms;
  return c;
}

PedidoHttp get(const std::string& url) {
  PedidoHttp p;
  p.url = url;
  return p;
}

// A JSON answer of about the size of /api/me, compressible as real ones are.
std::string jsonExemplo() {
  std::string j = "{\"data\":{\"itens\":[";
  for (int i = 0; i < 120; ++i) {
    if (i) j += ",";
    j += "{\"id\":\"PED-" + std::to_string(1000 + i) + "\",\"titulo\":\"Como exportar o relatório " +
         std::to_string(i) + "\",\"status\":\"aberto\"}";
  }
  return j + "]}}";
}

// nghttpd serving `www` over TLS (HTTP/2 only) on a free loopback port.
struct Nghttpd {
  PastaTemporaria& pasta;
  int porta = teste::portaLivre();
  std::unique_ptr<Processo> p;

  explicit Nghttpd(PastaTemporaria& d) : pasta(d) { iniciar(); }
  void iniciar() {
    const auto& pki = teste::Pki::principal();
    p = std::make_unique<Processo>(std::vector<std::string>{"nghttpd", "-a", "127.0.0.1", "-d", pasta / "www",
                                                            std::to_string(porta), pki.chave, pki.cert},
                                   pasta / ("nghttpd-" + std::to_string(porta) + ".log"));
    p->esperarPorta(porta);
  }
  std::string url(const std::string& caminho) const { return "https://localhost:" + std::to_string(porta) + caminho; }
};

}  // namespace

TEST(PeerNghttpd, RajadaDe64ChamadasUsaUmaConexao) {
  PastaTemporaria d;
  // Large enough that the calls of the burst overlap on the wire.
  d.escrever("www/api/lista.json", std::string(256 * 1024, ' ') + jsonExemplo());
  Nghttpd srv(d);
  ClienteHttp c(config());
  std::atomic<int> ok{0};
  std::vector<std::thread> ts;
  for (int i = 0; i < 64; ++i)
    ts.emplace_back([&] {
      auto r = c.executar(get(srv.url("/api/lista.json")));
      if (r.ok() && r.status == 200 && r.corpo.size() > 256 * 1024)
        ++ok;
      else
        ADD_FAILURE() << static_cast<int>(r.falha) << " " << r.detalhe;
    });
  for (auto& t : ts) t.join();
  EXPECT_EQ(ok.load(), 64);
  EXPECT_EQ(c.conexoesAbertas(), 1u);
}

TEST(PeerNghttpd, ConexaoOciosaFechadaESubstituida) {
  PastaTemporaria d;
  d.escrever("www/api/me.json", jsonExemplo());
  Nghttpd srv(d);
  ConfigHttp cfg = config();
  cfg.vidaOciosa = 1s;
  ClienteHttp c(cfg);
  ASSERT_TRUE(c.executar(get(srv.url("/api/me.json"))).ok());
  ASSERT_TRUE(c.executar(get(srv.url("/api/me.json"))).ok());
  EXPECT_EQ(c.conexoesAbertas(), 1u);
  // Idle past its life (counted in whole seconds): the client closes it and
  // opens another.
  std::this_thread::sleep_for(2200ms);
  auto r = c.executar(get(srv.url("/api/me.json")));
  EXPECT_TRUE(r.ok()) << r.detalhe;
  EXPECT_EQ(c.conexoesAbertas(), 2u);
  // The server goes away: a call fails as no connection, and once it is back
  // the next call goes through on a new connection.
  srv.p->parar();
  auto parado = c.executar(get(srv.url("/api/me.json")));
  EXPECT_EQ(parado.falha, FalhaHttp::SemConexao);
  EXPECT_EQ(parado.status, 0);
  srv.iniciar();
  auto volta = c.executar(get(srv.url("/api/me.json")));
  EXPECT_TRUE(volta.ok()) << volta.detalhe;
  EXPECT_EQ(volta.corpo, jsonExemplo());
}

TEST(PeerNghttpd, LimiteValeSobreHttp2) {
  PastaTemporaria d;
  d.escrever("www/grande.json", std::string(kLimitePadrao + 1, ' '));
  d.escrever("www/pequeno.json", jsonExemplo());
  Nghttpd srv(d);
  ClienteHttp c(config());
  auto grande = c.executar(get(srv.url("/grande.json")));
  EXPECT_EQ(grande.falha, FalhaHttp::GrandeDemais);
  EXPECT_EQ(grande.status, 200);
  EXPECT_TRUE(grande.corpo.empty());
  // The stream is dropped, not the connection the next call shares.
  auto pequeno = c.executar(get(srv.url("/pequeno.json")));
  EXPECT_TRUE(pequeno.ok()) << pequeno.detalhe;
  EXPECT_EQ(pequeno.corpo, jsonExemplo());
}

namespace {

// nginx on HTTP/2 and TLS compressing JSON: /gz/ with gzip, /br/ with brotli,
// /estatico/ with precompressed files sent whatever the request asks for.
struct Nginx {
  PastaTemporaria& pasta;
  int porta = teste::portaLivre();
  std::unique_ptr<Processo> p;

  explicit Nginx(PastaTemporaria& d) : pasta(d) {
    const auto& pki = teste::Pki::principal();
    const std::string t = pasta / "tmp";
    std::filesystem::create_directories(t);
    const std::string conf = pasta.escrever(
        "nginx.conf", "daemon off; master_process off; worker_processes 1; pid " + (pasta / "nginx.pid") +
                          ";\n"
                          "load_module /usr/lib/nginx/modules/ngx_http_brotli_filter_module.so;\n"
                          "events { worker_connections 128; }\n"
                          "http {\n"
                          "  access_log " +
                          (pasta / "access.log") +
                          ";\n"
                          "  client_body_temp_path " +
                          t + "; proxy_temp_path " + t + "; fastcgi_temp_path " + t +
                          ";\n"
                          "  uwsgi_temp_path " +
                          t + "; scgi_temp_path " + t +
                          ";\n"
                          "  types { application/json json; }\n"
                          "  server {\n"
                          "    listen 127.0.0.1:" +
                          std::to_string(porta) +
                          " ssl http2;\n"
                          "    ssl_certificate " +
                          pki.cert + "; ssl_certificate_key " + pki.chave +
                          ";\n"
                          "    root " +
                          (pasta / "www") +
                          ";\n"
                          "    location /gz/ { gzip on; gzip_types application/json; gzip_min_length 1; }\n"
                          "    location /br/ { brotli on; brotli_types application/json; brotli_min_length 1; }\n"
                          "    location /estatico/ { gzip_static always; }\n"
                          "  }\n"
                          "}\n");
    p = std::make_unique<Processo>(
        std::vector<std::string>{"nginx", "-p", pasta.caminho.string(), "-c", conf, "-e", pasta / "error.log"},
        pasta / "nginx.log");
    p->esperarPorta(porta);
  }
  std::string url(const std::string& caminho) const { return "https://localhost:" + std::to_string(porta) + caminho; }
};

void gzipar(const std::string& origem) {
  const std::string cmd = "gzip -kn9 '" + origem + "'";
  if (std::system(cmd.c_str()) != 0) throw std::runtime_error("gzip");
}

}  // namespace

TEST(PeerNginx, RespostasComprimidasChegamDecodificadas) {
  PastaTemporaria d;
  const std::string json = jsonExemplo();
  d.escrever("www/gz/me.json", json);
  d.escrever("www/br/me.json", json);
  gzipar(d.escrever("www/estatico/me.json", json));
  std::filesystem::remove(d / "www/estatico/me.json");  // only the compressed copy is there to send
  Nginx srv(d);
  ClienteHttp c(config());
  struct Caso {
    std::string caminho, codificacao;
  } casos[] = {{"/gz/me.json", "gzip"}, {"/br/me.json", "br"}, {"/estatico/me.json", "gzip"}};
  for (const auto& caso : casos) {
    auto r = c.executar(get(srv.url(caso.caminho)));
    ASSERT_TRUE(r.ok()) << caso.caminho << ": " << r.detalhe;
    EXPECT_EQ(r.status, 200) << caso.caminho;
    EXPECT_EQ(r.cabecalho("content-encoding"), caso.codificacao) << caso.caminho;
    EXPECT_LT(std::stoul(r.cabecalho("content-length").value_or("0")), json.size() / 2) << caso.caminho;
    EXPECT_EQ(r.corpo, json) << caso.caminho;
  }

  // Through the gateway the page gets the JSON itself.
  auto cliente = std::make_shared<velunda::api::Cliente>(
      std::make_shared<ClienteHttp>(config()), *velunda::api::Origem::analisar(srv.url("/")),
      *velunda::api::Origem::analisar("https://cirrano.localhost/"), std::make_shared<CofreMemoria>());
  auto a = cliente->enviar("GET", srv.url("/estatico/me.json"), std::nullopt, std::nullopt, std::nullopt);
  ASSERT_TRUE(a) << a.erro().code;
  EXPECT_EQ(a.valor().status, 200);
  EXPECT_EQ(a.valor().body, velunda::Json::parse(json));
}

TEST(PeerNginx, BombaDeCompressaoERecusadaNoLimite) {
  PastaTemporaria d;
  // 64 MiB of spaces that travel as about 64 KiB.
  const std::string bomba = d / "www/estatico/bomba.json";
  std::filesystem::create_directories(d / "www/estatico");
  ASSERT_EQ(std::system(("head -c 67108864 /dev/zero | tr '\\0' ' ' | gzip -n > '" + bomba + ".gz'").c_str()), 0);
  Nginx srv(d);
  ClienteHttp c(config());
  // Streamed to a caller: what it is handed stops at the cap, decoded bytes counted.
  std::size_t entregues = 0;
  PedidoHttp p = get(srv.url("/estatico/bomba.json"));
  p.aoReceber = [&](const char*, std::size_t n) {
    entregues += n;
    return true;
  };
  auto r = c.executar(p);
  EXPECT_EQ(r.falha, FalhaHttp::GrandeDemais);
  EXPECT_EQ(r.status, 200);
  EXPECT_LE(entregues, kLimitePadrao);
  EXPECT_GT(entregues, kLimitePadrao / 2);

  auto cliente = std::make_shared<velunda::api::Cliente>(
      std::make_shared<ClienteHttp>(config()), *velunda::api::Origem::analisar(srv.url("/")),
      *velunda::api::Origem::analisar("https://cirrano.localhost/"), std::make_shared<CofreMemoria>());
  auto a = cliente->enviar("GET", srv.url("/estatico/bomba.json"), std::nullopt, std::nullopt, std::nullopt);
  ASSERT_FALSE(a);
  EXPECT_EQ(a.erro().code, "RESPOSTA_GRANDE");
  EXPECT_EQ(a.erro().status, 200);
}

namespace {

// tinyproxy on a free loopback port, allowing CONNECT to `portaPermitida` only.
struct Tinyproxy {
  PastaTemporaria& pasta;
  int porta = teste::portaLivre();
  std::unique_ptr<Processo> p;

  Tinyproxy(PastaTemporaria& d, int portaPermitida) : pasta(d) {
    const std::string conf = pasta.escrever("tinyproxy.conf", "Port " + std::to_string(porta) +
                                                                  "\nListen 127.0.0.1\nTimeout 30\n"
                                                                  "LogFile \"" +
                                                                  (pasta / "tinyproxy.log") +
                                                                  "\"\nLogLevel Connect\n"
                                                                  "Allow 127.0.0.1\nConnectPort " +
                                                                  std::to_string(portaPermitida) + "\n");
    p = std::make_unique<Processo>(std::vector<std::string>{"tinyproxy", "-d", "-c", conf}, pasta / "saida.log");
    p->esperarPorta(porta);
  }
  // CONNECT requests the proxy logged.
  int tuneis() const {
    const std::string log = teste::lerTexto(pasta / "tinyproxy.log");
    int n = 0;
    for (size_t i = log.find(": CONNECT "); i != std::string::npos; i = log.find(": CONNECT ", i + 1)) ++n;
    return n;
  }
};

// Restores the proxy variables a test changed.
struct VariaveisDeProxy {
  ~VariaveisDeProxy() {
    for (const char* v : {"https_proxy", "HTTPS_PROXY", "no_proxy", "NO_PROXY"}) ::unsetenv(v);
  }
};

}  // namespace

TEST(PeerTinyproxy, ConnectRecusadoENoProxy) {
  PastaTemporaria d;
  d.escrever("www/api/me.json", jsonExemplo());
  Nghttpd permitido(d);
  Nghttpd outro(d);
  Tinyproxy proxy(d, permitido.porta);
  VariaveisDeProxy restaurar;
  ::setenv("https_proxy", ("http://127.0.0.1:" + std::to_string(proxy.porta)).c_str(), 1);
  ::unsetenv("no_proxy");
  ::unsetenv("NO_PROXY");
  ClienteHttp c(config());

  // Through the proxy's tunnel, TLS end to end with the server.
  auto viaProxy = c.executar(get(permitido.url("/api/me.json")));
  ASSERT_TRUE(viaProxy.ok()) << viaProxy.detalhe;
  EXPECT_EQ(viaProxy.corpo, jsonExemplo());
  EXPECT_EQ(proxy.tuneis(), 1);

  // The proxy refuses a tunnel to another port: no answer of the server's.
  auto recusado = c.executar(get(outro.url("/api/me.json")));
  EXPECT_EQ(recusado.falha, FalhaHttp::SemConexao);
  EXPECT_EQ(recusado.status, 0);
  EXPECT_EQ(proxy.tuneis(), 2);

  // no_proxy: straight to the server, the proxy sees nothing.
  ::setenv("no_proxy", "localhost", 1);
  auto direto = c.executar(get(outro.url("/api/me.json")));
  EXPECT_TRUE(direto.ok()) << direto.detalhe;
  EXPECT_EQ(proxy.tuneis(), 2);
}

namespace {

// OpenSSL settings that allow TLS 1.0 and 1.1 and every cipher.
constexpr const char* kOpensslPermissivo =
    "openssl_conf = padrao\n[padrao]\nssl_conf = ssl\n[ssl]\nsystem_default = sistema\n"
    "[sistema]\nMinProtocol = TLSv1\nCipherString = DEFAULT@SECLEVEL=0\n";

}  // namespace

// Run by TlsAntigoRecusado in a child process whose OpenSSL read the
// permissive settings at start-up (OpenSSL reads them once per process).
TEST(PeerOpensslFilho, TlsAntigo) {
  const char* porta = std::getenv("VELUNDA_TESTE_TLS_PORTA");
  const char* ca = std::getenv("VELUNDA_TESTE_TLS_CA");
  if (!porta || !ca) GTEST_SKIP() << "run by PeerOpenssl.TlsAntigoRecusadoMesmoComPoliticaPermissiva";
  const std::string url = "https://localhost:" + std::string(porta) + "/";
  // Plain libcurl with no minimum of its own: the settings let it through.
  CURL* e = curl_easy_init();
  curl_easy_setopt(e, CURLOPT_URL, url.c_str());
  curl_easy_setopt(e, CURLOPT_CAINFO, ca);
  curl_easy_setopt(
      e, CURLOPT_WRITEFUNCTION, +[](char*, size_t a, size_t b, void*) { return a * b; });
  const CURLcode semMinimo = curl_easy_perform(e);
  curl_easy_cleanup(e);
  EXPECT_EQ(semMinimo, CURLE_OK) << curl_easy_strerror(semMinimo);
  ClienteHttp c(config(ca));
  auto r = c.executar(get(url));
  EXPECT_EQ(r.falha, FalhaHttp::SemConexao);
  EXPECT_EQ(r.status, 0);
}

TEST(PeerOpenssl, TlsAntigoRecusadoMesmoComPoliticaPermissiva) {
  PastaTemporaria d;
  const std::string conf = d.escrever("openssl.cnf", kOpensslPermissivo);
  const auto& pki = teste::Pki::principal();
  const int porta = teste::portaLivre();
  Processo srv({"openssl", "s_server", "-accept", "127.0.0.1:" + std::to_string(porta), "-tls1_1", "-cert", pki.cert,
                "-key", pki.chave, "-www", "-quiet"},
               d / "s_server.log", {"OPENSSL_CONF=" + conf});
  srv.esperarPorta(porta);
  Processo filho(
      {"/proc/self/exe", "--gtest_filter=PeerOpensslFilho.TlsAntigo"}, d / "filho.log",
      {"OPENSSL_CONF=" + conf, "VELUNDA_TESTE_TLS_PORTA=" + std::to_string(porta), "VELUNDA_TESTE_TLS_CA=" + pki.ca});
  for (int i = 0; i < 6000 && filho.vivo(); ++i) std::this_thread::sleep_for(10ms);
  const std::string saida = filho.saida();
  EXPECT_NE(saida.find("[  PASSED  ] 1 test"), std::string::npos) << saida;
}
