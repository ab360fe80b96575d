/*
 * Issues, checks, rotates and revokes session token pairs, stored as rows of sessoes keyed by the
 * SHA-256 of each token, never the token itself. abrir_sessao starts a new family and writes its
 * first pair through gravar_par. renovar finds the row by refresh hash and either revokes the
 * whole family on reuse, or marks the old row used and revoked and writes a new pair in the same
 * family. autenticar accepts an access token only while its row is unrevoked, unexpired and its
 * person active. encerrar_sessao revokes every row of a session's family.
 */
#include "nucleo/sessoes.hpp"

#include "nucleo/util.hpp"

namespace servico {

json Tokens::como_json() const {
  return {{"accessToken", access},
          {"refreshToken", refresh},
          {"expiraEm", iso_utc(expira)},
          {"refreshExpiraEm", iso_utc(refresh_expira)}};
}

namespace {
Tokens gravar_par(Banco& b, const Config& c, int64_t pessoa_id, const std::string& familia, const std::string& cliente,
                  int64_t agora) {
  Tokens t;
  // 32 random bytes give 43 base64url characters, so each token is 47 characters with its prefix;
  // the plaintext leaves only in the returned Tokens.
  t.access = "vla_" + aleatorio_b64url(32);
  t.refresh = "vlr_" + aleatorio_b64url(32);
  t.expira = agora + c.ttl_acesso;
  t.refresh_expira = agora + c.ttl_refresh;
  // Only the hashes reach the table, so a lookup must hash the presented token the same way.
  b.executar(
      "INSERT INTO sessoes (familia, pessoa_id, cliente, access_hash, access_expira, refresh_hash, "
      "refresh_expira, criado_em) VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
      familia, pessoa_id, cliente, sha256_hex(t.access), t.expira, sha256_hex(t.refresh), t.refresh_expira, agora);
  return t;
}
}  // namespace

Tokens abrir_sessao(Banco& b, const Config& c, int64_t pessoa_id, const std::string& cliente, int64_t agora) {
  // A new family id of 16 random bytes (32 hex characters); the client label is cut to its first
  // 40 bytes.
  return gravar_par(b, c, pessoa_id, aleatorio_hex(16), cliente.substr(0, 40), agora);
}

std::optional<Autenticado> autenticar(Banco& b, const std::string& access, int64_t agora) {
  // Empty or over-long input is refused before any hashing or query.
  if (access.empty() || access.size() > 512) return std::nullopt;
  auto c = b.sql("SELECT id, pessoa_id FROM sessoes WHERE access_hash = ? AND revogada = 0 AND access_expira > ?");
  c.com(sha256_hex(access), agora);
  // No row means unknown, revoked or expired; a token whose expiry equals agora already counts as
  // expired.
  if (!c.passo()) return std::nullopt;
  int64_t sessao = c.inteiro(0);
  auto p = pessoa_por_id(b, c.inteiro(1));
  // A deactivated person is refused even while the token itself is still live.
  if (!p || !p->ativo) return std::nullopt;
  return Autenticado{*p, sessao};
}

Renovacao renovar(Banco& b, const Config& c, const std::string& refresh, int64_t agora, Tokens& novos) {
  if (refresh.empty() || refresh.size() > 512) return Renovacao::Recusada;
  auto q = b.sql(
      "SELECT id, familia, pessoa_id, cliente, refresh_expira, refresh_usado, revogada FROM sessoes "
      "WHERE refresh_hash = ?");
  q.com(sha256_hex(refresh));
  if (!q.passo()) return Renovacao::Recusada;
  int64_t id = q.inteiro(0);
  std::string familia = q.texto(1);
  int64_t pessoa_id = q.inteiro(2);
  std::string cliente = q.texto(3);
  // Same boundary as the access check: refresh_expira equal to agora is expired.
  bool vencido = q.inteiro(4) <= agora;
  bool usado = q.inteiro(5) != 0;
  bool revogada = q.inteiro(6) != 0;
  // Reuse is checked before revocation and expiry, so even an expired or revoked rotated token
  // still revokes its family.
  if (usado) {
    // A rotated token came back: someone else holds the family. End all of it.
    b.executar("UPDATE sessoes SET revogada = 1 WHERE familia = ?", familia);
    return Renovacao::Recusada;
  }
  if (revogada || vencido) return Renovacao::Recusada;
  auto p = pessoa_por_id(b, pessoa_id);
  if (!p || !p->ativo) return Renovacao::Recusada;
  // The old pair stops working at once: its access token too.
  b.executar("UPDATE sessoes SET refresh_usado = 1, revogada = 1 WHERE id = ?", id);
  // The new pair keeps the family and client label, with expiries counted from agora.
  novos = gravar_par(b, c, pessoa_id, familia, cliente, agora);
  return Renovacao::Ok;
}

void encerrar_sessao(Banco& b, int64_t sessao_id) {
  // An unknown id gives a NULL subquery, so no row matches and nothing is revoked.
  b.executar("UPDATE sessoes SET revogada = 1 WHERE familia = (SELECT familia FROM sessoes WHERE id = ?)", sessao_id);
}

}  // namespace servico
