// The host's start-up pieces shared by the program (src/main.cpp) and by
// velunda-ponte: origin validation (step 1) and the managed state (steps 2-3).
#pragma once

#include "lib/estado.hpp"
#include "lib/origem.hpp"

#include <optional>
#include <string>

namespace velunda::partida {

struct Origens {
  origem::Origem servico;
  origem::Origem cirrano;
};

// Step 1: validates the service origin, then the tracker origin. On failure
// writes "[velunda] Endereço inválido para a Velunda: <texto>" to standard error
// and returns nullopt; the caller ends the process with exit code 2.
std::optional<Origens> validarOrigens(const std::string& servico, const std::string& cirrano);

struct Opcoes {
  // Keep sessions in memory instead of the desktop credential store
  // (velunda-ponte --cofre-memoria, tests).
  bool cofreMemoria = false;
  // Worker threads of the asynchronous runtime (0 = the pool's default).
  unsigned trabalhadores = 0;
};

// Steps 2-3: the shell components the host drives (link opener, update
// component), `Cliente` and `Atualizacao`, and the start-up hook steps. Each
// module adds its own construction here.
Estado criarEstado(const Origens& origens, const Opcoes& opcoes);

// Start-up hook steps 6.1 (preload) and 6.3 (update task); each is skipped when
// its module left it unset.
void iniciarPreload(Estado& estado);
void iniciarAtualizacao(Estado& estado);

}  // namespace velunda::partida
