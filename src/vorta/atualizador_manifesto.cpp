// Semantic versions and the update manifest.
#include "vorta/atualizador.hpp"
#include "vorta/json.hpp"
#include "vorta/url.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <charconv>

namespace velunda::vorta {

namespace {

// True only for a non-empty run of digits, so an empty identifier never counts as numeric.
bool soDigitos(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isdigit(c); });
}

// Parses a strict unsigned decimal: "0" and "42" pass, while "01", "", "4a" and anything past the
// 64-bit range (from_chars reports it out of range) give nullopt.
std::optional<std::uint64_t> numero(std::string_view s) {
  if (!soDigitos(s) || (s.size() > 1 && s[0] == '0')) return std::nullopt;
  std::uint64_t v = 0;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || p != s.data() + s.size()) return std::nullopt;
  return v;
}

// Identifiers may hold only letters, digits and '-' and must not be empty, so "1.0.0-" or
// "1.0.0-a..b" fail.
bool identificadorValido(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isalnum(c) || c == '-'; });
}

// Keeps empty pieces: "a..b" gives "a", "", "b", and "" gives a single empty piece, which the
// callers then reject.
std::vector<std::string_view> separar(std::string_view s, char sep) {
  std::vector<std::string_view> v;
  for (;;) {
    auto p = s.find(sep);
    v.push_back(s.substr(0, p));
    if (p == std::string_view::npos) return v;
    s.remove_prefix(p + 1);
  }
}

// Resolves `ref` against `base`; only https results are kept.
std::optional<std::string> resolverHttps(std::string_view base, const std::string& ref) {
  std::optional<Url> alvo;
  // With no base the reference must itself be a complete URL; otherwise it is resolved against the
  // base, and an unparseable base leaves no target.
  if (base.empty()) {
    alvo = Url::analisar(ref);
  } else if (auto b = Url::analisar(base)) {
    alvo = b->resolver(ref);
  }
  if (!alvo || alvo->esquema() != "https") return std::nullopt;
  return alvo->texto();
}

}  // namespace

// Reads "v1.2.3-rc.1+b.5" as 1.2.3 with pre-release rc, 1. Metadata after '+' is cut off first, so
// a hyphen inside it is not taken as a pre-release. That metadata is only checked and then
// dropped, so it plays no part in comparison.
std::optional<VersaoSemantica> lerVersao(std::string_view t) {
  if (!t.empty() && (t[0] == 'v' || t[0] == 'V')) t.remove_prefix(1);
  if (auto mais = t.find('+'); mais != std::string_view::npos) {
    for (auto id : separar(t.substr(mais + 1), '.'))
      if (!identificadorValido(id)) return std::nullopt;
    t = t.substr(0, mais);
  }
  VersaoSemantica v;
  if (auto hifen = t.find('-'); hifen != std::string_view::npos) {
    for (auto id : separar(t.substr(hifen + 1), '.')) {
      // Digit-only identifiers with a leading zero, such as "01", are refused. This keeps the
      // length-then-text comparison in compararVersoes equal to numeric order.
      if (!identificadorValido(id) || (soDigitos(id) && !numero(id))) return std::nullopt;
      v.previa.emplace_back(id);
    }
    t = t.substr(0, hifen);
  }
  auto partes = separar(t, '.');
  if (partes.size() != 3) return std::nullopt;
  auto a = numero(partes[0]), b = numero(partes[1]), c = numero(partes[2]);
  if (!a || !b || !c) return std::nullopt;
  v.maior = *a;
  v.menor = *b;
  v.correcao = *c;
  return v;
}

// Returns -1, 0 or 1. It compares major, minor and patch numerically, then the pre-release
// identifiers one by one.
int compararVersoes(const VersaoSemantica& a, const VersaoSemantica& b) {
  auto cmp = [](auto x, auto y) { return x < y ? -1 : (x > y ? 1 : 0); };
  if (int r = cmp(a.maior, b.maior)) return r;
  if (int r = cmp(a.menor, b.menor)) return r;
  if (int r = cmp(a.correcao, b.correcao)) return r;
  // A pre-release precedes its release.
  if (a.previa.empty() || b.previa.empty()) return cmp(a.previa.empty(), b.previa.empty());
  for (size_t i = 0; i < std::min(a.previa.size(), b.previa.size()); ++i) {
    const auto &x = a.previa[i], &y = b.previa[i];
    const bool nx = soDigitos(x), ny = soDigitos(y);
    int r;
    // With no leading zeros the longer digit string is the larger number, so "10" beats "9" on
    // size before any text comparison.
    if (nx && ny)
      r = cmp(x.size(), y.size()) ? cmp(x.size(), y.size()) : x.compare(y);
    else if (nx != ny)
      r = nx ? -1 : 1;  // numeric identifiers rank below alphanumeric ones
    else
      r = x.compare(y);
    if (r) return r < 0 ? -1 : 1;
  }
  // When every shared identifier is equal, the longer list ranks higher: 1.0.0-a.1 follows
  // 1.0.0-a.
  return cmp(a.previa.size(), b.previa.size());
}

// "linux-" plus the architecture chosen at compile time, e.g. "linux-x86_64"; other targets yield
// "linux-desconhecida".
std::string plataformaAtual() {
#if defined(__x86_64__)
  const char* arch = "x86_64";
#elif defined(__aarch64__)
  const char* arch = "aarch64";
#elif defined(__i386__)
  const char* arch = "i686";
#else
  const char* arch = "desconhecida";
#endif
  return std::string("linux-") + arch;
}

// Three outcomes: Falha for a malformed manifest or an unreadable current version, an empty
// optional when there is nothing to install, or a Lancamento holding the manifest version, the
// https package address and the signature text.
Ou<std::optional<Lancamento>> lerManifesto(std::string_view texto, std::string_view versaoAtual,
                                           std::string_view plataforma, std::string_view base) {
  using nlohmann::json;
  const json m = lerJson<json>(texto);
  if (m.is_discarded() || !m.is_object()) return Falha{"manifesto ilegível"};

  const auto versao = m.find("version");
  if (versao == m.end() || !versao->is_string()) return Falha{"manifesto sem versão"};
  const auto nova = lerVersao(versao->get_ref<const std::string&>());
  if (!nova) return Falha{"versão inválida no manifesto"};
  const auto atual = lerVersao(versaoAtual);
  if (!atual) return Falha{"versão do programa inválida"};
  // Versions are compared before the platform table is read, so a manifest that is not newer
  // yields no release even if its platform part is malformed.
  if (compararVersoes(*nova, *atual) <= 0) return std::optional<Lancamento>{};

  const auto plataformas = m.find("platforms");
  if (plataformas == m.end() || !plataformas->is_object()) return Falha{"manifesto sem plataformas"};
  const auto p = plataformas->find(std::string(plataforma));
  if (p == plataformas->end()) return std::optional<Lancamento>{};  // nothing for this platform
  if (!p->is_object()) return Falha{"manifesto inválido para esta plataforma"};
  const auto url = p->find("url");
  const auto assinatura = p->find("signature");
  if (url == p->end() || !url->is_string() || assinatura == p->end() || !assinatura->is_string())
    return Falha{"manifesto sem endereço ou assinatura do pacote"};
  // The package URL may be relative to base. A non-https result is a failure, not an empty answer.
  auto endereco = resolverHttps(base, url->get<std::string>());
  if (!endereco) return Falha{"endereço do pacote inválido no manifesto"};
  return std::optional<Lancamento>(Lancamento{versao->get<std::string>(), *endereco, assinatura->get<std::string>()});
}

}  // namespace velunda::vorta
