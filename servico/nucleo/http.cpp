#include "nucleo/http.hpp"

#define H2O_USE_EPOLL 1
#include <h2o.h>
#include <h2o/http2.h>
#include <httplib.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_set>

#include "nucleo/registro.hpp"
#include "nucleo/tls.hpp"

#if defined(__SANITIZE_ADDRESS__)
// h2o keeps freed buffers in per-thread recycle lists that live until the
// process ends; the loop's thread is gone by then and LeakSanitizer would
// count them as leaks.
extern "C" const char* __lsan_default_suppressions() { return "leak:libh2o-evloop.so\n"; }
#endif

namespace servico {

namespace {
std::string minusculo(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
  return s;
}

bool iguais_sem_caixa(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](unsigned char x, unsigned char y) {
           return std::tolower(x) == std::tolower(y);
         });
}

// Handlers may block (the database, the service's lock): they run on these
// threads, never on the event loop, which only moves bytes.
constexpr size_t kTrabalhadores = 8;
// Beyond this many open connections the server stops accepting until one closes.
constexpr size_t kMaxConexoes = 4096;
// The TLS handshake, then a request's head and body, must arrive within this
// (it is also how long an idle keep-alive connection stays open). A client
// that trickles headers is cut off when it runs out, one that floods them when
// the head passes the library's bound (100 fields, about 400 KiB).
constexpr uint64_t kPrazoMs = 10'000;

int hex(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string decodificar(std::string_view s, bool mais_e_espaco) {
  std::string r;
  r.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '%' && i + 2 < s.size() && hex(s[i + 1]) >= 0 && hex(s[i + 2]) >= 0) {
      r += static_cast<char>(hex(s[i + 1]) * 16 + hex(s[i + 2]));
      i += 2;
    } else if (s[i] == '+' && mais_e_espaco) {
      r += ' ';
    } else {
      r += s[i];
    }
  }
  return r;
}

void ler_query(std::string_view q, std::multimap<std::string, std::string>& saida) {
  while (!q.empty()) {
    size_t e = q.find('&');
    std::string_view par = q.substr(0, e);
    q = e == std::string_view::npos ? std::string_view() : q.substr(e + 1);
    size_t igual = par.find('=');
    std::string chave = decodificar(par.substr(0, igual), true);
    if (chave.empty()) continue;
    saida.emplace(std::move(chave),
                  igual == std::string_view::npos ? std::string() : decodificar(par.substr(igual + 1), true));
  }
}

std::string_view vista(h2o_iovec_t v) { return v.base ? std::string_view(v.base, v.len) : std::string_view(); }

RequisicaoHttp converter(h2o_req_t* r) {
  RequisicaoHttp q;
  q.metodo = std::string(vista(r->input.method));
  q.alvo = std::string(vista(r->input.path));
  const size_t fim = q.alvo.find('?');
  q.caminho = decodificar(std::string_view(q.alvo).substr(0, fim), false);
  if (fim != std::string::npos) ler_query(std::string_view(q.alvo).substr(fim + 1), q.query);
  // Names arrive in lower case; a repeated header keeps its last value.
  for (size_t i = 0; i < r->headers.size; ++i) {
    const auto& h = r->headers.entries[i];
    q.cabecalhos[minusculo(std::string(vista(*h.name)))] = std::string(vista(h.value));
  }
  // HTTP/2 carries the host as :authority. The library keeps a body's length
  // to itself: a request that had one gets it back as Content-Length.
  if (!q.tem_cabecalho("host") && r->input.authority.base)
    q.cabecalhos["host"] = std::string(vista(r->input.authority));
  if (r->entity.base) {
    q.corpo.assign(r->entity.base, r->entity.len);
    q.cabecalhos["content-length"] = std::to_string(r->entity.len);
  }
  return q;
}

const char* razao(int status) {
  switch (status) {
    case 200:
      return "OK";
    case 201:
      return "Created";
    case 202:
      return "Accepted";
    case 204:
      return "No Content";
    case 304:
      return "Not Modified";
    case 400:
      return "Bad Request";
    case 401:
      return "Unauthorized";
    case 403:
      return "Forbidden";
    case 404:
      return "Not Found";
    case 405:
      return "Method Not Allowed";
    case 409:
      return "Conflict";
    case 410:
      return "Gone";
    case 413:
      return "Payload Too Large";
    case 415:
      return "Unsupported Media Type";
    case 422:
      return "Unprocessable Entity";
    case 429:
      return "Too Many Requests";
    case 500:
      return "Internal Server Error";
    case 502:
      return "Bad Gateway";
    case 503:
      return "Service Unavailable";
    default:
      return status < 400 ? "OK" : "Error";
  }
}

h2o_iovec_t copia(h2o_mem_pool_t* pool, std::string_view s) { return h2o_strdup(pool, s.data(), s.size()); }

// The answer's headers, type and length. "Connection: close" is the
// pipeline's way to end the connection; the library does that for HTTP/1,
// and HTTP/2 has no such header.
void preparar(h2o_req_t* req, const RespostaHttp& r) {
  for (const auto& [k, v] : r.cabecalhos) {
    if (iguais_sem_caixa(k, "connection")) {
      if (iguais_sem_caixa(v, "close")) req->http1_is_persistent = 0;
      continue;
    }
    const h2o_iovec_t nome = copia(&req->pool, minusculo(k));
    const h2o_iovec_t original = copia(&req->pool, k);
    const h2o_iovec_t valor = copia(&req->pool, v);
    h2o_add_header_by_str(&req->pool, &req->res.headers, nome.base, nome.len, 1, original.base, valor.base, valor.len);
  }
  const bool sem_corpo = r.status == 204 || r.status == 304;
  if (!sem_corpo) {
    const h2o_iovec_t tipo = copia(&req->pool, r.tipo);
    h2o_add_header(&req->pool, &req->res.headers, H2O_TOKEN_CONTENT_TYPE, nullptr, tipo.base, tipo.len);
    req->res.content_length = r.corpo.size();
  }
}

// Writes a handler's answer (on the loop thread).
void responder(h2o_req_t* req, const RespostaHttp& r) {
  req->res.status = r.status;
  req->res.reason = razao(r.status);
  preparar(req, r);
  const bool sem_corpo = r.status == 204 || r.status == 304;
  h2o_send_inline(req, sem_corpo ? "" : r.corpo.data(), sem_corpo ? 0 : r.corpo.size());
}

// The errors the library answers by itself (a body past the transport's
// limit, an unreadable request) leave in the service's envelope: this output
// stream puts the envelope in place of the library's text.
struct Envelope {
  h2o_ostream_t super;
  h2o_iovec_t corpo;
  bool enviado;
};

void enviar_envelope(h2o_ostream_t* o, h2o_req_t* req, h2o_iovec_t*, size_t, h2o_send_state_t estado) {
  auto* e = reinterpret_cast<Envelope*>(o);
  const bool primeiro = !e->enviado;
  e->enviado = true;
  h2o_ostream_send_next(o, req, primeiro ? &e->corpo : nullptr, primeiro ? 1 : 0, estado);
}

struct Tarefa;

// Allocated in the request's memory pool: its release says the library has
// dropped the request (the client went away), so the answer has nowhere to go.
struct Guarda {
  Tarefa* tarefa;
};

struct Mensagem {
  h2o_multithread_message_t super;
  Tarefa* tarefa;
};

struct Tarefa {
  Mensagem msg{};
  h2o_req_t* req = nullptr;  // loop thread only
  Guarda* guarda = nullptr;  // loop thread only
  RequisicaoHttp pedido;
  RespostaHttp resposta;
};

void soltar(void* p) {
  auto* g = static_cast<Guarda*>(p);
  if (g->tarefa) g->tarefa->req = nullptr;
}

}  // namespace

struct ServidorHttps::Impl {
  struct Tratador {
    h2o_handler_t super;
    Impl* impl;
  };
  struct Receptor {
    h2o_multithread_receiver_t super;
    Impl* impl;
  };
  struct Filtro {
    h2o_filter_t super;
    Impl* impl;
  };
  struct Conexao {
    Impl* impl;
    h2o_socket_t* sock;
    bool anunciada = false;
  };

  SSL_CTX* ssl = nullptr;
  int fd = -1;
  size_t limite_corpo = 8u << 20;
  Atendente atendente;
  AtendenteFalha falha;

  h2o_globalconf_t config{};
  h2o_context_t ctx{};
  h2o_accept_ctx_t aceitar{};
  h2o_evloop_t* laco = nullptr;
  h2o_socket_t* escuta = nullptr;
  bool escuta_parada = false;
  Receptor respostas{};
  std::unordered_set<Conexao*> conexoes;  // loop thread only

  // parar() may come from any thread, before the loop exists too.
  std::mutex mu_laco;
  bool laco_pronto = false;
  std::atomic<bool> parar{false};
  std::atomic<bool> rodando{false};

  std::mutex mu;
  std::condition_variable cv;
  std::deque<Tarefa*> fila;
  bool fim = false;
  std::vector<std::thread> trabalhadores;

  ~Impl() {
    if (fd >= 0) ::close(fd);
    if (ssl) SSL_CTX_free(ssl);
  }

  void enfileirar(Tarefa* t) {
    {
      std::lock_guard l(mu);
      fila.push_back(t);
    }
    cv.notify_one();
  }

  void trabalhar() {
    for (;;) {
      Tarefa* t = nullptr;
      {
        std::unique_lock l(mu);
        cv.wait(l, [&] { return fim || !fila.empty(); });
        if (fila.empty()) return;
        t = fila.front();
        fila.pop_front();
      }
      try {
        t->resposta = atendente(t->pedido);
      } catch (...) {
        t->resposta = falha(500, t->pedido);
      }
      h2o_multithread_send_message(&respostas.super, &t->msg.super);
    }
  }

  static int ao_pedido(h2o_handler_t* h, h2o_req_t* req) {
    Impl* s = reinterpret_cast<Tratador*>(h)->impl;
    s->anunciar(req);
    auto* t = new Tarefa;
    t->msg.tarefa = t;
    t->pedido = converter(req);
    t->req = req;
    t->guarda = static_cast<Guarda*>(h2o_mem_alloc_shared(&req->pool, sizeof(Guarda), soltar));
    t->guarda->tarefa = t;
    s->enfileirar(t);
    return 0;
  }

  // Answers of the service's own carry X-Request-Id; any other error is the library's.
  static void ao_preparar_saida(h2o_filter_t* f, h2o_req_t* req, h2o_ostream_t** slot) {
    if (req->res.status >= 400 && h2o_find_header_by_str(&req->res.headers, H2O_STRLIT("x-request-id"), -1) == -1) {
      const RespostaHttp r = reinterpret_cast<Filtro*>(f)->impl->falha(req->res.status, converter(req));
      req->res.headers = {};
      preparar(req, r);
      auto* e = reinterpret_cast<Envelope*>(h2o_add_ostream(req, sizeof(Envelope), slot));
      e->super.do_send = enviar_envelope;
      e->corpo = copia(&req->pool, r.corpo);
      e->enviado = false;
      slot = &e->super.next;
    }
    h2o_setup_next_ostream(req, slot);
  }

  // One line per connection, at its first request: which protocol it speaks.
  void anunciar(h2o_req_t* req) {
    h2o_socket_t* sock = req->conn->callbacks->get_socket ? req->conn->callbacks->get_socket(req->conn) : nullptr;
    if (!sock || sock->on_close.cb != ao_fechar) return;
    auto* c = static_cast<Conexao*>(sock->on_close.data);
    if (c->anunciada) return;
    c->anunciada = true;
    logar("conexão " + std::to_string(req->conn->id) + ": " + (req->version >= 0x200 ? "HTTP/2" : "HTTP/1.1"));
  }

  static void ao_responder(h2o_multithread_receiver_t* r, h2o_linklist_t* mensagens) {
    (void)r;
    while (!h2o_linklist_is_empty(mensagens)) {
      auto* m = H2O_STRUCT_FROM_MEMBER(h2o_multithread_message_t, link, mensagens->next);
      h2o_linklist_unlink(&m->link);
      Tarefa* t = reinterpret_cast<Mensagem*>(m)->tarefa;
      if (t->req) {
        t->guarda->tarefa = nullptr;
        responder(t->req, t->resposta);
      }
      delete t;
    }
  }

  static void ao_aceitar(h2o_socket_t* escuta, const char* erro) {
    if (erro) return;
    Impl* s = static_cast<Impl*>(escuta->data);
    for (int i = 0; i < 64; ++i) {
      if (s->conexoes.size() >= kMaxConexoes) {
        s->pausar_escuta();
        return;
      }
      h2o_socket_t* sock = h2o_evloop_socket_accept(escuta);
      if (!sock) {
        // Out of descriptors: try again when a connection closes instead of
        // spinning on a listener that stays readable.
        if ((errno == EMFILE || errno == ENFILE) && !s->conexoes.empty()) s->pausar_escuta();
        return;
      }
      // Answers go out at once instead of waiting for the peer's ACK of the last segment.
      int um = 1;
      ::setsockopt(h2o_socket_get_fd(sock), IPPROTO_TCP, TCP_NODELAY, &um, sizeof um);
      auto* c = new Conexao{s, sock};
      s->conexoes.insert(c);
      sock->on_close.cb = ao_fechar;
      sock->on_close.data = c;
      h2o_accept(&s->aceitar, sock);
    }
  }

  void pausar_escuta() {
    if (escuta_parada || !escuta) return;
    h2o_socket_read_stop(escuta);
    escuta_parada = true;
  }

  static void ao_fechar(void* dado) {
    auto* c = static_cast<Conexao*>(dado);
    Impl* s = c->impl;
    s->conexoes.erase(c);
    delete c;
    if (s->escuta_parada && s->escuta && !s->parar) {
      s->escuta_parada = false;
      h2o_socket_read_start(s->escuta, ao_aceitar);
    }
  }

  void acordar() {
    std::lock_guard l(mu_laco);
    if (laco_pronto) h2o_multithread_send_message(&respostas.super, nullptr);
  }

  bool servir();
  void encerrar();
};

ServidorHttps::ServidorHttps(const std::string& certificado_pem, const std::string& chave_pem)
    : impl_(std::make_unique<Impl>()) {
  impl_->ssl = contexto_tls_servidor(certificado_pem, chave_pem);
}

ServidorHttps::~ServidorHttps() = default;

bool ServidorHttps::valido() const { return impl_->ssl != nullptr; }

void ServidorHttps::limite_corpo(size_t bytes) { impl_->limite_corpo = bytes; }

int ServidorHttps::ligar(const std::string& host, int porta) {
  addrinfo dica{};
  dica.ai_family = AF_UNSPEC;
  dica.ai_socktype = SOCK_STREAM;
  dica.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
  addrinfo* res = nullptr;
  if (::getaddrinfo(host.c_str(), std::to_string(porta).c_str(), &dica, &res) != 0) return -1;
  int fd = -1;
  for (addrinfo* a = res; a && fd < 0; a = a->ai_next) {
    fd = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, a->ai_protocol);
    if (fd < 0) continue;
    // SO_REUSEADDR only: SO_REUSEPORT would let a second service start on a
    // busy port and share its connections.
    int sim = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &sim, sizeof sim);
    if (::bind(fd, a->ai_addr, a->ai_addrlen) != 0 || ::listen(fd, SOMAXCONN) != 0) {
      ::close(fd);
      fd = -1;
    }
  }
  ::freeaddrinfo(res);
  if (fd < 0) return -1;
  sockaddr_storage ss{};
  socklen_t n = sizeof ss;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&ss), &n);
  impl_->fd = fd;
  return ntohs(ss.ss_family == AF_INET6 ? reinterpret_cast<sockaddr_in6&>(ss).sin6_port
                                        : reinterpret_cast<sockaddr_in&>(ss).sin_port);
}

bool ServidorHttps::Impl::servir() {
  h2o_config_init(&config);
  config.server_name = h2o_iovec_init(H2O_STRLIT("velunda-servico"));
  // Beyond the body limit the library answers 413 itself and closes.
  config.max_request_entity_size = limite_corpo;
  config.handshake_timeout = kPrazoMs;
  config.http1.req_timeout = kPrazoMs;
  config.http1.upgrade_to_http2 = 0;
  config.http2.idle_timeout = kPrazoMs;
  h2o_hostconf_t* host = h2o_config_register_host(&config, h2o_iovec_init(H2O_STRLIT("default")), 65535);
  h2o_pathconf_t* caminho = h2o_config_register_path(host, "/", 0);
  auto* t = reinterpret_cast<Tratador*>(h2o_create_handler(caminho, sizeof(Tratador)));
  t->super.on_req = ao_pedido;
  t->impl = this;
  // Errors made before a request reaches a path use the host's fallback path.
  for (h2o_pathconf_t* pc : {caminho, &host->fallback_path}) {
    auto* f = reinterpret_cast<Filtro*>(h2o_create_filter(pc, sizeof(Filtro)));
    f->super.on_setup_ostream = ao_preparar_saida;
    f->impl = this;
  }

  // Both protocols over TLS; a client that offers neither gets HTTP/1.1.
  static const h2o_iovec_t protocolos[] = {
      {const_cast<char*>("h2"), 2}, {const_cast<char*>("http/1.1"), 8}, {nullptr, 0}};
  h2o_ssl_register_alpn_protocols(ssl, protocolos);

  laco = h2o_evloop_create();
  h2o_context_init(&ctx, laco, &config);
  aceitar.ctx = &ctx;
  aceitar.hosts = config.hosts;
  aceitar.ssl_ctx = ssl;
  respostas.impl = this;
  h2o_multithread_register_receiver(ctx.queue, &respostas.super, ao_responder);
  {
    std::lock_guard l(mu_laco);
    laco_pronto = true;
  }
  escuta = h2o_evloop_socket_create(laco, fd, H2O_SOCKET_FLAG_DONT_READ);
  fd = -1;  // the socket owns it now
  escuta->data = this;
  h2o_socket_read_start(escuta, ao_aceitar);
  for (size_t i = 0; i < kTrabalhadores; ++i) trabalhadores.emplace_back([this] { trabalhar(); });

  rodando = true;
  while (!parar) h2o_evloop_run(laco, INT32_MAX);
  encerrar();
  return true;
}

// Stops accepting, ends every connection and lets the workers finish what
// they hold, so the process exits with nothing left behind.
void ServidorHttps::Impl::encerrar() {
  h2o_socket_read_stop(escuta);
  h2o_socket_close(escuta);
  escuta = nullptr;
  h2o_context_request_shutdown(&ctx);
  for (Conexao* c : conexoes) ::shutdown(h2o_socket_get_fd(c->sock), SHUT_RDWR);
  {
    std::lock_guard l(mu);
    fim = true;
  }
  cv.notify_all();
  for (auto& th : trabalhadores) th.join();
  trabalhadores.clear();
  // Closing sockets leave timers behind for a moment; the context may only
  // go once they have run.
  auto ociosos = [&] {
    for (h2o_timeout_t* t :
         {&ctx.zero_timeout, &ctx.one_sec_timeout, &ctx.hundred_ms_timeout, &ctx.handshake_timeout,
          &ctx.http1.req_timeout, &ctx.http2.idle_timeout, &ctx.http2.graceful_shutdown_timeout, &ctx.proxy.io_timeout})
      if (!h2o_linklist_is_empty(&t->_entries)) return false;
    return conexoes.empty();
  };
  const auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  do {
    h2o_evloop_run(laco, 10);
  } while (!ociosos() && std::chrono::steady_clock::now() < limite);
  {
    std::lock_guard l(mu_laco);
    laco_pronto = false;
  }
  h2o_multithread_unregister_receiver(ctx.queue, &respostas.super);
  rodando = false;
  if (!ociosos()) return;  // something would not close: leave the loop as it is
  h2o_context_dispose(&ctx);
  h2o_evloop_destroy(laco);
  laco = nullptr;
  h2o_config_dispose(&config);
}

bool ServidorHttps::servir(Atendente atendente, AtendenteFalha falha) {
  if (impl_->fd < 0 || !impl_->ssl || impl_->parar) return false;
  impl_->atendente = std::move(atendente);
  impl_->falha = std::move(falha);
  return impl_->servir();
}

void ServidorHttps::parar() {
  impl_->parar = true;
  impl_->acordar();
}

bool ServidorHttps::rodando() const { return impl_->rodando; }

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
  // Head and body go out in two writes: without this the body waits for the server's delayed ACK.
  impl_->cli.set_tcp_nodelay(true);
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
