// The configuration area's reads and settings writes: the bundle, the space,
// the business calendar and the six settings sections.
#include "rotas/rotas_admin.hpp"

#include <algorithm>
#include <regex>

#include "dominio/calendario.hpp"
#include "dominio/configuracao.hpp"
#include "nucleo/pessoas.hpp"
#include "nucleo/segredos.hpp"
#include "nucleo/util.hpp"
#include "rotas/rotas.hpp"
#include "rotas/rotas_admin_registros.hpp"

namespace servico::admin {

namespace cfg = servico::configuracao;

// Runs before the handler of every route that uses kSoAdmin and answers only to refuse;
// std::nullopt lets the handler run. A missing workspace (id 0) gives 404 before any role lookup.
// Any role other than "admin" gives 403, including no membership at all, which value_or("") turns
// into an empty string.
std::optional<Resposta> exigir_admin(Contexto& c) {
  const Espaco& e = c.espaco();
  if (!e.id) return falha(404, "NOT_FOUND", "Espaço não encontrado.");
  if (papel_na_equipe(c.banco, c.eu().id, e.id).value_or("") != "admin")
    return falha(403, "FORBIDDEN", "Só o admin do espaço mexe na configuração.");
  return std::nullopt;
}

// Counts the active workspaces where this person has no admin membership, and answers true only
// when that count is 0. If the count query yields nothing, value_or(1) makes the answer false, so
// a failed read denies. With no active workspaces at all the count is 0 and the answer is true.
bool admin_de_todos(Banco& b, int64_t pessoa_id) {
  return b.um_inteiro(
              "SELECT COUNT(*) FROM espacos WHERE ativo = 1 AND id NOT IN "
              "(SELECT espaco_id FROM membros WHERE pessoa_id = ? AND papel = 'admin')",
              pessoa_id)
             .value_or(1) == 0;
}

// Returns JSON null when the id matches no person. Otherwise it builds the object the
// configuration screens list, with every id as text. The role is the one in espaco_id, while
// sector and the active flag come from the person record.
json pessoa_registro(Banco& b, int64_t pessoa_id, int64_t espaco_id) {
  auto p = pessoa_por_id(b, pessoa_id);
  if (!p) return nullptr;
  json setor = nullptr;
  // The sector stays null when the person has none, so the client can tell "no sector" apart from
  // a sector with an empty name.
  if (p->setor_id) setor = {{"id", std::to_string(*p->setor_id)}, {"nome", p->setor_nome}};
  return {{"id", std::to_string(p->id)},
          {"nome", p->nome},
          {"iniciais", p->iniciais},
          {"cor", p->cor},
          {"email", p->email},
          {"setor", setor},
          {"papel", papel_de(b, p->id, espaco_id)},
          {"ativo", p->ativo}};
}

}  // namespace servico::admin

namespace servico::rotas_admin {

namespace cfg = servico::configuracao;

namespace {

// Passes the stored calendar text through the domain calendar type, so the reply has the shape
// that type's json() writes. This holds even when no row comes back, since an empty object is the
// fallback given to ler_json.
json calendario_de(Banco& b, int64_t espaco_id) {
  auto q = b.sql("SELECT calendario FROM espacos WHERE id = ?");
  q.com(espaco_id);
  json j = q.passo() ? ler_json(q.texto(0), json::object()) : json::object();
  return dominio::Calendario::deJson(j).json();
}

// The five workspace roles with their labels, in the order the picker shows them; the values are
// the same ones papel_valido accepts for role changes and invitations.
json papeis_opcoes() {
  json r = json::array();
  const std::pair<const char*, const char*> papeis[] = {{"solicitante", "Solicitante"},
                                                        {"gestor", "Gestor do setor"},
                                                        {"triador", "Triador"},
                                                        {"atendente", "Atendente"},
                                                        {"admin", "Admin do espaço"}};
  for (const auto& [v, rot] : papeis) r.push_back({{"valor", v}, {"rotulo", rot}});
  return r;
}

// Answers GET /api/admin/config with everything the configuration area needs in one object.
// Sectors and people are listed for the whole organisation, not filtered by workspace; each person
// carries only its role in this workspace.
Resposta bundle(Contexto& c) {
  Banco& b = c.banco;
  const int64_t e = c.espaco().id;
  auto espaco = cfg::ler_espaco(b, e);
  json setores = json::array();
  auto s = b.sql("SELECT id, nome FROM setores ORDER BY nome");
  while (s.passo()) setores.push_back({{"id", std::to_string(s.inteiro(0))}, {"nome", s.texto(1)}});
  json pessoas = json::array();
  std::vector<int64_t> ids;
  // All ids are gathered before any pessoa_registro call, so the per-person queries start only
  // after this statement has been stepped to its end. Ordering by nome, then id, keeps people with
  // the same name in a stable order.
  auto p = b.sql("SELECT id FROM pessoas ORDER BY nome, id");
  while (p.passo()) ids.push_back(p.inteiro(0));
  for (auto id : ids) pessoas.push_back(admin::pessoa_registro(b, id, e));
  // Read once and split three ways in the reply: active paths, inactive paths and the tree.
  auto cam = registros::caminhos(b, e);
  json opcoes = {{"icones", registros::icones()}, {"cores", registros::cores()}, {"papeis", papeis_opcoes()}};
  // ler_espaco's result is dereferenced directly. exigir_admin runs before this handler and
  // refuses requests with no workspace.
  return ok({{"espaco", espaco->json()},
             {"calendario", calendario_de(b, e)},
             {"config", cfg::secoes_atuais(b, e)},
             {"tipos", registros::tipos(b, e)},
             {"caminhos", cam.ativos},
             {"caminhosInativos", cam.inativos},
             {"arvore", cam.arvore},
             {"regras", registros::regras(b, e)},
             {"setores", setores},
             {"pessoas", pessoas},
             {"politicasSla", registros::politicas(b, e)},
             {"opcoes", opcoes},
             {"integracao", {{"chave", {{"configurada", false}}}, {"webhook", {{"configurado", false}}}}}});
}

// True when a sector row with this id exists; only the presence of a value is used, never the
// value itself.
bool setor_existe(Banco& b, int64_t id) { return b.um_inteiro("SELECT 1 FROM setores WHERE id = ?", id).has_value(); }

// Writes into saida only for a real JSON boolean. Any other value, such as 0, 1 or "true", returns
// false and leaves saida untouched, and the caller then refuses the whole patch.
bool booleano(const json& v, bool& saida) {
  if (!v.is_boolean()) return false;
  saida = v.get<bool>();
  return true;
}

// Starts from the stored workspace record and validates each body key in turn, returning at the
// first bad one before anything is written. Only after every key passes does the single UPDATE
// run, so a patch lands whole or not at all. Unknown keys, and "id", are refused rather than
// ignored.
Resposta patch_espaco(Contexto& c) {
  Banco& b = c.banco;
  auto e = *cfg::ler_espaco(b, c.espaco().id);
  if (!c.corpo.is_object() || c.corpo.empty()) return falha(400, "VALIDATION_ERROR", "Nada para mudar.");
  auto erro = [](const std::string& m) { return falha(400, "VALIDATION_ERROR", m); };
  for (auto it = c.corpo.begin(); it != c.corpo.end(); ++it) {
    const std::string k = it.key();
    const json& v = it.value();
    if (k == "nome") {
      std::string n = v.is_string() ? aparar(v.get<std::string>()) : "";
      if (n.empty()) return erro("Dê um nome ao espaço.");
      // Counts UTF-8 code points rather than bytes by skipping continuation bytes (10xxxxxx).
      // "ação" is 5 bytes but 4 characters, so the 80 limit is in characters.
      if (std::count_if(n.begin(), n.end(), [](char ch) { return (ch & 0xC0) != 0x80; }) > 80)
        return erro("O nome do espaço pode ter até 80 caracteres.");
      e.nome = n;
    } else if (k == "setorId") {
      // null or a blank string clears the sector; any other value must resolve to an existing
      // sector id.
      if (v.is_null() || (v.is_string() && aparar(v.get<std::string>()).empty())) {
        e.setorId.reset();
      } else {
        auto id = cfg::id_de(v);
        if (!id || !setor_existe(b, *id)) return erro("Escolha um setor da lista.");
        e.setorId = id;
      }
    } else if (k == "slug") {
      // The first character is a lowercase letter or digit, followed by up to 40 more of those or
      // hyphens, so 1 to 41 characters in all. "a-" passes and "-a" does not.
      static const std::regex ok_slug("^[a-z0-9][a-z0-9-]{0,40}$");
      std::string s = v.is_string() ? aparar(v.get<std::string>()) : "";
      if (!std::regex_match(s, ok_slug))
        return erro(
            "O endereço do portal usa só letras minúsculas, números e hífen, até 41 caracteres, sem começar com "
            "hífen.");
      // The uniqueness check leaves out this workspace, so sending its own current slug again is
      // accepted. A clash with another workspace is 409, not 400.
      if (b.um_inteiro("SELECT 1 FROM espacos WHERE slug = ? AND id <> ?", s, e.id))
        return falha(409, "CONFLICT", "Outro espaço já usa esse endereço.");
      e.slug = s;
    } else if (k == "quemPodeAbrir") {
      std::string s = v.is_string() ? v.get<std::string>() : "";
      if (s != "todos" && s != "gestores" && s != "lista")
        return erro("Quem pode abrir precisa ser todos, gestores ou lista.");
      e.quemPodeAbrir = s;
    } else if (k == "setoresPermitidos") {
      if (!v.is_array()) return erro("Envie a lista de setores.");
      std::vector<int64_t> lista;
      for (const auto& x : v) {
        auto id = cfg::id_de(x);
        if (!id || !setor_existe(b, *id)) return erro("Escolha setores da lista.");
        // Repeats are dropped while keeping the first occurrence's order: [3, 1, 3] is stored as
        // [3, 1].
        if (std::find(lista.begin(), lista.end(), *id) == lista.end()) lista.push_back(*id);
      }
      e.setoresPermitidos = lista;
    } else if (k == "gestorVeSetor") {
      if (!booleano(v, e.gestorVeSetor)) return erro("Use verdadeiro ou falso em gestorVeSetor.");
    } else if (k == "permiteReabrir") {
      if (!booleano(v, e.permiteReabrir)) return erro("Use verdadeiro ou falso em permiteReabrir.");
    } else if (k == "confidencialPadrao") {
      if (!booleano(v, e.confidencialPadrao)) return erro("Use verdadeiro ou falso em confidencialPadrao.");
    } else if (k == "criarTask") {
      std::string s = v.is_string() ? v.get<std::string>() : "";
      if (s != "ao_rotear" && s != "depois_da_triagem") return erro("A task é criada ao rotear ou depois da triagem.");
      e.criarTask = s;
    } else if (k == "resolvidoFechaDias") {
      // Accepts JSON integers and floats with no fractional part, so 5 and 5.0 both pass while 5.5
      // fails; the next check bounds the value to 1..30.
      const bool inteiro =
          v.is_number_integer() ||
          (v.is_number_float() && v.get<double>() == static_cast<double>(static_cast<int64_t>(v.get<double>())));
      if (!inteiro || v.get<double>() < 1 || v.get<double>() > 30)
        return erro("O encerramento automático vai de 1 a 30 dias úteis.");
      e.resolvidoFechaDias = static_cast<int>(v.get<double>());
    } else if (k == "destino") {
      std::string s = v.is_string() ? v.get<std::string>() : "";
      if (s != "cirrano" && s != "interna") return erro("O destino precisa ser cirrano ou interna.");
      e.destino = s;
    } else if (k == "cirranoWorkspaceId") {
      if (v.is_null() || (v.is_string() && aparar(v.get<std::string>()).empty()))
        e.cirranoWorkspaceId.reset();
      else if (v.is_string())
        e.cirranoWorkspaceId = aparar(v.get<std::string>());
      else
        return erro("Escolha um workspace do Cirrano.");
    } else if (k == "id") {
      return erro("O id do espaço não muda.");
    } else {
      return erro("Campo desconhecido: " + k + ".");
    }
  }
  // Checked after the loop so the two fields can arrive in either order or in separate patches. A
  // new "lista" combined with an already stored empty list is refused too.
  if (e.quemPodeAbrir == "lista" && e.setoresPermitidos.empty())
    return erro("Escolha ao menos um setor que pode abrir.");
  // The allowed sectors are written as JSON array text, for example "[3,1]".
  json setores = json::array();
  for (auto s : e.setoresPermitidos) setores.push_back(s);
  b.executar(
      "UPDATE espacos SET nome = ?, slug = ?, setor_id = ?, quem_pode_abrir = ?, setores_permitidos = ?, "
      "gestor_ve_setor = ?, criar_task = ?, resolvido_fecha_dias = ?, permite_reabrir = ?, confidencial_padrao = ?, "
      "destino = ?, cirrano_workspace_id = ? WHERE id = ?",
      e.nome, e.slug, e.setorId, e.quemPodeAbrir, setores.dump(), e.gestorVeSetor, e.criarTask, e.resolvidoFechaDias,
      e.permiteReabrir, e.confidencialPadrao, e.destino, e.cirranoWorkspaceId, e.id);
  // Reads the row again so the reply shows what the database holds after the write.
  return ok(cfg::ler_espaco(b, e.id)->json());
}

// Starts from the calendar as calendario_de returns it and overwrites only the fields sent,
// validating each one. The whole calendar is written back only when every field passes and the
// start comes before the end.
Resposta patch_calendario(Contexto& c) {
  Banco& b = c.banco;
  const int64_t id = c.espaco().id;
  if (!c.corpo.is_object() || c.corpo.empty()) return falha(400, "VALIDATION_ERROR", "Nada para mudar.");
  auto erro = [](const std::string& m) { return falha(400, "VALIDATION_ERROR", m); };
  json cal = calendario_de(b, id);
  for (auto it = c.corpo.begin(); it != c.corpo.end(); ++it) {
    const std::string k = it.key();
    const json& v = it.value();
    if (k == "diasSemana") {
      if (!v.is_array() || v.empty()) return erro("Escolha ao menos um dia útil.");
      std::vector<int> dias;
      for (const auto& d : v) {
        if (!d.is_number_integer() || d.get<int>() < 1 || d.get<int>() > 7)
          return erro("Os dias úteis vão de 1 (segunda) a 7 (domingo).");
        dias.push_back(d.get<int>());
      }
      // Sorting, then unique, turns [5, 1, 5, 3] into [1, 3, 5].
      std::sort(dias.begin(), dias.end());
      dias.erase(std::unique(dias.begin(), dias.end()), dias.end());
      cal["diasSemana"] = dias;
    } else if (k == "inicio" || k == "fim") {
      const std::string h = v.is_string() ? v.get<std::string>() : "";
      // 24-hour HH:MM with a leading zero, from 00:00 to 23:59; "9:00" and "24:00" both fail.
      static const std::regex hhmm("^([01][0-9]|2[0-3]):[0-5][0-9]$");
      if (!std::regex_match(h, hhmm)) return erro("Use a hora no formato HH:MM, de 00:00 a 23:59.");
      cal[k] = h;
    } else if (k == "feriadosRegioes") {
      if (!v.is_array()) return erro("Envie a lista de regiões de feriados.");
      std::vector<std::string> regioes;
      for (const auto& r : v) {
        const std::string s = r.is_string() ? r.get<std::string>() : "";
        // Only these four region codes are accepted; repeats are dropped while keeping the first
        // order.
        if (s != "BR" && s != "BR-BA" && s != "BR-BA-SSA" && s != "BR-FACULTATIVOS")
          return erro("Região de feriados desconhecida.");
        if (std::find(regioes.begin(), regioes.end(), s) == regioes.end()) regioes.push_back(s);
      }
      cal["feriadosRegioes"] = regioes;
    } else {
      return erro("Campo desconhecido: " + k + ".");
    }
  }
  // Both times are zero-padded HH:MM, so comparing the strings compares the times: "08:00" <
  // "17:30". Equal times are refused. The check runs on the merged calendar, so sending only "fim"
  // is checked against the stored "inicio".
  if (cal["inicio"].get<std::string>() >= cal["fim"].get<std::string>())
    return erro("O fim do expediente precisa ser depois do início.");
  b.executar("UPDATE espacos SET calendario = ? WHERE id = ?", cal.dump(), id);
  return ok(calendario_de(b, id));
}

Resposta patch_secao(Contexto& c) {
  const std::string secao = c.param("secao");
  // The :secao path parameter must name a known section, otherwise 404; the body is then checked
  // by validar_patch, whose non-empty return is the error message.
  if (!cfg::secao_valida(secao)) return falha(404, "NOT_FOUND", "Seção de configuração desconhecida.");
  const json patch = c.corpo;
  if (auto e = cfg::validar_patch(secao, patch); !e.empty()) return falha(400, "VALIDATION_ERROR", e);
  // The Teams address only goes in, encrypted; the section shows its hint.
  if (secao == "notificacoes" && patch.contains(segredos::kTeamsWebhook)) {
    const auto& url = patch[segredos::kTeamsWebhook];
    if (url.is_string())
      segredos::guardar(c.banco, c.config.dados, c.espaco().id, segredos::kTeamsWebhook,
                        aparar(url.get<std::string>()));
    else
      segredos::apagar(c.banco, c.espaco().id, segredos::kTeamsWebhook);
  }
  // gravar_patch receives the whole patch, and its result is returned unchanged.
  return ok(cfg::gravar_patch(c.banco, c.espaco().id, secao, patch));
}

// Resets the named section through the configuration module and returns what it produces; an
// unknown section gives 404.
Resposta restaurar(Contexto& c) {
  const std::string secao = c.param("secao");
  if (!cfg::secao_valida(secao)) return falha(404, "NOT_FOUND", "Seção de configuração desconhecida.");
  return ok(cfg::restaurar(c.banco, c.espaco().id, secao));
}

}  // namespace

// Every route here takes kSoAdmin, so exigir_admin runs before each handler.
void registrar(Roteador& r) {
  r.get("/api/admin/config", bundle, admin::kSoAdmin);
  r.patch("/api/admin/espaco", patch_espaco, admin::kSoAdmin);
  r.patch("/api/admin/calendario", patch_calendario, admin::kSoAdmin);
  r.patch("/api/admin/config/:secao", patch_secao, admin::kSoAdmin);
  r.post("/api/admin/config/:secao/restaurar", restaurar, admin::kSoAdmin);
}

}  // namespace servico::rotas_admin
