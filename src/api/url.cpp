/*
 * Validates what the page may ask of the service and builds the request URL on the service origin.
 * metodoValido upper-cases an HTTP token; urlDaApi runs ten path rules in order and then
 * cross-checks the path with resolverCaminho, which resolves dot and separator segments the way
 * the URL standard does, so the path is sent exactly as given. The query is escaped with the
 * special-query set rather than refused. chaveValida and urlDeAutenticacao check idempotency keys
 * and the fixed sign-in paths, and every path refusal is the same kRotaNegada value.
 */
#include "api/url.hpp"

#include "vorta/texto.hpp"

#include <array>
#include <vector>

namespace velunda::api {

namespace {

// One rejection value shared by every path rule and by urlDeAutenticacao, so a caller cannot tell
// which rule failed.
const Erro kRotaNegada{0, "ROTA_NEGADA", "Caminho de API não permitido"};

// Appends c as "%" plus two uppercase hex digits, high nibble first; a space (0x20) becomes "%20"
// and byte 0xE9 becomes "%E9".
void porcento(std::string& saida, unsigned char c) {
  static const char* hex = "0123456789ABCDEF";
  saida += '%';
  saida += hex[c >> 4];
  saida += hex[c & 0xF];
}

// The URL standard's path percent-encode set.
bool codificaNoCaminho(unsigned char c) {
  // Bytes below 0x21 cover space and controls, and bytes above 0x7E cover DEL and every byte of a
  // multibyte UTF-8 sequence, so non-ASCII text is escaped byte by byte.
  return c < 0x21 || c > 0x7E || c == '"' || c == '#' || c == '<' || c == '>' || c == '?' || c == '`' || c == '{' ||
         c == '}';
}

// The special-query percent-encode set.
bool codificaNaConsulta(unsigned char c) {
  // Differs from the path set: the single quote is escaped, while '?', '`', '{' and '}' stay as
  // they are.
  return c < 0x21 || c > 0x7E || c == '"' || c == '#' || c == '<' || c == '>' || c == '\'';
}

// A percent-encoded dot counts as a dot, compared without case, so "%2E" is a single dot and
// ".%2e" a double one.
bool pontoUnico(std::string_view s) { return s == "." || vorta::iguaisSemCaixaAscii(s, "%2e"); }
bool pontoDuplo(std::string_view s) {
  return s == ".." || vorta::iguaisSemCaixaAscii(s, ".%2e") || vorta::iguaisSemCaixaAscii(s, "%2e.") ||
         vorta::iguaisSemCaixaAscii(s, "%2e%2e");
}

// HTTP token characters: ASCII letters, digits and the listed symbols; any other byte, including a
// non-ASCII one, rejects the method.
bool tchar(char c) {
  if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
  switch (c) {
    case '!':
    case '#':
    case '$':
    case '%':
    case '&':
    case '\'':
    case '*':
    case '+':
    case '-':
    case '.':
    case '^':
    case '_':
    case '`':
    case '|':
    case '~':
      return true;
    default:
      return false;
  }
}

}  // namespace

// Empty text is refused up front because the loop would accept it; only ASCII letters are
// upper-cased, so "patch" yields "PATCH".
Resultado<std::string> metodoValido(std::string_view metodo) {
  if (metodo.empty()) return Erro{0, "METODO_INVALIDO", "Método inválido"};
  std::string m;
  m.reserve(metodo.size());
  for (char c : metodo) {
    if (!tchar(c)) return Erro{0, "METODO_INVALIDO", "Método inválido"};
    m += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
  }
  return m;
}

// Walks the segments after the leading separator; a dot segment at the end leaves an empty segment
// so the result keeps a trailing slash, e.g. "/a/b/.." gives "/a/", and ".." at the root stays at
// "/".
std::optional<std::string> resolverCaminho(std::string_view ref) {
  // A reference beginning with two slashes (either kind, for a special scheme)
  // names another authority.
  if (ref.empty() || (ref[0] != '/' && ref[0] != '\\')) return std::nullopt;
  // Two leading separators, as in "//host", would name another authority.
  if (ref.size() > 1 && (ref[1] == '/' || ref[1] == '\\')) return std::nullopt;
  std::vector<std::string> segmentos;
  std::string atual;
  // Runs one index past the end so the last segment is flushed by the same branch as a separator.
  for (size_t i = 1; i <= ref.size(); ++i) {
    const bool fim = i == ref.size();
    const char c = fim ? '\0' : ref[i];
    // Backslash is a separator too, as the URL parser treats it for special schemes.
    if (fim || c == '/' || c == '\\') {
      if (pontoDuplo(atual)) {
        if (!segmentos.empty()) segmentos.pop_back();
        if (fim) segmentos.emplace_back();
      } else if (pontoUnico(atual)) {
        if (fim) segmentos.emplace_back();
      } else {
        segmentos.push_back(atual);
      }
      atual.clear();
      continue;
    }
    const auto u = static_cast<unsigned char>(c);
    // Escaping happens while collecting, so a segment "a b" is kept as "a%20b" and no longer
    // equals the input.
    if (codificaNoCaminho(u))
      porcento(atual, u);
    else
      atual += c;
  }
  std::string caminho;
  for (const auto& s : segmentos) {
    caminho += '/';
    caminho += s;
  }
  if (caminho.empty()) caminho.assign(1, '/');
  return caminho;
}

// parte is the text before the first '?', or all of caminho when there is no query.
Resultado<std::string> urlDaApi(const std::string& metodo, std::string_view caminho, const Origem& origem) {
  const size_t q = caminho.find('?');
  const std::string_view parte = caminho.substr(0, q);
  // 1. length
  if (caminho.size() > 4096) return kRotaNegada;
  // 2. under /api/, and not /api/ alone
  if (parte.size() <= 5 || parte.substr(0, 5) != "/api/") return kRotaNegada;
  // 3. no spaces or control bytes anywhere
  for (char c : caminho) {
    const auto u = static_cast<unsigned char>(c);
    // Bytes 0x20 and below and DEL are refused in the query too; non-ASCII bytes pass this rule.
    if (u <= 0x20 || u == 0x7F) return kRotaNegada;
  }
  // 4. no fragment, no backslash
  if (caminho.find_first_of("#\\") != std::string_view::npos) return kRotaNegada;
  // 5. no escapes or colons in the path part
  if (parte.find_first_of("%:") != std::string_view::npos) return kRotaNegada;
  // 6. no empty segments
  if (parte.find("//") != std::string_view::npos) return kRotaNegada;
  // 7. no dot segments
  for (size_t i = 0; i < parte.size();) {
    // Splits at each slash; the first segment is the empty one before the leading slash, which
    // passes.
    size_t j = parte.find('/', i);
    if (j == std::string_view::npos) j = parte.size();
    const std::string_view seg = parte.substr(i, j - i);
    if (seg == "." || seg == "..") return kRotaNegada;
    i = j + 1;
  }
  // 8. methods the service knows
  if (metodo != "GET" && metodo != "POST" && metodo != "PUT" && metodo != "DELETE" && metodo != "PATCH")
    return kRotaNegada;
  // 9. sign-in and internal families are the host's own business
  {
    // resto follows "/api/"; the first segment is compared without case, so "/api/Auth/x" is
    // refused as well.
    std::string_view resto = parte.substr(5);
    const std::string_view primeiro = resto.substr(0, resto.find('/'));
    for (std::string_view proibido : {"auth", "dev", "internal", "integracoes"})
      if (vorta::iguaisSemCaixaAscii(primeiro, proibido)) return kRotaNegada;
  }
  // 10. the URL parser must keep the path exactly as given
  auto resolvido = resolverCaminho(parte);
  // With escapes, dots, empty segments and backslashes already refused, this catches bytes the
  // resolver would escape, such as '"', '{' or non-ASCII, which make the resolved path differ.
  if (!resolvido || *resolvido != parte) return kRotaNegada;
  // The resolved path equals parte here, so the URL carries the path exactly as the page sent it.
  std::string url = origem.base() + *resolvido;
  if (q != std::string_view::npos) {
    url += '?';
    // Query bytes are escaped rather than refused, e.g. "?q=a'b" becomes "?q=a%27b"; '#' and
    // spaces never reach here because rules 3 and 4 refused them.
    for (char c : caminho.substr(q + 1)) {
      const auto u = static_cast<unsigned char>(c);
      if (codificaNaConsulta(u))
        porcento(url, u);
      else
        url += c;
    }
  }
  return url;
}

bool chaveValida(std::string_view chave) {
  // Bounds count bytes, so "abc-1234" (8 bytes) passes and a 7-byte key fails; only ASCII letters,
  // digits and "-.:_" are allowed.
  if (chave.size() < 8 || chave.size() > 200) return false;
  for (char c : chave) {
    const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                    c == '.' || c == ':' || c == '_';
    if (!ok) return false;
  }
  return true;
}

Resultado<std::string> urlDeAutenticacao(std::string_view caminho, const Origem& origem) {
  // Exact match only: a trailing slash, a query or a change of letter case is refused.
  static constexpr std::array<std::string_view, 5> fixos = {"/api/auth/codigo", "/api/auth/verificar",
                                                            "/api/auth/refresh", "/api/auth/sair", "/api/dev/entrar"};
  for (auto f : fixos)
    if (caminho == f) return origem.base() + std::string(caminho);
  return kRotaNegada;
}

}  // namespace velunda::api
