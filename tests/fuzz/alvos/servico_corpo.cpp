// The development service's request pipeline with hostile bodies: the JSON
// body reader and every write endpoint's validation. Whatever the body, the
// answer is an envelope with a 2xx or 4xx status (a 5xx means a body got past
// the validation into a failure), and the database stays consistent.
#include "fuzz.hpp"
#include "nucleo/servico.hpp"

#include <nlohmann/json.hpp>

#include <cstdlib>
#include <filesystem>
#include <memory>

using nlohmann::json;

namespace {

const char* const kRotas[] = {
    "/api/pedidos",
    "/api/pedidos/PED-1001/aprovacao",
    "/api/pedidos/1002/mensagens",
    "/api/pedidos/PED-1003/triagem/aceitar",
    "/api/pedidos/PED-1003/triagem/redirecionar",
    "/api/pedidos/PED-1003/triagem/prioridade",
    "/api/pedidos/PED-1003/triagem/mesclar",
    "/api/pedidos/PED-1003/triagem/pedir-info",
    "/api/pedidos/PED-1003/triagem/recusar",
    "/api/pedidos/PED-1003/triagem/aplicar-ia",
    "/api/pedidos/PED-1001/seguir",
    "/api/pedidos/PED-1001/ia/descartar",
    "/api/pedidos/PED-1002/resolver",
    "/api/pedidos/PED-1002/reabrir",
    "/api/ia/classificar",
    "/api/notificacoes/marcar-lidas",
    "/api/auth/codigo",
    "/api/auth/verificar",
    "/api/auth/refresh",
    "/api/dev/entrar",
};
const char* const kPessoas[] = {"beatriz.lima@boreal.com.br", "marina.duarte@boreal.com.br",
                                "marcelo.dias@boreal.com.br"};
// Executions between restores of the seed. Every accepted write answers with the
// whole request, messages included, so the messages the fuzzer posts make each
// later write slower: at 5000 a message took over 100 ms under ASan at the end.
constexpr int kReinicio = 1000;

struct Ambiente {
  std::string pasta;
  std::unique_ptr<servico::Servico> s;
  std::vector<std::string> tokens;
  long execucoes = 0;
  unsigned long chave = 0;

  Ambiente() {
    servico::Config c;
    char modelo[] = "/tmp/velunda-fuzz-XXXXXX";
    pasta = c.dados = ::mkdtemp(modelo);
    c.dev = true;
    s = std::make_unique<servico::Servico>(c);
    s->banco().exec("PRAGMA synchronous=OFF");
    entrar();
  }

  ~Ambiente() {
    s.reset();
    std::error_code e;
    std::filesystem::remove_all(pasta, e);
  }

  servico::RespostaHttp enviar(const std::string& metodo, const std::string& alvo, const std::string& corpo,
                               const std::string& token) {
    servico::RequisicaoHttp q;
    q.metodo = metodo;
    q.caminho = q.alvo = alvo;
    q.corpo = corpo;
    q.cabecalhos["content-type"] = "application/json";
    q.cabecalhos["idempotency-key"] = "fuzz-" + std::to_string(++chave);
    if (!token.empty()) q.cabecalhos["authorization"] = "Bearer " + token;
    return s->atender(q);
  }

  void entrar() {
    tokens.clear();
    for (const char* p : kPessoas) {
      auto r = enviar("POST", "/api/dev/entrar", json{{"email", p}}.dump(), "");
      EXIGIR(r.status == 200);
      tokens.push_back(json::parse(r.corpo)["data"]["tokens"]["accessToken"].get<std::string>());
    }
  }

  void talvezReiniciar() {
    if (++execucoes % kReinicio) return;
    {
      // Finished before the reset: an open statement keeps its tables locked.
      auto c = s->banco().sql("PRAGMA integrity_check");
      EXIGIR(c.passo() && c.texto(0) == "ok");
    }
    servico::resetar_banco(s->banco());
    entrar();
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* d, std::size_t n) {
  static Ambiente amb;
  if (n < 2) return 0;
  const std::string rota = kRotas[d[0] % std::size(kRotas)];
  const std::string& token = amb.tokens[d[1] % amb.tokens.size()];
  const std::string corpo(fuzz::texto(d + 2, n - 2));

  const auto r = amb.enviar("POST", rota, corpo, token);
  EXIGIR(r.status >= 200 && r.status < 500);
  const json e = json::parse(r.corpo, nullptr, false);
  EXIGIR(e.is_object() && e.contains("success") && e["success"].is_boolean());
  if (!e["success"].get<bool>())
    EXIGIR(e["error"]["code"].is_string() && !e["error"]["code"].get<std::string>().empty());
  amb.talvezReiniciar();
  return 0;
}
