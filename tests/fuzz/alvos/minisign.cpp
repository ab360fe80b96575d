// The Minisign readers. Key texts: whatever reads as a key writes back, as its
// key line and as the two-line file, to the same key. Signatures: checked
// against a fixed key whose secret half was thrown away after signing one
// package, so no input but that package's bytes may ever verify.
#include "fuzz.hpp"
#include "vorta/atualizador.hpp"

#include <sodium.h>

using namespace velunda;

namespace {

constexpr std::string_view kChave = "RWSvJ76hlz5LwavnNBuDzEEIEVbPEbBnw4u4GLWWi1aKqdV/gcbNyqA+";
constexpr std::string_view kPacote = "pacote de teste\n";

std::string linhaDaChave(const vorta::ChaveMinisign& c) {
  unsigned char bruto[42] = {'E', 'd'};
  std::copy(c.id.begin(), c.id.end(), bruto + 2);
  std::copy(c.publica.begin(), c.publica.end(), bruto + 10);
  char b64[sodium_base64_ENCODED_LEN(42, sodium_base64_VARIANT_ORIGINAL)];
  sodium_bin2base64(b64, sizeof b64, bruto, sizeof bruto, sodium_base64_VARIANT_ORIGINAL);
  return b64;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* d, std::size_t n) {
  static const vorta::ChaveMinisign chave = vorta::lerChaveMinisign(kChave).valor();
  if (n == 0) return 0;
  const std::string_view t = fuzz::texto(d + 1, n - 1);

  if (d[0] % 2 == 0) {
    const auto c = vorta::lerChaveMinisign(t);
    if (!c.ok()) {
      EXIGIR(!c.causa().empty());
      return 0;
    }
    const std::string linha = linhaDaChave(c.valor());
    for (const std::string& forma : {linha, "untrusted comment: chave\n" + linha + "\n"}) {
      const auto de_novo = vorta::lerChaveMinisign(forma);
      EXIGIR(de_novo.ok() && de_novo.valor().id == c.valor().id && de_novo.valor().publica == c.valor().publica);
    }
    return 0;
  }

  const auto v = fuzz::partes(t, 2);
  const auto r = vorta::verificarMinisign(chave, v[0], v[1]);
  if (r.ok())
    EXIGIR(v[0] == kPacote);
  else
    EXIGIR(!r.causa().empty());
  return 0;
}
