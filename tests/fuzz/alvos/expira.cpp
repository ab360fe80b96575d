// The access-token expiry reader against the C library's own calendar: the
// same texts are read, to the same second, and "expiring" is exactly the
// 20-second margin.
#include "fuzz.hpp"
#include "sessao/sessao.hpp"

#include <ctime>

using namespace velunda;

namespace {

std::optional<std::int64_t> oraculo(std::string_view t) {
  if (t.size() < 20 || t.back() != 'Z') return std::nullopt;
  const char* forma = "dddd-dd-ddTdd:dd:dd";
  for (int i = 0; i < 19; ++i) {
    if (forma[i] == 'd' ? !(t[i] >= '0' && t[i] <= '9') : t[i] != forma[i]) return std::nullopt;
  }
  auto n = [&](int i, int k) {
    int v = 0;
    for (int j = i; j < i + k; ++j) v = v * 10 + (t[j] - '0');
    return v;
  };
  std::tm tm{};
  tm.tm_year = n(0, 4) - 1900;
  tm.tm_mon = n(5, 2) - 1;
  tm.tm_mday = n(8, 2);
  tm.tm_hour = n(11, 2);
  tm.tm_min = n(14, 2);
  tm.tm_sec = n(17, 2);
  if (tm.tm_mon < 0 || tm.tm_mon > 11 || tm.tm_mday < 1 || tm.tm_mday > 31 || tm.tm_hour > 23 || tm.tm_min > 59 ||
      tm.tm_sec > 60)
    return std::nullopt;
  return static_cast<std::int64_t>(timegm(&tm));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* d, std::size_t n) {
  if (n < 8) return 0;
  std::int64_t agora = 0;
  for (int i = 0; i < 8; ++i) agora = (agora << 8) | d[i];
  agora %= 400'000'000'000LL;  // within the years the reader can write
  const std::string_view t = fuzz::texto(d + 8, n - 8);

  const auto lido = sessao::instanteUtc(t);
  const auto esperado = oraculo(t);
  EXIGIR(lido == esperado);
  EXIGIR(sessao::expirando(t, agora) == (lido && agora + 20 >= *lido));
  return 0;
}
