// Secrets a workspace administrator types in (the AI provider's key, the Teams
// webhook address): kept encrypted in `segredos_espaco` with a key of their own
// that lives in the data folder (`segredos.chave`, mode 0600), never returned.
// Reads show only whether one is stored and its short hint.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "nucleo/banco.hpp"

namespace servico::segredos {

// Names of the secrets a workspace keeps.
inline constexpr const char* kChaveIa = "iaChave";
inline constexpr const char* kTeamsWebhook = "teamsWebhookUrl";

// The file that holds the encryption key inside a data folder.
std::string arquivo_chave(const std::string& pasta_dados);

// "…" followed by the last four characters (code points) of the value.
std::string dica(const std::string& valor);

struct Estado {
  bool configurado = false;
  std::string dica;
};

// Whether a secret is stored and its hint (no key needed).
Estado estado(Banco& b, int64_t espaco_id, const std::string& nome);

// Encrypts and stores (replacing any previous value). Throws when the key file
// cannot be made or read: a fault, not a user error.
void guardar(Banco& b, const std::string& pasta_dados, int64_t espaco_id, const std::string& nome,
             const std::string& valor);
void apagar(Banco& b, int64_t espaco_id, const std::string& nome);
// The plain value, for the service's own use (never for an answer or a log).
std::optional<std::string> ler(Banco& b, const std::string& pasta_dados, int64_t espaco_id, const std::string& nome);

// A keyed fingerprint of `dados` ("k1:" and 64 hex digits): BLAKE2b under a
// key derived from the secrets' key. What the service keeps to recognise a
// repeated write, without keeping anything from which a guess at the write's
// body (a secret in it) could be checked.
std::string impressao(const std::string& pasta_dados, std::string_view dados);

// Rows written before secrets were encrypted get encrypted in place.
void cifrar_antigos(Banco& b, const std::string& pasta_dados);

}  // namespace servico::segredos
