/*
 * Read-only queries over the generated Contexto: finding a window by label, joining the CSP into
 * one header value, and checking whether any capability lists a command.
 */
#include "vorta/contexto.hpp"

#include <algorithm>

namespace velunda::vorta {

const ConfigJanela* Contexto::janela(std::string_view rotulo) const {
  for (const auto& j : janelas)
    if (j.rotulo == rotulo) return &j;
  return nullptr;
}

// Directives keep their order: default-src ['self'] then img-src ['self', data:] give "default-src
// 'self'; img-src 'self' data:".
std::string Contexto::politica() const {
  std::string s;
  for (const auto& [diretiva, fontes] : csp) {
    if (!s.empty()) s += "; ";
    s += diretiva;
    for (const auto& f : fontes) s += " " + f;
  }
  return s;
}

bool Contexto::comandoConcedido(std::string_view comando) const {
  for (const auto& c : capacidades)
    if (std::find(c.comandos.begin(), c.comandos.end(), comando) != c.comandos.end()) return true;
  return false;
}

}  // namespace velunda::vorta
