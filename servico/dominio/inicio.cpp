/*
 * Builds the home page and the team's dashboard as JSON. Both call encerrar_vencidos first and
 * then read requests through vivos, which pairs each row with its computed score and deadline and
 * its rendered record. inicio branches on the viewer. Team members get the active requests ranked
 * by score, the next one to triage, a history feed and the load on each path. Everyone else gets
 * their own open requests, counts from the shared contagens board, the catalog of types and recent
 * notices. painel turns every unmerged request into FatoPainel facts for figurasPainel.
 */
#include "dominio/inicio.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include "dominio/caminhos.hpp"
#include "dominio/contagens.hpp"
#include "dominio/metricas.hpp"
#include "dominio/textos_pedido.hpp"
#include "dominio/vocabulario.hpp"
#include "nucleo/util.hpp"

namespace servico::pedidos {

namespace {

// One request row with its computation and its rendered record. `reg` starts null and is filled
// just after `calc`, because registro needs the row and the reader.
struct Vivo {
  Linha l;
  Calculo calc;
  json reg;
};

// Every request of a workspace with its computed state, read once per call.
std::vector<Vivo> vivos(Leitura& r, int64_t espaco_id, const std::string& onde) {
  std::vector<Linha> ls;
  // `onde` is appended after the workspace filter with AND, so it can only narrow the set of rows.
  auto q = r.b.sql(std::string("SELECT ") + kColunas + " FROM pedidos p WHERE p.espaco_id = ? AND " + onde);
  q.com(espaco_id);
  while (q.passo()) ls.push_back(ler_linha(q));
  std::vector<Vivo> out;
  for (auto& l : ls) {
    carregar_extras(r.b, l);
    // The environment comes from ambiente, using the map r.amb that is shared across the whole
    // call.
    Vivo v{l, calcular(r.b, l, ambiente(r.b, l.espaco_id, r.amb), r.agora), nullptr};
    v.reg = registro(r, l, false);
    out.push_back(std::move(v));
  }
  return out;
}

const char* const kDiasSemana[] = {"segunda-feira", "terça-feira", "quarta-feira", "quinta-feira",
                                   "sexta-feira",   "sábado",      "domingo"};
const char* const kMeses[] = {"janeiro", "fevereiro", "março",    "abril",   "maio",     "junho",
                              "julho",   "agosto",    "setembro", "outubro", "novembro", "dezembro"};

json saudacao(const Pessoa& p, int64_t agora) {
  // The timestamp is shifted back three hours before it is split into day and hour, so the date
  // and the greeting both follow that shifted clock. For example, 14:00 becomes 11 and gives "Bom
  // dia"; 12 to 17 gives "Boa tarde" and 18 or later gives "Boa noite".
  const int64_t local = agora - 3 * 3600;
  const int64_t dia = local / 86400;
  int a, m, dd;
  d::dataDeDias(dia, a, m, dd);
  const int hora = static_cast<int>((local % 86400) / 3600);
  const std::string oi = hora < 12 ? "Bom dia" : hora < 18 ? "Boa tarde" : "Boa noite";
  return {
      {"data", std::string(kDiasSemana[d::diaDaSemana(dia) - 1]) + ", " + std::to_string(dd) + " de " + kMeses[m - 1]},
      {"dataIso", d::textoData(dia)},
      {"texto", oi + ", " + d::primeiroNome(p.nome)}};
}

json insights(const std::vector<Vivo>& ativos, const json& carga) {
  json out = json::array();
  // Counts active requests whose deadline has run out. The first one counted supplies the linked
  // number; on the home page the list arrives sorted by score, so that is the highest-scoring one.
  // A count of 3 reads "3 pedidos com prazo estourado"; a count of 1 uses the singular.
  int estourados = 0;
  std::string primeiro;
  for (const auto& v : ativos)
    if (v.calc.sla && v.calc.sla->estourado) {
      if (!estourados++) primeiro = codigo_pedido(v.l.numero);
    }
  if (estourados)
    out.push_back({{"tom", "alerta"},
                   {"icone", "ph-clock"},
                   {"texto", estourados == 1 ? std::string("1 pedido com prazo estourado")
                                             : std::to_string(estourados) + " pedidos com prazo estourado"},
                   {"numero", primeiro}});
  // One alert for each path that carga_por_caminho marked as at its WIP limit.
  for (const auto& c : carga)
    if (c["noLimite"].get<bool>())
      out.push_back({{"tom", "alerta"},
                     {"icone", "ph-gauge"},
                     {"texto", c["caminho"].get<std::string>() + " está no limite de WIP"},
                     {"caminho", c["slug"]}});
  // When there is no alert, a single "ok" entry is added, so the list is never empty.
  if (out.empty())
    out.push_back(
        {{"tom", "ok"}, {"icone", "ph-check-circle"}, {"texto", "Nenhum prazo estourado e nenhum caminho no limite."}});
  return out;
}

json carga_por_caminho(Banco& b, int64_t espaco_id) {
  json out = json::array();
  for (const auto& c : caminhos_json(b, espaco_id, false)) {
    const int64_t ativos = c["wip"]["ativos"].get<int64_t>();
    // A path without a numeric limit gets wip 0 and is never flagged. A limit of 5 with 5 active
    // requests is flagged, because the test is ativos >= wip.
    const int64_t wip = c["wip"]["limite"].is_number() ? c["wip"]["limite"].get<int64_t>() : 0;
    out.push_back({{"slug", c["caminho"]["slug"]},
                   {"caminho", c["caminho"]["nomeCompleto"]},
                   {"cor", c["caminho"]["cor"]},
                   {"time", c["time"]["key"]},
                   {"ativos", ativos},
                   {"wip", wip},
                   {"noLimite", wip > 0 && ativos >= wip}});
  }
  return out;
}

}  // namespace

json inicio(Banco& b, const Pessoa& pessoa, const Espaco& esp, int64_t agora) {
  // Runs before any row is read, so every figure below sees whatever it changed.
  encerrar_vencidos(b, agora);
  Eu eu = Eu::de(b, pessoa);
  std::map<int64_t, Ambiente> amb;
  Leitura r{b, eu, amb, agora, {}};
  json out = {{"visao", eu.equipe_de(esp.id) ? "equipe" : "portal"}, {"saudacao", saudacao(pessoa, agora)}};
  namespace k = contagens;
  if (eu.equipe_de(esp.id)) {
    // The same four statuses that statusAtivo accepts, with merged requests left out.
    auto ativos =
        vivos(r, esp.id, "p.status IN ('triagem', 'fila', 'atendimento', 'aguardando') AND p.mesclado_em_id IS NULL");
    // Sorts by descending score. stable_sort keeps the query order for equal scores, and proximo,
    // topo and the first overdue number all follow this order.
    std::stable_sort(ativos.begin(), ativos.end(),
                     [](const Vivo& x, const Vivo& y) { return x.calc.score.total > y.calc.score.total; });
    json proximo = nullptr, topo = json::array(), aguardando = json::array();
    double scoreMax = 0;
    for (const auto& v : ativos) {
      const auto& j = v.reg;
      const std::string setor = j["solicitante"].is_object() ? j["solicitante"].value("setor", "") : "";
      const std::string cam = j["caminho"].is_object() ? j["caminho"]["nomeCompleto"].get<std::string>() : "";
      // proximo is the first triagem row in score order, which is the highest-scoring request
      // waiting for triage. Its route falls back to "Sem setor" when the requester has no sector.
      if (v.l.status == "triagem") {
        if (proximo.is_null())
          proximo = {{"numero", j["numero"]},
                     {"titulo", j["titulo"]},
                     {"rota", (setor.empty() ? "Sem setor" : setor) + " → " + cam},
                     {"score", v.calc.score.total},
                     {"idade", {{"texto", j["idadeTexto"]}}},
                     {"caminhoSlug", j["caminho"].is_object() ? j["caminho"]["slug"] : json(nullptr)}};
      }
      if (v.l.status == "aguardando")
        aguardando.push_back({{"numero", j["numero"]},
                              {"titulo", j["titulo"]},
                              {"idade", {{"texto", j["idadeTexto"]}}},
                              {"solicitante", j["solicitante"]}});
      // topo takes the first six active rows in score order, whatever their status. scoreMax
      // starts at 0, so it never drops below zero even if every score is negative.
      if (topo.size() < 6) {
        topo.push_back({{"numero", j["numero"]},
                        {"titulo", j["titulo"]},
                        {"status", j["status"]},
                        {"statusRotulo", j["statusRotulo"]},
                        {"setor", setor},
                        {"caminho", cam},
                        {"score", j["score"]},
                        {"nivel", j["nivel"]},
                        {"sla", j["sla"].is_object() ? json{{"texto", j["sla"]["texto"]}} : json(nullptr)},
                        {"idade", {{"texto", j["idadeTexto"]}}}});
        scoreMax = std::max(scoreMax, v.calc.score.total);
      }
    }
    json feed = json::array();
    {
      // Returns the eight newest history entries across the whole workspace. h.id breaks ties
      // between entries created in the same second.
      auto q = b.sql(
          "SELECT p.numero, p.titulo, h.texto, h.criado_em FROM pedido_historico h JOIN pedidos p ON p.id = "
          "h.pedido_id "
          "WHERE p.espaco_id = ? ORDER BY h.criado_em DESC, h.id DESC LIMIT 8");
      q.com(esp.id);
      while (q.passo())
        feed.push_back({{"numero", codigo_pedido(q.inteiro(0))},
                        {"icone", "ph-clock-counter-clockwise"},
                        {"tipo", "Histórico"},
                        {"em", iso_utc(q.inteiro(3))},
                        {"ha", d::idadeTexto(agora - q.inteiro(3))},
                        {"texto", q.texto(2)},
                        {"meta", q.texto(1)}});
    }
    const json carga = carga_por_caminho(b, esp.id);
    // The same sets as the queue's tabs and the menu counter.
    const auto quadro = k::ler(b, eu, esp.id, amb, agora);
    const int triagem = k::contar(quadro, k::Conjunto::Triagem),
              estourados = k::contar(quadro, k::Conjunto::PrazoEstourado),
              semDono = k::contar(quadro, k::Conjunto::SemDono), nAtivos = k::contar(quadro, k::Conjunto::Ativos);
    // at() throws std::out_of_range when there is no role for this workspace; this branch runs
    // only when equipe_de returned true.
    out["papel"] = eu.papeis.at(esp.id);
    out["chip"] = {{"triagem", triagem}, {"ativos", nAtivos}, {"prazoEstourado", estourados}};
    out["kpis"] = {{"ativos", nAtivos},
                   {"emTriagem", triagem},
                   {"prazoEstourado", estourados},
                   {"semDonoMaisDeUmDiaUtil", semDono}};
    out["proximoDaTriagem"] = proximo;
    out["insights"] = insights(ativos, carga);
    out["topoDaFila"] = {{"itens", topo}, {"scoreMax", scoreMax}};
    out["feed"] = feed;
    out["aguardandoSolicitante"] = aguardando;
    out["cargaPorCaminho"] = carga;
    out["totalAtivos"] = nAtivos;
    return out;
  }
  // Portal: the person's own requests, and what waits for them. A sector
  // manager's figures count the sector; the list below them is the person's own.
  const auto quadro = k::ler(b, eu, esp.id, amb, agora);
  // Managing any sector switches the figures to the Setor scope. The list further down still uses
  // MeusAbertos.
  const bool gestor = !eu.setores_geridos.empty();
  const k::Conjunto escopo = gestor ? k::Conjunto::Setor : k::Conjunto::Meus;
  json abertos = json::array(), chip = nullptr, precisa = nullptr;
  int naFila = 0, resolvidosMes = 0, confirmados = 0;
  double somaHoras = 0;
  int nHoras = 0;
  const Ambiente& a = ambiente(b, esp.id, amb);
  // The start of the month comes from the workspace calendar and bounds both "this month" figures.
  const int64_t mes = d::inicioDoMes(a.cal, agora);
  for (const auto& it : quadro.itens) {
    if (!k::pertence(quadro, it, escopo)) continue;
    const Linha& l = it.l;
    if (l.status == "fila") ++naFila;
    // Every request in scope resolved this month is counted. Only those with an SLA start add to
    // the average: business minutes from start to resolution, minus paused minutes, converted to
    // hours.
    if (l.resolvido_em && *l.resolvido_em >= mes) {
      ++resolvidosMes;
      if (l.sla_inicio) {
        somaHoras +=
            static_cast<double>(a.cal_de(l).minutosUteis(*l.sla_inicio, *l.resolvido_em) - l.sla_pausa_min) / 60.0;
        ++nHoras;
      }
    }
    // Confirmations count only the person's own requests (Meus), even when the scope is a sector.
    if (l.status == "encerrado" && l.encerrado_em && *l.encerrado_em >= mes &&
        k::pertence(quadro, it, k::Conjunto::Meus))
      ++confirmados;
  }
  for (const auto* it : k::selecionar(quadro, k::Conjunto::MeusAbertos)) {
    const json j = registro(r, it->l, false);
    const std::string cam = j["caminho"].is_object() ? j["caminho"]["nomeCompleto"].get<std::string>() : "";
    const std::string resp = j["responsavel"].is_object() ? j["responsavel"]["nome"].get<std::string>() : "";
    const std::string nome = j["solicitante"].is_object() ? j["solicitante"]["nome"].get<std::string>() : "";
    // A position is only ever one in a path's queue, as "Por caminho" ranks it.
    const json posicao = it->l.status == "fila" ? j["posicao"] : json(nullptr);
    // The info text is built by textoPosicao, which receives the position only while the request
    // is in fila.
    abertos.push_back(
        {{"numero", j["numero"]},
         {"titulo", j["titulo"]},
         {"status", j["status"]},
         {"statusRotulo", j["statusRotulo"]},
         {"caminho", cam},
         {"info",
          d::textoPosicao(it->l.status, posicao.is_number() ? std::optional<int>(posicao.get<int>()) : std::nullopt,
                          resp, j["statusRotulo"], nome)},
         {"idade", {{"texto", j["idadeTexto"]}}},
         {"responsavel", j["responsavel"]}});
    // The chip takes the first open request, but every aguardando request replaces it, so the last
    // aguardando one in list order wins.
    if (chip.is_null() || it->l.status == "aguardando")
      chip = {{"numero", j["numero"]}, {"icone", "ph-tray"},
              {"posicao", posicao},    {"statusRotulo", j["statusRotulo"]},
              {"caminho", cam},        {"detalhe", j["idadeTexto"]}};
    // As with the chip, a later aguardando request overwrites an earlier one.
    if (it->l.status == "aguardando")
      precisa = {{"tipo", "responder"},
                 {"numero", j["numero"]},
                 {"titulo", j["titulo"]},
                 {"texto", "o time precisa de você"},
                 {"meta", "prazo pausado"}};
  }
  // Only when nothing waits for a reply does the first resolvido request among the person's own
  // ask to be confirmed or reopened.
  if (precisa.is_null())
    for (const auto* it : k::selecionar(quadro, k::Conjunto::MeusResolvidos))
      if (it->l.status == "resolvido") {
        precisa = {{"tipo", "confirmar"},
                   {"numero", codigo_pedido(it->l.numero)},
                   {"titulo", it->l.titulo},
                   {"texto", "foi resolvido"},
                   {"meta", "confirme ou reabra"}};
        break;
      }
  // A pending approval overrides both earlier cases. It uses the first pending request and its
  // requester's name, or an empty name if that person is not found.
  if (const auto pend = k::selecionar(quadro, k::Conjunto::Aprovacoes); !pend.empty()) {
    auto p = pessoa_por_id(b, pend.front()->l.solicitante_id);
    precisa = {{"tipo", "aprovacao"},
               {"numero", codigo_pedido(pend.front()->l.numero)},
               {"titulo", pend.front()->l.titulo},
               {"texto", "espera sua aprovação"},
               {"meta", p ? json(p->nome) : json("")}};
  }
  json catalogo = json::array();
  {
    // Active types, ordered by `ordem` and then by id. `selo` is set only when the column is not
    // null.
    auto q = b.sql(
        "SELECT slug, nome, descricao, icone, selo FROM tipos WHERE espaco_id = ? AND ativo = 1 ORDER BY ordem, id");
    q.com(esp.id);
    while (q.passo()) {
      json t = {{"slug", q.texto(0)}, {"nome", q.texto(1)}, {"descricao", q.texto(2)}, {"icone", q.texto(3)}};
      if (auto s = q.texto_opc(4)) t["selo"] = *s;
      catalogo.push_back(t);
    }
  }
  json avisos = json::array();
  {
    // The five newest notifications for this person across every workspace's requests, newest
    // first.
    auto q = b.sql(
        "SELECT p.numero, n.texto, p.titulo, n.criado_em FROM notificacoes n JOIN pedidos p ON p.id = n.pedido_id "
        "WHERE n.pessoa_id = ? ORDER BY n.criado_em DESC, n.id DESC LIMIT 5");
    q.com(eu.pessoa.id);
    while (q.passo())
      avisos.push_back({{"numero", codigo_pedido(q.inteiro(0))},
                        {"ha", d::idadeTexto(agora - q.inteiro(3))},
                        {"texto", q.texto(1)},
                        {"titulo", q.texto(2)}});
  }
  out["chip"] = chip;
  out["precisaDeVoce"] = precisa;
  // The average is rounded to one decimal. For example, 25 hours over 3 requests is 8.333; times
  // 10 gives 83.33, which rounds to 83 and becomes 8.3. It is null when no request resolved this
  // month had an SLA start.
  out["kpis"] = {
      {"escopo", gestor ? "setor" : "meus"},
      {"abertos", k::contar(quadro, gestor ? k::Conjunto::SetorAbertos : k::Conjunto::MeusAbertos)},
      {"naFila", naFila},
      {"resolvidosNoMes", resolvidosMes},
      {"confirmadosPorMim", confirmados},
      {"tempoMedioSolucaoHorasUteis", nHoras ? json(std::round(somaHoras / nHoras * 10) / 10) : json(nullptr)}};
  out["espaco"] = {{"nome", esp.nome}};
  out["meusAbertos"] = abertos;
  out["catalogo"] = catalogo;
  out["avisos"] = avisos;
  return out;
}

json painel(Banco& b, const Pessoa& pessoa, const Espaco& esp, const std::string& periodo, int64_t agora) {
  encerrar_vencidos(b, agora);
  Eu eu = Eu::de(b, pessoa);
  // Returns null for someone outside the team before anything else is read; encerrar_vencidos has
  // already run.
  if (!eu.equipe_de(esp.id)) return nullptr;
  std::map<int64_t, Ambiente> amb;
  Leitura r{b, eu, amb, agora, {}};
  const Ambiente& a = ambiente(b, esp.id, amb);
  // Every unmerged request, in any status, feeds the figures.
  auto todos = vivos(r, esp.id, "p.mesclado_em_id IS NULL");
  // First replies only matter for requests opened inside the longest period.
  const int64_t recentes = agora - 31 * 86400;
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
    // Resolution minutes are the SLA's used minutes when a deadline exists. Otherwise they are the
    // calendar's business minutes from the SLA start, or from creation, up to resolution.
    if (v.l.resolvido_em)
      f.solucaoMin = v.calc.sla ? v.calc.sla->usadoMin
                                : a.cal.minutosUteis(v.l.sla_inicio.value_or(v.l.criado_em), *v.l.resolvido_em);
    // The last path JSON seen for each slug is kept so the slaPorCaminho rows can be filled in
    // below.
    if (j["caminho"].is_object()) {
      f.caminho = j["caminho"]["slug"].get<std::string>();
      infoCaminho[f.caminho] = j["caminho"];
    }
    if (j["solicitante"].is_object()) f.setor = j["solicitante"].value("setor", "");
    fatos.push_back(std::move(f));
    if (d::statusAtivo(v.l.status)) ativos.push_back(v);
  }
  json out = d::figurasPainel(fatos, a.cal, agora, periodo, 90);
  // Adds the name, color and team key to each per-path SLA row, looked up by slug.
  for (auto& e : out["slaPorCaminho"]) {
    const json& cam = infoCaminho[e["slug"].get<std::string>()];
    e["caminho"] = cam["nomeCompleto"];
    e["cor"] = cam["cor"];
    e["time"] = cam["timeKey"];
  }
  // Here the active list is not sorted by score, so the linked overdue number is the first one in
  // query order.
  out["insights"] = insights(ativos, carga_por_caminho(b, esp.id));
  return out;
}

}  // namespace servico::pedidos
