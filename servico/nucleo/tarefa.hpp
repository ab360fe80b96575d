// Work that runs beside the request pipeline (the tracker integration's
// worker); the service stops it before the database closes.
#pragma once
#include <memory>
#include <mutex>

#include "nucleo/banco.hpp"
#include "nucleo/config.hpp"

namespace servico {

class Tarefa {
 public:
  virtual ~Tarefa() = default;
  virtual void parar() = 0;
};

// Supplied by the domain (dominio/cirrano_trabalhador.cpp), as the routes are
// by rotas.cpp: `trava` is the pipeline's lock, `porta` the service's own.
std::unique_ptr<Tarefa> iniciar_tarefa_de_fundo(Banco& b, std::mutex& trava, const Config& c, int porta);

// The seed an empty database gets (semente/semente.cpp).
void semear(Banco& b, int64_t agora);

}  // namespace servico
