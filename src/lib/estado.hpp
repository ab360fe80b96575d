// Managed state: created once at start-up, reachable by every command.
#pragma once

#include <memory>

namespace velunda {
namespace api { class Cliente; }
namespace atualizacao { class Atualizacao; }
namespace vorta { class AbridorLinks; }

struct Estado {
  std::shared_ptr<api::Cliente> cliente;                 // gateway, HTTP client, session store
  std::shared_ptr<atualizacao::Atualizacao> atualizacao; // update status and task
  std::shared_ptr<vorta::AbridorLinks> links;            // desktop link opener
};

}  // namespace velunda
