// The session store: the session in memory, its generation, and its copy in
// the credential store.
//
// Lock order: the refresh or sign-out lock first (held by callers), then the
// credential-store lock, then the session lock, which is held only to copy or
// replace the session. The first three may be held across a network or
// credential-store call; a worker waiting for one lends its place in the pool.
#pragma once

#include "lib/erro.hpp"
#include "sessao/sessao.hpp"
#include "vorta/cofre.hpp"
#include "vorta/trabalhadores.hpp"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace velunda::sessao {

inline constexpr const char* kContaCofre = "velunda-sessao-v1";

inline constexpr const char* kMsgCofreInvalido = "Sessão local inválida; entre de novo";
inline constexpr const char* kMsgCofreLer = "Não foi possível ler a sessão no chaveiro do sistema";
inline constexpr const char* kMsgCofreGravar = "Não foi possível guardar a sessão no chaveiro do sistema";
inline constexpr const char* kMsgCofreApagar = "Não foi possível apagar a sessão do chaveiro do sistema";

struct Leitura {
  std::optional<Sessao> sessao;
  std::uint64_t geracao = 0;
};

class Armazem {
 public:
  using Registro = std::function<void(const std::string& linha)>;

  // `origem`: the service origin as the URL parser writes it.
  Armazem(std::shared_ptr<vorta::Cofre> cofre, std::string origem, Registro registro = {});

  // A copy of the session and its generation; the first read loads the
  // credential store (a failed load is reported once, as COFRE).
  Resultado<Leitura> ler();
  // Replaces the session (same four texts: kept as is) and persists; a
  // failed write is logged and otherwise ignored. Returns the generation.
  std::uint64_t definir(const Sessao& s);
  // The same, only while the session is still at generation `geracao` (a
  // renewal must not bring back a session that was signed out meanwhile).
  std::optional<std::uint64_t> definirSe(std::uint64_t geracao, const Sessao& s);
  // Removes the session and persists; a failed deletion is returned.
  std::optional<Erro> limpar();
  // Brings the credential store in line with the current generation.
  std::optional<Erro> persistir();

  // Held by callers across a refresh / sign-in, and across a sign-out / drop.
  vorta::TravaLonga travaRenovacao;
  vorta::TravaLonga travaSaida;

 private:
  std::shared_ptr<vorta::Cofre> cofre_;
  std::string origem_;
  Registro registro_;

  vorta::TravaLonga muCofre_;           // credential-store lock, with the mark below
  std::optional<std::uint64_t> marca_;  // generation known to be in the store
  bool entradaExiste_ = false;

  std::mutex mu_;  // session lock
  std::optional<Sessao> sessao_;
  std::uint64_t geracao_ = 0;
  std::atomic<bool> carregado_{false};
};

}  // namespace velunda::sessao
