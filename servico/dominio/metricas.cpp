/*
 * Computes the dashboard figures from a list of facts, all in the calendar's local time. Local day
 * numbers are derived from instants by shifting by the calendar's minute offset, and midnights are
 * mapped back the same way. The week start, month start and period bounds are built from them.
 * `figurasPainel` makes one pass over the facts, tallying them into counts, status totals,
 * per-week, per-path and per-sector compliance, and median inputs. It then turns those tallies
 * into percentages, medians and series. No storage is read, so the result depends only on the
 * arguments.
 */
#include "dominio/metricas.hpp"

#include <algorithm>
#include <cmath>
#include <map>

#include "dominio/fluxo.hpp"

namespace servico::dominio {

namespace {

constexpr std::int64_t kDia = 86400;

std::int64_t diaLocal(const Calendario& cal, Instante t) {
  const std::int64_t s = t + static_cast<std::int64_t>(cal.deslocamentoMin) * 60;
  // Floor division, so instants before the epoch land on the right day: s = -1 gives (-1 - 86400 +
  // 1) / 86400 = -1, where plain division would give 0.
  return s >= 0 ? s / kDia : (s - kDia + 1) / kDia;
}

Instante meiaNoite(const Calendario& cal, std::int64_t dia) {
  // This undoes the shift in `diaLocal`. With an offset of -180 minutes, day 0 starts at instant
  // 10800.
  return dia * kDia - static_cast<std::int64_t>(cal.deslocamentoMin) * 60;
}

// Rounded to the nearest whole percent, with null for no cases: 2 of 3 is 66.67, which gives 67.
json pct(int ok, int n) { return n ? json(static_cast<int>(std::lround(100.0 * ok / n))) : json(nullptr); }

// The middle value; of two middles, their mean.
template <typename T>
std::optional<double> mediana(std::vector<T> v) {
  // The vector is taken by value, so sorting leaves the caller's data untouched.
  if (v.empty()) return std::nullopt;
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  // For {1, 3, 5, 7}, the two middles 3 and 5 give 4.0.
  return n % 2 ? static_cast<double>(v[n / 2])
               : (static_cast<double>(v[n / 2 - 1]) + static_cast<double>(v[n / 2])) / 2.0;
}

}  // namespace

Instante inicioDaSemana(const Calendario& cal, Instante agora) {
  const std::int64_t dia = diaLocal(cal, agora);
  // `diaDaSemana` counts Monday as 1, so this steps back to that week's Monday.
  return meiaNoite(cal, dia - (diaDaSemana(dia) - 1));
}

Instante inicioDoMes(const Calendario& cal, Instante agora) {
  int a, m, d;
  dataDeDias(diaLocal(cal, agora), a, m, d);
  // Day 1 of the local month, at local midnight.
  return meiaNoite(cal, diasDeData(a, m, 1));
}

PeriodoPainel periodoPainel(const std::string& chave, const Calendario& cal, Instante agora) {
  PeriodoPainel p;
  if (chave == "semana") {
    p = {"semana", "na semana", inicioDaSemana(cal, agora), 0};
    p.anterior = p.desde - 7 * kDia;
  } else if (chave == "30d") {
    p = {"30d", "em 30 dias", agora - 30 * kDia, 0};
    p.anterior = p.desde - 30 * kDia;
  } else {
    p = {"mes", "no mês", inicioDoMes(cal, agora), 0};
    // The month start of the instant just before this month began, which handles any month length.
    // Any key other than `semana` or `30d` falls through to the month.
    p.anterior = inicioDoMes(cal, p.desde - 1);
  }
  return p;
}

json figurasPainel(const std::vector<FatoPainel>& fatos, const Calendario& cal, Instante agora,
                   const std::string& chave, int metaSla) {
  const PeriodoPainel per = periodoPainel(chave, cal, agora);
  const Instante semana0 = inicioDaSemana(cal, agora);
  const Instante mes0 = inicioDoMes(cal, agora);
  const std::int64_t hoje = diaLocal(cal, agora);

  int noPeriodo = 0, noMes = 0, naSemana = 0, semDono = 0;
  int porDia[7] = {0, 0, 0, 0, 0, 0, 0};
  json status = {{"triagem", 0}, {"fila", 0}, {"atendimento", 0}, {"aguardando", 0}, {"resolvidosNoPeriodo", 0}};
  int medidos = 0, noPrazo = 0, medidosAntes = 0, noPrazoAntes = 0;
  std::vector<std::int64_t> primeiras, solucoes;
  std::map<std::string, std::pair<int, int>> porCaminho, porSetor;
  std::map<int, std::pair<int, int>> porSemana;  // 0 = this week, 7 = seven weeks ago

  for (const auto& f : fatos) {
    if (f.criadoEm >= per.desde) {
      ++noPeriodo;
      // First response is measured only for requests opened in the period, in business minutes.
      if (f.primeiraResposta) primeiras.push_back(cal.minutosUteis(f.criadoEm, *f.primeiraResposta));
    }
    if (f.criadoEm >= mes0) ++noMes;
    if (f.criadoEm >= semana0) {
      ++naSemana;
      porDia[diaDaSemana(diaLocal(cal, f.criadoEm)) - 1]++;
    }
    if (statusAtivo(f.status)) {
      status[f.status] = status[f.status].get<int>() + 1;
      // Only active requests count as unowned, and only once they are more than one business day
      // old.
      if (!f.comDono && cal.diasUteis(f.criadoEm, agora) > 1) ++semDono;
    }
    if (!f.resolvidoEm) continue;
    const Instante r = *f.resolvidoEm;
    if (f.comPrazo) {
      // Weeks back, rounded up: a resolution 1 second before this week's Monday, or exactly 7 days
      // before it, gives 1, and 7 days plus 1 second gives 2. Only 0 to 7 are kept.
      const std::int64_t semanas = r >= semana0 ? 0 : (semana0 - r + 7 * kDia - 1) / (7 * kDia);
      if (semanas < 8) {
        porSemana[static_cast<int>(semanas)].first++;
        porSemana[static_cast<int>(semanas)].second += f.noPrazo;
      }
      // Per-path compliance uses the 30 days up to now, whatever the period is, and per-sector
      // compliance uses the current month.
      if (r >= agora - 30 * kDia && !f.caminho.empty()) {
        porCaminho[f.caminho].first++;
        porCaminho[f.caminho].second += f.noPrazo;
      }
      if (r >= mes0) {
        auto& s = porSetor[f.setor.empty() ? "Sem setor" : f.setor];
        s.first++;
        s.second += f.noPrazo;
      }
      // The previous period's window is [anterior, desde), and it feeds the delta.
      if (r < per.desde && r >= per.anterior) {
        ++medidosAntes;
        noPrazoAntes += f.noPrazo;
      }
    }
    // Solution time counts every resolution in the period, even without a deadline; compliance
    // counts only those that had one.
    if (r < per.desde) continue;
    status["resolvidosNoPeriodo"] = status["resolvidosNoPeriodo"].get<int>() + 1;
    solucoes.push_back(f.solucaoMin);
    if (f.comPrazo) {
      ++medidos;
      noPrazo += f.noPrazo;
    }
  }

  const json cumprido = pct(noPrazo, medidos), antes = pct(noPrazoAntes, medidosAntes);
  const json delta =
      cumprido.is_null() || antes.is_null() ? json(nullptr) : json(cumprido.get<int>() - antes.get<int>());
  json primeira = nullptr;
  if (auto m = mediana(primeiras)) primeira = static_cast<std::int64_t>(std::lround(*m));
  json solucao = nullptr;
  // Minutes become hours with one decimal: 95 minutes is 1.583 hours, which gives 1.6.
  if (auto m = mediana(solucoes)) solucao = std::round(*m / 60.0 * 10) / 10;

  static const char* const kDias[] = {"seg", "ter", "qua", "qui", "sex", "sáb", "dom"};
  json semana = json::array();
  for (int i = 0; i < 7; ++i)
    semana.push_back({{"dia", kDias[i]}, {"abertos", porDia[i]}, {"hoje", i == diaDaSemana(hoje) - 1}});
  json serie = json::array();
  // Oldest week first, so the current week is the last entry; a week with no measured resolutions
  // shows null.
  for (int s = 7; s >= 0; --s) {
    auto it = porSemana.find(s);
    serie.push_back({{"pct", it == porSemana.end() ? json(nullptr) : pct(it->second.second, it->second.first)}});
  }
  json caminhos = json::array(), setores = json::array();
  // `std::map` iterates in key order, so the entries come sorted by slug and by sector name.
  for (const auto& [slug, n] : porCaminho)
    caminhos.push_back({{"slug", slug}, {"pedidos", n.first}, {"pct", pct(n.second, n.first)}});
  for (const auto& [setor, n] : porSetor)
    setores.push_back({{"setor", setor}, {"pedidos", n.first}, {"pct", pct(n.second, n.first)}});

  return {{"periodo", {{"chave", per.chave}, {"rotulo", per.rotulo}}},
          {"kpis",
           {{"abertosNoPeriodo", noPeriodo},
            {"abertosNoMes", noMes},
            {"abertosNaSemana", naSemana},
            {"metaSla", metaSla},
            {"slaCumpridoPct", cumprido},
            {"deltaSlaPts", delta},
            {"primeiraRespostaMedianaMin", primeira},
            {"solucaoMedianaHorasUteis", solucao},
            {"semDonoMaisDeUmDiaUtil", semDono}}},
          {"semana", semana},
          {"semanaTotal", naSemana},
          {"slaSerie", serie},
          {"statusAtual", status},
          {"slaPorCaminho", caminhos},
          {"slaPorSetor", setores}};
}

}  // namespace servico::dominio
