// The host's log: one line per event on standard error, each beginning
// "[velunda] ". Only the events the host documents are logged, never a request,
// a path, a token or person data.
#pragma once

#include <string_view>

namespace velunda::log {

void linha(std::string_view mensagem);

}  // namespace velunda::log
