/*
 * Simulates the tracker's v1 API over its own tables. Writes go through `escrever`: it draws a
 * fault, checks the API key and Idempotency-Key, replays the stored answer for a known key, and
 * otherwise applies the change in a savepoint through `aplicar`, then records the answer under the
 * key. A task change reads the row with ler_task, edits the Task in memory with aplicar_campos,
 * writes it back with gravar and queues a webhook event with emitir. mudar_por_fora skips the
 * event. The fault settings and the seeded generator are shared process-wide behind one mutex,
 * beside two atomic counters.
 */
#include "dominio/cirrano_sim.hpp"

#include <atomic>
#include <initializer_list>
#include <mutex>
#include <random>

#include "nucleo/util.hpp"

namespace servico::cirrano_sim {

namespace {

// Guards both `atuais` and `gerador`: falhas, definir_falhas and sortear each take it, so a reseed
// and a draw never interleave.
std::mutex trava_falhas;
Falhas atuais;
// Seeded with 21, the same as the default Falhas::semente, so definir_falhas reseeds only when a
// different seed arrives.
std::mt19937 gerador(21);
// Read by contagem without the lock. n_chamadas counts every call that draws, writes and listings
// alike, and n_falhas counts the ones turned down.
std::atomic<int64_t> n_chamadas{0}, n_falhas{0};

// Parsing with exceptions off yields a discarded value on malformed text, which becomes `padrao`
// instead of a throw.
json ler(const std::string& t, json padrao) {
  auto j = json::parse(t, nullptr, false);
  return j.is_discarded() ? padrao : j;
}

// A call that the fault switch turns down: 0 none, 1 before applying, 2 after
// applying with the answer lost on the way back.
int falha_sorteada() {
  // Counted even when faults are off, so chamadas is the total number of API calls.
  ++n_chamadas;
  const Falhas f = falhas();
  // falharPct is compared with a draw in [0, 100): at 30, draws 0 to 29 fail, about 30% of calls.
  // At 0 or below, no draw is consumed.
  if (f.falharPct <= 0 || sortear() >= f.falharPct) return 0;
  ++n_falhas;
  // A second draw splits the failures about evenly between losing the request and losing the
  // answer.
  return sortear() < 50 ? 1 : 2;
}

// Only emptiness and length are checked. Any other non-empty key of up to 4096 characters is
// accepted.
bool chave_valida(const std::string& chave_api) { return !chave_api.empty() && chave_api.size() <= 4096; }

// Returns nullopt only when no row exists. A deleted task still comes back with apagada set, and
// callers check it.
std::optional<Task> ler_task(Banco& b, const std::string& code) {
  auto q = b.sql(
      "SELECT code, time_key, projeto_id, titulo, estado, labels, versao, apagada FROM cirrano_sim_tasks WHERE code = "
      "?");
  q.com(code);
  if (!q.passo()) return std::nullopt;
  Task t;
  t.code = q.texto(0);
  t.time = q.texto(1);
  t.projeto = q.texto(2);
  t.titulo = q.texto(3);
  t.estado = q.texto(4);
  t.labels = ler(q.texto(5), json::array());
  t.versao = q.inteiro(6);
  t.apagada = q.inteiro(7) != 0;
  return t;
}

// A task of no project sends no webhook (the tracker keeps it private).
void emitir(Banco& b, const std::string& tipo, const Task& t, int64_t agora, const json& extra = nullptr) {
  if (t.projeto.empty()) return;
  // seq is one past the current maximum (1 on an empty table through COALESCE), which keeps
  // eventos_pendentes in creation order.
  const int64_t seq = b.um_inteiro("SELECT COALESCE(MAX(seq), 0) + 1 FROM cirrano_sim_eventos").value_or(1);
  const std::string id = "evt_" + aleatorio_hex(12);
  json corpo = {{"id", id}, {"type", tipo}, {"createdAt", iso_utc(agora)}, {"data", task_json(t)}};
  // Only comment events pass `extra`. It goes into data.comment next to the task.
  if (!extra.is_null()) corpo["data"]["comment"] = extra;
  b.executar("INSERT INTO cirrano_sim_eventos (id, seq, corpo, criado_em) VALUES (?, ?, ?, ?)", id, seq, corpo.dump(),
             agora);
}

// A state is valid only when it has a row in cirrano_sim_estados.
bool estado_existe(Banco& b, const std::string& e) {
  return b.um_inteiro("SELECT 1 FROM cirrano_sim_estados WHERE id = ?", e).has_value();
}

// Updates every editable column by code but leaves ordem and comentarios alone; aplicar changes
// those with their own UPDATEs. The row must already exist.
void gravar(Banco& b, const Task& t, int64_t agora) {
  b.executar(
      "UPDATE cirrano_sim_tasks SET time_key = ?, projeto_id = ?, titulo = ?, estado = ?, labels = ?, versao = ?, "
      "apagada = ?, "
      "atualizado_em = ? WHERE code = ?",
      t.time, t.projeto, t.titulo, t.estado, t.labels.dump(), t.versao, t.apagada, agora, t.code);
}

// Sets what the payload names; false with a message when something is invalid.
std::string aplicar_campos(Banco& b, Task& t, const json& p) {
  // Fields are checked one after another, so a later refusal (labels) can leave t with its estado
  // already changed. Callers write nothing when a message comes back.
  if (p.contains("estado")) {
    if (!p["estado"].is_string() || !estado_existe(b, p["estado"].get<std::string>())) return "estado desconhecido";
    t.estado = p["estado"].get<std::string>();
  }
  if (p.contains("labels")) {
    if (!p["labels"].is_array()) return "labels inválidas";
    json ls = json::array();
    // Entries that are not strings are dropped without a refusal: ["a", 3] becomes ["a"].
    for (const auto& l : p["labels"])
      if (l.is_string()) ls.push_back(l);
    t.labels = ls;
  }
  // These three fields are ignored, not refused, when they are not strings.
  if (p.contains("time") && p["time"].is_string()) t.time = p["time"].get<std::string>();
  if (p.contains("projeto") && p["projeto"].is_string()) t.projeto = p["projeto"].get<std::string>();
  if (p.contains("titulo") && p["titulo"].is_string()) t.titulo = p["titulo"].get<std::string>();
  return "";
}

// Branches on tipo. The task code is passed back through `code` so escrever can record which task
// a key touched.
Resposta aplicar(Banco& b, const std::string& tipo, const json& p, int64_t agora, std::string& code) {
  if (!p.is_object() || !p.contains("code") || !p["code"].is_string())
    return {422, {{"message", "code ausente"}}, "code ausente"};
  code = p["code"].get<std::string>();
  auto t = ler_task(b, code);
  if (tipo == "criar_task") {
    // A deleted task's code may be created again. Only a live task conflicts.
    if (t && !t->apagada) return {409, {{"message", "task já existe"}}, "A task já existe no Cirrano."};
    Task n;
    n.code = code;
    // A new task starts in triage unless the payload's estado overrides it.
    n.estado = "triage";
    if (auto e = aplicar_campos(b, n, p); !e.empty()) return {422, {{"message", e}}, "O Cirrano recusou: " + e + "."};
    // The version continues past a deleted row: a task deleted at version 4 comes back at 5, and a
    // fresh code starts at 1.
    n.versao = t ? t->versao + 1 : 1;
    b.executar(
        "INSERT OR REPLACE INTO cirrano_sim_tasks (code, time_key, projeto_id, titulo, estado, labels, versao, "
        "apagada, atualizado_em) "
        "VALUES (?, ?, ?, ?, ?, ?, ?, 0, ?)",
        n.code, n.time, n.projeto, n.titulo, n.estado, n.labels.dump(), n.versao, agora);
    emitir(b, "task.created", n, agora);
    return {201, task_json(n), ""};
  }
  // Every tipo other than criar_task needs a live task.
  if (!t || t->apagada) return {404, {{"message", "task não encontrada"}}, "A task não existe mais no Cirrano."};
  if (tipo == "comentar") {
    // A comment only raises the counter. The version stays the same, and the event carries the
    // unchanged task plus the comment body (texto, "" when absent).
    b.executar("UPDATE cirrano_sim_tasks SET comentarios = comentarios + 1 WHERE code = ?", code);
    emitir(b, "comment.created", *t, agora, {{"body", p.value("texto", "")}});
    return {201, task_json(*t), ""};
  }
  if (tipo == "ordenar") {
    if (!p.contains("ordem") || !p["ordem"].is_number_integer())
      return {422, {{"message", "ordem inválida"}}, "O Cirrano recusou a ordem."};
    // Reordering raises the version, then re-reads the task so the event and the answer show the
    // new version.
    b.executar("UPDATE cirrano_sim_tasks SET ordem = ?, versao = versao + 1, atualizado_em = ? WHERE code = ?",
               p["ordem"].get<int64_t>(), agora, code);
    t = ler_task(b, code);
    emitir(b, "task.updated", *t, agora);
    return {200, task_json(*t), ""};
  }
  // A tipo not handled above (atualizar_task, mover_task or any other) goes through the generic
  // field update. Only mover_task requires estado.
  if (tipo == "mover_task" && !p.contains("estado"))
    return {422, {{"message", "estado ausente"}}, "O Cirrano recusou: estado ausente."};
  if (auto e = aplicar_campos(b, *t, p); !e.empty()) return {422, {{"message", e}}, "O Cirrano recusou: " + e + "."};
  // The version rises on every accepted update, even one whose payload set no field.
  t->versao += 1;
  gravar(b, *t, agora);
  emitir(b, "task.updated", *t, agora);
  return {200, task_json(*t), ""};
}

}  // namespace

// Returns a copy taken under the lock, so callers read a consistent set of switches.
Falhas falhas() {
  std::lock_guard<std::mutex> g(trava_falhas);
  return atuais;
}

// Setting the same seed again does not restart the sequence. Only a new seed reseeds the
// generator.
void definir_falhas(const Falhas& f) {
  std::lock_guard<std::mutex> g(trava_falhas);
  if (f.semente != atuais.semente) gerador.seed(f.semente);
  atuais = f;
}

// gerador() % 100 gives a value from 0 to 99.
int sortear() {
  std::lock_guard<std::mutex> g(trava_falhas);
  return static_cast<int>(gerador() % 100);
}

// Maps the internal fields to the API's names (time → team). An empty projeto becomes null.
json task_json(const Task& t) {
  return {
      {"code", t.code},      {"team", t.time},      {"project", t.projeto.empty() ? json(nullptr) : json(t.projeto)},
      {"title", t.titulo},   {"state", t.estado},   {"labels", t.labels},
      {"version", t.versao}, {"deleted", t.apagada}};
}

std::optional<Task> task(Banco& b, const std::string& code) { return ler_task(b, code); }

Resposta escrever(Banco& b, const std::string& chave_api, const std::string& idem, const std::string& tipo,
                  const json& payload, int64_t agora) {
  // The fault is drawn first, so even a call with a bad key can time out. Failure 1 returns before
  // anything is stored or applied.
  const int falha = falha_sorteada();
  if (falha == 1) return {0, nullptr, "O Cirrano não respondeu (tempo esgotado)."};
  if (!chave_valida(chave_api)) return {401, {{"message", "chave inválida"}}, "O Cirrano recusou a chave da API."};
  if (idem.empty()) return {400, {{"message", "Idempotency-Key ausente"}}, "Falta a Idempotency-Key."};
  Resposta r;
  {
    // A known key replays: its stored status and body come back, nothing is applied again, and the
    // error text is rebuilt from the stored message.
    auto q = b.sql("SELECT status, resposta FROM cirrano_sim_chaves WHERE chave = ?");
    q.com(idem);
    if (q.passo()) {
      r = {static_cast<int>(q.inteiro(0)), ler(q.texto(1), nullptr), ""};
      if (!r.ok())
        r.erro =
            r.corpo.is_object() ? "O Cirrano recusou: " + r.corpo.value("message", "erro") + "." : "O Cirrano recusou.";
      // Failure 2 loses even a replayed answer, so the caller sees status 0 again.
      return falha == 2 ? Resposta{0, nullptr, "A resposta do Cirrano se perdeu no caminho."} : r;
    }
  }
  std::string code;
  // The savepoint lets a refused write undo whatever aplicar changed before refusing, while the
  // outer transaction goes on.
  b.exec("SAVEPOINT cirrano_sim");
  r = aplicar(b, tipo, payload, agora, code);
  if (r.ok()) {
    b.exec("RELEASE cirrano_sim");
    // Only applied writes are logged here. contagem compares these rows with their distinct keys.
    b.executar("INSERT INTO cirrano_sim_aplicacoes (chave, tipo, code, criado_em) VALUES (?, ?, ?, ?)", idem, tipo,
               code, agora);
  } else {
    b.exec("ROLLBACK TO cirrano_sim");
    b.exec("RELEASE cirrano_sim");
  }
  // A refusal is remembered under its key as well: the same call gets the same answer.
  b.executar("INSERT INTO cirrano_sim_chaves (chave, status, resposta, criado_em) VALUES (?, ?, ?, ?)", idem, r.status,
             r.corpo.dump(), agora);
  // Failure 2: the change is applied and its key stored, but the caller gets status 0. A retry
  // with the same key takes the replay path above.
  if (falha == 2) return {0, nullptr, "A resposta do Cirrano se perdeu no caminho."};
  return r;
}

namespace {
// A list read of the v1 API: one object a row, named by `campos` in column order.
Resposta listar(Banco& b, const std::string& chave_api, const char* sem_resposta, const char* sql,
                std::initializer_list<const char*> campos) {
  // Both fault kinds look the same on a read: no answer, with the caller's message.
  if (falha_sorteada()) return {0, nullptr, sem_resposta};
  if (!chave_valida(chave_api)) return {401, nullptr, "O Cirrano recusou a chave da API."};
  json l = json::array();
  auto q = b.sql(sql);
  while (q.passo()) {
    json o = json::object();
    int i = 0;
    // Each column is read as text and named in order: with {"id", "name"}, a row becomes {"id":
    // ..., "name": ...}.
    for (const char* c : campos) o[c] = q.texto(i++);
    l.push_back(std::move(o));
  }
  return {200, l, ""};
}
}  // namespace

Resposta listar_times(Banco& b, const std::string& chave_api) {
  return listar(b, chave_api, "O Cirrano não respondeu (tempo esgotado).",
                "SELECT id, nome, chave FROM cirrano_sim_times ORDER BY nome", {"id", "name", "key"});
}

Resposta listar_projetos(Banco& b, const std::string& chave_api) {
  return listar(b, chave_api, "O Cirrano não respondeu à listagem de projetos.",
                "SELECT id, nome FROM cirrano_sim_projetos ORDER BY nome", {"id", "name"});
}

Resposta listar_labels(Banco& b, const std::string& chave_api) {
  return listar(b, chave_api, "O Cirrano não respondeu à listagem de labels.",
                "SELECT id, nome FROM cirrano_sim_labels ORDER BY nome", {"id", "name"});
}

// Upserts by id: an existing team keeps its id and takes the new chave and nome.
void criar_time(Banco& b, const std::string& id, const std::string& chave, const std::string& nome) {
  b.executar(
      "INSERT INTO cirrano_sim_times (id, chave, nome) VALUES (?, ?, ?) "
      "ON CONFLICT (id) DO UPDATE SET chave = excluded.chave, nome = excluded.nome",
      id, chave, nome);
}

Resposta listar_tasks(Banco& b, const std::string& chave_api) {
  if (falha_sorteada()) return {0, nullptr, "O Cirrano não respondeu à listagem de tasks."};
  if (!chave_valida(chave_api)) return {401, nullptr, "O Cirrano recusou a chave da API."};
  json l = json::array();
  std::vector<std::string> codes;
  {
    // The codes are collected inside a block, which ends this statement before each task is read
    // with its own query.
    auto q = b.sql("SELECT code FROM cirrano_sim_tasks WHERE apagada = 0 ORDER BY code");
    while (q.passo()) codes.push_back(q.texto(0));
  }
  for (const auto& c : codes)
    if (auto t = ler_task(b, c)) l.push_back(task_json(*t));
  return {200, l, ""};
}

// Changes the task without queuing any event. apagar marks it deleted, and other fields go through
// aplicar_campos. An invalid field also returns false and writes nothing.
bool mudar_por_fora(Banco& b, const std::string& code, const json& m, int64_t agora) {
  auto t = ler_task(b, code);
  if (!t || t->apagada) return false;
  if (m.is_object() && m.value("apagar", false)) {
    t->apagada = true;
  } else if (!aplicar_campos(b, *t, m).empty()) {
    return false;
  }
  t->versao += 1;
  gravar(b, *t, agora);
  return true;
}

void mudar_estado(Banco& b, const std::string& code, const std::string& estado, int64_t agora) {
  auto t = ler_task(b, code);
  // A missing or deleted task, or an unknown state, is ignored without any signal to the caller.
  if (!t || t->apagada || !estado_existe(b, estado)) return;
  t->estado = estado;
  t->versao += 1;
  gravar(b, *t, agora);
  emitir(b, "task.updated", *t, agora);
}

std::vector<Evento> eventos_pendentes(Banco& b, int limite) {
  std::vector<Evento> r;
  // Only undelivered events, oldest seq first, at most `limite` of them.
  auto q = b.sql("SELECT id, corpo FROM cirrano_sim_eventos WHERE entregue_em IS NULL ORDER BY seq LIMIT ?");
  q.com(static_cast<int64_t>(limite));
  while (q.passo()) r.push_back({q.texto(0), q.texto(1)});
  return r;
}

void marcar_entregue(Banco& b, const std::string& id, int status, int64_t agora) {
  // The delivery status is stored beside the time, so an event is handed out once whatever status
  // came back.
  b.executar("UPDATE cirrano_sim_eventos SET entregue_em = ?, status_entrega = ? WHERE id = ?", agora, status, id);
}

Contagem contagem(Banco& b) {
  Contagem c;
  // With one application per key, aplicacoes equals chaves. A larger aplicacoes would show one key
  // applied twice.
  c.aplicacoes = b.um_inteiro("SELECT COUNT(*) FROM cirrano_sim_aplicacoes").value_or(0);
  c.chaves = b.um_inteiro("SELECT COUNT(DISTINCT chave) FROM cirrano_sim_aplicacoes").value_or(0);
  c.eventos = b.um_inteiro("SELECT COUNT(*) FROM cirrano_sim_eventos").value_or(0);
  c.chamadas = n_chamadas.load();
  c.falhas = n_falhas.load();
  return c;
}

}  // namespace servico::cirrano_sim
