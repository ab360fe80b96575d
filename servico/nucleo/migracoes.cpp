/*
 * Keeps the database schema's ordered list of migrations and brings a database up to the newest
 * one. Each entry carries a version number, a name, an SQL script and, optionally, a C++ step that
 * runs after the script for changes SQL alone cannot make conditionally. versao_esquema creates
 * the esquema_versoes table when it is absent and reads the highest version recorded there. migrar
 * walks the list in order, applies only the entries above that version, each in its own
 * transaction, and records each one as it goes. An entry already recorded is never run again, so
 * editing an applied script does not reach existing databases.
 */
#include "nucleo/migracoes.hpp"

#include <stdexcept>
#include <string>

#include "nucleo/util.hpp"

namespace servico {

// Times are stored as integer seconds since the epoch (UTC); structured values
// that the service only passes along (form schemas, settings) as JSON text.
const std::vector<Migracao>& migracoes() {
  // Built on the first call and shared by every later call; a function-local static is initialized
  // once even with concurrent callers. Versions only need to increase, so gaps such as 1, 10, 30
  // are allowed. Later scripts lean on earlier ones. 30 copies each workspace's niveis rows into
  // config.sla.niveis and then drops niveis. 40 creates a triagem-geral path per workspace before
  // the fixed rule that points at it, placed after the last rule: rules with ordem 1 to 3 give it
  // 4. 64 copies each request's type policy onto the request.
  static const std::vector<Migracao> lista = {
      {1, "organizacao, pessoas, espacos, catalogo, pedidos, notificacoes, acesso", R"sql(
CREATE TABLE organizacao (
  id INTEGER PRIMARY KEY CHECK (id = 1),
  nome TEXT NOT NULL,
  dominio TEXT NOT NULL
);
CREATE TABLE setores (
  id INTEGER PRIMARY KEY,
  slug TEXT NOT NULL UNIQUE,
  nome TEXT NOT NULL
);
CREATE TABLE espacos (
  id INTEGER PRIMARY KEY,
  slug TEXT NOT NULL UNIQUE,
  nome TEXT NOT NULL,
  destino TEXT NOT NULL CHECK (destino IN ('cirrano', 'interna')),
  quem_pode_abrir TEXT NOT NULL DEFAULT 'todos' CHECK (quem_pode_abrir IN ('todos', 'gestores', 'lista')),
  setores_permitidos TEXT NOT NULL DEFAULT '[]',
  config TEXT NOT NULL DEFAULT '{}',
  calendario TEXT NOT NULL DEFAULT '{}',
  ativo INTEGER NOT NULL DEFAULT 1
);
CREATE TABLE pessoas (
  id INTEGER PRIMARY KEY,
  email TEXT NOT NULL UNIQUE,
  nome TEXT NOT NULL,
  iniciais TEXT NOT NULL,
  cor TEXT NOT NULL,
  setor_id INTEGER REFERENCES setores(id),
  cargo TEXT NOT NULL DEFAULT '',
  espaco_padrao_id INTEGER REFERENCES espacos(id),
  ativo INTEGER NOT NULL DEFAULT 1,
  criado_em INTEGER NOT NULL
);
CREATE TABLE setor_gestores (
  setor_id INTEGER NOT NULL REFERENCES setores(id),
  pessoa_id INTEGER NOT NULL REFERENCES pessoas(id),
  PRIMARY KEY (setor_id, pessoa_id)
);
-- The service team of a workspace; everyone else only requests there.
CREATE TABLE membros (
  espaco_id INTEGER NOT NULL REFERENCES espacos(id),
  pessoa_id INTEGER NOT NULL REFERENCES pessoas(id),
  papel TEXT NOT NULL CHECK (papel IN ('admin', 'triador', 'atendente')),
  PRIMARY KEY (espaco_id, pessoa_id)
);
CREATE TABLE niveis (
  espaco_id INTEGER NOT NULL REFERENCES espacos(id),
  nivel TEXT NOT NULL CHECK (nivel IN ('P1', 'P2', 'P3', 'P4')),
  rotulo TEXT NOT NULL,
  base INTEGER NOT NULL,
  resolucao_horas REAL NOT NULL,
  PRIMARY KEY (espaco_id, nivel)
);
CREATE TABLE caminhos (
  id INTEGER PRIMARY KEY,
  espaco_id INTEGER NOT NULL REFERENCES espacos(id),
  slug TEXT NOT NULL,
  nome TEXT NOT NULL,
  pai_id INTEGER REFERENCES caminhos(id),
  cor TEXT NOT NULL DEFAULT '#6b7280',
  time_key TEXT,
  wip_limite INTEGER,
  ordem_gerenciada INTEGER NOT NULL DEFAULT 0,
  ordem INTEGER NOT NULL DEFAULT 0,
  ativo INTEGER NOT NULL DEFAULT 1,
  UNIQUE (espaco_id, slug)
);
CREATE TABLE tipos (
  id INTEGER PRIMARY KEY,
  espaco_id INTEGER NOT NULL REFERENCES espacos(id),
  slug TEXT NOT NULL,
  nome TEXT NOT NULL,
  descricao TEXT NOT NULL DEFAULT '',
  texto TEXT,
  icone TEXT NOT NULL DEFAULT 'ph-file-text',
  selo TEXT,
  exige_aprovacao INTEGER NOT NULL DEFAULT 0,
  aceite_automatico INTEGER NOT NULL DEFAULT 0,
  confidencial INTEGER NOT NULL DEFAULT 0,
  caminho_padrao_id INTEGER REFERENCES caminhos(id),
  nivel_padrao TEXT NOT NULL DEFAULT 'P3',
  quem_pode_abrir TEXT NOT NULL DEFAULT 'todos' CHECK (quem_pode_abrir IN ('todos', 'gestores', 'setores')),
  setores_permitidos TEXT NOT NULL DEFAULT '[]',
  form_schema TEXT NOT NULL DEFAULT '{"campos":[]}',
  ordem INTEGER NOT NULL DEFAULT 0,
  ativo INTEGER NOT NULL DEFAULT 1,
  UNIQUE (espaco_id, slug)
);
CREATE TABLE regras (
  id INTEGER PRIMARY KEY,
  espaco_id INTEGER NOT NULL REFERENCES espacos(id),
  nome TEXT NOT NULL,
  condicao TEXT NOT NULL DEFAULT '{}',
  caminho_id INTEGER REFERENCES caminhos(id),
  nivel TEXT,
  ordem INTEGER NOT NULL DEFAULT 0,
  ativa INTEGER NOT NULL DEFAULT 1
);
CREATE TABLE pedidos (
  id INTEGER PRIMARY KEY,
  numero INTEGER NOT NULL UNIQUE,
  espaco_id INTEGER NOT NULL REFERENCES espacos(id),
  tipo_id INTEGER NOT NULL REFERENCES tipos(id),
  caminho_id INTEGER REFERENCES caminhos(id),
  solicitante_id INTEGER NOT NULL REFERENCES pessoas(id),
  setor_id INTEGER REFERENCES setores(id),
  responsavel_id INTEGER REFERENCES pessoas(id),
  titulo TEXT NOT NULL,
  descricao TEXT NOT NULL DEFAULT '',
  status TEXT NOT NULL CHECK (status IN ('aprovacao', 'triagem', 'fila', 'atendimento',
                                         'aguardando', 'resolvido', 'encerrado', 'cancelado')),
  nivel TEXT CHECK (nivel IN ('P1', 'P2', 'P3', 'P4')),
  confidencial INTEGER NOT NULL DEFAULT 0,
  campos TEXT NOT NULL DEFAULT '[]',
  impacto TEXT,
  urgencia TEXT,
  score_ajuste REAL NOT NULL DEFAULT 0,
  mesclado_em_id INTEGER REFERENCES pedidos(id),
  prazo_resolucao_min INTEGER,
  sla_inicio INTEGER,
  sla_pausado_em INTEGER,
  sla_pausa_min INTEGER NOT NULL DEFAULT 0,
  vinculo TEXT,
  previsao TEXT,
  sprint TEXT,
  motivo TEXT,
  criado_em INTEGER NOT NULL,
  atualizado_em INTEGER NOT NULL,
  aceito_em INTEGER,
  resolvido_em INTEGER,
  encerrado_em INTEGER
);
CREATE INDEX pedidos_solicitante ON pedidos (solicitante_id);
CREATE INDEX pedidos_espaco_status ON pedidos (espaco_id, status);
CREATE INDEX pedidos_setor_status ON pedidos (setor_id, status);
CREATE TABLE pedido_seguidores (
  pedido_id INTEGER NOT NULL REFERENCES pedidos(id),
  pessoa_id INTEGER NOT NULL REFERENCES pessoas(id),
  criado_em INTEGER NOT NULL,
  PRIMARY KEY (pedido_id, pessoa_id)
);
CREATE TABLE pedido_mensagens (
  id INTEGER PRIMARY KEY,
  pedido_id INTEGER NOT NULL REFERENCES pedidos(id),
  autor_id INTEGER REFERENCES pessoas(id),
  corpo TEXT NOT NULL,
  visibilidade TEXT NOT NULL DEFAULT 'publica' CHECK (visibilidade IN ('publica', 'interna')),
  criado_em INTEGER NOT NULL
);
CREATE TABLE pedido_historico (
  id INTEGER PRIMARY KEY,
  pedido_id INTEGER NOT NULL REFERENCES pedidos(id),
  ator_id INTEGER REFERENCES pessoas(id),
  texto TEXT NOT NULL,
  trechos TEXT,
  criado_em INTEGER NOT NULL
);
CREATE TABLE notificacoes (
  id INTEGER PRIMARY KEY,
  pessoa_id INTEGER NOT NULL REFERENCES pessoas(id),
  pedido_id INTEGER REFERENCES pedidos(id),
  icone TEXT NOT NULL DEFAULT 'ph-bell',
  texto TEXT NOT NULL,
  canais TEXT NOT NULL DEFAULT '[]',
  lida INTEGER NOT NULL DEFAULT 0,
  criado_em INTEGER NOT NULL
);
CREATE INDEX notificacoes_pessoa ON notificacoes (pessoa_id, lida, criado_em);
-- Sign-in codes: only a hash is kept. Rows without pessoa_id are requests for
-- unknown addresses, kept so that they count against the same limit.
CREATE TABLE codigos_login (
  id INTEGER PRIMARY KEY,
  email TEXT NOT NULL,
  pessoa_id INTEGER REFERENCES pessoas(id),
  codigo_hash TEXT NOT NULL,
  criado_em INTEGER NOT NULL,
  expira_em INTEGER NOT NULL,
  tentativas INTEGER NOT NULL DEFAULT 0,
  usado INTEGER NOT NULL DEFAULT 0
);
CREATE INDEX codigos_login_email ON codigos_login (email, criado_em);
-- One row per issued token pair; a refresh makes a new row in the same family.
CREATE TABLE sessoes (
  id INTEGER PRIMARY KEY,
  familia TEXT NOT NULL,
  pessoa_id INTEGER NOT NULL REFERENCES pessoas(id),
  cliente TEXT NOT NULL DEFAULT '',
  access_hash TEXT NOT NULL UNIQUE,
  access_expira INTEGER NOT NULL,
  refresh_hash TEXT NOT NULL UNIQUE,
  refresh_expira INTEGER NOT NULL,
  refresh_usado INTEGER NOT NULL DEFAULT 0,
  revogada INTEGER NOT NULL DEFAULT 0,
  criado_em INTEGER NOT NULL
);
CREATE INDEX sessoes_familia ON sessoes (familia);
CREATE TABLE idempotencia (
  pessoa_id INTEGER NOT NULL,
  chave TEXT NOT NULL,
  impressao TEXT NOT NULL,
  status INTEGER NOT NULL,
  corpo TEXT NOT NULL,
  criado_em INTEGER NOT NULL,
  PRIMARY KEY (pessoa_id, chave)
);
CREATE INDEX idempotencia_criado ON idempotencia (criado_em);
-- Development mail: what a real service would have sent.
CREATE TABLE correio_dev (
  id INTEGER PRIMARY KEY,
  para TEXT NOT NULL,
  assunto TEXT NOT NULL,
  corpo TEXT NOT NULL,
  criado_em INTEGER NOT NULL
);
)sql"},
      {10, "tipo_aprovadores", R"sql(
-- People named to approve a request type, besides the requester's sector manager.
CREATE TABLE tipo_aprovadores (
  tipo_id INTEGER NOT NULL REFERENCES tipos(id),
  pessoa_id INTEGER NOT NULL REFERENCES pessoas(id),
  PRIMARY KEY (tipo_id, pessoa_id)
);
CREATE INDEX tipo_aprovadores_pessoa ON tipo_aprovadores (pessoa_id);
)sql"},
      {30, "espacos: configuracao do espaco, calendario em quatro campos, niveis de prazo so nas configuracoes", R"sql(
ALTER TABLE espacos ADD COLUMN setor_id INTEGER REFERENCES setores(id);
ALTER TABLE espacos ADD COLUMN gestor_ve_setor INTEGER NOT NULL DEFAULT 1;
ALTER TABLE espacos ADD COLUMN criar_task TEXT NOT NULL DEFAULT 'ao_rotear'
  CHECK (criar_task IN ('ao_rotear', 'depois_da_triagem'));
ALTER TABLE espacos ADD COLUMN resolvido_fecha_dias INTEGER NOT NULL DEFAULT 5
  CHECK (resolvido_fecha_dias BETWEEN 1 AND 30);
ALTER TABLE espacos ADD COLUMN permite_reabrir INTEGER NOT NULL DEFAULT 1;
ALTER TABLE espacos ADD COLUMN confidencial_padrao INTEGER NOT NULL DEFAULT 0;
ALTER TABLE espacos ADD COLUMN cirrano_workspace_id TEXT;
-- The calendar keeps exactly what the configuration edits.
UPDATE espacos SET calendario = json_object(
  'diasSemana', json(COALESCE(json_extract(calendario, '$.diasSemana'), json_extract(calendario, '$.dias'), '[1,2,3,4,5]')),
  'inicio', COALESCE(json_extract(calendario, '$.inicio'), '08:00'),
  'fim', COALESCE(json_extract(calendario, '$.fim'), '18:00'),
  'feriadosRegioes', json(COALESCE(json_extract(calendario, '$.feriadosRegioes'), '["BR","BR-BA","BR-BA-SSA"]')))
WHERE json_valid(calendario);
UPDATE espacos SET config = '{}' WHERE NOT json_valid(config) OR json_type(config) <> 'object';
-- Deadline levels live only in the SLA settings from now on.
UPDATE espacos SET config = json_set(json_remove(config, '$.sla.primeiraRespostaMin'), '$.sla.niveis', json((
  SELECT json_group_object(n.nivel, json_object(
    'primeiraRespostaMin', COALESCE(json_extract(espacos.config, '$.sla.niveis.' || n.nivel || '.primeiraRespostaMin'),
                                    CASE n.nivel WHEN 'P1' THEN 30 WHEN 'P2' THEN 120 WHEN 'P3' THEN 240 ELSE 480 END),
    'resolucaoMin', CAST(round(n.resolucao_horas * 60) AS INTEGER),
    'base', n.base))
  FROM niveis n WHERE n.espaco_id = espacos.id)))
WHERE EXISTS (SELECT 1 FROM niveis n WHERE n.espaco_id = espacos.id);
DROP TABLE niveis;
-- Secrets typed into the configuration: they only go in; reads show a hint.
CREATE TABLE segredos_espaco (
  espaco_id INTEGER NOT NULL REFERENCES espacos(id),
  nome TEXT NOT NULL,
  valor TEXT NOT NULL,
  PRIMARY KEY (espaco_id, nome)
);
)sql"},
      {40, "registros: politicas de SLA, destino e triagem geral dos caminhos, regras completas, cache do Cirrano",
       R"sql(
CREATE TABLE politicas_sla (
  id INTEGER PRIMARY KEY,
  espaco_id INTEGER NOT NULL REFERENCES espacos(id),
  nome TEXT NOT NULL,
  ordem INTEGER NOT NULL DEFAULT 0
);
ALTER TABLE tipos ADD COLUMN politica_sla_id INTEGER REFERENCES politicas_sla(id);
ALTER TABLE caminhos ADD COLUMN triagem_geral INTEGER NOT NULL DEFAULT 0;
ALTER TABLE caminhos ADD COLUMN estado_entrada TEXT NOT NULL DEFAULT 'triage' CHECK (estado_entrada IN ('triage', 'backlog'));
ALTER TABLE caminhos ADD COLUMN labels TEXT NOT NULL DEFAULT '[]';
ALTER TABLE caminhos ADD COLUMN cirrano_team_id TEXT;
ALTER TABLE caminhos ADD COLUMN cirrano_project_id TEXT;
ALTER TABLE caminhos ADD COLUMN cirrano_label_ids TEXT NOT NULL DEFAULT '[]';
ALTER TABLE regras ADD COLUMN labels TEXT NOT NULL DEFAULT '[]';
ALTER TABLE regras ADD COLUMN prioridade_minima TEXT CHECK (prioridade_minima IN ('P1', 'P2', 'P3', 'P4'));
ALTER TABLE regras ADD COLUMN prioridade_maxima TEXT CHECK (prioridade_maxima IN ('P1', 'P2', 'P3', 'P4'));
ALTER TABLE regras ADD COLUMN exige_aprovacao INTEGER CHECK (exige_aprovacao IS NULL OR exige_aprovacao = 1);
ALTER TABLE regras ADD COLUMN aceite_automatico INTEGER CHECK (aceite_automatico IS NULL OR aceite_automatico = 1);
ALTER TABLE regras ADD COLUMN fixa INTEGER NOT NULL DEFAULT 0;
-- The old single level of a rule was always a floor.
UPDATE regras SET prioridade_minima = nivel WHERE nivel IN ('P1', 'P2', 'P3', 'P4');
-- Labels a request got from its path and rule, put on its task when it is created.
ALTER TABLE pedidos ADD COLUMN rota_labels TEXT NOT NULL DEFAULT '[]';
-- What the service last read from the tracker, per workspace: teams, projects, labels.
CREATE TABLE cirrano_cache (
  espaco_id INTEGER NOT NULL REFERENCES espacos(id),
  modelo TEXT NOT NULL CHECK (modelo IN ('team', 'project', 'label')),
  id TEXT NOT NULL,
  dados TEXT NOT NULL,
  ordem INTEGER NOT NULL DEFAULT 0,
  PRIMARY KEY (espaco_id, modelo, id)
);
-- Every workspace has its general triage path and its fixed last rule.
INSERT INTO caminhos (espaco_id, slug, nome, cor, wip_limite, ordem, triagem_geral)
  SELECT e.id, 'triagem-geral', 'Triagem geral', '#6b7280', 20,
         (SELECT COALESCE(MAX(ordem), 0) + 1 FROM caminhos c WHERE c.espaco_id = e.id), 1
  FROM espacos e WHERE NOT EXISTS (SELECT 1 FROM caminhos c WHERE c.espaco_id = e.id AND c.slug = 'triagem-geral');
UPDATE caminhos SET triagem_geral = 1, pai_id = NULL, ativo = 1 WHERE slug = 'triagem-geral';
INSERT INTO regras (espaco_id, nome, condicao, caminho_id, ordem, fixa)
  SELECT e.id, 'senão', '{}', (SELECT id FROM caminhos c WHERE c.espaco_id = e.id AND c.triagem_geral = 1),
         (SELECT COALESCE(MAX(ordem), 0) + 1 FROM regras r WHERE r.espaco_id = e.id), 1
  FROM espacos e;
INSERT INTO politicas_sla (espaco_id, nome, ordem) SELECT id, 'Prazos por nível', 1 FROM espacos;
UPDATE tipos SET politica_sla_id = (SELECT p.id FROM politicas_sla p WHERE p.espaco_id = tipos.espaco_id);
)sql"},
      {50, "segredos cifrados com dica; saida de avisos de desenvolvimento", R"sql(
-- Secrets are kept encrypted; the hint is what reads show.
ALTER TABLE segredos_espaco ADD COLUMN dica TEXT NOT NULL DEFAULT '';
-- Notifications that would leave the machine (e-mail, Teams): kept, never sent.
CREATE TABLE saida_avisos (
  id INTEGER PRIMARY KEY,
  espaco_id INTEGER NOT NULL REFERENCES espacos(id),
  pedido_id INTEGER,
  canal TEXT NOT NULL CHECK (canal IN ('email', 'teams')),
  evento TEXT NOT NULL,
  para TEXT NOT NULL,
  texto TEXT NOT NULL,
  criado_em INTEGER NOT NULL
);
CREATE INDEX saida_avisos_espaco ON saida_avisos (espaco_id, criado_em);
)sql"},
      {60, "cirrano: o rastreador simulado, outbox, inbox, estado da integração", R"sql(
-- The simulated tracker: its own workspace, reached only through its API module.
CREATE TABLE cirrano_sim_times (id TEXT PRIMARY KEY, chave TEXT NOT NULL UNIQUE, nome TEXT NOT NULL);
CREATE TABLE cirrano_sim_projetos (id TEXT PRIMARY KEY, nome TEXT NOT NULL);
CREATE TABLE cirrano_sim_estados (id TEXT PRIMARY KEY, nome TEXT NOT NULL, ordem INTEGER NOT NULL);
CREATE TABLE cirrano_sim_labels (id TEXT PRIMARY KEY, nome TEXT NOT NULL UNIQUE);
CREATE TABLE cirrano_sim_tasks (
  code TEXT PRIMARY KEY,
  time_key TEXT NOT NULL DEFAULT '',
  projeto_id TEXT NOT NULL DEFAULT '',
  titulo TEXT NOT NULL DEFAULT '',
  estado TEXT NOT NULL DEFAULT 'triage' REFERENCES cirrano_sim_estados(id),
  labels TEXT NOT NULL DEFAULT '[]',
  ordem INTEGER NOT NULL DEFAULT 0,
  comentarios INTEGER NOT NULL DEFAULT 0,
  versao INTEGER NOT NULL DEFAULT 1,
  apagada INTEGER NOT NULL DEFAULT 0,
  atualizado_em INTEGER NOT NULL
);
-- Each Idempotency-Key the tracker applied, with its first answer.
CREATE TABLE cirrano_sim_chaves (chave TEXT PRIMARY KEY, status INTEGER NOT NULL, resposta TEXT NOT NULL, criado_em INTEGER NOT NULL);
-- Every write really applied (a replayed key adds nothing here).
CREATE TABLE cirrano_sim_aplicacoes (id INTEGER PRIMARY KEY, chave TEXT NOT NULL, tipo TEXT NOT NULL, code TEXT NOT NULL, criado_em INTEGER NOT NULL);
-- Webhook events waiting for delivery.
CREATE TABLE cirrano_sim_eventos (
  id TEXT PRIMARY KEY,
  seq INTEGER NOT NULL UNIQUE,
  corpo TEXT NOT NULL,
  entregue_em INTEGER,
  status_entrega INTEGER,
  criado_em INTEGER NOT NULL
);
-- The service's side: every change bound for the tracker waits here until it is applied.
CREATE TABLE cirrano_outbox (
  id TEXT PRIMARY KEY,
  seq INTEGER NOT NULL UNIQUE,
  espaco_id INTEGER NOT NULL REFERENCES espacos(id),
  pedido_id INTEGER REFERENCES pedidos(id),
  tipo TEXT NOT NULL CHECK (tipo IN ('criar_task', 'atualizar_task', 'mover_task', 'ordenar', 'comentar')),
  status TEXT NOT NULL CHECK (status IN ('pendente', 'enviando', 'enviado', 'revisao_manual', 'descartado')),
  tentativas INTEGER NOT NULL DEFAULT 0,
  erro TEXT NOT NULL DEFAULT '',
  chave TEXT NOT NULL UNIQUE,
  payload TEXT NOT NULL,
  corretiva INTEGER NOT NULL DEFAULT 0,
  proxima_em INTEGER NOT NULL,
  criado_em INTEGER NOT NULL,
  enviado_em INTEGER
);
CREATE INDEX cirrano_outbox_fila ON cirrano_outbox (status, proxima_em);
CREATE INDEX cirrano_outbox_pedido ON cirrano_outbox (pedido_id, seq);
-- Webhook events received; an id already here is dropped.
CREATE TABLE cirrano_inbox (
  evento_id TEXT PRIMARY KEY,
  espaco_id INTEGER NOT NULL REFERENCES espacos(id),
  tipo TEXT NOT NULL,
  corpo TEXT NOT NULL,
  recebido_em INTEGER NOT NULL,
  processado_em INTEGER
);
-- Per workspace: key expiry, secret rotation, reconciliation.
CREATE TABLE cirrano_integracao (
  espaco_id INTEGER PRIMARY KEY REFERENCES espacos(id),
  chave_expira_em TEXT,
  anterior_valido_ate INTEGER,
  ultima_reconciliacao INTEGER,
  reconciliar_ja INTEGER NOT NULL DEFAULT 0,
  ultimo_erro TEXT NOT NULL DEFAULT '',
  ultimo_erro_em INTEGER,
  segredos_semente INTEGER NOT NULL DEFAULT 0
);
)sql"},
      {61, "cirrano: atualização do cache pedida pelo administrador", R"sql(
ALTER TABLE cirrano_integracao ADD COLUMN cache_ja INTEGER NOT NULL DEFAULT 0;
)sql"},
      // Until this version the request routes added these at every call; a data
      // folder they ran on already has them.
      {62, "pedidos: pausa e aprovação; sugestões do modelo; contadores de tasks", R"sql(
CREATE TABLE IF NOT EXISTS sugestoes_ia (
  id TEXT PRIMARY KEY,
  pessoa_id INTEGER NOT NULL,
  pedido_id INTEGER,
  espaco_id INTEGER,
  origem TEXT NOT NULL,
  conteudo TEXT NOT NULL,
  estado TEXT NOT NULL DEFAULT 'aberta',
  criado_em INTEGER NOT NULL,
  decidido_em INTEGER
);
CREATE TABLE IF NOT EXISTS cirrano_contadores (
  time_key TEXT PRIMARY KEY,
  proximo INTEGER NOT NULL
);
)sql",
       [](Banco& b) {
         auto falta = [&](const char* coluna) {
           // The column name is bound as a parameter instead of being pasted into the SQL. An
           // empty answer from um_inteiro becomes true through the negation and is read as
           // "missing".
           return !b.um_inteiro("SELECT 1 FROM pragma_table_info('pedidos') WHERE name = ?", coluna);
         };
         // Left nullable, so requests that already exist get NULL. SQLite rejects ADD COLUMN with
         // NOT NULL unless a non-null default is given.
         if (falta("status_antes_pausa")) b.exec("ALTER TABLE pedidos ADD COLUMN status_antes_pausa TEXT");
         // NOT NULL is accepted here only because of DEFAULT 0, and every request that already
         // exists receives that 0.
         if (falta("passou_aprovacao"))
           b.exec("ALTER TABLE pedidos ADD COLUMN passou_aprovacao INTEGER NOT NULL DEFAULT 0");
       }},
      {64, "politicas de SLA com prazos e calendario proprios; a politica de cada pedido", R"sql(
-- A policy's own deadlines per level ({"P1": {"primeiraRespostaMin", "resolucaoMin"}, ...}) and
-- its own business calendar (the form of espacos.calendario); null: the workspace's.
ALTER TABLE politicas_sla ADD COLUMN niveis TEXT;
ALTER TABLE politicas_sla ADD COLUMN calendario TEXT;
-- The policy a request was opened under: changing its type's policy applies to later requests.
ALTER TABLE pedidos ADD COLUMN politica_sla_id INTEGER REFERENCES politicas_sla(id);
UPDATE pedidos SET politica_sla_id = (SELECT t.politica_sla_id FROM tipos t WHERE t.id = pedidos.tipo_id);
-- What each history entry was (its kind and data), so a request's road can be read back.
ALTER TABLE pedido_historico ADD COLUMN tipo TEXT;
ALTER TABLE pedido_historico ADD COLUMN dados TEXT;
)sql"},
      // Append new migrations here, with the next version number.
  };
  // Returned by reference. The static lives until the program ends, so a reference a caller keeps
  // stays valid.
  return lista;
}

// Called by migrar before anything else, and callable on its own to learn where a database stands.
// It creates the version table first, so it works on an empty database and leaves an existing
// table untouched.
int versao_esquema(Banco& banco) {
  // Each applied migration leaves one row here, keyed by its version, which is why a version can
  // be recorded only once.
  banco.exec(
      "CREATE TABLE IF NOT EXISTS esquema_versoes (versao INTEGER PRIMARY KEY, nome TEXT NOT NULL, "
      "aplicada_em INTEGER NOT NULL)");
  // On a fresh database the table is empty, MAX gives NULL, and value_or(0) turns that into
  // version 0, so every migration in the list runs. With rows for 1, 10 and 30 the answer is 30.
  return static_cast<int>(banco.um_inteiro("SELECT MAX(versao) FROM esquema_versoes").value_or(0));
}

// Returns how many migrations it applied, and 0 when the database is already at the newest
// version. For example, a database recorded at 50 gets 60, 61, 62 and 64 and the call returns 4.
int migrar(Banco& banco) {
  // Read once, before the loop. The rows inserted during the loop do not change it, and the
  // increasing order of the list is what keeps them from being revisited.
  int atual = versao_esquema(banco);
  int feitas = 0;
  // Starts at 0, so the first entry's version must be at least 1. The order check below covers the
  // whole list on every call, including entries the database already has.
  int anterior = 0;
  for (const auto& m : migracoes()) {
    // Versions must strictly increase, so a duplicate or an entry appended with a lower number
    // throws here. Entries earlier in the list that were above the current version have already
    // been applied by the time the throw happens.
    if (m.versao <= anterior) throw std::logic_error("migrações fora de ordem");
    anterior = m.versao;
    // Skips the migrations the database already has. Because of this, an entry numbered at or
    // below the recorded version, even a new one, is never run on that database.
    if (m.versao <= atual) continue;
    // Each migration gets its own Transacao. It is confirmed only after the script, the step and
    // the version row are all done, so the version row is written together with the changes it
    // stands for.
    Transacao t(banco, true);
    // The whole script of one entry goes to a single exec call, and most scripts hold several
    // statements.
    banco.exec(m.sql);
    // The step runs after the script, so it sees the tables the script just made. Entries without
    // a step leave passo empty, and the test skips them.
    if (m.passo) m.passo(banco);
    // The migration's own name is stored with its version. aplicada_em is stamped with
    // agora_seg(), in the same integer-seconds form the service uses for its other times.
    banco.executar("INSERT INTO esquema_versoes (versao, nome, aplicada_em) VALUES (?, ?, ?)", m.versao, m.nome,
                   agora_seg());
    // Reached only when nothing above threw. An exception skips both this confirmation and the
    // count.
    t.confirmar();
    // Counts only migrations that reached confirmation.
    ++feitas;
  }
  // Entries skipped by the version test are not counted.
  return feitas;
}

}  // namespace servico
