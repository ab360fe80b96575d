// A stand-in request service on the local HTTPS test server (sign-in, refresh,
// sign-out, /api/me) and a fixture that runs the host's real commands against
// it. Every result, error and stderr line of a test is checked for token text.
#pragma once

#include "api/cliente.hpp"
#include "comandos/auth.hpp"
#include "comandos/comandos.hpp"
#include "lib/estado.hpp"
#include "servidor_teste.hpp"
#include "vorta/cofre.hpp"
#include "vorta/http.hpp"

#include <gtest/gtest.h>

#include <ctime>
#include <set>

namespace teste {

using velunda::Chamador;
using velunda::Comando;
using velunda::Erro;
using velunda::Estado;
using velunda::Json;
using velunda::Resultado;

// "YYYY-MM-DDTHH:MM:SS.000Z" for seconds since the epoch.
inline std::string iso(std::int64_t t) {
  std::time_t tt = static_cast<std::time_t>(t);
  std::tm tm{};
  ::gmtime_r(&tt, &tm);
  char b[40];
  std::strftime(b, sizeof b, "%Y-%m-%dT%H:%M:%S.000Z", &tm);
  return b;
}

class ServicoFalso : public ::testing::Test {
 protected:
  void SetUp() override {
    ::testing::internal::CaptureStderr();
    instalarAuth();
    cliente = novoCliente(configHttp());
    estado.cliente = cliente;
    for (auto& c : velunda::comandos::autenticacao(true)) comandos.emplace(c.nome, std::move(c));
    auto ar = velunda::comandos::apiRequest();
    comandos.emplace(ar.nome, std::move(ar));
  }

  void TearDown() override {
    // Handlers still held read this fixture's members: the server stops (and
    // waits for them) first, after the clients closed their idle connections.
    estado.cliente.reset();
    cliente.reset();
    srv.parar();
    stderrCapturado = ::testing::internal::GetCapturedStderr();
    std::lock_guard l(mu);
    for (const auto& t : emitidos) {
      EXPECT_EQ(stderrCapturado.find(t), std::string::npos) << "token in stderr";
      for (const auto& s : saidas) EXPECT_EQ(s.find(t), std::string::npos) << "token in a command answer: " << s;
    }
  }

  static velunda::vorta::ConfigHttp configHttp() {
    velunda::vorta::ConfigHttp c;
    c.userAgent = "VelundaDesktop/0.2.1";
    c.casExtras = {Pki::principal().ca};
    c.tempoConexao = std::chrono::milliseconds(30'000);
    c.tempoTotal = std::chrono::milliseconds(60'000);
    return c;
  }

  std::shared_ptr<velunda::api::Cliente> novoCliente(velunda::vorta::ConfigHttp c) {
    return std::make_shared<velunda::api::Cliente>(
        std::make_shared<velunda::vorta::ClienteHttp>(std::move(c)), *velunda::api::Origem::analisar(srv.origem()),
        *velunda::api::Origem::analisar("https://cirrano.localhost/"), cofre, [this] { return agora.load(); });
  }

  // Runs a command body as the bridge would after the gate.
  Resultado<Json> cmd(const std::string& nome, Json args = Json::object()) {
    const Comando& c = comandos.at(nome);
    Resultado<Json> r = c.corpo(estado, Chamador{"main", "vorta://localhost/index.html"}, args);
    std::lock_guard l(mu);
    saidas.push_back(r.ok() ? r.valor().dump() : r.erro().json().dump());
    return r;
  }

  Resultado<Json> api(const std::string& metodo, const std::string& caminho, Json corpo = nullptr,
                      Json chave = nullptr) {
    Json a = Json::object();
    a["method"] = metodo;
    a["path"] = caminho;
    a["body"] = std::move(corpo);
    a["idempotencyKey"] = std::move(chave);
    return cmd("api_request", a);
  }

  // New tokens valid for `validade` seconds from the test clock.
  Json emitir(std::int64_t validade) {
    std::lock_guard l(mu);
    const int n = ++serie;
    std::string a = "tokacc" + std::to_string(n) + "QX", r = "tokref" + std::to_string(n) + "QX";
    emitidos.insert(a);
    emitidos.insert(r);
    acessosValidos.insert(a);
    refreshValidos.insert(r);
    Json t = Json::object();
    t["accessToken"] = a;
    t["refreshToken"] = r;
    t["expiraEm"] = expiraFixo.empty() ? iso(agora.load() + validade) : expiraFixo;
    t["refreshExpiraEm"] = iso(agora.load() + 30 * 86400);
    return t;
  }

  // A session already in the store (as after a sign-in), `validade` seconds left.
  velunda::sessao::Sessao entrarDireto(std::int64_t validade = 900) {
    Json t = emitir(validade);
    velunda::sessao::Sessao s{t["accessToken"], t["refreshToken"], t["expiraEm"], t["refreshExpiraEm"]};
    (void)cliente->armazem().ler();
    cliente->armazem().definir(s);
    return s;
  }

  bool acessoValido(const httplib::Request& req) {
    const std::string a = req.get_header_value("Authorization");
    std::lock_guard l(mu);
    return a.rfind("Bearer ", 0) == 0 && acessosValidos.count(a.substr(7));
  }

  void revogarAcessos() {
    std::lock_guard l(mu);
    acessosValidos.clear();
  }

  static std::string ok(const Json& data) {
    Json j = Json::object();
    j["success"] = true;
    j["data"] = data;
    return j.dump();
  }

  void instalarAuth() {
    auto entrar = [this](const httplib::Request& req, httplib::Response& res) {
      Json b = Json::parse(req.body, nullptr, false);
      Json d = Json::object();
      d["tokens"] = emitir(validadePadrao);
      d["pessoa"] = Json{{"email", b.value("email", "")}, {"nome", "Ana"}};
      ServidorTeste::json(res, 200, ok(d));
    };
    srv.em("POST", "/api/auth/verificar", entrar);
    srv.em("POST", "/api/dev/entrar", entrar);
    srv.em("POST", "/api/auth/codigo", [](const httplib::Request& req, httplib::Response& res) {
      Json b = Json::parse(req.body, nullptr, false);
      ServidorTeste::json(
          res, 200, ok(Json{{"email", "a***@" + b.value("email", "").substr(b.value("email", "").find('@') + 1)}}));
    });
    srv.em("POST", "/api/auth/refresh", [this](const httplib::Request& req, httplib::Response& res) {
      if (atrasoRefreshMs > 0) srv.esperar(atrasoRefreshMs);
      Json b = Json::parse(req.body, nullptr, false);
      bool valido;
      {
        std::lock_guard l(mu);
        valido = b.is_object() && b.contains("refreshToken") && b["refreshToken"].is_string() &&
                 refreshValidos.count(b["refreshToken"].get<std::string>()) && !recusarRefresh;
      }
      if (!valido) {
        ServidorTeste::json(res, 401,
                            R"({"success":false,"error":{"code":"AUTH_INVALID","message":"Sessão expirada"}})");
        return;
      }
      Json d = Json::object();
      d["tokens"] = emitir(validadePadrao);
      ServidorTeste::json(res, 200, ok(d));
    });
    srv.em("POST", "/api/auth/sair", [this](const httplib::Request& req, httplib::Response& res) {
      if (!acessoValido(req)) {
        ServidorTeste::json(res, 401, R"({"success":false,"error":{"code":"AUTH_REQUIRED","message":"Entre"}})");
        return;
      }
      ServidorTeste::json(res, 200, ok(nullptr));
    });
    srv.em("GET", "/api/me", [this](const httplib::Request& req, httplib::Response& res) {
      if (!acessoValido(req)) {
        ServidorTeste::json(res, 401, R"({"success":false,"error":{"code":"AUTH_REQUIRED","message":"Entre"}})");
        return;
      }
      ServidorTeste::json(res, 200,
                          ok(Json{{"pessoa", {{"nome", "Ana"}}}, {"papel", "admin"}, {"contadores", {{"fila", 3}}}}));
    });
  }

  ServidorTeste srv;
  std::atomic<std::int64_t> agora{1'800'000'000};
  std::shared_ptr<velunda::vorta::CofreMemoria> cofre = std::make_shared<velunda::vorta::CofreMemoria>();
  std::shared_ptr<velunda::api::Cliente> cliente;
  Estado estado;
  std::map<std::string, Comando> comandos;

  std::mutex mu;
  int serie = 0;
  // Knobs the test thread turns while the server's threads read them.
  std::atomic<std::int64_t> validadePadrao{900};
  std::string expiraFixo;  // under `mu`; when set, every token carries this `expiraEm`
  std::atomic<int> atrasoRefreshMs{0};
  std::atomic<bool> recusarRefresh{false};
  std::set<std::string> emitidos, acessosValidos, refreshValidos;
  std::vector<std::string> saidas;
  std::string stderrCapturado;
};

}  // namespace teste
