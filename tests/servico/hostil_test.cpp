// The development service under hostile clients, over real HTTPS: malformed,
// deeply nested and oversized bodies, a thousand idle connections, clients
// that send a byte at a time, headers without end, and concurrent writes with the same and with
// different idempotency keys. It keeps answering everyone else, loses no
// committed write and leaves a consistent database.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/ssl.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <fstream>
#include <set>

#include "servico_fixture.hpp"

using teste::chave_nova;
using teste::json;
using teste::Servico;

namespace {

int conectar(int porta) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(porta));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    if (fd >= 0) ::close(fd);
    return -1;
  }
  return fd;
}

// A TLS client that writes whatever it is told, as slowly as it likes.
class ClienteCru {
 public:
  // `alpn`: the protocols offered, in the wire format ("\x02h2\x08http/1.1"); empty offers none.
  explicit ClienteCru(int porta, std::string_view alpn = {}) {
    ctx_ = SSL_CTX_new(TLS_client_method());
    fd_ = conectar(porta);
    ssl_ = SSL_new(ctx_);
    SSL_set_fd(ssl_, fd_);
    if (!alpn.empty())
      SSL_set_alpn_protos(ssl_, reinterpret_cast<const unsigned char*>(alpn.data()),
                          static_cast<unsigned>(alpn.size()));
    ok_ = fd_ >= 0 && SSL_connect(ssl_) == 1;
  }
  ~ClienteCru() {
    SSL_free(ssl_);
    if (fd_ >= 0) ::close(fd_);
    SSL_CTX_free(ctx_);
  }
  bool ok() const { return ok_; }
  bool escrever(std::string_view s) { return SSL_write(ssl_, s.data(), static_cast<int>(s.size())) > 0; }
  // The protocol the server picked, "" for none.
  std::string protocolo() const {
    const unsigned char* p = nullptr;
    unsigned n = 0;
    SSL_get0_alpn_selected(ssl_, &p, &n);
    return std::string(reinterpret_cast<const char*>(p), n);
  }
  // Reads until the peer closes or `n` bytes came.
  std::string ler(size_t n) {
    std::string r;
    char buf[4096];
    while (r.size() < n) {
      int k = SSL_read(ssl_, buf, sizeof buf);
      if (k <= 0) break;
      r.append(buf, static_cast<size_t>(k));
    }
    return r;
  }

 private:
  SSL_CTX* ctx_;
  SSL* ssl_;
  int fd_ = -1;
  bool ok_ = false;
};

void abrirMaisArquivos() {
  rlimit r{};
  ::getrlimit(RLIMIT_NOFILE, &r);
  if (r.rlim_cur < 4096 && r.rlim_max > r.rlim_cur) {
    r.rlim_cur = std::min<rlim_t>(r.rlim_max, 4096);
    ::setrlimit(RLIMIT_NOFILE, &r);
  }
}

std::string aninhado(const std::string& abre, const std::string& fecha, int n) {
  std::string s;
  s.reserve((abre.size() + fecha.size()) * n);
  for (int i = 0; i < n; ++i) s += abre;
  for (int i = 0; i < n; ++i) s += fecha;
  return s;
}

using Relogio = std::chrono::steady_clock;

// An HTTP/2 frame on stream 1 (stream 0 for SETTINGS).
std::string quadro_h2(uint8_t tipo, uint8_t flags, const std::string& carga) {
  const uint32_t n = static_cast<uint32_t>(carga.size());
  const uint8_t fluxo = tipo == 4 ? 0 : 1;
  std::string q = {static_cast<char>(n >> 16),
                   static_cast<char>(n >> 8),
                   static_cast<char>(n),
                   static_cast<char>(tipo),
                   static_cast<char>(flags),
                   0,
                   0,
                   0,
                   static_cast<char>(fluxo)};
  return q + carga;
}

// A header field as an HPACK literal without indexing (lengths as 7-bit prefixed integers).
std::string literal_hpack(const std::string& nome, const std::string& valor) {
  auto inteiro = [](size_t v) {
    std::string r;
    if (v < 127) return std::string(1, static_cast<char>(v));
    r += static_cast<char>(127);
    for (v -= 127; v >= 128; v >>= 7) r += static_cast<char>((v & 127) | 128);
    return r + static_cast<char>(v);
  };
  return std::string(1, '\0') + inteiro(nome.size()) + nome + inteiro(valor.size()) + valor;
}

double ms_desde(Relogio::time_point t0) {
  return std::chrono::duration<double, std::milli>(Relogio::now() - t0).count();
}

// Resident memory of a process, from /proc.
long rss_kib(pid_t pid) {
  std::ifstream f("/proc/" + std::to_string(pid) + "/status");
  std::string linha;
  while (std::getline(f, linha))
    if (linha.rfind("VmRSS:", 0) == 0) return std::stol(linha.substr(6));
  return -1;
}

std::string pedido(const std::string& titulo) {
  return json{
      {"tipo", "acesso-sistema"}, {"titulo", titulo}, {"campos", {{"sistema", "CRM"}, {"para_quem", "Pedro Alves"}}}}
      .dump();
}

}  // namespace

TEST(ServicoHostil, CorposMalformadosFundosEGrandesSaoRecusadosEOServicoSegue) {
  Servico s;
  const std::string t = s.token("marina.duarte");
  const std::string grande(2 * 1024 * 1024, ' ');
  struct Caso {
    const char* nome;
    std::string corpo;
    int status;
    const char* code;
  };
  const std::vector<Caso> casos = {
      {"cortado", "{\"tipo\":\"acesso-sistema\",", 400, "JSON_INVALIDO"},
      {"lista", "[1,2,3]", 400, "JSON_INVALIDO"},
      {"bytes invalidos", "{\"titulo\":\"\xff\xfe\"}", 400, "JSON_INVALIDO"},
      {"lixo binario", std::string("\0\x01\x02{", 4), 400, "JSON_INVALIDO"},
      {"listas fundas",
       R"({"tipo":"acesso-sistema","titulo":"x","campos":{"sistema":)" + aninhado("[", "]", 200000) + "}}", 400,
       "JSON_INVALIDO"},
      {"objetos fundos", R"({"tipo":"acesso-sistema","titulo":"x","campos":)" + aninhado("{\"a\":", "}", 100000) + "}",
       400, "JSON_INVALIDO"},
      {"colchetes em texto contam nada", R"({"tipo":"acesso-sistema","titulo":")" + std::string(5000, '[') + R"("})",
       400, "VALIDATION_ERROR"},
      {"acima do limite", "{\"titulo\":\"" + grande + "\"}", 413, "PAYLOAD_TOO_LARGE"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    auto r =
        s.pedir("POST", "/api/pedidos", c.corpo, {{"Authorization", "Bearer " + t}, {"Idempotency-Key", chave_nova()}});
    EXPECT_EQ(r.status, c.status) << r.bruto.substr(0, 300);
    if (r.corpo.is_object()) EXPECT_EQ(r.corpo["error"]["code"], c.code);
    // Still answering.
    EXPECT_EQ(s.get("/api/me", t).status, 200);
  }
  // Far beyond the limit: the transport answers at once, in the envelope, and
  // cuts the connection; a client that reads while it sends sees the answer.
  {
    ClienteCru c(s.porta());
    ASSERT_TRUE(c.ok());
    const std::string corpo(9 * 1024 * 1024, 'x');
    c.escrever(
        "POST /api/pedidos HTTP/1.1\r\nHost: localhost\r\nContent-Type: application/json\r\nAuthorization: Bearer " +
        t + "\r\nIdempotency-Key: " + chave_nova() + "\r\nContent-Length: " + std::to_string(corpo.size()) +
        "\r\n\r\n");
    size_t enviado = 0;
    while (enviado < corpo.size() && c.escrever(std::string_view(corpo).substr(enviado, 65536))) enviado += 65536;
    const std::string resposta = c.ler(1 << 20);
    EXPECT_EQ(resposta.rfind("HTTP/1.1 413 ", 0), 0u) << resposta.substr(0, 200);
    const size_t inicio = resposta.find("\r\n\r\n");
    ASSERT_NE(inicio, std::string::npos);
    const json env = json::parse(resposta.substr(inicio + 4), nullptr, false);
    ASSERT_TRUE(env.is_object()) << resposta;
    EXPECT_EQ(env["error"]["code"], "PAYLOAD_TOO_LARGE");
  }
  EXPECT_EQ(s.get("/api/me", t).status, 200);
}

TEST(ServicoHostil, MilConexoesOciosasEClientesLentosNaoCalamOServico) {
  abrirMaisArquivos();
  Servico s;
  const std::string t = s.token("marina.duarte");

  // A thousand connections that never start TLS.
  std::vector<int> ociosas;
  for (int i = 0; i < 1000; ++i) {
    int fd = conectar(s.porta());
    ASSERT_GE(fd, 0) << "conexão " << i;
    ociosas.push_back(fd);
  }
  // Three hundred clients that send a request a byte at a time, all from one
  // thread: each gets its turn every 100 ms.
  constexpr int kLentos = 300;
  std::atomic<bool> parar{false};
  std::atomic<int> lentosProntos{0};
  std::thread lentos([&, porta = s.porta()] {
    std::vector<std::unique_ptr<ClienteCru>> cs;
    for (int i = 0; i < kLentos && !parar; ++i) {
      auto c = std::make_unique<ClienteCru>(porta);
      if (!c->ok()) continue;
      cs.push_back(std::move(c));
      ++lentosProntos;
    }
    const std::string req =
        "POST /api/notificacoes/marcar-lidas HTTP/1.1\r\nHost: localhost\r\nContent-Length: 100\r\n\r\n";
    for (size_t k = 0; !parar && k < req.size(); ++k) {
      for (auto& c : cs) c->escrever(req.substr(k, 1));
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  });
  // An evented server takes the handshakes in well under a second; one
  // thread per connection took minutes. A minute at most, for sanitizers on a
  // busy machine.
  const auto inicio = Relogio::now();
  for (int i = 0; i < 600 && lentosProntos.load() < kLentos; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(lentosProntos.load(), kLentos);
  const double msProntos = ms_desde(inicio);

  // Everyone else is answered meanwhile, on a new connection and on a reused one.
  std::vector<double> novas, reusadas;
  for (int i = 0; i < 5; ++i) {
    auto t0 = Relogio::now();
    servico::ClienteHttps novo("localhost", s.porta(), s.dados() + "/ca.pem");
    auto r = novo.enviar("GET", "/api/me", "", {{"Authorization", "Bearer " + t}});
    novas.push_back(ms_desde(t0));
    EXPECT_EQ(r.status, 200) << "pedido " << i;
    t0 = Relogio::now();
    auto w = s.post("/api/notificacoes/marcar-lidas", json::object(), t, chave_nova());
    reusadas.push_back(ms_desde(t0));
    EXPECT_EQ(w.status, 200) << w.bruto;
  }
  std::sort(novas.begin(), novas.end());
  std::sort(reusadas.begin(), reusadas.end());
  std::printf(
      "[ figuras ] %d handshakes lentos em %.0f ms; ao lado de 1000 ociosas e %d lentas: "
      "conexão nova + GET /api/me p50 %.1f ms (máx %.1f), escrita em conexão reusada p50 %.1f ms (máx %.1f)\n",
      kLentos, msProntos, kLentos, novas[2], novas[4], reusadas[2], reusadas[4]);
  parar = true;
  lentos.join();
  for (int fd : ociosas) ::close(fd);
  EXPECT_EQ(s.get("/api/me", t).status, 200);
}

// Headers without end, as fast as the connection takes them: the server cuts
// the connection off once the head passes its bound, and its memory stays
// where it was.
TEST(ServicoHostil, CabecalhosSemFimSaoCortadosEAMemoriaNaoCresce) {
  Servico s;
  const std::string t = s.token("marina.duarte");
  EXPECT_EQ(s.get("/api/me", t).status, 200);
  const long antes = rss_kib(s.pid());
  constexpr int kClientes = 4;
  std::vector<size_t> enviados(kClientes, 0);
  std::vector<bool> cortados(kClientes, false);
  std::atomic<long> pico{antes};
  std::atomic<int> ativos{kClientes};
  std::vector<std::thread> ts;
  // Half of them over HTTP/1.1 (header lines), half over HTTP/2 (a HEADERS
  // frame that never ends, then CONTINUATION frames).
  const std::string valor(8000, 'a');
  const std::string h2_inicio =
      std::string("PRI * HTTP/2.0\r\n\r\nSM\r\n\r\n") + quadro_h2(4, 0, "") +
      quadro_h2(1, 0,
                literal_hpack(":method", "GET") + literal_hpack(":path", "/api/me") +
                    literal_hpack(":scheme", "https") + literal_hpack(":authority", "localhost"));
  const struct {
    std::string alpn, inicio, pedaco;
  } formas[] = {
      {"\x08http/1.1", "GET /api/me HTTP/1.1\r\nHost: localhost\r\n", "X-i: " + valor + "\r\n"},
      {"\x02h2", h2_inicio, quadro_h2(9, 0, literal_hpack("x-i", valor))},
  };
  for (int i = 0; i < kClientes; ++i) {
    ts.emplace_back([&, i, porta = s.porta()] {
      const auto& f = formas[i % 2];
      ClienteCru c(porta, f.alpn);
      if (c.ok() && c.escrever(f.inicio)) {
        const std::string& linha = f.pedaco;
        // 64 MiB is far past any bound; the old server held all of it.
        const auto fim = Relogio::now() + std::chrono::seconds(30);
        while (enviados[i] < (64u << 20) && Relogio::now() < fim) {
          if (!c.escrever(linha)) {
            cortados[i] = true;
            break;
          }
          enviados[i] += linha.size();
        }
      }
      --ativos;
    });
  }
  while (ativos > 0) {
    pico = std::max(pico.load(), rss_kib(s.pid()));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  for (auto& th : ts) th.join();
  const long depois = rss_kib(s.pid());
  for (int i = 0; i < kClientes; ++i) {
    EXPECT_TRUE(cortados[i]) << "cliente " << i << " enviou " << enviados[i] << " bytes sem ser cortado";
    EXPECT_LT(enviados[i], 16u << 20) << "cliente " << i;
  }
  std::printf(
      "[ figuras ] %d clientes com cabeçalhos sem fim: cortados após %.2f MiB (máx); RSS %ld → pico %ld → %ld MiB\n",
      kClientes, *std::max_element(enviados.begin(), enviados.end()) / 1048576.0, antes / 1024, pico.load() / 1024,
      depois / 1024);
  // Each connection may hold a bounded head (well under a MiB) while it lasts.
  EXPECT_LT(pico - antes, 64 * 1024) << "KiB";
  EXPECT_EQ(s.get("/api/me", t).status, 200);
}

TEST(ServicoHostil, EscritasConcorrentesNaoPerdemNadaEOBancoFicaInteiro) {
  Servico s;
  const std::string t = s.token("marina.duarte");
  constexpr int kN = 12;

  // The same key from every thread: one request, the same answer for all.
  const std::string mesma = chave_nova();
  std::vector<teste::Resp> mesmas(kN), distintas(kN);
  {
    std::vector<std::thread> ts;
    for (int i = 0; i < kN; ++i) {
      ts.emplace_back([&, i] {
        servico::ClienteHttps c("localhost", s.porta(), s.dados() + "/ca.pem");
        const std::map<std::string, std::string> cab = {{"Authorization", "Bearer " + t}};
        auto um = c.enviar("POST", "/api/pedidos", pedido("Mesma chave"),
                           {{"Authorization", "Bearer " + t}, {"Idempotency-Key", mesma}});
        mesmas[i] = {um.status, json::parse(um.corpo, nullptr, false), um.corpo, um.cabecalhos};
        auto outro =
            c.enviar("POST", "/api/pedidos", pedido("Chave própria " + std::to_string(i)),
                     {{"Authorization", "Bearer " + t}, {"Idempotency-Key", chave_nova() + "-" + std::to_string(i)}});
        distintas[i] = {outro.status, json::parse(outro.corpo, nullptr, false), outro.corpo, outro.cabecalhos};
      });
    }
    for (auto& th : ts) th.join();
  }
  std::set<std::string> numeros;
  for (int i = 0; i < kN; ++i) {
    ASSERT_EQ(mesmas[i].status, 201) << mesmas[i].bruto;
    EXPECT_EQ(mesmas[i].data()["pedido"]["numero"], mesmas[0].data()["pedido"]["numero"]);
    ASSERT_EQ(distintas[i].status, 201) << distintas[i].bruto;
    numeros.insert(distintas[i].data()["pedido"]["numero"].get<std::string>());
  }
  const std::string unico = mesmas[0].data()["pedido"]["numero"].get<std::string>();
  numeros.insert(unico);
  EXPECT_EQ(numeros.size(), static_cast<size_t>(kN + 1));

  // Stopped and started again: every committed write is there, once.
  EXPECT_EQ(s.parar(SIGTERM), 0);
  {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2((s.dados() + "/velunda.db").c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &st, nullptr);
    ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
    EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)), "ok");
    sqlite3_finalize(st);
    sqlite3_prepare_v2(db, "SELECT COUNT(*) FROM pedidos WHERE titulo = 'Mesma chave'", -1, &st, nullptr);
    ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_int(st, 0), 1);
    sqlite3_finalize(st);
    sqlite3_close(db);
  }
  s.iniciar();
  for (const auto& n : numeros) EXPECT_EQ(s.get("/api/pedidos/" + n, t).status, 200) << n;
}

TEST(ServicoHostil, CamposDeTipoErradoNaoViramFalhaInterna) {
  Servico s;
  const std::string m = s.token("marina.duarte"), b = s.token("beatriz.lima");
  struct Caso {
    std::string token, alvo;
    json corpo;
  };
  const std::vector<Caso> casos = {
      {m, "/api/pedidos/PED-1001/seguir", {{"ia", "sim"}}},
      {m, "/api/pedidos/PED-1001/seguir", {{"ia", 1}}},
      {b, "/api/pedidos/PED-1003/triagem/mesclar", {{"alvo", "PED-1002"}, {"viaIa", "sim"}}},
      {m,
       "/api/pedidos",
       {{"tipo", 1}, {"titulo", json::array({"x"})}, {"campos", {{"sistema", json::array({1, 2})}}}}},
      {m, "/api/pedidos/PED-1002/mensagens", {{"corpo", json::object()}, {"visibilidade", nullptr}}},
  };
  for (const auto& c : casos) {
    auto r = s.post(c.alvo, c.corpo, c.token, chave_nova());
    EXPECT_GT(r.status, 0) << c.alvo;
    EXPECT_LT(r.status, 500) << c.alvo << " " << c.corpo.dump() << " " << r.bruto;
  }
}

// The server offers HTTP/2 and HTTP/1.1 over TLS; a client that asks for
// neither, or for nothing, still speaks HTTP/1.1.
TEST(ServicoTransporte, AlpnEscolheH2OuHttp11) {
  Servico s;
  struct Caso {
    const char* nome;
    std::string oferta, escolhido;
  };
  const std::vector<Caso> casos = {
      {"h2 primeiro", std::string("\x02h2\x08http/1.1"), "h2"},
      {"http/1.1 primeiro", std::string("\x08http/1.1\x02h2"), "h2"},
      {"só http/1.1", std::string("\x08http/1.1"), "http/1.1"},
      {"desconhecido", std::string("\x06spdy/3"), ""},
      {"nenhum", "", ""},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    ClienteCru cli(s.porta(), c.oferta);
    ASSERT_TRUE(cli.ok());
    EXPECT_EQ(cli.protocolo(), c.escolhido);
    if (c.escolhido == "h2") continue;
    ASSERT_TRUE(cli.escrever("GET /api/me HTTP/1.1\r\nHost: localhost\r\nConnection: close\r\n\r\n"));
    EXPECT_EQ(cli.ler(1 << 20).rfind("HTTP/1.1 401 ", 0), 0u);
  }
}
