// The command gate: only the window `main` showing the internal asset origin
// passes, and every one of the ten commands refuses any other caller before
// it looks at its arguments.
#include "comandos/comandos.hpp"
#include "fuzz.hpp"
#include "lib/estado.hpp"

using namespace velunda;

namespace {

// The address's scheme and host as written before the first "/", "?" or "#"
// of the authority, with any user information and port set aside.
bool origemInternaOraculo(std::string_view url) {
  const auto sep = url.find("://");
  if (sep == std::string_view::npos) return false;
  const std::string esquema = fuzz::minusculas(url.substr(0, sep));
  std::string_view aut = url.substr(sep + 3);
  aut = aut.substr(0, aut.find_first_of("/?#"));
  if (const auto arroba = aut.rfind('@'); arroba != std::string_view::npos) aut.remove_prefix(arroba + 1);
  if (const auto dois = aut.rfind(':'); dois != std::string_view::npos) aut = aut.substr(0, dois);
  const std::string host = fuzz::minusculas(aut);
  if (esquema == "vorta") return host == "localhost";
  if (esquema == "http" || esquema == "https") return host == "vorta.localhost";
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* d, std::size_t n) {
  static const std::vector<Comando> comandos = comandos::todos();
  static Estado estado;  // never reached: every call below is refused
  const auto v = fuzz::partes(fuzz::texto(d, n), 3);
  Chamador ch;
  ch.janela = v[0];
  if (v[2] != "sem-url") ch.url = v[1];

  const auto negado = comandos::portao(ch);
  if (!negado) {
    EXIGIR(ch.janela == "main" && ch.url);
    EXIGIR(origemInternaOraculo(*ch.url));
    return 0;
  }
  EXIGIR(negado->status == 0 && negado->code == "JANELA_NEGADA" &&
         negado->message == "Comando disponível só na janela do aplicativo");
  // Arguments of any shape: the gate answers first.
  const Json args = (n % 2) ? Json::object() : Json::parse(v[2], nullptr, false);
  for (const auto& c : comandos) {
    auto r = c.corpo(estado, ch, args);
    EXIGIR(!r && r.erro() == *negado);
  }
  return 0;
}
