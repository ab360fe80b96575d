// The figures the pages show, one definition each. Every menu counter, home
// figure, list total and queue count is the size of one of these sets over
// the requests of the workspace in view, and the list it stands for is that
// same set: a count and its list cannot disagree.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "dominio/pedidos_dados.hpp"

namespace servico::contagens {

namespace d = servico::dominio;

enum class Conjunto {
  Meus,            // the asking side: opened it, follows it, or had a request merged into it
  MeusAbertos,     // Meus not yet final (aprovacao and the active statuses)
  MeusResolvidos,  // Meus resolved or closed
  Setor,           // requests of the sectors the viewer manages, confidential ones left out
  SetorAbertos,    // Setor not yet final
  Aprovacoes,      // waiting for approval that this viewer may approve
  Ativos,          // the queue: triagem, fila, atendimento, aguardando, duplicates left out
  Triagem,         // Ativos in triagem
  PrazoEstourado,  // Ativos past their resolution deadline
  SemDono,         // Ativos without assignee for more than one business day
  Aguardando,      // Ativos waiting for the requester
};

// One request with what the figures ask of it.
struct Item {
  pedidos::Linha l;
  pedidos::Calculo calc;
  d::Visao v;
};

// The requests of one workspace as one viewer sees them at one instant.
struct Quadro {
  const pedidos::Eu* eu = nullptr;
  int64_t espaco = 0;
  int64_t agora = 0;
  const pedidos::Ambiente* a = nullptr;
  std::vector<Item> itens;
};
Quadro ler(Banco& b, const pedidos::Eu& eu, int64_t espaco_id, std::map<int64_t, pedidos::Ambiente>& amb,
           int64_t agora);

bool pertence(const Quadro& q, const Item& i, Conjunto c);
std::vector<const Item*> selecionar(const Quadro& q, Conjunto c);
int contar(const Quadro& q, Conjunto c);

// The sets behind a list: `escopo` (meus, setor, aprovacoes, fila) and its tab;
// false for an unknown scope.
bool conjuntoDaLista(const std::string& escopo, const std::string& aba, Conjunto& c);

// Queue order within a path: higher score first, then the older request.
// Positions ("2º na fila") and the queue's score order both follow it.
bool antesNaFila(double scoreA, int64_t numeroA, double scoreB, int64_t numeroB);

}  // namespace servico::contagens
