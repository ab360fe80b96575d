// Access and refresh tokens. Tokens are random and opaque; only their SHA-256
// is stored. A refresh rotates the pair inside the same family; presenting an
// already-rotated refresh token revokes the whole family (it has leaked).
#pragma once
#include <optional>
#include <string>

#include "nucleo/api.hpp"

namespace servico {

struct Tokens {
  std::string access, refresh;
  int64_t expira = 0, refresh_expira = 0;
  json como_json() const;  // accessToken, refreshToken, expiraEm, refreshExpiraEm
};

Tokens abrir_sessao(Banco& b, const Config& c, int64_t pessoa_id, const std::string& cliente, int64_t agora);

struct Autenticado {
  Pessoa pessoa;
  int64_t sessao_id;
};
// The person behind a live access token (active people only).
std::optional<Autenticado> autenticar(Banco& b, const std::string& access, int64_t agora);

enum class Renovacao { Ok, Recusada };
// Rotates; on success fills `novos`.
Renovacao renovar(Banco& b, const Config& c, const std::string& refresh, int64_t agora, Tokens& novos);

// Ends the session (its whole family) of this token.
void encerrar_sessao(Banco& b, int64_t sessao_id);

}  // namespace servico
