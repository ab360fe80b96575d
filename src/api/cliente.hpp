// `Cliente`, the service gateway: the HTTP client, the origins, the session
// store, the clock and the start-up status preload. Every call to the request
// service goes through here. Calls block the calling worker thread; none of
// this may run on the GTK main loop.
#pragma once

#include "api/url.hpp"
#include "lib/erro.hpp"
#include "sessao/armazem.hpp"
#include "vorta/cofre.hpp"
#include "vorta/http.hpp"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace velunda::api {

inline constexpr const char* kMsgSemConexao =
    "Não foi possível falar com a Velunda. Confira a conexão e tente de novo.";
inline constexpr const char* kMsgTempo = "A Velunda demorou demais para responder. Tente de novo.";
inline constexpr const char* kMsgGrande = "Resposta grande demais para o aplicativo";
inline constexpr const char* kMsgInesperada = "A Velunda respondeu algo inesperado. Tente de novo.";
inline constexpr const char* kMsgNaoConcluiu = "A Velunda não conseguiu concluir agora. Tente de novo.";
inline constexpr const char* kCaminhoMe = "/api/me?incluir=contadores,inicio,painel";

// An answer of the service: HTTP status and parsed body (null when empty).
struct RespostaApi {
  int status = 0;
  Json body;
};

// Whole seconds since the Unix epoch, UTC.
using Relogio = std::function<std::int64_t()>;
std::int64_t relogioDoSistema();

// The two envelopes the gateway writes itself.
Json envelopeErro(const char* code, const char* message);
RespostaApi naoLogado();

// Error record for a non-2xx answer of a sign-in call or of /api/me.
Erro erroNao2xx(const RespostaApi& r);

struct Renovada {
  std::optional<sessao::Sessao> sessao;
  std::uint64_t geracao = 0;
};

class Cliente {
 public:
  Cliente(std::shared_ptr<vorta::ClienteHttp> http, Origem servico, Origem rastreador,
          std::shared_ptr<vorta::Cofre> cofre, Relogio relogio = relogioDoSistema,
          sessao::Armazem::Registro registro = {});

  // The program's client: the origins start-up read, the build's HTTP
  // settings, the system credential store (or memory). Throws
  // std::runtime_error("cliente HTTP da Velunda") when the HTTP client cannot
  // be set up.
  static std::shared_ptr<Cliente> doPrograma(const Origem& servico, const Origem& rastreador,
                                             bool cofreMemoria = false);

  // `api_request` after the gate: method, path and key rules, then the flow.
  Resultado<RespostaApi> apiRequest(const std::string& metodo, const std::string& caminho, const Json& corpo,
                                    const std::optional<std::string>& chave);

  // Session and renewal around one exchange. `url` is absolute on the service origin.
  Resultado<RespostaApi> fluxo(const std::string& metodo, const std::string& url, const std::optional<Json>& corpo,
                               const std::optional<std::string>& chave);

  // One HTTP exchange with the shared client.
  Resultado<RespostaApi> enviar(const std::string& metodo, const std::string& url,
                                const std::optional<std::string>& token, const std::optional<std::string>& chave,
                                const std::optional<Json>& corpo);

  // Renewal for the session of generation `geracao` (one at a time; a caller
  // whose session already changed gets the current one without a request).
  Resultado<Renovada> renovar(std::uint64_t geracao);

  // The session status of `auth_status` (and of the preload).
  Resultado<Json> statusSessao();

  // Start-up preload: computes the session status once on the given runtime;
  // the first `auth_status` takes its result.
  void iniciarPrevia(const std::function<void(std::function<void()>)>& agendar);
  // The preload's result if one was started and not yet taken (waits for it).
  // A result made stale by a session change since (a sign-in or sign-out
  // before the page first asked) is dropped.
  std::optional<Resultado<Json>> tomarPrevia();

  // Absolute URL of one of the fixed sign-in paths (a programming error otherwise).
  std::string urlDeAutenticacaoFixa(const char* caminho) const;

  const Origem& servico() const { return servico_; }
  const Origem& rastreador() const { return rastreador_; }
  sessao::Armazem& armazem() { return armazem_; }
  vorta::ClienteHttp& http() { return *http_; }
  // The one HTTP client of the process, shared with the update component.
  std::shared_ptr<vorta::ClienteHttp> httpCompartilhado() const { return http_; }
  bool desconfiaDoRelogio() const { return desconfia_.load(); }

 private:
  std::shared_ptr<vorta::ClienteHttp> http_;
  Origem servico_;
  Origem rastreador_;
  Relogio relogio_;
  sessao::Armazem armazem_;
  std::atomic<bool> desconfia_{false};

  std::mutex muPrevia_;
  std::condition_variable cvPrevia_;
  bool previaIniciada_ = false;
  bool previaTomada_ = false;
  std::optional<Resultado<Json>> previa_;
  std::uint64_t geracaoPrevia_ = 0;  // session generation the preload saw
};

}  // namespace velunda::api
