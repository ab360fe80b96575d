/*
 * Keeps workspace secrets encrypted with XChaCha20-Poly1305 under a 32-byte key that is read from,
 * or on first use created in, a file in the data folder. A stored value is "v1:" plus base64 of
 * nonce, ciphertext and tag. The workspace id and secret name are bound in as associated data, so
 * a value only decrypts under the row it was written for. impressao derives a separate BLAKE2b key
 * from the same file and caches it per folder. cifrar_antigos rewrites rows that still lack the
 * "v1:" prefix.
 */
#include "nucleo/segredos.hpp"

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <map>
#include <mutex>
#include <stdexcept>
#include <vector>

namespace servico::segredos {

namespace {

constexpr const char* kPrefixo = "v1:";
using Chave = std::array<unsigned char, crypto_aead_xchacha20poly1305_ietf_KEYBYTES>;

// The static runs sodium_init once per process; a failure result is kept and rethrown on every
// later call.
void iniciar_sodium() {
  static const int r = sodium_init();
  if (r < 0) throw std::runtime_error("libsodium não iniciou");
}

// Loops over short reads and retries on EINTR. End of file before n bytes, or any other error,
// returns false.
bool ler_tudo(int fd, unsigned char* p, size_t n) {
  while (n > 0) {
    ssize_t k = ::read(fd, p, n);
    if (k < 0 && errno == EINTR) continue;
    if (k <= 0) return false;
    p += k;
    n -= static_cast<size_t>(k);
  }
  return true;
}

bool escrever_tudo(int fd, const unsigned char* p, size_t n) {
  while (n > 0) {
    ssize_t k = ::write(fd, p, n);
    if (k < 0 && errno == EINTR) continue;
    if (k <= 0) return false;
    p += k;
    n -= static_cast<size_t>(k);
  }
  return true;
}

// Reads the key file, creating it (0600, exclusive) on first use.
Chave chave_da_pasta(const std::string& pasta) {
  iniciar_sodium();
  const std::string arq = arquivo_chave(pasta);
  Chave k{};
  // There are two attempts: if the exclusive create loses a race with another creator (EEXIST),
  // the second pass reads the file that creator wrote.
  for (int tentativa = 0; tentativa < 2; ++tentativa) {
    // O_NOFOLLOW makes a symbolic link fail to open, and any failure other than ENOENT throws
    // below.
    int fd = ::open(arq.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0) {
      struct stat st {};
      // The file must be a regular file of exactly the key size, so a truncated or padded file
      // throws instead of yielding a wrong key.
      const bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size == static_cast<off_t>(k.size()) &&
                      ler_tudo(fd, k.data(), k.size());
      // Only the service's user reads it, whatever the umask was when it was copied here.
      if (ok && (st.st_mode & 077) != 0) ::fchmod(fd, 0600);
      ::close(fd);
      if (!ok) throw std::runtime_error("o arquivo da chave dos segredos está corrompido");
      return k;
    }
    if (errno != ENOENT) throw std::runtime_error("não consegui abrir o arquivo da chave dos segredos");
    fd = ::open(arq.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
      if (errno == EEXIST) continue;  // made by someone else meanwhile: read it
      throw std::runtime_error("não consegui criar o arquivo da chave dos segredos");
    }
    crypto_aead_xchacha20poly1305_ietf_keygen(k.data());
    const bool ok = escrever_tudo(fd, k.data(), k.size()) && ::fsync(fd) == 0;
    ::close(fd);
    // A partly written file is removed, so the next call creates it again rather than finding a
    // corrupt one.
    if (!ok) {
      ::unlink(arq.c_str());
      throw std::runtime_error("não consegui gravar o arquivo da chave dos segredos");
    }
    return k;
  }
  throw std::runtime_error("não consegui ler o arquivo da chave dos segredos");
}

// The ciphertext is bound to its row: a value copied to another workspace or
// name does not decrypt.
std::string dados_associados(int64_t espaco_id, const std::string& nome) {
  return std::to_string(espaco_id) + ":" + nome;
}

std::string cifrar(const Chave& k, int64_t espaco_id, const std::string& nome, const std::string& valor) {
  const std::string ad = dados_associados(espaco_id, nome);
  // The output is the nonce followed by ciphertext and tag. A 10-byte value needs 24 + 10 + 16 =
  // 50 bytes, which base64 turns into 68 characters, or 71 with the prefix.
  std::vector<unsigned char> saida(crypto_aead_xchacha20poly1305_ietf_NPUBBYTES + valor.size() +
                                   crypto_aead_xchacha20poly1305_ietf_ABYTES);
  unsigned char* nonce = saida.data();
  randombytes_buf(nonce, crypto_aead_xchacha20poly1305_ietf_NPUBBYTES);
  unsigned long long n = 0;
  crypto_aead_xchacha20poly1305_ietf_encrypt(
      nonce + crypto_aead_xchacha20poly1305_ietf_NPUBBYTES, &n, reinterpret_cast<const unsigned char*>(valor.data()),
      valor.size(), reinterpret_cast<const unsigned char*>(ad.data()), ad.size(), nullptr, nonce, k.data());
  saida.resize(crypto_aead_xchacha20poly1305_ietf_NPUBBYTES + n);
  std::string b64(sodium_base64_ENCODED_LEN(saida.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(b64.data(), b64.size(), saida.data(), saida.size(), sodium_base64_VARIANT_ORIGINAL);
  // sodium_base64_ENCODED_LEN counts a terminating NUL; trimming to the C-string length drops it.
  b64.resize(std::char_traits<char>::length(b64.c_str()));
  return kPrefixo + b64;
}

std::optional<std::string> decifrar(const Chave& k, int64_t espaco_id, const std::string& nome,
                                    const std::string& guardado) {
  // These read as absent: values without the "v1:" prefix, bad base64, and anything shorter than
  // the 40 bytes of nonce and tag.
  if (guardado.rfind(kPrefixo, 0) != 0) return std::nullopt;
  const std::string b64 = guardado.substr(3);
  std::vector<unsigned char> bin(b64.size());
  size_t n = 0;
  if (sodium_base642bin(bin.data(), bin.size(), b64.data(), b64.size(), nullptr, &n, nullptr,
                        sodium_base64_VARIANT_ORIGINAL) != 0 ||
      n < crypto_aead_xchacha20poly1305_ietf_NPUBBYTES + crypto_aead_xchacha20poly1305_ietf_ABYTES)
    return std::nullopt;
  const std::string ad = dados_associados(espaco_id, nome);
  std::string valor(n - crypto_aead_xchacha20poly1305_ietf_NPUBBYTES - crypto_aead_xchacha20poly1305_ietf_ABYTES, '\0');
  unsigned long long m = 0;
  // Authentication fails, giving nullopt, when the key, the bytes, or the associated workspace id
  // and name differ from those cifrar used.
  if (crypto_aead_xchacha20poly1305_ietf_decrypt(
          reinterpret_cast<unsigned char*>(valor.data()), &m, nullptr,
          bin.data() + crypto_aead_xchacha20poly1305_ietf_NPUBBYTES, n - crypto_aead_xchacha20poly1305_ietf_NPUBBYTES,
          reinterpret_cast<const unsigned char*>(ad.data()), ad.size(), bin.data(), k.data()) != 0)
    return std::nullopt;
  valor.resize(m);
  return valor;
}

}  // namespace

std::string arquivo_chave(const std::string& pasta_dados) { return pasta_dados + "/segredos.chave"; }

std::string impressao(const std::string& pasta_dados, std::string_view dados) {
  // The derived key is read once per data folder; every write needs it.
  static std::mutex mu;
  // Derived subkeys are kept per data folder for the whole process; the master key is zeroed as
  // soon as the subkey exists.
  static std::map<std::string, std::array<unsigned char, crypto_generichash_KEYBYTES>> chaves;
  std::array<unsigned char, crypto_generichash_KEYBYTES> sub{};
  {
    std::lock_guard l(mu);
    auto it = chaves.find(pasta_dados);
    if (it == chaves.end()) {
      Chave k = chave_da_pasta(pasta_dados);
      static_assert(sizeof(Chave) == crypto_kdf_KEYBYTES);
      // The subkey uses id 1 under the context "impressa". Another id or context would give
      // different fingerprints, and fingerprints already stored would stop matching.
      crypto_kdf_derive_from_key(sub.data(), sub.size(), 1, "impressa", k.data());
      sodium_memzero(k.data(), k.size());
      it = chaves.emplace(pasta_dados, sub).first;
    }
    sub = it->second;
  }
  std::array<unsigned char, 32> h{};
  crypto_generichash(h.data(), h.size(), reinterpret_cast<const unsigned char*>(dados.data()), dados.size(), sub.data(),
                     sub.size());
  sodium_memzero(sub.data(), sub.size());
  // 32 bytes give 64 hex digits. The extra byte holds the NUL that sodium_bin2hex writes, and
  // pop_back removes it.
  std::string hex(h.size() * 2 + 1, '\0');
  sodium_bin2hex(hex.data(), hex.size(), h.data(), h.size());
  hex.pop_back();
  return "k1:" + hex;
}

std::string dica(const std::string& valor) {
  // Walk back over four UTF-8 code points.
  size_t i = valor.size();
  // Each pass steps back to the lead byte of one code point by skipping 10xxxxxx continuation
  // bytes. For "senha-é12" the hint is "…-é12". A shorter value comes back whole, so "ab" gives
  // "…ab" and an empty one just "…".
  for (int n = 0; n < 4 && i > 0; ++n) {
    --i;
    while (i > 0 && (static_cast<unsigned char>(valor[i]) & 0xC0) == 0x80) --i;
  }
  return "…" + valor.substr(i);
}

Estado estado(Banco& b, int64_t espaco_id, const std::string& nome) {
  auto q = b.sql("SELECT dica FROM segredos_espaco WHERE espaco_id = ? AND nome = ?");
  q.com(espaco_id, nome);
  // No row gives configurado false and an empty hint, without touching the key file.
  if (!q.passo()) return {};
  return {true, q.texto(0)};
}

void guardar(Banco& b, const std::string& pasta_dados, int64_t espaco_id, const std::string& nome,
             const std::string& valor) {
  // The key file is read on every call, and the hint is taken from the plain value.
  const std::string guardado = cifrar(chave_da_pasta(pasta_dados), espaco_id, nome, valor);
  b.executar(
      "INSERT INTO segredos_espaco (espaco_id, nome, valor, dica) VALUES (?, ?, ?, ?) "
      "ON CONFLICT (espaco_id, nome) DO UPDATE SET valor = excluded.valor, dica = excluded.dica",
      espaco_id, nome, guardado, dica(valor));
}

void apagar(Banco& b, int64_t espaco_id, const std::string& nome) {
  b.executar("DELETE FROM segredos_espaco WHERE espaco_id = ? AND nome = ?", espaco_id, nome);
}

std::optional<std::string> ler(Banco& b, const std::string& pasta_dados, int64_t espaco_id, const std::string& nome) {
  auto q = b.sql("SELECT valor FROM segredos_espaco WHERE espaco_id = ? AND nome = ?");
  q.com(espaco_id, nome);
  if (!q.passo()) return std::nullopt;
  const std::string guardado = q.texto(0);
  return decifrar(chave_da_pasta(pasta_dados), espaco_id, nome, guardado);
}

void cifrar_antigos(Banco& b, const std::string& pasta_dados) {
  struct Linha {
    int64_t espaco;
    std::string nome, valor;
  };
  std::vector<Linha> antigos;
  {
    // The select's scope closes before any row is rewritten, so no reading statement is still open
    // during the updates.
    auto q = b.sql("SELECT espaco_id, nome, valor FROM segredos_espaco WHERE valor NOT LIKE 'v1:%'");
    while (q.passo()) antigos.push_back({q.inteiro(0), q.texto(1), q.texto(2)});
  }
  if (antigos.empty()) return;
  // The plain text must not linger in free pages of the file.
  b.exec("PRAGMA secure_delete = ON");
  // Every row is re-stored through guardar, which upserts over the same (espaco_id, nome), inside
  // one write transaction.
  Transacao t(b, true);
  for (const auto& l : antigos) guardar(b, pasta_dados, l.espaco, l.nome, l.valor);
  t.confirmar();
  // Older copies of those pages may still sit in the write-ahead log.
  b.exec("PRAGMA wal_checkpoint(TRUNCATE)");
}

}  // namespace servico::segredos
