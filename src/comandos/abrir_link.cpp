// abrir_link: opens an address in the person's browser, but only the service's
// own pages and the tracker's home and task pages. Links can come from data
// (request texts, tracker fields), so anything else is refused.
#include "comandos/comandos.hpp"
#include "lib/estado.hpp"
#include "vorta/links.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <memory>

namespace velunda::comandos {

namespace {

const Erro kNegado{0, "LINK_NEGADO", "Esse endereço não pode ser aberto pelo aplicativo"};
const Erro kFalhou{0, "LINK_FALHOU", "Não foi possível abrir o navegador"};

struct LiberarUrl {
  void operator()(CURLU* u) const { curl_url_cleanup(u); }
};
using Url = std::unique_ptr<CURLU, LiberarUrl>;

std::string minusculas(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
  return s;
}

std::optional<std::string> parte(CURLU* u, CURLUPart p, unsigned flags = 0) {
  char* v = nullptr;
  if (curl_url_get(u, p, &v, flags) != CURLUE_OK) return std::nullopt;
  std::string s(v);
  curl_free(v);
  return s;
}

struct Endereco {
  Url url;
  std::string esquema, host, porta;
  bool mesmaOrigem(const Endereco& o) const { return esquema == o.esquema && host == o.host && porta == o.porta; }
};

std::optional<Endereco> analisar(const std::string& texto) {
  Endereco e{Url(curl_url()), {}, {}, {}};
  if (!e.url || curl_url_set(e.url.get(), CURLUPART_URL, texto.c_str(), 0) != CURLUE_OK) return std::nullopt;
  auto esquema = parte(e.url.get(), CURLUPART_SCHEME);
  auto host = parte(e.url.get(), CURLUPART_HOST);
  auto porta = parte(e.url.get(), CURLUPART_PORT, CURLU_DEFAULT_PORT);
  if (!esquema || !host || host->empty() || !porta) return std::nullopt;
  e.esquema = minusculas(*esquema);
  e.host = minusculas(*host);
  e.porta = *porta;
  // Written out with the host as compared.
  if (curl_url_set(e.url.get(), CURLUPART_HOST, e.host.c_str(), 0) != CURLUE_OK) return std::nullopt;
  return e;
}

bool codigoDeTarefa(std::string_view c) {
  const auto h = c.find('-');
  if (h == std::string_view::npos) return false;
  const auto prefixo = c.substr(0, h), numero = c.substr(h + 1);
  auto todos = [](std::string_view s, int (*f)(int)) {
    return std::all_of(s.begin(), s.end(), [f](unsigned char ch) { return ch < 0x80 && f(ch); });
  };
  return prefixo.size() >= 1 && prefixo.size() <= 12 && todos(prefixo, std::isalnum) && numero.size() >= 1 &&
         numero.size() <= 9 && todos(numero, std::isdigit);
}

// The allow-list; the address to open in its normalised form, or nullopt.
std::optional<std::string> linkPermitido(const std::string& url, const std::string& origemServico,
                                         const std::string& origemCirrano) {
  if (url.size() > 2048) return std::nullopt;
  for (unsigned char c : url)
    if (c <= 0x20 || c == 0x7f) return std::nullopt;

  // The raw authority, before any parser gets a say on "@" and "\".
  const auto sep = url.find("://");
  if (sep == std::string::npos) return std::nullopt;
  const std::string_view resto = std::string_view(url).substr(sep + 3);
  const auto fimAutoridade = resto.find_first_of("/?#");
  const std::string_view autoridade = resto.substr(0, fimAutoridade);
  if (autoridade.empty() || autoridade.find_first_of("@\\") != std::string_view::npos) return std::nullopt;

  auto e = analisar(url);
  if (!e || (e->esquema != "https" && e->esquema != "http")) return std::nullopt;
  if (parte(e->url.get(), CURLUPART_USER) || parte(e->url.get(), CURLUPART_PASSWORD)) return std::nullopt;

  auto servico = analisar(origemServico);
  auto cirrano = analisar(origemCirrano);
  const auto normalizado = [&] { return parte(e->url.get(), CURLUPART_URL, CURLU_NO_DEFAULT_PORT); };
  if (servico && e->mesmaOrigem(*servico)) return normalizado();
  if (!cirrano || !e->mesmaOrigem(*cirrano)) return std::nullopt;

  // Tracker: no query (even an empty one), only the home or one task.
  const auto marca = fimAutoridade == std::string_view::npos ? std::string_view::npos
                                                              : resto.find_first_of("?#", fimAutoridade);
  if (marca != std::string_view::npos && resto[marca] == '?') return std::nullopt;
  if (parte(e->url.get(), CURLUPART_QUERY)) return std::nullopt;
  const auto caminho = parte(e->url.get(), CURLUPART_PATH);
  if (!caminho) return std::nullopt;
  constexpr std::string_view kTarefa = "/issue/";
  if (*caminho == "/" || (caminho->rfind(kTarefa, 0) == 0 && codigoDeTarefa(std::string_view(*caminho).substr(kTarefa.size()))))
    return normalizado();
  return std::nullopt;
}

}  // namespace

Comando abrirLink() {
  return {"abrir_link", {{"url", TipoArg::Texto}}, Onde::Principal,
          [](Estado& e, const Chamador&, const Json& args) -> Resultado<Json> {
            const auto alvo = linkPermitido(args.at("url").get<std::string>(), e.origemServico, e.origemCirrano);
            if (!alvo) return kNegado;
            if (!e.links || !e.links->abrir(*alvo)) return kFalhou;
            return Json(nullptr);
          }};
}

}  // namespace velunda::comandos
