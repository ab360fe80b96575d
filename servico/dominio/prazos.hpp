// Deadlines per priority level, counted in business minutes.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "nucleo/json.hpp"

#include "dominio/calendario.hpp"

namespace servico::dominio {

struct NivelSla {
  std::int64_t primeiraRespostaMin = 0;
  std::int64_t resolucaoMin = 0;
  int base = 0;  // base score of the level
};

struct ConfigSla {
  bool pausaAguardando = true;
  bool pausaAprovacao = true;
  int alertaPct = 75;
  std::map<std::string, NivelSla> niveis;  // P1..P4

  static ConfigSla padrao();
  // Deep-merges a stored or patched section over the defaults.
  static ConfigSla deJson(const json& j);
  servico::json json() const;
  const NivelSla& nivel(const std::string& n) const;  // unknown -> P3
  // A copy whose levels take the deadlines of an SLA policy (`niveis` with
  // `primeiraRespostaMin` and `resolucaoMin` per level); bases, pauses and the
  // alert stay the workspace's.
  ConfigSla comPrazosDe(const servico::json& niveis) const;
};

// Level names as the tracker calls them.
std::string rotuloNivel(const std::string& nivel);
bool nivelValido(const std::string& nivel);
// 1 for P1 ... 4 for P4, 3 for anything else.
int ordemNivel(const std::string& nivel);

// What the clock of one request has done.
struct RelogioSla {
  Instante inicio = 0;                   // when the deadline started (creation or approval)
  std::vector<Intervalo> pausas;         // closed pauses (waiting for the requester)
  std::optional<Instante> pausadoDesde;  // an open pause
  std::optional<Instante> parouEm;       // resolved, closed or cancelled: the clock stopped
};

struct EstadoSla {
  std::int64_t resolucaoMin = 0;
  std::int64_t primeiraRespostaMin = 0;
  std::int64_t usadoMin = 0;
  double consumo = 0;  // used / deadline, may pass 1
  bool estourado = false;
  bool pausado = false;
  bool alerta = false;   // consumption passed alertaPct
  Instante venceEm = 0;  // due instant if nothing pauses from now on
  std::string texto;
  servico::json json() const;  // the record's `sla`
};

// From business minutes already used (pauses already taken out).
EstadoSla estadoSla(const Calendario& cal, const ConfigSla& cfg, const std::string& nivel, std::int64_t usadoMin,
                    bool pausado, bool parado, Instante agora);
EstadoSla calcularSla(const Calendario& cal, const ConfigSla& cfg, const std::string& nivel, const RelogioSla& relogio,
                      Instante agora);

}  // namespace servico::dominio
