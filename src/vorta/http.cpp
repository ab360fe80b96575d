#include "vorta/http.hpp"

#include "velunda/configuracao.hpp"
#include "vorta/texto.hpp"

#include <curl/curl.h>
#include <gio/gio.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <fstream>
#include <map>
#include <memory_resource>
#include <mutex>
#include <semaphore>
#include <sstream>
#include <stdexcept>

namespace velunda::vorta {

namespace {

constexpr const char* kDiretorioRaizes = "/etc/ssl/certs";

void iniciarCurl() {
  static std::once_flag uma;
  std::call_once(uma, [] {
    if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) throw std::runtime_error("curl_global_init");
  });
}

std::optional<std::string> lerArquivo(const std::string& caminho) {
  std::ifstream f(caminho, std::ios::binary);
  if (!f) return std::nullopt;
  std::ostringstream o;
  o << f.rdbuf();
  return o.str();
}

// A request's header lines chained as libcurl's list. curl_slist_append
// copies every line into two allocations of its own; here the lines share
// one buffer and the links live in the object (libcurl only reads the list).
class ListaCabecalhos {
 public:
  ListaCabecalhos() { texto_.reserve(sizeof pilha_ / 2); }
  template <typename... Partes>
  void linha(const Partes&... partes) {
    inicios_.push_back(texto_.size());
    (texto_.append(partes), ...);
    texto_.push_back('\0');
  }
  curl_slist* lista() {
    nos_.resize(inicios_.size());
    for (size_t i = 0; i < nos_.size(); ++i)
      nos_[i] = {texto_.data() + inicios_[i], i + 1 < nos_.size() ? &nos_[i + 1] : nullptr};
    return nos_.empty() ? nullptr : nos_.data();
  }

 private:
  // A usual request's lines and links fit here without touching the heap.
  alignas(std::max_align_t) std::byte pilha_[2048];
  std::pmr::monotonic_buffer_resource arena_{pilha_, sizeof pilha_};
  std::pmr::string texto_{&arena_};
  std::pmr::vector<size_t> inicios_{&arena_};
  std::pmr::vector<curl_slist> nos_{&arena_};
};

// State of one exchange, seen by the libcurl callbacks.
struct Troca {
  const PedidoHttp* pedido;
  RespostaHttp* resposta;
  std::size_t recebidos = 0;
  bool grande = false;
  bool interrompida = false;
};

size_t aoCabecalho(char* dados, size_t tam, size_t n, void* u) {
  auto* t = static_cast<Troca*>(u);
  const size_t total = tam * n;
  std::string_view linha(dados, total);
  if (linha.rfind("HTTP/", 0) == 0) {
    // A new answer (after a 1xx, or the first): forget earlier headers.
    t->resposta->cabecalhos.clear();
    auto esp = linha.find(' ');
    if (esp != std::string_view::npos && esp + 4 <= linha.size()) {
      int st = 0;
      for (size_t i = esp + 1; i < esp + 4; ++i) {
        if (!std::isdigit(static_cast<unsigned char>(linha[i]))) {
          st = 0;
          break;
        }
        st = st * 10 + (linha[i] - '0');
      }
      t->resposta->status = st;
    }
    return total;
  }
  auto dp = linha.find(':');
  if (dp == std::string_view::npos) return total;
  std::string nome = minusculasAscii(aparadoAscii(linha.substr(0, dp)));
  std::string valor(aparadoAscii(linha.substr(dp + 1)));
  if (nome == "content-length" && t->resposta->status >= 200) {
    // Refuse an announced oversize body before reading any of it.
    unsigned long long anunciado = 0;
    bool numero = !valor.empty();
    for (char c : valor) {
      if (!std::isdigit(static_cast<unsigned char>(c))) {
        numero = false;
        break;
      }
      if (anunciado > (1ull << 60)) break;
      anunciado = anunciado * 10 + static_cast<unsigned>(c - '0');
    }
    if (numero && anunciado > t->pedido->limite) {
      t->grande = true;
      return 0;
    }
  }
  if (t->resposta->cabecalhos.empty()) t->resposta->cabecalhos.reserve(12);
  t->resposta->cabecalhos.emplace_back(std::move(nome), std::move(valor));
  return total;
}

size_t aoCorpo(char* dados, size_t tam, size_t n, void* u) {
  auto* t = static_cast<Troca*>(u);
  const size_t total = tam * n;
  t->recebidos += total;
  if (t->recebidos > t->pedido->limite) {
    t->grande = true;
    return 0;
  }
  if (t->pedido->aoReceber) {
    if (!t->pedido->aoReceber(dados, total)) {
      t->interrompida = true;
      return 0;
    }
    return total;
  }
  t->resposta->corpo.append(dados, total);
  return total;
}

bool proxyNoAmbiente() {
  for (const char* v : {"https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}) {
    const char* t = std::getenv(v);
    if (t && *t) return true;
  }
  return false;
}

// "https://host:port" of an absolute URL: the key of the proxy cache.
std::string_view origemDe(std::string_view url) {
  const size_t i = url.find("://");
  if (i == std::string_view::npos) return url;
  return url.substr(0, url.find_first_of("/?#", i + 3));
}

// Calls in flight to one origin share its HTTP/2 connection (a stream each)
// because every exchange of the client runs on one multi handle; HTTP/1.1
// origins get a small pool. The multi handle is driven by the callers
// themselves, one at a time: the first caller drives it until its own
// exchange ends, adding the exchanges handed over meanwhile, then hands the
// driving to a caller still waiting, if any. A lone call thus runs on its own
// thread, as curl_easy_perform would, with no thread to wake on either side;
// libcurl's callbacks run on whichever caller drives.
class Laco {
 public:
  Laco(long porOrigem, long ociosas) {
    multi_ = curl_multi_init();
    if (!multi_) throw std::runtime_error("curl_multi_init");
    curl_multi_setopt(multi_, CURLMOPT_PIPELINING, static_cast<long>(CURLPIPE_MULTIPLEX));
    curl_multi_setopt(multi_, CURLMOPT_MAX_HOST_CONNECTIONS, porOrigem);
    curl_multi_setopt(multi_, CURLMOPT_MAXCONNECTS, ociosas);
  }
  ~Laco() { curl_multi_cleanup(multi_); }
  Laco(const Laco&) = delete;
  Laco& operator=(const Laco&) = delete;

  // Runs the exchange `e` is set up for; blocks until it ends.
  CURLcode realizar(CURL* e) {
    Transferencia t{e};
    {
      std::unique_lock l(mu_);
      entrando_.push_back(&t);
      if (conduzindo_) {
        l.unlock();
        curl_multi_wakeup(multi_);  // the driver adds it
        t.sinal.acquire();          // done, or asked to drive
        if (t.feita) return t.rc;
      } else {
        conduzindo_ = true;
      }
    }
    conduzir(t);
    return t.rc;
  }

 private:
  struct Transferencia {
    CURL* e;
    CURLcode rc = CURLE_OK;
    bool feita = false;
    std::binary_semaphore sinal{0};
  };

  // Drives the multi handle until `minha` is done, then passes it on.
  void conduzir(Transferencia& minha) {
    std::vector<Transferencia*> novas;
    while (!minha.feita) {
      {
        std::lock_guard l(mu_);
        novas.swap(entrando_);
      }
      for (Transferencia* t : novas) {
        curl_easy_setopt(t->e, CURLOPT_PRIVATE, t);
        if (curl_multi_add_handle(multi_, t->e) == CURLM_OK) {
          emCurso_.push_back(t);
        } else {
          terminar(t, CURLE_FAILED_INIT, minha);
        }
      }
      novas.clear();
      int ativas = 0;
      curl_multi_perform(multi_, &ativas);
      int restantes = 0;
      while (CURLMsg* m = curl_multi_info_read(multi_, &restantes)) {
        if (m->msg != CURLMSG_DONE) continue;
        char* privado = nullptr;
        curl_easy_getinfo(m->easy_handle, CURLINFO_PRIVATE, &privado);
        auto* t = reinterpret_cast<Transferencia*>(privado);
        const CURLcode rc = m->data.result;
        curl_multi_remove_handle(multi_, m->easy_handle);
        emCurso_.erase(std::find(emCurso_.begin(), emCurso_.end(), t));
        terminar(t, rc, minha);
      }
      if (!minha.feita) curl_multi_poll(multi_, nullptr, 0, 1000, nullptr);
    }
    std::lock_guard l(mu_);
    Transferencia* proxima = !emCurso_.empty() ? emCurso_.front() : !entrando_.empty() ? entrando_.front() : nullptr;
    if (proxima)
      proxima->sinal.release();  // its caller drives from here on
    else
      conduzindo_ = false;
  }

  static void terminar(Transferencia* t, CURLcode rc, Transferencia& minha) {
    t->rc = rc;
    t->feita = true;
    if (t != &minha) t->sinal.release();  // its caller owns `t` from here on
  }

  CURLM* multi_ = nullptr;
  std::mutex mu_;
  std::vector<Transferencia*> entrando_;  // handed over, not yet in the multi handle
  bool conduzindo_ = false;               // a caller is driving
  std::vector<Transferencia*> emCurso_;   // in the multi handle; the driver's alone
};

}  // namespace

std::optional<std::string> RespostaHttp::cabecalho(const std::string& nome) const {
  for (const auto& [k, v] : cabecalhos)
    if (k == nome) return v;
  return std::nullopt;
}

ConfigHttp ConfigHttp::doPrograma() {
  ConfigHttp c;
  c.userAgent = configuracao::kUserAgent;
  if constexpr (configuracao::kDebug) {
    if (std::string(configuracao::kCaDev).size() > 0) c.casExtras.push_back(configuracao::kCaDev);
  }
  return c;
}

struct ClienteHttp::Impl {
  ConfigHttp cfg;
  CURLSH* share = nullptr;
  std::array<std::mutex, CURL_LOCK_DATA_LAST> travas;
  std::unique_ptr<Laco> laco;

  // What a handle was last given for the options that rarely change from one
  // call to the next (same origin, same timeouts): an option whose value is
  // the same is not set again, which spares libcurl copying the URL and paths
  // on every call. Cleared with the handle's reset.
  struct Lembrado {
    std::string url, proxy;
    long conexao = -1, total = -1, parado = -1;
    std::shared_ptr<const std::string> blob;          // kept alive while the handle points into it
    std::chrono::steady_clock::time_point conferido;  // proxy and CA files last asked for this handle
    bool getSimples = false;                          // set up for a GET without a body, as the last call was
  };
  // An easy handle of the pool. Idle handles are reused so their state stays
  // warm. A handle whose last transfer went as usual (answered, no new
  // connection) is used again as it is: every option a call sets is set,
  // cleared or known to hold the same value on every call. Any other handle
  // is reset first (see pegar).
  struct Alca {
    CURL* e = nullptr;
    int usos = 0;  // calls since its last reset; 0: reset it before the next one
    Lembrado lembrado;
    ~Alca() {
      if (e) curl_easy_cleanup(e);
    }
  };
  std::mutex poolMu;
  std::vector<std::unique_ptr<Alca>> livres;
  std::string linhaUserAgent;  // "User-Agent: ..." ready to send, or empty

  static void travar(CURL*, curl_lock_data d, curl_lock_access, void* u) {
    static_cast<Impl*>(u)->travas[static_cast<size_t>(d)].lock();
  }
  static void destravar(CURL*, curl_lock_data d, void* u) {
    static_cast<Impl*>(u)->travas[static_cast<size_t>(d)].unlock();
  }

  // Extra trusted CAs, as one small PEM blob rebuilt when a file changes on
  // disk. The system roots come from the hashed certificate directory, looked
  // up lazily: parsing the whole bundle on every handshake is far too slow.
  std::mutex caMu;
  std::vector<std::pair<long long, long long>> marcas;  // (mtime ns, size) per extra file
  std::chrono::steady_clock::time_point conferido;      // when the files were last looked at
  std::shared_ptr<const std::string> blob;
  std::string diretorioRaizes;

  // The files are looked at again at most once a second.
  std::shared_ptr<const std::string> caBlob() {
    std::lock_guard l(caMu);
    const auto instante = std::chrono::steady_clock::now();
    if (blob && instante - conferido < std::chrono::seconds(1)) return blob;
    conferido = instante;
    std::vector<std::pair<long long, long long>> agora;
    for (const auto& f : cfg.casExtras) {
      struct stat st {};
      if (::stat(f.c_str(), &st) == 0)
        agora.emplace_back(static_cast<long long>(st.st_mtim.tv_sec) * 1'000'000'000LL + st.st_mtim.tv_nsec,
                           static_cast<long long>(st.st_size));
      else
        agora.emplace_back(-1, -1);
    }
    if (blob && agora == marcas) return blob;
    std::string b;
    for (const auto& f : cfg.casExtras) {
      if (auto t = lerArquivo(f)) {
        b += *t;
        b += "\n";
      }
    }
    blob = std::make_shared<const std::string>(std::move(b));
    marcas = std::move(agora);
    return blob;
  }

  // The desktop's proxy settings (GNOME, libproxy) through GIO, asked once a
  // minute per origin. Proxy variables in the environment win and are left to
  // libcurl, which also applies no_proxy to them; they are looked at along with
  // the desktop's settings rather than on every call.
  std::mutex proxyMu;
  std::map<std::string, std::pair<std::chrono::steady_clock::time_point, std::string>> proxies;

  std::string proxyDoSistema(const std::string& url) {
    const std::string chave(origemDe(url));
    const auto agora = std::chrono::steady_clock::now();
    {
      std::lock_guard l(proxyMu);
      auto it = proxies.find(chave);
      if (it != proxies.end() && agora - it->second.first < std::chrono::minutes(1)) return it->second.second;
    }
    std::string proxy;
    GProxyResolver* r = proxyNoAmbiente() ? nullptr : g_proxy_resolver_get_default();
    if (r && g_proxy_resolver_is_supported(r)) {
      GError* erro = nullptr;
      gchar** lista = g_proxy_resolver_lookup(r, url.c_str(), nullptr, &erro);
      if (lista && lista[0] && std::string(lista[0]) != "direct://") proxy = lista[0];
      if (lista) g_strfreev(lista);
      if (erro) g_error_free(erro);
    }
    std::lock_guard l(proxyMu);
    proxies[chave] = {agora, proxy};
    return proxy;
  }

  // libcurl 7.88 counts the "connection died, retry on a fresh one" attempts
  // per handle and only clears the count on a reset, so a long-lived handle
  // that is never reset fails a call for good after its fifth retry in total.
  // A retry nearly always ends on a new connection or in a failure, and a
  // handle that saw either is reset before its next call; every handle is
  // also reset after a few calls whatever they saw, so a count can never pile
  // up. The reset (and setting the fixed options again) is a good part of a
  // call's own work, which the calls in between skip.
  static constexpr int kUsosSemReset = 8;
  std::unique_ptr<Alca> pegar() {
    std::unique_ptr<Alca> a;
    {
      std::lock_guard l(poolMu);
      if (!livres.empty()) {
        a = std::move(livres.back());
        livres.pop_back();
      }
    }
    if (a && a->usos > 0) return a;
    if (a) {
      curl_easy_reset(a->e);
      a->lembrado = {};
    } else {
      a = std::make_unique<Alca>();
      a->e = curl_easy_init();
      if (!a->e) return nullptr;
    }
    configurarFixos(a->e);
    return a;
  }
  // `comum`: the call was answered without opening a connection.
  void devolver(std::unique_ptr<Alca> a, bool comum) {
    a->usos = comum && a->usos + 1 < kUsosSemReset ? a->usos + 1 : 0;
    std::lock_guard l(poolMu);
    livres.push_back(std::move(a));
  }

  void configurarFixos(CURL* e) {
    curl_easy_setopt(e, CURLOPT_SHARE, share);
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(e, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);  // a proxy's CONNECT answer is not the answer
    curl_easy_setopt(e, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_2TLS));
    // Wait for the origin's connection to say whether it multiplexes rather
    // than open a second one beside it.
    curl_easy_setopt(e, CURLOPT_PIPEWAIT, 1L);
    // Every content coding this libcurl decodes; the cap counts decoded bytes.
    curl_easy_setopt(e, CURLOPT_ACCEPT_ENCODING, "");
    // The program's own floor, whatever the system's TLS policy allows.
    curl_easy_setopt(e, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
    curl_easy_setopt(e, CURLOPT_PROXY_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(e, CURLOPT_TCP_KEEPALIVE, 1L);
    curl_easy_setopt(e, CURLOPT_TCP_KEEPIDLE, static_cast<long>(cfg.keepAliveTcp.count()));
    curl_easy_setopt(e, CURLOPT_TCP_KEEPINTVL, static_cast<long>(cfg.keepAliveTcp.count()));
    curl_easy_setopt(e, CURLOPT_MAXAGE_CONN, static_cast<long>(cfg.vidaOciosa.count()));
    if (!cfg.raizesDoSistema) {
      curl_easy_setopt(e, CURLOPT_CAINFO, nullptr);
      curl_easy_setopt(e, CURLOPT_CAPATH, nullptr);
    }
    curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &aoCabecalho);
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &aoCorpo);
  }
};

ClienteHttp::ClienteHttp(ConfigHttp config) : impl_(std::make_unique<Impl>()) {
  iniciarCurl();
  impl_->cfg = std::move(config);
  // Sent as a ready header line: given as CURLOPT_USERAGENT, libcurl formats
  // the line again with its own printf before every transfer.
  if (!impl_->cfg.userAgent.empty()) impl_->linhaUserAgent = "User-Agent: " + impl_->cfg.userAgent;
  {
    CURL* e = curl_easy_init();
    char* padrao = nullptr;
    if (e && curl_easy_getinfo(e, CURLINFO_CAPATH, &padrao) == CURLE_OK && padrao && *padrao)
      impl_->diretorioRaizes = padrao;
    else
      impl_->diretorioRaizes = kDiretorioRaizes;
    if (e) curl_easy_cleanup(e);
  }
  impl_->share = curl_share_init();
  if (!impl_->share) throw std::runtime_error("curl_share_init");
  curl_share_setopt(impl_->share, CURLSHOPT_LOCKFUNC, &Impl::travar);
  curl_share_setopt(impl_->share, CURLSHOPT_UNLOCKFUNC, &Impl::destravar);
  curl_share_setopt(impl_->share, CURLSHOPT_USERDATA, impl_.get());
  // Connections live in the multi handle, not here.
  if (curl_share_setopt(impl_->share, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION) != CURLSHE_OK ||
      curl_share_setopt(impl_->share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS) != CURLSHE_OK) {
    curl_share_cleanup(impl_->share);
    throw std::runtime_error("curl_share_setopt");
  }
  // The pool per origin matters only for HTTP/1.1 servers; an HTTP/2 origin
  // gets one connection.
  impl_->laco = std::make_unique<Laco>(impl_->cfg.maxOciosas, impl_->cfg.maxOciosas);
}

ClienteHttp::~ClienteHttp() {
  impl_->laco.reset();
  impl_->livres.clear();
  curl_share_cleanup(impl_->share);
}

const ConfigHttp& ClienteHttp::config() const { return impl_->cfg; }

RespostaHttp ClienteHttp::executar(const PedidoHttp& pedido) {
  RespostaHttp r;
  const ConfigHttp& cfg = impl_->cfg;
  std::unique_ptr<Impl::Alca> alca = impl_->pegar();
  if (!alca) {
    r.falha = FalhaHttp::SemConexao;
    r.detalhe = "curl_easy_init";
    return r;
  }
  CURL* e = alca->e;
  Impl::Lembrado& lembrado = alca->lembrado;
  Troca troca{&pedido, &r};
  char erroTexto[CURL_ERROR_SIZE];
  erroTexto[0] = '\0';

  // The options below stay on the handle between calls; each is given again
  // only when its value differs from what this handle last had. The proxy
  // and the extra CA files are asked for again when the origin changes or
  // the handle has gone a second without (each has a slower cache behind).
  const auto agora = std::chrono::steady_clock::now();
  const bool conferir = lembrado.conexao < 0 || agora - lembrado.conferido >= std::chrono::seconds(1) ||
                        (lembrado.url != pedido.url && origemDe(lembrado.url) != origemDe(pedido.url));
  if (conferir) lembrado.conferido = agora;
  if (conferir) {
    if (std::string proxy = impl_->proxyDoSistema(pedido.url); lembrado.conexao < 0 || proxy != lembrado.proxy) {
      // libcurl copies the text; null leaves the choice to the environment's variables.
      curl_easy_setopt(e, CURLOPT_PROXY, proxy.empty() ? nullptr : proxy.c_str());
      lembrado.proxy = std::move(proxy);
    }
  }
  if (const long v = static_cast<long>(pedido.tempoConexao.value_or(cfg.tempoConexao).count()); v != lembrado.conexao) {
    curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, v);
    lembrado.conexao = v;
  }
  if (const long v = static_cast<long>(pedido.tempoTotal.value_or(cfg.tempoTotal).count()); v != lembrado.total) {
    curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, v);
    lembrado.total = v;
  }
  if (const long v = pedido.tempoParado ? static_cast<long>(pedido.tempoParado->count()) : 0L; v != lembrado.parado) {
    curl_easy_setopt(e, CURLOPT_LOW_SPEED_LIMIT, v > 0 ? 1L : 0L);
    curl_easy_setopt(e, CURLOPT_LOW_SPEED_TIME, v);
    lembrado.parado = v;
  }
  if (lembrado.url != pedido.url) {
    curl_easy_setopt(e, CURLOPT_URL, pedido.url.c_str());
    lembrado.url = pedido.url;
  }
  curl_easy_setopt(e, CURLOPT_ERRORBUFFER, erroTexto);
  if (!cfg.casExtras.empty() && (conferir || !lembrado.blob)) {
    auto blob = impl_->caBlob();
    if (blob != lembrado.blob) {
      // Not copied by libcurl: the handle keeps `blob` alive for as long as it points into it.
      curl_blob b{const_cast<char*>(blob->data()), blob->size(), CURL_BLOB_NOCOPY};
      curl_easy_setopt(e, CURLOPT_CAINFO_BLOB, blob->empty() ? nullptr : &b);
      if (cfg.raizesDoSistema) curl_easy_setopt(e, CURLOPT_CAPATH, impl_->diretorioRaizes.c_str());
      lembrado.blob = std::move(blob);
    }
  }

  // Methods that expect a body send an empty one when they have none
  // (Content-Length: 0): a strict server refuses them otherwise.
  const bool corpoVazio =
      !pedido.corpo && (pedido.metodo == "POST" || pedido.metodo == "PUT" || pedido.metodo == "PATCH");
  bool temUserAgent = false, tipoDado = false;
  for (const auto& [k, v] : pedido.cabecalhos) {
    temUserAgent = temUserAgent || iguaisSemCaixaAscii(k, "user-agent");
    tipoDado = tipoDado || iguaisSemCaixaAscii(k, "content-type");
  }
  // One User-Agent per request: a caller's own replaces the program's.
  const bool comUserAgent = !temUserAgent && !impl_->linhaUserAgent.empty();
  // Only a request that sends data (a body, or an empty one) needs these, and
  // a read pays nothing for them: never wait for 100-continue, and since
  // libcurl labels every such request as a form unless told otherwise, a
  // request carries the content type its caller set, or none (no body).
  const bool enviaDados = pedido.metodo != "HEAD" && (pedido.corpo || corpoVazio);
  ListaCabecalhos cab;
  for (const auto& [k, v] : pedido.cabecalhos) cab.linha(k, ": ", v);
  if (comUserAgent) cab.linha(impl_->linhaUserAgent);
  if (enviaDados) cab.linha("Expect:");
  if (enviaDados && !tipoDado) cab.linha("Content-Type:");
  curl_easy_setopt(e, CURLOPT_HTTPHEADER, cab.lista());

  // Back to a plain GET first: a reused handle still holds the last call's method.
  const bool getSimples = pedido.metodo == "GET" && !pedido.corpo;
  if (!getSimples || !lembrado.getSimples) {
    curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, nullptr);
  }
  lembrado.getSimples = getSimples;
  if (getSimples) {
  } else if (pedido.metodo == "HEAD") {
    curl_easy_setopt(e, CURLOPT_NOBODY, 1L);
  } else {
    if (pedido.corpo) {
      curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(pedido.corpo->size()));
      curl_easy_setopt(e, CURLOPT_POSTFIELDS, pedido.corpo->data());
    } else if (corpoVazio) {
      curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(0));
      curl_easy_setopt(e, CURLOPT_POSTFIELDS, "");
    }
    curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, pedido.metodo.c_str());
  }

  curl_easy_setopt(e, CURLOPT_HEADERDATA, &troca);
  curl_easy_setopt(e, CURLOPT_WRITEDATA, &troca);

  CURLcode rc = impl_->laco->realizar(e);

  long novas = 0;
  auto contarConexoes = [&] {
    if (curl_easy_getinfo(e, CURLINFO_NUM_CONNECTS, &novas) == CURLE_OK && novas > 0)
      conexoes_.fetch_add(static_cast<std::uint64_t>(novas));
  };
  contarConexoes();
  // Every connection the pool offered had been closed by the server while idle
  // (past its keep-alive) and libcurl gives up after five of them: with more
  // idle connections than that, the call would fail although the server is
  // fine. Nothing came back on any of them, so the call goes once more on a
  // new connection (writes carry their Idempotency-Key, so a replay is safe).
  // A dead connection fails at once; one that failed late is not retried, so
  // a call never takes much longer than its timeout.
  auto falhouDepressa = [&] {
    curl_off_t gastoUs = 0;
    curl_easy_getinfo(e, CURLINFO_TOTAL_TIME_T, &gastoUs);
    return gastoUs <
           std::chrono::duration_cast<std::chrono::microseconds>(pedido.tempoConexao.value_or(cfg.tempoConexao))
               .count();
  };
  if ((rc == CURLE_SEND_ERROR || rc == CURLE_RECV_ERROR || rc == CURLE_GOT_NOTHING) && novas == 0 &&
      troca.recebidos == 0 && !troca.interrompida && r.status == 0 && falhouDepressa()) {
    erroTexto[0] = '\0';
    r.cabecalhos.clear();
    curl_easy_setopt(e, CURLOPT_FRESH_CONNECT, 1L);
    rc = impl_->laco->realizar(e);
    curl_easy_setopt(e, CURLOPT_FRESH_CONNECT, 0L);
    contarConexoes();
  }
  long codigo = 0;
  if (curl_easy_getinfo(e, CURLINFO_RESPONSE_CODE, &codigo) == CURLE_OK && codigo > 0)
    r.status = static_cast<int>(codigo);

  if (troca.grande) {
    r.falha = FalhaHttp::GrandeDemais;
    r.corpo.clear();
  } else if (troca.interrompida) {
    r.falha = FalhaHttp::Interrompida;
  } else if (rc == CURLE_OPERATION_TIMEDOUT) {
    r.falha = FalhaHttp::TempoEsgotado;
  } else if (rc != CURLE_OK) {
    r.falha = FalhaHttp::SemConexao;
  }
  if (rc != CURLE_OK) r.detalhe = erroTexto[0] ? erroTexto : curl_easy_strerror(rc);
  if (!r.ok() && r.falha != FalhaHttp::GrandeDemais) {
    r.corpo.clear();
    if (r.falha != FalhaHttp::Interrompida) r.status = 0;
  }

  // The easy handle must not keep pointers into this call's data.
  curl_easy_setopt(e, CURLOPT_HTTPHEADER, nullptr);
  curl_easy_setopt(e, CURLOPT_ERRORBUFFER, nullptr);
  if (!getSimples) {
    curl_easy_setopt(e, CURLOPT_POSTFIELDS, nullptr);
    curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(-1));
  }
  curl_easy_setopt(e, CURLOPT_HEADERDATA, nullptr);
  curl_easy_setopt(e, CURLOPT_WRITEDATA, nullptr);
  impl_->devolver(std::move(alca), rc == CURLE_OK && novas == 0);
  return r;
}

}  // namespace velunda::vorta
