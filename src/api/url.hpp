// The service origin and the gateway's path rules.
#pragma once

#include "lib/erro.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace velunda::api {

// An https origin: scheme, host and port (path "/").
struct Origem {
  std::string host;        // lower case; an IPv6 literal keeps its brackets
  std::optional<int> porta;  // absent = the default port 443

  // As the URL parser writes it: "https://host[:porta]/".
  std::string texto() const;
  // Same without the final "/", ready to be followed by a path.
  std::string base() const;
  bool operator==(const Origem&) const = default;

  // Reads "https://host[:port]" optionally followed by "/". The full origin
  // rule is checked at start-up; this only extracts the parts.
  static std::optional<Origem> analisar(std::string_view texto);
};

// The method in upper case, or METODO_INVALIDO.
Resultado<std::string> metodoValido(std::string_view metodo);

// Path rules 1-10 for a page call; gives the request URL or ROTA_NEGADA.
Resultado<std::string> urlDaApi(const std::string& metodo, std::string_view caminho, const Origem& origem);

// Idempotency key form: 8-200 bytes of letters, digits, "-", ".", ":", "_".
bool chaveValida(std::string_view chave);

// URL of a fixed sign-in path; any other text is ROTA_NEGADA.
Resultado<std::string> urlDeAutenticacao(std::string_view caminho, const Origem& origem);

// Path of `referencia` (an absolute path without query) resolved as a WHATWG
// URL parser resolves it against a special-scheme base; nullopt when it would
// leave the base's authority.
std::optional<std::string> resolverCaminho(std::string_view referencia);

}  // namespace velunda::api
