// People, sectors, workspaces and roles: the lookups every endpoint needs.
#pragma once
#include "nucleo/json.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "nucleo/banco.hpp"

namespace servico {

struct Pessoa {
  int64_t id = 0;
  std::string email, nome, iniciais, cor, cargo;
  std::optional<int64_t> setor_id;
  std::string setor_nome;  // empty without a sector
  std::optional<int64_t> espaco_padrao_id;
  bool ativo = true;
};

struct Setor {
  int64_t id = 0;
  std::string slug, nome;
};

struct Espaco {
  int64_t id = 0;
  std::string slug, nome, destino;
};

std::optional<Pessoa> pessoa_por_id(Banco& b, int64_t id);
std::optional<Pessoa> pessoa_por_email(Banco& b, const std::string& email);
std::optional<Espaco> espaco_por_id(Banco& b, int64_t id);
std::optional<Espaco> espaco_por_slug(Banco& b, const std::string& slug);
std::vector<Espaco> espacos_todos(Banco& b);

// The sectors this person manages (empty: not a manager).
std::vector<Setor> gestor_de(Banco& b, int64_t pessoa_id);
// The person's role on a workspace's service team, if any.
std::optional<std::string> papel_na_equipe(Banco& b, int64_t pessoa_id, int64_t espaco_id);
// The role the page reads: the team role on this workspace, else "gestor" for a
// sector manager, else "solicitante".
std::string papel_de(Banco& b, int64_t pessoa_id, int64_t espaco_id);
bool eh_equipe(const std::string& papel);
std::string rotulo_papel(const std::string& papel);

// The person as request records show them: id, nome, iniciais, cor, setor.
json pessoa_curta(const Pessoa& p);
// The signed-in person's own record: id, nome, email, iniciais, cor, setorNome.
json pessoa_completa(const Pessoa& p);

}  // namespace servico
