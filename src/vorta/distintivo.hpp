// The number on the program's launcher icon (the dock's badge), where the
// desktop shows one.
#pragma once

#include <cstdint>
#include <optional>

namespace velunda::vorta {

class Distintivo {
 public:
  virtual ~Distintivo() = default;
  // Shows `contagem` on the icon; nullopt or 0 hides it. Any thread.
  virtual void mostrar(std::optional<std::int64_t> contagem) = 0;
};

}  // namespace velunda::vorta
