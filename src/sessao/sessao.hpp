// The signed-in session as the host keeps it, its stored form and the
// access-token expiry rule.
#pragma once

#include "lib/erro.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace velunda::sessao {

struct Sessao {
  std::string access;
  std::string refresh;
  std::string expira;
  std::string refreshExpira;
  bool operator==(const Sessao&) const = default;
};

// The tokens at /data/tokens of a sign-in or refresh answer: four texts of
// 1 to 4096 bytes each, or nothing.
std::optional<Sessao> tokensDaResposta(const Json& corpo);

// `Guardado`: the session plus the origin it belongs to, keys in this order.
std::string guardado(const Sessao& s, const std::string& origem);

// Reading of a stored text: the session and its origin (empty when absent),
// or nothing when the text is not such an object.
struct Lido {
  Sessao sessao;
  std::optional<std::string> origem;
};
std::optional<Lido> lerGuardado(const std::string& texto);

// Seconds since the epoch of a "YYYY-MM-DDTHH:MM:SS...Z" text, or nothing.
std::optional<std::int64_t> instanteUtc(std::string_view texto);

// True when the token expires within 20 seconds of `agora`; a text that does
// not read as a UTC timestamp never counts as expiring.
bool expirando(std::string_view expira, std::int64_t agora);

}  // namespace velunda::sessao
