// The tracker integration: every request change bound for the tracker goes
// through an outbox (one Idempotency-Key per entry, the same on every retry,
// backoff from 1 min to 12 h, manual review after the workspace's hours), the
// tracker's events come back through a signed webhook into an inbox that drops
// what it has already seen, and a reconciliation compares links and tasks.
// The request's `vinculo` (its link) keeps the page's view: code, url, labels,
// estado, statusSync (ok, pendente, conflito, perdido, sem_tempo_real),
// ultimoSyncEm, versaoVista (the task version the service last saw).
#pragma once
#include "nucleo/json.hpp"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "nucleo/banco.hpp"

namespace servico::cirrano {

// Names of the secrets in segredos_espaco.
inline constexpr const char* kChave = "cirranoChave";
inline constexpr const char* kWebhook = "cirranoWebhook";
inline constexpr const char* kWebhookAnterior = "cirranoWebhookAnterior";
// The tracker's own copy of the webhook secret (what it signs with).
inline constexpr const char* kSimWebhook = "cirranoSimWebhook";

inline constexpr size_t kLimiteWebhook = 64 * 1024;
inline constexpr int64_t kToleranciaSeg = 300;
inline constexpr int64_t kSobreposicaoSeg = 24 * 3600;

// The integration's clock: the real time plus what a test moved it forward.
int64_t agora();
void avancar_relogio(int64_t seg);

// The workspace the simulated tracker belongs to (the first on `cirrano`), 0 when none.
int64_t espaco_do_rastreador(Banco& b);
// The seed asks for a key and a secret; they are made (encrypted) once the data folder is known.
void garantir_segredos_semente(Banco& b, const std::string& pasta);

// ---- the request side ----
// Queues a change for the request's task and marks its link pending.
void enfileirar(Banco& b, int64_t pedido_id, const std::string& tipo, json payload, int64_t agora);
// Called when the tracker moved a task (webhook, or adopting the tracker's side of
// a conflict): the request follows. Set by the request module.
using AoMudarEstado = std::function<void(Banco& b, int64_t pedido_id, const std::string& estado, int64_t agora)>;
void ao_mudar_estado(AoMudarEstado f);

// ---- administration ----
// Why the integration is paused ("" when it runs).
std::string pausado_motivo(Banco& b, int64_t espaco_id, int64_t agora);
json status(Banco& b, int64_t espaco_id, const std::string& slug, const std::string& host, int64_t agora);
json outbox(Banco& b, int64_t espaco_id, int64_t limite);
json vinculos(Banco& b, int64_t espaco_id, int64_t limite);
// Takes the stored API key away: the integration pauses ("Sem chave da API") until a new one.
void remover_chave(Banco& b, const std::string& pasta, int64_t espaco_id);
// "" or a Portuguese message for a refused value.
std::string guardar_chave(Banco& b, const std::string& pasta, int64_t espaco_id, const std::string& chave,
                          const std::string& expira_em, int64_t agora);
std::string guardar_segredo(Banco& b, const std::string& pasta, int64_t espaco_id, const std::string& segredo,
                            int64_t agora);
// False when there is no such entry in the workspace (or its status forbids it).
bool reenviar(Banco& b, int64_t espaco_id, const std::string& id, int64_t agora);
bool descartar(Banco& b, int64_t espaco_id, const std::string& id, int64_t agora);
json testar(Banco& b, const std::string& pasta, int64_t espaco_id);
void pedir_reconciliacao(Banco& b, int64_t espaco_id);
// The administrator asks for the tracker's teams, projects and labels to be read
// again; the worker's next cycle does it.
void pedir_atualizacao_cache(Banco& b, int64_t espaco_id);

// ---- the webhook ----
struct Recebido {
  int status = 204;
  std::string motivo;  // why it was refused or ignored ("" when taken)
};
// "t=<seconds>,v1=<hex HMAC-SHA256 of "t.body">".
std::string assinar(const std::string& segredo, int64_t t, const std::string& corpo);
// Verifies (constant time, current secret and, for 24 h after a rotation, the
// previous one; 300 s tolerance), then keeps the event in the inbox unless its id
// is already there. espaco_id 0: any workspace on the tracker.
Recebido receber(Banco& b, const std::string& pasta, int64_t espaco_id, const std::string& assinatura,
                 const std::string& corpo, int64_t agora);
// The administrator's test: a test event signed with the stored secret, handed to `entregar`.
json testar_webhook(Banco& b, const std::string& pasta, int64_t espaco_id,
                    const std::function<Recebido(const std::string& assinatura, const std::string& corpo)>& entregar);

// ---- the worker's steps (each inside one transaction of the caller) ----
struct Ciclo {
  int enviados = 0, falhas = 0, revisao = 0, processados = 0, eventos = 0;
  bool reconciliou = false;
  int caches = 0;  // workspaces whose tracker cache was read again
};
// Delivers the due entries (every waiting one with `todos`).
void enviar_devidos(Banco& b, const std::string& pasta, int64_t agora, bool todos, Ciclo& c);
void processar_inbox(Banco& b, int64_t agora, Ciclo& c);
// Reconciles every workspace whose interval has passed or that asked for it.
void reconciliar_devidos(Banco& b, const std::string& pasta, int64_t agora, bool forcar, Ciclo& c);

// Reads teams, projects and labels again for every workspace that asked for it.
// A tracker that did not answer leaves the request standing for the next cycle;
// a refusal ends it, with the error shown in the section's status.
void atualizar_caches_solicitados(Banco& b, const std::string& pasta, int64_t agora, Ciclo& c);

// Webhook deliveries of the tracker, decided by the fault switches: each event
// goes 0 (dropped), 1 or 2 times.
struct Entrega {
  std::string id, assinatura, corpo;
  int vezes = 1;
};
std::vector<Entrega> preparar_entregas(Banco& b, const std::string& pasta, int64_t agora);
void concluir_entrega(Banco& b, const std::string& id, int status, int64_t agora);

// One whole cycle with the webhook deliveries handed to `entregar` in place
// (tests and the development endpoint drive the worker through this).
Ciclo rodar(Banco& b, const std::string& pasta, int64_t agora, bool todos,
            const std::function<Recebido(const std::string& assinatura, const std::string& corpo)>& entregar);

}  // namespace servico::cirrano
