// Start-up settings of the service (command line).
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace servico {

struct Config {
  std::string dados;               // data folder: database, CA and server certificate
  std::string host = "127.0.0.1";  // loopback only
  int porta = 8443;                // 0 picks a free port (tests)
  bool dev = false;                // enables /api/dev/entrar
  std::string downloads;           // folder served under /download/ (empty: none)
  int64_t ttl_acesso = 15 * 60;
  int64_t ttl_refresh = 30 * 24 * 3600;
  int64_t ttl_codigo = 10 * 60;
  int codigos_por_janela = 5;
  int64_t janela_codigos = 15 * 60;
  int tentativas_codigo = 5;
  int64_t ttl_idempotencia = 24 * 3600;
  size_t limite_corpo = 1024 * 1024;
  // --dev only: the tracker worker runs only when /api/dev/cirrano/rodar asks.
  bool cirrano_manual = false;

  std::string arquivo_banco() const { return dados + "/velunda.db"; }
  std::string arquivo_ca() const { return dados + "/ca.pem"; }
  std::string arquivo_ca_chave() const { return dados + "/ca-chave.pem"; }
  std::string arquivo_certificado() const { return dados + "/servidor.pem"; }
  std::string arquivo_chave() const { return dados + "/servidor-chave.pem"; }
};

}  // namespace servico
