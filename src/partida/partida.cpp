#include "partida/partida.hpp"

#include "api/cliente.hpp"
#include "atualizacao/atualizacao.hpp"
#include "lib/log.hpp"
#include "lib/origem.hpp"
#include "vorta/links.hpp"
#include "vorta/trabalhadores.hpp"

namespace velunda::partida {

std::optional<Origens> validarOrigens(const std::string& servico, const std::string& cirrano) {
  Origens o;
  for (auto [texto, destino] : {std::pair{&servico, &o.servico}, std::pair{&cirrano, &o.cirrano}}) {
    auto n = origem::Origem::analisar(*texto);
    if (!n) {
      log::linha(origem::mensagemInvalida(*texto));
      return std::nullopt;
    }
    *destino = std::move(*n);
  }
  return o;
}

Estado criarEstado(const Origens& origens, const Opcoes& opcoes) {
  Estado e;
  e.origemServico = origens.servico;
  e.origemCirrano = origens.cirrano;
  e.trabalhadores = std::make_shared<vorta::Trabalhadores>(opcoes.trabalhadores);

  // Step 2: the link opener (the update component comes with `Atualizacao`
  // below: manifest on the service origin, key from the build settings).
  e.links = vorta::abridorDoDesktop();

  // Step 3: `Cliente` (HTTP client, origins, session store, clock) and its
  // start-up preload; then `Atualizacao` with the status "nada" and its check
  // task as the hook's step 6.3.
  e.cliente = api::Cliente::doPrograma(origens.servico, origens.cirrano, opcoes.cofreMemoria);
  e.iniciarPreload = [](Estado& est) {
    est.cliente->iniciarPrevia([t = est.trabalhadores](std::function<void()> f) { t->enviar(std::move(f)); });
  };
  atualizacao::instalarNoEstado(e, e.cliente->httpCompartilhado());
  return e;
}

void iniciarPreload(Estado& estado) {
  if (estado.iniciarPreload) estado.iniciarPreload(estado);
}

void iniciarAtualizacao(Estado& estado) {
  if (estado.iniciarAtualizacao) estado.iniciarAtualizacao(estado);
}

}  // namespace velunda::partida
