// The update manifest reader: an offer is only ever a strictly newer version
// with an absolute https package address; version comparison is a total order.
#include "fuzz.hpp"
#include "vorta/atualizador.hpp"

using namespace velunda;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* d, std::size_t n) {
  const auto v = fuzz::partes(fuzz::texto(d, n), 3);
  const std::string atual = v[1].empty() ? "0.2.1" : v[1];
  const auto r = vorta::lerManifesto(v[0], atual, "linux-x86_64", "https://localhost:8532/download/latest.json");
  if (r.ok() && r.valor()) {
    const auto& l = *r.valor();
    const auto nova = vorta::lerVersao(l.versao);
    const auto corrente = vorta::lerVersao(atual);
    EXIGIR(nova && corrente && vorta::compararVersoes(*nova, *corrente) > 0);
    EXIGIR(l.url.starts_with("https://") && l.url.size() > 8);
    for (unsigned char c : l.url) EXIGIR(c > 0x20 && c != 0x7f);
  } else if (!r.ok()) {
    EXIGIR(!r.causa().empty());
  }

  // Versions: reflexive, antisymmetric, and a build suffix changes nothing.
  const auto a = vorta::lerVersao(v[1]), b = vorta::lerVersao(v[2]);
  if (a) {
    EXIGIR(vorta::compararVersoes(*a, *a) == 0);
    if (v[1].find('+') == std::string::npos) {
      const auto a2 = vorta::lerVersao(v[1] + "+build.1");
      EXIGIR(a2 && vorta::compararVersoes(*a, *a2) == 0);
    }
  }
  if (a && b) {
    const int ab = vorta::compararVersoes(*a, *b), ba = vorta::compararVersoes(*b, *a);
    EXIGIR(ab >= -1 && ab <= 1 && ab == -ba);
  }
  return 0;
}
