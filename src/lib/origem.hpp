// The rule every build-time origin passes at start-up.
#pragma once

#include "lib/erro.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace velunda::origem {

// The accepted origin serialised as "https://host[:port]/" (host in lower-case
// ASCII, default port dropped), or nullopt when the text breaks the rule.
std::optional<std::string> normalizar(std::string_view texto);

// "Endereço inválido para a Velunda: <texto>"
std::string mensagemInvalida(std::string_view texto);

// The origin without its trailing "/" characters, as the page sees it.
std::string semBarraFinal(std::string_view origem);

}  // namespace velunda::origem
