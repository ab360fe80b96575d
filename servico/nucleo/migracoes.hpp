// Versioned schema. Each entry runs once, in its own transaction, in version
// order; the applied versions are recorded in `esquema_versoes`.
// To change the schema, APPEND an entry to the list in migracoes.cpp with the next
// version number. Never edit an entry that has shipped: data folders in use
// already ran it.
#pragma once
#include <vector>

#include "nucleo/banco.hpp"

namespace servico {

struct Migracao {
  int versao;
  const char* nome;
  const char* sql;
  // A step SQL cannot say (adding a column only where it is missing); runs
  // after `sql`, in the same transaction.
  void (*passo)(Banco&) = nullptr;
};

const std::vector<Migracao>& migracoes();
// Applies the pending migrations; returns how many ran.
int migrar(Banco& banco);
int versao_esquema(Banco& banco);

}  // namespace servico
