// A pool of worker threads: the host's asynchronous runtime.
//
// Page commands come in bursts (a view asks for several things at once), so a
// worker that has just finished a task keeps looking for the next one for a
// short while before it sleeps. A task handed over in that window starts at
// once instead of paying for waking a sleeping thread, which on a small
// virtual machine costs as much as a tenth of a loopback round trip.
//
// A task that must wait for a lock held across a network call (`TravaLonga`)
// lends its place: the pool starts another thread for the length of the wait,
// so the tasks queued behind it keep running. Threads beyond the pool's size
// end once they find nothing to do.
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

  // Threads running now, lent ones included.
  unsigned threads() const;

  // Marks the calling thread, if it is one of a pool's workers, as waiting for
  // as long as the object lives.
  class Espera {
   public:
    Espera();
    ~Espera();
    Espera(const Espera&) = delete;
    Espera& operator=(const Espera&) = delete;

   private:
    Trabalhadores* pool_;
  };

 private:
  static constexpr unsigned kMaxEmprestadas = 32;  // threads lent at once, at most

  bool pegar(std::function<void()>& t);
  bool sobrando() const { return vivas_ - esperando_ > base_; }  // under mu_
  void trabalhar();
  void emprestar();
  void devolver();

  mutable std::mutex mu_;
  std::condition_variable cv_;
  std::deque<std::function<void()>> fila_;
  std::vector<std::thread> threads_;
  std::vector<std::thread::id> acabadas_;  // lent threads that ended, to be joined
  bool parar_ = false;
  unsigned base_ = 0;                      // the pool's size
  unsigned vivas_ = 0;                     // threads running trabalhar()
  unsigned esperando_ = 0;                 // of those, waiting for a long lock
  unsigned dormindo_ = 0;                  // workers waiting on cv_
  std::atomic<std::size_t> pendentes_{0};  // tasks in fila_, read without the lock
  std::atomic<unsigned> procurando_{0};    // workers looking before they sleep
  std::chrono::microseconds espera_;
};

// A lock that may be held across a network or credential-store call. Waiting
// for it from a pool worker lends the worker's place to the queue.
class TravaLonga {
 public:
  void lock() {
    if (m_.try_lock()) return;
    Trabalhadores::Espera e;
    m_.lock();
  }
  bool try_lock() { return m_.try_lock(); }
  void unlock() { m_.unlock(); }

 private:
  std::mutex m_;
};

}  // namespace velunda::vorta
