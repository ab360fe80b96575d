// Routing: ordered rules tested against a new request; the first rule whose
// condition holds decides path, priority floor/ceiling, approval and
// skip-triage. Without a match, the type's default path, else the fixed
// "senão" rule.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace servico::dominio {

struct Regra {
  std::string id;
  int ordem = 0;
  nlohmann::json quando = nlohmann::json::object();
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
  std::string regraId;     // the rule that decided, empty for the type's default path
  std::string origem;      // "regra", "tipo" or "senao"
  std::vector<std::string> labels;
  std::string nivel;       // after floor and ceiling
  bool exigeAprovacao = false;
  bool aceiteAutomatico = false;
};

// The variables a condition sees: tipo, impacto, urgencia, setor,
// confidencial and campos.<chave>.
nlohmann::json variaveisDoPedido(const std::string& tipo, const std::string& impacto, const std::string& urgencia,
                                 const std::string& setor, bool confidencial, const nlohmann::json& campos);

// A rule whose condition fails to evaluate (malformed) is skipped.
Rota rotear(std::vector<Regra> regras, const TipoParaRota& tipo, const nlohmann::json& variaveis,
            const std::string& nivelMatriz);

std::string aplicarPisoTeto(const std::string& nivel, const std::optional<std::string>& piso,
                            const std::optional<std::string>& teto);

// Labels of variables and of their listed values, for readable conditions.
struct Vocabulario {
  std::map<std::string, std::string> rotulos;                            // var -> label
  std::map<std::string, std::map<std::string, std::string>> valores;     // var -> value -> label
  static Vocabulario base();  // the five base variables with their values
};

// Readable text of a condition, as shown in the rule list:
// Tipo é "Acesso a sistema" e Urgência é um de "Parado agora", "Pode esperar".
std::string descreverCondicao(const nlohmann::json& quando, const Vocabulario& v);

}  // namespace servico::dominio
