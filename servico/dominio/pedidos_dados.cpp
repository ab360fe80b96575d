/*
 * Loads requests from the database into Linha values and turns them into the JSON records the
 * pages read. Rows come in through kColunas and ler_linha, then carregar_extras adds followers and
 * requesters of merged requests. ambiente builds each workspace's calendar, SLA, priority and
 * score settings, plus per-policy overrides, once into a caller-owned cache. calcular combines a
 * row with its Ambiente into flow state, SLA state and score. posicoes ranks waiting requests by
 * that score, and registro assembles everything for one viewer. encerrar_vencidos closes resolved
 * requests once their waiting time in business minutes has passed.
 */
#include "dominio/pedidos_dados.hpp"

#include <algorithm>
#include <map>
#include <tuple>

#include "dominio/contagens.hpp"
#include "dominio/textos_pedido.hpp"
#include "nucleo/util.hpp"
#include "dominio/vocabulario.hpp"

namespace servico::pedidos {

void encerrar_vencidos(Banco& b, int64_t agora) {
  // Each workspace waits its own number of business days (a day is the
  // length of its business window).
  std::vector<std::pair<int64_t, int64_t>> vencidos;
  {
    // Candidates are all read into memory first, so the espacos lookups and the updates below
    // never run while this query is still stepping.
    std::vector<std::tuple<int64_t, int64_t, int64_t>> resolvidos;
    auto q = b.sql(
        "SELECT p.id, p.resolvido_em, p.espaco_id FROM pedidos p WHERE p.status = 'resolvido' "
        "AND p.resolvido_em IS NOT NULL");
    while (q.passo()) resolvidos.emplace_back(q.inteiro(0), q.inteiro(1), q.inteiro(2));
    // Per-workspace cache of calendar and waiting time in business minutes, so each espacos row is
    // read at most once per call.
    std::map<int64_t, std::pair<d::Calendario, int64_t>> prazo;
    for (auto [id, resolvido, espaco] : resolvidos) {
      if (!prazo.count(espaco)) {
        auto e = b.sql("SELECT calendario, resolvido_fecha_dias FROM espacos WHERE id = ?");
        e.com(espaco);
        d::Calendario cal;
        // A workspace whose row is missing keeps a default calendar and 5 days.
        int64_t dias = 5;
        if (e.passo()) {
          cal = d::Calendario::deJson(ler_json(e.texto(0), json::object()));
          dias = e.inteiro(1);
        }
        const auto [abre, fecha] = cal.janela();
        // Waiting time is days × window length. For example, if janela returns 540 and 1080, one
        // day is 540 minutes, and 5 days give 2700 business minutes added to resolvido_em.
        prazo.emplace(espaco, std::make_pair(cal, dias * (fecha - abre)));
      }
      const auto& [cal, minutos] = prazo.at(espaco);
      const int64_t quando = cal.somarMinutosUteis(resolvido, minutos);
      // Only requests whose deadline is at or before agora close, and the deadline instant, not
      // agora, is what gets stored.
      if (quando <= agora) vencidos.emplace_back(id, quando);
    }
  }
  for (auto [id, quando] : vencidos) {
    b.executar("UPDATE pedidos SET status = 'encerrado', encerrado_em = ?, atualizado_em = ? WHERE id = ?", quando,
               quando, id);
    // The history row has a NULL actor and is timestamped at the same deadline instant as
    // encerrado_em.
    const auto h = d::textoHistorico("encerrado_auto", "", json::object());
    b.executar(
        "INSERT INTO pedido_historico (pedido_id, ator_id, texto, trechos, criado_em, tipo) VALUES (?, NULL, ?, ?, ?, "
        "?)",
        id, h["texto"].get<std::string>(), h["trechos"].dump(), quando, std::string("encerrado_auto"));
  }
}

// The order here must match the index sequence in ler_linha exactly. A new column has to go in at
// the same position in both places, or every later field is read from the wrong column.
const char* const kColunas =
    "p.id, p.numero, p.espaco_id, p.tipo_id, p.caminho_id, p.solicitante_id, p.setor_id, p.responsavel_id, "
    "p.titulo, p.descricao, p.status, p.nivel, p.confidencial, p.campos, p.impacto, p.urgencia, p.score_ajuste, "
    "p.mesclado_em_id, p.sla_inicio, p.sla_pausado_em, p.sla_pausa_min, p.vinculo, p.previsao, p.sprint, p.motivo, "
    "p.criado_em, p.atualizado_em, p.aceito_em, p.resolvido_em, p.encerrado_em, p.status_antes_pausa, "
    "p.passou_aprovacao, p.politica_sla_id";

// Reads columns strictly in kColunas order. Nullable text columns become empty strings, except
// campos, which defaults to "[]". A NULL sla_pausa_min becomes 0 and a NULL passou_aprovacao
// becomes false; the other nullable columns stay optional.
Linha ler_linha(const Consulta& q) {
  Linha l;
  int i = 0;
  l.id = q.inteiro(i++);
  l.numero = q.inteiro(i++);
  l.espaco_id = q.inteiro(i++);
  l.tipo_id = q.inteiro(i++);
  l.caminho_id = q.inteiro_opc(i++);
  l.solicitante_id = q.inteiro(i++);
  l.setor_id = q.inteiro_opc(i++);
  l.responsavel_id = q.inteiro_opc(i++);
  l.titulo = q.texto(i++);
  l.descricao = q.texto(i++);
  l.status = q.texto(i++);
  l.nivel = q.texto_opc(i++).value_or("");
  l.confidencial = q.inteiro(i++) != 0;
  l.campos = q.texto_opc(i++).value_or("[]");
  l.impacto = q.texto_opc(i++).value_or("");
  l.urgencia = q.texto_opc(i++).value_or("");
  l.score_ajuste = q.real(i++);
  l.mesclado_em_id = q.inteiro_opc(i++);
  l.sla_inicio = q.inteiro_opc(i++);
  l.sla_pausado_em = q.inteiro_opc(i++);
  l.sla_pausa_min = q.inteiro_opc(i++).value_or(0);
  l.vinculo = q.texto_opc(i++);
  l.previsao = q.texto_opc(i++);
  l.sprint = q.texto_opc(i++);
  l.motivo = q.texto_opc(i++);
  l.criado_em = q.inteiro(i++);
  l.atualizado_em = q.inteiro(i++);
  l.aceito_em = q.inteiro_opc(i++);
  l.resolvido_em = q.inteiro_opc(i++);
  l.encerrado_em = q.inteiro_opc(i++);
  l.status_antes_pausa = q.texto_opc(i++).value_or("");
  l.passou_aprovacao = q.inteiro_opc(i++).value_or(0) != 0;
  l.politica_sla_id = q.inteiro_opc(i++);
  return l;
}

void carregar_extras(Banco& b, Linha& l) {
  l.extras.clear();
  // UNION removes duplicates between followers and requesters of requests merged into this one.
  // The requester is then filtered out, so extras never lists them. Both placeholders take the
  // same id.
  auto q = b.sql(
      "SELECT pessoa_id FROM pedido_seguidores WHERE pedido_id = ? UNION "
      "SELECT solicitante_id FROM pedidos WHERE mesclado_em_id = ?");
  q.com(l.id, l.id);
  while (q.passo())
    if (q.inteiro(0) != l.solicitante_id) l.extras.push_back(q.inteiro(0));
  // Types that go through the manager mark the trail even for seeded rows.
  if (!l.passou_aprovacao)
    l.passou_aprovacao = b.um_inteiro("SELECT exige_aprovacao FROM tipos WHERE id = ?", l.tipo_id).value_or(0) != 0;
}

namespace {
// `coluna` is one of this file's own column names, never outside input.
std::optional<Linha> linha_onde(Banco& b, const char* coluna, int64_t valor) {
  auto q = b.sql(std::string("SELECT ") + kColunas + " FROM pedidos p WHERE p." + coluna + " = ?");
  q.com(valor);
  // Yields nullopt when no row matches; only the first row is read.
  if (!q.passo()) return std::nullopt;
  Linha l = ler_linha(q);
  carregar_extras(b, l);
  return l;
}
}  // namespace

std::optional<Linha> linha_por_numero(Banco& b, int64_t numero) { return linha_onde(b, "numero", numero); }

std::optional<Linha> linha_por_id(Banco& b, int64_t id) { return linha_onde(b, "id", id); }

// Returns a reference into the cache; std::map keeps element addresses stable on later inserts. A
// workspace with no row still gets a cached entry built from empty settings.
const Ambiente& ambiente(Banco& b, int64_t espaco_id, std::map<int64_t, Ambiente>& cache) {
  if (auto it = cache.find(espaco_id); it != cache.end()) return it->second;
  Ambiente a;
  auto q = b.sql("SELECT id, slug, nome, destino, config, calendario FROM espacos WHERE id = ?");
  q.com(espaco_id);
  if (q.passo()) {
    a.espaco = {q.inteiro(0), q.texto(1), q.texto(2), q.texto(3)};
    a.config = ler_json(q.texto(4), json::object());
    a.cal = d::Calendario::deJson(ler_json(q.texto(5), json::object()));
  }
  // Guards against config text that parses to something other than an object, because the value()
  // lookups below need an object.
  if (!a.config.is_object()) a.config = json::object();
  a.sla = d::ConfigSla::deJson(a.config.value("sla", json::object()));
  a.prioridade = d::ConfigPrioridade::deJson(a.config.value("prioridade", json::object()));
  a.score = d::ConfigScore::deJson(a.config.value("score", json::object()));
  // Labels are precomputed only for levels the workspace SLA defines; registro calls rotuloNivel
  // directly for any other level.
  for (const auto& [nivel, _] : a.sla.niveis) a.rotulos_nivel[nivel] = d::rotuloNivel(nivel);
  // Reopening is allowed when the column yields no value.
  a.permiteReabrir = b.um_inteiro("SELECT permite_reabrir FROM espacos WHERE id = ?", espaco_id).value_or(1) != 0;
  auto p = b.sql("SELECT id, niveis, calendario FROM politicas_sla WHERE espaco_id = ?");
  p.com(espaco_id);
  while (p.passo()) {
    // Each policy starts as a copy of the workspace SLA and calendar. A NULL niveis or calendario
    // keeps that part, while a present one replaces the deadlines through comPrazosDe or replaces
    // the calendar.
    Ambiente::Politica pol{a.sla, a.cal};
    if (auto n = p.texto_opc(1)) pol.sla = a.sla.comPrazosDe(ler_json(*n, json::object()));
    if (auto c = p.texto_opc(2)) pol.cal = d::Calendario::deJson(ler_json(*c, json::object()));
    a.politicas.emplace(p.inteiro(0), std::move(pol));
  }
  return cache.emplace(espaco_id, std::move(a)).first->second;
}

// Falls back to the workspace settings both when the request has no policy and when its policy id
// is not among this workspace's policies.
const d::ConfigSla& Ambiente::sla_de(const Linha& l) const {
  if (l.politica_sla_id)
    if (auto it = politicas.find(*l.politica_sla_id); it != politicas.end()) return it->second.sla;
  return sla;
}

const d::Calendario& Ambiente::cal_de(const Linha& l) const {
  if (l.politica_sla_id)
    if (auto it = politicas.find(*l.politica_sla_id); it != politicas.end()) return it->second.cal;
  return cal;
}

// Earliest instant across two sources: history entries and public messages. Each must come from a
// member of the request's workspace who is not the requester, at or after creation. MIN over no
// rows is NULL.
std::optional<int64_t> primeira_resposta(Banco& b, const Linha& l) {
  return b.um_inteiro(
      "SELECT MIN(t) FROM ("
      " SELECT h.criado_em AS t FROM pedido_historico h JOIN membros m ON m.pessoa_id = h.ator_id AND m.espaco_id = ?"
      "  WHERE h.pedido_id = ? AND h.ator_id <> ? AND h.criado_em >= ?"
      " UNION ALL"
      " SELECT g.criado_em FROM pedido_mensagens g JOIN membros m ON m.pessoa_id = g.autor_id AND m.espaco_id = ?"
      "  WHERE g.pedido_id = ? AND g.visibilidade = 'publica' AND g.autor_id <> ? AND g.criado_em >= ?)",
      l.espaco_id, l.id, l.solicitante_id, l.criado_em, l.espaco_id, l.id, l.solicitante_id, l.criado_em);
}

// Builds the viewer's role per workspace from membros, the ids of sectors they manage and the ids
// of types they approve. A person without memberships gets an empty papeis map.
Eu Eu::de(Banco& b, const Pessoa& p) {
  Eu e;
  e.pessoa = p;
  auto q = b.sql("SELECT espaco_id, papel FROM membros WHERE pessoa_id = ?");
  q.com(p.id);
  while (q.passo()) e.papeis[q.inteiro(0)] = q.texto(1);
  for (const auto& s : gestor_de(b, p.id)) e.setores_geridos.insert(s.id);
  auto t = b.sql("SELECT tipo_id FROM tipo_aprovadores WHERE pessoa_id = ?");
  t.com(p.id);
  while (t.passo()) e.tipos_aprovados.insert(t.inteiro(0));
  return e;
}

// papel stays at its default when the viewer is not a member of the request's workspace.
// gestorDoSetor also needs the request to have a sector.
d::Visao Eu::visao(const Linha& l) const {
  d::Visao v;
  v.pessoaId = pessoa.id;
  if (auto it = papeis.find(l.espaco_id); it != papeis.end()) v.papel = it->second;
  v.gestorDoSetor = l.setor_id && setores_geridos.count(*l.setor_id) > 0;
  v.aprovador = tipos_aprovados.count(l.tipo_id) > 0;
  return v;
}

d::EstadoPedido estado(Banco& b, const Linha& l) {
  d::EstadoPedido e;
  e.status = l.status;
  // interno is true only when the workspace's destino is 'interna'; a missing workspace gives
  // false.
  e.interno = b.um_inteiro("SELECT destino = 'interna' FROM espacos WHERE id = ?", l.espaco_id).value_or(0) != 0;
  e.solicitanteId = l.solicitante_id;
  e.extras = l.extras;
  e.responsavelId = l.responsavel_id;
  e.confidencial = l.confidencial;
  e.duplicata = l.mesclado_em_id.has_value();
  e.passouPorAprovacao = l.passou_aprovacao;
  e.aceito = l.aceito_em.has_value();
  e.statusAntesDaPausa = l.status_antes_pausa;
  return e;
}

Calculo calcular(Banco& b, const Linha& l, const Ambiente& a, int64_t agora) {
  Calculo c;
  c.estado = estado(b, l);
  c.extras = static_cast<int>(l.extras.size());
  // An invalid or empty level is treated as P3 for both SLA and score.
  const std::string nivel = d::nivelValido(l.nivel) ? l.nivel : "P3";
  const bool parado = d::statusFinal(l.status);
  const d::ConfigSla& sla = a.sla_de(l);
  const d::Calendario& cal = a.cal_de(l);
  // The SLA is computed only after it has started, and not while in aprovacao if the configuration
  // pauses during approval.
  if (l.sla_inicio && (l.status != "aprovacao" || !sla.pausaAprovacao)) {
    int64_t fim = agora;
    // For a final status the clock stops at resolution. Failing that, it stops at closing, and
    // failing that, at the last update.
    if (parado) fim = l.resolvido_em.value_or(l.encerrado_em.value_or(l.atualizado_em));
    int64_t usado = cal.minutosUteis(*l.sla_inicio, fim) - l.sla_pausa_min;
    const bool pausado = l.status == "aguardando" && l.sla_pausado_em && sla.pausaAguardando;
    if (pausado) usado -= cal.minutosUteis(*l.sla_pausado_em, fim);
    c.sla = d::estadoSla(cal, sla, nivel, usado, pausado, parado, agora);
  }
  d::EntradaScore e;
  // The score base comes from the workspace SLA levels (a.sla), and age uses the workspace
  // calendar, whatever policy the request has.
  e.base = a.sla.nivel(nivel).base;
  e.prazoCorrendo = c.sla.has_value() && !parado;
  e.consumo = c.sla ? c.sla->consumo : 0;
  // Age stops at the last update once the status is final.
  e.diasUteisIdade = a.cal.diasUteis(l.criado_em, parado ? l.atualizado_em : agora);
  e.solicitantesExtras = c.extras;
  e.ajuste = l.score_ajuste;
  c.score = d::calcularScore(a.score, e);
  return c;
}

// Ranks non-merged requests in triagem or fila. All triagem requests of the workspace form one
// group, and fila requests form one group per caminho (no path counts as 0). Requests in other
// statuses are absent from the result.
std::map<int64_t, Posicao> posicoes(Banco& b, int64_t espaco_id, std::map<int64_t, Ambiente>& amb, int64_t agora) {
  const Ambiente& a = ambiente(b, espaco_id, amb);
  struct Item {
    int64_t id, numero, grupo;
    double score;
  };
  std::map<std::string, std::vector<Item>> grupos;
  auto q =
      b.sql(std::string("SELECT ") + kColunas +
            " FROM pedidos p WHERE p.espaco_id = ? AND p.status IN ('triagem', 'fila') AND p.mesclado_em_id IS NULL");
  q.com(espaco_id);
  while (q.passo()) {
    Linha l = ler_linha(q);
    carregar_extras(b, l);
    const auto c = calcular(b, l, a, agora);
    // The key separates groups, so positions restart at 1 in each and total is that group's size.
    const std::string chave = l.status == "fila" ? "fila:" + std::to_string(l.caminho_id.value_or(0)) : "triagem";
    grupos[chave].push_back({l.id, l.numero, 0, c.score.total});
  }
  std::map<int64_t, Posicao> out;
  for (auto& [_, itens] : grupos) {
    // stable_sort keeps the query's row order among items antesNaFila treats as tied.
    std::stable_sort(itens.begin(), itens.end(), [](const Item& x, const Item& y) {
      return contagens::antesNaFila(x.score, x.numero, y.score, y.numero);
    });
    for (size_t i = 0; i < itens.size(); ++i)
      out[itens[i].id] = {static_cast<int>(i + 1), static_cast<int>(itens.size())};
  }
  return out;
}

json pessoa_json(Banco& b, std::optional<int64_t> id) {
  if (!id) return nullptr;
  auto p = pessoa_por_id(b, *id);
  if (!p) return nullptr;
  return pessoa_curta(*p);
}

namespace {

// Builds nomeCompleto as ancestors joined with " › " down to this path, e.g. "A › B › C". When the
// path itself has no timeKey, it takes the one from its nearest ancestor that has one.
json caminho_json(Banco& b, std::optional<int64_t> id) {
  if (!id) return nullptr;
  auto q = b.sql("SELECT slug, nome, cor, time_key, pai_id FROM caminhos WHERE id = ?");
  q.com(*id);
  if (!q.passo()) return nullptr;
  json c = {{"slug", q.texto(0)},
            {"nome", q.texto(1)},
            {"nomeCompleto", q.texto(1)},
            {"cor", q.texto(2)},
            {"timeKey", q.texto_opc(3) ? json(*q.texto_opc(3)) : json(nullptr)}};
  std::string completo = q.texto(1);
  auto pai = q.inteiro_opc(4);
  // At most 16 ancestors are followed, so a parent chain that loops back still ends.
  for (int guarda = 0; pai && guarda < 16; ++guarda) {
    auto p = b.sql("SELECT nome, pai_id, time_key FROM caminhos WHERE id = ?");
    p.com(*pai);
    if (!p.passo()) break;
    completo = p.texto(0) + " › " + completo;
    if (c["timeKey"].is_null() && p.texto_opc(2)) c["timeKey"] = *p.texto_opc(2);
    pai = p.inteiro_opc(1);
  }
  c["nomeCompleto"] = completo;
  return c;
}

std::string nome_de(Banco& b, std::optional<int64_t> id) {
  if (!id) return "";
  auto p = pessoa_por_id(b, *id);
  return p ? p->nome : "";
}

}  // namespace

std::string primeira_data_local(int64_t instante) { return d::textoData((instante - 3 * 3600) / 86400); }

// Builds the record for the viewer in r.eu, since relation, actions, labels and which messages
// appear depend on them. Positions are computed once per workspace and kept in r.pos for later
// calls on the same Leitura. With completo false it returns after a shortened description.
json registro(Leitura& r, const Linha& l, bool completo) {
  Banco& b = r.b;
  const Ambiente& a = ambiente(b, l.espaco_id, r.amb);
  const auto c = calcular(b, l, a, r.agora);
  const d::Visao v = r.eu.visao(l);
  const bool qp = d::quemPediu(c.estado, v);
  const std::string rel = d::relacao(c.estado, v);
  d::RegrasFluxo rf;
  rf.ajusteAteAceite = a.prioridade.ajusteAteAceite;
  rf.permiteReabrir = a.permiteReabrir;
  if (!r.pos.count(l.espaco_id)) r.pos[l.espaco_id] = posicoes(b, l.espaco_id, r.amb, r.agora);
  std::optional<Posicao> pos;
  if (auto it = r.pos[l.espaco_id].find(l.id); it != r.pos[l.espaco_id].end()) pos = it->second;

  const json caminho = caminho_json(b, l.caminho_id);
  auto solicitante = pessoa_por_id(b, l.solicitante_id);
  const std::string nivel = d::nivelValido(l.nivel) ? l.nivel : "P3";

  json tipo = nullptr;
  {
    auto q = b.sql("SELECT slug, nome, icone FROM tipos WHERE id = ?");
    q.com(l.tipo_id);
    if (q.passo()) tipo = {{"slug", q.texto(0)}, {"nome", q.texto(1)}, {"icone", q.texto(2)}};
  }

  json out;
  out["numero"] = codigo_pedido(l.numero);
  out["titulo"] = l.titulo;
  out["status"] = l.status;
  out["statusRotulo"] = d::statusRotulo(l.status, qp);
  d::ContextoTexto ctx;
  ctx.quemPediu = qp;
  ctx.equipe = rel == "equipe";
  ctx.setorNome = solicitante ? solicitante->setor_nome : "";
  if (caminho.is_object()) {
    ctx.timeKey = caminho["timeKey"].is_string() ? caminho["timeKey"].get<std::string>() : "";
    ctx.caminhoNome = caminho["nomeCompleto"].get<std::string>();
  }
  // Internal workspaces never pass a team key to the next-step text.
  if (a.espaco.destino == "interna") ctx.timeKey.clear();
  ctx.responsavelNome = nome_de(b, l.responsavel_id);
  ctx.solicitanteNome = solicitante ? solicitante->nome : "";
  // Only fila requests get a position in the next-step text, even though triagem requests also
  // receive posicao in the record below.
  if (pos && l.status == "fila") ctx.posicao = pos->posicao;
  if (l.status == "resolvido" && l.resolvido_em) ctx.encerraEmDia = (*l.resolvido_em + 5 * 86400 - 3 * 3600) / 86400;
  out["proximoPasso"] = d::proximoPasso(c.estado, ctx);
  out["relacao"] = rel;
  out["acoes"] = d::acoes(c.estado, v, rf);
  out["quemPediu"] = qp;
  out["tipo"] = tipo;
  out["caminho"] = caminho;
  out["solicitante"] = solicitante ? pessoa_curta(*solicitante) : json(nullptr);
  json extras = json::array();
  for (auto id : l.extras)
    if (auto p = pessoa_por_id(b, id)) extras.push_back(pessoa_curta(*p));
  out["solicitantesExtras"] = extras;
  out["responsavel"] = pessoa_json(b, l.responsavel_id);
  out["espaco"] = {{"slug", a.espaco.slug}, {"nome", a.espaco.nome}, {"destino", a.espaco.destino}};
  json vinculo = nullptr;
  if (l.vinculo) {
    auto vj = ler_json(*l.vinculo);
    // A vinculo that does not parse to an object becomes null. statusSync defaults to "ok" and
    // labels to an empty array, so the labels field below is always an array.
    if (vj.is_object()) {
      const std::string sync = vj.value("statusSync", "ok");
      const std::string code = vj.value("code", "");
      std::string time;
      if (vj.contains("time") && vj["time"].is_object()) time = vj["time"].value("key", "");
      vj["statusSync"] = sync;
      vj["statusSyncTexto"] = d::statusSyncTexto(sync, code, time);
      if (!vj.contains("labels") || !vj["labels"].is_array()) vj["labels"] = json::array();
      vinculo = (vj);
    }
  }
  out["vinculo"] = vinculo;
  out["labels"] = vinculo.is_object() ? vinculo["labels"] : json::array();
  out["idadeTexto"] = d::idadeTexto(r.agora - l.criado_em);
  out["nivel"] = nivel;
  out["nivelRotulo"] = a.rotulos_nivel.count(nivel) ? a.rotulos_nivel.at(nivel) : d::rotuloNivel(nivel);
  out["posicao"] = pos ? json(pos->posicao) : json(nullptr);
  out["filaTotal"] = pos ? json(pos->total) : json(nullptr);
  out["sla"] = c.sla ? (c.sla->json()) : json(nullptr);
  out["prazos"] = {{"resolucaoMin", a.sla_de(l).nivel(nivel).resolucaoMin}};
  out["score"] = (c.score.json(a.score));
  out["confidencial"] = l.confidencial;
  out["previsao"] = l.previsao ? json(*l.previsao) : json(nullptr);
  if (l.sprint) {
    auto s = ler_json(*l.sprint);
    // When parsing gives discarded or null, the raw sprint text is sent as a string.
    out["sprint"] = s.is_discarded() || s.is_null() ? json(*l.sprint) : (s);
  } else {
    out["sprint"] = nullptr;
  }
  if (l.mesclado_em_id) {
    auto alvo = b.um_inteiro("SELECT numero FROM pedidos WHERE id = ?", *l.mesclado_em_id);
    out["mescladoEm"] = alvo ? json(codigo_pedido(*alvo)) : json(nullptr);
  }
  if (!completo) {
    // Cuts at 240 bytes, drops trailing UTF-8 continuation bytes, then drops one lead byte if one
    // is left at the end. Example: a cut right after the first byte of a two-byte character
    // removes that byte.
    std::string resumo = l.descricao.substr(0, 240);
    while (!resumo.empty() && (static_cast<unsigned char>(resumo.back()) & 0xC0) == 0x80) resumo.pop_back();
    if (!resumo.empty() && (static_cast<unsigned char>(resumo.back()) & 0xC0) == 0xC0) resumo.pop_back();
    // Compared with the original length, so the ellipsis appears whenever anything was removed.
    if (resumo.size() < l.descricao.size()) resumo += "…";
    out["descricaoResumo"] = resumo;
    return out;
  }

  out["descricao"] = l.descricao;
  json campos = json::array();
  // Entries that are not objects are skipped; a field without rotulo shows its chave, and one
  // without valor shows an empty string.
  auto cj = ler_json(l.campos, json::array());
  if (cj.is_array())
    for (const auto& x : cj)
      if (x.is_object())
        campos.push_back({{"rotulo", x.value("rotulo", x.value("chave", ""))}, {"valor", x.value("valor", "")}});
  out["campos"] = campos;
  out["impacto"] =
      l.impacto.empty() ? json(nullptr) : json{{"valor", l.impacto}, {"rotulo", d::rotuloImpacto(l.impacto)}};
  out["urgencia"] =
      l.urgencia.empty() ? json(nullptr) : json{{"valor", l.urgencia}, {"rotulo", d::rotuloUrgencia(l.urgencia)}};
  out["motivo"] = l.motivo ? json(*l.motivo) : json(nullptr);

  json mensagens = json::array();
  {
    auto q = b.sql(
        "SELECT autor_id, corpo, visibilidade, criado_em FROM pedido_mensagens WHERE pedido_id = ? ORDER BY criado_em, "
        "id");
    q.com(l.id);
    while (q.passo()) {
      const std::string vis = q.texto(2);
      // Internal messages reach only viewers whose relation is equipe.
      if (vis == "interna" && rel != "equipe") continue;
      json m = {{"corpo", q.texto(1)}, {"criadoEm", iso_utc(q.inteiro(3))}, {"visibilidade", vis}};
      if (auto autor = q.inteiro_opc(0)) {
        json p = pessoa_json(b, *autor);
        if (p.is_object()) {
          // The author is marked as team when they are a member of the request's workspace.
          p["equipe"] = b.um_inteiro("SELECT 1 FROM membros WHERE pessoa_id = ? AND espaco_id = ?", *autor, l.espaco_id)
                            .has_value();
          m["autor"] = p;
        }
      }
      mensagens.push_back(m);
    }
  }
  out["mensagens"] = mensagens;

  json historico = json::array();
  {
    auto q = b.sql(
        "SELECT ator_id, texto, trechos, criado_em FROM pedido_historico WHERE pedido_id = ? ORDER BY criado_em, id");
    q.com(l.id);
    while (q.passo()) {
      json h = {{"ator", pessoa_json(b, q.inteiro_opc(0))}, {"texto", q.texto(1)}, {"criadoEm", iso_utc(q.inteiro(3))}};
      // Stored trechos are used only when they parse as an array. For rows with NULL trechos and a
      // known actor, both the segments and the text are rebuilt with the actor's name first.
      if (auto t = q.texto_opc(2)) {
        auto tj = ler_json(*t);
        if (tj.is_array()) h["trechos"] = (tj);
      } else if (h["ator"].is_object()) {
        // Older entries keep only the verb; the actor leads in bold.
        h["trechos"] = json::array(
            {{{"texto", h["ator"]["nome"]}, {"negrito", true}}, {{"texto", " " + q.texto(1)}, {"negrito", false}}});
        h["texto"] = h["ator"]["nome"].get<std::string>() + " " + q.texto(1);
      }
      historico.push_back(h);
    }
  }
  out["historico"] = historico;
  out["trilha"] = (d::trilha(c.estado));
  return out;
}

}  // namespace servico::pedidos
