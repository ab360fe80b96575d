// What an administrator configures on a workspace: the space's own settings,
// the six settings sections with their defaults, and how a section patch is
// checked and merged.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "nucleo/json.hpp"

#include "nucleo/banco.hpp"

namespace servico::configuracao {

// The settings of one workspace that change how requests flow.
struct EspacoConfig {
  int64_t id = 0;
  std::string slug, nome, destino = "cirrano";
  std::optional<int64_t> setorId;
  std::string quemPodeAbrir = "todos";  // todos, gestores, lista
  std::vector<int64_t> setoresPermitidos;
  bool gestorVeSetor = true;
  std::string criarTask = "ao_rotear";  // ao_rotear, depois_da_triagem
  int resolvidoFechaDias = 5;
  bool permiteReabrir = true;
  bool confidencialPadrao = false;
  std::optional<std::string> cirranoWorkspaceId;

  // The space record of the configuration bundle (ids as text).
  servico::json json() const;
};

std::optional<EspacoConfig> ler_espaco(Banco& b, int64_t espaco_id);

// Whether a person may open requests in a workspace under its own rule. The
// workspace's service team always may. Empty when allowed, else the reason.
std::string motivo_sem_abrir(Banco& b, const EspacoConfig& e, int64_t pessoa_id);

// The six sections, in menu order.
const std::vector<std::string>& secoes();
bool secao_valida(const std::string& s);
json padrao(const std::string& secao);

// A stored section merged over its defaults, with derived read-only fields.
json secao_atual(Banco& b, int64_t espaco_id, const std::string& secao);
// Every section, as the bundle's `config`.
json secoes_atuais(Banco& b, int64_t espaco_id);

// Recursive merge: objects merge key by key, anything else replaces.
void mesclar(json& base, const json& patch);

// Checks a patch of one section against the known keys, types and ranges.
// Empty when valid, else a Portuguese message.
std::string validar_patch(const std::string& secao, const json& patch);

// Applies a checked patch (deep merge) and stores the section; returns it.
json gravar_patch(Banco& b, int64_t espaco_id, const std::string& secao, json patch);
// Writes the defaults back; returns the section.
json restaurar(Banco& b, int64_t espaco_id, const std::string& secao);

// Ids arrive from selects as text or as numbers; nullopt when neither.
std::optional<int64_t> id_de(const json& v);
std::optional<int64_t> id_de_texto(const std::string& s);

}  // namespace servico::configuracao
