// Test support for the update tests: temporary folders, the real `minisign`
// tool for keys and signatures, and a local HTTPS server with its own
// throwaway certificate.
#pragma once

#include <httplib.h>
#include <sodium.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace apoio {

namespace fs = std::filesystem;

inline std::string ler(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

inline void gravar(const fs::path& p, const std::string& dados) {
  std::ofstream f(p, std::ios::binary | std::ios::trunc);
  f << dados;
}

// Runs a program directly (no shell); throws when it fails.
inline void rodar(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    int nulo = ::open("/dev/null", O_RDWR);
    dup2(nulo, 0);
    dup2(nulo, 1);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  int st = 0;
  waitpid(pid, &st, 0);
  if (!WIFEXITED(st) || WEXITSTATUS(st) != 0) throw std::runtime_error("falhou: " + args[0]);
}

class PastaTemp {
 public:
  PastaTemp() {
    std::string m = (fs::temp_directory_path() / "velunda-teste-XXXXXX").string();
    if (!mkdtemp(m.data())) throw std::runtime_error("mkdtemp");
    p_ = m;
  }
  ~PastaTemp() {
    std::error_code ec;
    fs::permissions(p_, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(p_, ec);
  }
  const fs::path& operator*() const { return p_; }
  const fs::path* operator->() const { return &p_; }
  fs::path operator/(const std::string& s) const { return p_ / s; }

 private:
  fs::path p_;
};

inline std::string base64(const std::string& b) {
  std::string s(sodium_base64_ENCODED_LEN(b.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(s.data(), s.size(), reinterpret_cast<const unsigned char*>(b.data()), b.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  s.resize(s.size() - 1);
  return s;
}

// A Minisign key pair made by the real tool (unencrypted secret key).
struct Chaves {
  fs::path publica, secreta;
  std::string textoPublico;  // the two-line file
  std::string base64Publica() const { return base64(textoPublico); }

  Chaves(const fs::path& pasta, const std::string& nome)
      : publica(pasta / (nome + ".pub")), secreta(pasta / (nome + ".key")) {
    rodar({"minisign", "-G", "-W", "-f", "-p", publica.string(), "-s", secreta.string()});
    textoPublico = ler(publica);
  }

  // The .minisig text for `arquivo`; legacy = "Ed" form, else prehashed "ED".
  std::string assinar(const fs::path& arquivo, bool legado = false,
                      const std::string& comentario = "versao teste") const {
    const fs::path sig = arquivo.string() + ".minisig";
    std::vector<std::string> a{"minisign", "-S",         "-s", secreta.string(), "-m", arquivo.string(),
                               "-x",       sig.string(), "-t", comentario};
    if (legado) a.insert(a.begin() + 2, "-l");
    rodar(a);
    return ler(sig);
  }
};

// A local HTTPS server answering fixed routes; a route can be held until the
// test releases it.
class Servidor {
 public:
  struct Rota {
    int status = 200;
    std::string corpo;
  };

  explicit Servidor(const fs::path& pasta) : cert_(pasta / "servidor.crt"), chave_(pasta / "servidor.key") {
    rodar({"openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-days",
           "2", "-subj", "/CN=localhost", "-addext", "subjectAltName=DNS:localhost,IP:127.0.0.1", "-keyout",
           chave_.string(), "-out", cert_.string()});
    srv_ = std::make_unique<httplib::SSLServer>(cert_.c_str(), chave_.c_str());
    srv_->Get(".*", [this](const httplib::Request& req, httplib::Response& res) {
      std::unique_lock l(mu_);
      ++acessos_[req.path];
      if (req.path == retido_) {
        chegouRetido_ = true;
        cv_.notify_all();
        cv_.wait(l, [this] { return !retido_.size(); });
      }
      auto it = rotas_.find(req.path);
      if (it == rotas_.end()) {
        res.status = 404;
        return;
      }
      res.status = it->second.status;
      res.set_content(it->second.corpo, "application/octet-stream");
    });
    porta_ = srv_->bind_to_any_port("127.0.0.1");
    fio_ = std::thread([this] { srv_->listen_after_bind(); });
    while (!srv_->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ~Servidor() {
    liberar();
    srv_->stop();
    fio_.join();
  }

  std::string origem() const { return "https://localhost:" + std::to_string(porta_) + "/"; }
  const fs::path& certificado() const { return cert_; }

  void rota(const std::string& caminho, Rota r) {
    std::lock_guard l(mu_);
    rotas_[caminho] = std::move(r);
  }
  int acessos(const std::string& caminho) {
    std::lock_guard l(mu_);
    return acessos_[caminho];
  }
  // Requests for `caminho` wait until liberar().
  void reter(const std::string& caminho) {
    std::lock_guard l(mu_);
    retido_ = caminho;
    chegouRetido_ = false;
  }
  void esperarRetido() {
    std::unique_lock l(mu_);
    cv_.wait(l, [this] { return chegouRetido_; });
  }
  void liberar() {
    {
      std::lock_guard l(mu_);
      retido_.clear();
    }
    cv_.notify_all();
  }

 private:
  fs::path cert_, chave_;
  std::unique_ptr<httplib::SSLServer> srv_;
  std::thread fio_;
  int porta_ = 0;
  std::mutex mu_;
  std::condition_variable cv_;
  std::map<std::string, Rota> rotas_;
  std::map<std::string, int> acessos_;
  std::string retido_;
  bool chegouRetido_ = false;
};

}  // namespace apoio
