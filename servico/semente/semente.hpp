// The seed organisation: what a fresh data folder holds and what
// `velunda-servico resetar` restores.
#pragma once
#include <cstdint>
#include <string>

#include "nucleo/banco.hpp"

namespace servico {

inline constexpr const char* kOrganizacao = "Grupo Boreal";
inline constexpr const char* kDominio = "boreal.com.br";

// Everything, inside the caller's transaction.
void semear(Banco& b, int64_t agora);
// Parts (semente.cpp: organisation, people, workspaces, catalogue;
// semente_pedidos.cpp: requests, their followers, history and notifications).
void semear_organizacao(Banco& b, int64_t agora);
void semear_pedidos(Banco& b, int64_t agora);
// semente_registros.cpp: the tracker cache and the paths' destinations, SLA
// policies and the deactivated type, the routing rules with the fixed last one.
void semear_registros(Banco& b);
void semear_tipos_extras(Banco& b);
void semear_regras(Banco& b);
// semente_cirrano.cpp: the simulated tracker's workspace and the integration in every state.
void semear_cirrano(Banco& b, int64_t agora);

// Lookups for seed code.
int64_t id_pessoa(Banco& b, const std::string& local);  // local part of the address
int64_t id_espaco(Banco& b, const std::string& slug);
int64_t id_setor(Banco& b, const std::string& slug);
int64_t id_tipo(Banco& b, const std::string& espaco, const std::string& slug);
int64_t id_caminho(Banco& b, const std::string& espaco, const std::string& slug);

}  // namespace servico
