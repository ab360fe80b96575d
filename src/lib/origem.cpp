#include "lib/origem.hpp"

#include <glib.h>

#include <algorithm>
#include <cctype>
#include <memory>

namespace velunda::origem {

namespace {

struct LiberarUri {
  void operator()(GUri* u) const { g_uri_unref(u); }
};

// Characters that may never appear in a host name (besides controls, space and
// non-ASCII, which IDNA handles or refuses).
bool caractereProibidoNoHost(unsigned char c) {
  static constexpr std::string_view proibidos = "#%/:<>?@[\\]^|\"`{} ";
  return c < 0x21 || c == 0x7f || proibidos.find(static_cast<char>(c)) != std::string_view::npos;
}

std::string minusculas(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
  return s;
}

}  // namespace

std::optional<std::string> normalizar(std::string_view texto) {
  // Authority first, on the raw text: parsers disagree on "@" and "\".
  const auto sep = texto.find("://");
  if (sep == std::string_view::npos) return std::nullopt;
  const std::string_view resto = texto.substr(sep + 3);
  const std::string_view autoridade = resto.substr(0, resto.find_first_of("/?#"));
  if (autoridade.empty() || autoridade.find_first_of("@\\") != std::string_view::npos) return std::nullopt;
  for (unsigned char c : texto)
    if (c < 0x21 || c == 0x7f) return std::nullopt;

  const std::string copia(texto);
  std::unique_ptr<GUri, LiberarUri> uri(g_uri_parse(copia.c_str(), G_URI_FLAGS_NONE, nullptr));
  if (!uri) return std::nullopt;

  const char* esquema = g_uri_get_scheme(uri.get());
  if (!esquema || minusculas(esquema) != "https") return std::nullopt;
  if (g_uri_get_userinfo(uri.get()) || g_uri_get_query(uri.get()) || g_uri_get_fragment(uri.get()))
    return std::nullopt;
  const char* caminho = g_uri_get_path(uri.get());
  if (!caminho || !(std::string_view(caminho) == "/" || std::string_view(caminho).empty())) return std::nullopt;

  const char* hostBruto = g_uri_get_host(uri.get());
  if (!hostBruto || !*hostBruto) return std::nullopt;
  std::string host;
  if (std::string_view(hostBruto).find(':') != std::string_view::npos) {
    // IPv6 literal (the parser already checked it and removed the brackets).
    host = "[" + minusculas(hostBruto) + "]";
  } else {
    gchar* ascii = g_hostname_to_ascii(hostBruto);
    if (!ascii) return std::nullopt;
    host = minusculas(ascii);
    g_free(ascii);
    if (host.empty()) return std::nullopt;
    for (unsigned char c : host)
      if (caractereProibidoNoHost(c)) return std::nullopt;
  }

  std::string saida = "https://" + host;
  const int porta = g_uri_get_port(uri.get());
  if (porta >= 0 && porta != 443) saida += ":" + std::to_string(porta);
  saida += "/";
  return saida;
}

std::string mensagemInvalida(std::string_view texto) {
  return "Endereço inválido para a Velunda: " + std::string(texto);
}

std::string semBarraFinal(std::string_view origem) {
  while (!origem.empty() && origem.back() == '/') origem.remove_suffix(1);
  return std::string(origem);
}

}  // namespace velunda::origem
