// How long a request's texts may be, and what follows from it for the rules
// and the decision model that read them.
#pragma once

#include <cstddef>
#include <string>

namespace servico::dominio {

inline constexpr size_t kTituloMaxCaracteres = 180;
inline constexpr size_t kDescricaoMaxCaracteres = 20000;
// The longest `texto` (title, a blank and description) a routing condition
// reads, in bytes: four per character at most.
inline constexpr size_t kTextoCondicaoMaxBytes = 4 * (kTituloMaxCaracteres + 1 + kDescricaoMaxCaracteres);
// The decision model compares requests by the start of their descriptions, so
// its cost does not grow with what someone pasted into one.
inline constexpr size_t kDescricaoModeloCaracteres = 2000;

// Characters (code points) of UTF-8 text.
inline size_t caracteres(const std::string& s) {
  size_t n = 0;
  for (unsigned char c : s) n += (c & 0xC0) != 0x80;
  return n;
}

// The first `n` characters of UTF-8 text, never cutting one in half.
inline std::string prefixo(const std::string& s, size_t n) {
  size_t i = 0, vistos = 0;
  for (; i < s.size(); ++i)
    if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80 && vistos++ == n) break;
  return s.substr(0, i);
}

}  // namespace servico::dominio
