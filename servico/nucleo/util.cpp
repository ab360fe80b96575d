/*
 * Shared helpers: random bytes from RAND_bytes, which throw runtime_error on failure, feed the
 * hex, base64url and bounded-integer generators; SHA-256 hex digests; a process-wide atomic offset
 * for the development clock; ASCII trimming, lowering and Latin-accent folding; e-mail masking;
 * and a bracket-counting JSON depth check.
 */
#include "nucleo/util.hpp"

#include <atomic>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <stdexcept>
#include <vector>

namespace servico {

namespace {
std::vector<unsigned char> bytes_aleatorios(size_t n) {
  std::vector<unsigned char> b(n);
  // With n zero the empty vector is returned without calling RAND_bytes.
  if (n > 0 && RAND_bytes(b.data(), static_cast<int>(n)) != 1) throw std::runtime_error("RAND_bytes falhou");
  return b;
}
}  // namespace

std::string aleatorio_hex(size_t bytes) {
  static const char* d = "0123456789abcdef";
  std::string s;
  // Two hex characters per byte, high nibble first: 16 bytes give 32 characters.
  for (unsigned char c : bytes_aleatorios(bytes)) {
    s += d[c >> 4];
    s += d[c & 15];
  }
  return s;
}

std::string aleatorio_b64url(size_t bytes) {
  static const char* a = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
  auto b = bytes_aleatorios(bytes);
  std::string s;
  uint32_t acc = 0;
  int bits = 0;
  for (unsigned char c : b) {
    // Bits are emitted six at a time from the high end; at most 13 are pending, so high bits lost
    // from acc never matter.
    acc = (acc << 8) | c;
    bits += 8;
    while (bits >= 6) {
      bits -= 6;
      s += a[(acc >> bits) & 63];
    }
  }
  // Leftover bits are padded with zeros on the right: 32 bytes are 42 full sextets plus 4 bits, so
  // 43 characters.
  if (bits > 0) s += a[(acc << (6 - bits)) & 63];
  return s;
}

uint32_t aleatorio_ate(uint32_t limite) {
  // Rejection sampling keeps the distribution uniform.
  uint32_t teto = UINT32_MAX - (UINT32_MAX % limite);
  for (;;) {
    auto b = bytes_aleatorios(4);
    // The four bytes are read big-endian.
    uint32_t v = (uint32_t(b[0]) << 24) | (uint32_t(b[1]) << 16) | (uint32_t(b[2]) << 8) | b[3];
    if (v < teto) return v % limite;
  }
}

std::string sha256_hex(std::string_view dados) {
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int n = 0;
  if (EVP_Digest(dados.data(), dados.size(), md, &n, EVP_sha256(), nullptr) != 1)
    throw std::runtime_error("EVP_Digest falhou");
  static const char* d = "0123456789abcdef";
  std::string s;
  // A SHA-256 digest is 32 bytes, so 64 lower-case hex characters.
  for (unsigned i = 0; i < n; ++i) {
    s += d[md[i] >> 4];
    s += d[md[i] & 15];
  }
  return s;
}

bool iguais_tempo_constante(std::string_view a, std::string_view b) {
  // Different lengths return false at once; only equal-length contents are compared in constant
  // time.
  return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

namespace {
// One offset for the whole process, atomic because any thread may read or change it.
std::atomic<int64_t> g_relogio_dev{0};
}  // namespace

int64_t relogio_dev() { return g_relogio_dev.load(); }
void avancar_relogio_dev(int64_t seg) { g_relogio_dev += seg; }
void zerar_relogio_dev() { g_relogio_dev = 0; }

int64_t agora_seg() {
  // Plain system time; the development offset is not added here.
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

std::string iso_utc(int64_t seg) {
  std::time_t t = static_cast<std::time_t>(seg);
  std::tm tm{};
  // gmtime_r is the reentrant form; 32 bytes hold the 20-character result and its terminator.
  gmtime_r(&t, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &tm);
  return buf;
}

std::string aparar(std::string_view t) {
  size_t i = 0, j = t.size();
  while (i < j && (t[i] == ' ' || t[i] == '\t' || t[i] == '\n' || t[i] == '\r')) ++i;
  while (j > i && (t[j - 1] == ' ' || t[j - 1] == '\t' || t[j - 1] == '\n' || t[j - 1] == '\r')) --j;
  return std::string(t.substr(i, j - i));
}

std::string minusculas_ascii(std::string_view t) {
  std::string s(t);
  for (auto& c : s)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return s;
}

std::string dobrar(std::string_view t) {
  // Two-byte UTF-8 sequences of Latin-1 Supplement (C3 xx) map to their base letter;
  // every other byte passes through, ASCII lowered.
  static const char* mapa =  // index = second byte - 0x80
      "AAAAAAACEEEEIIII"     // 0x80-0x8F: À..Ï
      "DNOOOOO*OUUUUYTs"     // 0x90-0x9F: Ð..ß
      "aaaaaaaceeeeiiii"     // 0xA0-0xAF: à..ï
      "dnooooo/ouuuuyty";    // 0xB0-0xBF: ð..ÿ
  std::string s;
  s.reserve(t.size());
  for (size_t i = 0; i < t.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(t[i]);
    // A C3 lead byte at the end, or one not followed by a continuation byte, falls through and is
    // copied unchanged.
    if (c == 0xC3 && i + 1 < t.size()) {
      unsigned char d = static_cast<unsigned char>(t[i + 1]);
      if (d >= 0x80 && d <= 0xBF) {
        char b = mapa[d - 0x80];
        // Table letters are lowered here too, so the result is lower case and one byte per folded
        // character.
        s += (b >= 'A' && b <= 'Z') ? char(b - 'A' + 'a') : b;
        ++i;
        continue;
      }
    }
    s += (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : char(c);
  }
  return s;
}

std::string mascarar_email(std::string_view email) {
  auto arroba = email.find('@');
  // No '@', or nothing before it, gives only "***".
  if (arroba == std::string_view::npos || arroba == 0) return "***";
  std::string_view local = email.substr(0, arroba);
  std::string s;
  s += local[0];
  s += "***";
  // A local part of one or two characters keeps only its first: "ab@x" becomes "a***@x"; the
  // domain is always kept whole.
  if (local.size() > 2) s += local.back();
  s += email.substr(arroba);
  return s;
}

bool json_fundo_demais(std::string_view texto, int limite) {
  int nivel = 0;
  bool em_texto = false, escape = false;
  for (char c : texto) {
    // Inside a string, backslash escapes are followed so that \" does not end it.
    if (em_texto) {
      if (escape)
        escape = false;
      else if (c == '\\')
        escape = true;
      else if (c == '"')
        em_texto = false;
    } else if (c == '"') {
      em_texto = true;
    } else if (c == '[' || c == '{') {
      // Returns as soon as depth exceeds limite: with limite 2, "[[[" stops at the third bracket;
      // the text is not otherwise validated.
      if (++nivel > limite) return true;
    } else if (c == ']' || c == '}') {
      --nivel;
    }
  }
  return false;
}

}  // namespace servico
