// The shell's generated context: what the build read from vorta.conf.json
// (windows, content security policy, capabilities, update settings).
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velunda::vorta {

struct ConfigJanela {
  std::string rotulo;
  std::string titulo;
  std::string url;  // entry page, relative to the asset origin
  int largura = 0;
  int altura = 0;
  int larguraMinima = 0;
  int alturaMinima = 0;
  std::string fundo;  // "#rrggbb", painted before the page
};

struct Capacidade {
  std::string identificador;
  std::vector<std::string> janelas;
  std::vector<std::string> comandos;
};

struct ConfigAtualizacao {
  bool ativa = false;
  std::string caminhoManifesto;  // on the service origin
  int primeiraVerificacaoSegundos = 0;
  int intervaloSegundos = 0;
};

struct Contexto {
  std::string produto;
  std::string versao;
  std::vector<ConfigJanela> janelas;
  std::vector<std::pair<std::string, std::vector<std::string>>> csp;  // directive -> sources, in order
  std::vector<Capacidade> capacidades;
  ConfigAtualizacao atualizacao;

  const ConfigJanela* janela(std::string_view rotulo) const;
  // The policy header text: "directive source source; directive ...".
  std::string politica() const;
  // Whether any capability grants the command to the page.
  bool comandoConcedido(std::string_view comando) const;
};

// Built from vorta.conf.json at build time (gerado/contexto.cpp).
const Contexto& contextoGerado();

}  // namespace velunda::vorta
