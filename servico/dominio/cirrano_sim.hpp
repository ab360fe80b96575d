// The task tracker as the development service simulates it: a workspace of its
// own (teams, projects, states, labels, tasks) in tables only this module
// touches, reached the way the tracker's v1 API is reached: a call with the
// API key and an Idempotency-Key, an answer with a status. A key the tracker
// has already applied returns the first answer and applies nothing. Every
// change to a task of a project queues a webhook event, which the integration's
// worker delivers, signed, to the service's webhook endpoint.
#pragma once
#include "nucleo/json.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "nucleo/banco.hpp"

namespace servico::cirrano_sim {

// Fault switches of the development service (--dev only): a share of the
// tracker's calls fails (half before applying, half after, with the answer
// lost), webhook deliveries are dropped or sent twice, or the integration is
// paused. Process-wide; set from the command line or /api/dev/cirrano/falhas.
struct Falhas {
  int falharPct = 0;
  int descartarWebhooksPct = 0;
  int duplicarWebhooksPct = 0;
  bool pausado = false;
  uint32_t semente = 21;  // the draws repeat for the same seed
};
Falhas falhas();
void definir_falhas(const Falhas& f);
// One draw in [0, 100) from the seeded sequence.
int sortear();

struct Resposta {
  int status = 0;  // 2xx applied (or replayed); 0: no answer arrived
  json corpo;
  std::string erro;  // Portuguese, for the outbox entry
  bool ok() const { return status >= 200 && status < 300; }
};

// A write of the v1 API: tipo is criar_task, atualizar_task, mover_task,
// ordenar or comentar; payload carries `code` and the fields to set.
Resposta escrever(Banco& b, const std::string& chave_api, const std::string& idempotency_key, const std::string& tipo,
                  const json& payload, int64_t agora);
// Reads of the v1 API.
Resposta listar_times(Banco& b, const std::string& chave_api);
Resposta listar_projetos(Banco& b, const std::string& chave_api);
Resposta listar_labels(Banco& b, const std::string& chave_api);
// Someone creates (or renames) a team in the tracker (development switch).
void criar_time(Banco& b, const std::string& id, const std::string& chave, const std::string& nome);
// Every task (the API pages by 100; the simulation hands all pages at once).
Resposta listar_tasks(Banco& b, const std::string& chave_api);

// A task as the tracker keeps it (nullopt: never existed).
struct Task {
  std::string code, time, projeto, titulo, estado;
  json labels = json::array();
  int64_t versao = 0;
  bool apagada = false;
};
std::optional<Task> task(Banco& b, const std::string& code);
json task_json(const Task& t);

// Someone changes a task in the tracker and its webhook never arrives
// (development switch): `mudanca` may set estado, titulo, labels, projeto or
// `apagar: true`. False when there is no such task.
bool mudar_por_fora(Banco& b, const std::string& code, const json& mudanca, int64_t agora);
// A change made in the tracker that does send its webhook (the development
// tracker endpoint /api/dev/cirrano/tarefas/:code).
void mudar_estado(Banco& b, const std::string& code, const std::string& estado, int64_t agora);

// Webhook events waiting for delivery, oldest first.
struct Evento {
  std::string id, corpo;
};
std::vector<Evento> eventos_pendentes(Banco& b, int limite);
void marcar_entregue(Banco& b, const std::string& id, int status, int64_t agora);

// How many writes were really applied, and how many distinct keys they had.
struct Contagem {
  int64_t aplicacoes = 0, chaves = 0, chamadas = 0, falhas = 0, eventos = 0;
};
Contagem contagem(Banco& b);

}  // namespace servico::cirrano_sim
