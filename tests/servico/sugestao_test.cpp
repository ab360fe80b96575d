#include <gtest/gtest.h>

#include "dominio/sugestao.hpp"

using namespace servico::dominio;
using nlohmann::json;

namespace {
std::vector<TipoIa> tipos() {
  return {{"acesso", "Acesso a sistema", "Liberar ou trocar acesso, senha, permissão", "ph-key", {"senha", "login", "permissao", "bloqueado"}},
          {"equipamento", "Equipamento", "Notebook, monitor, impressora, periféricos", "ph-desktop", {"notebook", "monitor", "impressora", "teclado"}},
          {"relatorio", "Relatório", "Relatórios e painéis de dados", "ph-chart-bar", {"relatorio", "painel", "dados", "planilha"}}};
}
DocIa doc(const char* numero, const char* titulo, const char* tipo, const char* caminho, const char* nivel,
          const char* status) {
  DocIa d;
  d.numero = numero;
  d.titulo = titulo;
  d.tipoSlug = tipo;
  d.caminhoSlug = caminho;
  d.caminhoNome = caminho;
  d.nivel = nivel;
  d.status = status;
  return d;
}
}  // namespace

TEST(Sugestao, Palavras) {
  EXPECT_EQ(palavras("A impressora do 3º andar não imprime!"), (std::vector<std::string>{"impressora", "andar", "imprime"}));
  EXPECT_NEAR(similaridade("senha bloqueada no ERP", "ERP: senha bloqueada"), 1.0, 1e-9);
  EXPECT_EQ(similaridade("", "algo"), 0.0);
}

TEST(Sugestao, ClassificacaoEmTabela) {
  const std::vector<DocIa> pedidos = {doc("PED-1", "Senha do ERP bloqueada depois de férias", "acesso", "sistemas", "P2", "fila")};
  struct Caso {
    const char* titulo;
    const char* tipoAtual;
    const char* cartao;  // "" for none
    const char* acao;
    const char* tipoSlug;
  };
  const Caso casos[] = {
      {"Senha do ERP bloqueada depois das férias", "acesso", "repetido", "acompanhar", ""},
      {"Impressora do financeiro sem toner e monitor piscando", "acesso", "classificado", "aplicar", "equipamento"},
      {"Notebook novo", "equipamento", "classificado", "manter", "equipamento"},
      {"xyz qwe", "acesso", "", "", ""},
  };
  // A model that may fill in by itself from 60% and suggests anything it finds.
  AjustesIa ousado;
  ousado.autoAplicar = true;
  ousado.limiarAuto = 0.6;
  ousado.limiarSugerir = 0.3;
  ousado.limiarDuplicata = 0.6;
  for (const auto& c : casos) {
    const auto r = classificarTexto("s1", c.titulo, "", c.tipoAtual, tipos(), pedidos, ousado);
    EXPECT_EQ(r["sugestaoId"], "s1");
    if (std::string(c.cartao).empty()) {
      EXPECT_FALSE(r.contains("cartao")) << c.titulo;
      continue;
    }
    ASSERT_TRUE(r.contains("cartao")) << c.titulo;
    EXPECT_EQ(r["cartao"]["tipo"], c.cartao) << c.titulo;
    EXPECT_EQ(r["acao"]["tipo"], c.acao) << c.titulo;
    if (std::string(c.acao) == "acompanhar") {
      EXPECT_EQ(r["acao"]["numero"], "PED-1");
      EXPECT_EQ(r["cartao"]["acoes"][0]["alvo"], "PED-1");
    } else {
      EXPECT_EQ(r["acao"]["tipoSlug"], c.tipoSlug) << c.titulo;
      const auto& d = r["cartao"]["distribuicao"];
      ASSERT_EQ(d.size(), 3u);
      EXPECT_TRUE(d[0]["top"].get<bool>());
      EXPECT_GE(d[0]["pct"].get<int>(), d[1]["pct"].get<int>());
    }
  }
  // A confidential or finished request is never offered to follow.
  auto privado = pedidos;
  privado[0].confidencial = true;
  EXPECT_NE(classificarTexto("s2", "Senha do ERP bloqueada depois das férias", "", "acesso", tipos(), privado, ousado)["cartao"]["tipo"], "repetido");
  // Without the duplicate question, the look-alike is not offered either.
  AjustesIa semDuplicata = ousado;
  semDuplicata.perguntaDuplicata = false;
  EXPECT_NE(classificarTexto("s3", "Senha do ERP bloqueada depois das férias", "", "acesso", tipos(), pedidos, semDuplicata)
                .value("acao", json::object()).value("tipo", ""),
            "acompanhar");
}

TEST(Sugestao, TriagemDuplicataECaminho) {
  const std::vector<CaminhoIa> caminhos = {{"sistemas", "Sistemas"}, {"suporte", "Suporte"}, {"triagem", "Triagem geral"}};
  std::vector<DocIa> outros = {
      doc("PED-1", "Impressora do 2º andar não imprime", "equipamento", "suporte", "P3", "fila"),
      doc("PED-2", "Monitor novo para o financeiro", "equipamento", "suporte", "P4", "encerrado"),
      doc("PED-3", "Monitor quebrado no financeiro", "equipamento", "suporte", "P4", "encerrado"),
  };
  auto novo = doc("PED-9", "A impressora do 2º andar não imprime nada", "equipamento", "triagem", "P3", "triagem");
  auto r = sugerirTriagem("t1", novo, outros, caminhos);
  ASSERT_TRUE(r.is_object());
  EXPECT_EQ(r["cartao"]["tipo"], "duplicata");
  EXPECT_EQ(r["duplicata"]["numero"], "PED-1");
  EXPECT_GT(r["duplicata"]["p"].get<double>(), 0.55);
  EXPECT_EQ(r["cartao"]["acoes"][0]["id"], "mesclar");
  EXPECT_EQ(r["cartao"]["acoes"][0]["alvo"], "PED-1");

  // Without the active twin, the finished look-alikes vote path and level.
  outros.erase(outros.begin());
  auto monitor = doc("PED-10", "Monitor do financeiro com defeito", "equipamento", "triagem", "P2", "triagem");
  r = sugerirTriagem("t2", monitor, outros, caminhos);
  ASSERT_TRUE(r.is_object());
  EXPECT_EQ(r["diferencas"]["caminho"]["para"]["slug"], "suporte");
  EXPECT_EQ(r["diferencas"]["nivel"]["para"], "P4");
  EXPECT_EQ(r["cartao"]["fatos"][0]["valor"], "Suporte");

  // Nothing alike: no suggestion.
  EXPECT_TRUE(sugerirTriagem("t3", doc("PED-11", "Orçamento de viagem", "x", "triagem", "P3", "triagem"), outros, caminhos).is_null());
}

TEST(Sugestao, RespostaSugerida) {
  EXPECT_EQ(respostaSugerida("aguardando", "Carla Dias", {}),
            "Oi Carla, ainda precisamos da sua resposta para seguir. Assim que você responder, o prazo volta a correr.");
  EXPECT_EQ(respostaSugerida("fila", "Carla Dias", {{false, "segue o print"}}),
            "Oi Carla, obrigado pela resposta. Já estamos olhando e voltamos aqui com novidades.");
  EXPECT_EQ(respostaSugerida("fila", "", {{false, "a"}, {true, "ok"}}),
            "Olá, recebemos o seu pedido e já estamos olhando. Voltamos aqui com novidades.");
}
