#include "comandos/comandos.hpp"

namespace velunda::comandos {

// Placeholder until the host foundation lands: refuses everything.
std::optional<Erro> portao(const Chamador&) {
  return Erro{0, "JANELA_NEGADA", "Comando disponível só na janela do aplicativo"};
}

}  // namespace velunda::comandos
