// Sign-in: e-mailed six-digit codes, token pairs, refresh rotation, sign-out,
// and the development sign-in without a code.
#include <string>

#include "dominio/notificacoes.hpp"
#include "nucleo/registro.hpp"
#include "rotas/rotas.hpp"
#include "nucleo/sessoes.hpp"
#include "nucleo/util.hpp"

namespace servico::rotas_auth {

namespace {
// Options for the sign-in routes, which are called before the client has any token: no
// authentication and no idempotency key.
const OpcoesRota kSemToken{.autenticada = false, .exige_chave = false};

// True for any ASCII control byte, space or DEL, and for the listed multi-byte sequences.
// normalizar_email uses it to refuse addresses with blanks inside them.
bool tem_espaco(std::string_view s) {
  // Reading the bytes as unsigned char keeps bytes above 0x7f positive, so UTF-8 letters do not
  // fall under the <= 0x20 test.
  for (unsigned char c : s)
    if (c <= 0x20 || c == 0x7f) return true;
  // Non-ASCII whitespace (NBSP and friends) is refused as well.
  return s.find("\xC2\xA0") != std::string_view::npos || s.find("\xE2\x80") != std::string_view::npos ||
         s.find("\xE3\x80\x80") != std::string_view::npos;
}

// Trimmed, lower case; empty when it is not an address.
std::string normalizar_email(const std::string& bruto) {
  std::string e = minusculas_ascii(aparar(bruto));
  if (e.empty() || e.size() > 254 || tem_espaco(e)) return {};
  auto a = e.find('@');
  if (a == std::string::npos || a == 0) return {};
  std::string dom = e.substr(a + 1);
  if (dom.empty() || dom[0] == '.' || dom.find('.') == std::string::npos) return {};
  return e;
}

Resposta email_invalido() { return falha(400, "VALIDATION_ERROR", "Digite um e-mail válido."); }

// Codes are stored salted and hashed; six digits alone would be easy to reverse.
std::string hash_codigo(const std::string& sal, const std::string& codigo) {
  // The stored form is "salt$hash", so confere_codigo can recover the salt by splitting at the
  // first '$'.
  return sal + "$" + sha256_hex(sal + codigo);
}

// It re-hashes the typed code with the stored salt and compares in constant time. A stored value
// without '$' never matches.
bool confere_codigo(const std::string& guardado, const std::string& codigo) {
  auto d = guardado.find('$');
  if (d == std::string::npos) return false;
  return iguais_tempo_constante(guardado, hash_codigo(guardado.substr(0, d), codigo));
}

json entrada(const Tokens& t, const Pessoa& p) { return {{"tokens", t.como_json()}, {"pessoa", pessoa_completa(p)}}; }

Resposta pedir_codigo(Contexto& c) {
  std::string email = normalizar_email(c.texto_bruto("email"));
  if (email.empty()) return email_invalido();
  // The count covers every row for the address created inside the window, used or not. Unknown
  // addresses are therefore limited the same way.
  auto pedidos = c.banco.um_inteiro("SELECT COUNT(*) FROM codigos_login WHERE email = ? AND criado_em > ?", email,
                                    c.agora - c.config.janela_codigos);
  if (pedidos.value_or(0) >= c.config.codigos_por_janela)
    return falha(429, "RATE_LIMITED", "Você pediu muitos códigos. Espere alguns minutos e tente de novo.");

  // Only the newest code is valid.
  c.banco.executar("UPDATE codigos_login SET usado = 1 WHERE email = ? AND usado = 0", email);
  auto p = pessoa_por_email(c.banco, email);
  // An inactive person is treated exactly like an unknown address.
  bool conhecida = p && p->ativo;
  char codigo[8];
  // %06u zero-pads, so a draw of 4217 becomes "004217". The 8-byte buffer holds the six digits and
  // the terminator.
  std::snprintf(codigo, sizeof codigo, "%06u", aleatorio_ate(1000000));
  std::optional<int64_t> pessoa_id;
  if (conhecida) pessoa_id = p->id;
  // Unknown addresses get the same answer and count against the same limit.
  c.banco.executar(
      "INSERT INTO codigos_login (email, pessoa_id, codigo_hash, criado_em, expira_em) VALUES (?, ?, ?, ?, ?)", email,
      pessoa_id, hash_codigo(aleatorio_hex(8), codigo), c.agora, c.agora + c.config.ttl_codigo);
  if (conhecida) {
    std::string corpo = std::string("Seu código de acesso à Velunda é ") + codigo +
                        ". Ele vale por 10 minutos e só pode ser usado uma vez.";
    enviar_correio_dev(c.banco, email, "Seu código de acesso à Velunda", corpo, c.agora);
    logar(std::string("CORREIO DE DESENVOLVIMENTO (não enviado) para ") + mascarar_email(email) +
          ": código de acesso " + codigo);
  }
  // The masked address is the whole answer, identical for known and unknown addresses.
  return ok({{"email", mascarar_email(email)}});
}

Resposta verificar(Contexto& c) {
  std::string email = normalizar_email(c.texto_bruto("email"));
  if (email.empty()) return email_invalido();
  std::string codigo = aparar(c.texto_bruto("codigo"));
  bool seis = codigo.size() == 6;
  // The code must be exactly six ASCII digits after trimming: "12 345" and "12345a" are both
  // refused.
  for (char ch : codigo) seis = seis && ch >= '0' && ch <= '9';
  if (!seis) return falha(400, "VALIDATION_ERROR", "O código tem 6 números.");

  auto recusa = falha(401, "CODIGO_INVALIDO", "Código inválido ou expirado. Confira ou peça um novo.");
  // This takes the newest unused, unexpired code tied to a person. pedir_codigo has already marked
  // the older ones as used.
  auto q = c.banco.sql(
      "SELECT id, pessoa_id, codigo_hash, tentativas FROM codigos_login WHERE email = ? AND usado = 0 "
      "AND expira_em > ? AND pessoa_id IS NOT NULL ORDER BY id DESC LIMIT 1");
  q.com(email, c.agora);
  if (!q.passo()) return recusa;
  int64_t id = q.inteiro(0);
  int64_t pessoa_id = q.inteiro(1);
  std::string guardado = q.texto(2);
  int64_t tentativas = q.inteiro(3);
  // A wrong code adds one try, and usado becomes 1 once the new count reaches tentativas_codigo.
  // With 5, the fifth failure burns the code.
  if (!confere_codigo(guardado, codigo)) {
    // Five wrong tries burn the code.
    c.banco.executar("UPDATE codigos_login SET tentativas = tentativas + 1, usado = (tentativas + 1 >= ?) WHERE id = ?",
                     c.config.tentativas_codigo, id);
    (void)tentativas;
    // The refusal keeps its writes, so the try counter survives the error answer.
    recusa.manter_escritas = true;
    return recusa;
  }
  // The code is consumed before the person check, so a correct code works once even when the
  // sign-in is then refused.
  c.banco.executar("UPDATE codigos_login SET usado = 1 WHERE id = ?", id);
  auto p = pessoa_por_id(c.banco, pessoa_id);
  if (!p || !p->ativo) {
    recusa.manter_escritas = true;
    return recusa;
  }
  auto t = abrir_sessao(c.banco, c.config, p->id, c.texto_bruto("cliente"), c.agora);
  return ok(entrada(t, *p));
}

Resposta renovar_tokens(Contexto& c) {
  Tokens t;
  // Every result other than Ok gets the same 401, whatever the reason.
  if (renovar(c.banco, c.config, c.texto_bruto("refreshToken"), c.agora, t) != Renovacao::Ok) {
    auto r = falha(401, "REFRESH_INVALIDO", "Sua sessão terminou. Entre de novo.");
    r.manter_escritas = true;  // a reused token has just revoked its family
    return r;
  }
  return ok({{"tokens", t.como_json()}});
}

Resposta sair(Contexto& c) {
  // It ends the session of the token that authenticated this request.
  encerrar_sessao(c.banco, c.sessao_id);
  return ok(nullptr);
}

// This is the same sign-in as verificar, minus the code. It needs only an active person with that
// address.
Resposta entrar_dev(Contexto& c) {
  std::string email = normalizar_email(c.texto_bruto("email"));
  if (email.empty()) return email_invalido();
  auto p = pessoa_por_email(c.banco, email);
  if (!p || !p->ativo) return falha(404, "NOT_FOUND", "Essa pessoa não existe no banco local.");
  auto t = abrir_sessao(c.banco, c.config, p->id, c.texto_bruto("cliente"), c.agora);
  return ok(entrada(t, *p));
}

// Development only: moves the requests' clock forward ({avancarSeg}, up to 30
// days a call) or back to the system's ({zerar: true}).
Resposta relogio(Contexto& c) {
  // Only a JSON boolean true resets the clock. "zerar": 1 or "true" falls through to the
  // avancarSeg check.
  const bool zerar =
      c.corpo.is_object() && c.corpo.contains("zerar") && c.corpo["zerar"].is_boolean() && c.corpo["zerar"].get<bool>();
  if (zerar) {
    zerar_relogio_dev();
  } else {
    const auto it = c.corpo.is_object() ? c.corpo.find("avancarSeg") : c.corpo.end();
    // The accepted range is 0 to 2,592,000 seconds. Zero is allowed and leaves the clock where it
    // is.
    if (it == c.corpo.end() || !it->is_number_integer() || it->get<int64_t>() < 0 || it->get<int64_t>() > 30 * 86400)
      return falha(400, "VALIDATION_ERROR", "avancarSeg precisa ser um número de segundos de 0 a 30 dias.");
    avancar_relogio_dev(it->get<int64_t>());
  }
  // The answer reports the system time plus the current development offset.
  return ok({{"agora", iso_utc(agora_seg() + relogio_dev())}});
}
}  // namespace

void registrar(Roteador& r) {
  r.post("/api/auth/codigo", pedir_codigo, kSemToken);
  r.post("/api/auth/verificar", verificar, kSemToken);
  r.post("/api/auth/refresh", renovar_tokens, kSemToken);
  // Carries the token it ends, but no idempotency key: ending twice is harmless.
  r.post("/api/auth/sair", sair, {.exige_chave = false});
  r.post("/api/dev/entrar", entrar_dev, {.autenticada = false, .exige_chave = false, .so_dev = true});
  r.post("/api/dev/relogio", relogio, {.so_dev = true});
}

}  // namespace servico::rotas_auth
