#include "vorta/trabalhadores.hpp"

#include <algorithm>

namespace velunda::vorta {

Trabalhadores::Trabalhadores(unsigned n) {
  if (n == 0) n = std::max(4u, std::thread::hardware_concurrency() * 2);
  for (unsigned i = 0; i < n; ++i)
    threads_.emplace_back([this] {
      for (;;) {
        std::function<void()> t;
        {
          std::unique_lock l(mu_);
          cv_.wait(l, [this] { return parar_ || !fila_.empty(); });
          if (fila_.empty()) return;
          t = std::move(fila_.front());
          fila_.pop_front();
        }
        t();
      }
    });
}

Trabalhadores::~Trabalhadores() {
  {
    std::lock_guard l(mu_);
    parar_ = true;
  }
  cv_.notify_all();
  for (auto& t : threads_) t.join();
}

void Trabalhadores::enviar(std::function<void()> tarefa) {
  {
    std::lock_guard l(mu_);
    fila_.push_back(std::move(tarefa));
  }
  cv_.notify_one();
}

}  // namespace velunda::vorta
