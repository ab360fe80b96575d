/*
 * Tests the suggestion helpers: word extraction and text similarity, choosing a request type from
 * a fixed catalogue, triage suggestions built from earlier look-alike requests, canned replies,
 * security-word detection and confidence from a score margin. Two helpers in the anonymous
 * namespace build the type catalogue and minimal DocIa records. Each test calls a helper and
 * inspects the returned JSON, mainly "cartao", "acao", "diferencas" and "duplicata". The
 * table-driven tests check bounds rather than exact output, so wording or score tuning can change
 * without breaking them.
 */
#include <gtest/gtest.h>

#include <set>

#include "dominio/prazos.hpp"
#include "dominio/sugestao.hpp"

using namespace servico::dominio;
using nlohmann::json;

namespace {
// Builds a new copy on each call. The last braced list of each entry holds lowercase, accent-free
// words such as "senha" or "monitor", which the classification titles reuse.
std::vector<TipoIa> tipos() {
  return {{"acesso",
           "Acesso a sistema",
           "Liberar ou trocar acesso, senha, permissão",
           "ph-key",
           {"senha", "login", "permissao", "bloqueado"}},
          {"equipamento",
           "Equipamento",
           "Notebook, monitor, impressora, periféricos",
           "ph-desktop",
           {"notebook", "monitor", "impressora", "teclado"}},
          {"relatorio",
           "Relatório",
           "Relatórios e painéis de dados",
           "ph-chart-bar",
           {"relatorio", "painel", "dados", "planilha"}}};
}
// Sets caminhoNome to the same text as the slug. Fields not set here, such as descricao,
// nivelMatriz and confidencial, keep their defaults unless a test assigns them.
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
  // Lowercases, drops punctuation and leaves out "a", "do", "3º" and "não", so only the three
  // content words remain, in their original order.
  EXPECT_EQ(palavras("A impressora do 3º andar não imprime!"),
            (std::vector<std::string>{"impressora", "andar", "imprime"}));
  // Word order, case and the colon do not matter: both texts reduce to the same words, so the
  // score is exactly 1.0.
  EXPECT_NEAR(similaridade("senha bloqueada no ERP", "ERP: senha bloqueada"), 1.0, 1e-9);
  // An empty text scores 0.0 instead of dividing by zero.
  EXPECT_EQ(similaridade("", "algo"), 0.0);
}

TEST(Sugestao, ClassificacaoEmTabela) {
  const std::vector<DocIa> pedidos = {
      doc("PED-1", "Senha do ERP bloqueada depois de férias", "acesso", "sistemas", "P2", "fila")};
  struct Caso {
    const char* titulo;
    const char* tipoAtual;
    const char* cartao;  // "" for none
    const char* acao;
    const char* tipoSlug;
  };
  // The cases are: a near-copy of the open request, a title whose words point to another type, a
  // title matching its current type, and words matching nothing, which must produce no card.
  const Caso casos[] = {
      {"Senha do ERP bloqueada depois das férias", "acesso", "repetido", "acompanhar", ""},
      {"Impressora do financeiro sem toner e monitor piscando", "acesso", "classificado", "aplicar", "equipamento"},
      {"Notebook novo", "equipamento", "classificado", "manter", "equipamento"},
      {"xyz qwe", "acesso", "", "", ""},
  };
  // A model that may fill in by itself from 60% and suggests anything it finds.
  AjustesIa ousado;
  // autoAplicar with limiarAuto 0.6, limiarSugerir 0.3 and limiarDuplicata 0.6 lets weak matches
  // through, so the silent "xyz qwe" case shows that no card means no signal at all, not a high
  // threshold.
  ousado.autoAplicar = true;
  ousado.limiarAuto = 0.6;
  ousado.limiarSugerir = 0.3;
  ousado.limiarDuplicata = 0.6;
  for (const auto& c : casos) {
    const auto r = classificarTexto("s1", c.titulo, "", c.tipoAtual, tipos(), pedidos, ousado);
    EXPECT_EQ(r["sugestaoId"], "s1");
    // An empty cartao in the table means the result must not contain the "cartao" key.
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
      // The distribution has one entry per catalogue type (three here), with the marked top entry
      // first and a share at least as large as the next one.
      ASSERT_EQ(d.size(), 3u);
      EXPECT_TRUE(d[0]["top"].get<bool>());
      EXPECT_GE(d[0]["pct"].get<int>(), d[1]["pct"].get<int>());
    }
  }
  // A confidential or finished request is never offered to follow.
  auto privado = pedidos;
  // Same title and list as the repeat case, but the only look-alike is now confidential, so
  // "repetido" must not appear.
  privado[0].confidencial = true;
  EXPECT_NE(classificarTexto("s2", "Senha do ERP bloqueada depois das férias", "", "acesso", tipos(), privado,
                             ousado)["cartao"]["tipo"],
            "repetido");
  // Without the duplicate question, the look-alike is not offered either.
  AjustesIa semDuplicata = ousado;
  semDuplicata.perguntaDuplicata = false;
  // value() with defaults is used because the result may have no "acao" at all.
  EXPECT_NE(
      classificarTexto("s3", "Senha do ERP bloqueada depois das férias", "", "acesso", tipos(), pedidos, semDuplicata)
          .value("acao", json::object())
          .value("tipo", ""),
      "acompanhar");
}

TEST(Sugestao, TriagemDuplicataECaminho) {
  const std::vector<CaminhoIa> caminhos = {
      {"sistemas", "Sistemas"}, {"suporte", "Suporte"}, {"triagem", "Triagem geral"}};
  std::vector<DocIa> outros = {
      doc("PED-1", "Impressora do 2º andar não imprime", "equipamento", "suporte", "P3", "fila"),
      doc("PED-2", "Monitor novo para o financeiro", "equipamento", "suporte", "P4", "encerrado"),
      doc("PED-3", "Monitor quebrado no financeiro", "equipamento", "suporte", "P4", "encerrado"),
  };
  // The new title adds only "nada" to the open PED-1 ("fila"), so it must be flagged as a
  // duplicate with p above 0.55, and the first action merges into PED-1.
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
  // Only the closed PED-2 and PED-3 remain, both in suporte at P4, so the suggestion differs from
  // this request's triagem path and P2 level.
  auto monitor = doc("PED-10", "Monitor do financeiro com defeito", "equipamento", "triagem", "P2", "triagem");
  r = sugerirTriagem("t2", monitor, outros, caminhos);
  ASSERT_TRUE(r.is_object());
  EXPECT_EQ(r["diferencas"]["caminho"]["para"]["slug"], "suporte");
  EXPECT_EQ(r["diferencas"]["nivel"]["para"], "P4");
  // The card shows the display name taken from the path list, not the slug stored in the
  // documents.
  EXPECT_EQ(r["cartao"]["fatos"][0]["valor"], "Suporte");

  // Nothing alike: no suggestion.
  EXPECT_TRUE(
      sugerirTriagem("t3", doc("PED-11", "Orçamento de viagem", "x", "triagem", "P3", "triagem"), outros, caminhos)
          .is_null());
}

// With status "aguardando" the reply asks for the user's answer and uses only the first name,
// "Carla" from "Carla Dias".
TEST(Sugestao, RespostaSugerida) {
  EXPECT_EQ(
      respostaSugerida("aguardando", "Carla Dias", {}),
      "Oi Carla, ainda precisamos da sua resposta para seguir. Assim que você responder, o prazo volta a correr.");
  // The single pair has a false flag, and the reply thanks the user for answering.
  EXPECT_EQ(respostaSugerida("fila", "Carla Dias", {{false, "segue o print"}}),
            "Oi Carla, obrigado pela resposta. Já estamos olhando e voltamos aqui com novidades.");
  // With an empty name and a final pair whose flag is true, the reply uses the generic "Olá"
  // greeting.
  EXPECT_EQ(respostaSugerida("fila", "", {{false, "a"}, {true, "ok"}}),
            "Olá, recebemos o seu pedido e já estamos olhando. Voltamos aqui com novidades.");
}

// Believable triage suggestions: a table of requests, their look-alikes and
// the bounds the suggestion must keep (whatever it says, when it says anything).
TEST(Sugestao, TriagemDentroDosLimites) {
  const std::vector<CaminhoIa> caminhos = {
      {"infra", "Infraestrutura"}, {"suporte", "Suporte"}, {"sistemas", "Sistemas"}};
  // Shortcut for earlier requests that are already closed ("encerrado").
  auto ja = [](const char* n, const char* t, const char* tipo, const char* cam, const char* nivel) {
    return doc(n, t, tipo, cam, nivel, "encerrado");
  };
  const std::vector<DocIa> senhas = {
      ja("PED-1", "Trocar a senha do CRM", "acesso", "suporte", "P3"),
      ja("PED-2", "Esqueci a senha do CRM", "acesso", "suporte", "P4"),
      ja("PED-3", "Senha do CRM expirada", "acesso", "suporte", "P3"),
  };
  const std::vector<DocIa> monitores = {
      ja("PED-4", "Monitor do financeiro piscando", "equipamento", "suporte", "P4"),
      ja("PED-5", "Monitor do financeiro sem imagem", "equipamento", "suporte", "P4"),
      ja("PED-6", "Monitor do financeiro com listras", "equipamento", "suporte", "P4"),
  };
  const std::vector<DocIa> umSo = {ja("PED-7", "Monitor do financeiro piscando", "equipamento", "suporte", "P4")};
  const std::vector<DocIa> divididos = {
      ja("PED-8", "Monitor do financeiro piscando", "equipamento", "suporte", "P4"),
      ja("PED-9", "Monitor do financeiro sem imagem", "equipamento", "infra", "P2"),
  };
  // Each case gives the new request's fields, including the matrix level, the look-alikes to
  // compare with, and the bounds a suggestion must keep.
  struct Caso {
    const char *titulo, *descricao, *tipo, *caminho, *nivel, *nivelMatriz;
    const std::vector<DocIa>* outros;
    const char* piorNivel;           // the suggested level is this or more urgent ("" = any)
    std::set<std::string> caminhos;  // paths it may suggest (empty = none)
    const char* confiancaMax;        // alta, media or baixa
  };
  const Caso casos[] = {
      // Phishing asking for a password: look-alikes of another type sit in
      // Suporte at P3/P4, the team set P1.
      {"E-mail suspeito pedindo senha do CRM",
       "Recebi um e-mail com a marca do CRM pedindo para confirmar a senha.",
       "incidente",
       "infra",
       "P1",
       "P2",
       &senhas,
       "P1",
       {},
       "alta"},
      // The same words with the team's level below the matrix: never below the matrix.
      {"Senha do CRM vazou num e-mail suspeito", "", "incidente", "infra", "P3", "P1", &senhas, "P1", {}, "alta"},
      {"Vírus no computador do CRM, senha do CRM", "", "incidente", "infra", "P2", "P2", &senhas, "P2", {}, "alta"},
      // An ordinary request may go down with its look-alikes, and its path follows its type.
      {"Monitor do financeiro com defeito",
       "",
       "equipamento",
       "infra",
       "P2",
       "P3",
       &monitores,
       "",
       {"suporte"},
       "alta"},
      // One look-alike alone is never sure, nor two that disagree.
      {"Monitor do financeiro com defeito", "", "equipamento", "infra", "P2", "P3", &umSo, "", {"suporte"}, "media"},
      {"Monitor do financeiro com defeito",
       "",
       "equipamento",
       "sistemas",
       "P3",
       "P3",
       &divididos,
       "",
       {"suporte", "infra"},
       "media"},
  };
  // Ranks confidence labels so that "alta" is highest; any unknown label ranks as "baixa".
  auto ordem = [](const std::string& c) { return c == "alta" ? 3 : c == "media" ? 2 : 1; };
  int sugeridos = 0;
  for (const auto& c : casos) {
    auto p = doc("PED-99", c.titulo, c.tipo, c.caminho, c.nivel, "triagem");
    p.descricao = c.descricao;
    p.nivelMatriz = c.nivelMatriz;
    const auto r = sugerirTriagem("t", p, *c.outros, caminhos);
    // Staying silent is always allowed; the bounds apply only when a suggestion is made.
    if (r.is_null()) continue;
    ++sugeridos;
    const auto& dif = r["diferencas"];
    if (dif.contains("nivel") && *c.piorNivel) {
      // A lower ordemNivel is more urgent. For example, a P1 bound rejects any suggested level
      // after P1, such as P3 or P4 taken from the password look-alikes.
      EXPECT_LE(ordemNivel(dif["nivel"]["para"]), ordemNivel(c.piorNivel)) << c.titulo << " " << r.dump();
    }
    if (dif.contains("caminho")) {
      // Incident cases list no allowed paths, so any path change suggested for them fails here.
      EXPECT_TRUE(c.caminhos.count(dif["caminho"]["para"]["slug"].get<std::string>())) << c.titulo << " " << r.dump();
    }
    EXPECT_LE(ordem(r["cartao"]["confianca"]), ordem(c.confiancaMax)) << c.titulo << " " << r.dump();
    // rfind with position 0 only matches at the start, so this checks that the label begins with
    // "confiança ".
    EXPECT_EQ(r["cartao"]["confiancaRotulo"].get<std::string>().rfind("confiança ", 0), 0u);
    // The shares shown add up to at most 100 %, the top one first.
    int soma = 0;
    for (const auto& o : r["cartao"]["distribuicao"]) soma += o["pct"].get<int>();
    // 101 rather than 100 leaves room for each share being rounded on its own.
    EXPECT_LE(soma, 101) << c.titulo;
  }
  EXPECT_GE(sugeridos, 3);  // the table exercises suggestions, not only silence

  // The table's first case raises nothing to lower and the second is lifted to the matrix.
  auto phishing = doc("PED-99", "Senha do CRM vazou num e-mail suspeito", "incidente", "infra", "P3", "triagem");
  // The team's P3 sits below the P1 matrix level, so the suggestion must lift it to P1 even though
  // every look-alike is P3 or P4.
  phishing.nivelMatriz = "P1";
  AjustesIa tudo;
  tudo.limiarSugerir = 0.3;
  const auto r = sugerirTriagem("t", phishing, senhas, caminhos, tudo);
  ASSERT_TRUE(r.is_object());
  EXPECT_EQ(r["diferencas"]["nivel"]["para"], "P1") << r.dump();
  // The look-alikes all sit in suporte, but this incident must keep its infra path.
  EXPECT_FALSE(r["diferencas"].contains("caminho")) << r.dump();
}

TEST(Sugestao, PalavrasDeSegurancaEConfianca) {
  // Detection ignores case and accents ("VÍRUS") and also accepts plurals and longer forms
  // ("senhas", "vazamento").
  for (const char* t : {"senha vazada", "Phishing no e-mail", "acesso suspeito", "vazamento de dados",
                        "tentativa de invasão", "VÍRUS no notebook", "senhas expostas"})
    EXPECT_TRUE(falaDeSeguranca(t)) << t;
  for (const char* t : {"monitor piscando", "relatório de vendas", ""}) EXPECT_FALSE(falaDeSeguranca(t)) << t;
  struct {
    double a, b;
    const char* c;
  } casos[] = {
      {1.0, 0.0, "alta"}, {0.75, 0.25, "alta"}, {0.55, 0.45, "baixa"}, {0.5, 0.3, "media"}, {0.45, 0.4, "baixa"}};
  for (const auto& c : casos) EXPECT_EQ(confiancaPorMargem(c.a, c.b), c.c) << c.a << " " << c.b;
  // On the form: two types equally likely are never "confiança alta".
  const std::vector<TipoIa> gemeos = {{"a", "Monitor", "monitor tela", "", {}}, {"b", "Tela", "monitor tela", "", {}}};
  AjustesIa tudo;
  tudo.limiarSugerir = 0.3;
  // No current type and no earlier requests, so only the description words can drive the result.
  const auto r = classificarTexto("s", "monitor com a tela apagada", "", "", gemeos, {}, tudo);
  ASSERT_TRUE(r.contains("cartao")) << r.dump();
  EXPECT_NE(r["cartao"]["confianca"], "alta") << r.dump();
}
