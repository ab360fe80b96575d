// Routing: ordered rules tested against a new request; the first rule whose
// condition holds decides path, priority floor/ceiling, approval and
// skip-triage. Without a match, the type's default path, else the fixed
// "senão" rule.
#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "nucleo/json.hpp"

namespace servico::dominio {

struct Regra {
  std::string id;
  int ordem = 0;
  json quando = json::object();
  std::string caminhoId;
  std::vector<std::string> labels;
  std::optional<std::string> prioridadeMinima;  // floor: at least this level
  std::optional<std::string> prioridadeMaxima;  // ceiling: at most this level
  std::optional<bool> exigeAprovacao;           // true, or unset (type decides)
  std::optional<bool> aceiteAutomatico;
  bool fixa = false;
};

struct TipoParaRota {
  std::string slug;
  std::optional<std::string> caminhoPadraoId;
  bool exigeAprovacao = false;
  bool aceiteAutomatico = false;
};

struct Rota {
  std::string caminhoId;
  std::string regraId;  // the rule that decided, empty for the type's default path
  std::string origem;   // "regra", "tipo" or "senao"
  std::vector<std::string> labels;
  std::string nivel;  // after floor and ceiling
  bool exigeAprovacao = false;
  bool aceiteAutomatico = false;
};

// The variables a condition sees: tipo, impacto, urgencia, setor,
// confidencial and campos.<chave>.
json variaveisDoPedido(const std::string& tipo, const std::string& impacto, const std::string& urgencia,
                       const std::string& setor, bool confidencial, const json& campos);

// The paths that receive requests, and the general triage path that takes a
// request whenever the path it was sent to no longer receives any.
struct CaminhosVivos {
  std::set<std::string> ativos;
  std::string triagemGeral;
};

// A rule whose condition fails to evaluate (malformed) is skipped. With
// `caminhos`, a deactivated path is never the answer: a type's deactivated
// default path counts as none, and a matching rule (or "senão") that points to
// one keeps everything else it decides but sends the request to general triage.
Rota rotear(std::vector<Regra> regras, const TipoParaRota& tipo, const json& variaveis, const std::string& nivelMatriz,
            const std::optional<CaminhosVivos>& caminhos = std::nullopt);

// Conditions stored in the older editor format ({"todas"|"qualquer": [{campo, op,
// valor}]}) as JSONLogic; anything else as it is.
json condicaoJsonLogic(const json& cond);

std::string aplicarPisoTeto(const std::string& nivel, const std::optional<std::string>& piso,
                            const std::optional<std::string>& teto);

// Labels of variables and of their listed values, for readable conditions.
struct Vocabulario {
  std::map<std::string, std::string> rotulos;                         // var -> label
  std::map<std::string, std::map<std::string, std::string>> valores;  // var -> value -> label
  static Vocabulario base();                                          // the five base variables with their values
};

// Readable text of a condition, as shown in the rule list:
// Tipo é "Acesso a sistema" e Urgência é um de "Parado agora", "Pode esperar".
std::string descreverCondicao(const json& quando, const Vocabulario& v);

}  // namespace servico::dominio
