// Real servers and proxies for the HTTP client's tests: Debian's own programs
// started on loopback ports, their configuration in a temporary folder, each
// stopped when its object goes (a failing test included).
#pragma once

#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace teste {

// A loopback port nothing listens on right now.
inline int portaLivre() {
  int s = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t n = sizeof a;
  ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &n);
  ::close(s);
  return ntohs(a.sin_port);
}

inline bool aceita(int porta) {
  int s = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(static_cast<uint16_t>(porta));
  const bool ok = ::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  ::close(s);
  return ok;
}

// A temporary folder, removed with its contents.
struct PastaTemporaria {
  std::filesystem::path caminho;
  PastaTemporaria() {
    char modelo[] = "/tmp/velunda-par-XXXXXX";
    const char* d = ::mkdtemp(modelo);
    if (!d) throw std::runtime_error("mkdtemp");
    caminho = d;
  }
  ~PastaTemporaria() {
    std::error_code ec;
    std::filesystem::remove_all(caminho, ec);
  }
  std::string operator/(const std::string& nome) const { return (caminho / nome).string(); }
  std::string escrever(const std::string& nome, const std::string& texto) const {
    const std::string p = *this / nome;
    std::filesystem::create_directories(std::filesystem::path(p).parent_path());
    std::ofstream(p, std::ios::binary) << texto;
    return p;
  }
};

inline std::string lerTexto(const std::string& caminho) {
  std::ifstream f(caminho, std::ios::binary);
  std::ostringstream o;
  o << f.rdbuf();
  return o.str();
}

// A program run in the background with its output in `log`; killed (TERM,
// then KILL) and reaped when the object goes.
class Processo {
 public:
  // `ambiente`: "NAME=value" entries added to this process's environment.
  Processo(std::vector<std::string> argv, std::string log, std::vector<std::string> ambiente = {})
      : log_(std::move(log)) {
    // Everything is made before the fork: the child of a threaded process
    // only execs.
    std::vector<char*> args;
    for (auto& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    std::vector<char*> env;
    for (auto& v : ambiente) env.push_back(v.data());
    for (char** e = environ; *e; ++e) env.push_back(*e);
    env.push_back(nullptr);
    const int fd = ::open(log_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) throw std::runtime_error("log");
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(fd, 1);
      ::dup2(fd, 2);
      ::execvpe(args[0], args.data(), env.data());
      ::_exit(127);
    }
    ::close(fd);
    if (pid_ < 0) throw std::runtime_error("fork");
  }
  ~Processo() { parar(); }
  Processo(const Processo&) = delete;
  Processo& operator=(const Processo&) = delete;

  void parar() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    for (int i = 0; i < 200; ++i) {
      if (::waitpid(pid_, nullptr, WNOHANG) == pid_) {
        pid_ = -1;
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }
  bool vivo() {
    if (pid_ <= 0) return false;
    if (::waitpid(pid_, nullptr, WNOHANG) == 0) return true;
    pid_ = -1;  // reaped: never signal a pid that may be reused
    return false;
  }
  std::string saida() const { return lerTexto(log_); }

  // Waits until the program accepts connections on `porta`.
  void esperarPorta(int porta) {
    for (int i = 0; i < 1000; ++i) {
      if (aceita(porta)) return;
      if (!vivo()) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    throw std::runtime_error("server did not start: " + saida());
  }

 private:
  pid_t pid_ = -1;
  std::string log_;
};

}  // namespace teste
