/*
 * Reads people, active workspaces, managed sectors and team roles through Banco queries, and
 * shapes people as JSON. Single-row lookups bind their parameter, step once and return nullopt
 * when no row comes back. List lookups gather every row in a fixed order. papel_de combines the
 * team lookup with the manager lookup, and eh_equipe and rotulo_papel read the role strings it
 * yields.
 */
#include "nucleo/pessoas.hpp"

namespace servico {

namespace {
// The column order here is the index order ler_pessoa reads. The LEFT JOIN keeps people without a
// sector, and COALESCE turns their sector name into ''. The trailing space lets a WHERE clause be
// appended directly.
const char* kSelPessoa =
    "SELECT p.id, p.email, p.nome, p.iniciais, p.cor, p.cargo, p.setor_id, COALESCE(s.nome, ''), "
    "p.espaco_padrao_id, p.ativo FROM pessoas p LEFT JOIN setores s ON s.id = p.setor_id ";

Pessoa ler_pessoa(const Consulta& c) {
  Pessoa p;
  p.id = c.inteiro(0);
  p.email = c.texto(1);
  p.nome = c.texto(2);
  p.iniciais = c.texto(3);
  p.cor = c.texto(4);
  p.cargo = c.texto(5);
  p.setor_id = c.inteiro_opc(6);
  p.setor_nome = c.texto(7);
  p.espaco_padrao_id = c.inteiro_opc(8);
  p.ativo = c.inteiro(9) != 0;
  return p;
}

// Expects id, slug, nome, destino in that order, which is what all three workspace queries select.
Espaco ler_espaco(const Consulta& c) { return Espaco{c.inteiro(0), c.texto(1), c.texto(2), c.texto(3)}; }
}  // namespace

std::optional<Pessoa> pessoa_por_id(Banco& b, int64_t id) {
  auto c = b.sql(std::string(kSelPessoa) + "WHERE p.id = ?");
  c.com(id);
  if (!c.passo()) return std::nullopt;
  return ler_pessoa(c);
}

std::optional<Pessoa> pessoa_por_email(Banco& b, const std::string& email) {
  auto c = b.sql(std::string(kSelPessoa) + "WHERE p.email = ?");
  c.com(email);
  if (!c.passo()) return std::nullopt;
  return ler_pessoa(c);
}

std::optional<Espaco> espaco_por_id(Banco& b, int64_t id) {
  // Only active workspaces are found, so an inactive id reads the same as a missing one.
  auto c = b.sql("SELECT id, slug, nome, destino FROM espacos WHERE id = ? AND ativo = 1");
  c.com(id);
  if (!c.passo()) return std::nullopt;
  return ler_espaco(c);
}

std::optional<Espaco> espaco_por_slug(Banco& b, const std::string& slug) {
  auto c = b.sql("SELECT id, slug, nome, destino FROM espacos WHERE slug = ? AND ativo = 1");
  c.com(slug);
  if (!c.passo()) return std::nullopt;
  return ler_espaco(c);
}

std::vector<Espaco> espacos_todos(Banco& b) {
  std::vector<Espaco> v;
  auto c = b.sql("SELECT id, slug, nome, destino FROM espacos WHERE ativo = 1 ORDER BY id");
  while (c.passo()) v.push_back(ler_espaco(c));
  return v;
}

std::vector<Setor> gestor_de(Banco& b, int64_t pessoa_id) {
  std::vector<Setor> v;
  auto c = b.sql(
      "SELECT s.id, s.slug, s.nome FROM setor_gestores g JOIN setores s ON s.id = g.setor_id "
      "WHERE g.pessoa_id = ? ORDER BY s.nome");
  c.com(pessoa_id);
  while (c.passo()) v.push_back(Setor{c.inteiro(0), c.texto(1), c.texto(2)});
  return v;
}

std::optional<std::string> papel_na_equipe(Banco& b, int64_t pessoa_id, int64_t espaco_id) {
  auto c = b.sql("SELECT papel FROM membros WHERE pessoa_id = ? AND espaco_id = ?");
  c.com(pessoa_id, espaco_id);
  if (!c.passo()) return std::nullopt;
  return c.texto(0);
}

std::string papel_de(Banco& b, int64_t pessoa_id, int64_t espaco_id) {
  if (auto p = papel_na_equipe(b, pessoa_id, espaco_id)) return *p;
  // The fallback checks sector management anywhere: a person who manages any sector gets "gestor"
  // on every workspace where they have no team role.
  return gestor_de(b, pessoa_id).empty() ? "solicitante" : "gestor";
}

bool eh_equipe(const std::string& papel) { return papel == "admin" || papel == "triador" || papel == "atendente"; }

std::string rotulo_papel(const std::string& papel) {
  if (papel == "admin") return "Administrador do espaço";
  if (papel == "triador") return "Triagem";
  if (papel == "atendente") return "Atendimento";
  if (papel == "gestor") return "Gestor de setor";
  // Any other string, "solicitante" included, lands here.
  return "Solicitante";
}

// An empty setor_nome (no sector, per the COALESCE in kSelPessoa) becomes JSON null rather than
// "".
json pessoa_curta(const Pessoa& p) {
  return {{"id", p.id},
          {"nome", p.nome},
          {"iniciais", p.iniciais},
          {"cor", p.cor},
          {"setor", p.setor_nome.empty() ? json(nullptr) : json(p.setor_nome)}};
}

json pessoa_completa(const Pessoa& p) {
  return {{"id", p.id},       {"nome", p.nome},
          {"email", p.email}, {"iniciais", p.iniciais},
          {"cor", p.cor},     {"setorNome", p.setor_nome.empty() ? json(nullptr) : json(p.setor_nome)},
          {"cargo", p.cargo}};
}

}  // namespace servico
