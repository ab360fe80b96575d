// bench_gateway [--servidor bloqueante|httplib] [sequential calls=1000] [concurrent calls=100]
// bench_gateway [--servidor ...] --apenas api|gateway|cliente|libcurl N
//
// Per-call latency of api_request through the command layer (dispatcher,
// gate, worker pool, gateway rules, session, shared HTTP client) against the
// same GET made by plain libcurl with one reused easy handle, both to the same
// local HTTPS server in the same run. Prints the p50 ratio, the TCP
// connections the gateway opened for the sequential calls, and how many of a
// burst of concurrent calls completed.
//
// A command on the worker pool changes threads twice: the caller hands it to a
// worker, and the worker hands the answer back to the waiting caller. The run
// splits each call into those parts and also measures what waking one
// sleeping thread costs on this machine, the least the hand-back can cost:
// in a ping-pong, and after the thread slept as long as a caller does (an
// idle virtual processor wakes much slower than a busy one).
//
// The server is the benchmark's own, which blocks on its sockets
// (servidor_bloqueante.hpp); `--servidor httplib` uses the tests' cpp-httplib
// server instead, to see what its keep-alive polling adds. After the timed
// calls, an untimed pass counts each kind's syscalls and context switches per
// call in the kernel, for the calling thread and for every thread of the
// process (server threads and workers included): a difference there does not
// depend on machine load.
// `--apenas` warms up, then makes only N calls of one kind between two marker
// syscalls (access("velunda-bench-inicio") and "-fim"), for strace or perf:
//   strace -f -o t.txt bench_gateway --apenas cliente 200
#include "api/cliente.hpp"
#include "contagem.hpp"
#include "servidor_bloqueante.hpp"
#include "comandos/comandos.hpp"
#include "comandos/despachante.hpp"
#include "lib/estado.hpp"
#include "servidor_teste.hpp"
#include "vorta/trabalhadores.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <random>
#include <condition_variable>
#include <cstdio>
#include <future>
#include <thread>
#include <pthread.h>
#include <sched.h>
#include <unistd.h>

using namespace velunda;
using Relogio = std::chrono::steady_clock;

namespace {

double mediana(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

size_t descartar(char*, size_t a, size_t b, void*) { return a * b; }

// Half the p50 of a condition-variable ping-pong between two threads: what one
// wake-up of a sleeping thread costs here.
double despertar() {
  std::mutex m;
  std::condition_variable cv;
  int vez = 0;
  bool parar = false;
  std::thread outro([&] {
    std::unique_lock l(m);
    for (;;) {
      cv.wait(l, [&] { return vez == 1 || parar; });
      if (parar) return;
      vez = 0;
      cv.notify_all();
    }
  });
  std::vector<double> v;
  for (int i = 0; i < 2000; ++i) {
    auto t0 = Relogio::now();
    {
      std::unique_lock l(m);
      vez = 1;
      cv.notify_all();
      cv.wait(l, [&] { return vez == 0; });
    }
    v.push_back(std::chrono::duration<double, std::micro>(Relogio::now() - t0).count());
  }
  {
    std::lock_guard l(m);
    parar = true;
  }
  cv.notify_all();
  outro.join();
  return mediana(v) / 2;
}

// One wake-up of a thread that has slept for `dormiu` (as the caller of a
// command sleeps through the call) by a thread that stays busy afterwards (as
// the worker does): the sleeper's processor may have gone idle by then, which
// on a virtual machine makes the wake-up dearer than a ping-pong's.
double despertarAposDormir(std::chrono::microseconds dormiu) {
  std::mutex m;
  std::condition_variable cv;
  std::atomic<bool> vez{false};
  bool parar = false;
  Relogio::time_point enviado{};
  std::vector<double> v;
  std::thread outro([&] {
    std::unique_lock l(m);
    for (;;) {
      cv.wait(l, [&] { return vez.load() || parar; });
      if (parar) return;
      v.push_back(std::chrono::duration<double, std::micro>(Relogio::now() - enviado).count());
      vez = false;
    }
  });
  for (int i = 0; i < 300; ++i) {
    // Busy meanwhile, as the worker that hands an answer back is.
    const auto ate = Relogio::now() + dormiu;
    while (Relogio::now() < ate) {}
    {
      std::lock_guard l(m);
      enviado = Relogio::now();
      vez = true;
    }
    cv.notify_one();
    while (vez.load()) {}
  }
  {
    std::lock_guard l(m);
    parar = true;
  }
  cv.notify_all();
  outro.join();
  return mediana(v);
}

}  // namespace

int main(int argc, char** argv) {
  const std::array<const char*, 4> nomes = {"api", "gateway", "cliente", "libcurl"};
  std::string servidor = "bloqueante";
  int apenas = -1, apenasN = 0;
  std::vector<int> numeros;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--servidor" && i + 1 < argc) {
      servidor = argv[++i];
    } else if (a == "--apenas" && i + 2 < argc) {
      const std::string k = argv[++i];
      for (size_t j = 0; j < nomes.size(); ++j)
        if (k == nomes[j]) apenas = static_cast<int>(j);
      apenasN = std::atoi(argv[++i]);
      if (apenas < 0) {
        std::fprintf(stderr, "--apenas: api, gateway, cliente or libcurl\n");
        return 2;
      }
    } else {
      numeros.push_back(std::atoi(a.c_str()));
    }
  }
  if (servidor != "bloqueante" && servidor != "httplib") {
    std::fprintf(stderr, "--servidor: bloqueante or httplib\n");
    return 2;
  }
  const int sequenciais = numeros.size() > 0 ? numeros[0] : 1000;
  const int concorrentes = numeros.size() > 1 ? numeros[1] : 100;
  const std::string corpo = R"({"success":true,"data":{"itens":[1,2,3],"total":3}})";

  std::unique_ptr<teste::ServidorTeste> srvHttplib;
  std::unique_ptr<bench::ServidorBloqueante> srvBloqueante;
  std::string origem;
  std::function<std::string(const std::string&)> urlDe;
  std::function<size_t()> conexoesDoServidor;
  if (servidor == "httplib") {
    srvHttplib = std::make_unique<teste::ServidorTeste>();
    srvHttplib->padrao(
        [&](const httplib::Request&, httplib::Response& res) { teste::ServidorTeste::json(res, 200, corpo); });
    origem = srvHttplib->origem();
    urlDe = [&](const std::string& c) { return srvHttplib->url(c); };
    conexoesDoServidor = [&] { return srvHttplib->conexoes(); };
  } else {
    const auto& pki = teste::Pki::principal();
    srvBloqueante = std::make_unique<bench::ServidorBloqueante>(pki.cert, pki.chave, corpo);
    origem = srvBloqueante->origem();
    urlDe = [&](const std::string& c) { return srvBloqueante->url(c); };
    conexoesDoServidor = [&] { return srvBloqueante->conexoes(); };
  }

  vorta::ConfigHttp cfg = vorta::ConfigHttp::doPrograma();
  cfg.casExtras = {teste::Pki::principal().ca};
  auto http = std::make_shared<vorta::ClienteHttp>(cfg);
  auto cofre = std::make_shared<vorta::CofreMemoria>();
  Estado estado;
  estado.cliente = std::make_shared<api::Cliente>(http, *api::Origem::analisar(origem),
                                                  *api::Origem::analisar("https://cirrano.localhost/"), cofre);
  (void)estado.cliente->armazem().ler();
  estado.cliente->armazem().definir({"bench-acesso", "bench-refresh", "2099-01-01T00:00:00Z", "2099-02-01T00:00:00Z"});

  // The pool as the program builds it; the hand-over times are taken around it.
  vorta::Trabalhadores pool;
  // Atomic: the concurrent burst writes them from several threads (and ignores them).
  std::atomic<Relogio::time_point> entregue, comecou, terminou;
  Despachante d(estado, comandos::todos(), [&](std::function<void()> f) {
    entregue = Relogio::now();
    pool.enviar([&, f = std::move(f)] {
      comecou = Relogio::now();
      f();
    });
  });
  const Chamador chamador{"main", "vorta://localhost/index.html"};
  const Json args = {
      {"method", "GET"}, {"path", "/api/pedidos?escopo=meus"}, {"body", nullptr}, {"idempotencyKey", nullptr}};

  std::vector<double> ida, trabalho, volta, ateEntregar;
  bool contando = false;  // the counting pass records no times
  auto chamar = [&]() -> Resposta {
    std::promise<Resposta> p;
    auto f = p.get_future();
    d.invocar("api_request", args, chamador, [&](Resposta r) {
      terminou = Relogio::now();
      p.set_value(std::move(r));
    });
    Resposta r = f.get();
    if (contando) return r;
    const auto agora = Relogio::now();
    const auto e0 = entregue.load(), c0 = comecou.load(), t0 = terminou.load();
    ida.push_back(std::chrono::duration<double, std::micro>(c0 - e0).count());
    trabalho.push_back(std::chrono::duration<double, std::micro>(t0 - c0).count());
    volta.push_back(std::chrono::duration<double, std::micro>(agora - t0).count());
    ateEntregar.push_back(std::chrono::duration<double, std::micro>(t0 - e0).count());
    return r;
  };

  CURL* e = curl_easy_init();
  const std::string url = urlDe("/api/pedidos?escopo=meus");
  curl_easy_setopt(e, CURLOPT_URL, url.c_str());
  curl_easy_setopt(e, CURLOPT_CAINFO, teste::Pki::principal().ca.c_str());
  curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, descartar);
  curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
  curl_slist* cab = curl_slist_append(nullptr, "Accept: application/json");
  cab = curl_slist_append(cab, "Authorization: Bearer bench-acesso");
  // The same request the client makes, User-Agent included: otherwise the
  // comparison counts a header's bytes through TLS on both ends as the client's.
  const std::string linhaUserAgent = "User-Agent: " + cfg.userAgent;
  if (!cfg.userAgent.empty()) cab = curl_slist_append(cab, linhaUserAgent.c_str());
  curl_easy_setopt(e, CURLOPT_HTTPHEADER, cab);
  auto direto = [&]() { return curl_easy_perform(e) == CURLE_OK; };

  // For the calls, the calling thread runs on the first processor and the
  // server's connections on the last (servidor_bloqueante.hpp); the worker
  // pool, started above, stays free, as in the program. The thread is let go
  // again before the wake-up measurements, whose threads would inherit it.
  cpu_set_t livre;
  const bool fixado =
      servidor == "bloqueante" && ::sched_getaffinity(0, sizeof livre, &livre) == 0 && CPU_COUNT(&livre) >= 2;
  if (fixado) {
    int primeira = 0;
    while (!CPU_ISSET(primeira, &livre)) ++primeira;
    cpu_set_t so;
    CPU_ZERO(&so);
    CPU_SET(primeira, &so);
    ::pthread_setaffinity_np(::pthread_self(), sizeof so, &so);
  }

  // Warm both paths (handshakes, caches), then alternate blocks so drifts in
  // machine load hit both sides alike.
  for (int i = 0; i < 20; ++i) {
    chamar();
    direto();
  }
  ida.clear();
  trabalho.clear();
  volta.clear();
  ateEntregar.clear();
  const auto conexoesAntes = http->conexoesAbertas();
  const size_t servidorAntes = conexoesDoServidor();
  std::vector<double> nosso, base, semComandos, soHttp;
  long conexoesBase = 0;
  int falhas = 0;
  const int bloco = 10;
  // Blocks of each kind, in a shuffled order every round, so that neither load
  // drifts nor a block's place in the round favour one side.
  auto medir = [&](std::vector<double>& em, auto&& f) {
    auto t0 = Relogio::now();
    f();
    if (!contando) em.push_back(std::chrono::duration<double, std::micro>(Relogio::now() - t0).count());
  };
  const std::array<std::function<void()>, 4> tipos = {
      [&] {
        medir(nosso, [&] {
          Resposta r = chamar();
          if (r.tipo != Resposta::Tipo::Ok || r.valor["status"] != 200) ++falhas;
        });
      },
      [&] {
        medir(semComandos, [&] {
          auto r = estado.cliente->apiRequest("GET", "/api/pedidos?escopo=meus", nullptr, std::nullopt);
          if (!r || r.valor().status != 200) ++falhas;
        });
      },
      [&] {
        vorta::PedidoHttp p;
        p.url = url;
        p.cabecalhos = {{"Accept", "application/json"}, {"Authorization", "Bearer bench-acesso"}};
        medir(soHttp, [&] {
          if (http->executar(p).status != 200) ++falhas;
        });
      },
      [&] {
        medir(base, [&] {
          if (!direto()) ++falhas;
        });
        long n = 0;
        curl_easy_getinfo(e, CURLINFO_NUM_CONNECTS, &n);
        if (!contando) conexoesBase += n;
      },
  };
  if (apenas >= 0) {
    ::access("velunda-bench-inicio", F_OK);
    for (int i = 0; i < apenasN; ++i) tipos[static_cast<size_t>(apenas)]();
    ::access("velunda-bench-fim", F_OK);
    curl_slist_free_all(cab);
    curl_easy_cleanup(e);
    return falhas == 0 ? 0 : 1;
  }

  std::array<int, 4> ordem = {0, 1, 2, 3};
  std::mt19937 sorteio(20261215);
  for (int feitos = 0; feitos < sequenciais; feitos += bloco) {
    std::shuffle(ordem.begin(), ordem.end(), sorteio);
    for (int k : ordem)
      for (int i = 0; i < bloco && feitos + i < sequenciais; ++i) tipos[static_cast<size_t>(k)]();
  }
  const auto conexoesNossas = http->conexoesAbertas() - conexoesAntes;
  const auto conexoesTotais = http->conexoesAbertas();  // warm-up included
  const size_t servidorDepois = conexoesDoServidor();

  // A burst: every call dispatched at once.
  std::atomic<int> completas{0}, certas{0};
  {
    std::vector<std::promise<void>> ps(static_cast<size_t>(concorrentes));
    std::vector<std::future<void>> fs;
    auto t0 = Relogio::now();
    for (auto& p : ps) {
      fs.push_back(p.get_future());
      d.invocar("api_request", args, chamador, [&, pp = &p](Resposta r) {
        ++completas;
        if (r.tipo == Resposta::Tipo::Ok && r.valor["status"] == 200) ++certas;
        pp->set_value();
      });
    }
    for (auto& f : fs) f.wait();
    std::printf("concurrent: %d/%d completed, %d with status 200, in %.1f ms\n", completas.load(), concorrentes,
                certas.load(), std::chrono::duration<double, std::milli>(Relogio::now() - t0).count());
  }

  // The counting pass: the same calls again, untimed, with the kernel counting
  // the syscalls of the calling thread and of every thread of the process.
  // Counts are taken around whole blocks; reading the counters makes syscalls
  // of its own, and what two readings in a row show is taken off.
  using Valores = bench::Contagem::Valores;
  bench::Contagem contagemThread(bench::Contagem::estaThread());
  bench::Contagem contagemProcesso(bench::Contagem::todasAsThreads());
  std::array<Valores, 4> contaThread, contaProcesso;
  std::array<int, 4> chamadas{};
  if (contagemThread.disponivel() && contagemProcesso.disponivel()) {
    contando = true;
    auto instantaneo = [&] { return std::make_pair(contagemThread.ler(), contagemProcesso.ler()); };
    std::pair<Valores, Valores> custoLeitura;
    for (int i = 0; i < 5; ++i) {
      const auto a = instantaneo(), b = instantaneo();
      const Valores dt = bench::Contagem::diferenca(a.first, b.first);
      const Valores dp = bench::Contagem::diferenca(a.second, b.second);
      if (i == 0 || dp.v[0] < custoLeitura.second.v[0]) custoLeitura = {dt, dp};
    }
    for (int volta = 0; volta < 20; ++volta) {
      std::shuffle(ordem.begin(), ordem.end(), sorteio);
      for (int k : ordem) {
        const auto k_ = static_cast<size_t>(k);
        const auto antes = instantaneo();
        for (int i = 0; i < bloco; ++i) tipos[k_]();
        const auto depois = instantaneo();
        contaThread[k_] +=
            bench::Contagem::diferenca(custoLeitura.first, bench::Contagem::diferenca(antes.first, depois.first));
        contaProcesso[k_] +=
            bench::Contagem::diferenca(custoLeitura.second, bench::Contagem::diferenca(antes.second, depois.second));
        chamadas[k_] += bloco;
      }
    }
    contando = false;
  }

  if (fixado) ::pthread_setaffinity_np(::pthread_self(), sizeof livre, &livre);

  const double p50n = mediana(nosso), p50b = mediana(base);
  const double umDespertar = despertar();
  // The caller of api_request sleeps from the hand-over until the hand-back.
  const double despertarFrio = despertarAposDormir(std::chrono::microseconds(static_cast<long>(mediana(ateEntregar))));
  std::printf("server: %s\n",
              servidor == "httplib" ? "cpp-httplib (keep-alive connections polled in 10 ms steps with 1 ms sleeps)"
              : fixado ? "blocking reads, one thread per connection, all on the last processor; the caller on the first"
                       : "blocking reads, one thread per connection");
  std::printf("sequential: %d calls each, failures %d\n", sequenciais, falhas);
  std::printf("p50 api_request %.1f us, plain libcurl %.1f us, ratio %.3f (goal <= 1.15)\n", p50n, p50b, p50n / p50b);
  std::printf(
      "  p50 parts: hand-over to a worker %.1f us, work on the worker %.1f us, hand-back to the waiting "
      "caller %.1f us\n",
      mediana(ida), mediana(trabalho), mediana(volta));
  std::printf(
      "  one wake-up of a sleeping thread on this machine: %.1f us; plain libcurl plus one wake-up "
      "(the least a hand-back can cost): ratio %.3f\n",
      umDespertar, (p50b + umDespertar) / p50b);
  std::printf("  api_request against plain libcurl plus one wake-up: ratio %.3f, %+.1f us (goal <= +15)\n",
              p50n / (p50b + umDespertar), p50n - p50b - umDespertar);
  std::printf(
      "  one wake-up of a thread that slept as long as the caller of api_request does: %.1f us; the "
      "hand-back against it: ratio %.3f\n",
      despertarFrio, mediana(volta) / despertarFrio);
  std::printf("  api_request against plain libcurl plus that wake-up: ratio %.3f, %+.1f us\n",
              p50n / (p50b + despertarFrio), p50n - p50b - despertarFrio);
  std::printf(
      "  p50 from the call until the answer is handed to the caller's callback (no hand-back) %.1f us, "
      "ratio %.3f\n",
      mediana(ateEntregar), mediana(ateEntregar) / p50b);
  std::printf("p50 gateway called on the same thread (no command layer, no worker hop) %.1f us, ratio %.3f\n",
              mediana(semComandos), mediana(semComandos) / p50b);
  std::printf("p50 shared HTTP client alone on the same thread %.1f us, ratio %.3f\n", mediana(soHttp),
              mediana(soHttp) / p50b);
  std::printf(
      "TCP connections opened over %d sequential calls (after warm-up): gateway %llu, plain libcurl %ld, "
      "server saw %zu new (goal <= 2)\n",
      sequenciais, static_cast<unsigned long long>(conexoesNossas), conexoesBase, servidorDepois - servidorAntes);
  std::printf("TCP connections opened by the gateway since start, warm-up included: %llu\n",
              static_cast<unsigned long long>(conexoesTotais));
  if (!contagemThread.disponivel() || !contagemProcesso.disponivel()) {
    std::printf("syscalls per call: not counted (%s)\n",
                (contagemThread.disponivel() ? contagemProcesso : contagemThread).motivo().c_str());
  } else {
    const std::array<const char*, 4> rotulos = {"api_request", "gateway on the same thread", "shared HTTP client alone",
                                                "plain libcurl"};
    std::printf(
        "syscalls per call, counted in a separate untimed pass of %d calls each (calling thread; every "
        "thread of the process, server threads included):\n",
        chamadas[0]);
    for (size_t k : {size_t{2}, size_t{3}, size_t{1}, size_t{0}}) {
      std::printf("  %-27s thread %s\n  %-27s process %s\n", rotulos[k],
                  bench::Contagem::texto(contaThread[k], chamadas[k]).c_str(), "",
                  bench::Contagem::texto(contaProcesso[k], chamadas[k]).c_str());
    }
  }
  curl_slist_free_all(cab);
  curl_easy_cleanup(e);
  return falhas == 0 && completas.load() == concorrentes ? 0 : 1;
}
