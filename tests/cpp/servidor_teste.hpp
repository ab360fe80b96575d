// A local HTTPS server for tests, with its own throwaway CA made at run time
// by the openssl tool. Each test scripts the answers per method and path, and
// reads back what arrived: requests, connections, headers, bodies.
#pragma once

#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace teste {

// A CA and a server certificate for localhost / 127.0.0.1 signed by it.
struct Pki {
  std::string dir, ca, cert, chave;

  static Pki nova(const std::string& nome) {
    char modelo[] = "/tmp/velunda-pki-XXXXXX";
    const char* d = ::mkdtemp(modelo);
    if (!d) throw std::runtime_error("mkdtemp");
    Pki p{d, std::string(d) + "/ca.pem", std::string(d) + "/srv.pem", std::string(d) + "/srv.key"};
    {
      std::ofstream ext(p.dir + "/ext.cnf");
      ext << "subjectAltName=DNS:localhost,IP:127.0.0.1\nbasicConstraints=critical,CA:FALSE\n"
             "keyUsage=critical,digitalSignature\nextendedKeyUsage=serverAuth\n";
    }
    const std::string q = "cd '" + p.dir + "' && ";
    const std::string curva = " -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes ";
    const std::string cmd =
        q + "openssl req -x509" + curva + "-keyout ca.key -out ca.pem -days 2 -subj '/CN=" + nome +
        " CA' -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign,cRLSign" +
        " >/dev/null 2>&1 && openssl req" + curva +
        "-keyout srv.key -out srv.csr -subj /CN=localhost >/dev/null 2>&1 && "
        "openssl x509 -req -in srv.csr -CA ca.pem -CAkey ca.key -CAcreateserial -out srv.pem -days 2 "
        "-extfile ext.cnf >/dev/null 2>&1";
    if (std::system(cmd.c_str()) != 0) throw std::runtime_error("openssl: could not make the test PKI");
    return p;
  }

  // One per test binary.
  static const Pki& principal() {
    static const Pki p = nova("Velunda Teste");
    return p;
  }
};

struct PedidoRecebido {
  std::string metodo;
  std::string caminho;                            // with the query, as sent
  std::map<std::string, std::string> cabecalhos;  // lower-case names
  std::string corpo;
  std::string conexao;  // remote address and port

  std::string cab(const std::string& nome) const {
    auto it = cabecalhos.find(nome);
    return it == cabecalhos.end() ? std::string() : it->second;
  }
  bool tem(const std::string& nome) const { return cabecalhos.count(nome) != 0; }
};

// One fresh thread per connection: a pooled thread may carry a stale OpenSSL
// error from its previous connection into the next handshake.
class ThreadPorConexao : public httplib::TaskQueue {
 public:
  void enqueue(std::function<void()> fn) override {
    std::lock_guard l(mu_);
    threads_.emplace_back(std::move(fn));
  }
  void shutdown() override {
    std::vector<std::thread> ts;
    {
      std::lock_guard l(mu_);
      ts.swap(threads_);
    }
    for (auto& t : ts) t.join();
  }

 private:
  std::mutex mu_;
  std::vector<std::thread> threads_;
};

class ServidorTeste {
 public:
  using Tratador = std::function<void(const httplib::Request&, httplib::Response&)>;

  explicit ServidorTeste(const Pki& pki = Pki::principal()) : srv_(pki.cert.c_str(), pki.chave.c_str()) {
    if (!srv_.is_valid()) throw std::runtime_error("test server: bad certificate");
    srv_.new_task_queue = [] { return new ThreadPorConexao; };
    srv_.set_keep_alive_max_count(1'000'000);
    srv_.set_keep_alive_timeout(30);
    srv_.set_tcp_nodelay(true);
    auto h = [this](const httplib::Request& req, httplib::Response& res) { atender(req, res); };
    srv_.Get(".*", h);
    srv_.Post(".*", h);
    srv_.Put(".*", h);
    srv_.Patch(".*", h);
    srv_.Delete(".*", h);
    srv_.Options(".*", h);
    porta_ = srv_.bind_to_any_port("127.0.0.1");
    if (porta_ <= 0) throw std::runtime_error("test server: bind");
    alongarFila();
    thread_ = std::thread([this] { srv_.listen_after_bind(); });
    for (int i = 0; i < 500 && !srv_.is_running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }

  ~ServidorTeste() { parar(); }

  // Stops serving and waits for every handler still running: a fixture calls
  // it before the members its handlers read go away.
  void parar() {
    liberar();
    srv_.stop();
    if (thread_.joinable()) thread_.join();
  }

  // Answer for a method and a path (without query); the last one set wins.
  void em(const std::string& metodo, const std::string& caminho, Tratador t) {
    std::lock_guard l(mu_);
    rotas_[metodo + " " + caminho] = std::move(t);
  }
  // Answer for everything without its own route (default: 404 JSON).
  void padrao(Tratador t) {
    std::lock_guard l(mu_);
    padrao_ = std::move(t);
  }

  // Idle connections are closed after this many seconds (before the first request).
  void tempoOcioso(int segundos) { srv_.set_keep_alive_timeout(segundos); }

  int porta() const { return porta_; }
  std::string origem() const { return "https://localhost:" + std::to_string(porta_) + "/"; }
  std::string url(const std::string& caminho) const { return "https://localhost:" + std::to_string(porta_) + caminho; }

  size_t pedidos() const {
    std::lock_guard l(mu_);
    return recebidos_.size();
  }
  size_t pedidos(const std::string& caminhoSemConsulta) const {
    std::lock_guard l(mu_);
    size_t n = 0;
    for (const auto& p : recebidos_)
      if (p.caminho.substr(0, p.caminho.find('?')) == caminhoSemConsulta) ++n;
    return n;
  }
  std::vector<PedidoRecebido> recebidos() const {
    std::lock_guard l(mu_);
    return recebidos_;
  }
  // Distinct client connections that carried at least one request.
  size_t conexoes() const {
    std::lock_guard l(mu_);
    return conexoes_.size();
  }

  // Sleeps up to `ms` inside a handler; returns early when the server stops.
  void esperar(int ms) {
    std::unique_lock l(muEspera_);
    cvEspera_.wait_for(l, std::chrono::milliseconds(ms), [this] { return liberado_; });
  }
  void liberar() {
    {
      std::lock_guard l(muEspera_);
      liberado_ = true;
    }
    cvEspera_.notify_all();
  }

  // A JSON answer.
  static void json(httplib::Response& res, int status, const std::string& corpo) {
    res.status = status;
    res.set_content(corpo, "application/json");
  }

 private:
  // The library listens with a backlog of 5, which drops bursts of connects;
  // listening again on the same socket widens it.
  void alongarFila() {
    for (const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) {
      int fd = -1;
      try {
        fd = std::stoi(e.path().filename().string());
      } catch (...) {
        continue;
      }
      sockaddr_in a{};
      socklen_t n = sizeof a;
      int ouvindo = 0;
      socklen_t tam = sizeof ouvindo;
      if (::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n) == 0 && a.sin_family == AF_INET &&
          ntohs(a.sin_port) == porta_ && ::getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &ouvindo, &tam) == 0 && ouvindo)
        ::listen(fd, 512);
    }
  }

  void atender(const httplib::Request& req, httplib::Response& res) {
    PedidoRecebido p;
    p.metodo = req.method;
    p.caminho = req.target.empty() ? req.path : req.target;
    for (const auto& [k, v] : req.headers) {
      std::string n = k;
      for (auto& c : n) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      p.cabecalhos[n] = v;
    }
    p.corpo = req.body;
    p.conexao = req.remote_addr + ":" + std::to_string(req.remote_port);
    Tratador t;
    {
      std::lock_guard l(mu_);
      conexoes_.insert(p.conexao);
      recebidos_.push_back(p);
      auto it = rotas_.find(req.method + " " + req.path);
      if (it != rotas_.end())
        t = it->second;
      else
        t = padrao_;
    }
    if (t)
      t(req, res);
    else
      json(res, 404, R"({"success":false,"error":{"code":"NOT_FOUND","message":"Não encontrado"}})");
  }

  httplib::SSLServer srv_;
  int porta_ = 0;
  std::thread thread_;
  mutable std::mutex mu_;
  std::map<std::string, Tratador> rotas_;
  Tratador padrao_;
  std::vector<PedidoRecebido> recebidos_;
  std::set<std::string> conexoes_;
  std::mutex muEspera_;
  std::condition_variable cvEspera_;
  bool liberado_ = false;
};

}  // namespace teste
