// The integration's background worker: a thread of the service that, every
// couple of seconds, takes the service's lock for one transaction (inbox, due
// outbox entries, reconciliation), then delivers the tracker's webhook events
// over real HTTPS to the service's own endpoint, outside the lock. It stops at
// shutdown before the database closes. With `manual` it never runs by itself
// (tests drive the cycle through /api/dev/cirrano/rodar).
#pragma once
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "nucleo/banco.hpp"
#include "nucleo/tarefa.hpp"

namespace servico {

class TrabalhadorCirrano : public Tarefa {
 public:
  TrabalhadorCirrano(Banco& b, std::mutex& trava_servico, std::string pasta, int porta, bool manual);
  ~TrabalhadorCirrano() override;
  TrabalhadorCirrano(const TrabalhadorCirrano&) = delete;
  TrabalhadorCirrano& operator=(const TrabalhadorCirrano&) = delete;
  void parar() override;

 private:
  void laco();
  void ciclo();

  Banco& banco_;
  std::mutex& trava_servico_;
  std::string pasta_;
  int porta_;
  bool manual_;
  std::mutex m_;
  std::condition_variable cv_;
  bool parar_ = false;
  std::thread t_;
};

}  // namespace servico
