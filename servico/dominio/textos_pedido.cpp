/*
 * Formats numbers, durations, ages and dates the way the pt-BR pages show them, and folds accented
 * UTF-8 text to plain lower case so words can be matched.
 */
#include "dominio/textos_pedido.hpp"

#include <cctype>
#include <cmath>
#include <cstdio>

#include "dominio/calendario.hpp"

namespace servico::dominio {

std::string numeroPtBr(double v, int casas) {
  if (!std::isfinite(v)) return "0";
  // Rounds half away from zero at `casas` places before printing. For example, 1.04 with one place
  // becomes 10.4, then 10, then 1.0, and prints as "1".
  const double f = std::pow(10.0, casas);
  double r = std::round(v * f) / f;
  if (r == 0) r = 0;  // no "-0"
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*f", casas, r);
  std::string s = buf;
  // Zeros are trimmed only after a decimal point, so 100 with zero places stays "100" and does not
  // shrink to "1".
  if (s.find('.') != std::string::npos) {
    while (!s.empty() && s.back() == '0') s.pop_back();
    if (!s.empty() && s.back() == '.') s.pop_back();
  }
  for (auto& c : s)
    if (c == '.') c = ',';
  return s;
}

std::string duracaoUtil(std::int64_t minutos) {
  if (minutos < 0) minutos = -minutos;
  if (minutos < 60) return std::to_string(minutos) + " min úteis";
  // Whole hours are divided out in floating point, so 100 minutes gives 1.666…, which prints as
  // "1,7 h úteis".
  return numeroPtBr(static_cast<double>(minutos) / 60.0) + " h úteis";
}

std::string idadeTexto(std::int64_t s) {
  // Negative ages also fall here and read "agora".
  if (s < 60) return "agora";
  // Integer division truncates, so 7199 s reads "há 1 h" and never rounds up.
  if (s < 3600) return "há " + std::to_string(s / 60) + " min";
  if (s < 86400) return "há " + std::to_string(s / 3600) + " h";
  const auto d = s / 86400;
  return d == 1 ? "há 1 dia" : "há " + std::to_string(d) + " dias";
}

std::string primeiroNome(const std::string& nome) {
  // Only spaces, tabs and newlines count as separators.
  const auto i = nome.find_first_not_of(" \t\n");
  if (i == std::string::npos) return "";
  const auto j = nome.find_first_of(" \t\n", i);
  return nome.substr(i, j == std::string::npos ? std::string::npos : j - i);
}

std::string dataCurta(std::int64_t dias) {
  int a, m, d;
  dataDeDias(dias, a, m, d);
  char buf[8];
  std::snprintf(buf, sizeof buf, "%02d/%02d", d, m);
  return buf;
}

std::string semAcentos(const std::string& t) {
  std::string r;
  r.reserve(t.size());
  for (size_t i = 0; i < t.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(t[i]);
    // A two-byte sequence led by 0xC3 whose second byte, folded with 0x20, falls in one of the
    // listed ranges becomes a single ASCII letter. Any other byte at or above 0x80 is copied
    // unchanged.
    if (c == 0xC3 && i + 1 < t.size()) {
      unsigned char n = static_cast<unsigned char>(t[i + 1]) | 0x20;  // fold case
      char b = 0;
      if (n >= 0xA0 && n <= 0xA5)
        b = 'a';
      else if (n == 0xA7)
        b = 'c';
      else if (n >= 0xA8 && n <= 0xAB)
        b = 'e';
      else if (n >= 0xAC && n <= 0xAF)
        b = 'i';
      else if (n == 0xB1)
        b = 'n';
      else if (n >= 0xB2 && n <= 0xB6)
        b = 'o';
      else if (n >= 0xB9 && n <= 0xBC)
        b = 'u';
      if (b) {
        r.push_back(b);
        ++i;
        continue;
      }
    }
    r.push_back(c < 0x80 ? static_cast<char>(std::tolower(c)) : static_cast<char>(c));
  }
  return r;
}

}  // namespace servico::dominio
