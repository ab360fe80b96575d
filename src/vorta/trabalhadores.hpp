// A fixed pool of worker threads: the host's asynchronous runtime.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace velunda::vorta {

class Trabalhadores {
 public:
  explicit Trabalhadores(unsigned n = 0);
  ~Trabalhadores();
  Trabalhadores(const Trabalhadores&) = delete;
  Trabalhadores& operator=(const Trabalhadores&) = delete;

  void enviar(std::function<void()> tarefa);

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  std::deque<std::function<void()>> fila_;
  std::vector<std::thread> threads_;
  bool parar_ = false;
};

}  // namespace velunda::vorta
