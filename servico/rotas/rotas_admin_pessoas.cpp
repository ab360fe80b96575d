// People and roles of the configuration area: role changes, deactivation and
// reactivation, invitations. The role is per workspace; being a sector
// manager, a person's sector and being active count for the whole
// organisation, so those need an administrator of every workspace.
#include <algorithm>
#include <cctype>

#include "dominio/configuracao.hpp"
#include "dominio/notificacoes.hpp"
#include "nucleo/pessoas.hpp"
#include "nucleo/util.hpp"
#include "rotas/rotas.hpp"
#include "rotas/rotas_admin.hpp"

namespace servico::rotas_admin_pessoas {

namespace cfg = servico::configuracao;

namespace {

// The single refusal text shared by every change that counts for the whole organisation.
const char* const kSoAdminDeTodos =
    "Só quem é admin de todos os espaços muda gestores, setores ou o acesso de uma pessoa.";

// These are the five accepted roles. "solicitante" means having no membership row at all, as
// aplicar_papel writes it.
bool papel_valido(const std::string& p) {
  return p == "solicitante" || p == "gestor" || p == "triador" || p == "atendente" || p == "admin";
}

// Only active people count, so an inactive admin does not satisfy the minimum of one admin per
// workspace.
int64_t admins_do_espaco(Banco& b, int64_t espaco_id) {
  return b
      .um_inteiro(
          "SELECT COUNT(*) FROM membros m JOIN pessoas p ON p.id = m.pessoa_id "
          "WHERE m.espaco_id = ? AND m.papel = 'admin' AND p.ativo = 1",
          espaco_id)
      .value_or(0);
}

// Moves a person to a role in one workspace. Returns a refusal or nothing.
std::optional<Resposta> aplicar_papel(Contexto& c, const Pessoa& p, const std::string& novo, int64_t espaco_id) {
  Banco& b = c.banco;
  // The role is stored in two places. "gestor" lives in setor_gestores, one manager per sector,
  // with no membership row in this workspace. "solicitante" is the absence of a row, and the other
  // roles are rows in membros.
  const std::string atual = papel_de(b, p.id, espaco_id);
  // An unchanged role returns before any check or write, so it never needs extra permission.
  if (atual == novo) return std::nullopt;
  const bool gere = !gestor_de(b, p.id).empty();
  // Becoming a manager, leaving the manager role, or a person who manages a sector dropping to
  // requester all change organisation-wide management, and each needs an admin of every workspace.
  const bool mexe_gestao = novo == "gestor" || (gere && novo == "solicitante") || (atual == "gestor");
  if (mexe_gestao && !admin::admin_de_todos(b, c.eu().id)) return falha(403, "FORBIDDEN", kSoAdminDeTodos);
  // Checked only when the person is leaving admin: the last active admin of a workspace cannot be
  // moved to another role.
  if (atual == "admin" && admins_do_espaco(b, espaco_id) <= 1)
    return falha(409, "CONFLICT", "O espaço precisa de ao menos um admin. Escolha outro admin antes.");
  if (novo == "gestor") {
    if (!p.setor_id)
      return falha(409, "CONFLICT", p.nome + " ainda não tem setor; defina o setor antes de dar o papel de gestor.");
    // One manager per sector: the role moves from whoever had it.
    b.executar("DELETE FROM setor_gestores WHERE setor_id = ?", *p.setor_id);
    b.executar("INSERT INTO setor_gestores (setor_id, pessoa_id) VALUES (?, ?)", *p.setor_id, p.id);
    // A manager keeps no membership row here; their role comes from the setor_gestores row just
    // written.
    b.executar("DELETE FROM membros WHERE espaco_id = ? AND pessoa_id = ?", espaco_id, p.id);
    return std::nullopt;
  }
  // Leaving management removes the person from every sector they manage, not only their own
  // sector.
  if (atual == "gestor" || (gere && novo == "solicitante"))
    b.executar("DELETE FROM setor_gestores WHERE pessoa_id = ?", p.id);
  // requester means deleting the row; any other role is an upsert keyed on (espaco_id, pessoa_id).
  if (novo == "solicitante")
    b.executar("DELETE FROM membros WHERE espaco_id = ? AND pessoa_id = ?", espaco_id, p.id);
  else
    b.executar(
        "INSERT INTO membros (espaco_id, pessoa_id, papel) VALUES (?, ?, ?) "
        "ON CONFLICT(espaco_id, pessoa_id) DO UPDATE SET papel = excluded.papel",
        espaco_id, p.id, novo);
  return std::nullopt;
}

std::optional<Pessoa> pessoa_do_caminho(Contexto& c) {
  // A missing or non-numeric :id gives nullopt, and the callers turn that into 404.
  auto id = cfg::id_de_texto(c.param("id"));
  return id ? pessoa_por_id(c.banco, *id) : std::nullopt;
}

Resposta papel(Contexto& c) {
  auto p = pessoa_do_caminho(c);
  if (!p) return falha(404, "NOT_FOUND", "Pessoa não encontrada.");
  const std::string novo = c.texto_bruto("papel");
  if (!papel_valido(novo)) return falha(400, "VALIDATION_ERROR", "Escolha um papel da lista.");
  // Role changes are refused for an inactive person, who must be reactivated first.
  if (!p->ativo) return falha(409, "CONFLICT", "Reative " + p->nome + " antes de mudar o papel.");
  const int64_t e = c.espaco().id;
  if (auto r = aplicar_papel(c, *p, novo, e)) return *r;
  return ok(admin::pessoa_registro(c.banco, p->id, e));
}

// The body may hold only "ativo" and "setorId". Everything is validated before the
// admin-of-every-workspace check, and any change needs that permission.
Resposta mudar(Contexto& c) {
  auto p = pessoa_do_caminho(c);
  if (!p) return falha(404, "NOT_FOUND", "Pessoa não encontrada.");
  Banco& b = c.banco;
  if (!c.corpo.is_object() || c.corpo.empty()) return falha(400, "VALIDATION_ERROR", "Nada para mudar.");
  for (auto it = c.corpo.begin(); it != c.corpo.end(); ++it)
    if (it.key() != "ativo" && it.key() != "setorId")
      return falha(400, "VALIDATION_ERROR", "Campo desconhecido: " + it.key() + ".");
  if (c.corpo.contains("ativo") && !c.corpo["ativo"].is_boolean())
    return falha(400, "VALIDATION_ERROR", "Informe se a pessoa fica ativa (verdadeiro ou falso).");
  // The outer optional says whether setorId was sent, and the inner one holds the new sector.
  // {"setorId": null} therefore gives an engaged outer optional with an empty inner one.
  std::optional<std::optional<int64_t>> setor;
  if (c.corpo.contains("setorId")) {
    const json& v = c.corpo["setorId"];
    if (v.is_null() || (v.is_string() && aparar(v.get<std::string>()).empty())) {
      setor = std::optional<int64_t>();
    } else {
      auto id = cfg::id_de(v);
      if (!id || !b.um_inteiro("SELECT 1 FROM setores WHERE id = ?", *id))
        return falha(400, "VALIDATION_ERROR", "Escolha um setor da lista.");
      setor = id;
    }
  }
  if (!admin::admin_de_todos(b, c.eu().id)) return falha(403, "FORBIDDEN", kSoAdminDeTodos);
  // Only an actual change of sector is written. A manager must hand over management first, because
  // the management row is tied to the old sector.
  if (setor && *setor != p->setor_id) {
    if (!gestor_de(b, p->id).empty())
      return falha(409, "CONFLICT",
                   p->nome + " é gestor do setor; passe a gestão a outra pessoa antes de mudar o setor.");
    b.executar("UPDATE pessoas SET setor_id = ? WHERE id = ?", *setor, p->id);
  }
  if (c.corpo.contains("ativo")) {
    const bool ativo = c.corpo["ativo"].get<bool>();
    // Before deactivating, the person may not be the caller, nor the only active admin of any
    // workspace where they are an admin. The rows are gathered before admins_do_espaco runs its
    // own query.
    if (!ativo && p->ativo) {
      if (p->id == c.eu().id) return falha(409, "CONFLICT", "Você não pode desativar a si mesmo.");
      std::vector<std::pair<int64_t, std::string>> espacos;
      auto q = b.sql(
          "SELECT e.id, e.nome FROM membros m JOIN espacos e ON e.id = m.espaco_id "
          "WHERE m.pessoa_id = ? AND m.papel = 'admin'");
      q.com(p->id);
      while (q.passo()) espacos.emplace_back(q.inteiro(0), q.texto(1));
      for (const auto& [id, nome] : espacos)
        if (admins_do_espaco(b, id) <= 1)
          return falha(409, "CONFLICT", p->nome + " é o único admin de " + nome + ". Escolha outro admin antes.");
      b.executar("UPDATE pessoas SET ativo = 0 WHERE id = ?", p->id);
      // Out of every session at once.
      b.executar("UPDATE sessoes SET revogada = 1 WHERE pessoa_id = ?", p->id);
    } else if (ativo && !p->ativo) {
      // Reactivation only sets the flag; revoked sessions stay revoked.
      b.executar("UPDATE pessoas SET ativo = 1 WHERE id = ?", p->id);
    }
  }
  return ok(admin::pessoa_registro(b, p->id, c.espaco().id));
}

// Takes the initials of the first and last space-separated words: "ana maria souza" gives "AS", a
// single word gives one letter, and a blank name gives "?".
std::string iniciais_de(const std::string& nome) {
  std::vector<std::string> partes;
  size_t i = 0;
  while (i < nome.size()) {
    while (i < nome.size() && nome[i] == ' ') ++i;
    size_t j = i;
    while (j < nome.size() && nome[j] != ' ') ++j;
    if (j > i) partes.push_back(nome.substr(i, j - i));
    i = j;
  }
  auto primeira = [](const std::string& p) {
    size_t n = 1;
    const unsigned char c = static_cast<unsigned char>(p[0]);
    // The whole UTF-8 sequence of the first character is kept, with its length (2, 3 or 4 bytes)
    // read from the lead byte, so "Érica" keeps "É". Only single-byte letters are upper-cased.
    if (c >= 0xC0) n = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
    std::string s = p.substr(0, n);
    if (n == 1) s[0] = static_cast<char>(std::toupper(c));
    return s;
  };
  if (partes.empty()) return "?";
  std::string r = primeira(partes.front());
  if (partes.size() > 1) r += primeira(partes.back());
  return r;
}

Resposta convidar(Contexto& c) {
  Banco& b = c.banco;
  // The e-mail is lower-cased (ASCII) before both validation and the duplicate check. An empty
  // papel means "solicitante".
  const std::string email = minusculas_ascii(c.texto("email"));
  const std::string nome = c.texto("nome");
  std::string papel_novo = c.texto("papel");
  if (papel_novo.empty()) papel_novo = "solicitante";
  const auto arroba = email.find('@');
  // Only a minimal shape is checked: an @ that is neither first nor last, no spaces or list
  // separators, and at most 254 characters.
  if (email.empty() || arroba == std::string::npos || arroba == 0 || arroba + 1 >= email.size() ||
      email.find_first_of(" \t\r\n,;<>") != std::string::npos || email.size() > 254)
    return falha(400, "VALIDATION_ERROR", "Informe o e-mail de quem vai entrar.");
  if (nome.empty()) return falha(400, "VALIDATION_ERROR", "Informe o nome de quem vai entrar.");
  if (!papel_valido(papel_novo)) return falha(400, "VALIDATION_ERROR", "Escolha um papel da lista.");
  std::optional<int64_t> setor;
  // setorId absent, null or blank means no sector; any other value must be an existing sector.
  if (c.corpo.contains("setorId") && !c.corpo["setorId"].is_null() &&
      !(c.corpo["setorId"].is_string() && c.texto("setorId").empty())) {
    setor = cfg::id_de(c.corpo["setorId"]);
    if (!setor || !b.um_inteiro("SELECT 1 FROM setores WHERE id = ?", *setor))
      return falha(400, "VALIDATION_ERROR", "Escolha um setor da lista.");
  }
  if (pessoa_por_email(b, email)) return falha(409, "CONFLICT", "Já existe uma pessoa com esse e-mail.");
  // A sector counts for the whole organisation, as in `mudar`.
  if ((papel_novo == "gestor" || setor) && !admin::admin_de_todos(b, c.eu().id))
    return falha(403, "FORBIDDEN", kSoAdminDeTodos);
  const int64_t e = c.espaco().id;
  static const char* const cores[] = {"#2f7de1", "#c2410c", "#7c3aed", "#0f766e",
                                      "#be185d", "#4d7c0f", "#b45309", "#0369a1"};
  // The color comes from the count of people before the insert: with 10 people, 10 % 8 = 2 picks
  // cores[2].
  const int64_t n = b.um_inteiro("SELECT COUNT(*) FROM pessoas").value_or(0);
  b.executar(
      "INSERT INTO pessoas (email, nome, iniciais, cor, setor_id, cargo, espaco_padrao_id, ativo, criado_em) "
      "VALUES (?, ?, ?, ?, ?, '', ?, 1, ?)",
      email, nome, iniciais_de(nome), cores[n % 8], setor, e, c.agora);
  // The role is applied through the same path as a role change, permission checks included.
  auto p = pessoa_por_id(b, b.ultimo_id());
  if (auto r = aplicar_papel(c, *p, papel_novo, e)) return *r;
  // The invitation goes out through enviar_correio_dev, and the reply is 201 with the new person's
  // record.
  enviar_correio_dev(b, email, "Convite para a Velunda",
                     c.eu().nome + " convidou você para o espaço " + c.espaco().nome +
                         ". Entre com o seu e-mail; o código de acesso chega por e-mail.",
                     c.agora);
  return ok({{"pessoa", admin::pessoa_registro(b, p->id, e)}, {"convite", {{"enviado", true}}}}, 201);
}

}  // namespace

void registrar(Roteador& r) {
  r.patch("/api/admin/pessoas/:id/papel", papel, admin::kSoAdmin);
  r.patch("/api/admin/pessoas/:id", mudar, admin::kSoAdmin);
  r.post("/api/admin/convites", convidar, admin::kSoAdmin);
}

}  // namespace servico::rotas_admin_pessoas
