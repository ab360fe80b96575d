/*
 * Parses stored JSON without exceptions; unparsable text yields the default.
 */
#include "nucleo/json.hpp"

namespace servico {

json ler_json(const std::string& texto, json padrao) {
  auto j = json::parse(texto, nullptr, false);
  return j.is_discarded() ? padrao : j;
}

}  // namespace servico
