// What a page command is: its declared arguments (checked by the bridge before
// the body runs), where it runs, and its body. The gate runs first in every body
// (see registro.cpp), so bodies here may assume a trusted caller.
#pragma once

#include "lib/erro.hpp"
#include "vorta/despachante.hpp"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace velunda {

struct Estado;  // lib/estado.hpp

using vorta::Chamador;  // who called (vorta/despachante.hpp)

enum class TipoArg {
  Texto,        // a JSON string
  TextoOuNulo,  // a JSON string or null (absent counts as null)
  Qualquer,     // any JSON value, null included (absent counts as null)
};

struct Argumento {
  std::string nome;
  TipoArg tipo;
};

enum class Onde { Principal, Trabalhador };  // main thread or worker pool

using CorpoComando = std::function<Resultado<Json>(Estado&, const Chamador&, const Json& args)>;

struct Comando {
  std::string nome;
  std::vector<Argumento> argumentos;
  Onde onde;
  CorpoComando corpo;
};

// Checks argument names and types as the bridge must; returns the text message
// for a mistyped call, or nullopt when the call is well formed.
std::optional<std::string> conferirArgumentos(const Comando& c, const Json& args);

}  // namespace velunda
