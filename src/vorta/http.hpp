// The one HTTP client of the process (libcurl). Every exchange runs on one
// multi handle, so calls in flight to one origin share one HTTP/2 connection
// (HTTP/1.1 origins: a pool of up to 8). A call blocks its caller until the
// answer is in, so callers are worker threads, never the GTK main loop.
//
// Fixed behaviour: HTTPS only, TLS 1.2 at least, certificates always
// verified, redirects never followed (a 3xx is an answer like any other),
// HTTP/2 when the server offers it, every content coding libcurl decodes asked
// for and decoded, TCP keep-alive, idle connections closed after 600 s and at
// most 8 kept, proxy environment variables honoured (https_proxy, no_proxy,
// ...).
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace velunda::vorta {

inline constexpr std::size_t kLimitePadrao = 16u * 1024u * 1024u;  // 16 MiB

struct ConfigHttp {
  std::string userAgent;
  std::chrono::milliseconds tempoConexao{10'000};
  std::chrono::milliseconds tempoTotal{45'000};
  // PEM files trusted in addition to the system's public roots. Re-read when
  // they change on disk (the development service creates its CA lazily).
  std::vector<std::string> casExtras;
  bool raizesDoSistema = true;
  std::chrono::seconds vidaOciosa{600};
  long maxOciosas = 8;
  std::chrono::seconds keepAliveTcp{30};

  // The program's settings: User-Agent of the build; a development build also
  // trusts the development CA file.
  static ConfigHttp doPrograma();
};

using Cabecalhos = std::vector<std::pair<std::string, std::string>>;

struct PedidoHttp {
  std::string metodo = "GET";          // upper case
  std::string url;                     // absolute https URL
  Cabecalhos cabecalhos;               // "Nome", "valor"
  std::optional<std::string> corpo;    // sent as is (caller sets Content-Type)
  std::size_t limite = kLimitePadrao;  // the answer's body, decoded, may not exceed this many bytes
  // Per-call overrides of the client's timeouts.
  std::optional<std::chrono::milliseconds> tempoConexao;
  std::optional<std::chrono::milliseconds> tempoTotal;
  // When set, the exchange also fails (TempoEsgotado) once no byte has moved
  // for this long: long downloads bound stalls, not their whole length.
  std::optional<std::chrono::seconds> tempoParado;
  // When set, the body is handed over piece by piece instead of kept in
  // `RespostaHttp::corpo` (large downloads). Returning false stops the
  // exchange with Falha::Interrompida. The cap still applies. It may run on
  // another caller's thread (whichever drives the client at the time), so it
  // must not wait for anything a caller of this client may hold.
  std::function<bool(const char* dados, std::size_t n)> aoReceber;
};

enum class FalhaHttp {
  Nenhuma,
  TempoEsgotado,  // connect or total timeout
  SemConexao,     // resolution, refused, TLS/certificate, broken connection, bad URL
  GrandeDemais,   // body over `limite`, announced or streamed; `status` is set
  Interrompida,   // `aoReceber` asked to stop
};

struct RespostaHttp {
  FalhaHttp falha = FalhaHttp::Nenhuma;
  int status = 0;         // HTTP status of the final answer (0 when none arrived)
  Cabecalhos cabecalhos;  // of the final answer; names in lower case
  std::string corpo;
  std::string detalhe;  // libcurl's text for a failure; never holds headers or bodies

  bool ok() const { return falha == FalhaHttp::Nenhuma; }
  // First header with this name (lower case), if any.
  std::optional<std::string> cabecalho(const std::string& nomeMinusculo) const;
};

class ClienteHttp {
 public:
  // Throws std::runtime_error when libcurl cannot be set up.
  explicit ClienteHttp(ConfigHttp config);
  ~ClienteHttp();
  ClienteHttp(const ClienteHttp&) = delete;
  ClienteHttp& operator=(const ClienteHttp&) = delete;

  // One exchange. Thread-safe; blocks the calling thread until the answer's
  // body is read or the exchange fails.
  RespostaHttp executar(const PedidoHttp& pedido);

  // New TCP connections opened so far (reuse shows as no growth).
  std::uint64_t conexoesAbertas() const { return conexoes_.load(); }

  const ConfigHttp& config() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  std::atomic<std::uint64_t> conexoes_{0};
};

}  // namespace velunda::vorta
