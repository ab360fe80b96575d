// The service's one JSON type, and reading JSON stored as text.
#pragma once
#include <nlohmann/json.hpp>

#include <string>

namespace servico {

using json = nlohmann::json;

// Stored JSON text as a value; text that does not parse gives `padrao`.
json ler_json(const std::string& texto, json padrao = nullptr);

}  // namespace servico
