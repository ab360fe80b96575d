// The service as a whole: storage, routes and the request pipeline that every
// endpoint shares (envelope, bearer token, idempotency, one transaction per call).
#pragma once
#include <mutex>
#include <string>

#include "nucleo/banco.hpp"
#include "nucleo/config.hpp"
#include "nucleo/http.hpp"
#include "nucleo/roteador.hpp"

namespace servico {

// Migrates and, on an empty database, seeds.
void preparar_banco(Banco& b);
// Drops everything and restores the seed, in one transaction (a running service
// sees the new data at its next request).
void resetar_banco(Banco& b);

class Servico {
 public:
  explicit Servico(Config c);

  RespostaHttp atender(const RequisicaoHttp& q);
  // Errors the transport produced (oversized body, unreadable request).
  RespostaHttp falha_transporte(int status, const RequisicaoHttp& q);

  const Config& config() const { return config_; }
  Banco& banco() { return banco_; }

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
};

}  // namespace servico
