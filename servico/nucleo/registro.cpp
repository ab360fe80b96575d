/*
 * One static mutex serialises the lines and each is flushed at once, so concurrent lines stay
 * whole.
 */
#include "nucleo/registro.hpp"

#include <cstdio>
#include <mutex>

namespace servico {
void logar(const std::string& linha) {
  static std::mutex m;
  std::lock_guard<std::mutex> g(m);
  std::fprintf(stderr, "[velunda-servico] %s\n", linha.c_str());
  std::fflush(stderr);
}
}  // namespace servico
