/*
 * Builds the seed organisation: the organisation row, sectors, two workspaces with shared
 * settings, people, sector managers, team members, paths, request types and named approvers.
 * semear runs semear_organizacao, then semear_pedidos, then semear_cirrano, and semear_organizacao
 * itself calls semear_registros after the paths, semear_tipos_extras after the types and
 * semear_regras at the end. Rows name each other by slug or by the local part of an e-mail, and
 * the id_* lookups turn those names into ids by querying rows already inserted, so each insert
 * must come after the rows it names. A lookup that finds nothing throws std::logic_error and the
 * seed stops.
 */
#include "semente/semente.hpp"

#include <stdexcept>
#include <string>
#include <vector>

namespace servico {

namespace {
// Addresses are the local part plus the fixed domain; id_pessoa builds the same form to find a
// person, so both must agree.
std::string email(const std::string& local) { return local + "@" + kDominio; }

// Turns an empty lookup into a logic_error that names what was sought, e.g. "semente: não achei
// financeiro", so callers never receive an empty optional.
int64_t exigir(std::optional<int64_t> v, const std::string& o_que) {
  if (!v) throw std::logic_error("semente: não achei " + o_que);
  return *v;
}
}  // namespace

int64_t id_pessoa(Banco& b, const std::string& local) {
  return exigir(b.um_inteiro("SELECT id FROM pessoas WHERE email = ?", email(local)), local);
}
int64_t id_espaco(Banco& b, const std::string& slug) {
  return exigir(b.um_inteiro("SELECT id FROM espacos WHERE slug = ?", slug), slug);
}
int64_t id_setor(Banco& b, const std::string& slug) {
  return exigir(b.um_inteiro("SELECT id FROM setores WHERE slug = ?", slug), slug);
}
// Types are looked up inside a workspace by joining on its slug; the error message names only the
// type slug.
int64_t id_tipo(Banco& b, const std::string& espaco, const std::string& slug) {
  return exigir(b.um_inteiro("SELECT t.id FROM tipos t JOIN espacos e ON e.id = t.espaco_id "
                             "WHERE e.slug = ? AND t.slug = ?",
                             espaco, slug),
                slug);
}
// Path slugs repeat across workspaces (triagem-geral exists in both), so the workspace slug is
// part of the key.
int64_t id_caminho(Banco& b, const std::string& espaco, const std::string& slug) {
  return exigir(b.um_inteiro("SELECT c.id FROM caminhos c JOIN espacos e ON e.id = c.espaco_id "
                             "WHERE e.slug = ? AND c.slug = ?",
                             espaco, slug),
                slug);
}

// Order matters: the request seed needs the people, types and paths, and the tracker seed reads
// the seeded requests' vinculo.
void semear(Banco& b, int64_t agora) {
  semear_organizacao(b, agora);
  semear_pedidos(b, agora);
  semear_cirrano(b, agora);
}

void semear_organizacao(Banco& b, int64_t agora) {
  // The organisation row is fixed at id 1.
  b.executar("INSERT INTO organizacao (id, nome, dominio) VALUES (1, ?, ?)", kOrganizacao, kDominio);

  struct S {
    const char *slug, *nome;
  };
  for (auto s : std::vector<S>{{"comercial", "Comercial"},
                               {"financeiro", "Financeiro"},
                               {"operacoes", "Operações"},
                               {"pessoas", "Pessoas"},
                               {"tecnologia", "Tecnologia"},
                               {"juridico", "Jurídico"},
                               {"administrativo", "Administrativo"}})
    b.executar("INSERT INTO setores (slug, nome) VALUES (?, ?)", s.slug, s.nome);

  // Both workspaces receive the same calendar and config JSON text.
  const char* calendario =
      R"({"diasSemana":[1,2,3,4,5],"inicio":"08:00","fim":"18:00","feriadosRegioes":["BR","BR-BA","BR-BA-SSA"]})";
  const char* config =
      R"({"score":{"bonusSolicitante":5,"pesoPrazo":1,"pesoIdade":1},"sla":{"alertaPct":75},"labels":[{"nome":"Aguardando solicitante","cor":"#d97706"},{"nome":"Urgente","cor":"#dc2626"},{"nome":"Melhoria","cor":"#2563eb"}]})";
  // The first workspace's destino sends to the tracker, the second's is internal, as the path
  // comment below describes.
  b.executar("INSERT INTO espacos (slug, nome, destino, config, calendario) VALUES (?, ?, ?, ?, ?)", "tecnologia",
             "Tecnologia", "cirrano", config, calendario);
  b.executar("INSERT INTO espacos (slug, nome, destino, config, calendario) VALUES (?, ?, ?, ?, ?)", "servicos-gerais",
             "Serviços Gerais", "interna", config, calendario);

  // People. The first five are the development personas the page offers under
  // "Entrar como" / "Ver como"; keep them in step with the page's list.
  struct P {
    // setor and espaco are slugs resolved by id_setor and id_espaco at insert time, so sectors and
    // workspaces must already exist.
    const char *local, *nome, *iniciais, *cor, *setor, *cargo, *espaco;
    bool ativo;
  };
  const std::vector<P> pessoas = {
      {"marina.duarte", "Marina Duarte", "MD", "#2f7de1", "comercial", "Executiva de contas", "tecnologia", true},
      {"rafael.nunes", "Rafael Nunes", "RN", "#c2410c", "financeiro", "Gerente financeiro", "tecnologia", true},
      {"beatriz.lima", "Beatriz Lima", "BL", "#7c3aed", "tecnologia", "Coordenadora de service desk", "tecnologia",
       true},
      {"diego.carvalho", "Diego Carvalho", "DC", "#0f766e", "tecnologia", "Analista de triagem", "tecnologia", true},
      {"camila.rocha", "Camila Rocha", "CR", "#be185d", "administrativo", "Técnica de manutenção", "servicos-gerais",
       true},
      {"paulo.mendes", "Paulo Mendes", "PM", "#4d7c0f", "comercial", "Diretor comercial", "tecnologia", true},
      {"luciana.ferraz", "Luciana Ferraz", "LF", "#b45309", "operacoes", "Gerente de operações", "tecnologia", true},
      {"tiago.barros", "Tiago Barros", "TB", "#0369a1", "pessoas", "Gerente de pessoas", "tecnologia", true},
      {"renata.alves", "Renata Alves", "RA", "#9333ea", "juridico", "Coordenadora jurídica", "tecnologia", true},
      {"fernanda.costa", "Fernanda Costa", "FC", "#0e7490", "tecnologia", "Gerente de tecnologia", "tecnologia", true},
      {"marcelo.dias", "Marcelo Dias", "MD", "#57534e", "administrativo", "Gerente administrativo", "servicos-gerais",
       true},
      {"gustavo.pires", "Gustavo Pires", "GP", "#15803d", "tecnologia", "Analista de suporte", "tecnologia", true},
      {"helena.souza", "Helena Souza", "HS", "#a21caf", "administrativo", "Coordenadora de facilities",
       "servicos-gerais", true},
      {"igor.matos", "Igor Matos", "IM", "#1d4ed8", "administrativo", "Analista de facilities", "servicos-gerais",
       true},
      {"joao.vieira", "João Vieira", "JV", "#ca8a04", "operacoes", "Supervisor de expedição", "tecnologia", true},
      {"larissa.teixeira", "Larissa Teixeira", "LT", "#db2777", "financeiro", "Analista de contas a pagar",
       "tecnologia", true},
      {"otavio.ramos", "Otávio Ramos", "OR", "#475569", "pessoas", "Analista de RH", "tecnologia", true},
      {"sofia.martins", "Sofia Martins", "SM", "#e11d48", "comercial", "Executiva de contas", "tecnologia", true},
      {"vitor.gomes", "Vitor Gomes", "VG", "#64748b", "operacoes", "Ex-colaborador", "tecnologia", false},
  };
  // Everyone is created 400 days before agora (400 × 86400 seconds); ativo is stored from the
  // bool, and only the last entry is inactive.
  for (const auto& p : pessoas)
    b.executar(
        "INSERT INTO pessoas (email, nome, iniciais, cor, setor_id, cargo, espaco_padrao_id, ativo, criado_em) "
        "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)",
        email(p.local), p.nome, p.iniciais, p.cor, id_setor(b, p.setor), p.cargo, id_espaco(b, p.espaco), p.ativo,
        agora - 400 * 86400);

  struct G {
    const char *setor, *pessoa;
  };
  // Each of the seven sectors gets one manager; people are found through the address built from
  // their local part, so these rows need the people inserted first.
  for (auto g : std::vector<G>{{"comercial", "paulo.mendes"},
                               {"financeiro", "rafael.nunes"},
                               {"operacoes", "luciana.ferraz"},
                               {"pessoas", "tiago.barros"},
                               {"juridico", "renata.alves"},
                               {"tecnologia", "fernanda.costa"},
                               {"administrativo", "marcelo.dias"}})
    b.executar("INSERT INTO setor_gestores (setor_id, pessoa_id) VALUES (?, ?)", id_setor(b, g.setor),
               id_pessoa(b, g.pessoa));

  struct M {
    const char *espaco, *pessoa, *papel;
  };
  // Three team members per workspace, one per role; this membros table is what the sector route
  // checks to treat someone as team.
  for (auto m : std::vector<M>{{"tecnologia", "beatriz.lima", "admin"},
                               {"tecnologia", "diego.carvalho", "triador"},
                               {"tecnologia", "gustavo.pires", "atendente"},
                               {"servicos-gerais", "helena.souza", "admin"},
                               {"servicos-gerais", "igor.matos", "triador"},
                               {"servicos-gerais", "camila.rocha", "atendente"}})
    b.executar("INSERT INTO membros (espaco_id, pessoa_id, papel) VALUES (?, ?, ?)", id_espaco(b, m.espaco),
               id_pessoa(b, m.pessoa), m.papel);

  // Paths: Tecnologia sends to tracker teams, Serviços Gerais keeps an internal queue.
  struct C {
    const char *espaco, *slug, *nome, *pai, *cor, *time;
    int wip;
  };
  // ordem keeps counting across both workspaces, so paths are numbered 1 to 10 rather than
  // restarting per workspace.
  int ordem = 0;
  for (auto c :
       std::vector<C>{{"tecnologia", "suporte", "Suporte", nullptr, "#2563eb", "SUP", 12},
                      {"tecnologia", "sistemas", "Sistemas internos", nullptr, "#7c3aed", "SIS", 8},
                      {"tecnologia", "erp", "ERP", "sistemas", "#9333ea", "ERP", 6},
                      {"tecnologia", "dados", "Dados e BI", nullptr, "#0891b2", "DAD", 6},
                      {"tecnologia", "infra", "Infraestrutura", nullptr, "#059669", "INF", 10},
                      {"tecnologia", "legado", "Sistemas legados", "sistemas", "#6b7280", "SIS", 4},
                      {"tecnologia", "triagem-geral", "Triagem geral", nullptr, "#6b7280", "SUP", 20},
                      {"servicos-gerais", "manutencao", "Manutenção", nullptr, "#d97706", nullptr, 10},
                      {"servicos-gerais", "zeladoria", "Zeladoria", nullptr, "#65a30d", nullptr, 10},
                      {"servicos-gerais", "triagem-geral", "Triagem geral", nullptr, "#6b7280", nullptr, 20}}) {
    std::optional<int64_t> pai;
    // A child path finds its parent by slug, so parents must come earlier in the list: erp and
    // legado follow sistemas.
    if (c.pai) pai = id_caminho(b, c.espaco, c.pai);
    std::optional<std::string> time;
    // time_key can repeat: suporte and triagem-geral share SUP, sistemas and legado share SIS; the
    // servicos-gerais paths have none.
    if (c.time) time = c.time;
    b.executar(
        "INSERT INTO caminhos (espaco_id, slug, nome, pai_id, cor, time_key, wip_limite, ordem) "
        "VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
        id_espaco(b, c.espaco), c.slug, c.nome, pai, c.cor, time, c.wip, ++ordem);
  }
  // semear_registros runs once the paths exist and before any type is inserted.
  semear_registros(b);

  struct T {
    const char *espaco, *slug, *nome, *descricao, *icone, *caminho, *nivel;
    bool aprovacao, confidencial;
    const char* form;
  };
  // ordem restarts for types, numbering the eleven types 1 to 11 across both workspaces.
  ordem = 0;
  for (
      auto t : std::vector<T>{
          {"tecnologia", "acesso-sistema", "Acesso a sistema", "Liberar, mudar ou remover acesso a um sistema.",
           "ph-key", "sistemas", "P3", true, false,
           R"({"campos":[{"chave":"sistema","rotulo":"Sistema","tipo":"selecao","obrigatorio":true,"opcoes":["CRM","ERP","BI","E-mail"],"placeholder":""},{"chave":"para_quem","rotulo":"Para quem","tipo":"texto","obrigatorio":true,"opcoes":[],"placeholder":"Nome da pessoa"}]})"},
          {"tecnologia", "equipamento", "Equipamento", "Notebook, monitor, periférico ou celular.", "ph-desktop",
           "suporte", "P3", true, false,
           R"({"campos":[{"chave":"item","rotulo":"Item","tipo":"selecao","obrigatorio":true,"opcoes":["Notebook","Monitor","Teclado e mouse","Celular"],"placeholder":""}]})"},
          {"tecnologia", "problema-sistema", "Problema em sistema", "Algo parou ou está errado em um sistema.",
           "ph-bug", "suporte", "P2", false, false,
           R"({"campos":[{"chave":"sistema","rotulo":"Sistema","tipo":"texto","obrigatorio":true,"opcoes":[],"placeholder":"ERP, CRM, VPN…"}]})"},
          {"tecnologia", "relatorio", "Relatório ou dado", "Um relatório novo, uma extração ou um painel.",
           "ph-chart-bar", "dados", "P3", false, false, R"({"campos":[]})"},
          {"tecnologia", "duvida", "Dúvida sobre ferramenta", "Como fazer algo em um sistema da empresa.",
           "ph-question", "suporte", "P4", false, false, R"({"campos":[]})"},
          {"tecnologia", "novo-software", "Novo software", "Comprar ou assinar uma ferramenta nova.", "ph-package",
           "infra", "P3", true, false, R"({"campos":[]})"},
          {"tecnologia", "incidente-seguranca", "Incidente de segurança", "Suspeita de vazamento, phishing ou invasão.",
           "ph-shield-warning", "infra", "P1", false, true, R"({"campos":[]})"},
          {"tecnologia", "impressora", "Impressora e toner", "Impressora parada, toner ou papel.", "ph-wrench",
           "suporte", "P4", false, false, R"({"campos":[]})"},
          {"servicos-gerais", "manutencao", "Manutenção predial", "Elétrica, hidráulica, ar-condicionado.", "ph-wrench",
           "manutencao", "P3", false, false,
           R"({"campos":[{"chave":"local","rotulo":"Local","tipo":"texto","obrigatorio":true,"opcoes":[],"placeholder":"Andar e sala"}]})"},
          {"servicos-gerais", "limpeza", "Limpeza", "Limpeza extra ou fora do horário.", "ph-broom", "zeladoria", "P4",
           false, false, R"({"campos":[]})"},
          {"servicos-gerais", "mobiliario", "Mobiliário", "Cadeira, mesa ou armário.", "ph-armchair", "manutencao",
           "P4", true, false, R"({"campos":[]})"},
      }) {
    // Each type's default path is resolved in its own workspace, e.g. the manutencao type points
    // at the manutencao path of servicos-gerais; the form JSON is stored as written.
    b.executar(
        "INSERT INTO tipos (espaco_id, slug, nome, descricao, icone, caminho_padrao_id, nivel_padrao, "
        "exige_aprovacao, confidencial, form_schema, ordem) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
        id_espaco(b, t.espaco), t.slug, t.nome, t.descricao, t.icone, id_caminho(b, t.espaco, t.caminho), t.nivel,
        t.aprovacao, t.confidencial, t.form, ++ordem);
  }
  // Extra types are added after the base types and before the approvers and rules.
  semear_tipos_extras(b);

  // Named approvers, besides the requester's sector manager: HR checks who
  // gets access to a system, the technology manager every new software.
  struct A {
    const char *espaco, *tipo, *pessoa;
  };
  // Only two types get named approvers, and both have exige_aprovacao set in the type list above.
  for (auto a : std::vector<A>{{"tecnologia", "acesso-sistema", "otavio.ramos"},
                               {"tecnologia", "novo-software", "fernanda.costa"}})
    b.executar("INSERT INTO tipo_aprovadores (tipo_id, pessoa_id) VALUES (?, ?)", id_tipo(b, a.espaco, a.tipo),
               id_pessoa(b, a.pessoa));

  // Rules come last, after the types, extra types and approvers exist.
  semear_regras(b);
}

}  // namespace servico
