/*
 * Builds endpoint answers (success, 204, failures, raw files), turns them into the JSON envelope
 * text, and gives handlers typed access to a request's query, route parameters and body. A failure
 * with an empty code or message takes the default for its status from code_padrao and
 * mensagem_padrao. Contexto::espaco resolves the workspace on first use and caches it for the rest
 * of the request.
 */
#include "nucleo/api.hpp"

#include "nucleo/util.hpp"

namespace servico {

Resposta ok(json data, int status) {
  Resposta r;
  r.status = status;
  r.data = std::move(data);
  return r;
}

Resposta sem_conteudo() {
  Resposta r;
  r.status = 204;
  r.sem_corpo = true;
  return r;
}

// Statuses without their own sentence: 500 and above get the server-problem sentence, every other
// one (400 included) the generic check-your-data sentence.
std::string mensagem_padrao(int status) {
  switch (status) {
    case 401:
      return "Sua sessão terminou. Entre de novo.";
    case 403:
      return "Você não tem acesso a isso.";
    case 404:
      return "Não encontramos o que você procurou.";
    case 405:
      return "Essa operação não existe aqui.";
    case 409:
      return "Alguém mudou isso agora há pouco. Atualize e tente de novo.";
    case 413:
      return "O pedido é grande demais (máximo de 1 MiB).";
    case 429:
      return "Muitas tentativas. Espere um pouco e tente de novo.";
    default:
      break;
  }
  if (status >= 500) return "A Velunda teve um problema. Tente de novo em instantes.";
  return "Confira os dados e tente de novo.";
}

// Same fallback scheme as the messages: 422 gives "BAD_REQUEST", 503 gives "INTERNAL_ERROR".
std::string code_padrao(int status) {
  switch (status) {
    case 400:
      return "VALIDATION_ERROR";
    case 401:
      return "UNAUTHORIZED";
    case 403:
      return "FORBIDDEN";
    case 404:
      return "NOT_FOUND";
    case 405:
      return "METHOD_NOT_ALLOWED";
    case 409:
      return "CONFLICT";
    case 413:
      return "PAYLOAD_TOO_LARGE";
    case 429:
      return "RATE_LIMITED";
    default:
      break;
  }
  return status >= 500 ? "INTERNAL_ERROR" : "BAD_REQUEST";
}

Resposta falha(int status, std::string code, std::string message) {
  Resposta r;
  r.status = status;
  r.sucesso = false;
  r.code = code.empty() ? code_padrao(status) : std::move(code);
  r.message = message.empty() ? mensagem_padrao(status) : std::move(message);
  return r;
}

Resposta invalido(std::string message) { return falha(400, "VALIDATION_ERROR", std::move(message)); }

Resposta arquivo(std::string corpo, std::string tipo) {
  Resposta r;
  r.bruto = true;
  r.corpo_bruto = std::move(corpo);
  r.tipo_bruto = std::move(tipo);
  return r;
}

// A 204 gives an empty body and a raw file its bytes unchanged, both before any JSON is built;
// with error_handler_t::replace, invalid UTF-8 in a string is replaced instead of making dump
// throw.
std::string envelope(const Resposta& r, const std::string& request_id) {
  if (r.sem_corpo) return {};
  if (r.bruto) return r.corpo_bruto;
  json e;
  e["success"] = r.sucesso;
  if (r.sucesso) {
    e["data"] = r.data;
  } else {
    e["error"] = {{"code", r.code}, {"message", r.message}, {"requestId", request_id}};
  }
  return e.dump(-1, ' ', false, json::error_handler_t::replace);
}

std::optional<std::string> Contexto::query(const std::string& nome) const {
  auto it = http.query.find(nome);
  if (it == http.query.end()) return std::nullopt;
  return it->second;
}

std::string Contexto::texto_bruto(const char* chave) const {
  const json& v = campo(chave);
  return v.is_string() ? v.get<std::string>() : std::string();
}

std::string Contexto::texto(const char* chave) const { return aparar(texto_bruto(chave)); }

bool Contexto::booleano(const char* chave) const {
  const json& v = campo(chave);
  return v.is_boolean() && v.get<bool>();
}

// Returns a reference, so absent keys and a non-object body all share one static null rather than
// a temporary.
const json& Contexto::campo(const char* chave) const {
  static const json nulo;
  if (!corpo.is_object()) return nulo;
  auto it = corpo.find(chave);
  return it == corpo.end() ? nulo : *it;
}

std::string Contexto::param(const std::string& nome) const {
  auto it = params.find(nome);
  return it == params.end() ? std::string() : it->second;
}

// Lookup order: the `espaco` query as a slug, then as a numeric id, then the person's default
// workspace, then the first of all workspaces; with none at all an empty Espaco is cached.
const Espaco& Contexto::espaco() {
  if (espaco_) return *espaco_;
  std::optional<Espaco> e;
  if (auto q = query("espaco"); q && !q->empty()) {
    e = espaco_por_slug(banco, *q);
    if (!e) {
      try {
        // stoll throws on a non-numeric value, which just falls through to the defaults; a query
        // of "12abc" is read as id 12.
        e = espaco_por_id(banco, std::stoll(*q));
      } catch (...) {}
    }
  }
  if (!e && pessoa && pessoa->espaco_padrao_id) e = espaco_por_id(banco, *pessoa->espaco_padrao_id);
  if (!e) {
    auto todos = espacos_todos(banco);
    if (!todos.empty()) e = todos.front();
  }
  // Cached even when empty, so later calls in the same request return it without touching the
  // database.
  espaco_ = e.value_or(Espaco{});
  return *espaco_;
}

}  // namespace servico
