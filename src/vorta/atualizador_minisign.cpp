// Minisign signatures checked with libsodium.
#include "vorta/atualizador.hpp"

#include <sodium.h>

#include <cstring>

namespace velunda::vorta {

namespace {

constexpr std::string_view kComentarioLivre = "untrusted comment:";
constexpr std::string_view kComentarioConfiavel = "trusted comment: ";

// sodium_init returns 0 or 1 on success and -1 on failure. The static runs it once and keeps that
// outcome for every later call.
bool iniciarSodium() {
  static const bool ok = sodium_init() >= 0;
  return ok;
}

// Decodes standard Base64 and skips whitespace. The buffer size texto.size()/4*3+3 bounds the
// output: 56 characters leave room for 45 bytes, enough for the 42-byte key line. If the decoder
// stops before the end, the whole input counts as invalid.
std::optional<std::string> base64(std::string_view texto) {
  std::string saida(texto.size() / 4 * 3 + 3, '\0');
  size_t n = 0;
  const char* fim = nullptr;
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(saida.data()), saida.size(), texto.data(), texto.size(),
                        " \t\r\n", &n, &fim, sodium_base64_VARIANT_ORIGINAL) != 0)
    return std::nullopt;
  if (fim != texto.data() + texto.size()) return std::nullopt;
  saida.resize(n);
  return saida;
}

// Strips one '\r' per line and keeps blank lines inside the text. Trailing blank lines are
// dropped, so a file ending in newlines counts only its real lines; empty input gives no lines.
std::vector<std::string_view> linhas(std::string_view t) {
  std::vector<std::string_view> v;
  while (!t.empty()) {
    auto p = t.find('\n');
    auto l = t.substr(0, p);
    if (!l.empty() && l.back() == '\r') l.remove_suffix(1);
    v.push_back(l);
    if (p == std::string_view::npos) break;
    t.remove_prefix(p + 1);
  }
  while (!v.empty() && v.back().empty()) v.pop_back();
  return v;
}

// Trims only spaces and tabs; line breaks are left for linhas.
std::string_view aparado(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// The key line: "Ed" + key id (8) + Ed25519 public key (32), in Base64.
std::optional<ChaveMinisign> linhaDeChave(std::string_view l) {
  // After decoding, bytes 0–1 hold "Ed", bytes 2–9 the key id and bytes 10–41 the public key; any
  // other length or prefix means no key.
  auto b = base64(aparado(l));
  if (!b || b->size() != 42 || b->compare(0, 2, "Ed") != 0) return std::nullopt;
  ChaveMinisign c;
  std::memcpy(c.id.data(), b->data() + 2, 8);
  std::memcpy(c.publica.data(), b->data() + 10, 32);
  return c;
}

std::optional<ChaveMinisign> arquivoDeChave(std::string_view texto) {
  auto ls = linhas(texto);
  // A key file is exactly two lines: the untrusted comment, then the key line.
  if (ls.size() == 2 && ls[0].substr(0, kComentarioLivre.size()) == kComentarioLivre) return linhaDeChave(ls[1]);
  return std::nullopt;
}

}  // namespace

// Tries three forms in this order: the two-line key file, the bare key line, and the whole key
// file in Base64. Blank input is reported as not configured.
Ou<ChaveMinisign> lerChaveMinisign(std::string_view texto) {
  texto = aparado(texto);
  if (texto.empty()) return Falha{"chave pública de atualização não configurada"};
  if (auto c = arquivoDeChave(texto)) return *c;
  if (auto c = linhaDeChave(texto)) return *c;
  if (auto b = base64(texto))
    if (auto c = arquivoDeChave(*b)) return *c;
  return Falha{"chave pública de atualização inválida"};
}

Ou<std::string> verificarMinisign(const ChaveMinisign& chave, std::string_view dados, std::string_view assinatura) {
  if (!iniciarSodium()) return Falha{"biblioteca de criptografia indisponível"};

  // Declared outside the branch because texto and the lines below are views into it, so it must
  // live until the function returns.
  std::string decodificada;
  std::string_view texto = aparado(assinatura);
  // Text that does not start with the untrusted comment is taken to be the whole signature file in
  // Base64.
  if (texto.substr(0, kComentarioLivre.size()) != kComentarioLivre) {
    auto b = base64(texto);
    if (!b) return Falha{"assinatura ilegível"};
    decodificada = std::move(*b);
    texto = decodificada;
  }
  auto ls = linhas(texto);
  // Expected lines, in order: untrusted comment, signature line, trusted comment, global
  // signature.
  if (ls.size() != 4 || ls[0].substr(0, kComentarioLivre.size()) != kComentarioLivre ||
      ls[2].substr(0, kComentarioConfiavel.size()) != kComentarioConfiavel)
    return Falha{"assinatura ilegível"};

  // Signature line: algorithm (2) + key id (8) + Ed25519 signature (64).
  auto linhaAss = base64(aparado(ls[1]));
  auto global = base64(aparado(ls[3]));
  if (!linhaAss || linhaAss->size() != 74 || !global || global->size() != crypto_sign_BYTES)
    return Falha{"assinatura ilegível"};

  // "Ed" signs the data itself, while "ED" signs the data's 64-byte BLAKE2b hash, which
  // crypto_generichash computes below.
  const std::string alg = linhaAss->substr(0, 2);
  if (alg != "Ed" && alg != "ED") return Falha{"assinatura com algoritmo desconhecido"};
  // The key id is checked before any cryptography, so a signature from another key fails with its
  // own message.
  if (std::memcmp(linhaAss->data() + 2, chave.id.data(), 8) != 0) return Falha{"assinatura feita com outra chave"};

  const auto* sig = reinterpret_cast<const unsigned char*>(linhaAss->data() + 10);
  std::array<unsigned char, crypto_generichash_BYTES_MAX> resumo{};
  const unsigned char* msg = reinterpret_cast<const unsigned char*>(dados.data());
  unsigned long long nMsg = dados.size();
  if (alg == "ED") {
    crypto_generichash(resumo.data(), resumo.size(), msg, nMsg, nullptr, 0);
    msg = resumo.data();
    nMsg = resumo.size();
  }
  if (crypto_sign_verify_detached(sig, msg, nMsg, chave.publica.data()) != 0)
    return Falha{"assinatura do pacote não confere"};

  // The global signature covers the signature and the trusted comment.
  std::string coberto(linhaAss->data() + 10, crypto_sign_BYTES);
  coberto.append(ls[2].substr(kComentarioConfiavel.size()));
  // Both signatures must verify. Only then is the trusted comment, minus its prefix, handed back.
  if (crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(global->data()),
                                  reinterpret_cast<const unsigned char*>(coberto.data()), coberto.size(),
                                  chave.publica.data()) != 0)
    return Falha{"comentário confiável da assinatura não confere"};
  return std::string(ls[2].substr(kComentarioConfiavel.size()));
}

// The trusted comment's first word must be "velunda", and the second is read as a version:
// "velunda 1.4.0 extra" gives 1.4.0, while an empty comment gives nullopt.
std::optional<VersaoSemantica> versaoAssinada(std::string_view comentario) {
  constexpr std::string_view kProduto = "velunda";
  auto palavra = [&]() {
    while (!comentario.empty() && (comentario.front() == ' ' || comentario.front() == '\t'))
      comentario.remove_prefix(1);
    const auto fim = comentario.find_first_of(" \t");
    const std::string_view p = comentario.substr(0, fim);
    comentario.remove_prefix(p.size());
    return p;
  };
  if (palavra() != kProduto) return std::nullopt;
  return lerVersao(palavra());
}

}  // namespace velunda::vorta
