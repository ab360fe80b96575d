// The build-time origins: read once at start-up by the origin rule, then
// passed around as `Origem` values (session store, gateway, links, update,
// app_info), so every part sees the same host in the same form.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace velunda::origem {

// An https origin: host and port (path "/").
struct Origem {
  std::string host;          // lower-case ASCII (an international name in its IDNA form); IPv6 in brackets
  std::optional<int> porta;  // absent = the default port 443

  // "https://host[:porta]/": how the origin is stored with a session.
  std::string texto() const;
  // The same without the final "/": how the page sees it, ready for a path.
  std::string base() const;
  bool operator==(const Origem&) const = default;

  // The origin rule: the text has "://" and a non-empty authority without
  // "@" or "\", parses as an absolute https URL with a host, no user name or
  // password, no query, no fragment, and the path "/" (or none).
  static std::optional<Origem> analisar(std::string_view texto);
};

// "Endereço inválido para a Velunda: <texto>"
std::string mensagemInvalida(std::string_view texto);

}  // namespace velunda::origem
