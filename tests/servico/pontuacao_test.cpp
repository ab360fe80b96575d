/*
 * Checks, as tables of expected values, the default priority matrix that turns impact and urgency
 * into a level, how a JSON override edits it, and the score built from weighted priority,
 * deadline, age and bonus parcels. The last test renders those same parcels as labelled texts and
 * prints the weights as a formula string.
 */
#include <gtest/gtest.h>

#include "dominio/pontuacao.hpp"
#include "dominio/prioridade.hpp"

using namespace servico::dominio;

TEST(Prioridade, MatrizPadraoEmTabela) {
  const auto m = ConfigPrioridade::padrao();
  struct Caso {
    const char *impacto, *urgencia, *nivel;
  };
  const Caso casos[] = {{"empresa", "parado", "P1"},
                        {"empresa", "contorno", "P2"},
                        {"empresa", "esperar", "P3"},
                        {"setor", "parado", "P2"},
                        {"setor", "contorno", "P3"},
                        {"setor", "esperar", "P3"},
                        {"pessoa", "parado", "P3"},
                        {"pessoa", "contorno", "P4"},
                        {"pessoa", "esperar", "P4"},
                        {"galaxia", "parado", "P3"},
                        {"", "", "P4"}};
  // Answers outside the matrix still get a level: an unknown impact with "parado" yields P3, and
  // two empty answers yield P4.
  for (const auto& c : casos) EXPECT_EQ(m.nivel(c.impacto, c.urgencia), c.nivel) << c.impacto << "/" << c.urgencia;
  // The override names only the pessoa row, so the empresa row checked below still reads P1 from
  // the default.
  const auto mudada = ConfigPrioridade::deJson({{"matriz", {{"pessoa", {{"parado", "P1"}, {"esperar", "PX"}}}}}});
  EXPECT_EQ(mudada.nivel("pessoa", "parado"), "P1");
  EXPECT_EQ(mudada.nivel("pessoa", "esperar"), "P4");  // invalid level ignored
  EXPECT_EQ(mudada.nivel("empresa", "parado"), "P1");
  EXPECT_EQ(rotuloUrgencia("contorno"), "Atrapalha, tem contorno");
}

TEST(Score, SomaDasParcelasEmTabela) {
  struct Caso {
    const char* nome;
    ConfigScore cfg;
    EntradaScore e;
    double prioridade, prazo, idade, bonus, total;
  };
  ConfigScore pesado;
  pesado.pesoPrioridade = 1.5;
  pesado.pesoPrazo = 0.5;
  // Parcels come back already weighted, and the total is their plain sum plus the manual
  // adjustment. In the pesos case priority 100 × 1.5 gives 150, and 150 + 20 + 0 + 5 = 175; in the
  // last case 10 − 4 = 6.
  const Caso casos[] = {
      {"meio prazo", {}, {60, true, 0.5, 3, 2, 0}, 60, 20, 6, 10, 96},
      {"estourado soma o extra uma vez", {}, {60, true, 1.3, 0, 0, 0}, 60, 60, 0, 0, 120},
      {"idade tem teto", {}, {10, true, 0, 30, 0, 0}, 10, 0, 30, 0, 40},
      {"sem prazo correndo", {}, {30, false, 0.9, 1, 0, 0}, 30, 0, 2, 0, 32},
      {"pesos", pesado, {100, true, 1.0, 0, 1, 0}, 150, 20, 0, 5, 175},
      {"ajuste manual", {}, {10, false, 0, 0, 0, -4}, 10, 0, 0, 0, 6},
  };
  for (const auto& c : casos) {
    const auto s = calcularScore(c.cfg, c.e);
    EXPECT_DOUBLE_EQ(s.prioridade, c.prioridade) << c.nome;
    EXPECT_DOUBLE_EQ(s.prazo, c.prazo) << c.nome;
    EXPECT_DOUBLE_EQ(s.idade, c.idade) << c.nome;
    EXPECT_DOUBLE_EQ(s.bonus, c.bonus) << c.nome;
    EXPECT_DOUBLE_EQ(s.total, c.total) << c.nome;
  }
}

TEST(Score, DetalhamentoEFormula) {
  ConfigScore cfg;
  // Same inputs as the first table case, but with one extra requester and an adjustment of 5: 5 +
  // 5 gives the bonus of 10 checked below, and 60 + 20 + 6 + 10 = 96.
  const auto s = calcularScore(cfg, {60, true, 0.5, 3, 1, 5});
  const auto p = parcelasScore(s, {"P2", "faltam 8 h úteis", "há 3 dias", 1});
  ASSERT_EQ(p.size(), 4u);
  EXPECT_EQ(p[0]["texto"], "P2 · Alta");
  EXPECT_EQ(p[1]["texto"], "faltam 8 h úteis");
  EXPECT_EQ(p[2]["texto"], "aberto há 3 dias");
  EXPECT_EQ(p[3]["texto"], "1 solicitante a mais · ajuste +5");
  EXPECT_DOUBLE_EQ(p[3]["valor"].get<double>(), 10);
  const auto j = s.json(cfg);
  EXPECT_EQ(j["config"]["bonusSolicitante"], 5);
  EXPECT_DOUBLE_EQ(j["total"].get<double>(), 96);
  EXPECT_EQ(parcelasScore(calcularScore(cfg, {}), {"P4", "", "agora", 0})[1]["texto"], "sem prazo correndo");
  cfg.pesoPrazo = 1.2;
  // Weights print with a decimal comma and no trailing zero, so 1.0 shows as 1.
  EXPECT_EQ(formulaScore(cfg), "score = prioridade × 1 + prazo × 1,2 + idade × 1 + bônus");
}
