// The registers of the configuration area: request types, paths and routing
// rules, each created, changed, deactivated (types, paths) or deleted (rules)
// and reordered; and the tracker cache the path editor chooses from.
//
// Every request runs in one transaction and a failure rolls back what the
// handler wrote, so a refused reorder or edit never leaves half of itself.
#include "rotas/rotas_admin_registros.hpp"

#include <algorithm>
#include <functional>
#include <map>
#include <regex>
#include <set>
#include <variant>

#include "dominio/cirrano.hpp"
#include "dominio/configuracao.hpp"
#include "dominio/jsonlogic.hpp"
#include "dominio/limites.hpp"
#include "dominio/prazos.hpp"
#include "dominio/roteamento.hpp"
#include "nucleo/util.hpp"
#include "rotas/rotas.hpp"
#include "rotas/rotas_admin.hpp"

namespace servico::registros {

namespace d = servico::dominio;

namespace {

// Ids leave this file as JSON strings, so 42 becomes "42"; an absent id becomes null.
json id_txt(std::optional<int64_t> id) { return id ? json(std::to_string(*id)) : json(nullptr); }
json opc_txt(const std::optional<std::string>& s) { return s ? json(*s) : json(nullptr); }

// Reads a stored JSON list and returns its ids as strings, dropping every entry that
// configuracao::id_de does not accept; the result is empty when no entry qualifies.
json ids_texto(const std::string& lista) {
  json r = json::array();
  for (const auto& v : ler_json(lista, json::array()))
    if (auto id = configuracao::id_de(v)) r.push_back(std::to_string(*id));
  return r;
}

// Keeps only the string entries of a stored JSON list, in their stored order; numbers, objects and
// nulls are dropped.
json lista_texto(const std::string& t) {
  json r = json::array();
  for (const auto& v : ler_json(t, json::array()))
    if (v.is_string()) r.push_back(v.get<std::string>());
  return r;
}

// Counts UTF-8 characters by skipping continuation bytes (those of the form 10xxxxxx), so the
// length limits below are in characters, not bytes: "ação" is 6 bytes but 4 letters.
size_t letras(const std::string& s) {
  return static_cast<size_t>(std::count_if(s.begin(), s.end(), [](char ch) { return (ch & 0xC0) != 0x80; }));
}

}  // namespace

// The fixed choice of type icons: tipo_mudar refuses any icon that is not in this list, and
// tipo_criar starts new types with its first entry.
const json& icones() {
  static const json l = {"ph-file-text", "ph-key",      "ph-desktop",   "ph-bug",
                         "ph-chart-bar", "ph-question", "ph-package",   "ph-shield-warning",
                         "ph-wrench",    "ph-broom",    "ph-armchair",  "ph-truck",
                         "ph-users",     "ph-money",    "ph-briefcase", "ph-lightbulb"};
  return l;
}

// The fixed choice of path colours: caminho_mudar refuses any other value, and caminho_criar gives
// new paths the first entry.
const json& cores() {
  static const json l = {"#2563eb", "#7c3aed", "#9333ea", "#0891b2", "#059669",
                         "#65a30d", "#d97706", "#dc2626", "#db2777", "#6b7280"};
  return l;
}

// SLA policies of one workspace, in their configured order and with ids as text; tipo_criar picks
// the first of this same ordering as a new type's default.
json politicas(Banco& b, int64_t espaco_id) {
  json r = json::array();
  auto q = b.sql("SELECT id, nome FROM politicas_sla WHERE espaco_id = ? ORDER BY ordem, id");
  q.com(espaco_id);
  while (q.passo()) r.push_back({{"id", std::to_string(q.inteiro(0))}, {"nome", q.texto(1)}});
  return r;
}

// Active types first, by position; then the inactive ones.
json tipos(Banco& b, int64_t espaco_id) {
  json r = json::array();
  // The subquery counts every request of the type, whatever its status; "ordem" and "posicao"
  // below both carry the same stored position.
  auto q = b.sql(
      "SELECT t.id, t.slug, t.nome, t.descricao, t.texto, t.icone, t.selo, t.exige_aprovacao, t.aceite_automatico, "
      "t.confidencial, t.caminho_padrao_id, t.nivel_padrao, t.quem_pode_abrir, t.setores_permitidos, t.form_schema, "
      "t.ordem, t.ativo, t.politica_sla_id, (SELECT COUNT(*) FROM pedidos p WHERE p.tipo_id = t.id) "
      "FROM tipos t WHERE t.espaco_id = ? ORDER BY t.ativo DESC, t.ordem, t.id");
  q.com(espaco_id);
  while (q.passo()) {
    r.push_back({{"id", std::to_string(q.inteiro(0))},
                 {"slug", q.texto(1)},
                 {"nome", q.texto(2)},
                 {"descricao", q.texto(3)},
                 {"texto", opc_txt(q.texto_opc(4))},
                 {"icone", q.texto(5)},
                 {"selo", opc_txt(q.texto_opc(6))},
                 {"exigeAprovacao", q.inteiro(7) != 0},
                 {"aceiteAutomatico", q.inteiro(8) != 0},
                 {"confidencial", q.inteiro(9) != 0},
                 {"caminhoPadraoId", id_txt(q.inteiro_opc(10))},
                 {"nivelPadrao", q.texto(11)},
                 {"quemPodeAbrir", q.texto(12)},
                 {"setoresPermitidos", ids_texto(q.texto(13))},
                 {"formSchema", ler_json(q.texto(14), json{{"campos", json::array()}})},
                 {"ordem", q.inteiro(15)},
                 {"posicao", q.inteiro(15)},
                 {"ativo", q.inteiro(16) != 0},
                 {"politicaSlaId", id_txt(q.inteiro_opc(17))},
                 {"pedidos", q.inteiro(18)}});
  }
  return r;
}

namespace {

// Rebuilds the whole type list and picks one entry by its text id, so the record has exactly the
// shape the list gives; null when the id is not in this workspace.
json tipo_registro(Banco& b, int64_t espaco_id, int64_t id) {
  for (auto& t : tipos(b, espaco_id))
    if (t["id"] == std::to_string(id)) return t;
  return nullptr;
}

// Maps each cached record id of one model ("team", "project" or "label") to its parsed data, so
// lookups by the id stored on a path are direct.
std::map<std::string, json> cache_de(Banco& b, int64_t espaco_id, const std::string& modelo) {
  std::map<std::string, json> r;
  auto q = b.sql("SELECT id, dados FROM cirrano_cache WHERE espaco_id = ? AND modelo = ?");
  q.com(espaco_id, modelo);
  while (q.passo()) r[q.texto(0)] = ler_json(q.texto(1), json::object());
  return r;
}

// One path row: the record sent to the client, plus the raw fields the tree is built from. The
// stored parent may be inactive or absent.
struct No {
  json reg;
  int64_t id;
  std::optional<int64_t> pai;  // as stored
  bool ativo;
  int64_t ordem;
};

// Loads every path of the workspace, active or not, ordered by position then id. "profundidade"
// and "nomeCompleto" start as 0 and the bare name; caminhos sets the final values.
std::vector<No> nos_de(Banco& b, int64_t espaco_id) {
  const auto times = cache_de(b, espaco_id, "team");
  std::vector<No> todos;
  // The subquery counts only requests in the four open statuses, so closed work does not show as
  // load on a path.
  auto q = b.sql(
      "SELECT c.id, c.slug, c.nome, c.pai_id, c.cor, c.time_key, c.wip_limite, c.ordem_gerenciada, c.ordem, c.ativo, "
      "(SELECT COUNT(*) FROM pedidos p WHERE p.caminho_id = c.id AND p.status IN "
      "('triagem', 'fila', 'atendimento', 'aguardando')), c.triagem_geral, c.estado_entrada, c.labels, "
      "c.cirrano_team_id, c.cirrano_project_id, c.cirrano_label_ids FROM caminhos c WHERE c.espaco_id = ? "
      "ORDER BY c.ordem, c.id");
  q.com(espaco_id);
  while (q.passo()) {
    const auto team = q.texto_opc(14);
    // The team key starts as the stored time_key and is replaced by the cache's "key" when the
    // team is cached with a string key; "timeKey" below keeps the stored value either way.
    json chave = opc_txt(q.texto_opc(5));
    if (team) {
      auto it = times.find(*team);
      if (it != times.end() && it->second.contains("key") && it->second["key"].is_string())
        chave = it->second["key"].get<std::string>();
    }
    json reg = {{"id", std::to_string(q.inteiro(0))},
                {"slug", q.texto(1)},
                {"nome", q.texto(2)},
                {"nomeCompleto", q.texto(2)},
                {"paiId", id_txt(q.inteiro_opc(3))},
                {"profundidade", 0},
                {"cor", q.texto(4)},
                {"timeKey", opc_txt(q.texto_opc(5))},
                {"limiteWip", q.inteiro_opc(6) ? json(*q.inteiro_opc(6)) : json(nullptr)},
                {"ordemGerenciada", q.inteiro(7) != 0},
                {"ordem", q.inteiro(8)},
                {"ativo", q.inteiro(9) != 0},
                {"pedidosAbertos", q.inteiro(10)},
                {"triagemGeral", q.inteiro(11) != 0},
                {"estadoEntrada", q.texto(12)},
                {"labels", lista_texto(q.texto(13))},
                {"cirrano",
                 {{"teamId", opc_txt(team)},
                  {"teamKey", chave},
                  {"projectId", opc_txt(q.texto_opc(15))},
                  {"labelIds", lista_texto(q.texto(16))}}}};
    // The raw parent, flag and position are kept apart from reg, whose "paiId" is only text.
    todos.push_back({reg, q.inteiro(0), q.inteiro_opc(3), q.inteiro(9) != 0, q.inteiro(8)});
  }
  return todos;
}

// The parent a path hangs from in the tree: its stored parent when that one is
// active, else the root (deactivating a path lifts its children, so this only
// guards data written some other way).
std::optional<int64_t> pai_efetivo(const std::vector<No>& nos, const No& n) {
  // A path with no stored parent, or whose parent is missing from the list (line below the loop),
  // hangs at the root.
  if (!n.pai) return std::nullopt;
  for (const auto& x : nos)
    if (x.id == *n.pai) return x.ativo ? n.pai : std::nullopt;
  return std::nullopt;
}

}  // namespace

// Builds three views of the paths: full names along the parent chain, a tree of active paths from
// the root, the same active paths flattened in pre-order, and the inactive ones as a flat list.
Caminhos caminhos(Banco& b, int64_t espaco_id) {
  auto nos = nos_de(b, espaco_id);
  // Full names follow the stored parents, active or not.
  std::map<int64_t, const No*> por_id;
  // The pointers stay valid because nos is not resized after this point.
  for (const auto& n : nos) por_id[n.id] = &n;
  for (auto& n : nos) {
    std::string completo = n.reg["nome"].get<std::string>();
    // An active path starts from its effective parent and an inactive one from its stored parent;
    // farther ancestors are then followed by their stored parent.
    auto pai = n.ativo ? pai_efetivo(nos, n) : n.pai;
    // The guard stops after 32 ancestors, so a parent cycle in stored data cannot loop forever;
    // for example, Wi-Fi under Redes under TI becomes "TI › Redes › Wi-Fi".
    for (int guarda = 0; pai && guarda < 32; ++guarda) {
      auto it = por_id.find(*pai);
      if (it == por_id.end()) break;
      completo = it->second->reg["nome"].get<std::string>() + " › " + completo;
      pai = it->second->pai;
    }
    n.reg["nomeCompleto"] = completo;
  }
  Caminhos r;
  // Each call scans every node for the children of one parent, in list order. A node is appended
  // to ativos before its children are descended, so ativos comes out in pre-order: with A, B under
  // A, then C, it reads A, B, C.
  std::function<json(std::optional<int64_t>, int)> descer = [&](std::optional<int64_t> pai, int prof) {
    json nivel = json::array();
    for (auto& n : nos) {
      if (!n.ativo || pai_efetivo(nos, n) != pai) continue;
      json reg = n.reg;
      reg["profundidade"] = prof;
      // The sent parent is the effective one, so an active path whose stored parent is inactive
      // shows a null paiId here.
      reg["paiId"] = id_txt(pai);
      r.ativos.push_back(reg);
      // Only the tree node gets "filhos"; the ativos entry stays flat.
      json no = reg;
      no["filhos"] = descer(n.id, prof + 1);
      nivel.push_back(no);
    }
    return nivel;
  };
  r.arvore = descer(std::nullopt, 0);
  // Inactive paths keep their stored paiId and depth 0, and appear in the order of nos.
  for (auto& n : nos)
    if (!n.ativo) r.inativos.push_back(n.reg);
  return r;
}

namespace {

// Looks for one path in both the active and inactive lists, so a record can still be returned
// right after the path was deactivated; null when it is not in this workspace.
json caminho_registro(Banco& b, int64_t espaco_id, int64_t id) {
  auto c = caminhos(b, espaco_id);
  for (auto* l : {&c.ativos, &c.inativos})
    for (auto& x : *l)
      if (x["id"] == std::to_string(id)) return x;
  return nullptr;
}

// Extends the base vocabulary with the slug and name of each type, active or not, and the label of
// each form field under "campos.<chave>". When two types share a key, the first label seen is
// kept.
d::Vocabulario vocabulario(Banco& b, int64_t espaco_id) {
  auto v = d::Vocabulario::base();
  for (const auto& t : tipos(b, espaco_id)) {
    v.valores["tipo"][t["slug"].get<std::string>()] = t["nome"].get<std::string>();
    // A form without "campos", or whose "campos" is not a list, adds no labels.
    const auto& campos = t["formSchema"].contains("campos") ? t["formSchema"]["campos"] : json::array();
    if (!campos.is_array()) continue;
    for (const auto& f : campos) {
      if (!f.is_object() || !f.contains("chave") || !f["chave"].is_string()) continue;
      const std::string var = "campos." + f["chave"].get<std::string>();
      if (!v.rotulos.count(var) && f.contains("rotulo") && f["rotulo"].is_string())
        v.rotulos[var] = f["rotulo"].get<std::string>();
    }
  }
  return v;
}

// The part of a path that a rule shows: colour, name and full name; null when there is no path
// record.
json resumo_caminho(const json& c) {
  if (!c.is_object()) return nullptr;
  return {{"cor", c["cor"]}, {"nome", c["nome"]}, {"nomeCompleto", c["nomeCompleto"]}};
}

}  // namespace

// Lists rules with the fixed ("senão") rule last, because fixa sorts 0 before 1. Each rule carries
// its condition converted by condicaoJsonLogic, a description built from the vocabulary, and a
// summary of its target path, looked up among active and inactive paths alike.
json regras(Banco& b, int64_t espaco_id) {
  const auto voc = vocabulario(b, espaco_id);
  const auto cams = caminhos(b, espaco_id);
  std::map<std::string, json> por_id;
  for (const auto* l : {&cams.ativos, &cams.inativos})
    for (const auto& x : *l) por_id[x["id"].get<std::string>()] = x;
  json r = json::array();
  auto q = b.sql(
      "SELECT id, nome, condicao, caminho_id, ordem, ativa, labels, prioridade_minima, prioridade_maxima, "
      "exige_aprovacao, aceite_automatico, fixa FROM regras WHERE espaco_id = ? ORDER BY fixa, ordem, id");
  q.com(espaco_id);
  while (q.passo()) {
    const bool fixa = q.inteiro(11) != 0;
    const auto quando = d::condicaoJsonLogic(ler_json(q.texto(2), json::object()));
    const json cam = id_txt(q.inteiro_opc(3));
    json resumo = nullptr;
    // A target path that is not found in either list leaves "caminho" as null while "caminhoId"
    // still shows the stored id.
    if (cam.is_string() && por_id.count(cam.get<std::string>()))
      resumo = resumo_caminho(por_id[cam.get<std::string>()]);
    // For the fixed rule, the condition is sent as an empty object with a fixed description. The
    // approval flags come out as true or null, never false, because a stored 0 and a NULL both
    // become null.
    r.push_back(
        {{"id", std::to_string(q.inteiro(0))},
         {"nome", q.texto(1)},
         {"ordem", q.inteiro(4)},
         {"quando", fixa ? json::object() : quando},
         {"descricao", fixa ? std::string("o que nenhuma outra regra pegou") : d::descreverCondicao(quando, voc)},
         {"caminhoId", cam},
         {"caminho", resumo},
         {"labels", lista_texto(q.texto(6))},
         {"prioridadeMinima", opc_txt(q.texto_opc(7))},
         {"prioridadeMaxima", opc_txt(q.texto_opc(8))},
         {"exigeAprovacao", q.inteiro_opc(9).value_or(0) ? json(true) : json(nullptr)},
         {"aceiteAutomatico", q.inteiro_opc(10).value_or(0) ? json(true) : json(nullptr)},
         {"fixa", fixa},
         {"ativa", q.inteiro(5) != 0}});
  }
  return r;
}

namespace {

// Like tipo_registro: the full rule list is rebuilt and one entry is picked by its text id.
json regra_registro(Banco& b, int64_t espaco_id, int64_t id) {
  for (auto& x : regras(b, espaco_id))
    if (x["id"] == std::to_string(id)) return x;
  return nullptr;
}

// ---- shared checks ----

// The `:id` of the request path, when it names a row of `tabela` in the
// workspace in view; nothing otherwise (someone else's ids are not found).
std::optional<int64_t> id_do_espaco(Contexto& c, const std::string& tabela) {
  // The table name is joined into the SQL as given; the callers in registrar pass only the
  // literals "tipos", "caminhos" and "regras". An id that does not parse, or a row belonging to
  // another workspace, both give nothing.
  auto id = configuracao::id_de_texto(c.param("id"));
  if (!id || !c.banco.um_inteiro("SELECT 1 FROM " + tabela + " WHERE id = ? AND espaco_id = ?", *id, c.espaco().id))
    return std::nullopt;
  return id;
}

// True only for a path that exists in this workspace and is active.
bool caminho_ativo(Banco& b, int64_t espaco_id, int64_t id) {
  return b.um_inteiro("SELECT 1 FROM caminhos WHERE id = ? AND espaco_id = ? AND ativo = 1", id, espaco_id).has_value();
}

// A path id from a body value: null or empty text is none.
bool id_ou_nulo(const json& v, std::optional<int64_t>& saida) {
  // Whitespace-only text counts as none, the same as null.
  if (v.is_null() || (v.is_string() && aparar(v.get<std::string>()).empty())) {
    saida.reset();
    return true;
  }
  auto id = configuracao::id_de(v);
  // On a refused value, saida is left as it was and the caller answers with an error.
  if (!id) return false;
  saida = id;
  return true;
}

// A list of short texts: trimmed, none empty, each once.
std::optional<json> lista_de_textos(const json& v, size_t max) {
  // The max applies to the count of entries sent, before duplicates are removed.
  if (!v.is_array() || v.size() > max) return std::nullopt;
  json r = json::array();
  for (const auto& x : v) {
    if (!x.is_string()) return std::nullopt;
    const std::string t = aparar(x.get<std::string>());
    // Each entry is trimmed and must hold between 1 and 60 characters; any non-string entry
    // refuses the whole list.
    if (t.empty() || letras(t) > 60) return std::nullopt;
    // Duplicates after trimming are dropped silently, and the first occurrence keeps its place:
    // ["a", " a ", "b"] becomes ["a", "b"].
    if (std::find(r.begin(), r.end(), t) == r.end()) r.push_back(t);
  }
  return r;
}

// The ids of a reorder body, or nothing when the body is not a list of ids
// each given once.
std::optional<std::vector<int64_t>> ids_do_corpo(const json& corpo) {
  // The body must be an object whose "ids" is an array; an empty array passes here and is then
  // compared with the stored set.
  if (!corpo.is_object() || !corpo.contains("ids") || !corpo["ids"].is_array()) return std::nullopt;
  std::vector<int64_t> r;
  std::set<int64_t> vistos;
  for (const auto& x : corpo["ids"]) {
    auto id = configuracao::id_de(x);
    // A repeated id refuses the whole body, so the set comparison later also proves that the count
    // matches.
    if (!id || !vistos.insert(*id).second) return std::nullopt;
    r.push_back(*id);
  }
  return r;
}

// Runs a query that takes exactly one parameter, the workspace id, and collects its first column.
std::vector<int64_t> ids_sql(Banco& b, const std::string& sql, int64_t espaco_id) {
  std::vector<int64_t> r;
  auto q = b.sql(sql);
  q.com(espaco_id);
  while (q.passo()) r.push_back(q.inteiro(0));
  return r;
}

// Takes its arguments by value so it can sort them without touching the callers' order; equal
// sorted vectors mean the same ids with the same counts.
bool mesmo_conjunto(std::vector<int64_t> a, std::vector<int64_t> b) {
  std::sort(a.begin(), a.end());
  std::sort(b.begin(), b.end());
  return a == b;
}

// Tries the base, then base-2, base-3 and so on, without ever using a "-1" suffix: if novo-tipo
// and novo-tipo-2 exist, the result is novo-tipo-3.
std::string slug_livre(Banco& b, const std::string& tabela, int64_t espaco_id, const std::string& base) {
  for (int n = 1;; ++n) {
    const std::string s = n == 1 ? base : base + "-" + std::to_string(n);
    if (!b.um_inteiro("SELECT 1 FROM " + tabela + " WHERE espaco_id = ? AND slug = ?", espaco_id, s)) return s;
  }
}

// Renumbers the active types 1..n and keeps their relative order; inactive types keep whatever
// position they had.
void numerar_tipos(Banco& b, int64_t espaco_id) {
  auto ids = ids_sql(b, "SELECT id FROM tipos WHERE espaco_id = ? AND ativo = 1 ORDER BY ordem, id", espaco_id);
  for (size_t i = 0; i < ids.size(); ++i)
    b.executar("UPDATE tipos SET ordem = ? WHERE id = ?", static_cast<int64_t>(i + 1), ids[i]);
}

// Renumbers every rule, fixed one included; since fixa sorts last, the "senão" rule always ends
// with position n.
void numerar_regras(Banco& b, int64_t espaco_id) {
  auto ids = ids_sql(b, "SELECT id FROM regras WHERE espaco_id = ? ORDER BY fixa, ordem, id", espaco_id);
  for (size_t i = 0; i < ids.size(); ++i)
    b.executar("UPDATE regras SET ordem = ? WHERE id = ?", static_cast<int64_t>(i + 1), ids[i]);
}

// Positions of the active paths follow the tree's pre-order: 1, 2, 3, …
void numerar_caminhos(Banco& b, int64_t espaco_id) {
  // The active paths are numbered in tree pre-order, and the inactive ones continue from there:
  // with 3 active and 2 inactive paths, the positions are 1–3 and then 4–5.
  auto c = caminhos(b, espaco_id);
  int64_t i = 0;
  for (const auto& x : c.ativos)
    b.executar("UPDATE caminhos SET ordem = ? WHERE id = ?", ++i,
               static_cast<int64_t>(std::stoll(x["id"].get<std::string>())));
  for (const auto& x : c.inativos)
    b.executar("UPDATE caminhos SET ordem = ? WHERE id = ?", ++i,
               static_cast<int64_t>(std::stoll(x["id"].get<std::string>())));
}

// ---- request types ----

const std::set<std::string>& tipos_de_campo() {
  // The only field types a form may use.
  static const std::set<std::string> t = {"texto", "selecao", "texto_longo", "numero", "data"};
  return t;
}

// The short form as it is stored, or the reason it is refused.
std::variant<json, std::string> validar_form(const json& f) {
  // Anything that is not an object with a "campos" list is refused before any field is looked at.
  if (!f.is_object() || !f.contains("campos") || !f["campos"].is_array())
    return std::string("O formulário precisa de uma lista de campos.");
  // A key starts with a lowercase letter followed by up to 39 of [a-z0-9_], so it has 1 to 40
  // characters.
  static const std::regex chave_ok("^[a-z][a-z0-9_]{0,39}$");
  if (f["campos"].size() > 40) return std::string("O formulário pode ter até 40 campos.");
  json campos = json::array();
  std::set<std::string> chaves;
  for (const auto& x : f["campos"]) {
    if (!x.is_object()) return std::string("Cada campo do formulário é um objeto.");
    // A missing or non-string key becomes "", which the pattern refuses.
    const std::string chave = x.contains("chave") && x["chave"].is_string() ? x["chave"].get<std::string>() : "";
    if (!std::regex_match(chave, chave_ok))
      return std::string(
          "A chave de um campo usa letras minúsculas, números e _, começa com letra e tem até 40 caracteres.");
    // Keys must be unique within the form; the first repeat is named in the message.
    if (!chaves.insert(chave).second) return "Dois campos com a chave " + chave + ".";
    const std::string rotulo =
        x.contains("rotulo") && x["rotulo"].is_string() ? aparar(x["rotulo"].get<std::string>()) : "";
    if (rotulo.empty()) return std::string("Dê um nome a cada campo do formulário.");
    if (letras(rotulo) > 120) return std::string("O nome de um campo pode ter até 120 caracteres.");
    const std::string tipo = x.contains("tipo") && x["tipo"].is_string() ? x["tipo"].get<std::string>() : "";
    if (!tipos_de_campo().count(tipo)) return "Tipo de campo desconhecido em \"" + rotulo + "\".";
    bool obrig = false;
    if (x.contains("obrigatorio")) {
      if (!x["obrigatorio"].is_boolean()) return std::string("Use verdadeiro ou falso em obrigatorio.");
      obrig = x["obrigatorio"].get<bool>();
    }
    json opcoes = json::array();
    // Options are optional for every type. A null value counts as absent, and a given list may
    // hold up to 100 entries of up to 60 characters each, with duplicates dropped.
    if (x.contains("opcoes") && !x["opcoes"].is_null()) {
      auto l = lista_de_textos(x["opcoes"], 100);
      if (!l) return "As opções de \"" + rotulo + "\" precisam ser textos.";
      opcoes = *l;
    }
    // A selection field needs at least one option; the other types keep any options they are sent.
    if (tipo == "selecao" && opcoes.empty()) return "Escreva ao menos uma opção em \"" + rotulo + "\".";
    std::string ph;
    // The placeholder is not trimmed, and its limit is 120 characters.
    if (x.contains("placeholder") && !x["placeholder"].is_null()) {
      if (!x["placeholder"].is_string()) return std::string("A dica de um campo é um texto.");
      ph = x["placeholder"].get<std::string>();
      if (letras(ph) > 120) return std::string("A dica de um campo pode ter até 120 caracteres.");
    }
    // Each stored field always has all six keys, with false, [] and "" standing in for values the
    // client left out.
    campos.push_back({{"chave", chave},
                      {"rotulo", rotulo},
                      {"tipo", tipo},
                      {"obrigatorio", obrig},
                      {"opcoes", opcoes},
                      {"placeholder", ph}});
  }
  return json{{"campos", campos}};
}

// Creates a placeholder type placed after the last active one: with active positions 1..3 it gets
// 4. It takes the workspace's first SLA policy, or none when the workspace has no policy, and
// answers 201 with the full record.
Resposta tipo_criar(Contexto&, Banco& b, int64_t e) {
  const int64_t ordem =
      b.um_inteiro("SELECT COALESCE(MAX(ordem), 0) + 1 FROM tipos WHERE espaco_id = ? AND ativo = 1", e).value_or(1);
  auto politica = b.um_inteiro("SELECT id FROM politicas_sla WHERE espaco_id = ? ORDER BY ordem, id LIMIT 1", e);
  b.executar(
      "INSERT INTO tipos (espaco_id, slug, nome, descricao, icone, ordem, politica_sla_id) VALUES (?, ?, ?, '', ?, ?, "
      "?)",
      e, slug_livre(b, "tipos", e, "novo-tipo"), std::string("Novo tipo"), std::string("ph-file-text"), ordem,
      politica);
  return ok(tipo_registro(b, e, b.ultimo_id()), 201);
}

void reativar_tipo(Banco& b, int64_t e, int64_t id) {
  // Already active, or missing: nothing changes.
  if (b.um_inteiro("SELECT ativo FROM tipos WHERE id = ?", id).value_or(0)) return;
  // A reactivated type goes after the last active one; because numerar_tipos keeps the actives at
  // 1..n, the sequence stays gap-free.
  const int64_t ordem =
      b.um_inteiro("SELECT COALESCE(MAX(ordem), 0) + 1 FROM tipos WHERE espaco_id = ? AND ativo = 1", e).value_or(1);
  b.executar("UPDATE tipos SET ativo = 1, ordem = ? WHERE id = ?", ordem, id);
}

void desativar_tipo(Banco& b, int64_t e, int64_t id) {
  b.executar("UPDATE tipos SET ativo = 0 WHERE id = ?", id);
  // Renumbering closes the gap the type leaves among the active ones.
  numerar_tipos(b, e);
}

// Body keys are applied one by one as they are read, each written at once. The first invalid or
// unknown key returns an error, and the request's transaction undoes what earlier keys wrote.
Resposta tipo_mudar(Contexto& c, Banco& b, int64_t e, int64_t id) {
  if (!c.corpo.is_object() || c.corpo.empty()) return invalido("Nada para mudar.");
  for (auto it = c.corpo.begin(); it != c.corpo.end(); ++it) {
    const std::string k = it.key();
    const json& v = it.value();
    if (k == "nome") {
      const std::string n = v.is_string() ? aparar(v.get<std::string>()) : "";
      if (n.empty()) return invalido("Dê um nome ao tipo de pedido.");
      if (letras(n) > 80) return invalido("O nome do tipo pode ter até 80 caracteres.");
      b.executar("UPDATE tipos SET nome = ? WHERE id = ?", n, id);
    } else if (k == "descricao") {
      if (!v.is_string()) return invalido("A descrição é um texto.");
      const std::string t = aparar(v.get<std::string>());
      if (letras(t) > 200) return invalido("A descrição curta pode ter até 200 caracteres.");
      b.executar("UPDATE tipos SET descricao = ? WHERE id = ?", t, id);
    } else if (k == "icone") {
      if (!v.is_string() || std::find(icones().begin(), icones().end(), v) == icones().end())
        return invalido("Escolha um ícone da lista.");
      b.executar("UPDATE tipos SET icone = ? WHERE id = ?", v.get<std::string>(), id);
    } else if (k == "exigeAprovacao" || k == "aceiteAutomatico" || k == "confidencial") {
      if (!v.is_boolean()) return invalido("Use verdadeiro ou falso em " + k + ".");
      // The column comes only from these three literals, never from the body text.
      const std::string col = k == "exigeAprovacao"     ? "exige_aprovacao"
                              : k == "aceiteAutomatico" ? "aceite_automatico"
                                                        : "confidencial";
      b.executar("UPDATE tipos SET " + col + " = ? WHERE id = ?", v.get<bool>(), id);
    } else if (k == "caminhoPadraoId") {
      std::optional<int64_t> cam;
      // Null or empty clears the default path; any other value must be an active path of this
      // workspace.
      if (!id_ou_nulo(v, cam) || (cam && !caminho_ativo(b, e, *cam)))
        return invalido("Escolha um caminho ativo deste espaço.");
      b.executar("UPDATE tipos SET caminho_padrao_id = ? WHERE id = ?", cam, id);
    } else if (k == "politicaSlaId") {
      std::optional<int64_t> pol;
      // A policy must belong to this workspace; null or empty text clears it.
      if (!id_ou_nulo(v, pol) ||
          (pol && !b.um_inteiro("SELECT 1 FROM politicas_sla WHERE id = ? AND espaco_id = ?", *pol, e)))
        return invalido("Escolha uma política de SLA deste espaço.");
      b.executar("UPDATE tipos SET politica_sla_id = ? WHERE id = ?", pol, id);
    } else if (k == "quemPodeAbrir") {
      const std::string s = v.is_string() ? v.get<std::string>() : "";
      if (s != "todos" && s != "gestores" && s != "setores")
        return invalido("Quem pode abrir precisa ser todos, gestores ou setores.");
      b.executar("UPDATE tipos SET quem_pode_abrir = ? WHERE id = ?", s, id);
    } else if (k == "setoresPermitidos") {
      if (!v.is_array()) return invalido("Envie a lista de setores.");
      json lista = json::array();
      for (const auto& x : v) {
        auto s = configuracao::id_de(x);
        if (!s || !b.um_inteiro("SELECT 1 FROM setores WHERE id = ?", *s)) return invalido("Escolha setores da lista.");
        // Repeated sectors are stored once, as a JSON array of numbers.
        if (std::find(lista.begin(), lista.end(), *s) == lista.end()) lista.push_back(*s);
      }
      b.executar("UPDATE tipos SET setores_permitidos = ? WHERE id = ?", lista.dump(), id);
    } else if (k == "formSchema") {
      auto f = validar_form(v);
      if (auto* m = std::get_if<std::string>(&f)) return invalido(*m);
      b.executar("UPDATE tipos SET form_schema = ? WHERE id = ?", std::get<json>(f).dump(), id);
    } else if (k == "ativo") {
      if (!v.is_boolean()) return invalido("Use verdadeiro ou falso em ativo.");
      // Reactivation and deactivation go through the same helpers as the DELETE route, so
      // positions are renumbered in the same way.
      if (v.get<bool>())
        reativar_tipo(b, e, id);
      else
        desativar_tipo(b, e, id);
    } else {
      return invalido("Campo desconhecido: " + k + ".");
    }
  }
  // This check runs against the stored row after every key has been applied, so one body may set
  // quemPodeAbrir to "setores" and the sector list in either order; "setores" with an empty list
  // is refused and the transaction rolls back.
  auto q = b.sql("SELECT quem_pode_abrir, setores_permitidos FROM tipos WHERE id = ?");
  q.com(id);
  if (q.passo() && q.texto(0) == "setores" && ids_texto(q.texto(1)).empty())
    return invalido("Escolha ao menos um setor que pode abrir.");
  return ok(tipo_registro(b, e, id));
}

// The DELETE route only deactivates, so existing requests keep their type.
Resposta tipo_desativar(Contexto&, Banco& b, int64_t e, int64_t id) {
  desativar_tipo(b, e, id);
  return ok({{"id", std::to_string(id)}, {"ativo", false}});
}

Resposta tipo_reordenar(Contexto& c, Banco& b, int64_t e) {
  auto ids = ids_do_corpo(c.corpo);
  if (!ids) return invalido("Envie a lista de ids dos tipos, cada um uma vez.");
  // The body must hold exactly the active types, no more and no fewer, which prevents a stale page
  // from dropping or reviving types.
  if (!mesmo_conjunto(*ids, ids_sql(b, "SELECT id FROM tipos WHERE espaco_id = ? AND ativo = 1", e)))
    return invalido("A ordem enviada não traz exatamente os tipos ativos deste espaço; recarregue e tente de novo.");
  // Positions follow the body order, starting at 1; the answer lists only the active types, in
  // their new order.
  for (size_t i = 0; i < ids->size(); ++i)
    b.executar("UPDATE tipos SET ordem = ? WHERE id = ?", static_cast<int64_t>(i + 1), (*ids)[i]);
  json r = json::array();
  for (auto& t : tipos(b, e))
    if (t["ativo"].get<bool>()) r.push_back(t);
  return ok(r);
}

// ---- paths ----

Resposta caminho_criar(Contexto&, Banco& b, int64_t e) {
  // The new path gets a position past every path, inactive ones included, and no parent; after
  // numerar_caminhos this places it last among the active paths.
  const int64_t ordem =
      b.um_inteiro("SELECT COALESCE(MAX(ordem), 0) + 1 FROM caminhos WHERE espaco_id = ?", e).value_or(1);
  // New paths start with WIP limit 10 and managed ordering on.
  b.executar(
      "INSERT INTO caminhos (espaco_id, slug, nome, cor, wip_limite, ordem, ordem_gerenciada) VALUES (?, ?, ?, ?, 10, "
      "?, 1)",
      e, slug_livre(b, "caminhos", e, "novo-caminho"), std::string("Novo caminho"), cores()[0].get<std::string>(),
      ordem);
  const int64_t id = b.ultimo_id();
  numerar_caminhos(b, e);
  return ok(caminho_registro(b, e, id), 201);
}

// Is false for a path that does not exist.
bool triagem_geral(Banco& b, int64_t id) {
  return b.um_inteiro("SELECT triagem_geral FROM caminhos WHERE id = ?", id).value_or(0) != 0;
}

// Deactivating lifts the path's children to its own parent, so no active path
// hangs from an inactive one; rules and types keep pointing to it, and routing
// sends what would go there to the general triage.
void desativar_caminho(Banco& b, int64_t e, int64_t id) {
  // The parent is read before anything changes, so children can be moved up to it; when the path
  // is at the root, its children become roots.
  auto pai = b.um_inteiro("SELECT pai_id FROM caminhos WHERE id = ?", id);
  // Only active children move: under A › B › C, deactivating B gives C the parent A, while
  // inactive children of B still point to B.
  b.executar("UPDATE caminhos SET pai_id = ? WHERE pai_id = ? AND ativo = 1", pai, id);
  b.executar("UPDATE caminhos SET ativo = 0 WHERE id = ?", id);
  numerar_caminhos(b, e);
}

void reativar_caminho(Banco& b, int64_t e, int64_t id) {
  // Already active, or missing: nothing changes.
  if (b.um_inteiro("SELECT ativo FROM caminhos WHERE id = ?", id).value_or(0)) return;
  auto pai = b.um_inteiro("SELECT pai_id FROM caminhos WHERE id = ?", id);
  // When the stored parent is no longer active, the path comes back at the root.
  if (pai && !caminho_ativo(b, e, *pai)) pai.reset();
  // Giving the path the highest position makes it the last of its siblings once the positions are
  // renumbered.
  const int64_t ordem =
      b.um_inteiro("SELECT COALESCE(MAX(ordem), 0) + 1 FROM caminhos WHERE espaco_id = ?", e).value_or(1);
  b.executar("UPDATE caminhos SET ativo = 1, pai_id = ?, ordem = ? WHERE id = ?", pai, ordem, id);
  numerar_caminhos(b, e);
}

// Follows the same pattern as tipo_mudar: keys are applied in body order, each written
// immediately, and the first refused key ends the request, whose writes are then rolled back.
Resposta caminho_mudar(Contexto& c, Banco& b, int64_t e, int64_t id) {
  if (!c.corpo.is_object() || c.corpo.empty()) return invalido("Nada para mudar.");
  for (auto it = c.corpo.begin(); it != c.corpo.end(); ++it) {
    const std::string k = it.key();
    const json& v = it.value();
    if (k == "nome") {
      const std::string n = v.is_string() ? aparar(v.get<std::string>()) : "";
      if (n.empty()) return invalido("Dê um nome ao caminho.");
      if (letras(n) > 80) return invalido("O nome do caminho pode ter até 80 caracteres.");
      b.executar("UPDATE caminhos SET nome = ? WHERE id = ?", n, id);
    } else if (k == "cor") {
      if (!v.is_string() || std::find(cores().begin(), cores().end(), v) == cores().end())
        return invalido("Escolha uma cor da lista.");
      b.executar("UPDATE caminhos SET cor = ? WHERE id = ?", v.get<std::string>(), id);
    } else if (k == "paiId") {
      std::optional<int64_t> pai;
      if (!id_ou_nulo(v, pai) || (pai && !caminho_ativo(b, e, *pai)))
        return invalido("Escolha um caminho ativo deste espaço.");
      // The general triage path must stay at the root, though it can still be moved back to the
      // root.
      if (pai && triagem_geral(b, id)) return invalido("A triagem geral fica na raiz.");
      // No cycle: the new parent may not be the path or one of its descendants.
      for (auto a = pai; a; a = b.um_inteiro("SELECT pai_id FROM caminhos WHERE id = ?", *a))
        if (*a == id) return invalido("Um caminho não pode ficar dentro dele mesmo nem de um sub-caminho seu.");
      // A moved path gets the highest position, so after renumbering it ends last among its new
      // siblings.
      const int64_t ordem =
          b.um_inteiro("SELECT COALESCE(MAX(ordem), 0) + 1 FROM caminhos WHERE espaco_id = ?", e).value_or(1);
      b.executar("UPDATE caminhos SET pai_id = ?, ordem = ? WHERE id = ?", pai, ordem, id);
      numerar_caminhos(b, e);
    } else if (k == "limiteWip") {
      // Integers pass, and so do floats with no fractional part: 3 and 3.0 are accepted, 3.5 is
      // refused.
      const bool inteiro =
          v.is_number_integer() ||
          (v.is_number_float() && v.get<double>() == static_cast<double>(static_cast<int64_t>(v.get<double>())));
      if (!inteiro || v.get<double>() < 1 || v.get<double>() > 50) return invalido("O limite de WIP vai de 1 a 50.");
      b.executar("UPDATE caminhos SET wip_limite = ? WHERE id = ?", static_cast<int64_t>(v.get<double>()), id);
    } else if (k == "ordemGerenciada") {
      if (!v.is_boolean()) return invalido("Use verdadeiro ou falso em ordemGerenciada.");
      b.executar("UPDATE caminhos SET ordem_gerenciada = ? WHERE id = ?", v.get<bool>(), id);
    } else if (k == "estadoEntrada") {
      const std::string s = v.is_string() ? v.get<std::string>() : "";
      if (s != "triage" && s != "backlog") return invalido("O estado de entrada é triage ou backlog.");
      b.executar("UPDATE caminhos SET estado_entrada = ? WHERE id = ?", s, id);
    } else if (k == "labels") {
      auto l = lista_de_textos(v, 20);
      if (!l) return invalido("As labels são uma lista de até 20 textos.");
      b.executar("UPDATE caminhos SET labels = ? WHERE id = ?", l->dump(), id);
    } else if (k == "cirranoTeamId") {
      // Clearing the team also clears the stored team key.
      if (v.is_null() || (v.is_string() && v.get<std::string>().empty())) {
        b.executar("UPDATE caminhos SET cirrano_team_id = NULL, time_key = NULL WHERE id = ?", id);
      } else {
        // The team must be present in the cache; its key is copied only when the cache holds it as
        // a string, and is otherwise stored as NULL.
        const auto times = cache_de(b, e, "team");
        auto t = v.is_string() ? times.find(v.get<std::string>()) : times.end();
        if (t == times.end()) return invalido("Escolha um time do cache do Cirrano.");
        std::optional<std::string> chave;
        if (t->second.contains("key") && t->second["key"].is_string()) chave = t->second["key"].get<std::string>();
        b.executar("UPDATE caminhos SET cirrano_team_id = ?, time_key = ? WHERE id = ?", t->first, chave, id);
      }
    } else if (k == "cirranoProjectId") {
      // Null or empty text clears the project; any other value must be a project id in the cache.
      if (v.is_null() || (v.is_string() && v.get<std::string>().empty())) {
        b.executar("UPDATE caminhos SET cirrano_project_id = NULL WHERE id = ?", id);
      } else {
        const auto projetos = cache_de(b, e, "project");
        if (!v.is_string() || !projetos.count(v.get<std::string>()))
          return invalido("Escolha um projeto do cache do Cirrano.");
        b.executar("UPDATE caminhos SET cirrano_project_id = ? WHERE id = ?", v.get<std::string>(), id);
      }
    } else if (k == "ativo") {
      if (!v.is_boolean()) return invalido("Use verdadeiro ou falso em ativo.");
      if (v.get<bool>())
        reativar_caminho(b, e, id);
      else if (triagem_geral(b, id))
        return falha(409, "CONFLICT", "A triagem geral recebe o que nenhuma regra pegou e não pode ser desativada.");
      else
        desativar_caminho(b, e, id);
    } else {
      return invalido("Campo desconhecido: " + k + ".");
    }
  }
  return ok(caminho_registro(b, e, id));
}

Resposta caminho_desativar(Contexto&, Banco& b, int64_t e, int64_t id) {
  // The general triage is refused here as well, with the same 409 as in caminho_mudar.
  if (triagem_geral(b, id))
    return falha(409, "CONFLICT", "A triagem geral recebe o que nenhuma regra pegou e não pode ser desativada.");
  desativar_caminho(b, e, id);
  return ok({{"id", std::to_string(id)}, {"ativo", false}});
}

// The list must hold every active path once, in a pre-order of the tree as it
// stands: each path right after its parent's earlier descendants, so only the
// order among siblings can change.
Resposta caminho_reordenar(Contexto& c, Banco& b, int64_t e) {
  auto ids = ids_do_corpo(c.corpo);
  if (!ids) return invalido("Envie a lista de ids dos caminhos, cada um uma vez.");
  // The tree is checked against effective parents, the same ones caminhos uses to build the tree
  // the client sees.
  const auto nos = nos_de(b, e);
  std::vector<int64_t> ativos;
  std::map<int64_t, std::optional<int64_t>> pai;
  for (const auto& n : nos)
    if (n.ativo) {
      ativos.push_back(n.id);
      pai[n.id] = pai_efetivo(nos, n);
    }
  if (!mesmo_conjunto(*ids, ativos))
    return invalido("A ordem enviada não traz exatamente os caminhos ativos deste espaço; recarregue e tente de novo.");
  // The stack holds the chain from a root down to the last path seen. Each id pops entries until
  // its parent is on top, and a root clears the stack completely; when a path with a parent finds
  // the stack empty, that parent was not one of its ancestors in the list. With A (containing B)
  // and C: A,B,C passes, while B,A,C and A,C,B are refused.
  std::vector<int64_t> pilha;
  for (auto id : *ids) {
    // Every id has an entry here, because the set check above matched the ids to the active paths.
    const auto p = pai[id];
    while (!pilha.empty() && (!p || pilha.back() != *p)) pilha.pop_back();
    if (p && pilha.empty())
      return invalido("A ordem enviada muda um caminho de lugar na árvore; use \"Fica dentro de\".");
    pilha.push_back(id);
  }
  // Writing the body order first makes siblings sort as sent; numerar_caminhos then writes the
  // tree pre-order, which this check has shown to be the same sequence, and numbers the inactive
  // paths after it.
  for (size_t i = 0; i < ids->size(); ++i)
    b.executar("UPDATE caminhos SET ordem = ? WHERE id = ?", static_cast<int64_t>(i + 1), (*ids)[i]);
  numerar_caminhos(b, e);
  return ok(caminhos(b, e).ativos);
}

// Returns the cached records of one model as stored, ordered by their cached position; the model
// comes from the "model" query parameter and anything other than team, project or label is
// refused.
Resposta cache_ler(Contexto& c, Banco& b, int64_t e) {
  const std::string modelo = c.query("model").value_or("");
  if (modelo != "team" && modelo != "project" && modelo != "label")
    return invalido("Peça o cache de team, project ou label.");
  json r = json::array();
  auto q = b.sql("SELECT id, dados FROM cirrano_cache WHERE espaco_id = ? AND modelo = ? ORDER BY ordem, id");
  q.com(e, modelo);
  while (q.passo()) r.push_back({{"id", q.texto(0)}, {"data", ler_json(q.texto(1), json::object())}});
  return ok(r);
}

// The read itself is the integration worker's: the answer only says it is asked for.
Resposta cache_atualizar(Contexto&, Banco& b, int64_t e) {
  // The answer does not wait for the refresh or report how it ended.
  cirrano::pedir_atualizacao_cache(b, e);
  return ok({{"agendada", true}});
}

// ---- rules ----

std::optional<std::string> validar_quando(const json& v) {
  // The size limit is 16000 bytes of serialized JSON and is checked before the structure and cost
  // checks; an ErroJsonLogic becomes the returned reason, while other exceptions are left to
  // propagate.
  if (!v.is_object()) return std::string("A condição precisa ser um objeto JSONLogic.");
  if (v.dump().size() > 16000) return std::string("A condição é grande demais.");
  try {
    d::validarJsonLogic(v);
    d::conferirCustoJsonLogic(v, d::kTextoCondicaoMaxBytes);
  } catch (const d::ErroJsonLogic& e) {
    return std::string(e.what());
  }
  return std::nullopt;
}

// Returns the first active path in tree pre-order, or none when no path is active, in which case a
// new rule is stored without a path.
std::optional<int64_t> primeiro_caminho(Banco& b, int64_t e) {
  auto c = caminhos(b, e);
  if (c.ativos.empty()) return std::nullopt;
  return static_cast<int64_t>(std::stoll(c.ativos[0]["id"].get<std::string>()));
}

// A new rule takes its condition from the body when one is sent; otherwise it is "tipo == slug of
// the first active type", for example {"==": [{"var": "tipo"}, "suporte"]}, with an empty slug
// when no type is active.
Resposta regra_criar(Contexto& c, Banco& b, int64_t e) {
  json quando;
  if (c.corpo.is_object() && c.corpo.contains("quando")) {
    if (auto m = validar_quando(c.corpo["quando"])) return invalido(*m);
    quando = c.corpo["quando"];
  } else {
    auto slug = b.sql("SELECT slug FROM tipos WHERE espaco_id = ? AND ativo = 1 ORDER BY ordem, id LIMIT 1");
    slug.com(e);
    quando = {{"==", {{{"var", "tipo"}}, slug.passo() ? slug.texto(0) : std::string()}}};
  }
  // A new rule goes last among the others, just above "senão".
  const int64_t ordem =
      b.um_inteiro("SELECT COALESCE(MAX(ordem), 0) + 1 FROM regras WHERE espaco_id = ? AND fixa = 0", e).value_or(1);
  // The default name counts the non-fixed rules: with two of them, the new rule is named "Regra
  // 3".
  const int64_t n = b.um_inteiro("SELECT COUNT(*) + 1 FROM regras WHERE espaco_id = ? AND fixa = 0", e).value_or(1);
  b.executar("INSERT INTO regras (espaco_id, nome, condicao, caminho_id, ordem) VALUES (?, ?, ?, ?, ?)", e,
             "Regra " + std::to_string(n), quando.dump(), primeiro_caminho(b, e), ordem);
  const int64_t id = b.ultimo_id();
  numerar_regras(b, e);
  return ok(regra_registro(b, e, id), 201);
}

Resposta regra_mudar(Contexto& c, Banco& b, int64_t e, int64_t id) {
  if (!c.corpo.is_object() || c.corpo.empty()) return invalido("Nada para mudar.");
  // A missing rule reads as non-fixed; the route's workspace check has already ensured the id
  // exists.
  const bool fixa = b.um_inteiro("SELECT fixa FROM regras WHERE id = ?", id).value_or(0) != 0;
  for (auto it = c.corpo.begin(); it != c.corpo.end(); ++it) {
    const std::string k = it.key();
    const json& v = it.value();
    // The fixed rule refuses any key other than caminhoId, even inside a body that also sends
    // caminhoId.
    if (fixa && k != "caminhoId") return invalido("A regra \"senão\" só muda o caminho.");
    if (k == "quando") {
      if (auto m = validar_quando(v)) return invalido(*m);
      b.executar("UPDATE regras SET condicao = ? WHERE id = ?", v.dump(), id);
    } else if (k == "caminhoId") {
      std::optional<int64_t> cam;
      // Unlike a type's default path, a rule's path cannot be cleared: null or empty text is
      // refused here.
      if (!id_ou_nulo(v, cam) || !cam || !caminho_ativo(b, e, *cam))
        return invalido("Escolha um caminho ativo deste espaço.");
      b.executar("UPDATE regras SET caminho_id = ? WHERE id = ?", cam, id);
    } else if (k == "labels") {
      auto l = lista_de_textos(v, 20);
      if (!l) return invalido("As labels são uma lista de até 20 textos.");
      b.executar("UPDATE regras SET labels = ? WHERE id = ?", l->dump(), id);
    } else if (k == "prioridadeMinima" || k == "prioridadeMaxima") {
      std::optional<std::string> n;
      // An empty string or null clears the bound; any other string must be a level accepted by
      // nivelValido.
      if (v.is_string() && !v.get<std::string>().empty()) {
        if (!d::nivelValido(v.get<std::string>())) return invalido("A prioridade vai de P1 a P4.");
        n = v.get<std::string>();
      } else if (!v.is_null() && !(v.is_string() && v.get<std::string>().empty())) {
        return invalido("A prioridade vai de P1 a P4.");
      }
      b.executar("UPDATE regras SET " +
                     std::string(k == "prioridadeMinima" ? "prioridade_minima" : "prioridade_maxima") +
                     " = ? WHERE id = ?",
                 n, id);
    } else if (k == "exigeAprovacao" || k == "aceiteAutomatico") {
      if (!v.is_null() && !v.is_boolean()) return invalido("Use verdadeiro ou nulo em " + k + ".");
      // true stores 1, while false and null both store NULL, so a rule reads back either true or
      // null.
      std::optional<int64_t> on;
      if (v.is_boolean() && v.get<bool>()) on = 1;
      b.executar("UPDATE regras SET " + std::string(k == "exigeAprovacao" ? "exige_aprovacao" : "aceite_automatico") +
                     " = ? WHERE id = ?",
                 on, id);
    } else {
      return invalido("Campo desconhecido: " + k + ".");
    }
  }
  // A floor above the ceiling leaves no level at all.
  auto q = b.sql("SELECT prioridade_minima, prioridade_maxima FROM regras WHERE id = ?");
  q.com(id);
  // Checked after every key is applied, against the stored row, so both bounds can be changed in a
  // single body.
  if (q.passo() && q.texto_opc(0) && q.texto_opc(1) && d::ordemNivel(*q.texto_opc(0)) < d::ordemNivel(*q.texto_opc(1)))
    return invalido("O piso de prioridade (" + *q.texto_opc(0) + ") não pode ficar acima do teto (" + *q.texto_opc(1) +
                    ").");
  return ok(regra_registro(b, e, id));
}

Resposta regra_excluir(Contexto&, Banco& b, int64_t e, int64_t id) {
  // The fixed rule cannot be deleted; every other rule is removed for real, and the remaining ones
  // are renumbered.
  if (b.um_inteiro("SELECT fixa FROM regras WHERE id = ?", id).value_or(0))
    return invalido("A regra \"senão\" fica sempre por último e não sai.");
  b.executar("DELETE FROM regras WHERE id = ?", id);
  numerar_regras(b, e);
  return ok({{"id", std::to_string(id)}});
}

Resposta regra_reordenar(Contexto& c, Banco& b, int64_t e) {
  auto ids = ids_do_corpo(c.corpo);
  if (!ids) return invalido("Envie a lista de ids das regras, cada uma uma vez.");
  // The body must list exactly the non-fixed rules; the fixed one must not be in it.
  if (!mesmo_conjunto(*ids, ids_sql(b, "SELECT id FROM regras WHERE espaco_id = ? AND fixa = 0", e)))
    return invalido(
        "A ordem enviada não traz exatamente as regras deste espaço (sem a \"senão\"); recarregue e tente de novo.");
  for (size_t i = 0; i < ids->size(); ++i)
    b.executar("UPDATE regras SET ordem = ? WHERE id = ?", static_cast<int64_t>(i + 1), (*ids)[i]);
  // Puts the fixed rule right after the last sent rule, and numerar_regras then confirms the
  // sequence 1..n+1.
  b.executar("UPDATE regras SET ordem = ? WHERE espaco_id = ? AND fixa = 1", static_cast<int64_t>(ids->size() + 1), e);
  numerar_regras(b, e);
  return ok(regras(b, e));
}

// Every route of these registers is the workspace administrator's
// (`admin::kSoAdmin`, where they are registered).
using Registro = Resposta (*)(Contexto&, Banco&, int64_t espaco_id);
using RegistroComId = Resposta (*)(Contexto&, Banco&, int64_t espaco_id, int64_t id);

// Wraps a handler that works on the whole workspace, passing it the request's database and
// workspace id.
Manipulador do_espaco(Registro f) {
  return [f](Contexto& c) -> Resposta { return f(c, c.banco, c.espaco().id); };
}

// The same, for a route naming one record of `tabela` by its `:id`: a record
// of another workspace, or none, answers 404 with `nao_achou`.
Manipulador do_espaco(const char* tabela, const char* nao_achou, RegistroComId f) {
  // The id is resolved and checked before the handler runs, so every handler of this shape
  // receives an id of a row in the current workspace.
  return [=](Contexto& c) -> Resposta {
    auto id = id_do_espaco(c, tabela);
    if (!id) return falha(404, "NOT_FOUND", nao_achou);
    return f(c, c.banco, c.espaco().id, *id);
  };
}

}  // namespace

}  // namespace servico::registros

namespace servico::rotas_admin_registros {

// Each register gets create, reorder, change and remove routes, and paths also get the cache
// routes. The fixed "reordenar" paths are registered as POST while ":id" is used only by PATCH and
// DELETE, so the two never meet on the same method.
void registrar(Roteador& r) {
  using namespace servico::registros;
  r.post("/api/admin/tipos", do_espaco(tipo_criar), admin::kSoAdmin);
  r.post("/api/admin/tipos/reordenar", do_espaco(tipo_reordenar), admin::kSoAdmin);
  r.patch("/api/admin/tipos/:id", do_espaco("tipos", "Tipo de pedido não encontrado.", tipo_mudar), admin::kSoAdmin);
  r.del("/api/admin/tipos/:id", do_espaco("tipos", "Tipo de pedido não encontrado.", tipo_desativar), admin::kSoAdmin);
  r.post("/api/admin/caminhos", do_espaco(caminho_criar), admin::kSoAdmin);
  r.post("/api/admin/caminhos/reordenar", do_espaco(caminho_reordenar), admin::kSoAdmin);
  r.patch("/api/admin/caminhos/:id", do_espaco("caminhos", "Caminho não encontrado.", caminho_mudar), admin::kSoAdmin);
  r.del("/api/admin/caminhos/:id", do_espaco("caminhos", "Caminho não encontrado.", caminho_desativar),
        admin::kSoAdmin);
  r.post("/api/admin/regras", do_espaco(regra_criar), admin::kSoAdmin);
  r.post("/api/admin/regras/reordenar", do_espaco(regra_reordenar), admin::kSoAdmin);
  r.patch("/api/admin/regras/:id", do_espaco("regras", "Regra não encontrada.", regra_mudar), admin::kSoAdmin);
  r.del("/api/admin/regras/:id", do_espaco("regras", "Regra não encontrada.", regra_excluir), admin::kSoAdmin);
  r.get("/api/admin/cirrano/cache", do_espaco(cache_ler), admin::kSoAdmin);
  r.post("/api/admin/cirrano/cache/atualizar", do_espaco(cache_atualizar), admin::kSoAdmin);
}

}  // namespace servico::rotas_admin_registros
