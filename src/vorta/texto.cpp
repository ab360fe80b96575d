/*
 * The ASCII helpers work byte by byte and ignore encoding. The Unicode ones rely on GLib: trimming
 * and searching walk the text with proximo, so a malformed byte counts as one non-space character
 * and never stops the walk.
 */
#include "vorta/texto.hpp"

#include <glib.h>

namespace velunda::vorta {

namespace {

// Unicode White_Space.
bool espaco(gunichar c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// The character at `i` and its length in bytes; a byte that does not start a
// valid UTF-8 sequence reads as itself, one byte long.
gunichar proximo(std::string_view s, size_t i, size_t& n) {
  const gunichar c = g_utf8_get_char_validated(s.data() + i, static_cast<gssize>(s.size() - i));
  if (c == static_cast<gunichar>(-1) || c == static_cast<gunichar>(-2)) {
    n = 1;
    // Bytes 0x80 and above become U+FFFD, never white space, so a lone 0xA0 byte is not taken for
    // a no-break space.
    return static_cast<unsigned char>(s[i]) < 0x80 ? static_cast<unsigned char>(s[i]) : 0xFFFD;
  }
  // The length comes from the lead byte's table entry, which the validated decode above has just
  // confirmed.
  n = static_cast<size_t>(g_utf8_skip[static_cast<unsigned char>(s[i])]);
  return c;
}

}  // namespace

std::string minusculasAscii(std::string_view texto) {
  std::string r(texto);
  for (auto& c : r)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return r;
}

bool iguaisSemCaixaAscii(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  auto minuscula = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  for (size_t i = 0; i < a.size(); ++i)
    if (minuscula(a[i]) != minuscula(b[i])) return false;
  return true;
}

std::string_view aparadoAscii(std::string_view s) {
  auto branco = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!s.empty() && branco(s.front())) s.remove_prefix(1);
  while (!s.empty() && branco(s.back())) s.remove_suffix(1);
  return s;
}

std::string minusculasUnicode(std::string_view texto) {
  // Validation comes first, so invalid input comes back untouched instead of being passed to
  // g_utf8_strdown.
  if (!g_utf8_validate(texto.data(), static_cast<gssize>(texto.size()), nullptr)) return std::string(texto);
  gchar* m = g_utf8_strdown(texto.data(), static_cast<gssize>(texto.size()));
  std::string r = m ? m : "";
  g_free(m);
  return r;
}

std::string_view aparadoUnicode(std::string_view s) {
  size_t inicio = 0, fim = 0;
  bool achou = false;
  // One pass keeps where the first non-space character starts and where the last one ends; for " a
  // b " that gives inicio 1 and fim 4, so "a b".
  for (size_t i = 0, n = 0; i < s.size(); i += n) {
    if (!espaco(proximo(s, i, n))) {
      if (!achou) inicio = i;
      achou = true;
      fim = i + n;
    }
  }
  // Empty or all-space input gives an empty view.
  return achou ? s.substr(inicio, fim - inicio) : std::string_view{};
}

bool temEspacoUnicode(std::string_view s) {
  for (size_t i = 0, n = 0; i < s.size(); i += n)
    if (espaco(proximo(s, i, n))) return true;
  return false;
}

}  // namespace velunda::vorta
