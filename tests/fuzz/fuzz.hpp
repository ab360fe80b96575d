// What every fuzz target shares: an invariant check that survives NDEBUG and
// names the broken rule, and a way to split one input into several texts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#define EXIGIR(cond)                                                                        \
  do {                                                                                      \
    if (!(cond)) {                                                                          \
      std::fprintf(stderr, "invariante quebrada: %s (%s:%d)\n", #cond, __FILE__, __LINE__); \
      std::abort();                                                                         \
    }                                                                                       \
  } while (0)

namespace fuzz {

inline std::string_view texto(const std::uint8_t* d, std::size_t n) { return {reinterpret_cast<const char*>(d), n}; }

// Splits at NUL bytes into exactly `partes` texts (missing ones are empty; the
// last keeps any further NULs), so seeds stay readable: "a\0b".
inline std::vector<std::string> partes(std::string_view t, std::size_t partes) {
  std::vector<std::string> v;
  while (v.size() + 1 < partes) {
    const auto p = t.find('\0');
    if (p == std::string_view::npos) break;
    v.emplace_back(t.substr(0, p));
    t.remove_prefix(p + 1);
  }
  v.emplace_back(t);
  v.resize(partes);
  return v;
}

inline bool asciiMinuscula(unsigned char c) { return c >= 'a' && c <= 'z'; }
inline char minuscula(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
inline std::string minusculas(std::string_view s) {
  std::string r(s);
  for (auto& c : r) c = minuscula(c);
  return r;
}

}  // namespace fuzz
