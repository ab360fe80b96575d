// The development service under hostile clients, over real HTTPS: malformed,
// deeply nested and oversized bodies, a thousand idle connections, clients
// that send a byte a second, and concurrent writes with the same and with
// different idempotency keys. It keeps answering everyone else, loses no
// committed write and leaves a consistent database.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/ssl.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/socket.h>

#include <atomic>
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
  explicit ClienteCru(int porta) {
    ctx_ = SSL_CTX_new(TLS_client_method());
    fd_ = conectar(porta);
    ssl_ = SSL_new(ctx_);
    SSL_set_fd(ssl_, fd_);
    ok_ = fd_ >= 0 && SSL_connect(ssl_) == 1;
  }
  ~ClienteCru() {
    SSL_free(ssl_);
    if (fd_ >= 0) ::close(fd_);
    SSL_CTX_free(ctx_);
  }
  bool ok() const { return ok_; }
  bool escrever(std::string_view s) { return SSL_write(ssl_, s.data(), static_cast<int>(s.size())) > 0; }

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

std::string pedido(const std::string& titulo) {
  return json{{"tipo", "acesso-sistema"}, {"titulo", titulo}, {"campos", {{"sistema", "CRM"}, {"para_quem", "Pedro Alves"}}}}.dump();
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
      {"listas fundas", R"({"tipo":"acesso-sistema","titulo":"x","campos":{"sistema":)" + aninhado("[", "]", 200000) + "}}",
       400, "JSON_INVALIDO"},
      {"objetos fundos", R"({"tipo":"acesso-sistema","titulo":"x","campos":)" + aninhado("{\"a\":", "}", 100000) + "}",
       400, "JSON_INVALIDO"},
      {"colchetes em texto contam nada", R"({"tipo":"acesso-sistema","titulo":")" + std::string(5000, '[') + R"("})",
       400, "VALIDATION_ERROR"},
      {"acima do limite", "{\"titulo\":\"" + grande + "\"}", 413, "PAYLOAD_TOO_LARGE"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    auto r = s.pedir("POST", "/api/pedidos", c.corpo,
                     {{"Authorization", "Bearer " + t}, {"Idempotency-Key", chave_nova()}});
    EXPECT_EQ(r.status, c.status) << r.bruto.substr(0, 300);
    if (r.corpo.is_object()) EXPECT_EQ(r.corpo["error"]["code"], c.code);
    // Still answering.
    EXPECT_EQ(s.get("/api/me", t).status, 200);
  }
  // Far beyond the limit: cut off by the transport, still an envelope.
  auto r = s.pedir("POST", "/api/pedidos", std::string(9 * 1024 * 1024, 'x'),
                   {{"Authorization", "Bearer " + t}, {"Idempotency-Key", chave_nova()}});
  EXPECT_EQ(r.status, 413);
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
  // Ten clients that send a request one byte a second.
  std::atomic<bool> parar{false};
  std::atomic<int> lentosProntos{0};
  std::vector<std::thread> lentos;
  for (int i = 0; i < 10; ++i) {
    lentos.emplace_back([&, porta = s.porta()] {
      ClienteCru c(porta);
      if (!c.ok()) return;
      ++lentosProntos;
      const std::string req = "POST /api/notificacoes/marcar-lidas HTTP/1.1\r\nHost: localhost\r\nContent-Length: 100\r\n\r\n";
      for (size_t k = 0; !parar && k < req.size(); ++k) {
        if (!c.escrever(req.substr(k, 1))) return;
        for (int j = 0; j < 10 && !parar; ++j) std::this_thread::sleep_for(std::chrono::milliseconds(100));
      }
    });
  }
  // Their handshakes wait behind the thousand accepts, each of which starts a
  // thread: seconds under sanitizers on a busy machine. A minute at most.
  for (int i = 0; i < 600 && lentosProntos.load() < 10; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(lentosProntos.load(), 10);

  // Everyone else is answered meanwhile (the client gives up after 30 s).
  for (int i = 0; i < 5; ++i) {
    auto r = s.get("/api/me", t);
    EXPECT_EQ(r.status, 200) << "pedido " << i;
    auto w = s.post("/api/notificacoes/marcar-lidas", json::object(), t, chave_nova());
    EXPECT_EQ(w.status, 200) << w.bruto;
  }
  parar = true;
  for (auto& th : lentos) th.join();
  for (int fd : ociosas) ::close(fd);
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
        auto outro = c.enviar("POST", "/api/pedidos", pedido("Chave própria " + std::to_string(i)),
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
      {m, "/api/pedidos", {{"tipo", 1}, {"titulo", json::array({"x"})}, {"campos", {{"sistema", json::array({1, 2})}}}}},
      {m, "/api/pedidos/PED-1002/mensagens", {{"corpo", json::object()}, {"visibilidade", nullptr}}},
  };
  for (const auto& c : casos) {
    auto r = s.post(c.alvo, c.corpo, c.token, chave_nova());
    EXPECT_GT(r.status, 0) << c.alvo;
    EXPECT_LT(r.status, 500) << c.alvo << " " << c.corpo.dump() << " " << r.bruto;
  }
}
