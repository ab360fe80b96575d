// The stored session reader (`Guardado`) and the tokens of a sign-in answer:
// whatever is read writes back to a text that reads the same, and tokens
// taken from an answer are always four texts of 1 to 4096 bytes.
#include "fuzz.hpp"
#include "sessao/sessao.hpp"

using namespace velunda;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* d, std::size_t n) {
  const std::string t(fuzz::texto(d, n));
  if (const auto l = sessao::lerGuardado(t)) {
    const std::string origem = l->origem.value_or("https://localhost:8532/");
    const std::string escrito = sessao::guardado(l->sessao, origem);
    const auto de_novo = sessao::lerGuardado(escrito);
    EXIGIR(de_novo && de_novo->sessao == l->sessao && de_novo->origem == origem);
  }
  const Json j = Json::parse(t, nullptr, false);
  if (const auto s = sessao::tokensDaResposta(j)) {
    for (const std::string* x : {&s->access, &s->refresh, &s->expira, &s->refreshExpira})
      EXIGIR(!x->empty() && x->size() <= 4096);
    EXIGIR(s->access == j["data"]["tokens"]["accessToken"].get<std::string>());
    EXIGIR(s->refreshExpira == j["data"]["tokens"]["refreshExpiraEm"].get<std::string>());
  }
  return 0;
}
