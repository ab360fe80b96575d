// A fixed pool of worker threads: the host's asynchronous runtime.
//
// Page commands come in bursts (a view asks for several things at once), so a
// worker that has just finished a task keeps looking for the next one for a
// short while before it sleeps. A task handed over in that window starts at
// once instead of paying for waking a sleeping thread, which on a small
// virtual machine costs as much as a tenth of a loopback round trip.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace velunda::vorta {

class Trabalhadores {
 public:
  // n = 0: twice the processors, at least 4. `espera` = how long an idle
  // worker keeps looking before it sleeps (zero: sleep at once).
  explicit Trabalhadores(unsigned n = 0, std::chrono::microseconds espera = std::chrono::microseconds(200));
  ~Trabalhadores();
  Trabalhadores(const Trabalhadores&) = delete;
  Trabalhadores& operator=(const Trabalhadores&) = delete;

  void enviar(std::function<void()> tarefa);

 private:
  bool pegar(std::function<void()>& t);
  void trabalhar();

  std::mutex mu_;
  std::condition_variable cv_;
  std::deque<std::function<void()>> fila_;
  std::vector<std::thread> threads_;
  bool parar_ = false;
  unsigned dormindo_ = 0;                 // workers waiting on cv_ (under mu_)
  std::atomic<std::size_t> pendentes_{0};  // tasks in fila_, read without the lock
  std::atomic<unsigned> procurando_{0};    // workers looking before they sleep
  std::chrono::microseconds espera_;
};

}  // namespace velunda::vorta
