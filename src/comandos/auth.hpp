// The sign-in and session commands, with the build flag that enables the
// development sign-in passed in (tests build both kinds).
#pragma once

#include "comandos/comando.hpp"

#include <string>
#include <string_view>
#include <vector>

namespace velunda::comandos {

std::vector<Comando> autenticacao(bool desenvolvimento);

// The e-mail as it is sent (trimmed, Unicode lower case), or VALIDATION_ERROR.
Resultado<std::string> emailValido(std::string_view entrada);
// The six ASCII digits, or VALIDATION_ERROR.
Resultado<std::string> codigoValido(std::string_view entrada);

}  // namespace velunda::comandos
