#include "vorta/url.hpp"

#include "vorta/texto.hpp"

#include <curl/curl.h>
#include <glib.h>

#include <new>

namespace velunda::vorta {

void Url::Liberar::operator()(void* u) const { curl_url_cleanup(static_cast<CURLU*>(u)); }

Url::Url(void* u) : u_(u) {}
Url::Url(const Url& o) : u_(curl_url_dup(static_cast<CURLU*>(o.u_.get()))), esquema_(o.esquema_), host_(o.host_) {
  if (!u_) throw std::bad_alloc();
}
Url& Url::operator=(const Url& o) {
  if (this != &o) *this = Url(o);
  return *this;
}
Url::Url(Url&&) noexcept = default;
Url& Url::operator=(Url&&) noexcept = default;
Url::~Url() = default;

std::optional<std::string> Url::parte(int qual, unsigned flags) const {
  char* v = nullptr;
  if (curl_url_get(static_cast<CURLU*>(u_.get()), static_cast<CURLUPart>(qual), &v, flags) != CURLUE_OK)
    return std::nullopt;
  std::string s = v ? v : "";
  curl_free(v);
  return s;
}

// Scheme and host in their one form; the host written back so that texto()
// gives the address as compared.
bool Url::normalizar() {
  auto esquema = parte(CURLUPART_SCHEME);
  if (!esquema) return false;
  esquema_ = minusculasAscii(*esquema);
  auto host = parte(CURLUPART_HOST);
  if (!host || host->empty()) return true;  // schemes without a host
  bool ascii = true;
  for (unsigned char c : *host) ascii = ascii && c < 0x80;
  if (ascii) {
    host_ = minusculasAscii(*host);
  } else {
    // libcurl's own IDNA conversion depends on the process's locale; GLib's
    // takes UTF-8 whatever the locale.
    // Bytes that are not UTF-8 are no host name; what comes back must be ASCII.
    if (!g_utf8_validate(host->data(), static_cast<gssize>(host->size()), nullptr)) return false;
    gchar* a = g_hostname_to_ascii(host->c_str());
    if (!a) return false;
    host_ = minusculasAscii(a);
    g_free(a);
    for (unsigned char c : host_)
      if (c >= 0x80) return false;
  }
  return curl_url_set(static_cast<CURLU*>(u_.get()), CURLUPART_HOST, host_.c_str(), 0) == CURLUE_OK;
}

std::optional<Url> Url::analisar(std::string_view texto) {
  CURLU* u = curl_url();
  if (!u) return std::nullopt;
  Url r(u);
  if (curl_url_set(u, CURLUPART_URL, std::string(texto).c_str(), 0) != CURLUE_OK || !r.normalizar())
    return std::nullopt;
  return r;
}

std::optional<Url> Url::resolver(std::string_view ref) const {
  Url r(*this);
  if (curl_url_set(static_cast<CURLU*>(r.u_.get()), CURLUPART_URL, std::string(ref).c_str(), 0) != CURLUE_OK ||
      !r.normalizar())
    return std::nullopt;
  return r;
}

std::optional<int> Url::porta() const {
  auto p = parte(CURLUPART_PORT);
  if (!p) return std::nullopt;
  return std::stoi(*p);  // libcurl only keeps 0-65535
}

int Url::portaEfetiva() const {
  auto p = parte(CURLUPART_PORT, CURLU_DEFAULT_PORT);
  return p ? std::stoi(*p) : 0;
}

bool Url::temUsuario() const { return parte(CURLUPART_USER) || parte(CURLUPART_PASSWORD); }
std::optional<std::string> Url::consulta() const { return parte(CURLUPART_QUERY); }
std::optional<std::string> Url::fragmento() const { return parte(CURLUPART_FRAGMENT); }
std::string Url::caminho() const { return parte(CURLUPART_PATH).value_or("/"); }
std::string Url::texto() const { return parte(CURLUPART_URL, CURLU_NO_DEFAULT_PORT).value_or(""); }

}  // namespace velunda::vorta
