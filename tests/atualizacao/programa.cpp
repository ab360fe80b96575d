// A small program that updates itself: one check, and when a newer version
// was installed, the relaunch. Each run appends what happened to the file
// named by its first argument.
#include "atualizacao/atualizacao.hpp"

#include <cstdlib>
#include <fstream>

using namespace velunda;

namespace {

void anotar(const char* arquivo, const std::string& linha) { std::ofstream(arquivo, std::ios::app) << linha << "\n"; }

class SemEspera final : public atualizacao::Temporizador {
 public:
  bool esperar(std::chrono::seconds) override { return false; }
  void parar() override {}
};

const char* ambiente(const char* nome) {
  const char* v = std::getenv(nome);
  return v ? v : "";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  anotar(argv[1], std::string(VERSAO_PROGRAMA) + " iniciou");

  vorta::ConfigHttp http;
  http.raizesDoSistema = false;
  http.casExtras = {ambiente("TESTE_CA")};
  vorta::ConfigAtualizador c;
  c.manifesto = ambiente("TESTE_MANIFESTO");
  c.chavePublica = ambiente("TESTE_CHAVE");
  c.versaoAtual = VERSAO_PROGRAMA;
  auto componente =
      std::make_shared<vorta::Atualizador>(c, vorta::buscadorHttp(std::make_shared<vorta::ClienteHttp>(http)));
  atualizacao::Atualizacao a(componente, std::make_shared<SemEspera>(),
                             [&](const std::string& linha) { anotar(argv[1], linha); });
  a.verificarAgora();
  anotar(argv[1], a.status().json().dump());
  if (a.status().fase == atualizacao::Fase::Pronta) {
    a.reiniciar();
    anotar(argv[1], "reinício falhou");
    return 3;
  }
  return 0;
}
