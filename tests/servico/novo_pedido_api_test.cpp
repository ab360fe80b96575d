// What the new-request dialog reads and sends, against the real service:
// who may open which type (catalogue, creation and the decision model agree),
// and the workspace named in the body of a creation or classification.
#include "nucleo/banco.hpp"
#include "servico_fixture.hpp"

using teste::json;
using teste::Resp;
using teste::Servico;

namespace {

class NovoPedido : public teste::ServicoDaSuite<NovoPedido> {
 protected:
  Resp post(const std::string& quem, const std::string& caminho, const json& corpo) {
    return s().post(caminho, corpo, tk(quem), teste::chave_nova());
  }
  // The type's opening mode, written straight into the service's storage
  // (the configuration endpoints are not what is under test here).
  void modo(const std::string& tipo, const std::string& quem, const std::string& setores = "[]") {
    servico::Banco b(s().dados() + "/velunda.db");
    b.executar("PRAGMA busy_timeout = 5000");
    b.executar("UPDATE tipos SET quem_pode_abrir = ?, setores_permitidos = ? WHERE slug = ?", quem, setores, tipo);
  }
  int64_t setor(const std::string& slug) {
    servico::Banco b(s().dados() + "/velunda.db");
    return b.um_inteiro("SELECT id FROM setores WHERE slug = ?", slug).value_or(0);
  }
  std::vector<std::string> tipos(const std::string& quem, const std::string& espaco = "tecnologia") {
    auto r = s().get("/api/catalogo?espaco=" + espaco, tk(quem));
    EXPECT_EQ(r.status, 200) << r.bruto;
    std::vector<std::string> out;
    for (const auto& t : r.data()["tipos"]) out.push_back(t["slug"]);
    return out;
  }
  static bool tem(const std::vector<std::string>& l, const std::string& v) {
    return std::find(l.begin(), l.end(), v) != l.end();
  }
  json corpo(const std::string& tipo, const std::string& espaco = "tecnologia") {
    json c = {
        {"tipo", tipo}, {"titulo", "Relatório de margem por cliente"}, {"impacto", "pessoa"}, {"urgencia", "esperar"}};
    if (!espaco.empty()) c["espaco"] = espaco;
    return c;
  }
};

}  // namespace

// Catalogue, creation and classification follow the type's mode for every kind of person.
TEST_F(NovoPedido, ModoDoTipo) {
  const std::string fin = std::to_string(setor("financeiro"));
  struct Caso {
    std::string modo, setores, quem;
    bool pode;
  };
  const std::vector<Caso> casos = {
      {"todos", "[]", "marina.duarte", true},
      {"gestores", "[]", "marina.duarte", false},                  // requester, manages nothing
      {"gestores", "[]", "paulo.mendes", true},                    // manages Comercial
      {"gestores", "[]", "diego.carvalho", true},                  // the workspace's own team
      {"setores", "[" + fin + "]", "larissa.teixeira", true},      // Financeiro
      {"setores", "[\"" + fin + "\"]", "larissa.teixeira", true},  // ids as text too
      {"setores", "[" + fin + "]", "marina.duarte", false},        // Comercial
      {"setores", "[" + fin + "]", "paulo.mendes", false},         // a manager of another sector
      {"setores", "[]", "marina.duarte", false},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.modo + " " + c.setores + " " + c.quem);
    modo("relatorio", c.modo, c.setores);
    EXPECT_EQ(tem(tipos(c.quem), "relatorio"), c.pode);
    EXPECT_TRUE(tem(tipos(c.quem), "duvida"));  // other types stay open

    auto r = post(c.quem, "/api/pedidos", corpo("relatorio"));
    EXPECT_EQ(r.status, c.pode ? 201 : 403) << r.bruto;
    if (!c.pode) {
      EXPECT_EQ(r.message(), "Você não pode abrir pedidos deste tipo.");
    }

    // The model never points the form to a type the person may not open.
    r = post(c.quem, "/api/ia/classificar",
             {{"espaco", "tecnologia"},
              {"titulo", "Relatório de margem por cliente e região"},
              {"descricao", "painel de BI"},
              {"tipo", "duvida"}});
    ASSERT_EQ(r.status, 200) << r.bruto;
    const auto& a = r.data().value("acao", json::object());
    if (!c.pode) {
      EXPECT_NE(a.value("tipoSlug", ""), "relatorio");
      for (const auto& d : r.data().value("cartao", json::object()).value("distribuicao", json::array()))
        EXPECT_NE(d["rotulo"], "Relatório ou dado");
    }
  }
  modo("relatorio", "todos");
}

// Nobody may open any type: the catalogue says so instead of listing nothing.
TEST_F(NovoPedido, SemTiposDizPorque) {
  servico::Banco b(s().dados() + "/velunda.db");
  b.executar("PRAGMA busy_timeout = 5000");
  b.executar(
      "UPDATE tipos SET quem_pode_abrir = 'gestores' WHERE espaco_id = (SELECT id FROM espacos WHERE slug = "
      "'servicos-gerais')");
  auto r = s().get("/api/catalogo?espaco=servicos-gerais", tk("marina.duarte"));
  ASSERT_EQ(r.status, 200) << r.bruto;
  EXPECT_FALSE(r.data()["podeAbrir"].get<bool>());
  EXPECT_EQ(r.data()["motivo"], "Nenhum tipo de pedido aberto para você neste espaço.");
  EXPECT_TRUE(r.data()["tipos"].empty());
  b.executar(
      "UPDATE tipos SET quem_pode_abrir = 'todos' WHERE espaco_id = (SELECT id FROM espacos WHERE slug = "
      "'servicos-gerais')");
}

// The body's `espaco` decides where the request goes, whatever the person's default workspace.
TEST_F(NovoPedido, EspacoDoCorpo) {
  // Marina works from Tecnologia; "limpeza" belongs to Serviços Gerais.
  auto r = post("marina.duarte", "/api/pedidos", corpo("limpeza", "servicos-gerais"));
  ASSERT_EQ(r.status, 201) << r.bruto;
  EXPECT_EQ(r.data()["pedido"]["espaco"]["slug"], "servicos-gerais");
  EXPECT_EQ(r.data()["pedido"]["espaco"]["destino"], "interna");
  EXPECT_EQ(r.data()["rota"]["caminho"]["nome"], "Zeladoria");
  const std::string numero = r.data()["pedido"]["numero"];
  EXPECT_EQ(s().get("/api/pedidos/" + numero, tk("marina.duarte")).data()["espaco"]["slug"], "servicos-gerais");

  // Without `espaco` the default workspace counts, which has no such type.
  r = post("marina.duarte", "/api/pedidos", corpo("limpeza", ""));
  EXPECT_EQ(r.status, 400) << r.bruto;
  // A workspace that does not exist is not replaced by the default one.
  r = post("marina.duarte", "/api/pedidos", corpo("duvida", "nao-existe"));
  EXPECT_EQ(r.status, 404) << r.bruto;
  r = post("marina.duarte", "/api/ia/classificar",
           {{"espaco", "nao-existe"}, {"titulo", "Limpeza da sala de reunião"}, {"tipo", "duvida"}});
  EXPECT_EQ(r.status, 404) << r.bruto;

  // The classification reads the named workspace's types.
  r = post("marina.duarte", "/api/ia/classificar",
           {{"espaco", "servicos-gerais"},
            {"titulo", "Limpeza extra da copa fora do horário"},
            {"descricao", "limpeza depois do evento"},
            {"tipo", "mobiliario"}});
  ASSERT_EQ(r.status, 200) << r.bruto;
  ASSERT_TRUE(r.data().contains("acao")) << r.bruto;
  EXPECT_EQ(r.data()["acao"]["tipoSlug"], "limpeza");
}

// The details have a limit in characters (not bytes), with a clear refusal.
TEST_F(NovoPedido, DescricaoTemLimite) {
  auto com = [&](size_t n) {
    json c = corpo("duvida");
    std::string d;
    for (size_t i = 0; i < n; ++i) d += "ç";
    c["descricao"] = d;
    return post("marina.duarte", "/api/pedidos", c);
  };
  EXPECT_EQ(com(20000).status, 201);
  auto r = com(20001);
  EXPECT_EQ(r.status, 400) << r.bruto;
  if (r.status == 400) EXPECT_EQ(r.message(), "A descrição pode ter até 20.000 caracteres.");
}

// Following "via the model" needs the model's own offer to that person, for
// the draft in hand, recently; the body alone opens nothing.
TEST_F(NovoPedido, SeguirPeloModeloSoComSugestaoDele) {
  const std::string marina = "marina.duarte";
  ASSERT_EQ(s().get("/api/pedidos/PED-1027", tk(marina)).status, 403);
  auto seguir = [&] { return post(marina, "/api/pedidos/PED-1027/seguir", {{"ia", true}}); };
  EXPECT_EQ(seguir().status, 403);

  const std::string titulo = s().get("/api/pedidos/PED-1027", tk("beatriz.lima")).data()["titulo"];
  auto classificar = [&](const std::string& t) {
    auto r = post(marina, "/api/ia/classificar",
                  {{"espaco", "tecnologia"}, {"titulo", t}, {"descricao", ""}, {"tipo", "relatorio"}});
    EXPECT_EQ(r.status, 200) << r.bruto;
    return r.status == 200 ? r.data() : json::object();
  };
  auto s1 = classificar(titulo);
  ASSERT_EQ(s1["acao"]["tipo"], "acompanhar") << s1.dump();
  ASSERT_EQ(s1["acao"]["numero"], "PED-1027");
  // The draft changed since: the offer went with it.
  classificar("Cadeira da recepção com o encosto solto");
  EXPECT_EQ(seguir().status, 403);
  // An offer that has grown old.
  classificar(titulo);
  {
    servico::Banco b(s().dados() + "/velunda.db");
    b.executar("PRAGMA busy_timeout = 5000");
    b.executar("UPDATE sugestoes_ia SET criado_em = criado_em - 7200 WHERE origem = 'classificar'");
  }
  EXPECT_EQ(seguir().status, 403);
  // A real, fresh offer works.
  classificar(titulo);
  auto r = seguir();
  EXPECT_EQ(r.status, 200) << r.bruto;
  EXPECT_EQ(s().get("/api/pedidos/PED-1027", tk(marina)).status, 200);
}
