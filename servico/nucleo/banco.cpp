#include "nucleo/banco.hpp"

namespace servico {

namespace {
[[noreturn]] void falhar(sqlite3* db, const char* onde) {
  throw ErroBanco(std::string(onde) + ": " + (db ? sqlite3_errmsg(db) : "sem conexão"));
}
}  // namespace

// The size is passed so the view need not be null-terminated; only the first statement of the text
// is compiled.
Consulta::Consulta(sqlite3* db, std::string_view sql) : db_(db) {
  if (sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &st_, nullptr) != SQLITE_OK)
    falhar(db_, "prepare");
}

Consulta::~Consulta() {
  if (st_) sqlite3_finalize(st_);
}

Consulta& Consulta::bind(int i, int64_t v) {
  if (sqlite3_bind_int64(st_, i, v) != SQLITE_OK) falhar(db_, "bind");
  return *this;
}
Consulta& Consulta::bind(int i, double v) {
  if (sqlite3_bind_double(st_, i, v) != SQLITE_OK) falhar(db_, "bind");
  return *this;
}
Consulta& Consulta::bind(int i, std::string_view v) {
  // SQLITE_TRANSIENT makes SQLite copy the text, so the view may end right after bind.
  if (sqlite3_bind_text(st_, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT) != SQLITE_OK)
    falhar(db_, "bind");
  return *this;
}
Consulta& Consulta::bind(int i, std::nullptr_t) {
  if (sqlite3_bind_null(st_, i) != SQLITE_OK) falhar(db_, "bind");
  return *this;
}

bool Consulta::passo() {
  int rc = sqlite3_step(st_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  // Any other result (busy past the timeout, a constraint failure) throws; falhar is [[noreturn]],
  // so nothing is returned here.
  falhar(db_, "step");
}

void Consulta::executar() {
  while (passo()) {}
}

bool Consulta::nulo(int col) const { return sqlite3_column_type(st_, col) == SQLITE_NULL; }
int64_t Consulta::inteiro(int col) const { return sqlite3_column_int64(st_, col); }
double Consulta::real(int col) const { return sqlite3_column_double(st_, col); }
// Uses the byte count so embedded NULs survive; a NULL column gives "", which only texto_opc tells
// apart, through nulo.
std::string Consulta::texto(int col) const {
  auto p = sqlite3_column_text(st_, col);
  int n = sqlite3_column_bytes(st_, col);
  return p ? std::string(reinterpret_cast<const char*>(p), n) : std::string();
}
std::optional<int64_t> Consulta::inteiro_opc(int col) const {
  if (nulo(col)) return std::nullopt;
  return inteiro(col);
}
std::optional<std::string> Consulta::texto_opc(int col) const {
  if (nulo(col)) return std::nullopt;
  return texto(col);
}

Banco::Banco(const std::string& arquivo) {
  // FULLMUTEX serialises the use of this single connection across threads.
  if (sqlite3_open_v2(arquivo.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                      nullptr) != SQLITE_OK) {
    std::string m = db_ ? sqlite3_errmsg(db_) : "open";
    if (db_) sqlite3_close(db_);
    db_ = nullptr;
    throw ErroBanco("open: " + m);
  }
  // A locked database is retried for up to 5 s before a step fails with busy.
  sqlite3_busy_timeout(db_, 5000);
  // WAL + synchronous=FULL: a committed write survives the process being killed
  // (and the machine losing power) right after the answer went out.
  exec("PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL; PRAGMA foreign_keys=ON;");
}

Banco::~Banco() {
  if (db_) sqlite3_close_v2(db_);
}

void Banco::exec(const std::string& texto) {
  char* erro = nullptr;
  if (sqlite3_exec(db_, texto.c_str(), nullptr, nullptr, &erro) != SQLITE_OK) {
    std::string m = erro ? erro : "exec";
    sqlite3_free(erro);
    throw ErroBanco("exec: " + m);
  }
}

int64_t Banco::ultimo_id() const { return sqlite3_last_insert_rowid(db_); }
int Banco::mudancas() const { return sqlite3_changes(db_); }

// A write transaction takes the write lock at BEGIN IMMEDIATE, so a conflict with another writer
// shows at the start instead of at the first write.
Transacao::Transacao(Banco& b, bool escrita) : b_(b) { b_.exec(escrita ? "BEGIN IMMEDIATE" : "BEGIN"); }
// Rollback errors are swallowed because a destructor must not throw, and this one may run while an
// ErroBanco unwinds.
Transacao::~Transacao() {
  if (aberta_) {
    try {
      b_.exec("ROLLBACK");
    } catch (...) {}
  }
}
// If COMMIT throws, aberta_ stays true and the destructor still rolls back.
void Transacao::confirmar() {
  b_.exec("COMMIT");
  aberta_ = false;
}

}  // namespace servico
