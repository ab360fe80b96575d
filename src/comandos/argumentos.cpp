/*
 * Checks a command's arguments against its declared list before it runs, giving the first mismatch
 * as a message, or nullopt when all of them fit.
 */
#include "comandos/comando.hpp"

namespace velunda {

std::optional<std::string> conferirArgumentos(const Comando& c, const Json& args) {
  // Null counts as an empty object, so a command whose arguments are all optional accepts it.
  if (!args.is_object() && !args.is_null()) return "invalid args for command " + c.nome + ": expected an object";
  for (const auto& a : c.argumentos) {
    const bool tem = args.is_object() && args.contains(a.nome);
    const Json* v = tem ? &args.at(a.nome) : nullptr;
    switch (a.tipo) {
      case TipoArg::Texto:
        // An absent Texto is reported as missing; a present non-string one as the wrong type.
        if (!v)
          return "invalid args `" + a.nome + "` for command `" + c.nome + "`: command " + c.nome +
                 " missing required key " + a.nome;
        if (!v->is_string()) return "invalid args `" + a.nome + "` for command `" + c.nome + "`: expected a string";
        break;
      case TipoArg::TextoOuNulo:
        // TextoOuNulo may be absent, null or a string; keys not declared are never checked.
        if (v && !v->is_string() && !v->is_null())
          return "invalid args `" + a.nome + "` for command `" + c.nome + "`: expected a string or null";
        break;
      case TipoArg::Qualquer:
        break;
    }
  }
  return std::nullopt;
}

}  // namespace velunda
