/*
 * Parses score settings from JSON, computes a request's score as rounded parts and renders those
 * parts and the formula as Portuguese text. calcularScore takes an EntradaScore filled in by its
 * caller and a ConfigScore from deJson. Each part is rounded to two decimals, and the total is the
 * rounded sum of those rounded parts.
 */
#include "dominio/pontuacao.hpp"

#include <algorithm>
#include <cmath>

#include "dominio/prazos.hpp"
#include "dominio/textos_pedido.hpp"

namespace servico::dominio {

namespace {
// An absent or non-numeric key leaves the default in v, so partial settings keep defaults for
// everything else.
void ler(const json& j, const char* k, double& v) {
  if (auto it = j.find(k); it != j.end() && it->is_number()) v = it->get<double>();
}
// Rounds to two decimals: 1.2345 becomes 1.23.
double arred(double v) { return std::round(v * 100.0) / 100.0; }
}  // namespace

ConfigScore ConfigScore::deJson(const ::servico::json& j) {
  ConfigScore c;
  if (!j.is_object()) return c;
  ler(j, "pesoPrioridade", c.pesoPrioridade);
  ler(j, "pesoPrazo", c.pesoPrazo);
  ler(j, "pesoIdade", c.pesoIdade);
  ler(j, "prazoMax", c.prazoMax);
  ler(j, "idadePorDia", c.idadePorDia);
  ler(j, "estouro", c.estouro);
  ler(j, "tetoIdade", c.tetoIdade);
  ler(j, "bonusSolicitante", c.bonusSolicitante);
  if (auto it = j.find("recalcularMinuto"); it != j.end() && it->is_boolean()) c.recalcularMinuto = it->get<bool>();
  return c;
}

::servico::json ConfigScore::json() const {
  return {{"pesoPrioridade", pesoPrioridade},
          {"pesoPrazo", pesoPrazo},
          {"pesoIdade", pesoIdade},
          {"prazoMax", prazoMax},
          {"idadePorDia", idadePorDia},
          {"estouro", estouro},
          {"tetoIdade", tetoIdade},
          {"bonusSolicitante", bonusSolicitante},
          {"recalcularMinuto", recalcularMinuto}};
}

Score calcularScore(const ConfigScore& c, const EntradaScore& e) {
  Score s;
  s.prioridade = arred(e.base * c.pesoPrioridade);
  // The deadline part counts only while the clock runs. Consumption, clamped to 0..1, scales
  // prazoMax: prazoMax 50, consumo 0.5 and peso 1 give 25. At consumo 1.3 it gives 50 plus
  // estouro.
  if (e.prazoCorrendo) {
    const double consumo = std::clamp(e.consumo, 0.0, 1.0);
    s.prazo = c.prazoMax * consumo * c.pesoPrazo;
    if (e.consumo > 1.0) s.prazo += c.estouro;  // once, not per hour overdue
    s.prazo = arred(s.prazo);
  }
  // Age grows by idadePorDia per business day up to tetoIdade, then is weighted. With 2 per day,
  // 10 days and a ceiling of 15, the result is 15 × pesoIdade. Negative days count as zero.
  s.idade = arred(std::min(c.idadePorDia * std::max(0.0, e.diasUteisIdade), c.tetoIdade) * c.pesoIdade);
  // A negative count of extra requesters counts as zero.
  s.bonus = arred(c.bonusSolicitante * std::max(0, e.solicitantesExtras));
  s.ajuste = arred(e.ajuste);
  s.total = arred(s.prioridade + s.prazo + s.idade + s.bonus + s.ajuste);
  return s;
}

::servico::json Score::json(const ConfigScore& cfg) const {
  return {{"total", total},
          {"prioridade", prioridade},
          {"prazo", prazo},
          {"idade", idade},
          {"bonus", bonus},
          {"ajuste", ajuste},
          {"config", {{"bonusSolicitante", cfg.bonusSolicitante}}}};
}

json parcelasScore(const Score& s, const TextosScore& t) {
  std::string bonus = t.extras == 0   ? "sem mesclagem"
                      : t.extras == 1 ? "1 solicitante a mais"
                                      : std::to_string(t.extras) + " solicitantes a mais";
  // The adjustment is shown as a sign followed by its absolute value, so -1.5 is written as "-"
  // plus numeroPtBr(1.5).
  if (s.ajuste != 0) bonus += " · ajuste " + std::string(s.ajuste > 0 ? "+" : "-") + numeroPtBr(std::fabs(s.ajuste));
  // The Bônus row shows bonus and adjustment together as one value, rounded again.
  return json::array({
      {{"rotulo", "Prioridade"}, {"texto", t.nivel + " · " + rotuloNivel(t.nivel)}, {"valor", s.prioridade}},
      {{"rotulo", "Prazo"}, {"texto", t.slaTexto.empty() ? "sem prazo correndo" : t.slaTexto}, {"valor", s.prazo}},
      {{"rotulo", "Idade"}, {"texto", "aberto " + t.idadeTexto}, {"valor", s.idade}},
      {{"rotulo", "Bônus"}, {"texto", bonus}, {"valor", arred(s.bonus + s.ajuste)}},
  });
}

std::string formulaScore(const ConfigScore& c) {
  return "score = prioridade × " + numeroPtBr(c.pesoPrioridade) + " + prazo × " + numeroPtBr(c.pesoPrazo) +
         " + idade × " + numeroPtBr(c.pesoIdade) + " + bônus";
}

}  // namespace servico::dominio
