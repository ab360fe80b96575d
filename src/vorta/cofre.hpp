// The system credential store, one secret per (service, account). Linux: the
// Secret Service through libsecret; an in-memory store for development runs
// and tests. Callers serialise access themselves.
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace velunda::vorta {

struct LeituraCofre {
  enum class Tipo {
    Texto,       // the secret was read
    SemEntrada,  // the store answered: there is no such item
    Falha,       // store unavailable, locked or refused: nothing is known
  } tipo = Tipo::SemEntrada;
  std::string texto;  // the secret when tipo == Texto
};

class Cofre {
 public:
  virtual ~Cofre() = default;
  virtual LeituraCofre ler() = 0;
  // Creates or replaces the item. False when the store refused.
  virtual bool gravar(const std::string& segredo) = 0;
  // True when no item exists afterwards (also when there was none).
  virtual bool apagar() = 0;
};

// Generic item: attribute "service" = application id, "account" = account.
std::unique_ptr<Cofre> criarCofreDoSistema(std::string servico, std::string conta);

// Kept in memory only. The failure switches let tests and development runs
// exercise every refusal of a real store.
class CofreMemoria : public Cofre {
 public:
  LeituraCofre ler() override;
  bool gravar(const std::string& segredo) override;
  bool apagar() override;

  void recusarLeitura(bool v) {
    std::lock_guard l(mu_);
    recusaLer_ = v;
  }
  void recusarGravacao(bool v) {
    std::lock_guard l(mu_);
    recusaGravar_ = v;
  }
  void recusarRemocao(bool v) {
    std::lock_guard l(mu_);
    recusaApagar_ = v;
  }
  void definirTexto(std::optional<std::string> t) {
    std::lock_guard l(mu_);
    texto_ = std::move(t);
  }
  std::optional<std::string> texto() const {
    std::lock_guard l(mu_);
    return texto_;
  }
  int gravacoes() const {
    std::lock_guard l(mu_);
    return gravacoes_;
  }
  int remocoes() const {
    std::lock_guard l(mu_);
    return remocoes_;
  }

 private:
  mutable std::mutex mu_;
  std::optional<std::string> texto_;
  bool recusaLer_ = false, recusaGravar_ = false, recusaApagar_ = false;
  int gravacoes_ = 0, remocoes_ = 0;
};

}  // namespace velunda::vorta
