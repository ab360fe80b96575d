// The benchmark's HTTPS server: one thread per connection, asleep in a
// blocking read until the next request arrives, and every answer written as
// one TLS record. A request therefore costs the server exactly one wake-up,
// whatever the connection did before. cpp-httplib's server instead waits for
// the next request on a keep-alive connection in 10 ms polls with 1 ms sleeps
// between them, and writes headers and body as two records; either can show up
// in the client's figures. Every request gets the same JSON answer.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <pthread.h>
#include <sched.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace bench {

class ServidorBloqueante {
 public:
  ServidorBloqueante(const std::string& certificado, const std::string& chave, std::string corpo)
      : resposta_("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
                  std::to_string(corpo.size()) + "\r\n\r\n" + corpo) {
    ctx_ = SSL_CTX_new(TLS_server_method());
    if (!ctx_ || SSL_CTX_use_certificate_chain_file(ctx_, certificado.c_str()) != 1 ||
        SSL_CTX_use_PrivateKey_file(ctx_, chave.c_str(), SSL_FILETYPE_PEM) != 1)
      throw std::runtime_error("blocking server: bad certificate");
    escuta_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t n = sizeof a;
    if (escuta_ < 0 || ::bind(escuta_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(escuta_, 512) != 0 ||
        ::getsockname(escuta_, reinterpret_cast<sockaddr*>(&a), &n) != 0)
      throw std::runtime_error("blocking server: bind");
    porta_ = ntohs(a.sin_port);
    aceitador_ = std::thread([this] { aceitar(); });
  }

  ~ServidorBloqueante() {
    {
      std::lock_guard l(mu_);
      parar_ = true;
      // Wakes the threads blocked in accept and read.
      ::shutdown(escuta_, SHUT_RDWR);
      for (int fd : abertas_) ::shutdown(fd, SHUT_RDWR);
    }
    aceitador_.join();
    std::vector<std::thread> ts;
    {
      std::lock_guard l(mu_);
      ts.swap(threads_);
    }
    for (auto& t : ts) t.join();
    ::close(escuta_);
    SSL_CTX_free(ctx_);
  }

  ServidorBloqueante(const ServidorBloqueante&) = delete;
  ServidorBloqueante& operator=(const ServidorBloqueante&) = delete;

  std::string origem() const { return "https://localhost:" + std::to_string(porta_) + "/"; }
  std::string url(const std::string& caminho) const { return "https://localhost:" + std::to_string(porta_) + caminho; }
  // Connections that carried at least one request.
  size_t conexoes() const { return conexoes_.load(); }

 private:
  void aceitar() {
    for (;;) {
      const int fd = ::accept4(escuta_, nullptr, nullptr, SOCK_CLOEXEC);
      std::lock_guard l(mu_);
      if (parar_) {
        if (fd >= 0) ::close(fd);
        return;
      }
      if (fd < 0) continue;
      int sim = 1;
      ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &sim, sizeof sim);
      abertas_.push_back(fd);
      threads_.emplace_back([this, fd] {
        fixarNaUltimaCpu();
        atender(fd);
      });
    }
  }

  // Every connection's thread runs on the machine's last processor, and the
  // benchmark's calling thread on the first (see gateway.cpp): a request then
  // crosses processors the same way whichever connection carries it. Left to
  // the scheduler, one connection's thread may settle next to the caller and
  // another's across, and a run's ratio swings by a fifth with that alone.
  static void fixarNaUltimaCpu() {
    cpu_set_t c;
    if (::sched_getaffinity(0, sizeof c, &c) != 0 || CPU_COUNT(&c) < 2) return;
    int ultima = -1;
    for (int i = 0; i < CPU_SETSIZE; ++i)
      if (CPU_ISSET(i, &c)) ultima = i;
    CPU_ZERO(&c);
    CPU_SET(ultima, &c);
    ::pthread_setaffinity_np(::pthread_self(), sizeof c, &c);
  }

  // Length of the request at the start of `b` (head and body), 0 while incomplete.
  static size_t pedidoCompleto(std::string_view b) {
    const size_t fim = b.find("\r\n\r\n");
    if (fim == std::string_view::npos) return 0;
    size_t corpo = 0;
    std::string cab(b.substr(0, fim));
    for (auto& c : cab) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const size_t i = cab.find("\r\ncontent-length:");
    if (i != std::string::npos) corpo = std::strtoul(cab.c_str() + i + 17, nullptr, 10);
    return b.size() >= fim + 4 + corpo ? fim + 4 + corpo : 0;
  }

  void atender(int fd) {
    SSL* ssl = SSL_new(ctx_);
    SSL_set_fd(ssl, fd);
    if (SSL_accept(ssl) == 1) {
      std::string lido;
      char buf[16384];
      bool contou = false;
      for (;;) {
        size_t n = pedidoCompleto(lido);
        if (n == 0) {
          const int r = SSL_read(ssl, buf, sizeof buf);  // blocks: the socket is never polled
          if (r <= 0) break;
          lido.append(buf, static_cast<size_t>(r));
          continue;
        }
        if (!contou) {
          contou = true;
          ++conexoes_;
        }
        lido.erase(0, n);
        if (SSL_write(ssl, resposta_.data(), static_cast<int>(resposta_.size())) <= 0) break;
      }
    }
    ERR_clear_error();
    SSL_free(ssl);
    std::lock_guard l(mu_);
    abertas_.erase(std::remove(abertas_.begin(), abertas_.end(), fd), abertas_.end());
    ::close(fd);
  }

  const std::string resposta_;
  SSL_CTX* ctx_ = nullptr;
  int escuta_ = -1;
  int porta_ = 0;
  std::thread aceitador_;
  std::mutex mu_;
  bool parar_ = false;
  std::vector<int> abertas_;
  std::vector<std::thread> threads_;
  std::atomic<size_t> conexoes_{0};
};

}  // namespace bench
