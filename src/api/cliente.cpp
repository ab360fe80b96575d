/*
 * Client for the service's JSON API that keeps the user's session in a secure store and renews its
 * tokens. apiRequest checks the method, path, idempotency key and body, then hands off to fluxo.
 * fluxo reads the stored session, renews it when it is near expiry, sends the request through
 * enviar, and on a 401 renews once and retries before dropping the session. renovar runs refreshes
 * one at a time behind the store's renewal lock and compares generation numbers, so it never
 * overwrites a concurrent refresh or sign-out. statusSessao reports who is signed in;
 * iniciarPrevia runs it once in the background, and tomarPrevia hands its result to one caller if
 * the session generation is unchanged.
 */
#include "api/cliente.hpp"

#include "velunda/configuracao.hpp"
#include "vorta/json.hpp"
#include "vorta/trabalhadores.hpp"

#include <chrono>
#include <exception>
#include <stdexcept>

namespace velunda::api {

using sessao::Sessao;

// Default clock: whole seconds since the Unix epoch, used to judge token expiry.
std::int64_t relogioDoSistema() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// Builds the shape the service uses for failures, {success:false, error:{code, message}}, so
// erroNao2xx reads local and remote errors alike.
Json envelopeErro(const char* code, const char* message) {
  Json e = Json::object();
  e["code"] = code;
  e["message"] = message;
  Json j = Json::object();
  j["success"] = false;
  j["error"] = std::move(e);
  return j;
}

// A 401 made locally, without any request, when no session is stored.
RespostaApi naoLogado() { return {401, envelopeErro("AUTH_REQUIRED", "Entre para continuar")}; }

// Starts from HTTP_<status> and a generic message; for example, 503 gives HTTP_503. It then takes
// code and message from the body's error object, each only when it is a string.
Erro erroNao2xx(const RespostaApi& r) {
  Erro e{r.status, "HTTP_" + std::to_string(r.status), kMsgNaoConcluiu};
  if (r.body.is_object()) {
    auto it = r.body.find("error");
    if (it != r.body.end() && it->is_object()) {
      if (auto c = it->find("code"); c != it->end() && c->is_string()) e.code = c->get<std::string>();
      if (auto m = it->find("message"); m != it->end() && m->is_string()) e.message = m->get<std::string>();
    }
  }
  return e;
}

// An empty relogio falls back to the system clock. The session store is keyed by the text of the
// service origin.
Cliente::Cliente(std::shared_ptr<vorta::ClienteHttp> http, Origem servico, Origem rastreador,
                 std::shared_ptr<vorta::Cofre> cofre, Relogio relogio, sessao::Armazem::Registro registro)
    : http_(std::move(http)),
      servico_(std::move(servico)),
      rastreador_(std::move(rastreador)),
      relogio_(relogio ? std::move(relogio) : relogioDoSistema),
      armazem_(std::move(cofre), servico_.texto(), std::move(registro)) {}

// Any failure building the HTTP client becomes a single runtime_error. cofreMemoria chooses an
// in-memory store instead of the system store, which is opened under the app id and the session
// account.
std::shared_ptr<Cliente> Cliente::doPrograma(const Origem& servico, const Origem& rastreador, bool cofreMemoria) {
  std::shared_ptr<vorta::ClienteHttp> http;
  try {
    http = std::make_shared<vorta::ClienteHttp>(vorta::ConfigHttp::doPrograma());
  } catch (const std::exception&) {
    throw std::runtime_error("cliente HTTP da Velunda");
  }
  std::shared_ptr<vorta::Cofre> cofre;
  if (cofreMemoria)
    cofre = std::make_shared<vorta::CofreMemoria>();
  else
    cofre = vorta::criarCofreDoSistema(configuracao::kAppId, sessao::kContaCofre);
  return std::make_shared<Cliente>(std::move(http), servico, rastreador, std::move(cofre));
}

// Meant for auth paths fixed in the code. An unknown path is a programming error, so it throws
// instead of returning an error.
std::string Cliente::urlDeAutenticacaoFixa(const char* caminho) const {
  auto u = urlDeAutenticacao(caminho, servico_);
  if (!u) throw std::logic_error("caminho de autenticação desconhecido");
  return u.valor();
}

// All checks run before any network use, and each failure returns status 0. The order is: method,
// URL, key format, no body on GET, and a key on every write. A null corpo means no body is sent.
Resultado<RespostaApi> Cliente::apiRequest(const std::string& metodo, const std::string& caminho, const Json& corpo,
                                           const std::optional<std::string>& chave) {
  auto m = metodoValido(metodo);
  if (!m) return m.erro();
  auto url = urlDaApi(m.valor(), caminho, servico_);
  if (!url) return url.erro();
  if (chave && !chaveValida(*chave)) return Erro{0, "CHAVE_INVALIDA", "Chave de idempotência inválida"};
  const bool temCorpo = !corpo.is_null();
  if (m.valor() == "GET" && temCorpo) return Erro{0, "CORPO_EM_LEITURA", "Leituras não levam corpo"};
  if (m.valor() != "GET" && !chave) return Erro{0, "CHAVE_AUSENTE", "Escritas precisam de Idempotency-Key"};
  return fluxo(m.valor(), url.valor(), temCorpo ? std::optional<Json>(corpo) : std::nullopt, chave);
}

// Performs one HTTP exchange with no session handling. Token and key headers are added only when
// present, and a body also sets Content-Type.
Resultado<RespostaApi> Cliente::enviar(const std::string& metodo, const std::string& url,
                                       const std::optional<std::string>& token, const std::optional<std::string>& chave,
                                       const std::optional<Json>& corpo) {
  vorta::PedidoHttp p;
  p.metodo = metodo;
  p.url = url;
  p.cabecalhos.emplace_back("Accept", "application/json");
  if (token) p.cabecalhos.emplace_back("Authorization", "Bearer " + *token);
  if (chave) p.cabecalhos.emplace_back("Idempotency-Key", *chave);
  if (corpo) {
    p.cabecalhos.emplace_back("Content-Type", "application/json");
    p.corpo = corpo->dump(-1, ' ', false, Json::error_handler_t::replace);
  }
  vorta::RespostaHttp r = http_->executar(p);
  // Transport failures never reach the caller as responses; only GrandeDemais keeps the HTTP
  // status.
  switch (r.falha) {
    case vorta::FalhaHttp::Nenhuma:
      break;
    case vorta::FalhaHttp::TempoEsgotado:
      return Erro{0, "TEMPO_ESGOTADO", kMsgTempo};
    case vorta::FalhaHttp::GrandeDemais:
      return Erro{r.status, "RESPOSTA_GRANDE", kMsgGrande};
    case vorta::FalhaHttp::SemConexao:
    case vorta::FalhaHttp::Interrompida:
      return Erro{0, "SEM_CONEXAO", kMsgSemConexao};
  }
  // An empty body stays null. A body that does not parse is replaced by an error envelope, and the
  // status is kept.
  RespostaApi a{r.status, nullptr};
  if (!r.corpo.empty()) {
    a.body = vorta::lerJson<Json>(r.corpo);
    if (a.body.is_discarded()) a.body = envelopeErro("RESPOSTA_INVALIDA", kMsgInesperada);
  }
  return a;
}

// The renewal lock is held across the network call, so concurrent callers renew one at a time. If
// the stored generation differs from the caller's, someone else already renewed or signed out, and
// the current state is returned without a request.
Resultado<Renovada> Cliente::renovar(std::uint64_t geracao) {
  std::lock_guard trava(armazem_.travaRenovacao);
  auto l = armazem_.ler();
  if (!l) return l.erro();
  if (l.valor().geracao != geracao) return Renovada{l.valor().sessao, l.valor().geracao};
  // With no stored session or no refresh token there is nothing to renew, so the result carries no
  // session.
  if (!l.valor().sessao || l.valor().sessao->refresh.empty()) return Renovada{std::nullopt, l.valor().geracao};
  Json corpo = Json::object();
  corpo["refreshToken"] = l.valor().sessao->refresh;
  auto r = enviar("POST", urlDeAutenticacaoFixa("/api/auth/refresh"), std::nullopt, std::nullopt, corpo);
  if (!r) return r.erro();
  const int st = r.valor().status;
  if (st >= 200 && st < 300) {
    auto tokens = sessao::tokensDaResposta(r.valor().body);
    if (!tokens) return Erro{st, "RESPOSTA_INVALIDA", kMsgInesperada};
    // A sign-out while the request was out wins: its tokens are not kept.
    if (auto g = armazem_.definirSe(l.valor().geracao, *tokens)) return Renovada{std::move(tokens), *g};
    auto atual = armazem_.ler();
    if (!atual) return atual.erro();
    return Renovada{atual.valor().sessao, atual.valor().geracao};
  }
  // The service refused the refresh token. The session is cleared, and the caller gets no session
  // along with the store's new generation, or 0 if the store cannot be read.
  if (st == 401) {
    if (auto e = armazem_.limpar()) return *e;
    auto depois = armazem_.ler();
    return Renovada{std::nullopt, depois ? depois.valor().geracao : 0};
  }
  // Any other status becomes an error, and the stored session is kept.
  return erroNao2xx(r.valor());
}

Resultado<RespostaApi> Cliente::fluxo(const std::string& metodo, const std::string& url,
                                      const std::optional<Json>& corpo, const std::optional<std::string>& chave) {
  auto l = armazem_.ler();
  if (!l) return l.erro();
  if (!l.valor().sessao) return naoLogado();
  // A copy, so tokens renewed by another thread cannot change this request partway through.
  Sessao s = *l.valor().sessao;
  std::uint64_t g = l.valor().geracao;

  // Renews before sending when the token is near expiry, but stops doing so once the local clock
  // has been found wrong.
  if (!desconfia_.load() && sessao::expirando(s.expira, relogio_())) {
    auto r = renovar(g);
    if (!r) return r.erro();
    if (!r.valor().sessao) return naoLogado();
    s = *r.valor().sessao;
    g = r.valor().geracao;
    // A token fresh from the service that still looks expired: the local
    // clock is wrong. From now on only the service's 401 triggers renewal.
    if (sessao::expirando(s.expira, relogio_())) desconfia_.store(true);
  }

  // Transport errors and any status other than 401 go straight back to the caller.
  auto primeira = enviar(metodo, url, s.access, chave, corpo);
  if (!primeira) return primeira;
  if (primeira.valor().status != 401) return primeira;

  auto r = renovar(g);
  if (!r) return r.erro();
  // Renewal ended without a session, so the caller gets the original 401.
  if (!r.valor().sessao) return primeira;
  auto segunda = enviar(metodo, url, r.valor().sessao->access, chave, corpo);
  if (!segunda) return segunda;
  if (segunda.valor().status != 401) return segunda;

  // Refused twice: the session is no good. Drop it unless it already changed.
  std::lock_guard trava(armazem_.travaSaida);
  auto atual = armazem_.ler();
  if (atual && atual.valor().sessao && atual.valor().geracao == r.valor().geracao) {
    if (auto e = armazem_.limpar()) return *e;
  }
  return segunda;
}

// Asks the service who is signed in. A COFRE error, meaning the store failed, is reported as
// logged out with a notice; any other error is passed on.
Resultado<Json> Cliente::statusSessao() {
  auto r = fluxo("GET", servico_.base() + kCaminhoMe, std::nullopt, std::nullopt);
  Json j = Json::object();
  if (!r) {
    if (r.erro().code != "COFRE") return r.erro();
    j["logado"] = false;
    j["aviso"] = r.erro().message;
    return j;
  }
  const RespostaApi& a = r.valor();
  if (a.status >= 200 && a.status < 300) {
    j["logado"] = true;
    if (a.body.is_object()) {
      // The whole of data goes to me. When data is an object, its pessoa member is also copied to
      // the top level.
      if (auto d = a.body.find("data"); d != a.body.end()) {
        if (d->is_object())
          if (auto p = d->find("pessoa"); p != d->end()) j["pessoa"] = *p;
        j["me"] = *d;
      }
    }
    return j;
  }
  // A 401 that remains after renewal means signed out, not an error.
  if (a.status == 401) {
    j["logado"] = false;
    return j;
  }
  return erroNao2xx(a);
}

// Only the first call schedules the preload; later calls return at once.
void Cliente::iniciarPrevia(const std::function<void(std::function<void()>)>& agendar) {
  {
    std::lock_guard l(muPrevia_);
    if (previaIniciada_) return;
    previaIniciada_ = true;
  }
  // The client lives as long as the process, so the task may hold `this`.
  agendar([this] {
    // Any exception becomes an ERRO_INTERNO result, so a waiting tomarPrevia always wakes.
    std::optional<Resultado<Json>> r;
    std::uint64_t geracao = 0;
    try {
      r.emplace(statusSessao());
      // The generation is recorded after the status call, for tomarPrevia to compare.
      if (auto l = armazem_.ler()) geracao = l.valor().geracao;
    } catch (const std::exception&) {
      r.emplace(Erro{0, "ERRO_INTERNO", "Algo deu errado aqui dentro."});
    }
    {
      std::lock_guard l(muPrevia_);
      previa_ = std::move(r);
      geracaoPrevia_ = geracao;
    }
    cvPrevia_.notify_all();
  });
}

// Hands the preload to one caller only. It returns nothing if the preload was never started or was
// already taken, and waits if it is still running. The result is discarded if the session
// generation has moved since, for example after a sign-in or sign-out in between, so the caller
// must ask again.
std::optional<Resultado<Json>> Cliente::tomarPrevia() {
  std::unique_lock l(muPrevia_);
  if (!previaIniciada_ || previaTomada_) return std::nullopt;
  previaTomada_ = true;
  if (!previa_) {
    vorta::Trabalhadores::Espera e;  // the preload may still be talking to the service
    cvPrevia_.wait(l, [this] { return previa_.has_value(); });
  }
  std::optional<Resultado<Json>> r = std::move(previa_);
  previa_.reset();
  auto atual = armazem_.ler();
  if (!atual || atual.valor().geracao != geracaoPrevia_) return std::nullopt;
  return r;
}

}  // namespace velunda::api
