// The dashboard's figures from a small fixed set of requests and a fixed now:
// Thursday 2026-10-08 15:00 local, business hours 08:00–18:00 Monday to Friday.
#include <gtest/gtest.h>

#include "dominio/metricas.hpp"

using namespace servico::dominio;
using json = nlohmann::json;

namespace {

// Turns a local wall-clock time into an Instante: whole days from diasDeData times 86400, plus the
// time of day in seconds, plus a fixed three-hour offset. For 2026-10-08 15:00 that is
// diasDeData(2026, 10, 8) * 86400 + 54000 + 10800.
Instante local(int a, int m, int d, int h, int min) {
  return diasDeData(a, m, d) * 86400 + h * 3600 + min * 60 + 3 * 3600;
}

// Emptying feriadosRegioes leaves weekends and the hours outside 08:00–18:00 as the only
// non-business time, so the business-minute figures in the expectations hold.
Calendario semFeriados() {
  Calendario c;
  c.feriadosRegioes.clear();
  return c;
}

const Instante kAgora = local(2026, 10, 8, 15, 0);

// Only creation, status, owner and first reply are set; resolvidoEm, the deadline flags, path and
// sector keep FatoPainel's defaults.
FatoPainel aberto(Instante criado, const char* status, bool dono, std::optional<Instante> resposta = std::nullopt) {
  FatoPainel f;
  f.criadoEm = criado;
  f.status = status;
  f.comDono = dono;
  f.primeiraResposta = resposta;
  return f;
}

// Every resolved fact has an owner and the status "resolvido"; min is the solution time that the
// solution median reads, in minutes.
FatoPainel resolvido(Instante criado, Instante em, bool comPrazo, bool noPrazo, std::int64_t min, const char* caminho,
                     const char* setor, std::optional<Instante> resposta = std::nullopt) {
  FatoPainel f = aberto(criado, "resolvido", true, resposta);
  f.resolvidoEm = em;
  f.comPrazo = comPrazo;
  f.noPrazo = noPrazo;
  f.solucaoMin = min;
  f.caminho = caminho;
  f.setor = setor;
  return f;
}

// Six of these were created in October (four open, two resolved) and five in the week from Monday
// 5 October. The first replies come to 38, 60, 10 and 90 business minutes.
std::vector<FatoPainel> dados() {
  return {
      // open now
      aberto(local(2026, 10, 5, 9, 0), "fila", false, local(2026, 10, 5, 9, 38)),  // no owner for 3.6 business days
      aberto(local(2026, 10, 6, 10, 0), "atendimento", true, local(2026, 10, 6, 11, 0)),
      aberto(local(2026, 10, 8, 14, 0), "triagem", false),                            // no owner, only 0.1 day
      aberto(local(2026, 10, 7, 8, 0), "triagem", false, local(2026, 10, 7, 8, 10)),  // no owner for 1.7 days
      aberto(local(2026, 8, 20, 9, 0), "aguardando", true),
      // resolved: with a deadline met or missed, or without one
      resolvido(local(2026, 10, 1, 17, 0), local(2026, 10, 2, 10, 0), true, true, 120, "suporte", "Financeiro",
                local(2026, 10, 2, 8, 30)),  // replied 90 business minutes later
      resolvido(local(2026, 9, 21, 9, 0), local(2026, 9, 23, 17, 0), true, false, 900, "infra", "Compras"),
      resolvido(local(2026, 9, 28, 9, 0), local(2026, 10, 5, 9, 0), true, true, 300, "suporte", "Financeiro"),
      resolvido(local(2026, 9, 29, 9, 0), local(2026, 9, 30, 9, 0), true, true, 200, "infra", ""),
      resolvido(local(2026, 10, 6, 8, 0), local(2026, 10, 6, 9, 0), false, false, 60, "suporte", "Financeiro"),
  };
}

}  // namespace

TEST(MetricasPainel, MesSemanaEAberturasPorDia) {
  const json p = figurasPainel(dados(), semFeriados(), kAgora, "mes", 90);
  EXPECT_EQ(p["periodo"], json({{"chave", "mes"}, {"rotulo", "no mês"}}));
  const json& k = p["kpis"];
  // The four open October requests plus the resolved ones created on 1 and 6 October; the August
  // one falls outside.
  EXPECT_EQ(k["abertosNoPeriodo"], 6);
  EXPECT_EQ(k["abertosNoMes"], 6);
  EXPECT_EQ(k["abertosNaSemana"], 5);
  // opened per weekday of this week, today marked
  std::vector<std::pair<std::string, int>> dias;
  for (const auto& d : p["semana"]) dias.emplace_back(d["dia"], d["abertos"]);
  EXPECT_EQ(dias, (std::vector<std::pair<std::string, int>>{
                      {"seg", 1}, {"ter", 2}, {"qua", 1}, {"qui", 1}, {"sex", 0}, {"sáb", 0}, {"dom", 0}}));
  EXPECT_TRUE(p["semana"][3]["hoje"].get<bool>());
  EXPECT_EQ(p["semanaTotal"], 5);
  // resolvidosNoPeriodo counts the resolutions on 2, 5 and 6 October, including the 6 October one
  // that has no deadline.
  EXPECT_EQ(p["statusAtual"],
            json({{"triagem", 2}, {"fila", 1}, {"atendimento", 1}, {"aguardando", 1}, {"resolvidosNoPeriodo", 3}}));
  // 2 of 2 met this month, 1 of 2 in September
  EXPECT_EQ(k["slaCumpridoPct"], 100);
  // 100% this month minus 50% in September, where one deadline was missed and one met.
  EXPECT_EQ(k["deltaSlaPts"], 50);
  // first replies 10, 38, 60, 90 business minutes: the mean of the two middles
  EXPECT_EQ(k["primeiraRespostaMedianaMin"], 49);
  // solutions 60, 120, 300 minutes
  EXPECT_EQ(k["solucaoMedianaHorasUteis"], 2.0);
  // The 5 and 7 October requests have no owner for more than a business day; the one from 8
  // October at 14:00 is below a day.
  EXPECT_EQ(k["semDonoMaisDeUmDiaUtil"], 2);
  EXPECT_EQ(k["metaSla"], 90);
}

TEST(MetricasPainel, CumprimentoSemanalComSemanasSemResolvidos) {
  const json p = figurasPainel(dados(), semFeriados(), kAgora, "mes", 90);
  // oldest first; calendar weeks from Monday; a week without a resolution with a deadline is null
  EXPECT_EQ(p["slaSerie"], json::parse(R"([{"pct":null},{"pct":null},{"pct":null},{"pct":null},{"pct":null},
                                           {"pct":0},{"pct":100},{"pct":100}])"));
  // Each path has two resolutions with a deadline, the September ones included; the 6 October one
  // without a deadline is not counted under suporte.
  EXPECT_EQ(p["slaPorCaminho"],
            json::parse(R"([{"slug":"infra","pedidos":2,"pct":50},{"slug":"suporte","pedidos":2,"pct":100}])"));
  // Compras, with its single missed deadline, and the empty sector name are absent from the
  // expected list.
  EXPECT_EQ(p["slaPorSetor"], json::parse(R"([{"setor":"Financeiro","pedidos":2,"pct":100}])"));
}

TEST(MetricasPainel, OutrosPeriodos) {
  struct Caso {
    const char* pedido;
    const char* chave;
    int abertos;
    json cumprido, delta, primeira, solucao;
    int resolvidos;
  };
  // Week: first replies 10, 38 and 60 give 38, and solutions 60 and 300 give 180 minutes, or 3.0
  // h. 30d: three of four deadlines met gives 75, and no deadline falls in the 30 days before, so
  // delta is null.
  const Caso casos[] = {
      {"semana", "semana", 5, 100, 0, 38, 3.0, 2},
      {"30d", "30d", 9, 75, nullptr, 49, 3.3, 5},  // solutions 60, 120, 200, 300, 900
      {"ano", "mes", 6, 100, 50, 49, 2.0, 3},      // anything else is the month
  };
  for (const auto& c : casos) {
    const json p = figurasPainel(dados(), semFeriados(), kAgora, c.pedido, 90);
    EXPECT_EQ(p["periodo"]["chave"], c.chave) << c.pedido;
    EXPECT_EQ(p["kpis"]["abertosNoPeriodo"], c.abertos) << c.pedido;
    EXPECT_EQ(p["kpis"]["slaCumpridoPct"], c.cumprido) << c.pedido;
    EXPECT_EQ(p["kpis"]["deltaSlaPts"], c.delta) << c.pedido;
    EXPECT_EQ(p["kpis"]["primeiraRespostaMedianaMin"], c.primeira) << c.pedido;
    EXPECT_EQ(p["kpis"]["solucaoMedianaHorasUteis"], c.solucao) << c.pedido;
    EXPECT_EQ(p["statusAtual"]["resolvidosNoPeriodo"], c.resolvidos) << c.pedido;
  }
}

TEST(MetricasPainel, SemNada) {
  const json p = figurasPainel({}, semFeriados(), kAgora, "mes", 90);
  EXPECT_TRUE(p["kpis"]["slaCumpridoPct"].is_null());
  EXPECT_TRUE(p["kpis"]["deltaSlaPts"].is_null());
  EXPECT_TRUE(p["kpis"]["primeiraRespostaMedianaMin"].is_null());
  EXPECT_TRUE(p["kpis"]["solucaoMedianaHorasUteis"].is_null());
  // The series keeps its eight weeks even with no facts.
  EXPECT_EQ(p["slaSerie"].size(), 8u);
  for (const auto& s : p["slaSerie"]) EXPECT_TRUE(s["pct"].is_null());
  EXPECT_EQ(p["semanaTotal"], 0);
}
