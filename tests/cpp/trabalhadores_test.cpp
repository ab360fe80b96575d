// The worker pool: every task runs once, none waits for a wake-up that never
// comes (with and without idle workers looking for work), and the queue is
// drained before the pool goes away.
#include "vorta/trabalhadores.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

using velunda::vorta::Trabalhadores;
using namespace std::chrono_literals;

namespace {

const std::vector<std::chrono::microseconds> kEsperas = {0us, 200us};

}  // namespace

TEST(Trabalhadores, CadaTarefaRodaUmaVezComVariosRemetentes) {
  for (auto espera : kEsperas) {
    SCOPED_TRACE(espera.count());
    std::atomic<int> rodadas{0};
    std::vector<std::atomic<int>> vezes(4000);
    {
      Trabalhadores pool(3, espera);
      std::vector<std::thread> remetentes;
      for (int r = 0; r < 4; ++r)
        remetentes.emplace_back([&, r] {
          for (int i = 0; i < 1000; ++i)
            pool.enviar([&, k = r * 1000 + i] {
              ++vezes[static_cast<size_t>(k)];
              ++rodadas;
            });
        });
      for (auto& t : remetentes) t.join();
    }  // the pool drains its queue before it stops
    EXPECT_EQ(rodadas.load(), 4000);
    for (auto& v : vezes) ASSERT_EQ(v.load(), 1);
  }
}

// One task at a time, spaced around the time an idle worker keeps looking:
// a task handed over just as the looking worker gives up must still start.
TEST(Trabalhadores, TarefaEntregueQuandoOProcuradorDesisteAindaRoda) {
  for (auto espera : kEsperas) {
    SCOPED_TRACE(espera.count());
    Trabalhadores pool(2, espera);
    for (int i = 0; i < 600; ++i) {
      std::promise<void> feito;
      auto f = feito.get_future();
      pool.enviar([&] { feito.set_value(); });
      ASSERT_EQ(f.wait_for(10s), std::future_status::ready) << "tarefa " << i << " não começou";
      std::this_thread::sleep_for(std::chrono::microseconds(150 + (i % 7) * 20));
    }
  }
}

// Every worker busy: queued tasks wait and then all run.
TEST(Trabalhadores, ComTodosOcupadosAFilaEsperaERoda) {
  for (auto espera : kEsperas) {
    SCOPED_TRACE(espera.count());
    std::promise<void> soltar;
    std::shared_future<void> solto = soltar.get_future().share();
    std::atomic<int> rodadas{0};
    std::promise<void> todas;
    {
      Trabalhadores pool(2, espera);
      for (int i = 0; i < 2; ++i) pool.enviar([solto] { solto.wait(); });
      for (int i = 0; i < 20; ++i)
        pool.enviar([&] {
          if (++rodadas == 20) todas.set_value();
        });
      std::this_thread::sleep_for(20ms);
      EXPECT_EQ(rodadas.load(), 0);
      soltar.set_value();
      EXPECT_EQ(todas.get_future().wait_for(10s), std::future_status::ready);
    }
    EXPECT_EQ(rodadas.load(), 20);
  }
}

// Workers waiting for a long lock lend their places: a task queued behind
// them runs while the lock is still held, and the extra threads end afterwards.
TEST(Trabalhadores, EsperaPorTravaLongaEmprestaOLugar) {
  Trabalhadores pool(2);
  velunda::vorta::TravaLonga trava;
  trava.lock();
  std::atomic<int> passaram{0};
  for (int i = 0; i < 2; ++i)
    pool.enviar([&] {
      std::lock_guard l(trava);
      ++passaram;
    });
  std::promise<void> outra;
  pool.enviar([&] { outra.set_value(); });
  EXPECT_EQ(outra.get_future().wait_for(10s), std::future_status::ready) << "a task waited behind the lock";
  EXPECT_EQ(passaram.load(), 0);
  EXPECT_GT(pool.threads(), 2u);
  trava.unlock();
  for (int i = 0; i < 1000 && (passaram.load() < 2 || pool.threads() > 2); ++i) std::this_thread::sleep_for(10ms);
  EXPECT_EQ(passaram.load(), 2);
  EXPECT_EQ(pool.threads(), 2u);
}
