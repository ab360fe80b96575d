// velunda-ponte: the host's command layer without a window. One JSON object per
// line on standard input, {"id", "cmd", "args", "janela"?, "url"?}; one line per
// answer on standard output, {"id", "ok"} or {"id", "erro"}, in the order the
// commands finish. "janela" and "url" let a test act as another caller; by
// default the caller is the main window on the asset origin.
//
// --origem URL points the command layer at another service origin than the
// build's (tests run one development service per file, each on a port of its
// own). Only with --cofre-memoria: a session from the desktop credential store
// never goes to an origin other than the one it was made for.
#include "comandos/comandos.hpp"
#include "comandos/despachante.hpp"
#include "lib/log.hpp"
#include "partida/partida.hpp"
#include "velunda/configuracao.hpp"
#include "vorta/contexto.hpp"
#include "vorta/json.hpp"
#include "vorta/mensagem.hpp"
#include "vorta/trabalhadores.hpp"

#include <unistd.h>

#include <condition_variable>
#include <cstdio>
#include <iostream>
#include <mutex>
#include <string>
#include <string_view>

using namespace velunda;

namespace {

std::mutex mu;
std::condition_variable cv;
int pendentes = 0;

void escrever(const Json& linha) {
  const std::string s = linha.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n";
  std::lock_guard l(mu);
  std::fwrite(s.data(), 1, s.size(), stdout);
  std::fflush(stdout);
}

Json respostaJson(const Json& id, const Resposta& r) {
  Json j = Json::object();
  j["id"] = id;
  switch (r.tipo) {
    case Resposta::Tipo::Ok:
      j["ok"] = r.valor;
      break;
    case Resposta::Tipo::Erro:
      j["erro"] = r.valor;
      break;
    case Resposta::Tipo::Texto:
      j["erro"] = r.texto;
      break;
  }
  return j;
}

}  // namespace

int main(int argc, char** argv) {
  partida::Opcoes opcoes;
  std::string origemServico = configuracao::kOrigemServico;
  bool outraOrigem = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view a = argv[i];
    if (a == "--cofre-memoria") {
      opcoes.cofreMemoria = true;
    } else if (a == "--origem" && i + 1 < argc) {
      origemServico = argv[++i];
      outraOrigem = true;
    } else {
      std::cerr << "uso: velunda-ponte [--cofre-memoria [--origem URL]]\n";
      return 2;
    }
  }
  if (outraOrigem && !opcoes.cofreMemoria) {
    std::cerr << "velunda-ponte: --origem só com --cofre-memoria\n";
    return 2;
  }

  const auto origens = partida::validarOrigens(origemServico, configuracao::kOrigemCirrano);
  if (!origens) return 2;
  Estado estado;
  try {
    estado = partida::criarEstado(*origens, opcoes);
  } catch (const std::exception& e) {
    log::linha(std::string("erro ao iniciar a Velunda: ") + e.what());
    return 1;
  }
  Despachante despachante(estado, comandos::todos(),
                          [t = estado.trabalhadores](std::function<void()> f) { t->enviar(std::move(f)); });
  const vorta::Contexto& contexto = vorta::contextoGerado();
  partida::iniciarPreload(estado);

  std::string linha;
  while (std::getline(std::cin, linha)) {
    if (linha.find_first_not_of(" \t\r") == std::string::npos) continue;
    vorta::FalhaJson falha;
    const Json pedido = vorta::lerJson<Json>(linha, &falha);
    if (falha == vorta::FalhaJson::FundoDemais) {
      escrever(respostaJson(nullptr, {Resposta::Tipo::Texto, nullptr, vorta::kMensagemFundaDemais}));
      continue;
    }
    if (!pedido.is_object()) {
      escrever(respostaJson(nullptr, {Resposta::Tipo::Texto, nullptr, "invalid JSON line"}));
      continue;
    }
    const Json id = pedido.contains("id") ? pedido["id"] : Json();
    if (!pedido.contains("cmd") || !pedido["cmd"].is_string()) {
      escrever(respostaJson(id, {Resposta::Tipo::Texto, nullptr, "missing cmd"}));
      continue;
    }
    const std::string nome = pedido["cmd"].get<std::string>();
    if (!despachante.conhece(nome)) {
      escrever(respostaJson(id, {Resposta::Tipo::Texto, nullptr, "command " + nome + " not found"}));
      continue;
    }
    if (!contexto.comandoConcedido(nome)) {
      escrever(respostaJson(id, {Resposta::Tipo::Texto, nullptr, "command " + nome + " not allowed"}));
      continue;
    }
    Chamador chamador{"main", std::string("vorta://localhost/index.html")};
    if (pedido.contains("janela") && pedido["janela"].is_string())
      chamador.janela = pedido["janela"].get<std::string>();
    if (pedido.contains("url")) {
      // null stands for an address that could not be read
      if (pedido["url"].is_string())
        chamador.url = pedido["url"].get<std::string>();
      else
        chamador.url.reset();
    }
    const Json args = pedido.contains("args") ? pedido["args"] : Json::object();
    {
      std::lock_guard l(mu);
      ++pendentes;
    }
    despachante.invocar(nome, args, std::move(chamador), [id](Resposta r) {
      escrever(respostaJson(id, r));
      std::lock_guard l(mu);
      --pendentes;
      cv.notify_all();
    });
  }

  {
    std::unique_lock l(mu);
    cv.wait(l, [] { return pendentes == 0; });
  }
  std::fflush(nullptr);
  // Background tasks (the preload) may still wait on the network.
  _exit(0);
}
