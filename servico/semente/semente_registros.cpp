/*
 * Fills the registry side of the seed: the tracker records cached for Tecnologia and where each
 * Tecnologia path sends its requests, the SLA policies and which type uses which, and the routing
 * rules of both workspaces. Each function finds workspaces, paths and types by slug through
 * id_espaco, id_caminho and id_tipo, so those rows must be seeded before any of these functions
 * run. semear_tipos_extras and semear_regras each end by renumbering ordem per workspace into 1,
 * 2, 3…. That step runs after all of their own inserts and updates, so entries added to the lists
 * still end with dense positions.
 */
#include <optional>
#include <string>
#include <vector>

#include "nucleo/json.hpp"

#include "semente/semente.hpp"

namespace servico {

namespace {}  // namespace

// The tracker's teams, projects and labels as the service last read them, and
// where each path of Tecnologia points there. Serviços Gerais keeps an internal
// queue and has no cache.
void semear_registros(Banco& b) {
  // Resolved once, because every cache row below belongs to Tecnologia.
  const int64_t tec = id_espaco(b, "tecnologia");
  // modelo is the tracker record kind (team, project or label), id is its key on the tracker side,
  // and dados holds its fields, stored as JSON text.
  struct Item {
    const char *modelo, *id;
    json dados;
  };
  const std::vector<Item> cache = {
      {"team", "team-sup", {{"name", "Suporte"}, {"key", "SUP"}}},
      {"team", "team-sis", {{"name", "Sistemas internos"}, {"key", "SIS"}}},
      {"team", "team-erp", {{"name", "ERP"}, {"key", "ERP"}}},
      {"team", "team-dad", {{"name", "Dados e BI"}, {"key", "DAD"}}},
      {"team", "team-inf", {{"name", "Infraestrutura"}, {"key", "INF"}}},
      {"project", "proj-servicos", {{"name", "Serviços internos"}}},
      {"project", "proj-erp-2027", {{"name", "ERP 2027"}}},
      {"project", "proj-seguranca", {{"name", "Segurança da informação"}}},
      {"label", "lbl-acesso", {{"name", "acesso"}}},
      {"label", "lbl-erp", {{"name", "erp"}}},
      {"label", "lbl-hardware", {{"name", "hardware"}}},
      {"label", "lbl-rede", {{"name", "rede"}}},
      {"label", "lbl-seguranca", {{"name", "segurança"}}},
      {"label", "lbl-urgente", {{"name", "urgente"}}},
  };
  // Pre-incremented, so the fourteen cache rows get ordem 1 to 14 in list order: teams 1–5,
  // projects 6–8 and labels 9–14.
  int ordem = 0;
  for (const auto& c : cache)
    b.executar("INSERT INTO cirrano_cache (espaco_id, modelo, id, dados, ordem) VALUES (?, ?, ?, ?, ?)", tec, c.modelo,
               c.id, c.dados.dump(), ++ordem);

  // labels holds a JSON array as text; a null projeto means the path has no project.
  struct Destino {
    const char *caminho, *team, *projeto, *labels, *estado;
  };
  // Each entry names a Tecnologia path by slug. All of them go to triage except 'legado', which
  // lands in backlog with no project.
  for (auto d : std::vector<Destino>{{"suporte", "team-sup", "proj-servicos", R"(["suporte"])", "triage"},
                                     {"sistemas", "team-sis", "proj-servicos", R"([])", "triage"},
                                     {"erp", "team-erp", "proj-erp-2027", R"(["erp"])", "triage"},
                                     {"dados", "team-dad", "proj-servicos", R"(["bi"])", "triage"},
                                     {"infra", "team-inf", "proj-seguranca", R"(["rede"])", "triage"},
                                     {"legado", "team-sis", nullptr, R"(["legado"])", "backlog"},
                                     {"triagem-geral", "team-sup", "proj-servicos", R"([])", "triage"}}) {
    // Stays empty for a null projeto, so 'legado' is written without a project and no std::string
    // is ever built from a null pointer.
    std::optional<std::string> projeto;
    if (d.projeto) projeto = d.projeto;
    // Every path touched here is also flagged ordem_gerenciada = 1. The row is found by id_caminho
    // from the workspace and path slugs.
    b.executar(
        "UPDATE caminhos SET cirrano_team_id = ?, cirrano_project_id = ?, labels = ?, estado_entrada = ?, "
        "ordem_gerenciada = 1 WHERE id = ?",
        std::string(d.team), projeto, std::string(d.labels), std::string(d.estado),
        id_caminho(b, "tecnologia", d.caminho));
  }
  // The 'triagem-geral' path of both workspaces gets flagged, although only Tecnologia's paths
  // received tracker destinations above.
  for (const char* e : {"tecnologia", "servicos-gerais"})
    b.executar("UPDATE caminhos SET triagem_geral = 1 WHERE id = ?", id_caminho(b, e, "triagem-geral"));
  // A path that no longer receives requests: the old systems were retired.
  b.executar("UPDATE caminhos SET ativo = 0 WHERE id = ?", id_caminho(b, "tecnologia", "legado"));
}

void semear_tipos_extras(Banco& b) {
  // "Prazos por nível" is the level table of the SLA section itself (no
  // deadlines of its own); the others carry theirs, in business minutes of
  // the workspace's calendar or, for the 24 × 7 one, of every minute.
  struct P {
    // niveis and calendario are JSON text. A null leaves the column empty, as for both 'Prazos por
    // nível' entries.
    const char *espaco, *nome, *niveis, *calendario;
  };
  // One counter spans both workspaces, so the policies get ordem 1 to 5: Tecnologia's 'Prazos por
  // nível' is 1 and Serviços Gerais' is 4.
  int ordem = 0;
  for (
      auto p : std::vector<P>{
          {"tecnologia", "Prazos por nível", nullptr, nullptr},
          {"tecnologia", "Compras e contratos",
           R"({"P1":{"primeiraRespostaMin":240,"resolucaoMin":1440},"P2":{"primeiraRespostaMin":480,"resolucaoMin":2880},)"
           R"("P3":{"primeiraRespostaMin":960,"resolucaoMin":4800},"P4":{"primeiraRespostaMin":1440,"resolucaoMin":9600}})",
           nullptr},
          {"tecnologia", "Segurança 24 × 7",
           R"({"P1":{"primeiraRespostaMin":15,"resolucaoMin":240},"P2":{"primeiraRespostaMin":30,"resolucaoMin":480},)"
           R"("P3":{"primeiraRespostaMin":60,"resolucaoMin":1440},"P4":{"primeiraRespostaMin":240,"resolucaoMin":2880}})",
           R"({"diasSemana":[1,2,3,4,5,6,7],"inicio":"00:00","fim":"23:59","feriadosRegioes":[]})"},
          {"servicos-gerais", "Prazos por nível", nullptr, nullptr},
          {"servicos-gerais", "Manutenção programada",
           R"({"P1":{"primeiraRespostaMin":60,"resolucaoMin":480},"P2":{"primeiraRespostaMin":240,"resolucaoMin":1440},)"
           R"("P3":{"primeiraRespostaMin":480,"resolucaoMin":4800},"P4":{"primeiraRespostaMin":960,"resolucaoMin":9600}})",
           nullptr},
      })
    b.executar("INSERT INTO politicas_sla (espaco_id, nome, ordem, niveis, calendario) VALUES (?, ?, ?, ?, ?)",
               id_espaco(b, p.espaco), p.nome, ++ordem, p.niveis ? std::optional<std::string>(p.niveis) : std::nullopt,
               p.calendario ? std::optional<std::string>(p.calendario) : std::nullopt);
  // Gives every type the lowest-ordem policy of its own workspace, which is 'Prazos por nível' in
  // both (ordem 1 and 4). A workspace with no policy would get NULL. This must run before the two
  // overrides below, or it would overwrite them.
  b.executar(
      "UPDATE tipos SET politica_sla_id = (SELECT p.id FROM politicas_sla p WHERE p.espaco_id = tipos.espaco_id "
      "ORDER BY p.ordem LIMIT 1)");
  // Overrides the workspace default for a single type, picking the policy by its name.
  b.executar(
      "UPDATE tipos SET politica_sla_id = (SELECT id FROM politicas_sla WHERE nome = 'Compras e contratos') "
      "WHERE id = ?",
      id_tipo(b, "tecnologia", "novo-software"));
  b.executar(
      "UPDATE tipos SET politica_sla_id = (SELECT id FROM politicas_sla WHERE nome = 'Segurança 24 × 7') "
      "WHERE id = ?",
      id_tipo(b, "tecnologia", "incidente-seguranca"));
  // The flag is set on 'impressora' just before it is deactivated. The final renumbering counts
  // only active types, so 'impressora' drops out of the positions. For example, active types at
  // ordem 2, 5, 5, where the two fives have ids 7 and 9, become 1, 2 and 3, with the tie broken by
  // id.
  b.executar("UPDATE tipos SET aceite_automatico = 1 WHERE id = ?", id_tipo(b, "tecnologia", "impressora"));
  // Out of the catalogue: printers went to the building's contract.
  b.executar("UPDATE tipos SET ativo = 0 WHERE id = ?", id_tipo(b, "tecnologia", "impressora"));
  // Positions count among the active types of each workspace: 1, 2, 3, …
  b.executar(
      "UPDATE tipos SET ordem = (SELECT COUNT(*) FROM tipos t WHERE t.espaco_id = tipos.espaco_id AND "
      "t.ativo = 1 AND (t.ordem < tipos.ordem OR (t.ordem = tipos.ordem AND t.id <= tipos.id))) WHERE ativo = 1");
}

// Rules as the rule editor writes them, plus one condition written by hand in
// JSONLogic; each workspace ends with its fixed "senão" rule.
void semear_regras(Banco& b) {
  // condicao is JSONLogic text and caminho is a path slug of espaco. piso and teto are the
  // priority floor and ceiling, null for none, and labels is a JSON array as text.
  struct R {
    const char *espaco, *nome, *condicao, *caminho, *piso, *teto, *labels;
    bool aprovacao, aceite;
  };
  // List order becomes the inserted ordem, 1 to 5.
  const std::vector<R> regras = {
      {"tecnologia", "Acesso ao ERP",
       R"({"and":[{"==":[{"var":"tipo"},"acesso-sistema"]},{"==":[{"var":"campos.sistema"},"ERP"]}]})", "erp", nullptr,
       nullptr, R"(["acesso"])", false, false},
      {"tecnologia", "Sistema parado",
       R"({"and":[{"==":[{"var":"tipo"},"problema-sistema"]},{"==":[{"var":"urgencia"},"parado"]}]})", "suporte", "P2",
       nullptr, R"(["urgente"])", false, false},
      {"tecnologia", "Dúvidas nunca são urgentes", R"({"==":[{"var":"tipo"},"duvida"]})", "suporte", nullptr, "P3",
       R"([])", false, false},
      {"tecnologia", "Empresa parada ou rede fora",
       R"({"or":[{"and":[{"==":[{"var":"impacto"},"empresa"]},{"==":[{"var":"urgencia"},"parado"]}]},{"in":["vpn",{"var":"texto"}]}]})",
       "infra", "P1", nullptr, R"([])", false, false},
      {"servicos-gerais", "Manutenção parada",
       R"({"and":[{"==":[{"var":"tipo"},"manutencao"]},{"in":[{"var":"urgencia"},["parado","contorno"]]}]})",
       "manutencao", "P2", nullptr, R"([])", false, false},
  };
  // Shared with the 'senão' inserts below, which therefore get 6 and 7 before the renumbering.
  int ordem = 0;
  for (const auto& r : regras) {
    // A missing floor or ceiling, and a false flag, stay as empty optionals rather than becoming 0
    // or an empty string. The flags are set to 1 only when true.
    std::optional<std::string> piso, teto;
    std::optional<int64_t> aprov, aceite;
    if (r.piso) piso = r.piso;
    if (r.teto) teto = r.teto;
    if (r.aprovacao) aprov = 1;
    if (r.aceite) aceite = 1;
    b.executar(
        "INSERT INTO regras (espaco_id, nome, condicao, caminho_id, prioridade_minima, prioridade_maxima, labels, "
        "exige_aprovacao, aceite_automatico, ordem) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
        id_espaco(b, r.espaco), r.nome, r.condicao, id_caminho(b, r.espaco, r.caminho), piso, teto,
        std::string(r.labels), aprov, aceite, ++ordem);
  }
  // Adds one fixed rule per workspace. It has the empty condition object '{}', sends to
  // 'triagem-geral' and sets fixa = 1; the rules above leave fixa to the column default.
  for (const char* e : {"tecnologia", "servicos-gerais"})
    b.executar(
        "INSERT INTO regras (espaco_id, nome, condicao, caminho_id, ordem, fixa) VALUES (?, 'senão', '{}', ?, ?, 1)",
        id_espaco(b, e), id_caminho(b, e, "triagem-geral"), ++ordem);
  // A rule's new ordem counts the rules of its workspace with a lower fixa, or with the same fixa
  // and an ordem up to its own. When the other rules' fixa is below 1, Serviços Gerais'
  // 'Manutenção parada' (5) and 'senão' (7) become 1 and 2, and Tecnologia's 'senão' moves from 6
  // to 5.
  b.executar(
      "UPDATE regras SET ordem = (SELECT COUNT(*) FROM regras r WHERE r.espaco_id = regras.espaco_id AND "
      "(r.fixa < regras.fixa OR (r.fixa = regras.fixa AND r.ordem <= regras.ordem)))");
}

}  // namespace servico
