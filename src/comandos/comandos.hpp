// The ten page commands, each built by its own module's entry-point file.
#pragma once

#include "comandos/comando.hpp"

#include <optional>
#include <vector>

namespace velunda::comandos {

// Gate run first by every command (portao.cpp).
std::optional<Erro> portao(const Chamador& chamador);

Comando appInfo();                    // app_info.cpp
Comando apiRequest();                 // api_request.cpp
std::vector<Comando> autenticacao();  // auth.cpp: the five sign-in and session commands
std::vector<Comando> atualizacao();   // atualizacao.cpp: atualizacao_status, atualizacao_reiniciar
Comando abrirLink();                  // abrir_link.cpp

// All ten, each wrapped so the gate runs before its body.
std::vector<Comando> todos();

}  // namespace velunda::comandos
