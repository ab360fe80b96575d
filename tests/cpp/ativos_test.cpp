// The embedded asset store against the files it was built from, and the
// generated shell context.
#include "comandos/comandos.hpp"
#include "vorta/ativos.hpp"
#include "vorta/contexto.hpp"
#include "vorta/json.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

using namespace velunda;
namespace fs = std::filesystem;

namespace {

const fs::path kRaiz = VELUNDA_RAIZ_FONTES;

std::string ler(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

// What the build should have embedded: frontend/ and the npm fonts it names.
std::map<std::string, fs::path> esperados() {
  std::map<std::string, fs::path> m;
  const fs::path fe = kRaiz / "frontend";
  for (const auto& e : fs::recursive_directory_iterator(fe)) {
    if (!e.is_regular_file()) continue;
    const auto rel = fs::relative(e.path(), fe).generic_string();
    if (rel == "fontes-npm.txt" || rel.starts_with(".") || rel.find("/.") != std::string::npos) continue;
    m["/" + rel] = e.path();
  }
  std::ifstream lista(fe / "fontes-npm.txt");
  std::string caminho, origem;
  while (lista >> caminho >> origem) m[caminho] = kRaiz / "node_modules" / origem;
  return m;
}

// The policy as vorta.conf.json writes it, rendered as the header text:
// "directive source source; directive ...", in the file's order.
std::string politicaConfigurada() {
  const auto conf = vorta::lerJson<nlohmann::ordered_json>(ler(kRaiz / "vorta.conf.json"));
  std::string s;
  for (const auto& [diretiva, fontes] : conf.at("seguranca").at("csp").items()) {
    if (!s.empty()) s += "; ";
    s += diretiva;
    for (const auto& f : fontes) s += " " + f.get<std::string>();
  }
  return s;
}

const std::string kPolitica = politicaConfigurada();

}  // namespace

TEST(Ativos, CadaEntradaDescomprimeIgualAoArquivo) {
  const auto esp = esperados();
  std::set<std::string> vistos;
  for (const auto& e : vorta::ativosEmbutidos()) {
    vistos.insert(e.caminho);
    ASSERT_TRUE(esp.count(e.caminho)) << "unexpected asset " << e.caminho;
    auto corpo = vorta::descomprimir(e);
    ASSERT_TRUE(corpo) << e.caminho;
    const std::string arquivo = ler(esp.at(e.caminho));
    EXPECT_TRUE(*corpo == arquivo) << e.caminho << ": " << corpo->size() << " bytes embedded, " << arquivo.size()
                                   << " on disk (rebuild after changing frontend/)";
    EXPECT_LE(e.tamanho, e.tamanhoOriginal + 16) << e.caminho;
  }
  for (const auto& [c, p] : esp) EXPECT_TRUE(vistos.count(c)) << "missing asset " << c;
  ASSERT_TRUE(vistos.count("/index.html"));
}

TEST(Ativos, MimePoliticaSoNoHtmlE404) {
  const struct {
    const char* caminho;
    const char* mime;
  } tabela[] = {
      {"/index.html", "text/html"},
      {"/js/a.js", "text/javascript"},
      {"/css/a.css", "text/css"},
      {"/fonts/a.woff2", "font/woff2"},
      {"/img/a.svg", "image/svg+xml"},
      {"/a.png", "image/png"},
      {"/a.JSON", "application/json"},
      {"/sem-extensao", "application/octet-stream"},
      {"/pasta.d/arquivo", "application/octet-stream"},
  };
  for (const auto& t : tabela) EXPECT_EQ(vorta::tipoMime(t.caminho), t.mime) << t.caminho;

  for (const auto& e : vorta::ativosEmbutidos()) {
    auto r = vorta::servirAtivo(e.caminho, kPolitica);
    EXPECT_EQ(r.status, 200) << e.caminho;
    EXPECT_EQ(r.mime, vorta::tipoMime(e.caminho));
    EXPECT_NE(r.mime, "application/octet-stream") << e.caminho;
    if (r.mime == "text/html") {
      ASSERT_TRUE(r.politica) << e.caminho;
      EXPECT_EQ(*r.politica, kPolitica);
    } else {
      EXPECT_FALSE(r.politica) << e.caminho;
    }
  }
  auto raiz = vorta::servirAtivo("/", kPolitica);
  EXPECT_EQ(raiz.status, 200);
  EXPECT_EQ(raiz.corpo, ler(kRaiz / "frontend" / "index.html"));
  for (const char* c : {"/nao-existe.js", "/index.html/", "/../index.html", "index.html", "/INDEX.HTML"}) {
    auto r = vorta::servirAtivo(c, kPolitica);
    EXPECT_EQ(r.status, 404) << c;
    EXPECT_FALSE(r.politica) << c;
  }
}

TEST(Contexto, JanelaPoliticaCapacidade) {
  const auto& c = vorta::contextoGerado();
  EXPECT_EQ(c.produto, "Velunda");
  EXPECT_EQ(c.versao, "0.2.1");
  const auto* j = c.janela("main");
  ASSERT_TRUE(j);
  EXPECT_EQ(j->titulo, "Velunda");
  EXPECT_EQ(j->url, "index.html");
  EXPECT_EQ(j->largura, 1440);
  EXPECT_EQ(j->altura, 900);
  EXPECT_EQ(j->larguraMinima, 960);
  EXPECT_EQ(j->alturaMinima, 640);
  EXPECT_EQ(j->fundo, "#0b1122");
  EXPECT_EQ(c.janela("outra"), nullptr);
  EXPECT_EQ(c.politica(), kPolitica);

  // The capability grants exactly the registered commands, to `main` only.
  ASSERT_EQ(c.capacidades.size(), 1u);
  EXPECT_EQ(c.capacidades[0].janelas, std::vector<std::string>{"main"});
  std::set<std::string> concedidos(c.capacidades[0].comandos.begin(), c.capacidades[0].comandos.end());
  std::set<std::string> registrados;
  for (const auto& cmd : comandos::todos()) registrados.insert(cmd.nome);
  EXPECT_EQ(concedidos, registrados);
  EXPECT_FALSE(c.comandoConcedido("plugin:shell|open"));

  EXPECT_TRUE(c.atualizacao.ativa);
  EXPECT_EQ(c.atualizacao.caminhoManifesto, "/download/latest.json");
  EXPECT_EQ(c.atualizacao.primeiraVerificacaoSegundos, 30);
  EXPECT_EQ(c.atualizacao.intervaloSegundos, 6 * 3600);
}
