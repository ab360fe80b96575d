// The dashboard's figures, from what the stored events of each request tell:
// when it was opened, its first reply from the team, when it was resolved and
// whether that was within its deadline, all in business time.
//
// Kept apart from storage so a fixed set of requests and a fixed "now" pin
// every number (tests/servico/metricas_test.cpp).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "nucleo/json.hpp"

#include "dominio/calendario.hpp"

namespace servico::dominio {

// One request as the dashboard counts it.
struct FatoPainel {
  Instante criadoEm = 0;
  std::string status;                        // current status
  bool comDono = false;                      // has an assignee now
  std::optional<Instante> primeiraResposta;  // first reply or action of the team
  std::optional<Instante> resolvidoEm;       // last resolution still standing
  bool comPrazo = false;                     // had a resolution deadline running
  bool noPrazo = false;                      // resolved within it
  std::int64_t solucaoMin = 0;               // business minutes to solution, pauses out
  std::string caminho;                       // path slug, "" without one
  std::string setor;                         // requester's sector, "" without one
};

// A period of the dashboard: `mes` (calendar month), `semana` (calendar week
// from Monday) or `30d` (the last 30 days), in the calendar's local time;
// `anterior` starts the period before, for the compliance delta.
struct PeriodoPainel {
  std::string chave;
  std::string rotulo;
  Instante desde = 0;
  Instante anterior = 0;
};
PeriodoPainel periodoPainel(const std::string& chave, const Calendario& cal, Instante agora);

// Local midnight starting the week (Monday) and the month of `agora`.
Instante inicioDaSemana(const Calendario& cal, Instante agora);
Instante inicioDoMes(const Calendario& cal, Instante agora);

// The record of GET /api/painel without what needs storage: `slaPorCaminho`
// entries carry only `slug`, `pedidos` and `pct`; `insights` is left out.
json figurasPainel(const std::vector<FatoPainel>& fatos, const Calendario& cal, Instante agora,
                   const std::string& periodo, int metaSla);

}  // namespace servico::dominio
