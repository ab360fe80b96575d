/*
 * Collects the ten commands and wraps each twice, badge inside and gate outermost, so a refused
 * caller never reaches the body or the badge.
 */
#include "comandos/comandos.hpp"
#include "comandos/distintivo.hpp"

#include <utility>

namespace velunda::comandos {

namespace {
Comando comPortao(Comando c) {
  CorpoComando corpo = std::move(c.corpo);
  c.corpo = [corpo = std::move(corpo)](Estado& e, const Chamador& ch, const Json& a) -> Resultado<Json> {
    // The gate's Erro converts to a Resultado and replaces the body's answer.
    if (auto negado = portao(ch)) return *negado;
    return corpo(e, ch, a);
  };
  return c;
}
}  // namespace

std::vector<Comando> todos() {
  std::vector<Comando> v;
  v.push_back(apiRequest());
  for (auto& c : autenticacao()) v.push_back(std::move(c));
  v.push_back(appInfo());
  for (auto& c : atualizacao()) v.push_back(std::move(c));
  v.push_back(abrirLink());
  for (auto& c : v) c = comPortao(comDistintivo(std::move(c)));
  return v;
}

}  // namespace velunda::comandos
