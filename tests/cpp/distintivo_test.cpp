// The launcher badge follows the counters the service's answers bring: unread
// notifications plus the queue; a session change clears it.
#include "comandos/distintivo.hpp"
#include "lib/estado.hpp"
#include "vorta/distintivo.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace velunda;

namespace {

// Stands in for the desktop's launcher entry (the D-Bus side is checked in the real window).
struct Gravado : vorta::Distintivo {
  std::vector<std::int64_t> vistos;
  void mostrar(std::optional<std::int64_t> n) override { vistos.push_back(n.value_or(-1)); }
};

Json envelope(Json dados) { return Json{{"status", 200}, {"body", {{"success", true}, {"data", std::move(dados)}}}}; }

}  // namespace

TEST(Distintivo, SegueOsContadores) {
  auto gravado = std::make_shared<Gravado>();
  Estado e;
  e.distintivo = gravado;
  Json proxima;
  auto responde = [&](Estado&, const Chamador&, const Json&) -> Resultado<Json> { return proxima; };
  const Comando api = comandos::comDistintivo({"api_request", {}, Onde::Principal, responde});
  const Comando sair = comandos::comDistintivo({"auth_sair", {}, Onde::Principal, responde});
  const Chamador c{"main", "vorta://localhost/index.html"};
  auto pedir = [&](const char* metodo, const char* caminho, Json resposta) {
    proxima = std::move(resposta);
    (void)api.corpo(e, c, {{"method", metodo}, {"path", caminho}});
  };

  pedir("GET", "/api/nav/contadores", envelope({{"notificacoesNaoLidas", 3}, {"fila", 4}, {"meus", 9}}));
  pedir("GET", "/api/me?incluir=contadores", envelope({{"contadores", {{"notificacoesNaoLidas", 1}, {"fila", 4}}}}));
  pedir("POST", "/api/notificacoes/marcar-lidas", envelope({{"naoLidas", 0}}));
  // Not counters, a failure, an error status: the badge stays.
  pedir("GET", "/api/pedidos", envelope({{"notificacoesNaoLidas", 50}}));
  pedir("GET", "/api/nav/contadores", Json{{"status", 500}, {"body", {{"success", false}}}});
  pedir("GET", "/api/nav/contadores", envelope({{"notificacoesNaoLidas", "7"}}));
  EXPECT_EQ(gravado->vistos, (std::vector<std::int64_t>{7, 5, 4, 4}));

  proxima = nullptr;
  (void)sair.corpo(e, c, Json::object());
  EXPECT_EQ(gravado->vistos.back(), 0);
  // A command that is not about counters is left as it is.
  const Comando outro = comandos::comDistintivo({"app_info", {}, Onde::Principal, responde});
  const auto antes = gravado->vistos.size();
  proxima = envelope({{"notificacoesNaoLidas", 8}});
  (void)outro.corpo(e, c, Json::object());
  EXPECT_EQ(gravado->vistos.size(), antes);
}
