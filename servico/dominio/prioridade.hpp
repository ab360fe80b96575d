// The impact × urgency matrix that turns the two questions into P1..P4.
#pragma once

#include <map>
#include <string>

#include "nucleo/json.hpp"

namespace servico::dominio {

struct ConfigPrioridade {
  // matriz[impacto][urgencia]
  std::map<std::string, std::map<std::string, std::string>> matriz;
  bool ajusteAteAceite = true;
  bool registrarAjuste = true;

  static ConfigPrioridade padrao();
  static ConfigPrioridade deJson(const json& j);  // deep-merged over the defaults
  servico::json json() const;
  // Level for a pair; unknown answers count as the mildest (`pessoa`, `esperar`).
  std::string nivel(const std::string& impacto, const std::string& urgencia) const;
};

// The answers to the two weight questions, the one table of their labels and
// the help the form shows under each, in the form's order.
struct RespostaPeso {
  const char* valor;
  const char* rotulo;
  const char* ajuda;
};
inline constexpr RespostaPeso kImpactos[] = {{"pessoa", "Uma pessoa", "só você ou alguém"},
                                             {"setor", "Um setor", "uma equipe inteira"},
                                             {"empresa", "Empresa toda", "todo mundo sente"}};
inline constexpr RespostaPeso kUrgencias[] = {{"esperar", "Pode esperar", "dá para seguir normalmente"},
                                              {"contorno", "Atrapalha, tem contorno", "dá para seguir de outro jeito"},
                                              {"parado", "Parado agora", "nada anda sem isso"}};

bool impactoValido(const std::string& v);
bool urgenciaValida(const std::string& v);
// Labels the requester saw: "Empresa toda", "Parado agora", ... (unknown: the value).
std::string rotuloImpacto(const std::string& v);
std::string rotuloUrgencia(const std::string& v);

}  // namespace servico::dominio
