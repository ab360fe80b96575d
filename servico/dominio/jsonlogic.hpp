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

// Evaluates `regra` against `dados`. Throws ErroJsonLogic on an unknown
// operator or a malformed expression.
json avaliarJsonLogic(const json& regra, const json& dados);
// JSONLogic truthiness (empty array false, unlike JavaScript).
bool verdadeiro(const json& v);
// Throws ErroJsonLogic when the expression uses an unknown operator or shape.
void validarJsonLogic(const json& regra);
// Dotted lookup ("campos.sistema"); null when missing.
json lerVariavel(const json& dados, const std::string& caminho);

}  // namespace servico::dominio
