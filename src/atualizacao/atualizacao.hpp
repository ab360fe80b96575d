// The update state and the background check task. The update component
// (vorta/atualizador.hpp) does the work; this side schedules it, keeps the
// status the page reads and logs failures.
#pragma once

#include "lib/erro.hpp"
#include "lib/origem.hpp"
#include "vorta/atualizador.hpp"
#include "vorta/contexto.hpp"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace velunda {
struct Estado;
}

namespace velunda::atualizacao {

// When the task checks; the program's comes from the `atualizacao` block of
// vorta.conf.json.
struct Agenda {
  bool ativa = true;  // false: the task never starts
  std::chrono::seconds primeira{30};
  std::chrono::seconds intervalo{21'600};  // 6 h
};

enum class Fase { Nada, Baixando, Pronta };

struct Status {
  Fase fase = Fase::Nada;
  std::string versao;  // set while "baixando" and "pronta"

  Json json() const;  // {estado[, versao]}
  bool operator==(const Status&) const = default;
};

// How the task waits between checks; tests drive it by hand.
class Temporizador {
 public:
  virtual ~Temporizador() = default;
  // Waits `duracao`; false when the task must end instead.
  virtual bool esperar(std::chrono::seconds duracao) = 0;
  // Wakes any wait with false, now and later.
  virtual void parar() = 0;
};

class TemporizadorReal final : public Temporizador {
 public:
  bool esperar(std::chrono::seconds duracao) override;
  void parar() override;

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  bool parado_ = false;
};

class Atualizacao {
 public:
  using Registro = std::function<void(const std::string& linha)>;  // one log line, without its "[velunda] "

  explicit Atualizacao(std::shared_ptr<vorta::Atualizador> componente,
                       std::shared_ptr<Temporizador> temporizador = std::make_shared<TemporizadorReal>(),
                       Registro registrar = {}, Agenda agenda = {});
  ~Atualizacao();  // ends the task (a download in progress is interrupted)
  Atualizacao(const Atualizacao&) = delete;
  Atualizacao& operator=(const Atualizacao&) = delete;

  Status status() const;

  // Starts the check task once (unless the schedule is off): first check
  // after `primeira`, then every `intervalo`, until an update is ready.
  // True when this call started it.
  bool iniciar();

  const vorta::Atualizador& componente() const { return *componente_; }
  const Agenda& agenda() const { return agenda_; }

  // One pass of the task: check, then download, verify and install a newer
  // version. Does nothing once an update is ready.
  void verificarAgora();

  // When an update is ready, relaunches on it and does not return; otherwise
  // (or when the relaunch fails, which is logged) returns false.
  bool reiniciar();

 private:
  void definir(Fase fase, const std::string& versao);
  void falhou(const std::string& causa);
  void laco();

  std::shared_ptr<vorta::Atualizador> componente_;
  std::shared_ptr<Temporizador> temporizador_;
  Registro registrar_;
  Agenda agenda_;
  mutable std::mutex mu_;
  Status status_;
  std::mutex tarefaMu_;
  std::thread tarefa_;
  std::atomic<bool> encerrando_{false};
};

// The program's update state: the component configured from the build
// settings (public key, version) and from `conf` (manifest path on the
// service origin, schedule), fetching through the gateway's HTTP client (a
// client of its own when none is given).
std::shared_ptr<Atualizacao> doPrograma(const origem::Origem& servico, std::shared_ptr<vorta::ClienteHttp> http,
                                        const vorta::ConfigAtualizacao& conf);

// Sets estado.atualizacao and the start-up hook step that starts its task.
void instalarNoEstado(Estado& estado, std::shared_ptr<vorta::ClienteHttp> http);

}  // namespace velunda::atualizacao
