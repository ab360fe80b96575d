// Velunda: the desktop host. Start-up in the documented order; see
// partida/partida.hpp for the pieces shared with velunda-ponte.
#include "comandos/comandos.hpp"
#include "comandos/despachante.hpp"
#include "lib/linha_comando.hpp"
#include "lib/log.hpp"
#include "partida/partida.hpp"
#include "velunda/configuracao.hpp"
#include "vorta/contexto.hpp"
#include "vorta/gtk/aplicativo.hpp"
#include "vorta/trabalhadores.hpp"

#include <unistd.h>

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

using namespace velunda;

int main(int argc, char** argv) {
  // 1. Both build-time origins, before anything else.
  const auto origens = partida::validarOrigens(configuracao::kOrigemServico, configuracao::kOrigemCirrano);
  if (!origens) return 2;

  // Nothing, or one request address; anything else changes nothing.
  const auto linha = linha_comando::ler(std::vector<std::string>(argv + 1, argv + argc), configuracao::kDebug);
  if (!linha) {
    log::linha(linha_comando::kRecusa);
    return 2;
  }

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
  opcoes.automacao = configuracao::kDebug && linha->automacao;
  opcoes.pastaEstado = "velunda";
  // The `abrir` action's target is a request code, read again here whoever sent it.
  opcoes.rotaDe = [](std::string_view alvo) -> std::optional<std::string> {
    auto numero = linha_comando::numeroPedido(alvo);
    if (!numero) return std::nullopt;
    return linha_comando::rotaPedido(*numero);
  };
  vorta::gtk::Aplicativo app(contexto, despachante, opcoes);
  estado.distintivo = app.distintivo();

  // 6. Run; the hook starts the preload, opens `main`, starts the update task.
  const auto erro = app.executar(
      [&](vorta::gtk::Aplicativo& a) -> std::optional<std::string> {
        partida::iniciarPreload(estado);
        const vorta::ConfigJanela* principal = contexto.janela("main");
        if (!principal) return std::string("janela principal fora do vorta.conf.json");
        a.criarJanela(*principal);
        partida::iniciarAtualizacao(estado);
        return std::nullopt;
      },
      linha->numero);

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
