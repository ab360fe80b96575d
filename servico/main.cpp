// velunda-servico: the development request service.
//   velunda-servico [--dados DIR] [--porta N] [--dev] [--downloads DIR]
//   velunda-servico resetar [--dados DIR]
#include <pthread.h>
#include <sys/resource.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <thread>

#include "dominio/cirrano_sim.hpp"
#include "nucleo/banco.hpp"
#include "nucleo/http.hpp"
#include "nucleo/registro.hpp"
#include "nucleo/servico.hpp"
#include "nucleo/tls.hpp"

namespace {

// readlink does not terminate the buffer, so the returned length builds the string; a failed read
// or a path without a slash gives ".".
std::string pasta_do_binario() {
  char buf[PATH_MAX];
  ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return ".";
  std::string s(buf, static_cast<size_t>(n));
  auto barra = s.rfind('/');
  return barra == std::string::npos ? "." : s.substr(0, barra);
}

// The build folder's servico-dados (the CA the development build trusts lives
// there); a binary moved away from its build uses a folder beside itself.
std::string pasta_padrao() {
#ifdef VELUNDA_SERVICO_DADOS
  // The compiled-in folder is used only when its parent is writable by this process; otherwise the
  // folder beside the binary is used.
  std::string compilada = VELUNDA_SERVICO_DADOS;
  auto barra = compilada.rfind('/');
  if (barra != std::string::npos && ::access(compilada.substr(0, barra).c_str(), W_OK) == 0) return compilada;
#endif
  return pasta_do_binario() + "/servico-dados";
}

// Returns 2 so every bad argument can end with `return uso();`, while -h prints the same text and
// exits 0.
int uso() {
  std::fprintf(
      stderr,
      "uso: velunda-servico [--dados PASTA] [--porta N] [--dev] [--downloads PASTA]\n"
      "     velunda-servico resetar [--dados PASTA]\n"
      "  --dados PASTA  banco, CA e certificado (padrão: servico-dados na pasta do build)\n"
      "  --porta N      porta HTTPS em 127.0.0.1 (padrão 8443; 0 escolhe uma livre)\n"
      "  --dev          liga /api/dev/entrar (entrar sem código)\n"
      "  --downloads PASTA  serve /download/latest.json e os pacotes de atualização dessa pasta\n"
      "  resetar        apaga os dados e restaura a semente\n"
      "  com --dev, interruptores do Cirrano simulado:\n"
      "  --cirrano-falhar PCT  --cirrano-descartar-webhooks PCT  --cirrano-duplicar-webhooks PCT\n"
      "  --cirrano-pausar  --cirrano-semente N  --cirrano-manual (o worker só roda por /api/dev/cirrano/rodar)\n");
  return 2;
}

// Accepts only when strtoll read at least one character, stopped at the string's end and the value
// lies in [min, max]: "12x", "" and "70000" for a port all fail.
bool inteiro(const char* s, long long min, long long max, long long& v) {
  char* fim = nullptr;
  v = std::strtoll(s, &fim, 10);
  return fim && *fim == 0 && fim != s && v >= min && v <= max;
}

}  // namespace

int main(int argc, char** argv) {
  servico::Config cfg;
  cfg.dados = pasta_padrao();
  bool resetar = false;
  bool cirrano_opcoes = false;
  servico::cirrano_sim::Falhas falhas;
  // Each option with a value advances i through `proximo`; an option left last on the line gets
  // nullptr and ends in the usage text.
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    long long v = 0;
    auto proximo = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
    // `resetar` is recognised only as the first argument; anywhere else it is an unknown option.
    if (a == "resetar" && i == 1) {
      resetar = true;
    } else if (a == "--dados") {
      const char* d = proximo();
      if (!d || !*d) return uso();
      cfg.dados = d;
    } else if (a == "--porta") {
      const char* p = proximo();
      if (!p || !inteiro(p, 0, 65535, v)) return uso();
      cfg.porta = static_cast<int>(v);
    } else if (a == "--downloads") {
      const char* d = proximo();
      if (!d || !*d) return uso();
      cfg.downloads = d;
    } else if (a == "--dev") {
      cfg.dev = true;
    } else if (a == "--ttl-acesso" || a == "--ttl-codigo") {
      // Short lifetimes let tests watch tokens and codes expire.
      const char* p = proximo();
      // Lifetimes are seconds, from 1 up to one year.
      if (!p || !inteiro(p, 1, 365LL * 86400, v)) return uso();
      (a == "--ttl-acesso" ? cfg.ttl_acesso : cfg.ttl_codigo) = v;
    } else if (a == "--cirrano-falhar" || a == "--cirrano-descartar-webhooks" || a == "--cirrano-duplicar-webhooks") {
      const char* p = proximo();
      if (!p || !inteiro(p, 0, 100, v)) return uso();
      (a == "--cirrano-falhar"               ? falhas.falharPct
       : a == "--cirrano-descartar-webhooks" ? falhas.descartarWebhooksPct
                                             : falhas.duplicarWebhooksPct) = static_cast<int>(v);
      cirrano_opcoes = true;
    } else if (a == "--cirrano-semente") {
      const char* p = proximo();
      // The range covers every uint32_t value, so the cast below keeps the number intact.
      if (!p || !inteiro(p, 0, 4294967295LL, v)) return uso();
      falhas.semente = static_cast<uint32_t>(v);
      cirrano_opcoes = true;
    } else if (a == "--cirrano-pausar") {
      falhas.pausado = true;
      cirrano_opcoes = true;
    } else if (a == "--cirrano-manual") {
      cfg.cirrano_manual = true;
      cirrano_opcoes = true;
    } else if (a == "-h" || a == "--help") {
      uso();
      return 0;
    } else {
      return uso();
    }
  }

  // The tracker's fault switches exist only in development mode.
  if (cirrano_opcoes && !cfg.dev) return uso();
  // Runs even when no tracker option was given, installing a default-constructed Falhas.
  servico::cirrano_sim::definir_falhas(falhas);

  // Runs before the reset branch, so a failure here also stops `resetar`.
  if (std::string e = servico::garantir_certificados(cfg); !e.empty()) {
    servico::logar("não consegui preparar a pasta de dados: " + e);
    return 1;
  }

  // The reset opens its own Banco, restores the seed and exits without starting the server or the
  // worker.
  if (resetar) {
    try {
      servico::Banco b(cfg.arquivo_banco());
      servico::resetar_banco(b);
    } catch (const std::exception& e) {
      servico::logar(std::string("não consegui restaurar a semente: ") + e.what());
      return 1;
    }
    servico::logar("dados restaurados para a semente");
    return 0;
  }

  // Signals go to the waiting main thread only; workers never see them.
  sigset_t sinais;
  sigemptyset(&sinais);
  sigaddset(&sinais, SIGINT);
  sigaddset(&sinais, SIGTERM);
  // Blocked before any thread is created, so every later thread inherits the mask and sigwait
  // below is the only receiver of SIGINT and SIGTERM.
  pthread_sigmask(SIG_BLOCK, &sinais, nullptr);
  // A peer closing mid-write would otherwise end the whole process with SIGPIPE.
  signal(SIGPIPE, SIG_IGN);
  // One descriptor per connection: the usual soft limit of 1024 would stop
  // accepting long before the connection bound does.
  if (rlimit r{}; ::getrlimit(RLIMIT_NOFILE, &r) == 0 && r.rlim_cur < r.rlim_max) {
    // Raises the soft limit to the hard limit, capped at 8192; a soft limit already equal to the
    // hard one is left as it is.
    r.rlim_cur = std::min<rlim_t>(r.rlim_max, 8192);
    ::setrlimit(RLIMIT_NOFILE, &r);
  }

  std::unique_ptr<servico::Servico> svc;
  try {
    svc = std::make_unique<servico::Servico>(cfg);
  } catch (const std::exception& e) {
    servico::logar(std::string("não consegui abrir o banco: ") + e.what());
    return 1;
  }
  servico::ServidorHttps srv(cfg.arquivo_certificado(), cfg.arquivo_chave());
  if (!srv.valido()) {
    servico::logar("certificado do servidor inválido");
    return 1;
  }
  // The pipeline answers 413 above cfg.limite_corpo after reading the body; the
  // transport only cuts off what is far beyond it.
  srv.limite_corpo(8 * cfg.limite_corpo);
  // With --porta 0 this is the port the kernel chose; it is the value the worker and the ready
  // line receive.
  int porta = srv.ligar(cfg.host, cfg.porta);
  if (porta <= 0) {
    servico::logar("a porta " + std::to_string(cfg.porta) + " está ocupada");
    return 1;
  }

  // The worker starts before the server thread, with the real bound port.
  svc->iniciar_trabalhador(porta);

  std::atomic<bool> falhou{false};
  // Serving runs on its own thread so the main thread can wait for signals; when servir returns
  // false the thread raises SIGTERM to this process, which wakes sigwait, and `falhou` turns the
  // exit code into 1.
  std::thread servidor([&] {
    bool ok = srv.servir([&](const servico::RequisicaoHttp& q) { return svc->atender(q); },
                         [&](int st, const servico::RequisicaoHttp& q) { return svc->falha_transporte(st, q); });
    if (!ok) {
      falhou = true;
      ::kill(::getpid(), SIGTERM);
    }
  });
  while (!srv.rodando() && !falhou) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  // Reached once the one-millisecond polling above sees the loop running or the server thread
  // failed.
  servico::logar("pronto em https://localhost:" + std::to_string(porta) + "/" +
                 (cfg.dev ? " (modo de desenvolvimento: /api/dev/entrar ligado)" : ""));

  int sinal = 0;
  sigwait(&sinais, &sinal);
  // The worker may be calling the webhook: it stops before the server does.
  svc->parar_trabalhador();
  // parar wakes the event loop, which closes connections and joins the handler threads; join then
  // waits for servir to return.
  srv.parar();
  servidor.join();
  svc.reset();  // closes the database (checkpoints the WAL)
  if (!falhou) servico::logar("encerrado");
  return falhou ? 1 : 0;
}
