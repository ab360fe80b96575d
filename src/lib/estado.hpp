// Managed state: created once at start-up, reachable by every command.
#pragma once

#include "lib/origem.hpp"

#include <functional>
#include <memory>
#include <string>

namespace velunda {
namespace api {
class Cliente;
}
namespace atualizacao {
class Atualizacao;
}
namespace vorta {
class AbridorLinks;
class Distintivo;
class Trabalhadores;
}  // namespace vorta

struct Estado {
  std::shared_ptr<api::Cliente> cliente;                  // gateway, HTTP client, session store
  std::shared_ptr<atualizacao::Atualizacao> atualizacao;  // update status and task
  std::shared_ptr<vorta::AbridorLinks> links;             // desktop link opener
  std::shared_ptr<vorta::Distintivo> distintivo;          // launcher badge (the window's program only)

  // The two build-time origins as start-up read them (lib/origem.hpp).
  origem::Origem origemServico;
  origem::Origem origemCirrano;

  // The asynchronous runtime (worker pool) commands and background tasks run on.
  std::shared_ptr<vorta::Trabalhadores> trabalhadores;

  // Start-up hook steps 6.1 and 6.3, set by the modules that own them when the
  // state is built (partida/partida.cpp). Called on the main thread once the event
  // loop is up; they must not block (post the work to `trabalhadores`).
  std::function<void(Estado&)> iniciarPreload;
  std::function<void(Estado&)> iniciarAtualizacao;
};

}  // namespace velunda
