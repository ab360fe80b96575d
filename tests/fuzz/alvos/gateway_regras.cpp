// The gateway's method, path and key rules, checked against a plain restatement
// of each rule: a path the rules refuse never becomes a request URL, an
// accepted one is the origin followed by the path and reads back to itself, and
// the whole command refuses before the session is even read.
#include "api/cliente.hpp"
#include "api/url.hpp"
#include "fuzz.hpp"
#include "vorta/cofre.hpp"
#include "vorta/http.hpp"

#include <algorithm>
#include <memory>

using namespace velunda;

namespace {

bool tchar(unsigned char c) {
  return std::isalnum(c) || std::string_view("!#$%&'*+-.^_`|~").find(static_cast<char>(c)) != std::string_view::npos;
}

bool chaveOraculo(std::string_view k) {
  if (k.size() < 8 || k.size() > 200) return false;
  return std::all_of(k.begin(), k.end(), [](unsigned char c) {
    return c < 0x80 && (std::isalnum(c) || c == '-' || c == '.' || c == ':' || c == '_');
  });
}

// Rules 1-9 as written, without any URL parser.
bool regras1a9(const std::string& metodo, std::string_view p) {
  if (p.size() > 4096) return false;
  const std::string_view parte = p.substr(0, p.find('?'));
  if (!parte.starts_with("/api/") || parte.size() <= 5) return false;
  for (unsigned char c : p)
    if (c <= 0x20 || c == 0x7f || c == '#' || c == '\\') return false;
  if (parte.find_first_of("%:") != std::string_view::npos || parte.find("//") != std::string_view::npos) return false;
  std::string_view resto = parte.substr(1);
  for (;;) {
    const auto barra = resto.find('/');
    const auto seg = resto.substr(0, barra);
    if (seg == "." || seg == "..") return false;
    if (barra == std::string_view::npos) break;
    resto.remove_prefix(barra + 1);
  }
  if (metodo != "GET" && metodo != "POST" && metodo != "PUT" && metodo != "DELETE" && metodo != "PATCH") return false;
  std::string_view seg = parte.substr(5);
  seg = seg.substr(0, seg.find('/'));
  const std::string s = fuzz::minusculas(seg);
  return s != "auth" && s != "dev" && s != "internal" && s != "integracoes";
}

// Characters no URL parser rewrites in a path.
bool caminhoInalteravel(std::string_view parte) {
  return std::all_of(parte.begin(), parte.end(), [](unsigned char c) {
    return c < 0x80 && (std::isalnum(c) ||
                        std::string_view("-._~!$&'()*+,;=@/").find(static_cast<char>(c)) != std::string_view::npos);
  });
}

struct Ambiente {
  api::Origem origem = *api::Origem::analisar("https://localhost:8532/");
  std::shared_ptr<api::Cliente> cliente;
  Ambiente() {
    vorta::ConfigHttp c;
    c.userAgent = "fuzz";
    // No session in the store: an accepted call ends in the not-signed-in
    // answer without any network traffic.
    cliente = std::make_shared<api::Cliente>(std::make_shared<vorta::ClienteHttp>(c), origem,
                                             *api::Origem::analisar("https://cirrano.localhost/"),
                                             std::make_shared<vorta::CofreMemoria>());
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* d, std::size_t n) {
  static Ambiente amb;
  const auto v = fuzz::partes(fuzz::texto(d, n), 3);
  const std::string& metodoBruto = v[0];
  const std::string& caminho = v[1];
  const std::string& chave = v[2];

  auto m = api::metodoValido(metodoBruto);
  if (m) {
    const std::string& mm = m.valor();
    EXIGIR(!mm.empty() && mm.size() == metodoBruto.size());
    for (std::size_t i = 0; i < mm.size(); ++i) {
      EXIGIR(tchar(static_cast<unsigned char>(metodoBruto[i])));
      EXIGIR(mm[i] == (metodoBruto[i] >= 'a' && metodoBruto[i] <= 'z' ? metodoBruto[i] - 32 : metodoBruto[i]));
    }
  } else {
    EXIGIR(m.erro().code == "METODO_INVALIDO");
    EXIGIR(metodoBruto.empty() ||
           !std::all_of(metodoBruto.begin(), metodoBruto.end(), [](unsigned char c) { return tchar(c); }));
  }

  EXIGIR(api::chaveValida(chave) == chaveOraculo(chave));

  const std::string metodo = m ? m.valor() : "GET";
  auto url = api::urlDaApi(metodo, caminho, amb.origem);
  const bool regras = regras1a9(metodo, caminho);
  const std::string_view parte = std::string_view(caminho).substr(0, caminho.find('?'));
  if (url) {
    EXIGIR(regras);
    const std::string base = amb.origem.base();
    EXIGIR(url.valor().starts_with(base + std::string(parte)));
    const std::string_view resto = std::string_view(url.valor()).substr(base.size() + parte.size());
    EXIGIR(resto.empty() || resto[0] == '?');
    EXIGIR(resto.find('#') == std::string_view::npos);
    if (caminho.find('?') == std::string::npos) EXIGIR(url.valor() == base + caminho);
    // Reads back to itself, when the escaped form still fits the length rule
    // (escaping a byte of the query takes three).
    const std::string devolta = url.valor().substr(base.size());
    auto de_novo = api::urlDaApi(metodo, devolta, amb.origem);
    if (devolta.size() <= 4096)
      EXIGIR(de_novo && de_novo.valor() == url.valor());
    else
      EXIGIR(!de_novo && de_novo.erro().code == "ROTA_NEGADA");
  } else {
    EXIGIR(url.erro().code == "ROTA_NEGADA");
    EXIGIR(!regras || !caminhoInalteravel(parte));
  }

  // The command as a whole: every refusal comes before the session, and an
  // accepted call reaches only the not-signed-in answer.
  Json corpo = (n % 3 == 0) ? Json(nullptr) : Json::object();
  std::optional<std::string> k;
  if (!chave.empty()) k = chave;
  auto r = amb.cliente->apiRequest(metodoBruto, caminho, corpo, k);
  if (r) {
    EXIGIR(m && url && (!k || api::chaveValida(*k)));
    EXIGIR(r.valor().status == 401);
  } else {
    const auto& c = r.erro().code;
    EXIGIR(c == "METODO_INVALIDO" || c == "ROTA_NEGADA" || c == "CHAVE_INVALIDA" || c == "CORPO_EM_LEITURA" ||
           c == "CHAVE_AUSENTE");
    EXIGIR(r.erro().status == 0);
  }
  EXIGIR(amb.cliente->http().conexoesAbertas() == 0);
  return 0;
}
