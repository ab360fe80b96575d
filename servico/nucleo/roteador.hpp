// The route table. Endpoint modules add their routes in their `registrar`
// function (listed in rotas.cpp); the request pipeline (servico.cpp) finds the
// route, checks the bearer token, the idempotency key and the body, and runs
// the handler inside one database transaction.
#pragma once
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "nucleo/api.hpp"

namespace servico {

using Manipulador = std::function<Resposta(Contexto&)>;

// A check that runs before the handler (after sign-in): an answer refuses the
// call, nothing the handler would do happens.
using Guarda = std::optional<Resposta> (*)(Contexto&);

// Named where a route is registered: `{.autenticada = false, .exige_chave = false}`.
struct OpcoesRota {
  // false: no bearer token (the sign-in endpoints).
  bool autenticada = true;
  // Writes must carry Idempotency-Key; false only for the sign-in endpoints,
  // which the program calls without one.
  bool exige_chave = true;
  // Only when the service runs with --dev (otherwise the path is unknown: 404).
  bool so_dev = false;
  // For example the workspace administrator's check of the configuration area.
  Guarda guarda = nullptr;
};

struct Rota {
  std::string metodo;
  std::string padrao;
  std::vector<std::string> partes;  // "/api/notificacoes/:id/lida" → {"api","notificacoes",":id","lida"}
  Manipulador fn;
  OpcoesRota opcoes;
};

// A named extra that GET /api/me brings along when asked for in `incluir`
// (for example "contadores"). Returns the value to put under that key.
using Inclusao = std::function<json(Contexto&)>;

class Roteador {
 public:
  void get(const std::string& padrao, Manipulador fn, OpcoesRota o = {}) { adicionar("GET", padrao, std::move(fn), o); }
  void post(const std::string& padrao, Manipulador fn, OpcoesRota o = {}) {
    adicionar("POST", padrao, std::move(fn), o);
  }
  void put(const std::string& padrao, Manipulador fn, OpcoesRota o = {}) { adicionar("PUT", padrao, std::move(fn), o); }
  void patch(const std::string& padrao, Manipulador fn, OpcoesRota o = {}) {
    adicionar("PATCH", padrao, std::move(fn), o);
  }
  void del(const std::string& padrao, Manipulador fn, OpcoesRota o = {}) {
    adicionar("DELETE", padrao, std::move(fn), o);
  }
  void adicionar(const std::string& metodo, const std::string& padrao, Manipulador fn, OpcoesRota o);

  void incluir(const std::string& nome, Inclusao fn) { inclusoes_[nome] = std::move(fn); }
  const std::map<std::string, Inclusao>& inclusoes() const { return inclusoes_; }

  struct Achado {
    const Rota* rota = nullptr;
    std::map<std::string, std::string> params;
    bool outro_metodo = false;  // the path exists under another method
  };
  // `dev`: whether dev-only routes exist in this run.
  Achado achar(const std::string& metodo, const std::string& caminho, bool dev) const;

 private:
  std::vector<Rota> rotas_;
  std::map<std::string, Inclusao> inclusoes_;
};

// Every module's routes; the one list of modules is in rotas.cpp.
void registrar_rotas(Roteador& r);

}  // namespace servico
