/*
 * Converts between civil dates, day counts and UTC seconds, and measures deadlines in business
 * minutes. A Calendario holds the working weekdays, a daily window and the holiday sources. Every
 * count shifts UTC instants by deslocamentoMin into local seconds, walks whole local days, keeps
 * only those ehDiaUtil accepts, and clips each one to the window. Holidays come from listed extra
 * dates plus regional rules; the regional rules are rebuilt once per year and cached in the
 * mutable members, so const queries fill that cache as they go. The pause-aware count and
 * diasUteis are both built on the plain minutosUteis.
 */
#include "dominio/calendario.hpp"

#include <algorithm>
#include <cstdio>

#include <velunda/dias.hpp>

namespace servico::dominio {

namespace {
constexpr std::int64_t kDia = 86400;

// Rounds towards minus infinity, unlike plain division. floorDiv(-1, 86400) gives -1 where -1 /
// 86400 gives 0, so an instant just before midnight of day 0 lands on the previous day.
std::int64_t floorDiv(std::int64_t a, std::int64_t b) {
  std::int64_t q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

// Gregorian Easter (anonymous algorithm).
std::int64_t pascoa(int ano) {
  int a = ano % 19, b = ano / 100, c = ano % 100, d = b / 4, e = b % 4;
  int f = (b + 8) / 25, g = (b - f + 1) / 3, h = (19 * a + b - d - g + 15) % 30;
  int i = c / 4, k = c % 4, l = (32 + 2 * e + 2 * i - h - k) % 7;
  int m = (a + 11 * h + 22 * l) / 451;
  int mes = (h + l - 7 * m + 114) / 31, dia = ((h + l - 7 * m + 114) % 31) + 1;
  return diasDeData(ano, mes, dia);
}
}  // namespace

// Thin wrappers that pass the int fields to and from the date library's unsigned types.
std::int64_t diasDeData(int ano, int mes, int dia) {
  return velunda::diasDesdeEpoca(ano, static_cast<unsigned>(mes), static_cast<unsigned>(dia));
}

void dataDeDias(std::int64_t dias, int& ano, int& mes, int& dia) {
  const auto d = velunda::dataDeDias(dias);
  ano = static_cast<int>(d.ano);
  mes = static_cast<int>(d.mes);
  dia = static_cast<int>(d.dia);
}

// The inner % can be negative for days before the epoch, and adding 7 before the second % brings
// it back into 0..6. For example, day -1 gives ((2 % 7) + 7) % 7 + 1 = 3, which is Wednesday.
int diaDaSemana(std::int64_t dias) {
  // 1970-01-01 was a Thursday (ISO 4).
  return static_cast<int>(((dias + 3) % 7 + 7) % 7) + 1;
}

std::string textoData(std::int64_t dias) {
  int a, m, d;
  dataDeDias(dias, a, m, d);
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", a, m, d);
  return buf;
}

// Needs exactly ten characters with nothing trailing, and the date must survive the round trip
// through the day count. A day the conversion would move to another date is therefore refused even
// though it passed the 1..31 check.
std::optional<std::int64_t> lerData(const std::string& t) {
  int a, m, d;
  char resto;
  if (t.size() != 10 || std::sscanf(t.c_str(), "%4d-%2d-%2d%c", &a, &m, &d, &resto) != 3) return std::nullopt;
  if (m < 1 || m > 12 || d < 1 || d > 31) return std::nullopt;
  const auto dias = diasDeData(a, m, d);
  int a2, m2, d2;
  dataDeDias(dias, a2, m2, d2);
  if (a2 != a || m2 != m || d2 != d) return std::nullopt;
  return dias;
}

// Accepts only two digits, a colon and two digits. For example, "08:30" gives 510, while "24:00",
// "8:30" and "08:60" give nullopt.
std::optional<int> lerHora(const std::string& t) {
  if (t.size() != 5 || t[2] != ':') return std::nullopt;
  for (int i : {0, 1, 3, 4})
    if (t[i] < '0' || t[i] > '9') return std::nullopt;
  const int h = (t[0] - '0') * 10 + (t[1] - '0');
  const int m = (t[3] - '0') * 10 + (t[4] - '0');
  if (h > 23 || m > 59) return std::nullopt;
  return h * 60 + m;
}

// Hours wrap modulo 24, so the 1440 that janela uses for an end of "23:59" prints as "00:00".
std::string textoHora(int minutos) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "%02d:%02d", minutos / 60 % 24, minutos % 60);
  return buf;
}

// Regions add up. The set merges a day listed by more than one region, and unknown region codes
// add nothing. The Easter-based days are offsets from p, so they move with the year.
std::set<std::int64_t> feriadosDoAno(int ano, const std::vector<std::string>& regioes) {
  std::set<std::int64_t> r;
  auto fixo = [&](int m, int d) { r.insert(diasDeData(ano, m, d)); };
  const auto p = pascoa(ano);
  for (const auto& reg : regioes) {
    if (reg == "BR") {
      fixo(1, 1);                     // Confraternização Universal
      r.insert(p - 2);                // Sexta-feira Santa
      fixo(4, 21);                    // Tiradentes
      fixo(5, 1);                     // Dia do Trabalho
      fixo(9, 7);                     // Independência
      fixo(10, 12);                   // Nossa Senhora Aparecida
      fixo(11, 2);                    // Finados
      fixo(11, 15);                   // Proclamação da República
      if (ano >= 2024) fixo(11, 20);  // Consciência Negra
      fixo(12, 25);                   // Natal
    } else if (reg == "BR-BA") {
      fixo(7, 2);  // Independência da Bahia
    } else if (reg == "BR-BA-SSA") {
      fixo(6, 24);  // São João
      fixo(12, 8);  // Nossa Senhora da Conceição da Praia
    } else if (reg == "BR-FACULTATIVOS") {
      r.insert(p - 48);  // Carnaval (segunda)
      r.insert(p - 47);  // Carnaval (terça)
      r.insert(p + 60);  // Corpus Christi
    }
  }
  return r;
}

// Anything that is not an object yields the defaults. Weekday entries outside 1..7 or not integers
// are dropped, and the rest are sorted and deduplicated. An array with no valid entry therefore
// leaves diasSemana empty, and every count then gives 0. A present regions array, even an empty
// one, replaces the default regions. Bad hours and unreadable extra dates are ignored one by one.
Calendario Calendario::deJson(const ::servico::json& j) {
  Calendario c;
  if (!j.is_object()) return c;
  auto it0 = j.find("diasSemana");
  if (it0 == j.end()) it0 = j.find("dias");
  if (auto it = it0; it != j.end() && it->is_array()) {
    std::vector<int> dias;
    for (const auto& d : *it)
      if (d.is_number_integer() && d.get<int>() >= 1 && d.get<int>() <= 7) dias.push_back(d.get<int>());
    std::sort(dias.begin(), dias.end());
    dias.erase(std::unique(dias.begin(), dias.end()), dias.end());
    c.diasSemana = dias;
  }
  if (auto it = j.find("inicio"); it != j.end() && it->is_string() && lerHora(it->get<std::string>()))
    c.inicio = it->get<std::string>();
  if (auto it = j.find("fim"); it != j.end() && it->is_string() && lerHora(it->get<std::string>()))
    c.fim = it->get<std::string>();
  if (auto it = j.find("feriadosRegioes"); it != j.end() && it->is_array()) {
    c.feriadosRegioes.clear();
    for (const auto& r : *it)
      if (r.is_string()) c.feriadosRegioes.push_back(r.get<std::string>());
  }
  if (auto it = j.find("feriados"); it != j.end() && it->is_array())
    for (const auto& d : *it)
      if (d.is_string())
        if (auto dia = lerData(d.get<std::string>())) c.feriadosExtras.insert(*dia);
  return c;
}

::servico::json Calendario::json() const {
  // Writes the weekdays, the window and the regions. The extra dates in feriadosExtras are not
  // part of this form.
  return {{"diasSemana", diasSemana}, {"inicio", inicio}, {"fim", fim}, {"feriadosRegioes", feriadosRegioes}};
}

// Sorts a copy so the stored order does not matter. All seven days count as "24x7" only with the
// 00:00–23:59 window; otherwise they give "".
std::string Calendario::modo() const {
  std::vector<int> d = diasSemana;
  std::sort(d.begin(), d.end());
  if (d == std::vector<int>{1, 2, 3, 4, 5, 6, 7}) return (inicio == "00:00" && fim == "23:59") ? "24x7" : "";
  if (d == std::vector<int>{1, 2, 3, 4, 5}) return "comercial";
  if (d == std::vector<int>{1, 2, 3, 4, 5, 6}) return "estendido";
  return "";
}

// Unreadable hours fall back to 08:00–18:00. An end of 23:59 becomes 1440, so the last minute of
// the day counts. An end before the start collapses the window to zero length, which makes every
// count 0.
std::pair<int, int> Calendario::janela() const {
  const int abre = lerHora(inicio).value_or(8 * 60);
  int fecha = lerHora(fim).value_or(18 * 60);
  if (fecha == 23 * 60 + 59) fecha = 24 * 60;
  if (fecha < abre) fecha = abre;
  return {abre, fecha};
}

// Extra dates are checked first, so they count even when no region is set. The regional set is
// rebuilt whenever the year differs from the cached one; anoCache_ starts at 0, so the first call
// fills it.
bool Calendario::ehFeriado(std::int64_t dias) const {
  if (feriadosExtras.count(dias)) return true;
  if (feriadosRegioes.empty()) return false;
  int a, m, d;
  dataDeDias(dias, a, m, d);
  if (a != anoCache_) {
    feriadosCache_ = feriadosDoAno(a, feriadosRegioes);
    anoCache_ = a;
  }
  return feriadosCache_.count(dias) > 0;
}

bool Calendario::ehDiaUtil(std::int64_t dias) const {
  const int dow = diaDaSemana(dias);
  if (std::find(diasSemana.begin(), diasSemana.end(), dow) == diasSemana.end()) return false;
  return !ehFeriado(dias);
}

// Walks each local day that overlaps the span and sums its window clipped to [lde, late), dividing
// only the final total by 60. For example, with the 08:00–18:00 window, from Monday 17:30 to
// Tuesday 09:00 local gives 1800 + 3600 seconds, so 90 minutes.
std::int64_t Calendario::minutosUteis(Instante de, Instante ate) const {
  if (ate <= de || diasSemana.empty()) return 0;
  const auto [abre, fecha] = janela();
  if (fecha <= abre) return 0;
  const std::int64_t off = static_cast<std::int64_t>(deslocamentoMin) * 60;
  const std::int64_t lde = de + off, late = ate + off;  // local seconds
  std::int64_t segundos = 0;
  for (std::int64_t dia = floorDiv(lde, kDia); dia * kDia < late; ++dia) {
    if (!ehDiaUtil(dia)) continue;
    const std::int64_t a = std::max(lde, dia * kDia + abre * 60);
    const std::int64_t b = std::min(late, dia * kDia + fecha * 60);
    if (b > a) segundos += b - a;
  }
  return segundos / 60;
}

// For example, pauses [10:00, 11:00) and [10:30, 12:00) merge into [10:00, 12:00), so the shared
// half hour is taken out once. A pause outside [de, ate) is dropped by the clip.
std::int64_t Calendario::minutosUteis(Instante de, Instante ate, const std::vector<Intervalo>& pausas) const {
  if (ate <= de) return 0;
  // Clip and merge the pauses so overlapping ones are not subtracted twice.
  std::vector<Intervalo> p;
  for (const auto& i : pausas) {
    const Instante a = std::max(i.de, de), b = std::min(i.ate, ate);
    if (b > a) p.push_back({a, b});
  }
  std::sort(p.begin(), p.end(), [](const Intervalo& x, const Intervalo& y) { return x.de < y.de; });
  std::vector<Intervalo> u;
  for (const auto& i : p) {
    if (!u.empty() && i.de <= u.back().ate)
      u.back().ate = std::max(u.back().ate, i.ate);
    else
      u.push_back(i);
  }
  // Count the running stretches between pauses, so truncation matches the
  // whole-span count when there are none.
  std::int64_t total = 0;
  // Each stretch is counted on its own and truncated to whole minutes, so a total with pauses can
  // be slightly lower than the same business time counted in one span.
  Instante cursor = de;
  for (const auto& i : u) {
    total += minutosUteis(cursor, i.de);
    cursor = i.ate;
  }
  total += minutosUteis(cursor, ate);
  return total;
}

// Works in local seconds and converts back by subtracting off. When the remaining seconds fit
// inside a day's clipped window, the answer lies there. For example, 90 minutes from Monday 17:30
// with 08:00–18:00 uses 30 minutes on Monday and ends Tuesday at 09:00 local. A zero window, no
// weekdays, a non-positive amount or no room within the cap all return `de` unchanged.
Instante Calendario::somarMinutosUteis(Instante de, std::int64_t minutos) const {
  if (minutos <= 0) return de;
  const auto [abre, fecha] = janela();
  if (diasSemana.empty() || fecha <= abre) return de;
  const std::int64_t off = static_cast<std::int64_t>(deslocamentoMin) * 60;
  const std::int64_t lde = de + off;
  std::int64_t resta = minutos * 60;
  // Bounded walk: a calendar with business days always finds room within a
  // few weeks per working day needed; 40 years is a safe cap.
  for (std::int64_t dia = floorDiv(lde, kDia), fimBusca = dia + 366 * 40; dia < fimBusca; ++dia) {
    if (!ehDiaUtil(dia)) continue;
    const std::int64_t a = std::max(lde, dia * kDia + abre * 60);
    const std::int64_t b = dia * kDia + fecha * 60;
    if (b <= a) continue;
    if (b - a >= resta) return a + resta - off;
    resta -= b - a;
  }
  return de;
}

// The divisor is the window length. For example, 08:00–18:00 gives 600 minutes per day, so 1200
// business minutes count as 2.0 days. A zero window gives 0.
double Calendario::diasUteis(Instante de, Instante ate) const {
  const auto [abre, fecha] = janela();
  const int porDia = fecha - abre;
  if (porDia <= 0) return 0;
  return static_cast<double>(minutosUteis(de, ate)) / porDia;
}

}  // namespace servico::dominio
