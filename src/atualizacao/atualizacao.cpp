/*
 * Runs the update check on a thread of its own: laco waits the first delay, then calls
 * verificarAgora until the status reaches Pronta or the timer is stopped. The status is guarded by
 * mu_ and read by the page through status(), while tarefaMu_ guards the thread handle. The
 * destructor sets encerrando_, stops the timer and interrupts the component before joining, so a
 * thread blocked in a wait or a download can return. doPrograma builds the component from the
 * build settings and the given configuration.
 */
#include "atualizacao/atualizacao.hpp"

#include "lib/estado.hpp"
#include "lib/log.hpp"
#include "velunda/configuracao.hpp"

namespace velunda::atualizacao {

Json Status::json() const {
  Json j = Json::object();
  switch (fase) {
    case Fase::Nada:
      j["estado"] = "nada";
      break;
    case Fase::Baixando:
      j["estado"] = "baixando";
      break;
    case Fase::Pronta:
      j["estado"] = "pronta";
      break;
  }
  // Nada carries no version, so its JSON is just {"estado":"nada"}.
  if (fase != Fase::Nada) j["versao"] = versao;
  return j;
}

bool TemporizadorReal::esperar(std::chrono::seconds duracao) {
  std::unique_lock l(mu_);
  // wait_for with a predicate returns true when stopped, so the result is inverted: true means the
  // whole duration passed. After parar, every wait returns false at once.
  return !cv_.wait_for(l, duracao, [this] { return parado_; });
}

void TemporizadorReal::parar() {
  {
    std::lock_guard l(mu_);
    parado_ = true;
  }
  // parado_ stays set, so waits that start later also end immediately.
  cv_.notify_all();
}

Atualizacao::Atualizacao(std::shared_ptr<vorta::Atualizador> componente, std::shared_ptr<Temporizador> temporizador,
                         Registro registrar, Agenda agenda)
    : componente_(std::move(componente)),
      temporizador_(std::move(temporizador)),
      registrar_(std::move(registrar)),
      agenda_(agenda) {
  // Default log sink when none is given.
  if (!registrar_) registrar_ = [](const std::string& linha) { log::linha(linha); };
}

Atualizacao::~Atualizacao() {
  // Set first so falhou, called while an interrupted download unwinds, logs nothing.
  encerrando_ = true;
  temporizador_->parar();
  componente_->interromper();
  // Holding the lock keeps iniciar from starting a thread during the join; iniciar also refuses
  // once encerrando_ is set.
  std::lock_guard l(tarefaMu_);
  if (tarefa_.joinable()) tarefa_.join();
}

Status Atualizacao::status() const {
  std::lock_guard l(mu_);
  return status_;
}

void Atualizacao::definir(Fase fase, const std::string& versao) {
  std::lock_guard l(mu_);
  status_ = Status{fase, versao};
}

void Atualizacao::falhou(const std::string& causa) {
  if (encerrando_) return;  // an interrupted download at exit is no event
  registrar_("atualização: " + causa);
  std::lock_guard l(mu_);
  // Only a download in progress goes back to Nada; a failed check leaves the status unchanged.
  if (status_.fase == Fase::Baixando) status_ = Status{};
}

bool Atualizacao::iniciar() {
  std::lock_guard l(tarefaMu_);
  // joinable stays true after the thread ends, so the task starts at most once per object.
  if (tarefa_.joinable() || encerrando_ || !agenda_.ativa) return false;
  tarefa_ = std::thread([this] { laco(); });
  return true;
}

void Atualizacao::laco() {
  // A stop during the first delay ends the task without any check.
  if (!temporizador_->esperar(agenda_.primeira)) return;
  // Once an update waits for a restart there is nothing more to check.
  while (status().fase != Fase::Pronta) {
    verificarAgora();
    // Ends after the check that made an update ready, or when the timer is stopped during the
    // interval.
    if (status().fase == Fase::Pronta || !temporizador_->esperar(agenda_.intervalo)) return;
  }
}

void Atualizacao::verificarAgora() {
  // Guards direct calls as well as the loop.
  if (status().fase == Fase::Pronta) return;
  auto oferta = componente_->verificar();
  if (!oferta.ok()) return falhou(oferta.causa());
  // An empty offer means there is nothing newer; the status is not touched.
  if (!oferta.valor()) return;
  const std::string versao = oferta.valor()->versao;

  // The status shows Baixando through download, verification and install; a failure in any of them
  // returns it to Nada through falhou.
  definir(Fase::Baixando, versao);
  auto pacote = componente_->baixarVerificar(*oferta.valor());
  if (!pacote.ok()) return falhou(pacote.causa());
  if (auto r = componente_->instalar(pacote.valor()); !r.ok()) return falhou(r.causa());
  definir(Fase::Pronta, versao);
}

bool Atualizacao::reiniciar() {
  if (status().fase != Fase::Pronta) return false;
  auto r = componente_->reiniciar();
  if (!r.ok()) registrar_("atualização: " + r.causa());
  // False here covers both an update that is not ready and a relaunch that failed.
  return false;
}

std::shared_ptr<Atualizacao> doPrograma(const origem::Origem& servico, std::shared_ptr<vorta::ClienteHttp> http,
                                        const vorta::ConfigAtualizacao& conf) {
  vorta::ConfigAtualizador c;
  c.manifesto = servico.base() + conf.caminhoManifesto;
  c.chavePublica = configuracao::kChaveAtualizacao;
  c.versaoAtual = configuracao::kVersao;
  // A separate HTTP client is made only when the caller passes none.
  if (!http) http = std::make_shared<vorta::ClienteHttp>(vorta::ConfigHttp::doPrograma());
  auto componente = std::make_shared<vorta::Atualizador>(std::move(c), vorta::buscadorHttp(std::move(http)));
  // ativa false makes iniciar refuse, so the task never runs.
  Agenda agenda{conf.ativa, std::chrono::seconds(conf.primeiraVerificacaoSegundos),
                std::chrono::seconds(conf.intervaloSegundos)};
  return std::make_shared<Atualizacao>(std::move(componente), std::make_shared<TemporizadorReal>(),
                                       Atualizacao::Registro{}, agenda);
}

void instalarNoEstado(Estado& estado, std::shared_ptr<vorta::ClienteHttp> http) {
  estado.atualizacao = doPrograma(estado.origemServico, std::move(http), vorta::contextoGerado().atualizacao);
  // The hook only starts the task and does nothing when no update state is set.
  estado.iniciarAtualizacao = [](Estado& e) {
    if (e.atualizacao) e.atualizacao->iniciar();
  };
}

}  // namespace velunda::atualizacao
