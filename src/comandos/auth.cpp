/*
 * Sign-in commands. Each validates the page's input, posts it to a fixed sign-in path through the
 * gateway without a token, and checks both the HTTP status and the body's success flag. entrar
 * then stores the returned tokens under the renewal lock, after ending any previous session on the
 * service; sair ends the session under the sign-out lock and then clears the store. auth_status
 * takes the start-up preload when one is pending and otherwise computes the status.
 */
#include "comandos/auth.hpp"

#include "api/cliente.hpp"
#include "comandos/comandos.hpp"
#include "lib/estado.hpp"
#include "velunda/configuracao.hpp"
#include "vorta/texto.hpp"

#include <mutex>

namespace velunda::comandos {

namespace {

const char* kMsgEmail = "Digite um e-mail válido.";
const char* kMsgCodigo = "O código tem 6 números.";

// Only a JSON true counts; a missing field, the text "true" or the number 1 is failure.
bool sucesso(const Json& corpo) {
  if (!corpo.is_object()) return false;
  auto it = corpo.find("success");
  return it != corpo.end() && it->is_boolean() && it->get<bool>();
}

bool ok2xx(int status) { return status >= 200 && status < 300; }

std::string url(api::Cliente& c, const char* caminho) { return c.urlDeAutenticacaoFixa(caminho); }

// Shared by the code sign-in and the development sign-in.
Resultado<Json> entrar(api::Cliente& c, const char* caminho, const Json& corpo) {
  auto r = c.enviar("POST", url(c, caminho), std::nullopt, std::nullopt, corpo);
  if (!r) return r.erro();
  const api::RespostaApi& a = r.valor();
  if (!ok2xx(a.status)) return api::erroNao2xx(a);
  // A 2xx answer without success:true is still refused, keeping the HTTP status in the error.
  if (!sucesso(a.body)) return Erro{a.status, "RESPOSTA_INVALIDA", api::kMsgInesperada};
  auto tokens = sessao::tokensDaResposta(a.body);
  if (!tokens) return Erro{a.status, "RESPOSTA_INVALIDA", api::kMsgInesperada};
  {
    // Taken so that reading the old session and replacing it does not interleave with anything
    // else holding the renewal lock.
    std::lock_guard trava(c.armazem().travaRenovacao);
    auto atual = c.armazem().ler();
    // The session being replaced ends on the service too (best effort).
    if (atual && atual.valor().sessao)
      (void)c.enviar("POST", url(c, "/api/auth/sair"), atual.valor().sessao->access, std::nullopt, std::nullopt);
    // The new tokens are stored whatever the sign-out of the old session answered.
    c.armazem().definir(*tokens);
  }
  // The page gets data.pessoa when present, otherwise null.
  const Json& dados = a.body.contains("data") ? a.body.at("data") : Json(nullptr);
  if (dados.is_object())
    if (auto p = dados.find("pessoa"); p != dados.end()) return *p;
  return Json(nullptr);
}

Resultado<Json> solicitarCodigo(Estado& e, const Chamador&, const Json& a) {
  auto email = emailValido(a.at("email").get_ref<const std::string&>());
  if (!email) return email.erro();
  Json corpo = Json::object();
  corpo["email"] = email.valor();
  api::Cliente& c = *e.cliente;
  // The code request carries no token or key, only the normalised email.
  auto r = c.enviar("POST", url(c, "/api/auth/codigo"), std::nullopt, std::nullopt, corpo);
  if (!r) return r.erro();
  const api::RespostaApi& resp = r.valor();
  if (!ok2xx(resp.status)) return api::erroNao2xx(resp);
  if (!sucesso(resp.body)) return Erro{resp.status, "RESPOSTA_INVALIDA", api::kMsgInesperada};
  auto d = resp.body.find("data");
  return d != resp.body.end() ? *d : Json(nullptr);
}

Resultado<Json> verificar(Estado& e, const Chamador&, const Json& a) {
  auto email = emailValido(a.at("email").get_ref<const std::string&>());
  if (!email) return email.erro();
  auto codigo = codigoValido(a.at("codigo").get_ref<const std::string&>());
  if (!codigo) return codigo.erro();
  Json corpo = Json::object();
  corpo["email"] = email.valor();
  corpo["codigo"] = codigo.valor();
  corpo["cliente"] = "desktop";
  return entrar(*e.cliente, "/api/auth/verificar", corpo);
}

Resultado<Json> sair(Estado& e, const Chamador&, const Json&) {
  api::Cliente& c = *e.cliente;
  std::lock_guard trava(c.armazem().travaSaida);
  auto l = c.armazem().ler();
  if (l && l.valor().sessao) {
    // Every call here is best effort: the local session ends whatever the service says.
    const sessao::Sessao& s = *l.valor().sessao;
    // On a 401 the session is renewed once with the refresh token and sign-out is retried with the
    // new access token; any other outcome is ignored.
    auto r = c.enviar("POST", url(c, "/api/auth/sair"), s.access, std::nullopt, std::nullopt);
    if (r && r.valor().status == 401) {
      Json corpo = Json::object();
      corpo["refreshToken"] = s.refresh;
      auto rr = c.enviar("POST", url(c, "/api/auth/refresh"), std::nullopt, std::nullopt, corpo);
      if (rr && ok2xx(rr.valor().status))
        if (auto novos = sessao::tokensDaResposta(rr.valor().body))
          (void)c.enviar("POST", url(c, "/api/auth/sair"), novos->access, std::nullopt, std::nullopt);
    }
  }
  // A true result from limpar is reported as COFRE: the local session could not be erased.
  if (c.armazem().limpar()) return Erro{0, "COFRE", sessao::kMsgCofreApagar};
  return Json(nullptr);
}

Resultado<Json> status(Estado& e, const Chamador&, const Json&) {
  // Only the first call gets the preload; later calls, or a preload dropped as stale, compute the
  // status afresh.
  if (auto previa = e.cliente->tomarPrevia()) return std::move(*previa);
  return e.cliente->statusSessao();
}

}  // namespace

Resultado<std::string> emailValido(std::string_view entrada) {
  const Erro invalido{400, "VALIDATION_ERROR", kMsgEmail};
  std::string email = vorta::minusculasUnicode(vorta::aparadoUnicode(entrada));
  if (email.size() > 254) return invalido;
  const size_t arroba = email.find('@');
  if (arroba == std::string::npos || arroba == 0) return invalido;
  const std::string_view dominio = std::string_view(email).substr(arroba + 1);
  if (dominio.find('.') == std::string_view::npos || dominio.front() == '.') return invalido;
  if (vorta::temEspacoUnicode(email)) return invalido;
  return email;
}

Resultado<std::string> codigoValido(std::string_view entrada) {
  const std::string_view c = vorta::aparadoUnicode(entrada);
  // Size counts bytes after trimming, so exactly six ASCII digits pass: " 012345 " gives "012345".
  if (c.size() != 6) return Erro{400, "VALIDATION_ERROR", kMsgCodigo};
  for (char d : c)
    if (d < '0' || d > '9') return Erro{400, "VALIDATION_ERROR", kMsgCodigo};
  return std::string(c);
}

std::vector<Comando> autenticacao(bool desenvolvimento) {
  CorpoComando devEntrar = [desenvolvimento](Estado& e, const Chamador&, const Json& a) -> Resultado<Json> {
    // Outside development builds the command stays registered but answers NOT_FOUND.
    if (!desenvolvimento) return Erro{404, "NOT_FOUND", "Indisponível"};
    auto email = emailValido(a.at("email").get_ref<const std::string&>());
    if (!email) return email.erro();
    Json corpo = Json::object();
    corpo["email"] = email.valor();
    corpo["cliente"] = "desktop";
    return entrar(*e.cliente, "/api/dev/entrar", corpo);
  };
  return {
      {"auth_solicitar_codigo", {{"email", TipoArg::Texto}}, Onde::Trabalhador, solicitarCodigo},
      {"auth_verificar", {{"email", TipoArg::Texto}, {"codigo", TipoArg::Texto}}, Onde::Trabalhador, verificar},
      {"auth_dev_entrar", {{"email", TipoArg::Texto}}, Onde::Trabalhador, std::move(devEntrar)},
      {"auth_sair", {}, Onde::Trabalhador, sair},
      {"auth_status", {}, Onde::Trabalhador, status},
  };
}

// The registered development sign-in follows the build's debug flag.
std::vector<Comando> autenticacao() { return autenticacao(configuracao::kDebug); }

}  // namespace velunda::comandos
