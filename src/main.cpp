// Velunda: the desktop host. Start-up in the documented order; see
// lib/partida.hpp for the pieces shared with velunda-ponte.
#include "comandos/comandos.hpp"
#include "comandos/despachante.hpp"
#include "lib/log.hpp"
#include "lib/partida.hpp"
#include "velunda/configuracao.hpp"
#include "vorta/contexto.hpp"
#include "vorta/gtk/aplicativo.hpp"
#include "vorta/trabalhadores.hpp"

#include <unistd.h>

#include <cstdio>
#include <string_view>

using namespace velunda;

int main(int argc, char** argv) {
  // 1. Both build-time origins, before anything else.
  const auto origens = partida::validarOrigens(configuracao::kOrigemServico, configuracao::kOrigemCirrano);
  if (!origens) return 2;

  // 2-3. Shell components and managed state.
  Estado estado;
  try {
    estado = partida::criarEstado(*origens, {});
  } catch (const std::exception& e) {
    log::linha(std::string("erro ao iniciar a Velunda: ") + e.what());
    return 1;
  }

  // 4. The ten commands, each behind the gate.
  Despachante despachante(estado, comandos::todos(),
                          [t = estado.trabalhadores](std::function<void()> f) { t->enviar(std::move(f)); });

  // 5. The generated context (vorta.conf.json, assets, policy, capability).
  const vorta::Contexto& contexto = vorta::contextoGerado();
  vorta::gtk::OpcoesAplicativo opcoes;
  opcoes.identificador = configuracao::kAppId;
  opcoes.depuracao = configuracao::kDebug;
  if constexpr (configuracao::kDebug) {
    for (int i = 1; i < argc; ++i) {
      const std::string_view a = argv[i];
      if (a == "--automacao" || a == "--automation") opcoes.automacao = true;
    }
  }
  vorta::gtk::Aplicativo app(contexto, despachante, opcoes);

  // 6. Run; the hook starts the preload, opens `main`, starts the update task.
  const auto erro = app.executar([&](vorta::gtk::Aplicativo& a) -> std::optional<std::string> {
    partida::iniciarPreload(estado);
    const vorta::ConfigJanela* principal = contexto.janela("main");
    if (!principal) return std::string("janela principal fora do vorta.conf.json");
    a.criarJanela(*principal);
    partida::iniciarAtualizacao(estado);
    return std::nullopt;
  });

  // 7. A shell failure is fatal. Either way the process ends here without
  // waiting for workers still blocked on the network.
  int codigo = 0;
  if (erro) {
    log::linha("erro ao iniciar a Velunda: " + *erro);
    codigo = 1;
  }
  std::fflush(nullptr);
  _exit(codigo);
}
