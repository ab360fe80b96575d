#include "nucleo/http.hpp"

#include <httplib.h>
#include <sys/socket.h>

#include <algorithm>
#include <cctype>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace servico {

namespace {
std::string minusculo(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
  return s;
}

RequisicaoHttp converter(const httplib::Request& r) {
  RequisicaoHttp q;
  q.metodo = r.method;
  q.caminho = r.path;
  q.alvo = r.target.empty() ? r.path : r.target;
  for (const auto& [k, v] : r.params) q.query.emplace(k, v);
  for (const auto& [k, v] : r.headers) q.cabecalhos[minusculo(k)] = v;
  q.corpo = r.body;
  return q;
}

// One thread per connection, up to a bound. The library's fixed pool gives
// each connection a worker until it closes, so a handful of idle or slow
// clients (a TLS handshake never finished, a request sent a byte at a time)
// would leave nobody to answer the rest.
class UmaThreadPorConexao : public httplib::TaskQueue {
 public:
  explicit UmaThreadPorConexao(size_t maximo) : e_(std::make_shared<Estado>()), maximo_(maximo) {}

  void enqueue(std::function<void()> fn) override {
    std::unique_lock l(e_->mu);
    e_->livre.wait(l, [&] { return e_->ativas < maximo_; });  // the accept loop waits
    ++e_->ativas;
    l.unlock();
    std::thread([e = e_, fn = std::move(fn)] {
      fn();
      std::lock_guard g(e->mu);
      --e->ativas;
      e->livre.notify_all();
    }).detach();
  }

  // As the library's pool does: the connections in progress end first (they
  // use the server, which is destroyed after this returns).
  void shutdown() override {
    std::unique_lock l(e_->mu);
    e_->livre.wait(l, [&] { return e_->ativas == 0; });
  }

 private:
  // Shared with the threads, which finish after they signal the last wait.
  struct Estado {
    std::mutex mu;
    std::condition_variable livre;
    size_t ativas = 0;
  };
  std::shared_ptr<Estado> e_;
  const size_t maximo_;
};

constexpr size_t kMaxConexoes = 4096;

void aplicar(const RespostaHttp& de, httplib::Response& para) {
  para.status = de.status;
  for (const auto& [k, v] : de.cabecalhos) para.set_header(k, v);
  if (!de.corpo.empty() || de.status != 204) para.set_content(de.corpo, de.tipo.c_str());
}
}  // namespace

struct ServidorHttps::Impl {
  httplib::SSLServer srv;
  Impl(const std::string& c, const std::string& k) : srv(c.c_str(), k.c_str()) {}
};

ServidorHttps::ServidorHttps(const std::string& certificado_pem, const std::string& chave_pem)
    : impl_(std::make_unique<Impl>(certificado_pem, chave_pem)) {
  // SO_REUSEADDR only: the library's default adds SO_REUSEPORT, which would let a
  // second service start on a busy port and share its connections.
  impl_->srv.set_socket_options([](socket_t sock) {
    int sim = 1;
    ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &sim, sizeof sim);
  });
  impl_->srv.new_task_queue = [] { return new UmaThreadPorConexao(kMaxConexoes); };
  impl_->srv.set_keep_alive_timeout(5);
  impl_->srv.set_read_timeout(15, 0);
  impl_->srv.set_write_timeout(15, 0);
}

ServidorHttps::~ServidorHttps() = default;

bool ServidorHttps::valido() const { return impl_->srv.is_valid(); }

void ServidorHttps::limite_corpo(size_t bytes) { impl_->srv.set_payload_max_length(bytes); }

int ServidorHttps::ligar(const std::string& host, int porta) {
  if (porta == 0) return impl_->srv.bind_to_any_port(host);
  return impl_->srv.bind_to_port(host, porta) ? porta : -1;
}

bool ServidorHttps::servir(Atendente atendente, AtendenteFalha falha) {
  auto& s = impl_->srv;
  auto rota = [atendente](const httplib::Request& req, httplib::Response& res) {
    aplicar(atendente(converter(req)), res);
  };
  // Every path and method reaches the one handler; routing is the service's.
  const char* todos = R"(/.*)";
  s.Get(todos, rota);
  s.Post(todos, rota);
  s.Put(todos, rota);
  s.Patch(todos, rota);
  s.Delete(todos, rota);
  s.Options(todos, rota);
  s.set_error_handler(httplib::Server::HandlerWithResponse([falha](const httplib::Request& req,
                                                                     httplib::Response& res) {
    // Only errors the transport made itself arrive here without a body.
    if (!res.body.empty()) return httplib::Server::HandlerResponse::Unhandled;
    auto r = falha(res.status, converter(req));
    aplicar(r, res);
    return httplib::Server::HandlerResponse::Handled;
  }));
  return s.listen_after_bind();
}

void ServidorHttps::parar() { impl_->srv.stop(); }

bool ServidorHttps::rodando() const { return impl_->srv.is_running(); }

struct ClienteHttps::Impl {
  httplib::SSLClient cli;
  Impl(const std::string& h, int p) : cli(h, p) {}
};

ClienteHttps::ClienteHttps(const std::string& host, int porta, const std::string& ca_pem)
    : impl_(std::make_unique<Impl>(host, porta)) {
  impl_->cli.set_ca_cert_path(ca_pem.c_str());
  impl_->cli.enable_server_certificate_verification(true);
  impl_->cli.set_connection_timeout(5, 0);
  impl_->cli.set_read_timeout(30, 0);
}

ClienteHttps::~ClienteHttps() = default;

RespostaCliente ClienteHttps::enviar(const std::string& metodo, const std::string& alvo, const std::string& corpo,
                                     const std::map<std::string, std::string>& cabecalhos) {
  httplib::Request req;
  req.method = metodo;
  req.path = alvo;
  for (const auto& [k, v] : cabecalhos) req.headers.emplace(k, v);
  if (!corpo.empty()) {
    req.body = corpo;
    if (!req.has_header("Content-Type")) req.headers.emplace("Content-Type", "application/json");
  }
  RespostaCliente r;
  auto res = impl_->cli.send(req);
  if (!res) return r;
  r.status = res->status;
  r.corpo = res->body;
  for (const auto& [k, v] : res->headers) r.cabecalhos[minusculo(k)] = v;
  return r;
}

}  // namespace servico
