// The command palette's search: requests the person may read, request types,
// paths and (for the service team) people; matched without accents or case.
#include "rotas/rotas.hpp"
#include "nucleo/util.hpp"
#include "dominio/vocabulario.hpp"

namespace servico::rotas_busca {

namespace {
// This caps each result group of a non-empty search.
constexpr size_t kMaxPorGrupo = 8;

// The query arrives already folded. The candidate text is folded on every call.
bool casa(const std::string& dobrado_q, const std::string& texto) {
  return dobrar(texto).find(dobrado_q) != std::string::npos;
}

Resposta buscar(Contexto& c) {
  auto& b = c.banco;
  std::string q = aparar(c.query("q").value_or(""));
  // The query is cut to 200 bytes before folding and matching.
  if (q.size() > 200) q.resize(200);
  std::string dq = dobrar(q);
  int64_t eu = c.eu().id;
  // Membership in any workspace is enough to count as the service team.
  bool equipe = b.um_inteiro("SELECT 1 FROM membros WHERE pessoa_id = ? LIMIT 1", eu).has_value();
  // The number is compared only when it is positive, so a query that yields no number never
  // matches by number.
  int64_t numero = numero_do_codigo(q);

  json pedidos = json::array();
  auto pq = b.sql(
      "SELECT p.numero, p.titulo, t.icone, p.status, p.solicitante_id FROM pedidos p "
      "JOIN tipos t ON t.id = p.tipo_id WHERE " +
      sql_visivel(eu) + " ORDER BY p.atualizado_em DESC, p.numero DESC");
  // All visible requests come back from SQL and are filtered here. With an empty query, the five
  // most recently updated are returned; otherwise up to eight matches.
  while (pq.passo() && pedidos.size() < (q.empty() ? 5 : kMaxPorGrupo)) {
    std::string codigo = codigo_pedido(pq.inteiro(0));
    std::string titulo = pq.texto(1);
    // A request matches by its number, by the code text, or by the title.
    bool acha = q.empty() || (numero > 0 && pq.inteiro(0) == numero) || casa(dq, codigo) || casa(dq, titulo);
    if (!acha) continue;
    pedidos.push_back({{"numero", codigo},
                       {"titulo", titulo},
                       {"icone", pq.texto(2)},
                       {"dica", rotulo_status(pq.texto(3), pq.inteiro(4) == eu)}});
  }
  json r = {{"q", q}, {"pedidos", pedidos}};
  // An empty query returns only "pedidos", with no other keys.
  if (q.empty()) return ok(r);

  json tipos = json::array();
  auto tq = b.sql(
      "SELECT t.slug, t.nome, t.descricao, t.texto, t.icone, t.selo, t.exige_aprovacao, e.nome "
      "FROM tipos t JOIN espacos e ON e.id = t.espaco_id WHERE t.ativo = 1 AND e.ativo = 1 "
      "ORDER BY e.id, t.ordem");
  while (tq.passo() && tipos.size() < kMaxPorGrupo) {
    if (!casa(dq, tq.texto(1)) && !casa(dq, tq.texto(2))) continue;
    // Without its own selo, a type shows its workspace name, plus " · com aprovação" when it needs
    // approval.
    std::string selo = tq.nulo(5) ? tq.texto(7) + (tq.inteiro(6) ? " · com aprovação" : "") : tq.texto(5);
    tipos.push_back({{"slug", tq.texto(0)},
                     {"nome", tq.texto(1)},
                     {"descricao", tq.texto(2)},
                     {"texto", tq.nulo(3) ? json(nullptr) : json(tq.texto(3))},
                     {"icone", tq.texto(4)},
                     {"selo", selo}});
  }
  r["tipos"] = tipos;

  // The paths and people groups exist only for team members. The keys are absent for everyone
  // else.
  if (equipe) {
    // Paths lead to the queue console: only the workspaces the person works in.
    json caminhos = json::array();
    auto cq = b.sql(
        "SELECT c.slug, c.nome, c.time_key, pai.nome FROM caminhos c "
        "LEFT JOIN caminhos pai ON pai.id = c.pai_id "
        "WHERE c.ativo = 1 AND c.espaco_id IN (SELECT espaco_id FROM membros WHERE pessoa_id = ?) "
        "ORDER BY c.espaco_id, c.ordem");
    cq.com(eu);
    while (cq.passo() && caminhos.size() < kMaxPorGrupo) {
      // A child path reads "Parent › Child" and is matched in that full form.
      std::string nome = cq.nulo(3) ? cq.texto(1) : cq.texto(3) + " › " + cq.texto(1);
      // A path with no team is shown, and matched, as "fila interna".
      std::string time = cq.nulo(2) ? "fila interna" : cq.texto(2);
      if (!casa(dq, nome) && !casa(dq, time)) continue;
      caminhos.push_back({{"slug", cq.texto(0)}, {"nome", nome}, {"time", time}});
    }
    r["caminhos"] = caminhos;

    json pessoas = json::array();
    // This lists active people from every workspace, not only the searcher's.
    auto sq = b.sql(
        "SELECT p.nome, COALESCE(s.nome, '') FROM pessoas p LEFT JOIN setores s ON s.id = p.setor_id "
        "WHERE p.ativo = 1 ORDER BY p.nome");
    while (sq.passo() && pessoas.size() < kMaxPorGrupo) {
      if (!casa(dq, sq.texto(0)) && !casa(dq, sq.texto(1))) continue;
      pessoas.push_back({{"nome", sq.texto(0)}, {"setor", sq.texto(1)}});
    }
    r["pessoas"] = pessoas;
  }
  return ok(r);
}
}  // namespace

void registrar(Roteador& r) { r.get("/api/busca", buscar); }

}  // namespace servico::rotas_busca
