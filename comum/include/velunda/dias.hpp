// Civil dates as day numbers (days since 1970-01-01, proleptic Gregorian), for
// the host and the service alike. Howard Hinnant's days_from_civil and
// civil_from_days: exact for every date, negative years included.
#pragma once
#include <cstdint>

namespace velunda {

constexpr std::int64_t diasDesdeEpoca(std::int64_t ano, unsigned mes, unsigned dia) {
  ano -= mes <= 2;
  const std::int64_t era = (ano >= 0 ? ano : ano - 399) / 400;
  const unsigned aoe = static_cast<unsigned>(ano - era * 400);
  const unsigned doy = (153 * (mes > 2 ? mes - 3 : mes + 9) + 2) / 5 + dia - 1;
  const unsigned doe = aoe * 365 + aoe / 4 - aoe / 100 + doy;
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

struct DataCivil {
  std::int64_t ano;
  unsigned mes, dia;
};

constexpr DataCivil dataDeDias(std::int64_t dias) {
  dias += 719468;
  const std::int64_t era = (dias >= 0 ? dias : dias - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(dias - era * 146097);
  const unsigned aoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * aoe + aoe / 4 - aoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  const unsigned dia = doy - (153 * mp + 2) / 5 + 1;
  const unsigned mes = mp < 10 ? mp + 3 : mp - 9;
  return {static_cast<std::int64_t>(aoe) + era * 400 + (mes <= 2), mes, dia};
}

static_assert(diasDesdeEpoca(1970, 1, 1) == 0);
static_assert(diasDesdeEpoca(2000, 3, 1) == 11017);
static_assert(dataDeDias(-1).ano == 1969 && dataDeDias(-1).mes == 12 && dataDeDias(-1).dia == 31);

}  // namespace velunda
