// The program's command line: nothing, or one `velunda:` address of a request
// (velunda://pedido/PED-1043), as a desktop entry or a mail link hands it over.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace velunda::linha_comando {

struct Pedido {
  std::optional<std::string> numero;  // "PED-1043"; none: just show the window
  bool automacao = false;             // development builds: let WebKitWebDriver drive it
};

// The one line written (after "[velunda] ") when the command line is refused.
inline constexpr const char* kRecusa =
    "Argumento inválido: a Velunda aceita só um endereço velunda://pedido/PED-<número>";

// A request code by the rules of the page's `#/p/<code>` route: upper-cased,
// digits alone get "PED-", then "PED-" and one to nine digits.
std::optional<std::string> numeroPedido(std::string_view codigo);

// The page's route for a request code already read by `numeroPedido`.
std::string rotaPedido(const std::string& numero);

// `velunda://pedido/<code>` (scheme in any case), nothing more: no query, no
// fragment, no escapes, no trailing segment.
std::optional<std::string> lerEndereco(std::string_view endereco);

// The arguments after the program's name. `depuracao` admits the development
// switch --automacao (or --automation) besides the address. Any other
// argument, a second address or a malformed one: nullopt.
std::optional<Pedido> ler(const std::vector<std::string>& argumentos, bool depuracao);

}  // namespace velunda::linha_comando
