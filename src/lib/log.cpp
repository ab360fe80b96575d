/*
 * Writes one prefixed line to standard error, built first and written under a mutex so concurrent
 * lines never interleave.
 */
#include "lib/log.hpp"

#include <cstdio>
#include <mutex>
#include <string>

namespace velunda::log {

void linha(std::string_view mensagem) {
  static std::mutex mu;
  std::string s = "[velunda] ";
  s.append(mensagem);
  s.push_back('\n');
  std::lock_guard l(mu);
  std::fwrite(s.data(), 1, s.size(), stderr);
  std::fflush(stderr);
}

}  // namespace velunda::log
