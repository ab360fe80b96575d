// The launcher badge follows the person's counters as the service's answers
// bring them: unread notifications, plus the queue for the service team (the
// service counts the queue only for them). A session change clears it.
#pragma once

#include "comandos/comando.hpp"

namespace velunda::comandos {

// Wraps a command so its successful answers feed the badge (api_request and
// the session commands; any other command is returned unchanged).
Comando comDistintivo(Comando c);

}  // namespace velunda::comandos
