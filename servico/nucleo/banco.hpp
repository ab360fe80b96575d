// SQLite storage: one connection, prepared statements with typed binding.
// Failures of the database itself throw ErroBanco; the request pipeline turns
// them into a 500 envelope after rolling the transaction back.
#pragma once
#include <sqlite3.h>

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace servico {

struct ErroBanco : std::runtime_error {
  using std::runtime_error::runtime_error;
};

class Consulta {
 public:
  Consulta(sqlite3* db, std::string_view sql);
  ~Consulta();
  Consulta(const Consulta&) = delete;
  Consulta& operator=(const Consulta&) = delete;
  Consulta(Consulta&& o) noexcept : db_(o.db_), st_(o.st_), proximo_(o.proximo_) { o.st_ = nullptr; }

  // Positional parameters, 1-based as in SQLite; or all at once with `com`.
  Consulta& bind(int i, int64_t v);
  Consulta& bind(int i, int v) { return bind(i, static_cast<int64_t>(v)); }
  Consulta& bind(int i, bool v) { return bind(i, static_cast<int64_t>(v ? 1 : 0)); }
  Consulta& bind(int i, double v);
  Consulta& bind(int i, std::string_view v);
  Consulta& bind(int i, const std::string& v) { return bind(i, std::string_view(v)); }
  Consulta& bind(int i, const char* v) { return bind(i, std::string_view(v)); }
  Consulta& bind(int i, std::nullptr_t);
  template <typename T>
  Consulta& bind(int i, const std::optional<T>& v) {
    return v ? bind(i, *v) : bind(i, nullptr);
  }
  template <typename... A>
  Consulta& com(const A&... a) {
    int i = 0;
    (bind(++i, a), ...);
    return *this;
  }

  // Steps once; true while a row is available.
  bool passo();
  // Runs to completion (writes).
  void executar();

  bool nulo(int col) const;
  int64_t inteiro(int col) const;
  double real(int col) const;
  std::string texto(int col) const;
  std::optional<int64_t> inteiro_opc(int col) const;
  std::optional<std::string> texto_opc(int col) const;

 private:
  sqlite3* db_;
  sqlite3_stmt* st_ = nullptr;
  bool proximo_ = false;
};

class Banco {
 public:
  explicit Banco(const std::string& arquivo);
  ~Banco();
  Banco(const Banco&) = delete;
  Banco& operator=(const Banco&) = delete;

  Consulta sql(std::string_view texto) { return Consulta(db_, texto); }
  // Several statements at once, no parameters (schema, pragmas).
  void exec(const std::string& texto);
  int64_t ultimo_id() const;
  int mudancas() const;
  sqlite3* bruto() { return db_; }

  // Convenience: first column of the first row, or nullopt without rows.
  template <typename... A>
  std::optional<int64_t> um_inteiro(std::string_view texto, const A&... a) {
    auto c = sql(texto);
    c.com(a...);
    if (!c.passo() || c.nulo(0)) return std::nullopt;
    return c.inteiro(0);
  }
  template <typename... A>
  void executar(std::string_view texto, const A&... a) {
    auto c = sql(texto);
    c.com(a...);
    c.executar();
  }

 private:
  sqlite3* db_ = nullptr;
};

// RAII transaction: rolls back unless confirmed.
class Transacao {
 public:
  Transacao(Banco& b, bool escrita);
  ~Transacao();
  void confirmar();

 private:
  Banco& b_;
  bool aberta_ = true;
};

}  // namespace servico
