// The HTTPS transport, kept behind this small interface so that only http.cpp
// sees the HTTP library. The server hands every request to one function and
// writes back what it returns; routing, envelopes and storage live elsewhere.
#pragma once
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace servico {

struct RequisicaoHttp {
  std::string metodo;
  std::string caminho;  // decoded path, without the query
  std::string alvo;     // path and query as sent
  std::multimap<std::string, std::string> query;
  std::map<std::string, std::string> cabecalhos;  // names in lower case
  std::string corpo;

  std::string cabecalho(const std::string& nome_minusculo) const {
    auto it = cabecalhos.find(nome_minusculo);
    return it == cabecalhos.end() ? std::string() : it->second;
  }
  bool tem_cabecalho(const std::string& nome_minusculo) const { return cabecalhos.count(nome_minusculo) > 0; }
};

struct RespostaHttp {
  int status = 200;
  std::string corpo;
  std::string tipo = "application/json; charset=utf-8";
  std::vector<std::pair<std::string, std::string>> cabecalhos;
};

// Answers one request. Runs on the server's worker threads.
using Atendente = std::function<RespostaHttp(const RequisicaoHttp&)>;
// Fills the body of an error the transport produced itself (oversized body,
// unparsable request), given its status.
using AtendenteFalha = std::function<RespostaHttp(int status, const RequisicaoHttp&)>;

class ServidorHttps {
 public:
  ServidorHttps(const std::string& certificado_pem, const std::string& chave_pem);
  ~ServidorHttps();
  ServidorHttps(const ServidorHttps&) = delete;
  ServidorHttps& operator=(const ServidorHttps&) = delete;

  bool valido() const;
  void limite_corpo(size_t bytes);
  // Binds; porta 0 picks a free port. Returns the bound port, or -1.
  int ligar(const std::string& host, int porta);
  // Serves until parar() is called (from any thread). False if it could not serve.
  bool servir(Atendente atendente, AtendenteFalha falha);
  void parar();
  // True once servir() accepts connections (parar() before that would be lost).
  bool rodando() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// A plain HTTPS client that verifies the server against one CA file (tests and tools).
struct RespostaCliente {
  int status = 0;  // 0: no answer (transport failure)
  std::string corpo;
  std::map<std::string, std::string> cabecalhos;  // lower case
};

class ClienteHttps {
 public:
  ClienteHttps(const std::string& host, int porta, const std::string& ca_pem);
  ~ClienteHttps();
  RespostaCliente enviar(const std::string& metodo, const std::string& alvo, const std::string& corpo = "",
                         const std::map<std::string, std::string>& cabecalhos = {});

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace servico
