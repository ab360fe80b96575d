#include "vorta/trabalhadores.hpp"

#include <algorithm>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define VORTA_PAUSA() _mm_pause()
#elif defined(__aarch64__)
#define VORTA_PAUSA() asm volatile("yield")
#else
#define VORTA_PAUSA() ((void)0)
#endif

namespace velunda::vorta {

namespace {
thread_local Trabalhadores* tlPool = nullptr;  // the pool the current thread works for
}

Trabalhadores::Trabalhadores(unsigned n, std::chrono::microseconds espera) : espera_(espera) {
  // With one processor a looking worker would only hold back the thread that
  // is about to hand it work.
  if (std::thread::hardware_concurrency() < 2) espera_ = std::chrono::microseconds(0);
  if (n == 0) n = std::max(4u, std::thread::hardware_concurrency() * 2);
  std::lock_guard l(mu_);
  base_ = n;
  vivas_ = n;
  for (unsigned i = 0; i < n; ++i) threads_.emplace_back([this] { trabalhar(); });
}

Trabalhadores::~Trabalhadores() {
  std::vector<std::thread> todas;
  {
    std::lock_guard l(mu_);
    parar_ = true;
    todas = std::move(threads_);  // no thread is started once parar_ is set
  }
  cv_.notify_all();
  for (auto& t : todas) t.join();
}

unsigned Trabalhadores::threads() const {
  std::lock_guard l(mu_);
  return vivas_;
}

// Takes a queued task under the lock; false when the queue is empty.
bool Trabalhadores::pegar(std::function<void()>& t) {
  if (fila_.empty()) return false;
  t = std::move(fila_.front());
  fila_.pop_front();
  pendentes_.fetch_sub(1, std::memory_order_relaxed);
  return true;
}

void Trabalhadores::trabalhar() {
  using Relogio = std::chrono::steady_clock;
  tlPool = this;
  for (;;) {
    std::function<void()> t;
    // Look for a while without sleeping; only one worker at a time does, the
    // others sleep at once so an idle pool costs one core for `espera` at most.
    if (espera_.count() > 0 && procurando_.fetch_add(1, std::memory_order_acq_rel) == 0) {
      const auto fim = Relogio::now() + espera_;
      bool achou = false;
      for (unsigned volta = 0;; ++volta) {
        if (pendentes_.load(std::memory_order_acquire) > 0) {
          std::lock_guard l(mu_);
          if (pegar(t)) {
            achou = true;
            break;
          }
        }
        if ((volta & 63) == 63 && Relogio::now() >= fim) break;
        VORTA_PAUSA();
      }
      procurando_.fetch_sub(1, std::memory_order_acq_rel);
      if (achou) {
        t();
        continue;
      }
    } else if (espera_.count() > 0) {
      procurando_.fetch_sub(1, std::memory_order_acq_rel);
    }
    {
      std::unique_lock l(mu_);
      ++dormindo_;
      cv_.wait(l, [this] { return parar_ || !fila_.empty() || sobrando(); });
      --dormindo_;
      if (!pegar(t)) {
        if (parar_) return;
        // One thread more than the pool needs now that a wait has ended.
        --vivas_;
        acabadas_.push_back(std::this_thread::get_id());
        return;
      }
    }
    t();
  }
}

void Trabalhadores::emprestar() {
  std::lock_guard l(mu_);
  ++esperando_;
  if (parar_ || vivas_ - esperando_ >= base_ || vivas_ >= base_ + kMaxEmprestadas) return;
  // Join the lent threads that have ended before starting another.
  for (const auto& id : acabadas_) {
    auto it = std::find_if(threads_.begin(), threads_.end(), [&](const std::thread& t) { return t.get_id() == id; });
    if (it != threads_.end()) {
      it->join();
      threads_.erase(it);
    }
  }
  acabadas_.clear();
  ++vivas_;
  threads_.emplace_back([this] { trabalhar(); });
}

void Trabalhadores::devolver() {
  bool acordar;
  {
    std::lock_guard l(mu_);
    --esperando_;
    acordar = sobrando() && dormindo_ > 0;
  }
  if (acordar) cv_.notify_all();  // the threads beyond the pool's size end
}

Trabalhadores::Espera::Espera() : pool_(tlPool) {
  if (pool_) pool_->emprestar();
}

Trabalhadores::Espera::~Espera() {
  if (pool_) pool_->devolver();
}

void Trabalhadores::enviar(std::function<void()> tarefa) {
  bool acordar;
  {
    std::lock_guard l(mu_);
    fila_.push_back(std::move(tarefa));
    pendentes_.fetch_add(1, std::memory_order_release);
    // A looking worker takes the task without being woken; otherwise (or when
    // more tasks wait than workers look) a sleeping one is woken.
    acordar = dormindo_ > 0 && fila_.size() > procurando_.load(std::memory_order_acquire);
  }
  if (acordar) cv_.notify_one();
}

}  // namespace velunda::vorta
