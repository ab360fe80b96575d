#include "lib/linha_comando.hpp"

#include <algorithm>
#include <cctype>

namespace velunda::linha_comando {

namespace {

bool digitos(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](unsigned char c) { return c >= '0' && c <= '9'; });
}

bool iguaisSemCaixa(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](unsigned char x, unsigned char y) {
           return std::tolower(x) == std::tolower(y);
         });
}

}  // namespace

std::optional<std::string> numeroPedido(std::string_view codigo) {
  std::string c;
  for (unsigned char ch : codigo) {
    // ASCII only: toupper of a byte of a multi-byte character is not a letter here
    if (ch >= 0x80) return std::nullopt;
    c.push_back(static_cast<char>(std::toupper(ch)));
  }
  // Example: ped-42 becomes PED-42 and 1043 becomes PED-1043; PED-1234567890 fails with ten
  // digits, and PED- alone fails because an empty tail is not digits.
  if (digitos(c)) c = "PED-" + c;
  // The min keeps substr in range for codes shorter than four characters.
  const std::string_view resto = std::string_view(c).substr(std::min<std::size_t>(4, c.size()));
  if (!c.starts_with("PED-") || !digitos(resto) || resto.size() > 9) return std::nullopt;
  return c;
}

std::string rotaPedido(const std::string& numero) { return "#/p/" + numero; }

std::optional<std::string> lerEndereco(std::string_view endereco) {
  constexpr std::string_view kEsquema = "velunda:";
  constexpr std::string_view kCaminho = "//pedido/";
  if (endereco.size() < kEsquema.size() + kCaminho.size() ||
      !iguaisSemCaixa(endereco.substr(0, kEsquema.size()), kEsquema))
    return std::nullopt;
  const std::string_view resto = endereco.substr(kEsquema.size());
  if (!resto.starts_with(kCaminho)) return std::nullopt;
  return numeroPedido(resto.substr(kCaminho.size()));
}

std::optional<Pedido> ler(const std::vector<std::string>& argumentos, bool depuracao) {
  Pedido p;
  bool temEndereco = false;
  for (const auto& a : argumentos) {
    if (depuracao && (a == "--automacao" || a == "--automation")) {
      p.automacao = true;
      continue;
    }
    // A second address anywhere rejects the whole line, while the switch may come before or after
    // the address.
    if (temEndereco) return std::nullopt;
    auto numero = lerEndereco(a);
    if (!numero) return std::nullopt;
    p.numero = std::move(numero);
    temEndereco = true;
  }
  return p;
}

}  // namespace velunda::linha_comando
