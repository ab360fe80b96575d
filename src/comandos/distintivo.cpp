/*
 * Keeps the two badge counts in one process-wide record and updates them from successful answers:
 * comDistintivo wraps api_request, auth_status and the three session-changing commands, and reads
 * each result after the inner body returns. Counts change only under the record's mutex, and every
 * change republishes their sum.
 */
#include "comandos/distintivo.hpp"

#include "lib/estado.hpp"
#include "vorta/distintivo.hpp"

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

namespace velunda::comandos {

namespace {

// Each count stays empty until an answer reports it, so an answer with only one of them leaves the
// other as it was.
struct Contagens {
  std::mutex m;
  std::optional<std::int64_t> naoLidas;
  std::optional<std::int64_t> fila;
};

Contagens& contagens() {
  static Contagens c;
  return c;
}

// Only an integer field gives a value; a missing key, a non-object, a fraction or a string gives
// nullopt, which callers treat as no news.
std::optional<std::int64_t> numero(const Json& o, const char* chave) {
  if (!o.is_object()) return std::nullopt;
  auto it = o.find(chave);
  if (it == o.end() || !it->is_number_integer()) return std::nullopt;
  return it->get<std::int64_t>();
}

// With 3 unread and 2 queued the badge shows 5; an unset count adds zero, and without a badge
// nothing happens.
void publicar(Estado& e, Contagens& c) {
  if (!e.distintivo) return;
  e.distintivo->mostrar(c.naoLidas.value_or(0) + c.fila.value_or(0));
}

void esquecer(Estado& e) {
  auto& c = contagens();
  std::lock_guard trava(c.m);
  c.naoLidas.reset();
  c.fila.reset();
  publicar(e, c);
}

// The counters record of the menu (GET /api/nav/contadores, or inside the
// person's record).
void aplicarContadores(Estado& e, const Json& contadores) {
  if (!contadores.is_object()) return;
  auto& c = contagens();
  std::lock_guard trava(c.m);
  if (auto n = numero(contadores, "notificacoesNaoLidas")) c.naoLidas = n;
  if (auto f = numero(contadores, "fila")) c.fila = f;
  publicar(e, c);
}

void aplicarNaoLidas(Estado& e, std::optional<std::int64_t> n) {
  if (!n) return;
  auto& c = contagens();
  std::lock_guard trava(c.m);
  c.naoLidas = n;
  publicar(e, c);
}

void observarResposta(Estado& e, const Json& args, const Json& resultado) {
  // Only a 200 whose envelope has success true and a data field counts; the envelope is body when
  // present, else the result itself.
  if (!resultado.is_object() || resultado.value("status", 0) != 200) return;
  const Json& corpo = resultado.contains("body") ? resultado.at("body") : resultado;
  if (!corpo.is_object() || corpo.value("success", false) != true || !corpo.contains("data")) return;
  const Json& dados = corpo.at("data");
  const std::string metodo = args.value("method", "");
  std::string caminho = args.value("path", "");
  // The query is cut off so /api/nav/contadores?x=1 still matches; notification paths match for
  // any method.
  caminho = caminho.substr(0, caminho.find('?'));
  if (metodo == "GET" && caminho == "/api/nav/contadores") {
    aplicarContadores(e, dados);
  } else if (metodo == "GET" && caminho == "/api/me") {
    if (dados.is_object() && dados.contains("contadores")) aplicarContadores(e, dados.at("contadores"));
  } else if (caminho == "/api/notificacoes" || caminho.starts_with("/api/notificacoes/")) {
    aplicarNaoLidas(e, numero(dados, "naoLidas"));
  }
}

}  // namespace

Comando comDistintivo(Comando c) {
  const std::string nome = c.nome;
  // These three change whose counts are shown, so their success clears both counts.
  const bool trocaSessao = nome == "auth_sair" || nome == "auth_verificar" || nome == "auth_dev_entrar";
  if (nome != "api_request" && nome != "auth_status" && !trocaSessao) return c;
  CorpoComando corpo = std::move(c.corpo);
  c.corpo = [corpo = std::move(corpo), nome, trocaSessao](Estado& e, const Chamador& ch, const Json& a) {
    auto r = corpo(e, ch, a);
    if (!e.distintivo) return r;
    if (trocaSessao) {
      // the next person's counters come with their first reads
      if (r) esquecer(e);
    } else if (r && nome == "api_request") {
      observarResposta(e, a, r.valor());
    } else if (r && nome == "auth_status") {
      const Json& v = r.valor();
      if (!v.is_object() || v.value("logado", false) != true)
        esquecer(e);
      else if (auto me = v.find("me"); me != v.end() && me->is_object() && me->contains("contadores"))
        aplicarContadores(e, me->at("contadores"));
    }
    return r;
  };
  return c;
}

}  // namespace velunda::comandos
