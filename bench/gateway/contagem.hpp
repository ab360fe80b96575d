// Syscall and context-switch counts of a set of threads, read from the
// kernel's counters (perf_event_open on the syscall tracepoints). The counts
// do not depend on how busy the machine is, so a difference between two ways
// of making the same call shows here even when the timings are noise. An
// enabled tracepoint makes every syscall of the counted threads a little
// dearer: count in a pass of its own, not while timing.
//
// Needs the tracepoint ids from tracefs and permission to count kernel events
// (root, or kernel.perf_event_paranoid <= 1); without them `disponivel()` is
// false and `motivo()` says why.
#pragma once

#include <dirent.h>
#include <linux/perf_event.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace bench {

// Syscalls in groups that tell a wait from a read, a write, a lock or a sleep.
struct Grupo {
  const char* nome;
  std::vector<const char*> syscalls;
};

inline const std::vector<Grupo>& grupos() {
  static const std::vector<Grupo> g = {
      {"poll/select", {"poll", "ppoll", "select", "pselect6", "epoll_wait", "epoll_pwait", "epoll_pwait2"}},
      {"read", {"read", "recvfrom", "recvmsg", "readv"}},
      {"write", {"write", "sendto", "sendmsg", "writev"}},
      {"futex", {"futex"}},
      {"sleep", {"nanosleep", "clock_nanosleep"}},
  };
  return g;
}

class Contagem {
 public:
  struct Valores {
    // [0] every syscall, then one per group, then context switches.
    std::vector<double> v;
    Valores& operator+=(const Valores& o) {
      if (v.size() < o.v.size()) v.resize(o.v.size());
      for (size_t i = 0; i < o.v.size(); ++i) v[i] += o.v[i];
      return *this;
    }
  };

  // The calling thread.
  static std::vector<pid_t> estaThread() { return {static_cast<pid_t>(::syscall(SYS_gettid))}; }
  // Every thread of the process now (threads started later are not counted).
  static std::vector<pid_t> todasAsThreads() {
    std::vector<pid_t> r;
    if (DIR* d = ::opendir("/proc/self/task")) {
      while (dirent* e = ::readdir(d))
        if (e->d_name[0] != '.') r.push_back(static_cast<pid_t>(std::atoi(e->d_name)));
      ::closedir(d);
    }
    return r;
  }

  explicit Contagem(const std::vector<pid_t>& threads) {
    for (pid_t t : threads) {
      tid_ = t;
      abrirTracepoint("raw_syscalls", "sys_enter", todos_);
      if (todos_.empty()) return;
      porGrupo_.resize(grupos().size());
      for (size_t i = 0; i < grupos().size(); ++i)
        for (const char* s : grupos()[i].syscalls)
          abrirTracepoint("syscalls", ("sys_enter_" + std::string(s)).c_str(), porGrupo_[i]);
      perf_event_attr a = base();
      a.type = PERF_TYPE_SOFTWARE;
      a.config = PERF_COUNT_SW_CONTEXT_SWITCHES;
      if (const int fd = abrir(a); fd >= 0) trocas_.push_back(fd);
    }
  }

  ~Contagem() {
    for (int fd : todos_) ::close(fd);
    for (const auto& g : porGrupo_)
      for (int fd : g) ::close(fd);
    for (int fd : trocas_) ::close(fd);
  }
  Contagem(const Contagem&) = delete;
  Contagem& operator=(const Contagem&) = delete;

  bool disponivel() const { return !todos_.empty(); }
  const std::string& motivo() const { return motivo_; }

  Valores ler() const {
    Valores r;
    r.v.push_back(static_cast<double>(soma(todos_)));
    for (const auto& g : porGrupo_) r.v.push_back(static_cast<double>(soma(g)));
    r.v.push_back(static_cast<double>(soma(trocas_)));
    return r;
  }

  // b - a
  static Valores diferenca(const Valores& a, const Valores& b) {
    Valores r;
    for (size_t i = 0; i < b.v.size(); ++i) r.v.push_back(b.v[i] - (i < a.v.size() ? a.v[i] : 0));
    return r;
  }

  // "12.0 (poll/select 4.0, read 5.0, ...; 3.0 context switches)", per call.
  static std::string texto(const Valores& soma, double chamadas) {
    if (soma.v.empty() || chamadas <= 0) return "-";
    char b[64];
    std::snprintf(b, sizeof b, "%.1f (", soma.v[0] / chamadas);
    std::string t = b;
    for (size_t i = 0; i < grupos().size() && i + 1 < soma.v.size(); ++i) {
      std::snprintf(b, sizeof b, "%s%s %.1f", i ? ", " : "", grupos()[i].nome, soma.v[i + 1] / chamadas);
      t += b;
    }
    std::snprintf(b, sizeof b, "; %.1f context switches)", soma.v.back() / chamadas);
    return t + b;
  }

 private:
  static perf_event_attr base() {
    perf_event_attr a{};
    a.size = sizeof a;
    return a;
  }

  int abrir(perf_event_attr& a) {
    const int fd = static_cast<int>(::syscall(SYS_perf_event_open, &a, tid_, -1, -1, PERF_FLAG_FD_CLOEXEC));
    if (fd < 0 && motivo_.empty()) motivo_ = std::string("perf_event_open: ") + std::strerror(errno);
    return fd;
  }

  void abrirTracepoint(const char* categoria, const char* nome, std::vector<int>& em) {
    long id = -1;
    for (const char* raiz : {"/sys/kernel/tracing", "/sys/kernel/debug/tracing"}) {
      std::ifstream f(std::string(raiz) + "/events/" + categoria + "/" + nome + "/id");
      if (f >> id) break;
      id = -1;
    }
    if (id < 0) {
      if (em.empty() && motivo_.empty() && std::string(categoria) == "raw_syscalls")
        motivo_ = "tracepoint ids not readable under /sys/kernel/tracing";
      return;  // a syscall this kernel has no tracepoint for
    }
    perf_event_attr a = base();
    a.type = PERF_TYPE_TRACEPOINT;
    a.config = static_cast<unsigned long long>(id);
    const int fd = abrir(a);
    if (fd >= 0) em.push_back(fd);
  }

  static std::uint64_t valor(int fd) {
    std::uint64_t v = 0;
    if (::read(fd, &v, sizeof v) != static_cast<ssize_t>(sizeof v)) return 0;
    return v;
  }
  static std::uint64_t soma(const std::vector<int>& fds) {
    std::uint64_t s = 0;
    for (int fd : fds) s += valor(fd);
    return s;
  }

  pid_t tid_ = 0;
  std::string motivo_;
  std::vector<int> todos_;
  std::vector<std::vector<int>> porGrupo_;
  std::vector<int> trocas_;
};

}  // namespace bench
