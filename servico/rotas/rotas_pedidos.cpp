// Requests: lists, creation, the record, every action of the flow, the
// decision model, and the simulated tracker behind a `cirrano` workspace.
#include <algorithm>
#include <functional>

#include "dominio/cirrano.hpp"
#include "dominio/cirrano_sim.hpp"
#include "dominio/configuracao.hpp"
#include "dominio/jsonlogic.hpp"
#include "dominio/metricas.hpp"
#include "dominio/notificacoes.hpp"
#include "dominio/pedidos_dados.hpp"
#include "dominio/roteamento.hpp"
#include "rotas/rotas.hpp"
#include "dominio/sugestao.hpp"
#include "dominio/textos_pedido.hpp"
#include "nucleo/util.hpp"
#include "dominio/vocabulario.hpp"

namespace servico::rotas_pedidos {

using namespace servico::pedidos;
namespace d = servico::dominio;

namespace {

json oj(const nlohmann::json& x) { return json::parse(x.dump()); }
nlohmann::json nj(const json& x) { return nlohmann::json::parse(x.dump()); }
nlohmann::json ler_json(const std::string& t, nlohmann::json padrao = nullptr) {
  auto j = nlohmann::json::parse(t, nullptr, false);
  return j.is_discarded() ? padrao : j;
}

std::string texto_corpo(const Contexto& c, const char* chave) {
  if (!c.corpo.is_object()) return "";
  auto it = c.corpo.find(chave);
  return it != c.corpo.end() && it->is_string() ? aparar(it->get<std::string>()) : "";
}

// A boolean field of the body; any other type counts as absent, as for texts
// (reading it with the JSON library's own conversion would throw: a 500).
bool booleano_corpo(const Contexto& c, const char* chave) {
  if (!c.corpo.is_object()) return false;
  auto it = c.corpo.find(chave);
  return it != c.corpo.end() && it->is_boolean() && it->get<bool>();
}

void preparar(Contexto& c) {
  garantir_esquema(c.banco);
  encerrar_vencidos(c.banco, c.agora);
}

void registrar_historico(Banco& b, int64_t pedido_id, const std::string& tipo, std::optional<int64_t> ator,
                         const nlohmann::json& dados, int64_t agora) {
  std::string nome;
  if (ator)
    if (auto p = pessoa_por_id(b, *ator)) nome = p->nome;
  const auto h = d::textoHistorico(tipo, nome, dados);
  b.executar("INSERT INTO pedido_historico (pedido_id, ator_id, texto, trechos, criado_em) VALUES (?, ?, ?, ?, ?)",
             pedido_id, ator, h["texto"].get<std::string>(), h["trechos"].dump(), agora);
}

// The asking side hears about every change; the actor does not hear about their own.
// With `evento`, what would leave the machine for it goes to the outbox too
// (the asking side as requesters, the person in charge as the attendant).
// The portal's bell and feed: a channel the space may turn off (its mail still goes).
bool portal_ligado(Banco& b, int64_t espaco_id) {
  return configuracao::secao_atual(b, espaco_id, "notificacoes").value("canais", nlohmann::json::object()).value("portal", true);
}

void avisar(Banco& b, bool portal, int64_t pessoa, const Linha& l, const std::string& icone, const std::string& texto,
            bool email, int64_t agora) {
  if (portal) {
    notificar(b, pessoa, l.id, icone, texto, email, agora);
  } else if (email) {
    if (auto p = pessoa_por_id(b, pessoa)) enviar_correio_dev(b, p->email, texto, texto, agora);
  }
}

void avisar_quem_pediu(Banco& b, const Linha& l, int64_t ator, const std::string& icone, const std::string& texto,
                       bool email, int64_t agora, const std::string& evento = "") {
  std::vector<int64_t> gente = l.extras;
  gente.push_back(l.solicitante_id);
  const bool portal = portal_ligado(b, l.espaco_id);
  for (auto id : gente)
    if (id != ator) avisar(b, portal, id, l, icone, texto, email, agora);
  if (evento.empty()) return;
  std::vector<std::pair<int64_t, std::string>> fora;
  for (auto id : gente)
    if (id != ator) fora.emplace_back(id, "solicitante");
  if (l.responsavel_id && *l.responsavel_id != ator) fora.emplace_back(*l.responsavel_id, "atendente");
  avisar_fora(b, l.espaco_id, l.id, evento, fora, texto, agora);
}

void avisar_equipe(Banco& b, const Linha& l, int64_t ator, const std::string& icone, const std::string& texto,
                   int64_t agora, bool so_triagem = true) {
  auto q = b.sql(so_triagem ? "SELECT pessoa_id FROM membros WHERE espaco_id = ? AND papel IN ('admin', 'triador')"
                            : "SELECT pessoa_id FROM membros WHERE espaco_id = ?");
  q.com(l.espaco_id);
  std::vector<int64_t> ids;
  while (q.passo()) ids.push_back(q.inteiro(0));
  const bool portal = portal_ligado(b, l.espaco_id);
  for (auto id : ids)
    if (id != ator) avisar(b, portal, id, l, icone, texto, false, agora);
}

// A new request: "aberto" for the asking side and the sector's managers, then
// the event of where it landed, for the team role that picks it up there.
void avisar_fora_criacao(Banco& b, const Linha& l, const std::string& status, int64_t agora) {
  std::vector<std::pair<int64_t, std::string>> gente = {{l.solicitante_id, "solicitante"}};
  if (l.setor_id) {
    auto g = b.sql("SELECT pessoa_id FROM setor_gestores WHERE setor_id = ?");
    g.com(*l.setor_id);
    while (g.passo()) gente.emplace_back(g.inteiro(0), "gestor");
  }
  const std::string cod = codigo_pedido(l.numero);
  avisar_fora(b, l.espaco_id, l.id, "aberto", gente, cod + " aberto: " + l.titulo, agora);
  if (status == "aprovacao") return;
  const std::string evento = status == "fila" ? "fila" : "triagem";
  std::vector<std::pair<int64_t, std::string>> equipe = {{l.solicitante_id, "solicitante"}};
  auto q = b.sql("SELECT pessoa_id, papel FROM membros WHERE espaco_id = ?");
  q.com(l.espaco_id);
  while (q.passo()) {
    const std::string papel = q.texto(1);
    if (papel == "admin" || papel == "triador") equipe.emplace_back(q.inteiro(0), "triador");
    else if (papel == "atendente") equipe.emplace_back(q.inteiro(0), "atendente");
  }
  avisar_fora(b, l.espaco_id, l.id, evento, equipe,
              cod + (evento == "fila" ? " entrou na fila: " : " entrou na triagem: ") + l.titulo, agora);
}

std::optional<std::string> time_key(Banco& b, std::optional<int64_t> caminho) {
  for (int guarda = 0; caminho && guarda < 16; ++guarda) {
    auto q = b.sql("SELECT time_key, pai_id FROM caminhos WHERE id = ?");
    q.com(*caminho);
    if (!q.passo()) break;
    if (auto k = q.texto_opc(0); k && !k->empty()) return k;
    caminho = q.inteiro_opc(1);
  }
  return std::nullopt;
}

std::string nome_caminho(Banco& b, std::optional<int64_t> id) {
  if (!id) return "";
  auto q = b.sql("SELECT nome FROM caminhos WHERE id = ?");
  q.com(*id);
  return q.passo() ? q.texto(0) : "";
}

bool destino_interno(Banco& b, int64_t espaco_id) {
  return b.um_inteiro("SELECT destino = 'interna' FROM espacos WHERE id = ?", espaco_id).value_or(0) != 0;
}

// ---- the simulated tracker ----

nlohmann::json vinculo_de(const Linha& l) {
  if (!l.vinculo) return nullptr;
  auto v = ler_json(*l.vinculo);
  return v.is_object() ? v : nlohmann::json(nullptr);
}

void gravar_vinculo(Banco& b, int64_t id, const nlohmann::json& v) {
  b.executar("UPDATE pedidos SET vinculo = ? WHERE id = ?", v.is_null() ? std::optional<std::string>() : v.dump(), id);
}

void criar_task(Banco& b, Linha& l, int64_t agora) {
  if (destino_interno(b, l.espaco_id) || vinculo_de(l).is_object()) return;
  auto key = time_key(b, l.caminho_id);
  if (!key) return;
  auto n = b.um_inteiro("SELECT proximo FROM cirrano_contadores WHERE time_key = ?", *key);
  int64_t numero = n.value_or(300);
  b.executar("INSERT INTO cirrano_contadores (time_key, proximo) VALUES (?, ?) "
             "ON CONFLICT(time_key) DO UPDATE SET proximo = excluded.proximo",
             *key, numero + 1);
  const std::string code = *key + "-" + std::to_string(numero);
  // Labels chosen when the request was routed, and the path's entry state.
  nlohmann::json labels = nlohmann::json::array();
  std::string estado = "triage";
  {
    auto q = b.sql("SELECT p.rota_labels, c.estado_entrada FROM pedidos p LEFT JOIN caminhos c ON c.id = p.caminho_id "
                   "WHERE p.id = ?");
    q.com(l.id);
    if (q.passo()) {
      labels = ler_json(q.texto(0), nlohmann::json::array());
      if (!labels.is_array()) labels = nlohmann::json::array();
      if (auto e = q.texto_opc(1)) estado = *e;
    }
  }
  // The task goes into its path's project, else the workspace's project of requests.
  std::string projeto;
  {
    auto q = b.sql("SELECT cirrano_project_id FROM caminhos WHERE id = ?");
    q.com(l.caminho_id);
    if (q.passo() && !q.nulo(0)) projeto = q.texto(0);
    if (projeto.empty()) projeto = configuracao::secao_atual(b, l.espaco_id, "cirrano").value("projetoId", "");
  }
  nlohmann::json v = {{"code", code},
                      {"url", "https://cirrano.localhost/t/" + code},
                      {"time", {{"key", *key}}},
                      {"labels", labels},
                      {"estado", estado},
                      {"projeto", projeto},
                      {"statusSync", "pendente"}};
  gravar_vinculo(b, l.id, v);
  // The tracker hears of it through the outbox; the code is reserved here so the
  // request shows it at once.
  cirrano::enfileirar(b, l.id, "criar_task",
                      {{"titulo", l.titulo}, {"time", *key}, {"projeto", projeto}, {"estado", estado}, {"labels", labels}}, agora);
  l.vinculo = linha_por_id(b, l.id)->vinculo;
  registrar_historico(b, l.id, "task_criada", std::nullopt, {{"code", code}, {"time", *key}}, agora);
}

// `depois_da_triagem`: the task waits until a triager accepts the request.
bool task_ao_rotear(Banco& b, int64_t espaco_id) {
  auto e = configuracao::ler_espaco(b, espaco_id);
  return !e || e->criarTask == "ao_rotear";
}

void mudar_task(Banco& b, Linha& l, const std::function<void(nlohmann::json&)>& f) {
  auto v = vinculo_de(l);
  if (!v.is_object()) return;
  f(v);
  gravar_vinculo(b, l.id, v);
  l.vinculo = v.dump();
}

// A change of the task made here: written on the link, then sent through the outbox.
void enviar_task(Banco& b, Linha& l, const std::string& tipo, const nlohmann::json& payload, int64_t agora) {
  cirrano::enfileirar(b, l.id, tipo, payload, agora);
  if (auto n = linha_por_id(b, l.id)) l.vinculo = n->vinculo;
}

void label_task(Banco& b, Linha& l, const std::string& label, bool por, int64_t agora) {
  bool mudou = false;
  mudar_task(b, l, [&](nlohmann::json& v) {
    auto& ls = v["labels"];
    if (!ls.is_array()) ls = nlohmann::json::array();
    auto it = std::find(ls.begin(), ls.end(), label);
    if (por && it == ls.end()) {
      ls.push_back(label);
      mudou = true;
    } else if (!por && it != ls.end()) {
      ls.erase(it);
      mudou = true;
    }
  });
  if (mudou) {
    registrar_historico(b, l.id, "label", std::nullopt, {{"label", label}, {"acao", por ? "aplicada" : "removida"}}, agora);
    enviar_task(b, l, "atualizar_task", {{"labels", vinculo_de(l).value("labels", nlohmann::json::array())}}, agora);
  }
}

// `enviar`: false when the change came from the tracker itself.
void estado_task(Banco& b, Linha& l, const std::string& estado, int64_t agora, bool enviar = true) {
  std::string code;
  mudar_task(b, l, [&](nlohmann::json& v) {
    v["estado"] = estado;
    code = v.value("code", "");
  });
  if (!code.empty()) {
    registrar_historico(b, l.id, "task_estado", std::nullopt, {{"code", code}, {"estado", d::nomeEstadoTask(estado)}}, agora);
    if (enviar) enviar_task(b, l, "mover_task", {{"estado", estado}}, agora);
  }
}

// ---- shared steps of an action ----

struct Acao {
  Contexto& c;
  Linha l;
  Eu eu;
  std::map<int64_t, Ambiente> amb;
  d::Visao v;
  d::EstadoPedido e;
  const Ambiente& a() { return ambiente(c.banco, l.espaco_id, amb); }
};

Resposta pedido_ok(Contexto& c, int64_t id, json extra = json::object()) {
  auto l = linha_por_id(c.banco, id);
  if (!l) return falha(404, "NOT_FOUND", "Pedido não encontrado.");
  std::map<int64_t, Ambiente> amb;
  Eu eu = Eu::de(c.banco, c.eu());
  Leitura r{c.banco, eu, amb, c.agora, {}};
  json out = extra;
  out["pedido"] = registro(r, *l, true);
  return ok(out);
}

using Efeito = std::function<Resposta(Acao&)>;

Resposta com_pedido(Contexto& c, const std::string& acao, const Efeito& efeito, bool via_ia = false) {
  preparar(c);
  const int64_t numero = numero_do_codigo(c.param("numero"));
  auto l = numero ? linha_por_numero(c.banco, numero) : std::nullopt;
  if (!l) return falha(404, "NOT_FOUND", "Pedido não encontrado.");
  Acao x{c, *l, Eu::de(c.banco, c.eu()), {}, {}, {}};
  x.v = x.eu.visao(x.l);
  x.e = estado(c.banco, x.l);
  if (acao != "seguir" && !d::podeVer(x.e, x.v)) return falha(403, "FORBIDDEN", "Você não tem acesso a este pedido.");
  d::RegrasFluxo rf;
  rf.ajusteAteAceite = x.a().prioridade.ajusteAteAceite;
  rf.permiteReabrir = x.a().permiteReabrir;
  if (!acao.empty()) {
    auto ver = d::verificar(x.e, x.v, acao, rf, via_ia);
    if (!ver) return falha(ver.status, code_padrao(ver.status), ver.mensagem);
  }
  return efeito(x);
}

void tocar(Banco& b, int64_t id, int64_t agora) { b.executar("UPDATE pedidos SET atualizado_em = ? WHERE id = ?", agora, id); }

// ---- reads ----

Resposta detalhe(Contexto& c) {
  return com_pedido(c, "", [](Acao& x) {
    Leitura r{x.c.banco, x.eu, x.amb, x.c.agora, {}};
    return ok(registro(r, x.l, true));
  });
}

Resposta score(Contexto& c) {
  return com_pedido(c, "", [](Acao& x) {
    const auto calc = calcular(x.c.banco, x.l, x.a(), x.c.agora);
    d::TextosScore t;
    t.nivel = d::nivelValido(x.l.nivel) ? x.l.nivel : "P3";
    t.slaTexto = calc.sla && !d::statusFinal(x.l.status) ? calc.sla->texto : "";
    t.idadeTexto = d::idadeTexto(x.c.agora - x.l.criado_em);
    t.extras = calc.extras;
    return ok({{"numero", codigo_pedido(x.l.numero)},
               {"total", calc.score.total},
               {"parcelas", oj(d::parcelasScore(calc.score, t))}});
  });
}

std::vector<d::DocIa> documentos(Banco& b, int64_t espaco_id) {
  std::vector<d::DocIa> docs;
  auto q = b.sql(
      "SELECT p.numero, p.titulo, p.descricao, t.slug, c.slug, c.nome, p.nivel, p.status, p.confidencial, "
      "p.mesclado_em_id IS NOT NULL, p.solicitante_id FROM pedidos p JOIN tipos t ON t.id = p.tipo_id "
      "LEFT JOIN caminhos c ON c.id = p.caminho_id WHERE p.espaco_id = ? ORDER BY p.numero");
  q.com(espaco_id);
  while (q.passo()) {
    d::DocIa doc;
    doc.numero = codigo_pedido(q.inteiro(0));
    doc.titulo = q.texto(1);
    doc.descricao = q.texto(2);
    doc.tipoSlug = q.texto(3);
    doc.caminhoSlug = q.texto_opc(4).value_or("");
    doc.caminhoNome = q.texto_opc(5).value_or("");
    doc.nivel = q.texto_opc(6).value_or("");
    doc.status = q.texto(7);
    doc.confidencial = q.inteiro(8) != 0;
    doc.duplicata = q.inteiro(9) != 0;
    docs.push_back(doc);
  }
  return docs;
}

std::string guardar_sugestao(Banco& b, int64_t pessoa, std::optional<int64_t> pedido, int64_t espaco,
                             const std::string& origem, nlohmann::json& conteudo, int64_t agora) {
  const std::string id = "sug-" + aleatorio_hex(8);
  conteudo["sugestaoId"] = id;
  b.executar("INSERT INTO sugestoes_ia (id, pessoa_id, pedido_id, espaco_id, origem, conteudo, criado_em) "
             "VALUES (?, ?, ?, ?, ?, ?, ?)",
             id, pessoa, pedido, espaco, origem, conteudo.dump(), agora);
  return id;
}

Resposta ia_triagem(Contexto& c) {
  return com_pedido(c, "", [](Acao& x) -> Resposta {
    d::RegrasFluxo rf;
    rf.ajusteAteAceite = x.a().prioridade.ajusteAteAceite;
    if (!d::verificar(x.e, x.v, "aplicar_ia", rf)) return ok(nullptr);
    Banco& b = x.c.banco;
    std::optional<std::string> guardada;
    {
      auto q = b.sql("SELECT conteudo, estado FROM sugestoes_ia WHERE pedido_id = ? AND origem = 'triagem' "
                     "ORDER BY criado_em DESC, rowid DESC LIMIT 1");
      q.com(x.l.id);
      if (q.passo()) {
        if (q.texto(1) != "aberta") return ok(nullptr);  // decided once: not offered again
        guardada = q.texto(0);
      }
    }
    d::DocIa eu_doc;
    eu_doc.numero = codigo_pedido(x.l.numero);
    eu_doc.titulo = x.l.titulo;
    eu_doc.descricao = x.l.descricao;
    eu_doc.nivel = x.l.nivel;
    eu_doc.status = x.l.status;
    eu_doc.confidencial = x.l.confidencial;
    if (x.l.caminho_id)
      if (auto s = b.sql("SELECT slug FROM caminhos WHERE id = ?"); (s.com(*x.l.caminho_id), s.passo()))
        eu_doc.caminhoSlug = s.texto(0);
    std::vector<d::CaminhoIa> caminhos;
    {
      auto q = b.sql("SELECT slug, nome FROM caminhos WHERE espaco_id = ? AND ativo = 1 ORDER BY ordem");
      q.com(x.l.espaco_id);
      while (q.passo()) caminhos.push_back({q.texto(0), q.texto(1)});
    }
    const auto ajustes = d::AjustesIa::deJson(x.a().config.value("ia", nlohmann::json::object()));
    auto s = d::sugerirTriagem("", eu_doc, documentos(b, x.l.espaco_id), caminhos, ajustes);
    // The settings of now decide whether anything is offered; an open one keeps its id.
    if (s.is_null()) return ok(nullptr);
    if (guardada) {
      auto antes = ler_json(*guardada, nlohmann::json::object());
      const std::string id = antes.value("sugestaoId", "");
      antes.erase("sugestaoId");
      auto agora = s;
      agora.erase("sugestaoId");
      if (antes == agora) return ok(oj(ler_json(*guardada)));
      // The model now says something else (its settings changed): the old card gives way.
      b.executar("UPDATE sugestoes_ia SET estado = 'substituida', decidido_em = ? WHERE id = ?", x.c.agora, id);
    }
    guardar_sugestao(b, x.eu.pessoa.id, x.l.id, x.l.espaco_id, "triagem", s, x.c.agora);
    return ok(oj(s));
  });
}

Resposta resposta_sugerida(Contexto& c) {
  return com_pedido(c, "", [](Acao& x) -> Resposta {
    if (x.v.papel.empty()) return falha(403, "FORBIDDEN", "Só a equipe do espaço recebe sugestões de resposta.");
    std::vector<d::MensagemIa> msgs;
    auto q = x.c.banco.sql(
        "SELECT m.corpo, EXISTS (SELECT 1 FROM membros WHERE pessoa_id = m.autor_id AND espaco_id = ?) "
        "FROM pedido_mensagens m WHERE m.pedido_id = ? AND m.visibilidade = 'publica' ORDER BY m.criado_em, m.id");
    q.com(x.l.espaco_id, x.l.id);
    while (q.passo()) msgs.push_back({q.inteiro(1) != 0, q.texto(0)});
    auto p = pessoa_por_id(x.c.banco, x.l.solicitante_id);
    return ok({{"texto", d::respostaSugerida(x.l.status, p ? p->nome : "", msgs)}});
  });
}

// ---- lists ----

Resposta lista(Contexto& c) {
  preparar(c);
  Banco& b = c.banco;
  const std::string escopo = c.query("escopo").value_or("meus");
  std::string aba = c.query("aba").value_or("abertos");
  int page = 50;
  if (auto p = c.query("pageSize")) {
    try {
      page = std::clamp(std::stoi(*p), 1, 200);
    } catch (...) {
      return falha(400, "VALIDATION_ERROR", "pageSize precisa ser um número de 1 a 200.");
    }
  }
  Eu eu = Eu::de(b, c.eu());
  std::string onde;
  const std::string meu = std::to_string(eu.pessoa.id);
  if (escopo == "meus") {
    onde = "(p.solicitante_id = " + meu + " OR EXISTS (SELECT 1 FROM pedido_seguidores s WHERE s.pedido_id = p.id AND s.pessoa_id = " + meu + "))";
    if (aba == "resolvidos") onde += " AND p.status IN ('resolvido', 'encerrado')";
    else if (aba != "todos") onde += " AND p.status IN " + std::string(kStatusAbertos);
  } else if (escopo == "setor") {
    if (eu.setores_geridos.empty()) return falha(403, "FORBIDDEN", "Só quem gere um setor vê os pedidos do setor.");
    std::string ids;
    for (auto s : eu.setores_geridos) ids += (ids.empty() ? "" : ",") + std::to_string(s);
    onde = "p.setor_id IN (" + ids + ") AND p.confidencial = 0";
    if (aba != "todos") onde += " AND p.status IN " + std::string(kStatusAbertos);
  } else if (escopo == "aprovacoes") {
    onde = "p.status = 'aprovacao'";
  } else if (escopo == "fila") {
    const Espaco& e = c.espaco();
    if (!eu.equipe_de(e.id)) return falha(403, "FORBIDDEN", "Só a equipe do espaço vê a fila.");
    onde = "p.espaco_id = " + std::to_string(e.id) +
           " AND p.status IN ('triagem', 'fila', 'atendimento', 'aguardando') AND p.mesclado_em_id IS NULL";
  } else {
    return falha(400, "VALIDATION_ERROR", "Escopo desconhecido.");
  }
  std::map<int64_t, Ambiente> amb;
  Leitura r{b, eu, amb, c.agora, {}};
  struct Item {
    json j;
    double score;
    int64_t criado, numero;
  };
  std::vector<Item> itens;
  auto q = b.sql(std::string("SELECT ") + kColunas + " FROM pedidos p WHERE " + onde);
  const auto f_caminho = c.query("caminho"), f_setor = c.query("setor"), f_tipo = c.query("tipo"),
             f_sla = c.query("sla"), f_idade = c.query("idade");
  std::vector<Linha> linhas;
  while (q.passo()) linhas.push_back(ler_linha(q));
  for (auto& l : linhas) {
    carregar_extras(b, l);
    const d::Visao v = eu.visao(l);
    const auto e = estado(b, l);
    if (!d::podeVer(e, v)) continue;
    if (escopo == "aprovacoes" && !d::verificar(e, v, "aprovar")) continue;
    json j = registro(r, l, false);
    if (escopo == "fila") {
      if (f_caminho && !f_caminho->empty() && !(j["caminho"].is_object() && j["caminho"]["slug"] == *f_caminho)) continue;
      if (f_setor && !f_setor->empty() && !(j["solicitante"].is_object() && j["solicitante"]["setor"] == *f_setor)) continue;
      if (f_tipo && !f_tipo->empty() && !(j["tipo"].is_object() && j["tipo"]["slug"] == *f_tipo)) continue;
      if (f_sla && !f_sla->empty()) {
        const Ambiente& a = ambiente(b, l.espaco_id, amb);
        const bool tem = j["sla"].is_object();
        const bool late = tem && j["sla"]["estourado"].get<bool>();
        const bool risk = tem && !late && j["sla"]["consumo"].get<double>() * 100.0 > a.sla.alertaPct;
        if ((*f_sla == "late" && !late) || (*f_sla == "risk" && !risk) || (*f_sla == "ok" && (!tem || late || risk)))
          continue;
      }
      if (f_idade && !f_idade->empty()) {
        const double dias = ambiente(b, l.espaco_id, amb).cal.diasUteis(l.criado_em, c.agora);
        if ((*f_idade == "h" && dias >= 1) || (*f_idade == "d" && (dias < 1 || dias > 3)) || (*f_idade == "w" && dias <= 3))
          continue;
      }
    }
    itens.push_back({j, j["score"]["total"].get<double>(), l.criado_em, l.numero});
  }
  const std::string ordem = c.query("ordem").value_or(escopo == "fila" ? "score" : "recentes");
  std::stable_sort(itens.begin(), itens.end(), [&](const Item& x, const Item& y) {
    if (ordem == "score" && x.score != y.score) return x.score > y.score;
    if (x.criado != y.criado) return x.criado > y.criado;
    return x.numero > y.numero;
  });
  json lista = json::array();
  for (size_t i = 0; i < itens.size() && static_cast<int>(i) < page; ++i) lista.push_back(itens[i].j);
  return ok({{"itens", lista}, {"total", itens.size()}, {"pageSize", page}});
}

// ---- creation ----

std::vector<d::Regra> regras_do_espaco(Banco& b, int64_t espaco_id) {
  std::vector<d::Regra> rs;
  auto q = b.sql("SELECT id, ordem, condicao, caminho_id, prioridade_minima, prioridade_maxima, labels, exige_aprovacao, "
                 "aceite_automatico, fixa FROM regras WHERE espaco_id = ? AND ativa = 1 ORDER BY ordem, id");
  q.com(espaco_id);
  while (q.passo()) {
    d::Regra r;
    r.id = std::to_string(q.inteiro(0));
    r.ordem = static_cast<int>(q.inteiro(1));
    r.quando = d::condicaoJsonLogic(ler_json(q.texto(2), nlohmann::json::object()));
    r.caminhoId = q.inteiro_opc(3) ? std::to_string(*q.inteiro_opc(3)) : "";
    if (auto n = q.texto_opc(4)) r.prioridadeMinima = *n;
    if (auto n = q.texto_opc(5)) r.prioridadeMaxima = *n;
    for (const auto& l : ler_json(q.texto(6), nlohmann::json::array()))
      if (l.is_string()) r.labels.push_back(l.get<std::string>());
    if (q.inteiro_opc(7).value_or(0)) r.exigeAprovacao = true;
    if (q.inteiro_opc(8).value_or(0)) r.aceiteAutomatico = true;
    r.fixa = q.inteiro(9) != 0;
    rs.push_back(r);
  }
  return rs;
}

d::CaminhosVivos caminhos_vivos(Banco& b, int64_t espaco_id) {
  d::CaminhosVivos c;
  auto q = b.sql("SELECT id, triagem_geral FROM caminhos WHERE espaco_id = ? AND ativo = 1 ORDER BY triagem_geral DESC, ordem, id");
  q.com(espaco_id);
  while (q.passo()) {
    c.ativos.insert(std::to_string(q.inteiro(0)));
    if (c.triagemGeral.empty()) c.triagemGeral = std::to_string(q.inteiro(0));
  }
  return c;
}

// ---- who may open what ----

// The workspace a write names in its body (`espaco`, a slug); without one, the
// workspace in view. Empty when the body names one that does not exist.
std::optional<Espaco> espaco_da_escrita(Contexto& c) {
  const std::string slug = texto_corpo(c, "espaco");
  if (slug.empty()) {
    const Espaco& e = c.espaco();
    return e.id ? std::optional<Espaco>(e) : std::nullopt;
  }
  return espaco_por_slug(c.banco, slug);
}

// A type's `quem_pode_abrir`: everybody, sector managers, or people of the
// listed sectors. The workspace's own team opens every type of it.
bool pode_abrir_tipo(const Eu& eu, int64_t espaco_id, const std::string& quem, const std::string& setores) {
  if (eu.equipe_de(espaco_id)) return true;
  if (quem == "gestores") return !eu.setores_geridos.empty();
  if (quem == "setores") {
    if (!eu.pessoa.setor_id) return false;
    const auto lista = ler_json(setores, nlohmann::json::array());
    if (!lista.is_array()) return false;
    for (const auto& s : lista) {
      if (s.is_number_integer() && s.get<int64_t>() == *eu.pessoa.setor_id) return true;
      if (s.is_string() && s.get<std::string>() == std::to_string(*eu.pessoa.setor_id)) return true;
    }
    return false;
  }
  return true;
}

Resposta criar(Contexto& c) {
  preparar(c);
  Banco& b = c.banco;
  const auto espaco_escolhido = espaco_da_escrita(c);
  if (!espaco_escolhido) return falha(404, "NOT_FOUND", "Espaço não encontrado.");
  const Espaco& esp = *espaco_escolhido;
  const auto regras_espaco = configuracao::ler_espaco(b, esp.id);
  if (auto m = configuracao::motivo_sem_abrir(b, *regras_espaco, c.eu().id); !m.empty())
    return falha(403, "FORBIDDEN", m);
  const std::string tipo_slug = texto_corpo(c, "tipo");
  const std::string titulo = texto_corpo(c, "titulo");
  const std::string descricao = texto_corpo(c, "descricao");
  std::string impacto = texto_corpo(c, "impacto"), urgencia = texto_corpo(c, "urgencia");
  if (titulo.empty()) return falha(400, "VALIDATION_ERROR", "Dê um título ao pedido para seguir.");
  if (titulo.size() > 180 * 2 || d::semAcentos(titulo).size() > 180)
    return falha(400, "VALIDATION_ERROR", "O título pode ter até 180 caracteres.");
  if (impacto.empty()) impacto = "pessoa";
  if (urgencia.empty()) urgencia = "esperar";
  if (!d::impactoValido(impacto) || !d::urgenciaValida(urgencia))
    return falha(400, "VALIDATION_ERROR", "Responda quem é afetado e se o trabalho parou.");
  auto q = b.sql("SELECT id, nome, form_schema, caminho_padrao_id, exige_aprovacao, aceite_automatico, confidencial, "
                 "quem_pode_abrir, setores_permitidos FROM tipos WHERE espaco_id = ? AND slug = ? AND ativo = 1");
  q.com(esp.id, tipo_slug);
  if (!q.passo()) return falha(400, "VALIDATION_ERROR", "Escolha um tipo de pedido deste espaço.");
  if (!pode_abrir_tipo(Eu::de(b, c.eu()), esp.id, q.texto(7), q.texto(8)))
    return falha(403, "FORBIDDEN", "Você não pode abrir pedidos deste tipo.");
  const int64_t tipo_id = q.inteiro(0);
  const auto schema = ler_json(q.texto(2), nlohmann::json::object());
  const auto caminho_padrao = q.inteiro_opc(3);
  const bool tipo_aprov = q.inteiro(4) != 0, tipo_auto = q.inteiro(5) != 0;
  const bool confidencial = q.inteiro(6) != 0 || regras_espaco->confidencialPadrao;

  // The type's short form: required fields, and only its own keys are kept.
  nlohmann::json enviados = c.corpo.contains("campos") && c.corpo["campos"].is_object() ? nj(c.corpo["campos"]) : nlohmann::json::object();
  nlohmann::json campos = nlohmann::json::array(), vars = nlohmann::json::object();
  if (schema.contains("campos") && schema["campos"].is_array()) {
    for (const auto& f : schema["campos"]) {
      const std::string chave = f.value("chave", ""), rotulo = f.value("rotulo", chave);
      std::string valor;
      if (enviados.contains(chave)) {
        const auto& v = enviados[chave];
        valor = v.is_string() ? aparar(v.get<std::string>()) : (v.is_null() ? "" : v.dump());
      }
      if (valor.empty() && f.value("obrigatorio", false))
        return falha(400, "VALIDATION_ERROR", "Preencha o campo \"" + rotulo + "\".");
      if (!valor.empty() && f.value("tipo", "") == "selecao" && f.contains("opcoes") && f["opcoes"].is_array()) {
        bool achou = false;
        for (const auto& o : f["opcoes"]) achou = achou || o == valor;
        if (!achou) return falha(400, "VALIDATION_ERROR", "Escolha uma das opções de \"" + rotulo + "\".");
      }
      if (valor.empty()) continue;
      campos.push_back({{"chave", chave}, {"rotulo", rotulo}, {"valor", valor}});
      vars[chave] = valor;
    }
  }

  Eu eu = Eu::de(b, c.eu());
  std::map<int64_t, Ambiente> amb;
  const Ambiente& a = ambiente(b, esp.id, amb);
  auto variaveis = d::variaveisDoPedido(tipo_slug, impacto, urgencia, c.eu().setor_nome, confidencial, vars);
  variaveis["texto"] = d::semAcentos(titulo + " " + descricao);
  d::TipoParaRota tr;
  tr.slug = tipo_slug;
  if (caminho_padrao) tr.caminhoPadraoId = std::to_string(*caminho_padrao);
  tr.exigeAprovacao = tipo_aprov;
  tr.aceiteAutomatico = tipo_auto;
  auto rota = d::rotear(regras_do_espaco(b, esp.id), tr, variaveis, a.prioridade.nivel(impacto, urgencia),
                        caminhos_vivos(b, esp.id));
  std::optional<int64_t> caminho;
  if (!rota.caminhoId.empty()) caminho = std::stoll(rota.caminhoId);
  if (!caminho) caminho = b.um_inteiro("SELECT id FROM caminhos WHERE espaco_id = ? AND ativo = 1 ORDER BY ordem, id LIMIT 1", esp.id);
  // The task gets the path's labels and then the rule's, each once.
  nlohmann::json rota_labels = nlohmann::json::array();
  auto juntar = [&](const nlohmann::json& l) {
    for (const auto& x : l)
      if (x.is_string() && std::find(rota_labels.begin(), rota_labels.end(), x) == rota_labels.end()) rota_labels.push_back(x);
  };
  if (caminho) {
    auto lq = b.sql("SELECT labels FROM caminhos WHERE id = ?");
    lq.com(*caminho);
    if (lq.passo()) juntar(ler_json(lq.texto(0), nlohmann::json::array()));
  }
  juntar(nlohmann::json(rota.labels));

  const std::string status = rota.exigeAprovacao ? "aprovacao" : (rota.aceiteAutomatico ? "fila" : "triagem");
  const int64_t numero = b.um_inteiro("SELECT MAX(numero) FROM pedidos").value_or(1000) + 1;
  std::optional<int64_t> sla_inicio, aceito;
  // Without the pause in approval, the deadline starts when the request is opened.
  if (status != "aprovacao" || !a.sla.pausaAprovacao) sla_inicio = c.agora;
  if (status == "fila") aceito = c.agora;
  b.executar(
      "INSERT INTO pedidos (numero, espaco_id, tipo_id, caminho_id, solicitante_id, setor_id, titulo, descricao, status, "
      "nivel, confidencial, campos, impacto, urgencia, sla_inicio, criado_em, atualizado_em, aceito_em, passou_aprovacao) "
      "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
      numero, esp.id, tipo_id, caminho, c.eu().id, c.eu().setor_id, titulo, descricao, status, rota.nivel, confidencial,
      campos.dump(), impacto, urgencia, sla_inicio, c.agora, c.agora, aceito, status == "aprovacao");
  const int64_t id = b.ultimo_id();
  b.executar("UPDATE pedidos SET rota_labels = ? WHERE id = ?", rota_labels.dump(), id);
  registrar_historico(b, id, "criado", c.eu().id, {{"caminho", nome_caminho(b, caminho)}}, c.agora);
  auto l = *linha_por_id(b, id);
  avisar_fora_criacao(b, l, status, c.agora);
  if (status != "aprovacao") {
    if (task_ao_rotear(b, l.espaco_id) || status == "fila") criar_task(b, l, c.agora);
    if (status == "fila") estado_task(b, l, "backlog", c.agora);
    avisar_equipe(b, l, c.eu().id, "ph-tray", codigo_pedido(numero) + " chegou na triagem", c.agora);
  } else if (c.eu().setor_id) {
    auto g = b.sql("SELECT pessoa_id FROM setor_gestores WHERE setor_id = ?");
    g.com(*c.eu().setor_id);
    std::vector<int64_t> gestores;
    while (g.passo()) gestores.push_back(g.inteiro(0));
    for (auto gid : gestores)
      if (gid != c.eu().id)
        notificar(b, gid, id, "ph-check-square", codigo_pedido(numero) + " aguarda sua aprovação", true, c.agora);
  }
  if (auto sid = texto_corpo(c, "iaSugestaoId"); !sid.empty())
    b.executar("UPDATE sugestoes_ia SET pedido_id = ?, estado = 'usada', decidido_em = ? WHERE id = ? AND pessoa_id = ?",
               id, c.agora, sid, c.eu().id);
  Leitura r{b, eu, amb, c.agora, {}};
  json reg = registro(r, l = *linha_por_id(b, id), true);
  return ok({{"pedido", reg}, {"rota", {{"caminho", reg["caminho"]}, {"origem", rota.origem}}}}, 201);
}

// ---- actions ----

Resposta aprovacao(Contexto& c) {
  const std::string decisao = texto_corpo(c, "decisao");
  if (decisao != "aprovar" && decisao != "negar")
    return falha(400, "VALIDATION_ERROR", "A decisão precisa ser aprovar ou negar.");
  return com_pedido(c, decisao, [decisao](Acao& x) {
    Banco& b = x.c.banco;
    const int64_t ag = x.c.agora;
    const std::string cod = codigo_pedido(x.l.numero);
    if (decisao == "aprovar") {
      b.executar("UPDATE pedidos SET status = 'triagem', sla_inicio = COALESCE(sla_inicio, ?), passou_aprovacao = 1, atualizado_em = ? WHERE id = ?",
                 ag, ag, x.l.id);
      registrar_historico(b, x.l.id, "aprovado", x.eu.pessoa.id, {}, ag);
      x.l.status = "triagem";
      if (task_ao_rotear(b, x.l.espaco_id)) criar_task(b, x.l, ag);
      avisar_quem_pediu(b, x.l, x.eu.pessoa.id, "ph-check-square", cod + " foi aprovado e entrou na triagem", false, ag, "triagem");
      avisar_equipe(b, x.l, x.eu.pessoa.id, "ph-tray", cod + " chegou na triagem", ag);
    } else {
      const std::string motivo = texto_corpo(x.c, "motivo");
      b.executar("UPDATE pedidos SET status = 'cancelado', motivo = ?, encerrado_em = ?, atualizado_em = ? WHERE id = ?",
                 motivo.empty() ? std::optional<std::string>() : motivo, ag, ag, x.l.id);
      registrar_historico(b, x.l.id, "negado", x.eu.pessoa.id, {{"motivo", motivo}}, ag);
      avisar_quem_pediu(b, x.l, x.eu.pessoa.id, "ph-x-circle", cod + " foi negado por " + x.eu.pessoa.nome, true, ag);
    }
    return pedido_ok(x.c, x.l.id);
  });
}

Resposta simples(Contexto& c, const std::string& acao) {
  return com_pedido(c, acao, [acao](Acao& x) -> Resposta {
    Banco& b = x.c.banco;
    const int64_t ag = x.c.agora;
    const int64_t eu = x.eu.pessoa.id;
    const std::string cod = codigo_pedido(x.l.numero);
    if (acao == "assumir") {
      b.executar("UPDATE pedidos SET status = 'atendimento', responsavel_id = ?, atualizado_em = ? WHERE id = ?", eu, ag, x.l.id);
      registrar_historico(b, x.l.id, "assumido", eu, {}, ag);
      avisar_quem_pediu(b, x.l, eu, "ph-user-circle", cod + " está com " + x.eu.pessoa.nome, true, ag, "atendimento");
    } else if (acao == "resolver") {
      const std::string nota = texto_corpo(x.c, "nota");
      b.executar("UPDATE pedidos SET status = 'resolvido', resolvido_em = ?, atualizado_em = ? WHERE id = ?", ag, ag, x.l.id);
      registrar_historico(b, x.l.id, "resolvido", eu, {{"nota", nota}}, ag);
      if (!nota.empty())
        b.executar("INSERT INTO pedido_mensagens (pedido_id, autor_id, corpo, visibilidade, criado_em) VALUES (?, ?, ?, 'publica', ?)",
                   x.l.id, eu, nota, ag);
      avisar_quem_pediu(b, x.l, eu, "ph-check-circle", cod + " foi resolvido; confirme se deu certo", true, ag, "resolvido");
    } else if (acao == "confirmar") {
      b.executar("UPDATE pedidos SET status = 'encerrado', encerrado_em = ?, atualizado_em = ? WHERE id = ?", ag, ag, x.l.id);
      registrar_historico(b, x.l.id, "confirmado", eu, {}, ag);
      if (x.l.responsavel_id && *x.l.responsavel_id != eu)
        notificar(b, *x.l.responsavel_id, x.l.id, "ph-check-circle", cod + " foi confirmado por " + x.eu.pessoa.nome, false, ag);
    } else if (acao == "reabrir") {
      // The deadline starts over from the reopening.
      b.executar("UPDATE pedidos SET status = 'triagem', responsavel_id = NULL, aceito_em = NULL, resolvido_em = NULL, "
                 "encerrado_em = NULL, sla_inicio = ?, sla_pausa_min = 0, sla_pausado_em = NULL, atualizado_em = ? WHERE id = ?",
                 ag, ag, x.l.id);
      registrar_historico(b, x.l.id, "reaberto", eu, {}, ag);
      estado_task(b, x.l, "triage", ag);
      avisar_equipe(b, x.l, eu, "ph-arrows-clockwise", cod + " foi reaberto", ag);
    } else if (acao == "cancelar") {
      const std::string motivo = texto_corpo(x.c, "motivo");
      b.executar("UPDATE pedidos SET status = 'cancelado', motivo = ?, encerrado_em = ?, atualizado_em = ? WHERE id = ?",
                 motivo.empty() ? std::optional<std::string>() : motivo, ag, ag, x.l.id);
      registrar_historico(b, x.l.id, "cancelado", eu, {{"motivo", motivo}}, ag);
      estado_task(b, x.l, "canceled", ag);
      avisar_equipe(b, x.l, eu, "ph-x-circle", cod + " foi cancelado por quem pediu", ag, false);
    }
    return pedido_ok(x.c, x.l.id);
  });
}

Resposta seguir(Contexto& c) {
  const bool via_ia = booleano_corpo(c, "ia");
  return com_pedido(
      c, "seguir",
      [](Acao& x) {
        Banco& b = x.c.banco;
        b.executar("INSERT OR IGNORE INTO pedido_seguidores (pedido_id, pessoa_id, criado_em) VALUES (?, ?, ?)", x.l.id,
                   x.eu.pessoa.id, x.c.agora);
        registrar_historico(b, x.l.id, "seguiu", x.eu.pessoa.id, {}, x.c.agora);
        tocar(b, x.l.id, x.c.agora);
        return pedido_ok(x.c, x.l.id);
      },
      via_ia);
}

Resposta mensagem(Contexto& c) {
  const std::string corpo = texto_corpo(c, "corpo");
  std::string vis = texto_corpo(c, "visibilidade");
  if (vis.empty()) vis = "publica";
  if (vis != "publica" && vis != "interna") return falha(400, "VALIDATION_ERROR", "Visibilidade desconhecida.");
  if (corpo.empty()) return falha(400, "VALIDATION_ERROR", "Escreva a mensagem antes de enviar.");
  return com_pedido(c, vis == "interna" ? "nota_interna" : "responder", [corpo, vis](Acao& x) {
    Banco& b = x.c.banco;
    const int64_t ag = x.c.agora, eu = x.eu.pessoa.id;
    const std::string cod = codigo_pedido(x.l.numero);
    b.executar("INSERT INTO pedido_mensagens (pedido_id, autor_id, corpo, visibilidade, criado_em) VALUES (?, ?, ?, ?, ?)",
               x.l.id, eu, corpo, vis, ag);
    tocar(b, x.l.id, ag);
    if (vis == "interna") return pedido_ok(x.c, x.l.id);
    if (d::quemPediu(x.e, x.v)) {
      if (x.l.status == "aguardando") {
        // The answer resumes the clock and the status the wait interrupted.
        const Ambiente& a = x.a();
        const int64_t pausa = x.l.sla_pausado_em ? a.cal.minutosUteis(*x.l.sla_pausado_em, ag) : 0;
        const std::string volta = x.l.status_antes_pausa.empty() ? "triagem" : x.l.status_antes_pausa;
        b.executar("UPDATE pedidos SET status = ?, status_antes_pausa = NULL, sla_pausado_em = NULL, "
                   "sla_pausa_min = sla_pausa_min + ? WHERE id = ?",
                   volta, pausa, x.l.id);
        registrar_historico(b, x.l.id, "respondeu", eu, {}, ag);
        label_task(b, x.l, "Aguardando solicitante", false, ag);
      }
      if (x.l.responsavel_id) notificar(b, *x.l.responsavel_id, x.l.id, "ph-chat-circle-dots", cod + " recebeu uma resposta", false, ag);
      else avisar_equipe(b, x.l, eu, "ph-chat-circle-dots", cod + " recebeu uma resposta", ag);
    } else {
      avisar_quem_pediu(b, x.l, eu, "ph-chat-circle-dots", cod + ": nova resposta de " + x.eu.pessoa.nome, true, ag);
    }
    return pedido_ok(x.c, x.l.id);
  });
}

// ---- triage ----

Resposta aceitar(Contexto& c) {
  return com_pedido(c, "aceitar", [](Acao& x) {
    Banco& b = x.c.banco;
    b.executar("UPDATE pedidos SET status = 'fila', aceito_em = ?, atualizado_em = ? WHERE id = ?", x.c.agora, x.c.agora, x.l.id);
    registrar_historico(b, x.l.id, "aceito", x.eu.pessoa.id, {{"caminho", nome_caminho(b, x.l.caminho_id)}}, x.c.agora);
    criar_task(b, x.l, x.c.agora);
    estado_task(b, x.l, "backlog", x.c.agora);
    avisar_quem_pediu(b, x.l, x.eu.pessoa.id, "ph-list-dashes", codigo_pedido(x.l.numero) + " entrou na fila", false, x.c.agora, "fila");
    return pedido_ok(x.c, x.l.id);
  });
}

Resposta mover_caminho(Acao& x, int64_t novo) {
  Banco& b = x.c.banco;
  b.executar("UPDATE pedidos SET caminho_id = ?, atualizado_em = ? WHERE id = ?", novo, x.c.agora, x.l.id);
  registrar_historico(b, x.l.id, "redirecionado", x.eu.pessoa.id, {{"para", nome_caminho(b, novo)}}, x.c.agora);
  if (auto key = time_key(b, novo)) {
    std::string code;
    mudar_task(b, x.l, [&](nlohmann::json& v) {
      v["time"] = {{"key", *key}};
      code = v.value("code", "");
    });
    if (!code.empty()) {
      registrar_historico(b, x.l.id, "task_time", std::nullopt, {{"code", code}, {"time", *key}}, x.c.agora);
      enviar_task(b, x.l, "atualizar_task", {{"time", *key}}, x.c.agora);
    }
  }
  avisar_quem_pediu(b, x.l, x.eu.pessoa.id, "ph-arrow-bend-up-right",
                    codigo_pedido(x.l.numero) + " foi para " + nome_caminho(b, novo), true, x.c.agora);
  x.l.caminho_id = novo;
  return ok(nullptr);
}

Resposta redirecionar(Contexto& c) {
  return com_pedido(c, "redirecionar", [](Acao& x) {
    const std::string slug = texto_corpo(x.c, "caminho");
    auto novo = x.c.banco.um_inteiro("SELECT id FROM caminhos WHERE espaco_id = ? AND slug = ? AND ativo = 1", x.l.espaco_id, slug);
    if (!novo) return falha(400, "VALIDATION_ERROR", "Escolha um caminho ativo deste espaço.");
    if (x.l.caminho_id == novo) return pedido_ok(x.c, x.l.id);
    mover_caminho(x, *novo);
    return pedido_ok(x.c, x.l.id);
  });
}

Resposta mudar_nivel(Acao& x, const std::string& nivel) {
  Banco& b = x.c.banco;
  const std::string antes = x.l.nivel;
  b.executar("UPDATE pedidos SET nivel = ?, atualizado_em = ? WHERE id = ?", nivel, x.c.agora, x.l.id);
  if (x.a().prioridade.registrarAjuste)
    registrar_historico(b, x.l.id, "prioridade", x.eu.pessoa.id, {{"de", antes}, {"para", nivel}}, x.c.agora);
  x.l.nivel = nivel;
  return ok(nullptr);
}

Resposta prioridade(Contexto& c) {
  return com_pedido(c, "prioridade", [](Acao& x) {
    const std::string nivel = texto_corpo(x.c, "nivel");
    if (!d::nivelValido(nivel)) return falha(400, "VALIDATION_ERROR", "Escolha um nível de P1 a P4.");
    if (nivel != x.l.nivel) mudar_nivel(x, nivel);
    return pedido_ok(x.c, x.l.id);
  });
}

Resposta mesclar_em(Acao& x, const std::string& alvo_cod, bool via_ia) {
  Banco& b = x.c.banco;
  const int64_t n = numero_do_codigo(alvo_cod);
  auto alvo = n ? linha_por_numero(b, n) : std::nullopt;
  if (!alvo || alvo->espaco_id != x.l.espaco_id) return falha(400, "VALIDATION_ERROR", "Escolha um pedido ativo deste espaço.");
  if (alvo->id == x.l.id) return falha(400, "VALIDATION_ERROR", "Um pedido não pode ser mesclado nele mesmo.");
  if (alvo->confidencial) return falha(400, "VALIDATION_ERROR", "Pedidos confidenciais não recebem mesclagem.");
  if (!d::statusAtivo(alvo->status) || alvo->mesclado_em_id) return falha(409, "CONFLICT", d::kMensagemConflito);
  const int64_t ag = x.c.agora;
  const std::string cod = codigo_pedido(x.l.numero), cod_alvo = codigo_pedido(alvo->numero);
  b.executar("UPDATE pedidos SET mesclado_em_id = ?, status = 'cancelado', motivo = ?, encerrado_em = ?, atualizado_em = ?, "
             "vinculo = (SELECT vinculo FROM pedidos WHERE id = ?) WHERE id = ?",
             alvo->id, "Mesclado em " + cod_alvo, ag, ag, alvo->id, x.l.id);
  // Followers of the merged request follow the target too.
  b.executar("INSERT OR IGNORE INTO pedido_seguidores (pedido_id, pessoa_id, criado_em) "
             "SELECT ?, pessoa_id, ? FROM pedido_seguidores WHERE pedido_id = ? AND pessoa_id <> ?",
             alvo->id, ag, x.l.id, alvo->solicitante_id);
  registrar_historico(b, x.l.id, "mesclado", x.eu.pessoa.id, {{"alvo", cod_alvo}, {"viaIa", via_ia}}, ag);
  registrar_historico(b, alvo->id, "recebeu_mescla", x.eu.pessoa.id, {{"origem", cod}}, ag);
  tocar(b, alvo->id, ag);
  avisar_quem_pediu(b, x.l, x.eu.pessoa.id, "ph-arrows-merge", cod + " foi juntado a " + cod_alvo + "; você acompanha os dois", true, ag);
  auto novo = *linha_por_id(b, alvo->id);
  std::map<int64_t, Ambiente> amb;
  const auto calc = calcular(b, novo, ambiente(b, novo.espaco_id, amb), ag);
  auto r = pedido_ok(x.c, x.l.id);
  if (r.sucesso) r.data["alvo"] = {{"numero", cod_alvo}, {"score", calc.score.total}};
  return r;
}

Resposta mesclar(Contexto& c) {
  return com_pedido(c, "mesclar", [](Acao& x) {
    const bool via_ia = booleano_corpo(x.c, "viaIa");
    if (via_ia)
      x.c.banco.executar("UPDATE sugestoes_ia SET estado = 'aplicada', decidido_em = ? WHERE pedido_id = ? AND origem = 'triagem' AND estado = 'aberta'",
                         x.c.agora, x.l.id);
    return mesclar_em(x, texto_corpo(x.c, "alvo"), via_ia);
  });
}

Resposta pedir_info(Contexto& c) {
  const std::string texto = texto_corpo(c, "texto");
  if (texto.empty()) return falha(400, "VALIDATION_ERROR", "Escreva o que você precisa saber.");
  return com_pedido(c, "pedir_info", [texto](Acao& x) {
    Banco& b = x.c.banco;
    const int64_t ag = x.c.agora;
    b.executar("UPDATE pedidos SET status = 'aguardando', status_antes_pausa = ?, sla_pausado_em = ?, atualizado_em = ? WHERE id = ?",
               x.l.status, ag, ag, x.l.id);
    b.executar("INSERT INTO pedido_mensagens (pedido_id, autor_id, corpo, visibilidade, criado_em) VALUES (?, ?, ?, 'publica', ?)",
               x.l.id, x.eu.pessoa.id, texto, ag);
    registrar_historico(b, x.l.id, "pedido_info", x.eu.pessoa.id, {}, ag);
    label_task(b, x.l, "Aguardando solicitante", true, ag);
    avisar_quem_pediu(b, x.l, x.eu.pessoa.id, "ph-chat-circle-dots", codigo_pedido(x.l.numero) + " aguarda sua resposta", true, ag, "aguardando");
    return pedido_ok(x.c, x.l.id);
  });
}

Resposta recusar(Contexto& c) {
  const std::string motivo = texto_corpo(c, "motivo");
  if (motivo.empty()) return falha(400, "VALIDATION_ERROR", "Diga o motivo da recusa.");
  return com_pedido(c, "recusar", [motivo](Acao& x) {
    Banco& b = x.c.banco;
    const int64_t ag = x.c.agora;
    b.executar("UPDATE pedidos SET status = 'cancelado', motivo = ?, encerrado_em = ?, atualizado_em = ? WHERE id = ?", motivo,
               ag, ag, x.l.id);
    registrar_historico(b, x.l.id, "recusado", x.eu.pessoa.id, {{"motivo", motivo}}, ag);
    estado_task(b, x.l, "canceled", ag);
    avisar_quem_pediu(b, x.l, x.eu.pessoa.id, "ph-x-circle", codigo_pedido(x.l.numero) + " foi recusado: " + motivo, true, ag);
    return pedido_ok(x.c, x.l.id);
  });
}

Resposta decidir_sugestao(Acao& x, const std::string& estado_novo) {
  Banco& b = x.c.banco;
  const std::string id = texto_corpo(x.c, "sugestaoId");
  auto q = b.sql("SELECT conteudo, estado FROM sugestoes_ia WHERE id = ? AND pedido_id = ?");
  q.com(id, x.l.id);
  if (!q.passo()) return falha(404, "NOT_FOUND", "Sugestão não encontrada.");
  if (q.texto(1) != "aberta") return falha(409, "CONFLICT", d::kMensagemConflito);
  const auto s = ler_json(q.texto(0), nlohmann::json::object());
  b.executar("UPDATE sugestoes_ia SET estado = ?, decidido_em = ? WHERE id = ?", estado_novo, x.c.agora, id);
  if (estado_novo == "descartada") {
    registrar_historico(b, x.l.id, "ia_descartada", x.eu.pessoa.id, {}, x.c.agora);
    return pedido_ok(x.c, x.l.id);
  }
  registrar_historico(b, x.l.id, "ia_aplicada", x.eu.pessoa.id, {}, x.c.agora);
  if (s.contains("duplicata") && s["duplicata"].is_object())
    return mesclar_em(x, s["duplicata"].value("numero", ""), true);
  const auto dif = s.value("diferencas", nlohmann::json::object());
  if (dif.contains("caminho")) {
    const std::string slug = dif["caminho"]["para"].value("slug", "");
    if (auto novo = b.um_inteiro("SELECT id FROM caminhos WHERE espaco_id = ? AND slug = ? AND ativo = 1", x.l.espaco_id, slug);
        novo && novo != x.l.caminho_id)
      mover_caminho(x, *novo);
  }
  if (dif.contains("nivel")) {
    const std::string nivel = dif["nivel"].value("para", "");
    if (d::nivelValido(nivel) && nivel != x.l.nivel) mudar_nivel(x, nivel);
  }
  return pedido_ok(x.c, x.l.id);
}

Resposta aplicar_ia(Contexto& c) {
  return com_pedido(c, "aplicar_ia", [](Acao& x) { return decidir_sugestao(x, "aplicada"); });
}

Resposta descartar_ia(Contexto& c) {
  return com_pedido(c, "aplicar_ia", [](Acao& x) { return decidir_sugestao(x, "descartada"); });
}

// ---- the decision model on the new-request form ----

Resposta classificar(Contexto& c) {
  preparar(c);
  Banco& b = c.banco;
  const auto espaco_escolhido = espaco_da_escrita(c);
  if (!espaco_escolhido) return falha(404, "NOT_FOUND", "Espaço não encontrado.");
  const Espaco& esp = *espaco_escolhido;
  const std::string titulo = texto_corpo(c, "titulo").substr(0, 720);
  const std::string descricao = texto_corpo(c, "descricao");
  // The model only offers types the person may open.
  std::vector<d::TipoIa> tipos;
  {
    const Eu eu = Eu::de(b, c.eu());
    auto q = b.sql("SELECT slug, nome, descricao, icone, quem_pode_abrir, setores_permitidos FROM tipos "
                   "WHERE espaco_id = ? AND ativo = 1 ORDER BY ordem");
    q.com(esp.id);
    while (q.passo())
      if (pode_abrir_tipo(eu, esp.id, q.texto(4), q.texto(5))) tipos.push_back({q.texto(0), q.texto(1), q.texto(2), q.texto(3), {}});
  }
  // Only requests the person does not already take part in are offered to follow.
  std::vector<d::DocIa> docs;
  for (auto& doc : documentos(b, esp.id)) {
    auto l = linha_por_numero(b, numero_do_codigo(doc.numero));
    if (!l) continue;
    if (l->solicitante_id == c.eu().id || std::count(l->extras.begin(), l->extras.end(), c.eu().id)) doc.confidencial = true;
    docs.push_back(doc);
  }
  std::map<int64_t, Ambiente> amb;
  const auto ajustes = d::AjustesIa::deJson(ambiente(b, esp.id, amb).config.value("ia", nlohmann::json::object()));
  auto s = d::classificarTexto("", titulo, descricao, texto_corpo(c, "tipo"), tipos, docs, ajustes);
  guardar_sugestao(b, c.eu().id, std::nullopt, esp.id, "classificar", s, c.agora);
  return ok(oj(s));
}

// ---- reference data ----

json caminhos_json(Banco& b, int64_t espaco_id, bool com_inativos) {
  json out = json::array();
  auto q = b.sql(std::string("SELECT id, slug, nome, cor, time_key, wip_limite, ordem_gerenciada, ativo FROM caminhos "
                             "WHERE espaco_id = ?") + (com_inativos ? "" : " AND ativo = 1") + " ORDER BY ordem, id");
  q.com(espaco_id);
  struct C {
    int64_t id;
    std::string slug, nome, cor;
    std::optional<std::string> key;
    std::optional<int64_t> wip;
    bool gerenciada, ativo;
  };
  std::vector<C> cs;
  while (q.passo())
    cs.push_back({q.inteiro(0), q.texto(1), q.texto(2), q.texto(3), q.texto_opc(4), q.inteiro_opc(5), q.inteiro(6) != 0, q.inteiro(7) != 0});
  for (const auto& c : cs) {
    std::string completo = c.nome;
    auto pai = b.um_inteiro("SELECT pai_id FROM caminhos WHERE id = ?", c.id);
    for (int g = 0; pai && g < 16; ++g) {
      auto p = b.sql("SELECT nome, pai_id FROM caminhos WHERE id = ?");
      p.com(*pai);
      if (!p.passo()) break;
      completo = p.texto(0) + " › " + completo;
      pai = p.inteiro_opc(1);
    }
    const auto key = time_key(b, c.id);
    const int64_t ativos = b.um_inteiro("SELECT COUNT(*) FROM pedidos WHERE caminho_id = ? AND mesclado_em_id IS NULL AND "
                                        "status IN ('triagem', 'fila', 'atendimento', 'aguardando')", c.id).value_or(0);
    out.push_back({{"caminho", {{"slug", c.slug}, {"nome", c.nome}, {"nomeCompleto", completo}, {"cor", c.cor}, {"ativo", c.ativo}}},
                   {"time", {{"key", key ? json(*key) : json(nullptr)}}},
                   {"wip", {{"ativos", ativos}, {"limite", c.wip ? json(*c.wip) : json(nullptr)}}},
                   {"ordemGerenciada", c.gerenciada}});
  }
  return out;
}

Resposta filas(Contexto& c) {
  preparar(c);
  const Espaco& esp = c.espaco();
  Eu eu = Eu::de(c.banco, c.eu());
  if (!eu.equipe_de(esp.id)) return falha(403, "FORBIDDEN", "Só a equipe do espaço vê as filas.");
  const int64_t total = c.banco.um_inteiro("SELECT COUNT(*) FROM pedidos WHERE espaco_id = ? AND mesclado_em_id IS NULL AND "
                                           "status IN ('triagem', 'fila', 'atendimento', 'aguardando')", esp.id).value_or(0);
  return ok({{"caminhos", caminhos_json(c.banco, esp.id, false)}, {"total", total}});
}

Resposta espaco(Contexto& c) {
  preparar(c);
  const Espaco& esp = c.espaco();
  std::map<int64_t, Ambiente> amb;
  const Ambiente& a = ambiente(c.banco, esp.id, amb);
  json niveis = json::array();
  for (const auto& n : {"P1", "P2", "P3", "P4"}) {
    const auto& nv = a.sla.nivel(n);
    niveis.push_back({{"nivel", n},
                      {"rotulo", a.rotulos_nivel.count(n) ? a.rotulos_nivel.at(n) : d::rotuloNivel(n)},
                      {"base", nv.base},
                      {"resolucaoHoras", static_cast<double>(nv.resolucaoMin) / 60.0}});
  }
  json labels = a.config.contains("labels") ? oj(a.config["labels"]) : json::array();
  return ok({{"slug", esp.slug},
             {"nome", esp.nome},
             {"destino", esp.destino},
             {"niveis", niveis},
             {"labels", labels},
             {"calendario", oj(a.cal.json())},
             {"config", {{"sla", oj(a.sla.json())}, {"prioridade", oj(a.prioridade.json())}, {"score", oj(a.score.json())}}}});
}

Resposta catalogo(Contexto& c) {
  preparar(c);
  Banco& b = c.banco;
  const Espaco& esp = c.espaco();
  Eu eu = Eu::de(b, c.eu());
  json tipos = json::array();
  const std::string sem_abrir = configuracao::motivo_sem_abrir(b, *configuracao::ler_espaco(b, esp.id), c.eu().id);
  auto q = b.sql("SELECT slug, nome, descricao, icone, form_schema, exige_aprovacao, quem_pode_abrir, selo, texto, "
                 "setores_permitidos FROM tipos WHERE espaco_id = ? AND ativo = 1 ORDER BY ordem, id");
  q.com(esp.id);
  while (sem_abrir.empty() && q.passo()) {
    if (!pode_abrir_tipo(eu, esp.id, q.texto(6), q.texto(9))) continue;
    auto schema = ler_json(q.texto(4), nlohmann::json::object());
    json campos = schema.contains("campos") && schema["campos"].is_array() ? oj(schema["campos"]) : json::array();
    json t = {{"slug", q.texto(0)},
              {"nome", q.texto(1)},
              {"descricao", q.texto(2)},
              {"icone", q.texto(3)},
              {"campos", campos},
              {"placeholders", {{"titulo", "Resuma em uma frase"}, {"detalhes", "O que aconteceu, desde quando, quem mais é afetado"}}},
              {"ajudaDetalhes", q.texto_opc(8) ? json(*q.texto_opc(8)) : json(nullptr)},
              {"selos", {{"aprovacaoGestor", q.inteiro(5) != 0}}}};
    if (auto s = q.texto_opc(7)) t["selo"] = *s;
    tipos.push_back(t);
  }
  auto opc = [](const char* v, const char* r, const char* a) { return json{{"valor", v}, {"rotulo", r}, {"ajuda", a}}; };
  json perguntas = {
      {"impacto", {{"pergunta", "Quem é afetado?"},
                   {"opcoes", json::array({opc("pessoa", "Uma pessoa", "só você ou alguém"), opc("setor", "Um setor", "uma equipe inteira"),
                                           opc("empresa", "Empresa toda", "todo mundo sente")})}}},
      {"urgencia", {{"pergunta", "O trabalho está parado?"},
                    {"opcoes", json::array({opc("esperar", "Pode esperar", "dá para seguir normalmente"),
                                            opc("contorno", "Atrapalha, tem contorno", "dá para seguir de outro jeito"),
                                            opc("parado", "Parado agora", "nada anda sem isso")})}}},
      {"ajuda", nullptr}};
  const bool pode = !tipos.empty();
  return ok({{"podeAbrir", pode},
             {"motivo", pode ? json(nullptr)
                             : json(sem_abrir.empty() ? "Nenhum tipo de pedido aberto para você neste espaço." : sem_abrir)},
             {"espaco", {{"slug", esp.slug}, {"nome", esp.nome}, {"destino", esp.destino}}},
             {"perguntas", perguntas},
             {"tipos", tipos}});
}


// ---- home and dashboard ----

struct Vivo {
  Linha l;
  Calculo calc;
  json reg;
};

// Every request of a workspace with its computed state, read once per call.
std::vector<Vivo> vivos(Leitura& r, int64_t espaco_id, const std::string& onde) {
  std::vector<Linha> ls;
  auto q = r.b.sql(std::string("SELECT ") + kColunas + " FROM pedidos p WHERE p.espaco_id = ? AND " + onde);
  q.com(espaco_id);
  while (q.passo()) ls.push_back(ler_linha(q));
  std::vector<Vivo> out;
  for (auto& l : ls) {
    carregar_extras(r.b, l);
    Vivo v{l, calcular(r.b, l, ambiente(r.b, l.espaco_id, r.amb), r.agora), nullptr};
    v.reg = registro(r, l, false);
    out.push_back(std::move(v));
  }
  return out;
}

const char* const kDiasSemana[] = {"segunda-feira", "terça-feira", "quarta-feira", "quinta-feira", "sexta-feira", "sábado", "domingo"};
const char* const kMeses[] = {"janeiro", "fevereiro", "março", "abril", "maio", "junho", "julho", "agosto", "setembro", "outubro", "novembro", "dezembro"};

json saudacao(const Pessoa& p, int64_t agora) {
  const int64_t local = agora - 3 * 3600;
  const int64_t dia = local / 86400;
  int a, m, dd;
  d::dataDeDias(dia, a, m, dd);
  const int hora = static_cast<int>((local % 86400) / 3600);
  const std::string oi = hora < 12 ? "Bom dia" : hora < 18 ? "Boa tarde" : "Boa noite";
  return {{"data", std::string(kDiasSemana[d::diaDaSemana(dia) - 1]) + ", " + std::to_string(dd) + " de " + kMeses[m - 1]},
          {"dataIso", d::textoData(dia)},
          {"texto", oi + ", " + d::primeiroNome(p.nome)}};
}

json insights(const std::vector<Vivo>& ativos, const json& carga) {
  json out = json::array();
  int estourados = 0;
  std::string primeiro;
  for (const auto& v : ativos)
    if (v.calc.sla && v.calc.sla->estourado) {
      if (!estourados++) primeiro = codigo_pedido(v.l.numero);
    }
  if (estourados)
    out.push_back({{"tom", "alerta"}, {"icone", "ph-clock"},
                   {"texto", estourados == 1 ? std::string("1 pedido com prazo estourado") : std::to_string(estourados) + " pedidos com prazo estourado"},
                   {"numero", primeiro}});
  for (const auto& c : carga)
    if (c["noLimite"].get<bool>())
      out.push_back({{"tom", "alerta"}, {"icone", "ph-gauge"},
                     {"texto", c["caminho"].get<std::string>() + " está no limite de WIP"}, {"caminho", c["slug"]}});
  if (out.empty()) out.push_back({{"tom", "ok"}, {"icone", "ph-check-circle"}, {"texto", "Nenhum prazo estourado e nenhum caminho no limite."}});
  return out;
}

json carga_por_caminho(Banco& b, int64_t espaco_id) {
  json out = json::array();
  for (const auto& c : caminhos_json(b, espaco_id, false)) {
    const int64_t ativos = c["wip"]["ativos"].get<int64_t>();
    const int64_t wip = c["wip"]["limite"].is_number() ? c["wip"]["limite"].get<int64_t>() : 0;
    out.push_back({{"slug", c["caminho"]["slug"]}, {"caminho", c["caminho"]["nomeCompleto"]}, {"cor", c["caminho"]["cor"]},
                   {"time", c["time"]["key"]}, {"ativos", ativos}, {"wip", wip}, {"noLimite", wip > 0 && ativos >= wip}});
  }
  return out;
}

json inicio_de(Contexto& c) {
  preparar(c);
  Banco& b = c.banco;
  const Espaco& esp = c.espaco();
  Eu eu = Eu::de(b, c.eu());
  std::map<int64_t, Ambiente> amb;
  Leitura r{b, eu, amb, c.agora, {}};
  json out = {{"visao", eu.equipe_de(esp.id) ? "equipe" : "portal"}, {"saudacao", saudacao(c.eu(), c.agora)}};
  if (eu.equipe_de(esp.id)) {
    const Ambiente& a = ambiente(b, esp.id, amb);
    auto ativos = vivos(r, esp.id, "p.status IN ('triagem', 'fila', 'atendimento', 'aguardando') AND p.mesclado_em_id IS NULL");
    std::stable_sort(ativos.begin(), ativos.end(), [](const Vivo& x, const Vivo& y) { return x.calc.score.total > y.calc.score.total; });
    int triagem = 0, estourados = 0, semDono = 0;
    json proximo = nullptr, topo = json::array(), aguardando = json::array();
    double scoreMax = 0;
    for (const auto& v : ativos) {
      const auto& j = v.reg;
      const std::string setor = j["solicitante"].is_object() ? j["solicitante"].value("setor", "") : "";
      const std::string cam = j["caminho"].is_object() ? j["caminho"]["nomeCompleto"].get<std::string>() : "";
      if (v.l.status == "triagem") {
        ++triagem;
        if (proximo.is_null())
          proximo = {{"numero", j["numero"]}, {"titulo", j["titulo"]}, {"rota", (setor.empty() ? "Sem setor" : setor) + " → " + cam},
                     {"score", v.calc.score.total}, {"idade", {{"texto", j["idadeTexto"]}}},
                     {"caminhoSlug", j["caminho"].is_object() ? j["caminho"]["slug"] : json(nullptr)}};
      }
      if (v.calc.sla && v.calc.sla->estourado) ++estourados;
      if (!v.l.responsavel_id && a.cal.diasUteis(v.l.criado_em, c.agora) > 1) ++semDono;
      if (v.l.status == "aguardando")
        aguardando.push_back({{"numero", j["numero"]}, {"titulo", j["titulo"]}, {"idade", {{"texto", j["idadeTexto"]}}}, {"solicitante", j["solicitante"]}});
      if (topo.size() < 6) {
        topo.push_back({{"numero", j["numero"]}, {"titulo", j["titulo"]}, {"status", j["status"]}, {"statusRotulo", j["statusRotulo"]},
                        {"setor", setor}, {"caminho", cam}, {"score", j["score"]}, {"nivel", j["nivel"]},
                        {"sla", j["sla"].is_object() ? json{{"texto", j["sla"]["texto"]}} : json(nullptr)},
                        {"idade", {{"texto", j["idadeTexto"]}}}});
        scoreMax = std::max(scoreMax, v.calc.score.total);
      }
    }
    json feed = json::array();
    {
      auto q = b.sql("SELECT p.numero, p.titulo, h.texto, h.criado_em FROM pedido_historico h JOIN pedidos p ON p.id = h.pedido_id "
                     "WHERE p.espaco_id = ? ORDER BY h.criado_em DESC, h.id DESC LIMIT 8");
      q.com(esp.id);
      while (q.passo())
        feed.push_back({{"numero", codigo_pedido(q.inteiro(0))}, {"icone", "ph-clock-counter-clockwise"}, {"tipo", "Histórico"},
                        {"em", iso_utc(q.inteiro(3))}, {"ha", d::idadeTexto(c.agora - q.inteiro(3))}, {"texto", q.texto(2)},
                        {"meta", q.texto(1)}});
    }
    const json carga = carga_por_caminho(b, esp.id);
    out["papel"] = eu.papeis.at(esp.id);
    out["chip"] = {{"triagem", triagem}, {"ativos", ativos.size()}, {"prazoEstourado", estourados}};
    out["kpis"] = {{"ativos", ativos.size()}, {"emTriagem", triagem}, {"prazoEstourado", estourados}, {"semDonoMaisDeUmDiaUtil", semDono}};
    out["proximoDaTriagem"] = proximo;
    out["insights"] = insights(ativos, carga);
    out["topoDaFila"] = {{"itens", topo}, {"scoreMax", scoreMax}};
    out["feed"] = feed;
    out["aguardandoSolicitante"] = aguardando;
    out["cargaPorCaminho"] = carga;
    out["totalAtivos"] = ativos.size();
    return out;
  }
  // Portal: the person's own requests, and what waits for them.
  const std::string meu = std::to_string(eu.pessoa.id);
  const std::string meus = "(p.solicitante_id = " + meu +
                           " OR EXISTS (SELECT 1 FROM pedido_seguidores s WHERE s.pedido_id = p.id AND s.pessoa_id = " + meu + "))";
  auto minhas = vivos(r, esp.id, meus);
  json abertos = json::array(), chip = nullptr, precisa = nullptr;
  int naFila = 0, resolvidosMes = 0, confirmados = 0;
  double somaHoras = 0;
  int nHoras = 0;
  const Ambiente& a = ambiente(b, esp.id, amb);
  const int64_t mes = d::inicioDoMes(a.cal, c.agora);
  for (const auto& v : minhas) {
    const auto& j = v.reg;
    const std::string cam = j["caminho"].is_object() ? j["caminho"]["nomeCompleto"].get<std::string>() : "";
    if (v.l.status == "fila") ++naFila;
    if (v.l.resolvido_em && *v.l.resolvido_em >= mes) {
      ++resolvidosMes;
      if (v.l.sla_inicio) {
        somaHoras += static_cast<double>(a.cal.minutosUteis(*v.l.sla_inicio, *v.l.resolvido_em) - v.l.sla_pausa_min) / 60.0;
        ++nHoras;
      }
    }
    if (v.l.status == "encerrado" && v.l.encerrado_em && *v.l.encerrado_em >= mes) ++confirmados;
    if (!d::statusFinal(v.l.status) && v.l.status != "cancelado") {
      const std::string resp = j["responsavel"].is_object() ? j["responsavel"]["nome"].get<std::string>() : "";
      const std::string nome = j["solicitante"].is_object() ? j["solicitante"]["nome"].get<std::string>() : "";
      abertos.push_back({{"numero", j["numero"]}, {"titulo", j["titulo"]}, {"status", j["status"]}, {"statusRotulo", j["statusRotulo"]},
                         {"caminho", cam},
                         {"info", d::textoPosicao(v.l.status, j["posicao"].is_number() ? std::optional<int>(j["posicao"].get<int>()) : std::nullopt,
                                                  resp, j["statusRotulo"], nome)},
                         {"idade", {{"texto", j["idadeTexto"]}}}, {"responsavel", j["responsavel"]}});
      if (chip.is_null() || v.l.status == "aguardando")
        chip = {{"numero", j["numero"]}, {"icone", "ph-tray"}, {"posicao", j["posicao"]}, {"statusRotulo", j["statusRotulo"]},
                {"caminho", cam}, {"detalhe", j["idadeTexto"]}};
    }
    if (precisa.is_null() && v.l.status == "resolvido" && d::quemPediu(v.calc.estado, eu.visao(v.l)))
      precisa = {{"tipo", "confirmar"}, {"numero", j["numero"]}, {"titulo", j["titulo"]}, {"texto", "foi resolvido"}, {"meta", "confirme ou reabra"}};
    if (v.l.status == "aguardando" && d::quemPediu(v.calc.estado, eu.visao(v.l)))
      precisa = {{"tipo", "responder"}, {"numero", j["numero"]}, {"titulo", j["titulo"]}, {"texto", "o time precisa de você"}, {"meta", "prazo pausado"}};
  }
  if (!eu.setores_geridos.empty()) {
    std::string ids;
    for (auto s : eu.setores_geridos) ids += (ids.empty() ? "" : ",") + std::to_string(s);
    auto pend = vivos(r, esp.id, "p.status = 'aprovacao' AND p.setor_id IN (" + ids + ")");
    if (!pend.empty()) {
      const auto& j = pend.front().reg;
      precisa = {{"tipo", "aprovacao"}, {"numero", j["numero"]}, {"titulo", j["titulo"]}, {"texto", "espera sua aprovação"},
                 {"meta", j["solicitante"].is_object() ? j["solicitante"]["nome"] : json("")}};
    }
  }
  json catalogo = json::array();
  {
    auto q = b.sql("SELECT slug, nome, descricao, icone, selo FROM tipos WHERE espaco_id = ? AND ativo = 1 ORDER BY ordem, id");
    q.com(esp.id);
    while (q.passo()) {
      json t = {{"slug", q.texto(0)}, {"nome", q.texto(1)}, {"descricao", q.texto(2)}, {"icone", q.texto(3)}};
      if (auto s = q.texto_opc(4)) t["selo"] = *s;
      catalogo.push_back(t);
    }
  }
  json avisos = json::array();
  {
    auto q = b.sql("SELECT p.numero, n.texto, p.titulo, n.criado_em FROM notificacoes n JOIN pedidos p ON p.id = n.pedido_id "
                   "WHERE n.pessoa_id = ? ORDER BY n.criado_em DESC, n.id DESC LIMIT 5");
    q.com(eu.pessoa.id);
    while (q.passo())
      avisos.push_back({{"numero", codigo_pedido(q.inteiro(0))}, {"ha", d::idadeTexto(c.agora - q.inteiro(3))}, {"texto", q.texto(1)}, {"titulo", q.texto(2)}});
  }
  out["chip"] = chip;
  out["precisaDeVoce"] = precisa;
  out["kpis"] = {{"escopo", eu.setores_geridos.empty() ? "meus" : "setor"}, {"abertos", abertos.size()}, {"naFila", naFila},
                 {"resolvidosNoMes", resolvidosMes}, {"confirmadosPorMim", confirmados},
                 {"tempoMedioSolucaoHorasUteis", nHoras ? json(std::round(somaHoras / nHoras * 10) / 10) : json(nullptr)}};
  out["espaco"] = {{"nome", esp.nome}};
  out["meusAbertos"] = abertos;
  out["catalogo"] = catalogo;
  out["avisos"] = avisos;
  return out;
}

Resposta inicio(Contexto& c) { return ok(inicio_de(c)); }

json painel_de(Contexto& c) {
  preparar(c);
  Banco& b = c.banco;
  const Espaco& esp = c.espaco();
  Eu eu = Eu::de(b, c.eu());
  if (!eu.equipe_de(esp.id)) return nullptr;
  std::map<int64_t, Ambiente> amb;
  Leitura r{b, eu, amb, c.agora, {}};
  const Ambiente& a = ambiente(b, esp.id, amb);
  auto todos = vivos(r, esp.id, "p.mesclado_em_id IS NULL");
  // First replies only matter for requests opened inside the longest period.
  const int64_t recentes = c.agora - 31 * 86400;
  std::vector<d::FatoPainel> fatos;
  std::map<std::string, json> infoCaminho;
  std::vector<Vivo> ativos;
  for (const auto& v : todos) {
    const auto& j = v.reg;
    d::FatoPainel f;
    f.criadoEm = v.l.criado_em;
    f.status = v.l.status;
    f.comDono = v.l.responsavel_id.has_value();
    if (v.l.criado_em >= recentes) f.primeiraResposta = primeira_resposta(b, v.l);
    f.resolvidoEm = v.l.resolvido_em;
    f.comPrazo = v.calc.sla.has_value();
    f.noPrazo = v.calc.sla && !v.calc.sla->estourado;
    if (v.l.resolvido_em)
      f.solucaoMin = v.calc.sla ? v.calc.sla->usadoMin : a.cal.minutosUteis(v.l.sla_inicio.value_or(v.l.criado_em), *v.l.resolvido_em);
    if (j["caminho"].is_object()) {
      f.caminho = j["caminho"]["slug"].get<std::string>();
      infoCaminho[f.caminho] = j["caminho"];
    }
    if (j["solicitante"].is_object()) f.setor = j["solicitante"].value("setor", "");
    fatos.push_back(std::move(f));
    if (d::statusAtivo(v.l.status)) ativos.push_back(v);
  }
  json out = d::figurasPainel(fatos, a.cal, c.agora, c.query("periodo").value_or("mes"), 90);
  for (auto& e : out["slaPorCaminho"]) {
    const json& cam = infoCaminho[e["slug"].get<std::string>()];
    e["caminho"] = cam["nomeCompleto"];
    e["cor"] = cam["cor"];
    e["time"] = cam["timeKey"];
  }
  out["insights"] = insights(ativos, carga_por_caminho(b, esp.id));
  return out;
}

Resposta painel(Contexto& c) {
  auto p = painel_de(c);
  if (p.is_null()) return falha(403, "FORBIDDEN", "Só a equipe do espaço vê o painel.");
  return ok(p);
}

// ---- changes that arrive from the tracker ----

// The task moved in the tracker: the request follows, and nothing goes back.
void seguir_estado_da_task(Banco& b, Linha& l, const std::string& e, int64_t ag) {
  auto st = d::statusDaTask(e);
  if (!st) return;
  const std::string cod = codigo_pedido(l.numero);
  estado_task(b, l, e, ag, false);
  if (*st == l.status) return;
  if (*st == "resolvido")
    b.executar("UPDATE pedidos SET status = 'resolvido', resolvido_em = ?, atualizado_em = ? WHERE id = ?", ag, ag, l.id);
  else if (*st == "cancelado")
    b.executar("UPDATE pedidos SET status = 'cancelado', encerrado_em = ?, atualizado_em = ? WHERE id = ?", ag, ag, l.id);
  else
    b.executar("UPDATE pedidos SET status = ?, aceito_em = COALESCE(aceito_em, ?), atualizado_em = ? WHERE id = ?", *st, ag, ag, l.id);
  avisar_quem_pediu(b, l, 0, *st == "resolvido" ? "ph-check-circle" : "ph-arrows-clockwise",
                    cod + (*st == "resolvido" ? " foi resolvido; confirme se deu certo" : " agora está " + d::statusRotulo(*st, false)),
                    *st == "resolvido", ag);
}

// ---- development: changes that arrive from the tracker by webhook ----

Resposta webhook_dev(Contexto& c) {
  preparar(c);
  Banco& b = c.banco;
  const std::string code = c.param("code");
  auto id = b.um_inteiro("SELECT id FROM pedidos WHERE json_extract(vinculo, '$.code') = ? AND mesclado_em_id IS NULL", code);
  if (!id) return falha(404, "NOT_FOUND", "Task não encontrada.");
  auto l = *linha_por_id(b, *id);
  const int64_t ag = c.agora;
  if (auto e = texto_corpo(c, "estado"); !e.empty()) {
    if (!d::statusDaTask(e)) return falha(400, "VALIDATION_ERROR", "Estado de task desconhecido.");
    seguir_estado_da_task(b, l, e, ag);
    // The tracker's own copy moves too (and sends its webhook); a task still
    // waiting in the outbox gets the move after its creation.
    if (cirrano_sim::task(b, code)) cirrano_sim::mudar_estado(b, code, e, ag);
    else enviar_task(b, l, "mover_task", {{"estado", e}}, ag);
  }
  if (auto email = texto_corpo(c, "responsavel"); !email.empty()) {
    auto p = pessoa_por_email(b, email);
    if (!p) return falha(400, "VALIDATION_ERROR", "Pessoa desconhecida.");
    b.executar("UPDATE pedidos SET responsavel_id = ?, atualizado_em = ? WHERE id = ?", p->id, ag, l.id);
    registrar_historico(b, l.id, "task_responsavel", std::nullopt, {{"code", code}, {"responsavel", p->nome}}, ag);
  }
  if (auto nivel = texto_corpo(c, "nivel"); !nivel.empty()) {
    if (!d::nivelValido(nivel)) return falha(400, "VALIDATION_ERROR", "Nível desconhecido.");
    b.executar("UPDATE pedidos SET nivel = ? WHERE id = ?", nivel, l.id);
    registrar_historico(b, l.id, "task_prioridade", std::nullopt, {{"nivel", nivel}}, ag);
  }
  if (auto sync = texto_corpo(c, "statusSync"); !sync.empty()) mudar_task(b, l, [&](nlohmann::json& v) { v["statusSync"] = sync; });
  return pedido_ok(c, l.id);
}

}  // namespace

void registrar(Roteador& r) {
  r.get("/api/pedidos", lista);
  r.post("/api/pedidos", criar);
  r.get("/api/pedidos/:numero", detalhe);
  r.get("/api/pedidos/:numero/score", score);
  r.get("/api/pedidos/:numero/ia", ia_triagem);
  r.get("/api/pedidos/:numero/resposta-sugerida", resposta_sugerida);
  r.post("/api/pedidos/:numero/aprovacao", aprovacao);
  for (const char* a : {"assumir", "cancelar", "confirmar", "reabrir", "resolver"})
    r.post(std::string("/api/pedidos/:numero/") + a, [a = std::string(a)](Contexto& c) { return simples(c, a); });
  r.post("/api/pedidos/:numero/seguir", seguir);
  r.post("/api/pedidos/:numero/mensagens", mensagem);
  r.post("/api/pedidos/:numero/ia/descartar", descartar_ia);
  r.post("/api/pedidos/:numero/triagem/aceitar", aceitar);
  r.post("/api/pedidos/:numero/triagem/redirecionar", redirecionar);
  r.post("/api/pedidos/:numero/triagem/prioridade", prioridade);
  r.post("/api/pedidos/:numero/triagem/mesclar", mesclar);
  r.post("/api/pedidos/:numero/triagem/pedir-info", pedir_info);
  r.post("/api/pedidos/:numero/triagem/recusar", recusar);
  r.post("/api/pedidos/:numero/triagem/aplicar-ia", aplicar_ia);
  r.post("/api/ia/classificar", classificar);
  r.get("/api/catalogo", catalogo);
  r.get("/api/espaco", espaco);
  r.get("/api/filas", filas);
  r.get("/api/inicio", inicio);
  r.get("/api/painel", painel);
  r.incluir("inicio", inicio_de);
  r.incluir("painel", painel_de);
  OpcoesRota dev;
  dev.so_dev = true;
  r.post("/api/dev/cirrano/tarefas/:code", webhook_dev, dev);
  cirrano::ao_mudar_estado([](Banco& b, int64_t pedido_id, const std::string& estado, int64_t agora) {
    garantir_esquema(b);
    if (auto l = linha_por_id(b, pedido_id)) seguir_estado_da_task(b, *l, estado, agora);
  });
}

}  // namespace servico::rotas_pedidos
