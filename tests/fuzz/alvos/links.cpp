// abrir_link's allow-list: what reaches the desktop's opener is an address on
// the service origin, or the tracker's home or one task page without a query;
// it is free of spaces and controls, and opening it again opens the same text.
#include "comandos/comandos.hpp"
#include "fuzz.hpp"
#include "lib/estado.hpp"
#include "vorta/links.hpp"

#include <algorithm>

using namespace velunda;

namespace {

struct Anotador final : vorta::AbridorLinks {
  std::vector<std::string> abertos;
  bool abrir(const std::string& url) override {
    abertos.push_back(url);
    return true;
  }
};

bool codigoTarefa(std::string_view c) {
  const auto h = c.find('-');
  if (h == std::string_view::npos) return false;
  const auto a = c.substr(0, h), b = c.substr(h + 1);
  auto ascii = [](std::string_view s, int (*f)(int)) {
    return std::all_of(s.begin(), s.end(), [f](unsigned char x) { return x < 0x80 && f(x); });
  };
  return a.size() >= 1 && a.size() <= 12 && ascii(a, std::isalnum) && b.size() >= 1 && b.size() <= 9 &&
         ascii(b, std::isdigit);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* d, std::size_t n) {
  static const Comando abrir = comandos::abrirLink();
  static auto anotador = std::make_shared<Anotador>();
  static Estado estado = [] {
    Estado e;
    e.origemServico = *origem::Origem::analisar("https://localhost:8532/");
    e.origemCirrano = *origem::Origem::analisar("https://cirrano.localhost/");
    e.links = anotador;
    return e;
  }();
  static const Chamador principal{"main", std::string("vorta://localhost/index.html")};

  const std::string url(fuzz::texto(d, n));
  anotador->abertos.clear();
  auto r = abrir.corpo(estado, principal, Json{{"url", url}});
  if (!r) {
    EXIGIR(r.erro().code == "LINK_NEGADO" && anotador->abertos.empty());
    return 0;
  }
  EXIGIR(r.valor().is_null() && anotador->abertos.size() == 1);
  const std::string aberto = anotador->abertos[0];

  // The raw text already passed the byte and authority rules.
  EXIGIR(url.size() <= 2048);
  for (unsigned char c : url) EXIGIR(c > 0x20 && c != 0x7f);
  for (unsigned char c : aberto) EXIGIR(c > 0x20 && c != 0x7f);

  const std::string minus = fuzz::minusculas(aberto);
  const std::string servico = estado.origemServico.texto(), cirrano = estado.origemCirrano.texto();
  if (!minus.starts_with(servico)) {
    EXIGIR(minus.starts_with(cirrano));
    std::string_view resto = std::string_view(aberto).substr(cirrano.size());
    resto = resto.substr(0, resto.find('#'));
    EXIGIR(resto.find('?') == std::string_view::npos);
    EXIGIR(resto.empty() || (resto.starts_with("issue/") && codigoTarefa(resto.substr(6))));
  }

  anotador->abertos.clear();
  auto r2 = abrir.corpo(estado, principal, Json{{"url", aberto}});
  EXIGIR(r2 && anotador->abertos.size() == 1 && anotador->abertos[0] == aberto);
  return 0;
}
