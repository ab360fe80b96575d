/*
 * Seeds a database with sample service requests and the trail each one left. The trail covers
 * timestamps, history entries, messages, tracker-task moves, notifications, followers and merges,
 * all derived from each request's status and age relative to `agora`. For every request, `inserir`
 * writes the row first and then `contar_historia` rewrites some of its timestamps while telling
 * the story, so the two must run in that order. `semear_pedidos` seeds a handwritten set numbered
 * 1001–1016, then `semear_mais` adds generated rows from 1017 on. `semear_mais` resolves merges in
 * a second pass once every row id is known.
 */
#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "dominio/calendario.hpp"
#include "dominio/fluxo.hpp"
#include "semente/semente.hpp"

namespace servico {

namespace {
// One seeded request as `inserir` and `contar_historia` read it. Every string field is borrowed,
// so whatever it points into must outlive both calls. A null `caminho` together with status
// "cancelado" marks a request the manager denied rather than one the requester cancelled.
struct Ped {
  int numero;
  const char *espaco, *tipo, *caminho, *solicitante, *responsavel;
  const char *titulo, *descricao, *status, *nivel;
  double horas_atras;            // age at seed time
  const char* vinculo;           // tracker link (JSON) or nullptr
  double resolvido_ha = 20;      // hours since resolution (resolved/closed only)
  double encerrado_ha = 2;       // hours since closing (closed/cancelled only)
  const char* motivo = nullptr;  // why it was denied or cancelled
};

// Inserts the request row and returns its id. It sets the lifecycle timestamps the status implies,
// the impact/urgency pair for its level, an optional reason, and the opening history entry. Every
// person, workspace, type and path named in `p` must already exist, because the `id_*` lookups
// resolve them.
int64_t inserir(Banco& b, const Ped& p, int64_t agora) {
  // Ages are in hours. For example, `horas_atras` 0.5 puts creation 1800 seconds before `agora`.
  int64_t criado = agora - static_cast<int64_t>(p.horas_atras * 3600);
  int64_t solicitante = id_pessoa(b, p.solicitante);
  auto setor = b.um_inteiro("SELECT setor_id FROM pessoas WHERE id = ?", solicitante);
  std::optional<int64_t> caminho, responsavel;
  if (p.caminho) caminho = id_caminho(b, p.espaco, p.caminho);
  if (p.responsavel) responsavel = id_pessoa(b, p.responsavel);
  std::optional<std::string> nivel, vinculo;
  if (p.nivel) nivel = p.nivel;
  if (p.vinculo) vinculo = p.vinculo;
  std::string st = p.status;
  // Only requests still waiting for approval, and denied ones (cancelled with no path), never
  // started their SLA clock.
  bool passou_aprovacao = st != "aprovacao" && !(st == "cancelado" && !p.caminho);
  std::optional<int64_t> sla_inicio, aceito, resolvido, encerrado, pausado;
  // Provisional SLA start half an hour after creation. `contar_historia` overwrites it with the
  // approval moment or with the creation time.
  if (passou_aprovacao) sla_inicio = criado + 1800;
  // "aguardando" gets no acceptance time here. `contar_historia` sets `aceito_em` for it when it
  // writes the acceptance.
  if (st == "fila" || st == "atendimento" || st == "resolvido" || st == "encerrado") aceito = criado + 3 * 3600;
  if (st == "resolvido" || st == "encerrado") resolvido = agora - static_cast<int64_t>(p.resolvido_ha * 3600);
  if (st == "encerrado" || st == "cancelado") encerrado = agora - static_cast<int64_t>(p.encerrado_ha * 3600);
  if (st == "aguardando") pausado = agora - 5 * 3600;
  // Confidentiality comes from the request's type and falls back to 0 when the query yields no
  // value.
  auto conf = b.um_inteiro("SELECT confidencial FROM tipos WHERE id = ?", id_tipo(b, p.espaco, p.tipo));
  // `atualizado_em` takes the latest lifecycle moment present: closing, else resolution, else
  // acceptance, else creation. The SLA policy is copied from the type by a subquery on the same
  // type id.
  b.executar(
      "INSERT INTO pedidos (numero, espaco_id, tipo_id, caminho_id, solicitante_id, setor_id, responsavel_id, titulo, "
      "descricao, status, nivel, confidencial, vinculo, sla_inicio, sla_pausado_em, criado_em, atualizado_em, "
      "aceito_em, resolvido_em, encerrado_em, politica_sla_id) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, "
      "?, "
      "?, ?, ?, (SELECT politica_sla_id FROM tipos WHERE id = ?))",
      p.numero, id_espaco(b, p.espaco), id_tipo(b, p.espaco, p.tipo), caminho, solicitante, setor, responsavel,
      p.titulo, p.descricao, p.status, nivel, conf.value_or(0), vinculo, sla_inicio, pausado, criado,
      encerrado.value_or(resolvido.value_or(aceito.value_or(criado))), aceito, resolvido, encerrado,
      id_tipo(b, p.espaco, p.tipo));
  int64_t id = b.ultimo_id();
  // The two answers the default matrix turns into the seeded level.
  const std::string n = p.nivel ? p.nivel : "P3";
  // Resulting pairs: P1 → empresa/parado, P2 → empresa/contorno, P3 → setor/contorno, P4 →
  // pessoa/esperar. Any other string gets empresa/esperar.
  const char* impacto = n == "P4" ? "pessoa" : n == "P3" ? "setor" : "empresa";
  const char* urgencia = n == "P1" ? "parado" : n == "P2" ? "contorno" : n == "P3" ? "contorno" : "esperar";
  b.executar("UPDATE pedidos SET impacto = ?, urgencia = ? WHERE id = ?", std::string(impacto), std::string(urgencia),
             id);
  // Only denied or cancelled requests carry a reason. Merged ones receive theirs later in
  // `semear_mais`.
  if (p.motivo) b.executar("UPDATE pedidos SET motivo = ? WHERE id = ?", std::string(p.motivo), id);
  // Every request starts its history with the requester opening it at creation time.
  // `contar_historia` appends the rest after this entry.
  b.executar("INSERT INTO pedido_historico (pedido_id, ator_id, texto, criado_em, tipo) VALUES (?, ?, ?, ?, ?)", id,
             solicitante, "abriu o pedido", criado, std::string("criado"));
  return id;
}

// Dereferences the lookup without checking, so `numero` must belong to an already inserted
// request.
int64_t pedido_id(Banco& b, int numero) { return *b.um_inteiro("SELECT id FROM pedidos WHERE numero = ?", numero); }

// The bulk of the seed: a table of one line per request; the road each one took
// (acceptance, task, conversation, resolution, notifications) follows from its status.
struct Gerado {
  // `responsavel` may be null for requests nobody has taken yet. `nivel` feeds the impact/urgency
  // mapping in `inserir`.
  const char *espaco, *tipo, *caminho, *solicitante, *responsavel, *titulo, *status, *nivel;
  // `resolvido_ha` is read only for "resolvido" and "encerrado" rows. For "encerrado", closing is
  // derived as one day after it.
  double horas_atras, resolvido_ha;
  int mesclar_em;  // index in this table of the request it was merged into, or -1
};

// Maps a technology path to the tracker team key used in task codes. Any other path yields null,
// and such requests get no tracker task.
const char* time_de(const std::string& caminho) {
  if (caminho == "suporte") return "SUP";
  if (caminho == "sistemas") return "SIS";
  if (caminho == "erp") return "ERP";
  if (caminho == "dados") return "DAD";
  if (caminho == "infra") return "INF";
  return nullptr;
}

// Writes one history entry whose display text and highlighted fragments come from
// `dominio::textoHistorico`. A null `ator` means the system acted: no actor id is stored and the
// name passed on is empty. The name is also empty when the person has no row.
void historico(Banco& b, int64_t pedido, const char* ator, const std::string& tipo, const json& dados, int64_t quando) {
  std::optional<int64_t> id;
  std::string nome;
  if (ator) {
    id = id_pessoa(b, ator);
    auto q = b.sql("SELECT nome FROM pessoas WHERE id = ?");
    q.com(*id);
    if (q.passo()) nome = q.texto(0);
  }
  // The result is read as an object with a string "texto" and a "trechos" value, which is stored
  // serialized. The raw `dados` is stored serialized too.
  const auto h = dominio::textoHistorico(tipo, nome, dados);
  b.executar(
      "INSERT INTO pedido_historico (pedido_id, ator_id, texto, trechos, criado_em, tipo, dados) VALUES (?, ?, ?, ?, "
      "?, ?, ?)",
      pedido, id, h["texto"].get<std::string>(), h["trechos"].dump(), quando, tipo, dados.dump());
}

// `interna` selects staff-only visibility; otherwise the requester sees the message.
void mensagem(Banco& b, int64_t pedido, const char* autor, const std::string& corpo, bool interna, int64_t quando) {
  b.executar(
      "INSERT INTO pedido_mensagens (pedido_id, autor_id, corpo, visibilidade, criado_em) VALUES (?, ?, ?, ?, ?)",
      pedido, id_pessoa(b, autor), corpo, interna ? "interna" : "publica", quando);
}

// Notifications written here go only to the app channel. Approval and email-flagged notices are
// inserted directly elsewhere with their own channel lists.
void notificar(Banco& b, const char* pessoa, int64_t pedido, const char* icone, const std::string& texto, bool lida,
               int64_t quando) {
  b.executar(
      "INSERT INTO notificacoes (pessoa_id, pedido_id, icone, texto, canais, lida, criado_em) VALUES (?, ?, ?, ?, ?, "
      "?, ?)",
      id_pessoa(b, pessoa), pedido, icone, texto, R"(["app"])", lida, quando);
}

// The road a seeded request took to its status, written as the flow would
// have written it: approval for the types that pass through the manager, the
// team's first reply within business hours, acceptance, the task and its
// moves on a tracker destination (assuming and resolving on an internal
// queue), the team's question before a wait, the resolution and its
// confirmation. Every moment lies before `agora`.
struct Historia {
  // Borrowed. It must stay valid for the whole `contar_historia` call.
  const Ped* p;
  int64_t id;
  int indice;     // varies the times and texts
  bool mesclado;  // merged into another request later in the seed
  // The tracker link as parsed JSON, or null when the request has no task. Its "code" and
  // "time.key" drive every task entry.
  json vinculo;
};

// Replays the road to `p.status` as a chain of moments. Each moment comes from `depois`, which
// advances a shared cursor `t` through business minutes of the workspace calendar. The function
// returns as soon as the story reaches the status, so earlier statuses write fewer entries. It
// also rewrites `sla_inicio`, and where its own moments differ from what `inserir` stored, it
// rewrites `encerrado_em`, `aceito_em`, `resolvido_em` and the pause columns.
void contar_historia(Banco& b, const Historia& h, int64_t agora) {
  const Ped& p = *h.p;
  const std::string st = p.status;
  // A workspace whose destination is 'interna' works on an internal queue (assume/resolve
  // entries). Any other destination works through tracker-task entries instead.
  const bool interno =
      b.um_inteiro("SELECT destino = 'interna' FROM espacos WHERE slug = ?", std::string(p.espaco)).value_or(0) != 0;
  const char* triador = interno ? "igor.matos" : "diego.carvalho";
  dominio::Calendario cal;
  {
    auto q = b.sql("SELECT calendario FROM espacos WHERE slug = ?");
    q.com(std::string(p.espaco));
    // Parsed without exceptions, so an unreadable calendar yields a discarded JSON value for
    // `deJson`. A workspace with no row keeps the default calendar.
    if (q.passo()) cal = dominio::Calendario::deJson(json::parse(q.texto(0), nullptr, false));
  }
  const int64_t criado = agora - static_cast<int64_t>(p.horas_atras * 3600);
  // Story moments are kept roughly two minutes short of `agora`.
  const int64_t limite = agora - 120;
  int64_t t = criado;
  // The next moment: `min` business minutes later, or sooner when office hours
  // have not come yet since (a request opened minutes ago at night).
  auto depois = [&](int64_t min) {
    // Worked example: with `t` an hour before `agora` at night, adding 90 business minutes lands
    // past `limite`. Then `alvo` = t + max(60, 3480/4) = t + 870, and `t` moves 14.5 minutes
    // ahead.
    int64_t alvo = cal.somarMinutosUteis(t, min);
    if (alvo > limite) alvo = t + std::max<int64_t>(60, (limite - t) / 4);
    // The step is at least 60 seconds and is capped at `limite`. When `t` has already reached
    // `limite`, it still moves one second so that moments stay strictly ordered.
    t = std::min(std::max(t + 60, alvo), std::max(t + 1, limite));
    return t;
  };
  // Empty code and team when the request has no tracker link. The checks below use the empty code
  // to skip task entries.
  const std::string code = h.vinculo.is_object() ? h.vinculo.value("code", "") : "";
  const std::string time = h.vinculo.is_object() ? h.vinculo["time"].value("key", "") : "";
  // A request still awaiting approval has nothing beyond the row and the opening entry.
  if (st == "aprovacao") return;
  // The sector's manager (another one when the requester manages it), or the workspace's admin.
  std::string gestor;
  {
    // Picks the lowest-id manager of the requester's sector other than the requester, and keeps
    // only the email's local part as the login `id_pessoa` expects.
    auto q = b.sql(
        "SELECT e.email FROM setor_gestores g JOIN pessoas r ON r.setor_id = g.setor_id JOIN pessoas e ON e.id = "
        "g.pessoa_id "
        "WHERE r.id = ? AND g.pessoa_id <> r.id ORDER BY g.pessoa_id LIMIT 1");
    q.com(id_pessoa(b, p.solicitante));
    if (q.passo()) gestor = q.texto(0).substr(0, q.texto(0).find('@'));
    // Fallback login when the sector has no other manager; it differs between internal and other
    // workspaces.
    if (gestor.empty()) gestor = interno ? "helena.souza" : "beatriz.lima";
  }
  const bool aprovacao =
      b.um_inteiro("SELECT exige_aprovacao FROM tipos WHERE id = ?", id_tipo(b, p.espaco, p.tipo)).value_or(0) != 0;
  // Denial: the manager refuses 90 business minutes after creation. The closing time is moved from
  // `inserir`'s value to that moment.
  if (st == "cancelado" && !p.caminho) {
    historico(b, h.id, gestor.c_str(), "negado", {{"motivo", p.motivo ? p.motivo : ""}}, depois(90));
    b.executar("UPDATE pedidos SET encerrado_em = ?, atualizado_em = ? WHERE id = ?", t, t, h.id);
    return;
  }
  // Types that need approval start their SLA at the approval, 40 business minutes in. All others
  // count from creation.
  if (aprovacao) {
    historico(b, h.id, gestor.c_str(), "aprovado", json::object(), depois(40));
    b.executar("UPDATE pedidos SET sla_inicio = ? WHERE id = ?", t, h.id);
  } else {
    b.executar("UPDATE pedidos SET sla_inicio = ? WHERE id = ?", criado, h.id);
  }
  if (h.mesclado) return;  // its merge is written with the others
  // The team's first reply: between a quarter of an hour and three business hours.
  const int64_t resposta = depois(15 + (h.indice % 5) * 35);
  if (st == "triagem") {
    // Only even-indexed requests in triage have already received an acknowledgement.
    if (h.indice % 2 == 0) mensagem(b, h.id, triador, "Recebido, já estamos olhando.", false, resposta);
    return;
  }
  // Cancelled with a path means the requester withdrew it at the moment the team would have
  // replied. The closing time is moved to that moment.
  if (st == "cancelado") {
    historico(b, h.id, p.solicitante, "cancelado", {{"motivo", p.motivo ? p.motivo : ""}}, resposta);
    b.executar("UPDATE pedidos SET encerrado_em = ?, atualizado_em = ? WHERE id = ?", resposta, resposta, h.id);
    return;
  }
  // Accepted: into the queue, and on a tracker destination the task's Backlog.
  {
    auto nome = b.sql("SELECT nome FROM caminhos WHERE id = ?");
    nome.com(id_caminho(b, p.espaco, p.caminho));
    // The history shows the path's display name, falling back to its slug when the path row has no
    // name.
    historico(b, h.id, triador, "aceito", {{"caminho", nome.passo() ? nome.texto(0) : std::string(p.caminho)}},
              resposta);
    b.executar("UPDATE pedidos SET aceito_em = ? WHERE id = ?", resposta, h.id);
  }
  if (!code.empty()) {
    historico(b, h.id, nullptr, "task_criada", {{"code", code}, {"time", time}}, resposta + 5);
    historico(b, h.id, nullptr, "task_estado",
              {{"code", code}, {"estado", dominio::nomeEstadoTask("backlog")}, {"tipoEstado", "backlog"}},
              resposta + 6);
    // Advances the cursor past the task entries so that later moments come after them.
    t = resposta + 6;
  }
  if (st == "fila") {
    // Odd-indexed queued requests get a follow-up from the requester 20 business minutes later.
    if (h.indice % 2 == 1)
      mensagem(b, h.id, p.solicitante, "Complementando: é para a reunião de diretoria.", false, depois(20));
    return;
  }
  // Someone takes it: assumed on the internal queue, started in the tracker.
  std::string antes = "fila";
  // `antes` records the status a paused request returns to: "fila" when nobody took it,
  // "atendimento" once someone did.
  if (p.responsavel) {
    // Taking the request is recorded 30 business minutes after the previous moment. On an internal
    // workspace it is an assume entry. On a tracker workspace with a task it is an assignee change
    // plus a move to started one second later. A tracker workspace without a task writes nothing.
    const int64_t t2 = depois(30);
    if (interno) {
      historico(b, h.id, p.responsavel, "assumido", json::object(), t2);
    } else if (!code.empty()) {
      auto nome = b.sql("SELECT nome FROM pessoas WHERE id = ?");
      nome.com(id_pessoa(b, p.responsavel));
      historico(b, h.id, nullptr, "task_responsavel",
                {{"code", code}, {"responsavel", nome.passo() ? nome.texto(0) : ""}}, t2);
      historico(b, h.id, nullptr, "task_estado",
                {{"code", code}, {"estado", dominio::nomeEstadoTask("started")}, {"tipoEstado", "started"}}, t2 + 1);
    }
    antes = "atendimento";
  }
  if (st == "atendimento") {
    // An internal note followed five business minutes later by a public update, both by the
    // assignee.
    mensagem(b, h.id, p.responsavel, "Reproduzi aqui; parece ser configuração, não defeito.", true, depois(60));
    mensagem(b, h.id, p.responsavel, "Estou nisso; aviso por aqui assim que tiver novidade.", false, depois(5));
    return;
  }
  if (st == "aguardando") {
    // The team's question is the last word: the requester is asked something she can read.
    int64_t pausa = agora - 5 * 3600;
    if (pausa <= t) pausa = t + 60;
    const char* quem = p.responsavel ? p.responsavel : triador;
    mensagem(b, h.id, quem, "Consegue mandar um print da tela e dizer desde quando acontece?", false, pausa);
    historico(b, h.id, quem, "pedido_info", json::object(), pausa);
    if (!code.empty())
      historico(b, h.id, nullptr, "label", {{"label", "Aguardando solicitante"}, {"acao", "aplicada"}}, pausa + 1);
    // Stores the pause time actually used and the status to resume to.
    b.executar("UPDATE pedidos SET sla_pausado_em = ?, status_antes_pausa = ? WHERE id = ?", pausa, antes, h.id);
    return;
  }
  // Resolved, and closed by the requester's confirmation a day later.
  int64_t res = agora - static_cast<int64_t>(p.resolvido_ha * 3600);
  if (res <= t) {
    res = depois(60);
    b.executar("UPDATE pedidos SET resolvido_em = ? WHERE id = ?", res, h.id);
  }
  mensagem(b, h.id, p.responsavel ? p.responsavel : triador, "Feito. Se voltar a acontecer, é só reabrir.", false, res);
  // An internal workspace records the resolution on its queue. A tracker workspace moves the task
  // to completed. A tracker workspace without a task records only the message.
  if (interno)
    historico(b, h.id, p.responsavel ? p.responsavel : triador, "resolvido", json::object(), res);
  else if (!code.empty())
    historico(b, h.id, nullptr, "task_estado",
              {{"code", code}, {"estado", dominio::nomeEstadoTask("completed")}, {"tipoEstado", "completed"}}, res);
  // The requester confirms one day after the resolution.
  if (st == "encerrado") historico(b, h.id, p.solicitante, "confirmado", json::object(), res + 24 * 3600);
}

// Seeds the generated requests numbered from `primeiro`, each followed by its story, status
// notifications and sometimes a follower. A second pass applies merges once every row id exists.
void semear_mais(Banco& b, int64_t agora) {
  const int primeiro = 1017;
  // Row indices matter. `i` drives the numbering (1017 + i), the task codes, which row gets a sync
  // error, notification read state, followers, and the `indice` variations in `contar_historia`.
  // Reordering rows changes all of these, and `mesclar_em` values refer to positions.
  const std::vector<Gerado> linhas = {
      {"tecnologia", "acesso-sistema", "sistemas", "renata.alves", nullptr,
       "Acesso ao sistema de contratos para a estagiária", "aprovacao", "P3", 6, 0, -1},
      {"tecnologia", "equipamento", "suporte", "tiago.barros", nullptr, "Monitor extra para a sala de entrevistas",
       "aprovacao", "P4", 30, 0, -1},
      {"tecnologia", "problema-sistema", "erp", "luciana.ferraz", nullptr,
       "Pedido de compra parado na etapa de aprovação", "triagem", "P2", 3, 0, -1},
      {"tecnologia", "duvida", "suporte", "joao.vieira", nullptr, "Como agendar o envio de um e-mail no Outlook",
       "triagem", "P4", 9, 0, -1},
      {"tecnologia", "problema-sistema", "infra", "paulo.mendes", nullptr, "Wi-fi da sala de reuniões caindo", "fila",
       "P2", 40, 0, -1},
      {"tecnologia", "relatorio", "dados", "tiago.barros", nullptr, "Indicador de turnover por área", "fila", "P3", 70,
       0, -1},
      {"tecnologia", "equipamento", "suporte", "sofia.martins", nullptr, "Headset com microfone para chamadas", "fila",
       "P4", 20, 0, -1},
      {"tecnologia", "problema-sistema", "suporte", "otavio.ramos", "gustavo.pires",
       "Ponto eletrônico não registra a saída", "atendimento", "P1", 26, 0, -1},
      {"tecnologia", "acesso-sistema", "sistemas", "larissa.teixeira", "gustavo.pires",
       "Permissão de estorno no sistema de cobrança", "atendimento", "P3", 12, 0, -1},
      {"tecnologia", "problema-sistema", "infra", "renata.alves", "gustavo.pires",
       "Pasta compartilhada do jurídico sem acesso", "aguardando", "P2", 30, 0, -1},
      {"tecnologia", "relatorio", "dados", "luciana.ferraz", nullptr, "Painel de entregas atrasadas por transportadora",
       "aguardando", "P3", 60, 0, -1},
      {"tecnologia", "problema-sistema", "suporte", "marcelo.dias", "gustavo.pires",
       "Celular corporativo não sincroniza o e-mail", "resolvido", "P3", 50, 14, -1},
      {"tecnologia", "acesso-sistema", "sistemas", "rafael.nunes", "gustavo.pires",
       "Centro de custo novo para lançamentos", "resolvido", "P2", 90, 30, -1},
      {"tecnologia", "problema-sistema", "infra", "joao.vieira", "gustavo.pires",
       "Leitor de código de barras desconectando", "encerrado", "P1", 1400, 1000, -1},
      {"tecnologia", "relatorio", "dados", "otavio.ramos", "gustavo.pires", "Extração de horas extras do trimestre",
       "encerrado", "P3", 1080, 1008, -1},
      {"tecnologia", "duvida", "suporte", "larissa.teixeira", "gustavo.pires",
       "Atalho para o portal do banco no navegador", "encerrado", "P4", 288, 264, -1},
      {"tecnologia", "equipamento", "suporte", "paulo.mendes", "gustavo.pires", "Troca da bateria do notebook",
       "encerrado", "P3", 1200, 1150, -1},
      {"tecnologia", "problema-sistema", "suporte", "sofia.martins", nullptr, "Headset sem áudio nas chamadas",
       "cancelado", "P4", 18, 0, 6},
      {"servicos-gerais", "manutencao", "manutencao", "luciana.ferraz", nullptr, "Porta do almoxarifado emperrada",
       "triagem", "P3", 4, 0, -1},
      {"servicos-gerais", "limpeza", "zeladoria", "renata.alves", nullptr, "Limpeza dos vidros da recepção", "triagem",
       "P4", 7, 0, -1},
      {"servicos-gerais", "mobiliario", "manutencao", "marcelo.dias", nullptr, "Armário com chave para o arquivo",
       "aprovacao", "P4", 22, 0, -1},
      {"servicos-gerais", "manutencao", "manutencao", "tiago.barros", nullptr, "Tomada solta na sala de treinamento",
       "fila", "P2", 30, 0, -1},
      {"servicos-gerais", "limpeza", "zeladoria", "paulo.mendes", nullptr, "Dedetização do refeitório", "fila", "P3",
       55, 0, -1},
      {"servicos-gerais", "manutencao", "manutencao", "joao.vieira", "camila.rocha",
       "Vazamento na pia da copa do galpão", "atendimento", "P1", 10, 0, -1},
      {"servicos-gerais", "mobiliario", "manutencao", "otavio.ramos", "camila.rocha",
       "Mesa de reunião com o pé quebrado", "aguardando", "P3", 48, 0, -1},
      {"servicos-gerais", "manutencao", "manutencao", "sofia.martins", "camila.rocha", "Persiana da sala 5 travada",
       "resolvido", "P4", 60, 8, -1},
      {"servicos-gerais", "limpeza", "zeladoria", "luciana.ferraz", "camila.rocha", "Limpeza pós-obra no depósito",
       "encerrado", "P3", 960, 936, -1},
      {"servicos-gerais", "manutencao", "manutencao", "marcelo.dias", "camila.rocha",
       "Troca dos reatores do estacionamento", "encerrado", "P2", 192, 30, -1},
      {"servicos-gerais", "manutencao", "manutencao", "tiago.barros", nullptr,
       "Tomada da sala de treinamento sem energia", "cancelado", "P3", 26, 0, 21},
      {"servicos-gerais", "mobiliario", "manutencao", "renata.alves", nullptr, "Gaveteiro extra para o jurídico",
       "cancelado", "P4", 100, 0, -1},
      // Earlier look-alikes of PED-1012: how the team answered dripping air conditioners.
      {"servicos-gerais", "manutencao", "manutencao", "otavio.ramos", "camila.rocha",
       "Ar-condicionado da sala 2 pingando no chão", "encerrado", "P3", 500, 480, -1},
      {"servicos-gerais", "manutencao", "manutencao", "paulo.mendes", "camila.rocha",
       "Ar-condicionado da recepção pingando", "encerrado", "P3", 700, 650, -1},
  };
  // Row ids by table index. The merge pass reads targets from here.
  std::vector<int64_t> ids;
  for (size_t i = 0; i < linhas.size(); ++i) {
    const auto& x = linhas[i];
    const std::string st = x.status, esp = x.espaco;
    const bool tec = esp == "tecnologia";
    const char* triador = tec ? "diego.carvalho" : "igor.matos";
    const int numero = primeiro + static_cast<int>(i);
    const std::string cod = "PED-" + std::to_string(numero);
    // Every status past triage counts as accepted. Only accepted technology rows on a mapped path
    // get a tracker task.
    const bool aceito =
        st == "fila" || st == "atendimento" || st == "aguardando" || st == "resolvido" || st == "encerrado";
    // Tracker task: code outside the range the simulated tracker hands out.
    json vinculo;
    const char* time = tec ? time_de(x.caminho) : nullptr;
    if (time && aceito) {
      // For example, row 4 on the infra path gets code "INF-234".
      const std::string code = std::string(time) + "-" + std::to_string(230 + i);
      // Row 6 alone is seeded with a failed tracker sync.
      const std::string sync = i == 6 ? "erro" : "ok";
      vinculo = {{"code", code},
                 {"url", "https://cirrano.localhost/t/" + code},
                 {"time", {{"key", time}}},
                 {"labels", st == "aguardando" ? json::array({"Aguardando solicitante"}) : json::array()},
                 {"statusSync", sync},
                 {"statusSyncTexto", dominio::statusSyncTexto(sync, code, time)}};
    }
    // `p.vinculo` points into `vinc`, so `vinc` must stay alive until `inserir` and
    // `contar_historia` have returned.
    const std::string vinc = vinculo.is_null() ? "" : vinculo.dump();
    // Closed rows close a day after resolving; for example, `resolvido_ha` 1000 gives
    // `encerrado_ha` 976. Other rows get half their age, which only cancelled rows use. For a
    // merged row this matches the merge moment, e.g. 18 hours old → closed and merged 9 hours ago.
    Ped p{numero,         x.espaco,
          x.tipo,         x.caminho,
          x.solicitante,  x.responsavel,
          x.titulo,       "",
          x.status,       x.nivel,
          x.horas_atras,  vinc.empty() ? nullptr : vinc.c_str(),
          x.resolvido_ha, st == "encerrado" ? x.resolvido_ha - 24 : x.horas_atras / 2};
    // Rows that will be merged get no reason here; the merge pass writes "Mesclado em …" instead.
    if (st == "cancelado" && x.mesclar_em < 0) p.motivo = "Resolvi com o que já tinha no almoxarifado.";
    const int64_t id = inserir(b, p, agora);
    ids.push_back(id);
    const int64_t criado = agora - static_cast<int64_t>(x.horas_atras * 3600);
    // Merged rows stop their story after the approval step and leave the rest to the merge pass.
    contar_historia(b, {&p, id, static_cast<int>(i), x.mesclar_em >= 0, vinculo}, agora);
    // Five hours before `agora`, the same moment `inserir` uses for the pause.
    if (st == "aguardando")
      notificar(b, x.solicitante, id, "ph-chat-circle-dots", cod + " aguarda sua resposta", false, agora - 5 * 3600);
    if (st == "resolvido")
      notificar(b, x.solicitante, id, "ph-check-circle", cod + " foi resolvido; confirme se deu certo", false,
                agora - static_cast<int64_t>(x.resolvido_ha * 3600));
    if (st == "aprovacao") {
      // Every manager of the requester's sector is notified by app and email, unread, at creation.
      // This query does not exclude the requester.
      auto q =
          b.sql("SELECT g.pessoa_id FROM setor_gestores g JOIN pessoas p ON p.id = ? WHERE g.setor_id = p.setor_id");
      q.com(id_pessoa(b, x.solicitante));
      while (q.passo())
        b.executar(
            "INSERT INTO notificacoes (pessoa_id, pedido_id, icone, texto, canais, lida, criado_em) VALUES (?, ?, ?, "
            "?, ?, 0, ?)",
            q.inteiro(0), id, "ph-check-square", cod + " aguarda sua aprovação", R"(["app","email"])", criado);
    }
    // Every third triage notice (`i % 3 == 0`) is already read.
    if (st == "triagem") notificar(b, triador, id, "ph-tray", cod + " chegou na triagem", i % 3 == 0, criado);
    // Colleagues following what affects them too.
    if (aceito && i % 3 == 0) {
      const char* seguidor = tec ? "sofia.martins" : "joao.vieira";
      if (std::string(seguidor) != x.solicitante)
        b.executar("INSERT INTO pedido_seguidores (pedido_id, pessoa_id, criado_em) VALUES (?, ?, ?)", id,
                   id_pessoa(b, seguidor), criado + 7200);
    }
  }
  // Merges point at requests earlier in the table.
  for (size_t i = 0; i < linhas.size(); ++i) {
    const auto& x = linhas[i];
    // Targets are looked up in `ids`, which is complete only after the first loop.
    if (x.mesclar_em < 0) continue;
    const int64_t alvo = ids[static_cast<size_t>(x.mesclar_em)];
    const std::string cod_alvo = "PED-" + std::to_string(primeiro + x.mesclar_em);
    const std::string cod = "PED-" + std::to_string(primeiro + static_cast<int>(i));
    // Merge happens at half the request's age, the same moment used as its closing time.
    const int64_t quando = agora - static_cast<int64_t>(x.horas_atras / 2 * 3600);
    const char* triador = std::string(x.espaco) == "tecnologia" ? "diego.carvalho" : "igor.matos";
    // The merged request also takes over the target's tracker link, replacing its own (null for
    // cancelled rows).
    b.executar(
        "UPDATE pedidos SET mesclado_em_id = ?, motivo = ?, vinculo = (SELECT vinculo FROM pedidos WHERE id = ?) WHERE "
        "id = ?",
        alvo, "Mesclado em " + cod_alvo, alvo, ids[i]);
    // The merge is written on both sides: "mesclado" on the source and "recebeu_mescla" on the
    // target, at the same moment by the workspace's triage login.
    historico(b, ids[i], triador, "mesclado", {{"alvo", cod_alvo}}, quando);
    historico(b, alvo, triador, "recebeu_mescla", {{"origem", cod}}, quando);
    notificar(b, x.solicitante, ids[i], "ph-arrows-merge",
              cod + " foi juntado a " + cod_alvo + "; você acompanha os dois", false, quando);
  }
}
}  // namespace

// Seeds the handwritten requests 1001–1016 with their stories, one follower and a fixed set of
// notifications. It then calls `semear_mais`, whose numbering continues right after 1016.
void semear_pedidos(Banco& b, int64_t agora) {
  const std::vector<Ped> pedidos = {
      {1001, "tecnologia", "acesso-sistema", "sistemas", "marina.duarte", nullptr,
       "Acesso ao CRM para a nova executiva de contas",
       "A Júlia começa segunda e precisa do CRM com o perfil de vendas.", "aprovacao", "P3", 3, nullptr},
      {1002, "tecnologia", "equipamento", "suporte", "larissa.teixeira", nullptr,
       "Notebook novo para a equipe de contas a pagar", "O notebook atual não abre o ERP e o Excel ao mesmo tempo.",
       "aprovacao", "P3", 26, nullptr},
      {1003, "tecnologia", "problema-sistema", "erp", "rafael.nunes", nullptr, "Erro ao emitir nota fiscal no ERP",
       "Desde ontem a emissão para clientes de outro estado dá erro de tributação.", "triagem", "P2", 5, nullptr},
      {1004, "tecnologia", "relatorio", "dados", "marina.duarte", nullptr, "Relatório de vendas por região",
       "Preciso do faturamento mensal por região e por executivo, dos últimos 12 meses.", "fila", "P3", 50,
       R"({"code":"DAD-214","url":"https://cirrano.localhost/t/DAD-214","time":{"key":"DAD"},"labels":["relatorio"],"statusSync":"ok","statusSyncTexto":"sincronizado"})"},
      {1005, "tecnologia", "problema-sistema", "suporte", "joao.vieira", "gustavo.pires",
       "Impressora do galpão não imprime etiquetas", "A Zebra do galpão 2 puxa o papel mas sai em branco.",
       "atendimento", "P2", 30,
       R"({"code":"SUP-88","url":"https://cirrano.localhost/t/SUP-88","time":{"key":"SUP"},"labels":[],"statusSync":"ok","statusSyncTexto":"sincronizado"})"},
      {1006, "tecnologia", "duvida", "suporte", "marina.duarte", nullptr, "Como exportar os contatos do CRM",
       "Quero levar minha carteira para uma planilha.", "aguardando", "P4", 72,
       R"({"code":"SUP-91","url":"https://cirrano.localhost/t/SUP-91","time":{"key":"SUP"},"labels":["Aguardando solicitante"],"statusSync":"ok","statusSyncTexto":"sincronizado"})"},
      {1007, "tecnologia", "problema-sistema", "infra", "sofia.martins", "gustavo.pires", "VPN cai a cada 10 minutos",
       "Em casa a VPN desconecta sozinha e derruba o CRM.", "resolvido", "P2", 96,
       R"({"code":"INF-40","url":"https://cirrano.localhost/t/INF-40","time":{"key":"INF"},"labels":[],"statusSync":"ok","statusSyncTexto":"sincronizado"})"},
      {1008, "tecnologia", "relatorio", "dados", "otavio.ramos", nullptr, "Base de férias para o planejamento anual",
       "Lista de férias vencidas e a vencer por setor.", "encerrado", "P3", 240,
       R"({"code":"DAD-190","url":"https://cirrano.localhost/t/DAD-190","time":{"key":"DAD"},"labels":[],"statusSync":"ok","statusSyncTexto":"sincronizado"})"},
      {1009, "tecnologia", "novo-software", nullptr, "marina.duarte", nullptr, "Licença de ferramenta de design",
       "Para montar as propostas comerciais com a identidade nova.", "cancelado", "P3", 120, nullptr},
      {1010, "tecnologia", "acesso-sistema", "erp", "larissa.teixeira", nullptr, "Acesso ao módulo de tesouraria",
       "Vou cobrir as férias da Ana na tesouraria.", "triagem", "P3", 2, nullptr},
      {1011, "tecnologia", "problema-sistema", "suporte", "larissa.teixeira", nullptr,
       "Planilha de conciliação travando", "A planilha compartilhada trava ao abrir pelo navegador.", "fila", "P3", 20,
       R"({"code":"SUP-95","url":"https://cirrano.localhost/t/SUP-95","time":{"key":"SUP"},"labels":[],"statusSync":"pendente","statusSyncTexto":"sincronizando"})"},
      {1012, "servicos-gerais", "manutencao", "manutencao", "marina.duarte", nullptr,
       "Ar-condicionado da sala 3 pingando", "Está pingando em cima da mesa de reunião.", "triagem", "P2", 1, nullptr},
      {1013, "servicos-gerais", "limpeza", "zeladoria", "joao.vieira", nullptr, "Limpeza extra após o evento de sexta",
       "Confraternização no refeitório, cerca de 80 pessoas.", "fila", "P4", 28, nullptr},
      {1014, "servicos-gerais", "manutencao", "manutencao", "otavio.ramos", "camila.rocha",
       "Lâmpada queimada no corredor B", "Corredor do 2º andar, perto do RH.", "atendimento", "P3", 8, nullptr},
      {1015, "servicos-gerais", "mobiliario", "manutencao", "larissa.teixeira", nullptr, "Cadeira ergonômica",
       "Recomendação do ambulatório, laudo anexo ao e-mail do RH.", "aprovacao", "P4", 4, nullptr},
      {1016, "tecnologia", "incidente-seguranca", "infra", "sofia.martins", nullptr,
       "E-mail suspeito pedindo senha do CRM", "Recebi um e-mail com a marca do CRM pedindo para confirmar a senha.",
       "triagem", "P1", 0.5, nullptr},
  };
  // Iterates by copy because `pedidos` is const, so the reason can be set on the copy. `&p` handed
  // to `contar_historia` stays valid for that call.
  for (auto p : pedidos) {
    // 1009 is the only request with a null path and status "cancelado", so it takes the denial
    // branch, and this text becomes the denial reason.
    if (p.numero == 1009) p.motivo = "Já temos licenças sobrando da ferramenta corporativa; fale com o marketing.";
    const int64_t id = inserir(b, p, agora);
    // `indice` runs 0–15 in number order. Link text is parsed with the throwing `json::parse`, so
    // each literal must be valid JSON.
    contar_historia(b, {&p, id, p.numero - 1001, false, p.vinculo ? json::parse(p.vinculo) : json()}, agora);
  }

  // `pedido_id` only finds 1004 because it was inserted in the loop above.
  b.executar("INSERT INTO pedido_seguidores (pedido_id, pessoa_id, criado_em) VALUES (?, ?, ?)", pedido_id(b, 1004),
             id_pessoa(b, "sofia.martins"), agora - 40 * 3600);

  struct N {
    const char* pessoa;
    // Every entry listed below carries a nonzero number.
    int numero;  // 0: not about a request
    const char *icone, *texto;
    bool email, lida;
    double horas_atras;
  };
  for (auto n : std::vector<N>{
           {"marina.duarte", 1006, "ph-chat-circle-dots", "PED-1006 aguarda sua resposta", true, false, 5},
           {"marina.duarte", 1004, "ph-list-dashes", "PED-1004 entrou na fila do time DAD", false, false, 47},
           {"marina.duarte", 1009, "ph-x-circle", "PED-1009 foi negado por Paulo Mendes", true, true, 100},
           {"rafael.nunes", 1002, "ph-check-square", "PED-1002 aguarda sua aprovação", true, false, 26},
           {"rafael.nunes", 1015, "ph-check-square", "PED-1015 aguarda sua aprovação", true, false, 4},
           {"paulo.mendes", 1001, "ph-check-square", "PED-1001 aguarda sua aprovação", true, false, 3},
           {"beatriz.lima", 1016, "ph-shield-warning", "PED-1016 chegou na triagem com prioridade P1", false, false,
            0.5},
           {"beatriz.lima", 1003, "ph-tray", "PED-1003 chegou na triagem", false, true, 5},
           {"diego.carvalho", 1016, "ph-shield-warning", "PED-1016 chegou na triagem com prioridade P1", false, false,
            0.5},
           {"diego.carvalho", 1010, "ph-tray", "PED-1010 chegou na triagem", false, false, 2},
           {"camila.rocha", 1014, "ph-user-circle", "PED-1014 foi atribuído a você", false, false, 7},
           {"sofia.martins", 1007, "ph-check-circle", "PED-1007 foi resolvido; confirme se deu certo", true, false, 20},
       }) {
    std::optional<int64_t> ped;
    // A zero number leaves the notification unattached (null request id).
    if (n.numero) ped = pedido_id(b, n.numero);
    b.executar(
        "INSERT INTO notificacoes (pessoa_id, pedido_id, icone, texto, canais, lida, criado_em) "
        "VALUES (?, ?, ?, ?, ?, ?, ?)",
        id_pessoa(b, n.pessoa), ped, n.icone, n.texto, n.email ? R"(["app","email"])" : R"(["app"])", n.lida,
        agora - static_cast<int64_t>(n.horas_atras * 3600));
  }
  // Runs last; it relies on the people and catalog lookups already working and adds rows numbered
  // from 1017.
  semear_mais(b, agora);
}

}  // namespace servico
