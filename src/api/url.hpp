// The service origin and the gateway's path rules.
#pragma once

#include "lib/erro.hpp"
#include "lib/origem.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace velunda::api {

// The service origin, as read at start-up (lib/origem.hpp).
using origem::Origem;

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
