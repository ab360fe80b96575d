// The bridge's message reader and the argument check that follows it: a
// message is either refused with a text, or names a command with arguments
// that have exactly the declared types.
#include "comandos/comandos.hpp"
#include "comandos/despachante.hpp"
#include "fuzz.hpp"
#include "vorta/mensagem.hpp"

#include <map>

using namespace velunda;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* d, std::size_t n) {
  static const auto comandos = [] {
    std::map<std::string, Comando> m;
    for (auto& c : comandos::todos()) m.emplace(c.nome, c);
    return m;
  }();
  const auto lida = vorta::lerMensagem(fuzz::texto(d, n));
  if (const auto* erro = std::get_if<std::string>(&lida)) {
    EXIGIR(*erro == "invalid command message" || *erro == vorta::kMensagemFundaDemais);
    return 0;
  }
  const vorta::Mensagem& m = std::get<vorta::Mensagem>(lida);
  const auto it = comandos.find(m.cmd);
  if (it == comandos.end()) return 0;
  const auto problema = conferirArgumentos(it->second, m.args);
  if (problema) {
    EXIGIR(problema->find(m.cmd) != std::string::npos);
    return 0;
  }
  EXIGIR(m.args.is_object() || m.args.is_null());
  for (const auto& a : it->second.argumentos) {
    const bool tem = m.args.is_object() && m.args.contains(a.nome);
    if (a.tipo == TipoArg::Texto) EXIGIR(tem && m.args.at(a.nome).is_string());
    if (a.tipo == TipoArg::TextoOuNulo) EXIGIR(!tem || m.args.at(a.nome).is_string() || m.args.at(a.nome).is_null());
  }
  // The answer to a well-formed call is written out whatever the arguments held.
  Json eco = Json::object();
  eco["t"] = "ok";
  eco["v"] = m.args;
  EXIGIR(!eco.dump(-1, ' ', false, Json::error_handler_t::replace).empty());
  return 0;
}
