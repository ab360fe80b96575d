// Starts the real velunda-servico on a free port with a throwaway data folder
// and talks HTTPS to it, trusting only that folder's CA.
#pragma once
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "nucleo/http.hpp"

namespace teste {

using json = nlohmann::json;

inline std::string nova_pasta() {
  std::string modelo = (std::filesystem::temp_directory_path() / "velunda-servico-XXXXXX").string();
  std::vector<char> buf(modelo.begin(), modelo.end());
  buf.push_back(0);
  if (!::mkdtemp(buf.data())) throw std::runtime_error("mkdtemp");
  return buf.data();
}

inline std::string ler_arquivo(const std::string& p) {
  std::ifstream f(p);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

struct Resp {
  int status = 0;
  json corpo;
  std::string bruto;
  std::map<std::string, std::string> cabecalhos;
  const json& data() const { return corpo.at("data"); }
  std::string code() const { return corpo.at("error").at("code").get<std::string>(); }
  std::string message() const { return corpo.at("error").at("message").get<std::string>(); }
};

class Servico {
 public:
  explicit Servico(std::vector<std::string> extra = {"--dev"}, std::string dados = "")
      : dados_(dados.empty() ? nova_pasta() : dados), proprio_(dados.empty()), extra_(std::move(extra)) {
    iniciar();
  }
  ~Servico() {
    parar(SIGTERM);
    if (proprio_) std::filesystem::remove_all(dados_);
  }

  void iniciar() {
    ::signal(SIGPIPE, SIG_IGN);  // a refused upload must fail a test, not kill it
    log_ = dados_ + "/servico-" + std::to_string(++partidas_) + ".log";
    pid_ = ::fork();
    if (pid_ == 0) {
      int fd = ::open(log_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      ::dup2(fd, 2);
      std::vector<std::string> args = {VELUNDA_SERVICO_BIN, "--dados", dados_, "--porta", "0"};
      args.insert(args.end(), extra_.begin(), extra_.end());
      std::vector<char*> argv;
      for (auto& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      ::execv(argv[0], argv.data());
      ::_exit(127);
    }
    std::regex pronto(R"(pronto em https://localhost:(\d+)/)");
    for (int i = 0; i < 600; ++i) {
      std::smatch m;
      std::string s = ler_arquivo(log_);
      if (std::regex_search(s, m, pronto)) {
        porta_ = std::stoi(m[1]);
        cliente_ = std::make_unique<servico::ClienteHttps>("localhost", porta_, dados_ + "/ca.pem");
        return;
      }
      int st = 0;
      if (::waitpid(pid_, &st, WNOHANG) == pid_) {
        pid_ = -1;
        throw std::runtime_error("o serviço terminou ao iniciar: " + s);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    throw std::runtime_error("o serviço não ficou pronto");
  }

  // Sends the signal and waits; returns the exit status (or 128 + signal).
  int parar(int sinal) {
    if (pid_ <= 0) return -1;
    ::kill(pid_, sinal);
    int st = 0;
    ::waitpid(pid_, &st, 0);
    pid_ = -1;
    cliente_.reset();
    return WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
  }

  Resp pedir(const std::string& metodo, const std::string& alvo, const std::string& corpo = "",
             std::map<std::string, std::string> cab = {}) {
    auto r = cliente_->enviar(metodo, alvo, corpo, cab);
    Resp x;
    x.status = r.status;
    x.bruto = r.corpo;
    x.cabecalhos = r.cabecalhos;
    x.corpo = json::parse(r.corpo, nullptr, false);
    return x;
  }
  Resp get(const std::string& alvo, const std::string& token = "") {
    std::map<std::string, std::string> cab;
    if (!token.empty()) cab["Authorization"] = "Bearer " + token;
    return pedir("GET", alvo, "", cab);
  }
  // key "" = no Idempotency-Key header.
  Resp post(const std::string& alvo, const json& corpo, const std::string& token = "", const std::string& chave = "",
            const std::string& metodo = "POST") {
    std::map<std::string, std::string> cab;
    if (!token.empty()) cab["Authorization"] = "Bearer " + token;
    if (!chave.empty()) cab["Idempotency-Key"] = chave;
    return pedir(metodo, alvo, corpo.is_null() ? "" : corpo.dump(), cab);
  }
  // Signs in through the development endpoint; returns the access token.
  json entrar(const std::string& email) {
    auto r = post("/api/dev/entrar", {{"email", email}, {"cliente", "desktop"}});
    EXPECT_EQ(r.status, 200) << r.bruto;
    return r.data().at("tokens");
  }
  std::string token(const std::string& local) {
    return entrar(local + "@boreal.com.br").at("accessToken").get<std::string>();
  }

  std::string log() const { return ler_arquivo(log_); }
  const std::string& dados() const { return dados_; }
  int porta() const { return porta_; }
  pid_t pid() const { return pid_; }

 private:
  std::string dados_;
  bool proprio_;
  std::vector<std::string> extra_;
  std::string log_;
  int partidas_ = 0;
  pid_t pid_ = -1;
  int porta_ = 0;
  std::unique_ptr<servico::ClienteHttps> cliente_;
};

// The seed's people signed in once each; a test that signs someone out (or
// restores the seed) forgets them.
class Tokens {
 public:
  const std::string& de(Servico& s, const std::string& quem) {
    auto it = m_.find(quem);
    if (it == m_.end()) it = m_.emplace(quem, s.token(quem)).first;
    return it->second;
  }
  void esquecer(const std::string& quem) { m_.erase(quem); }
  void esquecer_todos() { m_.clear(); }

 private:
  std::map<std::string, std::string> m_;
};

inline std::string chave_nova() {
  static int n = 0;
  return "teste-" + std::to_string(::getpid()) + "-" + std::to_string(++n) + "-" +
         std::to_string(std::chrono::steady_clock::now().time_since_epoch().count());
}

// A statement run straight on the service's database (setting a row up, or
// moving its time), beside the running service.
inline void sql(Servico& s, const std::string& texto) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open((s.dados() + "/velunda.db").c_str(), &db), SQLITE_OK);
  sqlite3_busy_timeout(db, 5000);
  char* erro = nullptr;
  EXPECT_EQ(sqlite3_exec(db, texto.c_str(), nullptr, nullptr, &erro), SQLITE_OK) << (erro ? erro : "");
  sqlite3_free(erro);
  sqlite3_close(db);
}

// The API tests' fixtures: the service, its people's tokens and a counter for
// fresh idempotency keys. `ServicoDaSuite<Suite>` starts one service for the
// whole suite (its statics are the suite's own); `ServicoPorTeste` a fresh
// seed for each test, started with `opcoes()`.
template <class Suite>
class ServicoDaSuite : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { s_ = new Servico(); }
  static void TearDownTestSuite() {
    delete s_;
    s_ = nullptr;
  }
  static Servico& s() { return *s_; }
  std::string tk(const std::string& quem) { return tokens_.de(s(), quem); }
  void sql(const std::string& texto) { teste::sql(s(), texto); }

  static inline Servico* s_ = nullptr;
  static inline Tokens tokens_;
  static inline int chaves_ = 0;
};

class ServicoPorTeste : public ::testing::Test {
 protected:
  virtual std::vector<std::string> opcoes() const { return {"--dev"}; }
  void SetUp() override { s_ = std::make_unique<Servico>(opcoes()); }
  void TearDown() override { s_.reset(); }
  Servico& s() { return *s_; }
  std::string tk(const std::string& quem) { return tokens_.de(s(), quem); }

  std::unique_ptr<Servico> s_;
  Tokens tokens_;
  int chaves_ = 0;
};

}  // namespace teste
