// The service's log: one line per event on standard error, "[velunda-servico] ".
// Never a token, a code (except the development mail line) or person data.
#pragma once
#include <string>

namespace servico {
void logar(const std::string& linha);
}
