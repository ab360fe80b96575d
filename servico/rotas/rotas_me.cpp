// The signed-in person (/api/me), the menu counters and the sectors.
#include <sstream>

#include "dominio/contagens.hpp"
#include "dominio/notificacoes.hpp"
#include "rotas/rotas.hpp"
#include "dominio/vocabulario.hpp"

namespace servico::rotas_me {

namespace {
// Each counter is the size of the list it stands beside (contagens).
json contadores(Contexto& c) {
  // Reads the counting query once with contagens::ler and derives every counter from that single
  // result; amb starts empty and is handed to ler.
  auto& b = c.banco;
  const Espaco& esp = c.espaco();
  const pedidos::Eu eu = pedidos::Eu::de(b, c.eu());
  std::map<int64_t, pedidos::Ambiente> amb;
  const auto q = contagens::ler(b, eu, esp.id, amb, c.agora);
  json r;
  r["meus"] = contagens::contar(q, contagens::Conjunto::MeusAbertos);
  // null rather than 0 when the person manages no sector, which tells "no sector counter" apart
  // from "nothing open".
  r["setor"] =
      eu.setores_geridos.empty() ? json(nullptr) : json(contagens::contar(q, contagens::Conjunto::SetorAbertos));
  r["aprovacoes"] = contagens::contar(q, contagens::Conjunto::Aprovacoes);
  // The triage queue is counted only for members of the current workspace's team; others get 0,
  // unlike setor, which gets null.
  r["fila"] = eu.equipe_de(esp.id) ? contagens::contar(q, contagens::Conjunto::Triagem) : 0;
  r["notificacoesNaoLidas"] = nao_lidas(b, c.eu().id);
  return r;
}

json registro_me(Contexto& c) {
  auto& b = c.banco;
  const Pessoa& p = c.eu();
  const Espaco& atual = c.espaco();
  // papel is the role in the current workspace; the loop below gives each workspace's role, null
  // where the person is not on its team.
  std::string papel = papel_de(b, p.id, atual.id);
  json gestor = json::array();
  for (const auto& s : gestor_de(b, p.id)) gestor.push_back({{"id", s.id}, {"slug", s.slug}, {"nome", s.nome}});
  json espacos = json::array();
  // Every workspace is listed, not only those where the person has a role.
  for (const auto& e : espacos_todos(b)) {
    auto pe = papel_na_equipe(b, p.id, e.id);
    espacos.push_back({{"id", e.id},
                       {"slug", e.slug},
                       {"nome", e.nome},
                       {"destino", e.destino},
                       {"papel", pe ? json(*pe) : json(nullptr)}});
  }
  json r;
  r["papel"] = papel;
  r["gestorDe"] = gestor;
  r["papelRotulo"] = rotulo_papel(papel);
  r["pessoa"] = pessoa_completa(p);
  r["espacoAtual"] = {{"id", atual.id}, {"slug", atual.slug}, {"nome", atual.nome}, {"destino", atual.destino}};
  r["espacos"] = espacos;
  return r;
}

// incluir is comma-separated, e.g. incluir=inicio,painel runs the providers registered under those
// names and stores each result under its own key.
Resposta me(Contexto& c) {
  json r = registro_me(c);
  if (auto inc = c.query("incluir")) {
    std::stringstream ss(*inc);
    std::string nome;
    while (std::getline(ss, nome, ',')) {
      // Extras that no module provides (yet) are left out.
      auto it = c.roteador.inclusoes().find(nome);
      // !r.contains(nome) keeps an extra from overwriting a base field such as papel, and a
      // repeated name (painel,painel) runs its provider only once.
      if (it != c.roteador.inclusoes().end() && !r.contains(nome)) r[nome] = it->second(c);
    }
  }
  return ok(r);
}

Resposta nav_contadores(Contexto& c) { return ok(contadores(c)); }

// Lists every sector by name, with no check of its own on who asks.
Resposta setores(Contexto& c) {
  json lista = json::array();
  auto q = c.banco.sql("SELECT id, slug, nome FROM setores ORDER BY nome");
  while (q.passo()) lista.push_back({{"id", q.inteiro(0)}, {"slug", q.texto(1)}, {"nome", q.texto(2)}});
  return ok(lista);
}

// A sector's people and open requests: for its members, its managers and the
// service teams.
Resposta setor(Contexto& c) {
  auto& b = c.banco;
  int64_t id = 0;
  try {
    // :id may be an id or a slug: when stoll fails id stays 0 and the query matches by slug alone,
    // e.g. "financeiro"; "5" matches id 5 or slug "5"; "5abc" parses as 5 and also matches slug
    // "5abc".
    id = std::stoll(c.param("id"));
  } catch (...) {}
  auto q = b.sql("SELECT id, slug, nome FROM setores WHERE id = ? OR slug = ?");
  q.com(id, c.param("id"));
  if (!q.passo()) return falha(404, "NOT_FOUND", "Setor não encontrado.");
  Setor s{q.inteiro(0), q.texto(1), q.texto(2)};
  int64_t eu = c.eu().id;
  bool membro = c.eu().setor_id == s.id;
  bool gestor = b.um_inteiro("SELECT 1 FROM setor_gestores WHERE setor_id = ? AND pessoa_id = ?", s.id, eu).has_value();
  // Membership in any workspace's team counts, not only the current workspace's, so the route has
  // three ways in: member, manager or team.
  bool equipe = b.um_inteiro("SELECT 1 FROM membros WHERE pessoa_id = ? LIMIT 1", eu).has_value();
  if (!membro && !gestor && !equipe) return falha(403, "FORBIDDEN", "Você não tem acesso aos dados desse setor.");

  json gestores = json::array(), pessoas = json::array();
  auto g = b.sql("SELECT pessoa_id FROM setor_gestores WHERE setor_id = ?");
  g.com(s.id);
  // Ids that pessoa_por_id cannot resolve are dropped instead of failing the request; managers are
  // listed whether or not they belong to the sector.
  while (g.passo())
    if (auto p = pessoa_por_id(b, g.inteiro(0))) gestores.push_back(pessoa_curta(*p));
  // Only active people, sorted by name.
  auto pp = b.sql("SELECT id FROM pessoas WHERE setor_id = ? AND ativo = 1 ORDER BY nome");
  pp.com(s.id);
  while (pp.passo())
    if (auto p = pessoa_por_id(b, pp.inteiro(0))) pessoas.push_back(pessoa_curta(*p));
  json r = {{"id", s.id}, {"slug", s.slug}, {"nome", s.nome}, {"gestores", gestores}, {"pessoas", pessoas}};
  // kStatusAbertos is appended to the SQL text as the IN list, so it must be a full parenthesised
  // list; a missing count becomes 0.
  r["pedidosAbertos"] =
      b.um_inteiro(std::string("SELECT COUNT(*) FROM pedidos p WHERE p.setor_id = ? AND p.status IN ") + kStatusAbertos,
                   s.id)
          .value_or(0);
  return ok(r);
}
}  // namespace

// Registering contadores as an extra makes incluir=contadores return the same object as
// /api/nav/contadores.
void registrar(Roteador& r) {
  r.get("/api/me", me);
  r.get("/api/nav/contadores", nav_contadores);
  r.get("/api/setores", setores);
  r.get("/api/setores/:id", setor);
  r.incluir("contadores", contadores);
}

}  // namespace servico::rotas_me
