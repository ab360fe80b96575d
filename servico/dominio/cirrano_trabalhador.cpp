/*
 * Runs the integration worker. The constructor starts a thread that wakes every two seconds and,
 * unless manual, runs ciclo. ciclo does one transaction under the service lock (seed secrets,
 * inbox, due sends, reconciliation, cache reads, preparing deliveries), posts each delivery over
 * HTTPS to the service's own webhook with that lock released, and records the statuses in a second
 * transaction. parar sets the flag, wakes the thread and joins it, and the destructor calls it.
 */
#include "dominio/cirrano_trabalhador.hpp"

#include <chrono>
#include <vector>

#include "dominio/cirrano.hpp"
#include "nucleo/http.hpp"
#include "nucleo/registro.hpp"

namespace servico {

TrabalhadorCirrano::TrabalhadorCirrano(Banco& b, std::mutex& trava, std::string pasta, int porta, bool manual)
    : banco_(b), trava_servico_(trava), pasta_(std::move(pasta)), porta_(porta), manual_(manual) {
  // Started in the body, after every member is initialized, because laco reads them at once.
  t_ = std::thread([this] { laco(); });
}

TrabalhadorCirrano::~TrabalhadorCirrano() { parar(); }

void TrabalhadorCirrano::parar() {
  {
    std::lock_guard<std::mutex> g(m_);
    parar_ = true;
  }
  cv_.notify_all();
  if (t_.joinable()) t_.join();
}

void TrabalhadorCirrano::laco() {
  for (;;) {
    {
      std::unique_lock<std::mutex> g(m_);
      // The predicate ends the loop as soon as parar_ is set. Otherwise the wait times out and a
      // cycle follows.
      if (cv_.wait_for(g, std::chrono::seconds(2), [this] { return parar_; })) return;
    }
    if (manual_) continue;
    // A failed cycle is logged and the loop goes on to the next wake-up.
    try {
      ciclo();
    } catch (const std::exception& e) {
      // The database's message names no person and no secret.
      logar(std::string("cirrano: o ciclo do worker falhou: ") + e.what());
    }
  }
}

void TrabalhadorCirrano::ciclo() {
  std::vector<cirrano::Entrega> entregas;
  {
    std::lock_guard<std::mutex> g(trava_servico_);
    Transacao t(banco_, true);
    const int64_t ag = cirrano::agora();
    cirrano::Ciclo c;
    cirrano::garantir_segredos_semente(banco_, pasta_);
    cirrano::processar_inbox(banco_, ag, c);
    cirrano::enviar_devidos(banco_, pasta_, ag, false, c);
    cirrano::reconciliar_devidos(banco_, pasta_, ag, false, c);
    cirrano::atualizar_caches_solicitados(banco_, pasta_, ag, c);
    entregas = cirrano::preparar_entregas(banco_, pasta_, ag);
    t.confirmar();
  }
  if (entregas.empty()) return;
  // The tracker calls the service's webhook like any outside sender would.
  ClienteHttps cliente("localhost", porta_, pasta_ + "/ca.pem");
  std::vector<int> status;
  for (const auto& x : entregas) {
    int st = 0;
    for (int i = 0; i < x.vezes; ++i) {
      // Holding m_ during each POST makes parar wait for the send in flight. Once stopping, the
      // cycle returns and deliveries sent this cycle are not passed to concluir_entrega.
      std::lock_guard<std::mutex> g(m_);
      if (parar_) return;
      st = cliente
               .enviar("POST", "/api/webhooks/cirrano", x.corpo,
                       {{"Content-Type", "application/json"}, {"Cirrano-Signature", x.assinatura}})
               .status;
    }
    // When vezes is 2, the last attempt's status is kept. When vezes is 0, nothing is sent and 0
    // is recorded.
    status.push_back(st);
  }
  // A second, separate transaction, with the time read again after the sends.
  std::lock_guard<std::mutex> g(trava_servico_);
  Transacao t(banco_, true);
  const int64_t ag = cirrano::agora();
  for (size_t i = 0; i < status.size(); ++i) cirrano::concluir_entrega(banco_, entregas[i].id, status[i], ag);
  t.confirmar();
}

std::unique_ptr<Tarefa> iniciar_tarefa_de_fundo(Banco& b, std::mutex& trava, const Config& c, int porta) {
  return std::make_unique<TrabalhadorCirrano>(b, trava, c.dados, porta, c.cirrano_manual);
}

}  // namespace servico
