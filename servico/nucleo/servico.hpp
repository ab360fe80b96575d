// The service as a whole: storage, routes and the request pipeline that every
// endpoint shares (envelope, bearer token, idempotency, one transaction per call).
#pragma once
#include <memory>
#include <mutex>
#include <string>

#include "nucleo/banco.hpp"
#include "nucleo/config.hpp"
#include "nucleo/http.hpp"
#include "nucleo/roteador.hpp"
#include "nucleo/tarefa.hpp"

namespace servico {

// Migrates and, on an empty database, seeds.
void preparar_banco(Banco& b);
// Drops everything and restores the seed, in one transaction (a running service
// sees the new data at its next request).
void resetar_banco(Banco& b);

class Servico {
 public:
  explicit Servico(Config c);
  ~Servico();

  RespostaHttp atender(const RequisicaoHttp& q);
  // Errors the transport produced (oversized body, unreadable request).
  RespostaHttp falha_transporte(int status, const RequisicaoHttp& q);

  const Config& config() const { return config_; }
  Banco& banco() { return banco_; }
  // The tracker integration's worker, once the port is known (it calls the
  // service's own webhook); stopped before the database closes.
  void iniciar_trabalhador(int porta);
  void parar_trabalhador();

 private:
  struct Saida {
    int status;
    std::string corpo;
    bool repetida = false;
    bool fechar = false;  // end the connection after answering
    std::string tipo;     // a file's own type (default: JSON)
  };
  Saida processar(const RequisicaoHttp& q, const std::string& rid);

  Config config_;
  Banco banco_;
  Roteador roteador_;
  // One connection, one request at a time: plenty for a development service,
  // and it makes the idempotency check and the work one atomic step.
  std::mutex mutex_;
  std::unique_ptr<Tarefa> trabalhador_;  // last: stops first
};

}  // namespace servico
