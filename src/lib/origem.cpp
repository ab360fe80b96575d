#include "lib/origem.hpp"

#include "vorta/url.hpp"

#include <algorithm>

namespace velunda::origem {

std::string Origem::base() const {
  std::string s = "https://" + host;
  if (porta) s += ":" + std::to_string(*porta);
  return s;
}

std::string Origem::texto() const { return base() + "/"; }

std::optional<Origem> Origem::analisar(std::string_view texto) {
  // Authority first, on the raw text: parsers disagree on "@" and "\".
  const auto sep = texto.find("://");
  if (sep == std::string_view::npos) return std::nullopt;
  // The scheme is all that comes before it (a lenient parser would read "https:/x://").
  const std::string_view esquema = texto.substr(0, sep);
  if (esquema.size() != 5 || !std::equal(esquema.begin(), esquema.end(), "https", [](char a, char b) {
        return (a >= 'A' && a <= 'Z' ? static_cast<char>(a - 'A' + 'a') : a) == b;
      }))
    return std::nullopt;
  const std::string_view resto = texto.substr(sep + 3);
  const std::string_view autoridade = resto.substr(0, resto.find_first_of("/?#"));
  if (autoridade.empty() || autoridade.find_first_of("@\\") != std::string_view::npos) return std::nullopt;
  // The parser forgets an empty query or fragment; the rule refuses them too.
  if (resto.find_first_of("?#") != std::string_view::npos) return std::nullopt;
  for (unsigned char c : texto)
    if (c < 0x21 || c == 0x7f) return std::nullopt;

  auto url = vorta::Url::analisar(texto);
  if (!url || url->esquema() != "https" || url->host().empty()) return std::nullopt;
  if (url->temUsuario() || url->consulta() || url->fragmento() || url->caminho() != "/") return std::nullopt;
  // A name (not a bracketed address) holds no code point a host may not hold;
  // a percent sign would read as one host here and another to a resolver.
  const std::string host = url->host();
  if (!host.starts_with("[") && host.find_first_of("#%/:<>?@[\\]^|") != std::string::npos) return std::nullopt;
  Origem o;
  o.host = host;
  if (auto p = url->porta(); p && *p != 443) o.porta = *p;
  // The written form must read back as the same origin: a name that the
  // conversion to ASCII turns into a number (an IPv4 shorthand) would not.
  const auto relida = vorta::Url::analisar(o.texto());
  if (!relida || relida->host() != o.host) return std::nullopt;
  return o;
}

std::string mensagemInvalida(std::string_view texto) {
  return "Endereço inválido para a Velunda: " + std::string(texto);
}

}  // namespace velunda::origem
