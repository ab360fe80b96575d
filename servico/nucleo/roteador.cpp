/*
 * Splits patterns and paths into non-empty segments and picks the registered route whose segments
 * match, preferring literal segments over ":name" captures.
 */
#include "nucleo/roteador.hpp"

#include <stdexcept>

namespace servico {

namespace {
// Empty segments are dropped: "/api//notificacoes/" gives {"api","notificacoes"}. The <= bound
// lets the last segment, which has no slash after it, be taken.
std::vector<std::string> partir(const std::string& caminho) {
  std::vector<std::string> partes;
  size_t i = 0;
  while (i <= caminho.size()) {
    size_t j = caminho.find('/', i);
    if (j == std::string::npos) j = caminho.size();
    if (j > i) partes.push_back(caminho.substr(i, j - i));
    i = j + 1;
  }
  return partes;
}
}  // namespace

void Roteador::adicionar(const std::string& metodo, const std::string& padrao, Manipulador fn, OpcoesRota o) {
  // Duplicates are compared by exact pattern text, so "/a/:x" and "/a/:y" both register.
  for (const auto& r : rotas_)
    if (r.metodo == metodo && r.padrao == padrao) throw std::logic_error("rota repetida: " + metodo + " " + padrao);
  rotas_.push_back(Rota{metodo, padrao, partir(padrao), std::move(fn), o});
}

Roteador::Achado Roteador::achar(const std::string& metodo, const std::string& caminho, bool dev) const {
  Achado a;
  // A trailing slash or doubled slashes do not make another resource.
  auto partes = partir(caminho);
  int melhor = -1;  // literal segments win over ":name" ones
  for (const auto& r : rotas_) {
    // A skipped dev-only route sets neither a match nor outro_metodo, so its path answers 404.
    if (r.opcoes.so_dev && !dev) continue;
    if (r.partes.size() != partes.size()) continue;
    std::map<std::string, std::string> params;
    bool casa = true;
    int literais = 0;
    for (size_t i = 0; i < partes.size() && casa; ++i) {
      const auto& p = r.partes[i];
      if (!p.empty() && p[0] == ':') {
        params[p.substr(1)] = partes[i];
      } else {
        casa = p == partes[i];
        ++literais;
      }
    }
    if (!casa) continue;
    // HEAD reads like GET.
    if (r.metodo == metodo || (metodo == "HEAD" && r.metodo == "GET")) {
      // Example: the path "/api/espacos/novo" scores 3 against the pattern "/api/espacos/novo" and
      // 2 against "/api/espacos/:id". On a tie the first registered route stays, because the test
      // is strict.
      if (literais > melhor) {
        melhor = literais;
        a.rota = &r;
        a.params = std::move(params);
      }
    } else {
      a.outro_metodo = true;
    }
  }
  if (a.rota) a.outro_metodo = false;
  return a;
}

}  // namespace servico
