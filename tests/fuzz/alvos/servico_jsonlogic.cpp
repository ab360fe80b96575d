// The routing conditions' JSONLogic: a rule either is refused by the
// validator, or evaluates against any data to a value (or stops at its
// budget) without any error but the evaluator's own; the result's truthiness
// is always defined.
#include "dominio/jsonlogic.hpp"
#include "fuzz.hpp"

using nlohmann::json;
using namespace servico::dominio;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* d, std::size_t n) {
  const auto v = fuzz::partes(fuzz::texto(d, n), 3);
  const json regra = json::parse(v[0], nullptr, false);
  if (regra.is_discarded()) return 0;
  json dados = json::parse(v[1], nullptr, false);
  if (dados.is_discarded()) dados = json::object();

  bool valida = true;
  try {
    validarJsonLogic(regra);
  } catch (const ErroJsonLogic&) {
    valida = false;
  }
  try {
    const json r = avaliarJsonLogic(regra, dados);
    (void)verdadeiro(r);
    EXIGIR(!r.is_discarded());
  } catch (const ErroOrcamentoJsonLogic&) {
    // Any rule may pass its budget on data large enough.
  } catch (const ErroJsonLogic&) {
    // Only a rule the validator would have refused may fail to evaluate otherwise.
    EXIGIR(!valida);
  }
  (void)lerVariavel(dados, v[2]);
  return 0;
}
