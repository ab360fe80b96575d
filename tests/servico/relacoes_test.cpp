// How a viewer relates to a request, through the real service: the named
// approver of a request type sees, counts, lists, finds and decides those
// requests; confidential requests stay with the asking side and the team.
#include "servico_fixture.hpp"

using teste::json;
using teste::Resp;
using teste::Servico;

namespace {

class Relacoes : public teste::ServicoDaSuite<Relacoes> {
 protected:
  static bool tem(const json& lista, const std::string& v) {
    for (const auto& x : lista)
      if (x == v) return true;
    return false;
  }
  static std::vector<std::string> numeros(const json& itens) {
    std::vector<std::string> n;
    for (const auto& i : itens) n.push_back(i["numero"].get<std::string>());
    return n;
  }
};

}  // namespace

TEST_F(Relacoes, RelacaoPorPessoa) {
  struct Caso {
    const char *quem, *numero;
    int status;
    const char* relacao;  // when 200
    bool decide;          // `aprovar` offered
  };
  const Caso casos[] = {
      {"otavio.ramos", "PED-1001", 200, "aprovador", true},  // named approver of the type
      {"fernanda.costa", "PED-1009", 200, "aprovador",
       false},                                            // approver of a cancelled request: sees, decides nothing
      {"paulo.mendes", "PED-1001", 200, "gestor", true},  // the requester's sector manager
      {"marina.duarte", "PED-1001", 200, "solicitante", false},
      {"beatriz.lima", "PED-1001", 200, "equipe", true},  // workspace admin
      {"otavio.ramos", "PED-1002", 403, "", false},       // not a type they approve
      {"paulo.mendes", "PED-1016", 403, "", false},       // confidential: not for the manager
      {"sofia.martins", "PED-1016", 200, "solicitante", false},
  };
  for (const auto& c : casos) {
    Resp r = s().get(std::string("/api/pedidos/") + c.numero, tk(c.quem));
    ASSERT_EQ(r.status, c.status) << c.quem << " " << c.numero << " " << r.bruto;
    if (c.status != 200) continue;
    EXPECT_EQ(r.data()["relacao"], c.relacao) << c.quem << " " << c.numero;
    EXPECT_EQ(tem(r.data()["acoes"], "aprovar"), c.decide) << c.quem << " " << c.numero;
    EXPECT_EQ(tem(r.data()["acoes"], "negar"), c.decide) << c.quem << " " << c.numero;
  }
}

TEST_F(Relacoes, AprovadorContaListaEnxergaNaBusca) {
  Resp c = s().get("/api/nav/contadores", tk("otavio.ramos"));
  ASSERT_EQ(c.status, 200) << c.bruto;
  Resp l = s().get("/api/pedidos?escopo=aprovacoes&pageSize=200", tk("otavio.ramos"));
  ASSERT_EQ(l.status, 200) << l.bruto;
  const auto n = numeros(l.data()["itens"]);
  EXPECT_NE(std::find(n.begin(), n.end(), "PED-1001"), n.end());
  EXPECT_EQ(c.data()["aprovacoes"].get<size_t>(), n.size()) << "the badge counts what the list shows";
  for (const auto& i : l.data()["itens"]) EXPECT_EQ(i["tipo"]["slug"], "acesso-sistema");

  // someone with no role and no approvals counts none
  Resp z = s().get("/api/nav/contadores", tk("larissa.teixeira"));
  ASSERT_EQ(z.status, 200);
  EXPECT_EQ(z.data()["aprovacoes"], 0);

  Resp b = s().get("/api/busca?q=CRM%20para%20a%20nova", tk("otavio.ramos"));
  ASSERT_EQ(b.status, 200) << b.bruto;
  EXPECT_EQ(numeros(b.data()["pedidos"]), std::vector<std::string>{"PED-1001"});

  // the manager of a confidential request's sector does not find it either
  b = s().get("/api/busca?q=PED-1016", tk("paulo.mendes"));
  ASSERT_EQ(b.status, 200) << b.bruto;
  EXPECT_TRUE(b.data()["pedidos"].empty()) << b.bruto;
  b = s().get("/api/busca?q=PED-1016", tk("sofia.martins"));
  EXPECT_EQ(numeros(b.data()["pedidos"]), std::vector<std::string>{"PED-1016"});
}

TEST_F(Relacoes, AprovadorDecide) {
  Resp r = s().post("/api/pedidos/PED-1001/aprovacao", {{"decisao", "aprovar"}}, tk("otavio.ramos"), "k-apr-1");
  ASSERT_EQ(r.status, 200) << r.bruto;
  Resp d = s().get("/api/pedidos/PED-1001", tk("otavio.ramos"));
  ASSERT_EQ(d.status, 200);
  EXPECT_EQ(d.data()["status"], "triagem");
  EXPECT_EQ(d.data()["relacao"], "aprovador");
  EXPECT_FALSE(tem(d.data()["acoes"], "aprovar"));
  // a second decision is refused as a conflict, not as a lack of rights
  r = s().post("/api/pedidos/PED-1001/aprovacao", {{"decisao", "negar"}}, tk("otavio.ramos"), "k-apr-2");
  EXPECT_EQ(r.status, 409) << r.bruto;
  // an approver of another type may not decide
  r = s().post("/api/pedidos/PED-1002/aprovacao", {{"decisao", "aprovar"}}, tk("otavio.ramos"), "k-apr-3");
  EXPECT_EQ(r.status, 403) << r.bruto;
}
