// The rule every build-time origin passes: an accepted text comes out as
// "https://host[:port]/" with an ASCII host and reads back to itself.
#include "fuzz.hpp"
#include "lib/origem.hpp"

#include <algorithm>

using namespace velunda;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* d, std::size_t n) {
  const std::string_view t = fuzz::texto(d, n);
  const auto o = origem::Origem::analisar(t);
  if (!o) return 0;
  const std::string s = o->texto();

  // What the raw text must already have been.
  EXIGIR(fuzz::minusculas(t.substr(0, 8)) == "https://");
  const std::string_view autoridade = t.substr(8, t.substr(8).find_first_of("/?#"));
  EXIGIR(!autoridade.empty() && autoridade.find_first_of("@\\") == std::string_view::npos);
  EXIGIR(t.find_first_of("?#") == std::string_view::npos);
  for (unsigned char c : t) EXIGIR(c > 0x20 && c != 0x7f);

  // What comes out.
  EXIGIR(s.starts_with("https://") && s.ends_with("/") && s.size() > 9);
  const std::string_view hostPorta = std::string_view(s).substr(8, s.size() - 9);
  EXIGIR(hostPorta.find('/') == std::string_view::npos);
  for (unsigned char c : hostPorta) EXIGIR(c < 0x80 && !(c >= 'A' && c <= 'Z'));
  if (!hostPorta.starts_with("[")) {
    const std::string_view host = hostPorta.substr(0, hostPorta.find(':'));
    EXIGIR(!host.empty());
    // No code point a URL host may not hold.
    for (unsigned char c : host)
      EXIGIR(c > 0x20 && c < 0x7f && std::string_view("#%/:<>?@[\\]^|").find(c) == std::string_view::npos);
  }
  EXIGIR(!s.ends_with(":443/"));
  EXIGIR(o->base() + "/" == s);
  const auto lida = origem::Origem::analisar(s);
  EXIGIR(lida && *lida == *o && lida->texto() == s);
  return 0;
}
