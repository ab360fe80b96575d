// JSONLogic evaluation for routing conditions.
//
// Supports the operators the rule editor writes (==, !=, in, >=, <=, !!, !,
// and, or) plus the ones hand-written conditions commonly use (===, !==, >,
// <, if, var with a default, missing, some of the arithmetic). Comparison
// follows JavaScript's loose rules where JSONLogic does.
#pragma once

#include <stdexcept>
#include <string>

#include "nucleo/json.hpp"

namespace servico::dominio {

struct ErroJsonLogic : std::runtime_error {
  using std::runtime_error::runtime_error;
};
// The evaluation would build more than its budget allows.
struct ErroOrcamentoJsonLogic : ErroJsonLogic {
  using ErroJsonLogic::ErroJsonLogic;
};

// What one evaluation may do: bytes of the values it makes (joined texts,
// lists; what it only reads from the rule or the data costs nothing) and
// operations. A condition runs at every new request, so one that joins the
// request's text with itself hundreds of times must stop, not take the memory.
struct OrcamentoJsonLogic {
  size_t bytes = 1u << 20;
  size_t operacoes = 20000;
};

// Evaluates `regra` against `dados`. Throws ErroJsonLogic on an unknown
// operator or a malformed expression, ErroOrcamentoJsonLogic past the budget.
json avaliarJsonLogic(const json& regra, const json& dados, const OrcamentoJsonLogic& orcamento = {});
// JSONLogic truthiness (empty array false, unlike JavaScript).
bool verdadeiro(const json& v);
// Throws ErroJsonLogic when the expression uses an unknown operator or shape.
void validarJsonLogic(const json& regra);
// Throws ErroOrcamentoJsonLogic when an evaluation of `regra` could pass the
// budget with every variable holding `maiorValor` bytes (a bound taken from
// the shape alone, so a rule is refused when saved rather than at a request).
void conferirCustoJsonLogic(const json& regra, size_t maiorValor, const OrcamentoJsonLogic& orcamento = {});
// Dotted lookup ("campos.sistema"); null when missing.
json lerVariavel(const json& dados, const std::string& caminho);

}  // namespace servico::dominio
