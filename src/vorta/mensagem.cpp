/*
 * Turns the bridge's message text into a Mensagem, or into the text error the bridge sends back.
 */
#include "vorta/mensagem.hpp"

namespace velunda::vorta {

std::variant<Mensagem, std::string> lerMensagem(std::string_view texto) {
  FalhaJson falha;
  Json msg = lerJson<Json>(texto, &falha);
  // Checked before the object test: a too-deep text is also discarded, and would otherwise get the
  // generic error.
  if (falha == FalhaJson::FundoDemais) return std::string(kMensagemFundaDemais);
  if (!msg.is_object()) return std::string("invalid command message");
  auto cmd = msg.find("cmd");
  if (cmd == msg.end() || !cmd->is_string()) return std::string("invalid command message");
  Mensagem m;
  m.cmd = cmd->get<std::string>();
  auto args = msg.find("args");
  // Args may be any JSON type; a non-string marca is ignored, not refused.
  m.args = args == msg.end() ? Json::object() : std::move(*args);
  if (auto marca = msg.find("marca"); marca != msg.end() && marca->is_string()) m.marca = marca->get<std::string>();
  return m;
}

}  // namespace velunda::vorta
