/*
 * Exercises the service's business-time domain code through tables of cases, with instants built
 * from local wall-clock times by a helper. It covers civil-date and clock-time parsing, counting
 * business minutes between two instants (pauses excluded), adding business minutes, and naming a
 * calendar's mode. It also checks regional holiday sets, reading a calendar from JSON, and SLA
 * state and its text for the default P1 level. Last come the default SLA table, its JSON merge,
 * and the pt-BR number and age texts.
 */
#include <gtest/gtest.h>

#include "dominio/calendario.hpp"
#include "dominio/prazos.hpp"
#include "dominio/textos_pedido.hpp"

using namespace servico::dominio;

namespace {
// Local wall-clock time in the workspace zone (UTC-3) as a UTC instant.
Instante local(int a, int m, int d, int h, int min) {
  // Adds three hours to turn UTC-3 wall time into UTC. For example, local(1970, 1, 1, 0, 0) is
  // 10800.
  return diasDeData(a, m, d) * 86400 + h * 3600 + min * 60 + 3 * 3600;
}

// A default calendar with its holiday regions cleared, so no date is skipped as a holiday.
Calendario semFeriados() {
  Calendario c;
  c.feriadosRegioes.clear();
  return c;
}
}  // namespace

TEST(Calendario, DatasCivisIdaEVolta) {
  EXPECT_EQ(diasDeData(1970, 1, 1), 0);
  EXPECT_EQ(textoData(diasDeData(2024, 2, 29)), "2024-02-29");
  EXPECT_EQ(diaDaSemana(diasDeData(2026, 12, 14)), 1);  // a Monday
  EXPECT_EQ(diaDaSemana(diasDeData(2026, 12, 20)), 7);
  EXPECT_FALSE(lerData("2026-02-30"));
  EXPECT_EQ(lerData("2026-12-15"), diasDeData(2026, 12, 15));
  // The hour is read as minutes since midnight, so 8 * 60 + 30 gives 510. Hours past 23 and
  // single-digit hours are refused.
  EXPECT_EQ(lerHora("08:30"), 510);
  EXPECT_FALSE(lerHora("24:00"));
  EXPECT_FALSE(lerHora("8:30"));
}

TEST(Calendario, MinutosUteisEmTabela) {
  struct Caso {
    const char* nome;
    Calendario cal;
    Instante de, ate;
    std::int64_t esperado;
  };
  Calendario c247;
  c247.diasSemana = {1, 2, 3, 4, 5, 6, 7};
  c247.inicio = "00:00";
  c247.fim = "23:59";
  c247.feriadosRegioes.clear();
  // The expected values imply default hours of 08:00–18:00 on weekdays. Friday 16:00 to Monday
  // 10:00 is 120 + 120 = 240. The Salvador case skips December 8, giving 60 + 60 = 120; without
  // holidays that day's 600 minutes make 720. In the 24x7 case an end of 23:59 still yields a full
  // 1440-minute day, and 59 seconds count as no minute.
  const Caso casos[] = {
      {"mesmo dia", Calendario{}, local(2026, 12, 14, 9, 0), local(2026, 12, 14, 11, 30), 150},
      {"atravessa a noite", Calendario{}, local(2026, 12, 14, 17, 0), local(2026, 12, 15, 9, 0), 120},
      {"atravessa o fim de semana", Calendario{}, local(2026, 12, 18, 16, 0), local(2026, 12, 21, 10, 0), 240},
      {"feriado de Salvador", Calendario{}, local(2026, 12, 7, 17, 0), local(2026, 12, 9, 9, 0), 120},
      {"sem feriados o dia conta", semFeriados(), local(2026, 12, 7, 17, 0), local(2026, 12, 9, 9, 0), 720},
      {"Natal", Calendario{}, local(2026, 12, 24, 17, 0), local(2026, 12, 28, 9, 0), 120},
      {"Sexta-feira Santa", Calendario{}, local(2026, 4, 2, 17, 0), local(2026, 4, 6, 9, 0), 120},
      {"antes do expediente", Calendario{}, local(2026, 12, 14, 6, 0), local(2026, 12, 14, 7, 59), 0},
      {"depois do expediente", Calendario{}, local(2026, 12, 14, 18, 30), local(2026, 12, 14, 23, 0), 0},
      {"24x7 no fim de semana", c247, local(2026, 12, 19, 10, 0), local(2026, 12, 20, 10, 0), 1440},
      {"intervalo invertido", Calendario{}, local(2026, 12, 15, 10, 0), local(2026, 12, 14, 10, 0), 0},
      {"minuto parcial não conta", Calendario{}, local(2026, 12, 14, 9, 0), local(2026, 12, 14, 9, 0) + 59, 0},
  };
  // Each case's name is streamed into the failure message, so a failing row is identified.
  for (const auto& c : casos) EXPECT_EQ(c.cal.minutosUteis(c.de, c.ate), c.esperado) << c.nome;
}

TEST(Calendario, PausaDescontaSoOTempoUtil) {
  const Calendario cal;
  const Instante de = local(2026, 12, 14, 9, 0), ate = local(2026, 12, 15, 12, 0);
  // The baseline is Monday 540 minutes plus Tuesday 08:00–12:00 at 240, giving 780. The pause
  // cases subtract from it.
  ASSERT_EQ(cal.minutosUteis(de, ate), 780);
  // Paused from Monday 14:00 to Tuesday 09:00: 240 + 60 business minutes.
  EXPECT_EQ(cal.minutosUteis(de, ate, {{local(2026, 12, 14, 14, 0), local(2026, 12, 15, 9, 0)}}), 480);
  // Overlapping pauses are not subtracted twice; pauses outside the span are ignored.
  EXPECT_EQ(cal.minutosUteis(de, ate,
                             {{local(2026, 12, 14, 14, 0), local(2026, 12, 15, 9, 0)},
                              {local(2026, 12, 14, 16, 0), local(2026, 12, 14, 17, 0)},
                              {local(2026, 12, 10, 9, 0), local(2026, 12, 11, 9, 0)}}),
            480);
}

TEST(Calendario, SomarMinutosUteis) {
  const Calendario cal;
  EXPECT_EQ(cal.somarMinutosUteis(local(2026, 12, 18, 17, 0), 120), local(2026, 12, 21, 9, 0));
  EXPECT_EQ(cal.somarMinutosUteis(local(2026, 12, 7, 17, 0), 120), local(2026, 12, 9, 9, 0));
  // A start outside business hours first moves to the next opening. Saturday 10:00 plus 30 minutes
  // lands on Monday 08:30.
  EXPECT_EQ(cal.somarMinutosUteis(local(2026, 12, 19, 10, 0), 30), local(2026, 12, 21, 8, 30));
  EXPECT_EQ(cal.somarMinutosUteis(local(2026, 12, 14, 9, 0), 0), local(2026, 12, 14, 9, 0));
}

TEST(Calendario, ModoEFeriados) {
  struct Caso {
    std::vector<int> dias;
    const char* inicio;
    const char* fim;
    const char* modo;
  };
  // Modes depend on both the day set and the hours, whatever the order of the days. All seven days
  // at 08:00–18:00, and an irregular set like {1, 3}, have no mode and give an empty string.
  const Caso casos[] = {{{1, 2, 3, 4, 5}, "08:00", "18:00", "comercial"},
                        {{1, 2, 3, 4, 5, 6}, "08:00", "18:00", "estendido"},
                        {{7, 1, 2, 3, 4, 5, 6}, "00:00", "23:59", "24x7"},
                        {{1, 2, 3, 4, 5, 6, 7}, "08:00", "18:00", ""},
                        {{1, 3}, "08:00", "18:00", ""}};
  for (const auto& c : casos) {
    Calendario cal;
    cal.diasSemana = c.dias;
    cal.inicio = c.inicio;
    cal.fim = c.fim;
    EXPECT_EQ(cal.modo(), c.modo);
  }
  EXPECT_TRUE(feriadosDoAno(2024, {"BR"}).count(diasDeData(2024, 11, 20)));
  EXPECT_FALSE(feriadosDoAno(2023, {"BR"}).count(diasDeData(2023, 11, 20)));
  EXPECT_TRUE(feriadosDoAno(2026, {"BR-BA"}).count(diasDeData(2026, 7, 2)));
  EXPECT_TRUE(feriadosDoAno(2026, {"BR-FACULTATIVOS"}).count(diasDeData(2026, 2, 17)));  // Carnaval
  // An unknown region code yields an empty holiday set rather than an error.
  EXPECT_TRUE(feriadosDoAno(2026, {"XX"}).empty());

  // Out-of-range days (9) are dropped, duplicates merged and the rest sorted. The invalid start
  // "25:00" falls back to "08:00", while the valid end is kept.
  const auto lido = Calendario::deJson({{"diasSemana", {5, 1, 1, 9}}, {"inicio", "25:00"}, {"fim", "17:00"}});
  EXPECT_EQ(lido.diasSemana, (std::vector<int>{1, 5}));
  EXPECT_EQ(lido.inicio, "08:00");
  EXPECT_EQ(lido.fim, "17:00");
}

TEST(Prazos, EstadoDoPrazoEmTabela) {
  const Calendario cal;
  const ConfigSla cfg = ConfigSla::padrao();
  const Instante seg9 = local(2026, 12, 14, 9, 0);
  struct Caso {
    const char* nome;
    RelogioSla relogio;
    Instante agora;
    std::int64_t usado;
    bool estourado, pausado;
    const char* texto;
  };
  // RelogioSla fields go as the cases use them: start, closed pauses, open pause start, resolved
  // time. For the overdue case, Monday 09:00 to Tuesday 09:00 is 540 + 60 = 600 used, which is 360
  // over, or 6 h. For the open pause, only 09:00–10:00 counts. After resolution, later time adds
  // nothing.
  const Caso casos[] = {
      {"correndo", {seg9, {}, {}, {}}, local(2026, 12, 14, 12, 0), 180, false, false, "faltam 1 h úteis"},
      {"estourado", {seg9, {}, {}, {}}, local(2026, 12, 15, 9, 0), 600, true, false, "estourou há 6 h úteis"},
      {"pausado",
       {seg9, {}, local(2026, 12, 14, 10, 0), {}},
       local(2026, 12, 15, 12, 0),
       60,
       false,
       true,
       "pausado · faltam 3 h úteis"},
      {"pausa fechada",
       {seg9, {{local(2026, 12, 14, 10, 0), local(2026, 12, 14, 11, 0)}}, {}, {}},
       local(2026, 12, 14, 12, 0),
       120,
       false,
       false,
       "faltam 2 h úteis"},
      {"resolvido",
       {seg9, {}, {}, local(2026, 12, 14, 11, 0)},
       local(2026, 12, 20, 9, 0),
       120,
       false,
       false,
       "resolvido no prazo"},
      {"minutos", {seg9, {}, {}, {}}, local(2026, 12, 14, 12, 15), 195, false, false, "faltam 45 min úteis"},
  };
  for (const auto& c : casos) {
    const auto e = calcularSla(cal, cfg, "P1", c.relogio, c.agora);
    EXPECT_EQ(e.resolucaoMin, 240) << c.nome;
    EXPECT_EQ(e.usadoMin, c.usado) << c.nome;
    EXPECT_EQ(e.estourado, c.estourado) << c.nome;
    EXPECT_EQ(e.pausado, c.pausado) << c.nome;
    EXPECT_EQ(e.texto, c.texto) << c.nome;
    // Consumption is the used minutes over the 240-minute P1 limit. For example, 600 / 240 gives
    // 2.5.
    EXPECT_DOUBLE_EQ(e.consumo, static_cast<double>(c.usado) / 240.0) << c.nome;
  }
}

TEST(Prazos, TabelaPadraoEMescla) {
  const auto p = ConfigSla::padrao();
  EXPECT_EQ(p.nivel("P1").resolucaoMin, 240);
  EXPECT_EQ(p.nivel("P2").resolucaoMin, 960);
  EXPECT_EQ(p.nivel("P3").resolucaoMin, 2400);
  EXPECT_EQ(p.nivel("P4").resolucaoMin, 9600);
  EXPECT_EQ(p.nivel("P1").base, 100);
  EXPECT_EQ(p.nivel("P4").base, 10);
  // Merging overrides only the fields given. P1 keeps its base of 100, pausaAguardando keeps its
  // default, and P2 still serializes with its default.
  const auto m = ConfigSla::deJson({{"niveis", {{"P1", {{"resolucaoMin", 90}}}}}, {"pausa", {{"aprovacao", false}}}});
  EXPECT_EQ(m.nivel("P1").resolucaoMin, 90);
  EXPECT_EQ(m.nivel("P1").base, 100);
  EXPECT_FALSE(m.pausaAprovacao);
  EXPECT_TRUE(m.pausaAguardando);
  EXPECT_EQ(m.json()["niveis"]["P2"]["resolucaoMin"], 960);
}

TEST(Textos, NumerosEIdades) {
  EXPECT_EQ(numeroPtBr(1.5), "1,5");
  EXPECT_EQ(numeroPtBr(16), "16");
  // Fractions are rounded to one decimal with a comma, so 1.666… becomes "1,7". Whole numbers drop
  // the decimal.
  EXPECT_EQ(numeroPtBr(100.0 / 60.0), "1,7");
  EXPECT_EQ(duracaoUtil(90), "1,5 h úteis");
  EXPECT_EQ(duracaoUtil(59), "59 min úteis");
  EXPECT_EQ(idadeTexto(30), "agora");
  EXPECT_EQ(idadeTexto(300), "há 5 min");
  EXPECT_EQ(idadeTexto(7200), "há 2 h");
  // Ages are in seconds, and a single day is singular ("dia"). The 5 extra seconds in the next
  // case don't change the whole-day count.
  EXPECT_EQ(idadeTexto(86400), "há 1 dia");
  EXPECT_EQ(idadeTexto(3 * 86400 + 5), "há 3 dias");
  EXPECT_EQ(primeiroNome("  João Pedro "), "João");
  EXPECT_EQ(semAcentos("Ação JOÃO"), "acao joao");
}
