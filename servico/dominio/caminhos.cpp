/*
 * Reads the caminhos table for one workspace. Paths form a tree through pai_id, and both the team
 * lookup and the full name climb that tree, each stopping after 16 steps or at a missing row.
 * caminhos_vivos gives routing the live path ids as strings, and caminhos_json builds the admin
 * list with each path's full name, inherited team and count of open requests.
 */
#include "dominio/caminhos.hpp"

#include <vector>

namespace servico::pedidos {

namespace d = servico::dominio;

std::optional<std::string> time_key(Banco& b, std::optional<int64_t> caminho) {
  // Each step reads one path. An empty or null time_key moves on to the parent, and a missing row
  // or a null parent ends with nullopt. The 16-step cap bounds the walk even if pai_id links form
  // a loop.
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

d::CaminhosVivos caminhos_vivos(Banco& b, int64_t espaco_id) {
  d::CaminhosVivos c;
  // Flagged rows sort first, so triagemGeral is the first active path with triagem_geral set. When
  // none is flagged, it falls back to the first active path by ordem and id, and it stays empty
  // when the space has no active paths.
  auto q = b.sql(
      "SELECT id, triagem_geral FROM caminhos WHERE espaco_id = ? AND ativo = 1 ORDER BY triagem_geral DESC, ordem, "
      "id");
  q.com(espaco_id);
  while (q.passo()) {
    c.ativos.insert(std::to_string(q.inteiro(0)));
    if (c.triagemGeral.empty()) c.triagemGeral = std::to_string(q.inteiro(0));
  }
  return c;
}

json caminhos_json(Banco& b, int64_t espaco_id, bool com_inativos) {
  json out = json::array();
  auto q = b.sql(std::string("SELECT id, slug, nome, cor, time_key, wip_limite, ordem_gerenciada, ativo FROM caminhos "
                             "WHERE espaco_id = ?") +
                 (com_inativos ? "" : " AND ativo = 1") + " ORDER BY ordem, id");
  q.com(espaco_id);
  struct C {
    int64_t id;
    std::string slug, nome, cor;
    std::optional<std::string> key;
    std::optional<int64_t> wip;
    bool gerenciada, ativo;
  };
  std::vector<C> cs;
  // All rows are read before the per-path queries below run, so no other statement is issued while
  // this one is still stepping.
  while (q.passo())
    cs.push_back({q.inteiro(0), q.texto(1), q.texto(2), q.texto(3), q.texto_opc(4), q.inteiro_opc(5), q.inteiro(6) != 0,
                  q.inteiro(7) != 0});
  for (const auto& c : cs) {
    std::string completo = c.nome;
    auto pai = b.um_inteiro("SELECT pai_id FROM caminhos WHERE id = ?", c.id);
    // Prefixes each ancestor's name with " › ", nearest parent first. A path B under A under Root
    // therefore reads "Root › A › B".
    for (int g = 0; pai && g < 16; ++g) {
      auto p = b.sql("SELECT nome, pai_id FROM caminhos WHERE id = ?");
      p.com(*pai);
      if (!p.passo()) break;
      completo = p.texto(0) + " › " + completo;
      pai = p.inteiro_opc(1);
    }
    const auto key = time_key(b, c.id);
    // Only requests not merged into another and in one of the four open statuses count toward WIP.
    // A path with none reports 0.
    const int64_t ativos = b.um_inteiro(
                                "SELECT COUNT(*) FROM pedidos WHERE caminho_id = ? AND mesclado_em_id IS NULL AND "
                                "status IN ('triagem', 'fila', 'atendimento', 'aguardando')",
                                c.id)
                               .value_or(0);
    out.push_back(
        {{"caminho",
          {{"slug", c.slug}, {"nome", c.nome}, {"nomeCompleto", completo}, {"cor", c.cor}, {"ativo", c.ativo}}},
         {"time", {{"key", key ? json(*key) : json(nullptr)}}},
         {"wip", {{"ativos", ativos}, {"limite", c.wip ? json(*c.wip) : json(nullptr)}}},
         {"ordemGerenciada", c.gerenciada}});
  }
  return out;
}

}  // namespace servico::pedidos
