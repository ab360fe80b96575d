// abrir_link: opens an address in the person's browser, but only the service's
// own pages and the tracker's home and task pages. Links can come from data
// (request texts, tracker fields), so anything else is refused.
#include "comandos/comandos.hpp"
#include "lib/estado.hpp"
#include "vorta/links.hpp"
#include "vorta/url.hpp"

#include <algorithm>
#include <cctype>

namespace velunda::comandos {

namespace {

const Erro kNegado{0, "LINK_NEGADO", "Esse endereço não pode ser aberto pelo aplicativo"};
const Erro kFalhou{0, "LINK_FALHOU", "Não foi possível abrir o navegador"};

// Same origin as one of the build's: the link's host in the same normal form.
bool mesmaOrigem(const vorta::Url& u, const origem::Origem& o) {
  return u.esquema() == "https" && u.host() == o.host && u.portaEfetiva() == o.porta.value_or(443);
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
std::optional<std::string> linkPermitido(const std::string& url, const origem::Origem& servico,
                                         const origem::Origem& cirrano) {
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

  auto e = vorta::Url::analisar(url);
  if (!e || (e->esquema() != "https" && e->esquema() != "http") || e->host().empty()) return std::nullopt;
  if (e->temUsuario()) return std::nullopt;

  if (mesmaOrigem(*e, servico)) return e->texto();
  if (!mesmaOrigem(*e, cirrano)) return std::nullopt;

  // Tracker: no query (even an empty one), only the home or one task.
  const auto marca =
      fimAutoridade == std::string_view::npos ? std::string_view::npos : resto.find_first_of("?#", fimAutoridade);
  if (marca != std::string_view::npos && resto[marca] == '?') return std::nullopt;
  if (e->consulta()) return std::nullopt;
  const std::string caminho = e->caminho();
  constexpr std::string_view kTarefa = "/issue/";
  if (caminho == "/" ||
      (caminho.rfind(kTarefa, 0) == 0 && codigoDeTarefa(std::string_view(caminho).substr(kTarefa.size()))))
    return e->texto();
  return std::nullopt;
}

}  // namespace

Comando abrirLink() {
  return {"abrir_link",
          {{"url", TipoArg::Texto}},
          Onde::Principal,
          [](Estado& e, const Chamador&, const Json& args) -> Resultado<Json> {
            const auto alvo = linkPermitido(args.at("url").get<std::string>(), e.origemServico, e.origemCirrano);
            if (!alvo) return kNegado;
            if (!e.links || !e.links->abrir(*alvo)) return kFalhou;
            return Json(nullptr);
          }};
}

}  // namespace velunda::comandos
