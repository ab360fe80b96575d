// Queue score: prioridade + prazo + idade + bonus + ajuste.
#pragma once

#include <string>
#include <vector>

#include "nucleo/json.hpp"

namespace servico::dominio {

struct ConfigScore {
  double pesoPrioridade = 1.0;
  double pesoPrazo = 1.0;
  double pesoIdade = 1.0;
  double prazoMax = 40;
  double idadePorDia = 2;
  double estouro = 20;
  double tetoIdade = 30;
  double bonusSolicitante = 5;
  bool recalcularMinuto = true;

  static ConfigScore padrao() { return {}; }
  static ConfigScore deJson(const json& j);  // merged over the defaults
  servico::json json() const;
};

struct EntradaScore {
  int base = 0;                // the level's base score
  bool prazoCorrendo = false;  // a deadline exists (past approval)
  double consumo = 0;          // of the resolution deadline
  double diasUteisIdade = 0;   // age in business days
  int solicitantesExtras = 0;  // followers and merged requesters
  double ajuste = 0;           // manual adjustment
};

struct Score {
  double total = 0, prioridade = 0, prazo = 0, idade = 0, bonus = 0, ajuste = 0;
  // `score` of the record, with `config.bonusSolicitante`.
  servico::json json(const ConfigScore& cfg) const;
};

Score calcularScore(const ConfigScore& cfg, const EntradaScore& e);

// Rows of the breakdown (`parcelas`: rotulo, texto, valor).
struct TextosScore {
  std::string nivel;       // "P2"
  std::string slaTexto;    // empty when no deadline runs
  std::string idadeTexto;  // "há 3 dias"
  int extras = 0;
};
json parcelasScore(const Score& s, const TextosScore& t);

// "score = prioridade × 1 + prazo × 1,2 + idade × 1 + bônus"
std::string formulaScore(const ConfigScore& cfg);

}  // namespace servico::dominio
