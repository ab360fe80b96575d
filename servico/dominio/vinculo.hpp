// A request's link to its task in the tracker (`pedidos.vinculo`): the task is
// reserved and written here at once, and every change goes to the tracker
// through the outbox (`cirrano::enfileirar`). Changes that come from the
// tracker move the request the other way and send nothing back.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "dominio/pedidos_dados.hpp"

namespace servico::pedidos {

json vinculo_de(const Linha& l);
// The workspace's `criarTask` is `ao_rotear` (else the task waits until a
// triager accepts the request).
bool task_ao_rotear(Banco& b, int64_t espaco_id);
// Reserves the task's code in the path's team and queues its creation; nothing
// for an internal workspace, a request already linked or a path without a team.
void criar_task(Banco& b, Linha& l, int64_t agora);
// Changes the link in place (nothing without one).
void mudar_task(Banco& b, Linha& l, const std::function<void(json&)>& f);
// A change of the task made here: sent through the outbox.
void enviar_task(Banco& b, Linha& l, const std::string& tipo, const json& payload, int64_t agora);
// Puts on (`por`) or takes off a label of the task.
void label_task(Banco& b, Linha& l, const std::string& label, bool por, int64_t agora);
// `enviar`: false when the change came from the tracker itself.
void estado_task(Banco& b, Linha& l, const std::string& estado, int64_t agora, bool enviar = true);
// The request's path changed: the task moves to the new path's team.
void mudar_time_da_task(Banco& b, Linha& l, std::optional<int64_t> caminho, int64_t agora);
// The task moved in the tracker: the request follows, and nothing goes back.
void seguir_estado_da_task(Banco& b, Linha& l, const std::string& estado, int64_t agora);
// Development: a change made in the simulated tracker, as its webhook would
// bring it (each field empty: unchanged).
struct MudancaTask {
  std::string estado, responsavel, nivel, status_sync;  // responsavel: an e-mail
};
Resposta mudar_pela_task(Banco& b, const Pessoa& pessoa, const std::string& code, const MudancaTask& m, int64_t agora);
// Makes the integration's state changes from the tracker reach the requests.
void ouvir_rastreador();

}  // namespace servico::pedidos
