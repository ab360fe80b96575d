// A command message as the page's bridge sends it: the JSON text of
// {"cmd": name, "args": value, "marca": text}. Read here, apart from the window code, so the
// reading can be exercised without a web view.
#pragma once

#include "vorta/json.hpp"

#include <string>
#include <string_view>
#include <variant>

namespace velunda::vorta {

// The bridge's text answer to a message nested deeper than the program
// handles (vorta/json.hpp).
inline constexpr const char* kMensagemFundaDemais = "invalid args: JSON nested deeper than 128 levels";

struct Mensagem {
  std::string cmd;
  Json args;          // an absent "args" reads as {}
  std::string marca;  // the sender's mark ("marca"), empty when absent
};

// The message, or the bridge's text error for one it cannot read.
std::variant<Mensagem, std::string> lerMensagem(std::string_view texto);

}  // namespace velunda::vorta
