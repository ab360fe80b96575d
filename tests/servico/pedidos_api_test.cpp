// The road of a request through the real service over HTTPS, for both
// destinations, with permissions per role and replays of actions.
#include <functional>
#include <set>

#include "servico_fixture.hpp"

using teste::json;
using teste::Resp;
using teste::Servico;

namespace {

class Pedidos : public teste::ServicoDaSuite<Pedidos> {
 protected:
  // Each call takes a new idempotency key from the counter chaves_ and adds the person's name, so
  // repeated actions in one test are never taken as replays. The replay test instead sends a fixed
  // key through s().post.
  Resp acao(const std::string& quem, const std::string& caminho, const json& corpo = json::object()) {
    return s().post(caminho, corpo, tk(quem), "k-" + std::to_string(++chaves_) + "-" + quem);
  }
  // The status check does not stop the test, so a failed read still returns whatever data() holds,
  // and the checks that follow fail on it.
  json ler(const std::string& quem, const std::string& numero) {
    auto r = s().get("/api/pedidos/" + numero, tk(quem));
    EXPECT_EQ(r.status, 200) << r.bruto;
    return r.data();
  }
  // Compares element by element; it is used on action lists and label arrays.
  static bool tem(const json& lista, const std::string& v) {
    for (const auto& x : lista)
      if (x == v) return true;
    return false;
  }
};

}  // namespace

TEST_F(Pedidos, CaminhoNoRastreador) {
  // A required field of the type's form is checked by the service.
  auto r = acao("marina.duarte", "/api/pedidos",
                {{"tipo", "acesso-sistema"},
                 {"titulo", "Acesso ao CRM para estagiário"},
                 {"campos", {{"sistema", "CRM"}}},
                 {"impacto", "pessoa"},
                 {"urgencia", "contorno"},
                 {"espaco", "tecnologia"}});
  // The body lacks para_quem, and the refusal names the field by its label.
  ASSERT_EQ(r.status, 400) << r.bruto;
  EXPECT_EQ(r.message(), "Preencha o campo \"Para quem\".");

  r = acao("marina.duarte", "/api/pedidos",
           {{"tipo", "acesso-sistema"},
            {"titulo", "Acesso ao CRM para estagiário"},
            {"campos", {{"sistema", "CRM"}, {"para_quem", "Pedro"}}},
            {"impacto", "pessoa"},
            {"urgencia", "contorno"},
            {"espaco", "tecnologia"}});
  // While approval is pending there is no tracker task and no SLA yet.
  ASSERT_EQ(r.status, 201) << r.bruto;
  auto p = r.data()["pedido"];
  const std::string num = p["numero"];
  EXPECT_EQ(p["status"], "aprovacao");
  EXPECT_TRUE(p["vinculo"].is_null());
  EXPECT_TRUE(p["sla"].is_null());
  EXPECT_EQ(p["nivel"], "P4");  // pessoa × contorno
  EXPECT_EQ(p["relacao"], "solicitante");
  EXPECT_TRUE(tem(p["acoes"], "cancelar"));

  // The manager of the requester's sector approves; the task is created.
  EXPECT_EQ(acao("rafael.nunes", "/api/pedidos/" + num + "/aprovacao", {{"decisao", "aprovar"}}).status, 403);
  r = acao("paulo.mendes", "/api/pedidos/" + num + "/aprovacao", {{"decisao", "aprovar"}});
  ASSERT_EQ(r.status, 200) << r.bruto;
  p = r.data()["pedido"];
  EXPECT_EQ(p["status"], "triagem");
  // Approval creates the tracker task. Its SIS- code is kept to drive the tracker route below.
  ASSERT_TRUE(p["vinculo"].is_object());
  const std::string code = p["vinculo"]["code"];
  EXPECT_EQ(code.rfind("SIS-", 0), 0u) << code;
  EXPECT_TRUE(p["sla"].is_object());

  // Triage accepts it: the task goes to the backlog.
  r = acao("diego.carvalho", "/api/pedidos/" + num + "/triagem/aceitar");
  ASSERT_EQ(r.status, 200) << r.bruto;
  EXPECT_EQ(r.data()["pedido"]["status"], "fila");
  EXPECT_EQ(r.data()["pedido"]["vinculo"]["estado"], "backlog");
  EXPECT_TRUE(r.data()["pedido"]["posicao"].is_number());

  // Asking for information pauses the clock and labels the task.
  r = acao("diego.carvalho", "/api/pedidos/" + num + "/triagem/pedir-info", {{"texto", "Qual o perfil?"}});
  ASSERT_EQ(r.status, 200) << r.bruto;
  auto visto = ler("marina.duarte", num);
  EXPECT_EQ(visto["status"], "aguardando");
  EXPECT_EQ(visto["statusRotulo"], "Aguardando você");
  EXPECT_TRUE(visto["quemPediu"].get<bool>());
  EXPECT_TRUE(tem(visto["vinculo"]["labels"], "Aguardando solicitante"));
  EXPECT_TRUE(visto["sla"]["pausado"].get<bool>());
  EXPECT_EQ(ler("diego.carvalho", num)["statusRotulo"], "Aguardando solicitante");

  // The answer resumes where it was.
  r = acao("marina.duarte", "/api/pedidos/" + num + "/mensagens",
           {{"corpo", "Perfil de vendas."}, {"visibilidade", "publica"}});
  ASSERT_EQ(r.status, 200) << r.bruto;
  EXPECT_EQ(r.data()["pedido"]["status"], "fila");
  EXPECT_FALSE(tem(r.data()["pedido"]["vinculo"]["labels"], "Aguardando solicitante"));
  // An internal note is not the requester's to read.
  ASSERT_EQ(acao("diego.carvalho", "/api/pedidos/" + num + "/mensagens",
                 {{"corpo", "ver com o Gustavo"}, {"visibilidade", "interna"}})
                .status,
            200);
  // This is read as the requester, after diego's internal note.
  const json conversa = ler("marina.duarte", num)["mensagens"];
  ASSERT_FALSE(conversa.empty());
  for (const auto& m : conversa) EXPECT_NE(m["visibilidade"], "interna");

  // The tracker moves the task; status and assignee follow by webhook.
  r = acao("diego.carvalho", "/api/dev/cirrano/tarefas/" + code,
           {{"estado", "started"}, {"responsavel", "gustavo.pires@boreal.com.br"}});
  ASSERT_EQ(r.status, 200) << r.bruto;
  EXPECT_EQ(r.data()["pedido"]["status"], "atendimento");
  EXPECT_EQ(r.data()["pedido"]["responsavel"]["nome"], "Gustavo Pires");
  // On a tracker destination nobody assumes or resolves in the service.
  EXPECT_EQ(acao("gustavo.pires", "/api/pedidos/" + num + "/resolver").status, 403);
  r = acao("diego.carvalho", "/api/dev/cirrano/tarefas/" + code, {{"estado", "completed"}});
  ASSERT_EQ(r.status, 200) << r.bruto;
  visto = ler("marina.duarte", num);
  EXPECT_EQ(visto["status"], "resolvido");
  // Once it is resolved, the requester sees the automatic closing notice and may confirm.
  EXPECT_NE(visto["proximoPasso"].get<std::string>().find("Sem resposta, encerra sozinho em "), std::string::npos);
  EXPECT_TRUE(tem(visto["acoes"], "confirmar"));

  r = acao("marina.duarte", "/api/pedidos/" + num + "/confirmar");
  ASSERT_EQ(r.status, 200) << r.bruto;
  EXPECT_EQ(r.data()["pedido"]["status"], "encerrado");
  // Reopening goes back to triagem, not to fila, where the task last sat.
  r = acao("marina.duarte", "/api/pedidos/" + num + "/reabrir");
  ASSERT_EQ(r.status, 200) << r.bruto;
  EXPECT_EQ(r.data()["pedido"]["status"], "triagem");
  // The history tells the story, in bold parts.
  const auto hist = ler("diego.carvalho", num)["historico"];
  // Each step above leaves an entry, so there are at least eight; the entries are split into
  // parts.
  EXPECT_GE(hist.size(), 8u);
  EXPECT_TRUE(hist.back()["trechos"].is_array());
}

TEST_F(Pedidos, CaminhoNaFilaInterna) {
  // The workspace comes from the query string here. On the internal destination a new request
  // starts in triagem, with no approval and no task.
  auto r = acao("joao.vieira", "/api/pedidos?espaco=servicos-gerais",
                {{"tipo", "limpeza"},
                 {"titulo", "Limpeza da copa depois da reforma"},
                 {"impacto", "setor"},
                 {"urgencia", "esperar"}});
  ASSERT_EQ(r.status, 201) << r.bruto;
  auto p = r.data()["pedido"];
  const std::string num = p["numero"];
  EXPECT_EQ(p["status"], "triagem");
  EXPECT_EQ(p["espaco"]["destino"], "interna");
  EXPECT_TRUE(p["vinculo"].is_null());

  EXPECT_EQ(acao("camila.rocha", "/api/pedidos/" + num + "/assumir").status, 409);  // not accepted yet
  ASSERT_EQ(acao("igor.matos", "/api/pedidos/" + num + "/triagem/aceitar").status, 200);
  // After acceptance the requester still may not take the request; only the team member's assumir
  // moves it to atendimento.
  EXPECT_EQ(acao("joao.vieira", "/api/pedidos/" + num + "/assumir").status, 403);
  r = acao("camila.rocha", "/api/pedidos/" + num + "/assumir");
  ASSERT_EQ(r.status, 200) << r.bruto;
  EXPECT_EQ(r.data()["pedido"]["status"], "atendimento");
  EXPECT_EQ(r.data()["pedido"]["responsavel"]["nome"], "Camila Rocha");
  r = acao("camila.rocha", "/api/pedidos/" + num + "/resolver", {{"nota", "Copa limpa."}});
  ASSERT_EQ(r.status, 200) << r.bruto;
  EXPECT_EQ(r.data()["pedido"]["status"], "resolvido");
  r = acao("joao.vieira", "/api/pedidos/" + num + "/confirmar");
  ASSERT_EQ(r.status, 200) << r.bruto;
  EXPECT_EQ(r.data()["pedido"]["status"], "encerrado");
  // A closed request offers exactly one action.
  EXPECT_TRUE(r.data()["pedido"]["acoes"] == json::array({"reabrir"}));
}

TEST_F(Pedidos, PermissoesPorPapel) {
  struct Caso {
    const char* quem;
    const char* metodo;
    const char* caminho;
    json corpo;
    int status;
  };
  const Caso casos[] = {
      {"larissa.teixeira", "GET", "/api/pedidos/PED-1004", nullptr, 403},  // another person's request
      {"paulo.mendes", "GET", "/api/pedidos/PED-1004", nullptr, 200},      // manager of the requester's sector
      {"gustavo.pires", "GET", "/api/pedidos/PED-1012", nullptr, 403},     // team of another workspace
      {"marina.duarte", "GET", "/api/pedidos/PED-9999", nullptr, 404},
      {"marina.duarte", "POST", "/api/pedidos/PED-1001/aprovacao", {{"decisao", "aprovar"}}, 403},
      {"rafael.nunes", "POST", "/api/pedidos/PED-1001/aprovacao", {{"decisao", "negar"}}, 403},
      {"gustavo.pires", "POST", "/api/pedidos/PED-1003/triagem/aceitar", json::object(), 403},
      {"marina.duarte", "POST", "/api/pedidos/PED-1006/triagem/recusar", {{"motivo", "x"}}, 403},
      {"diego.carvalho", "POST", "/api/pedidos/PED-1007/confirmar", json::object(), 403},
      {"sofia.martins", "POST", "/api/pedidos/PED-1008/cancelar", json::object(), 403},
      {"marina.duarte", "GET", "/api/pedidos?escopo=fila", nullptr, 403},
      {"larissa.teixeira", "GET", "/api/pedidos?escopo=setor", nullptr, 403},
      {"diego.carvalho", "GET", "/api/pedidos?escopo=fila", nullptr, 200},
      {"rafael.nunes", "GET", "/api/pedidos?escopo=setor", nullptr, 200},
  };
  for (const auto& c : casos) {
    // GET requests go through s().get and ignore corpo. POSTs go through acao, so each gets its
    // own key and none is taken as a replay of another.
    Resp r = std::string(c.metodo) == "GET" ? s().get(c.caminho, tk(c.quem)) : acao(c.quem, c.caminho, c.corpo);
    EXPECT_EQ(r.status, c.status) << c.quem << " " << c.caminho << " " << r.bruto;
    // Every refusal or not-found answer carries a message for the person.
    if (r.status >= 400) {
      EXPECT_FALSE(r.message().empty());
    }
  }
}

TEST_F(Pedidos, ListasEscoposEOrdem) {
  // pageSize=200 puts the whole queue on one page, which is why total must equal the number of
  // items.
  auto r = s().get("/api/pedidos?escopo=fila&ordem=score&pageSize=200", tk("diego.carvalho"));
  ASSERT_EQ(r.status, 200) << r.bruto;
  const auto& itens = r.data()["itens"];
  ASSERT_GE(itens.size(), 3u);
  // Scores must not rise down the list; ties are allowed.
  for (size_t i = 1; i < itens.size(); ++i)
    EXPECT_GE(itens[i - 1]["score"]["total"].get<double>(), itens[i]["score"]["total"].get<double>());
  for (const auto& i : itens) EXPECT_EQ(i["espaco"]["slug"], "tecnologia");
  EXPECT_EQ(r.data()["total"].get<size_t>(), itens.size());

  r = s().get("/api/pedidos?escopo=fila&caminho=suporte", tk("diego.carvalho"));
  ASSERT_EQ(r.status, 200);
  for (const auto& i : r.data()["itens"]) EXPECT_EQ(i["caminho"]["slug"], "suporte");

  // Each item in paulo's approvals scope is in aprovacao and has a numeric resolution deadline,
  // and PED-1001 must be among them.
  r = s().get("/api/pedidos?escopo=aprovacoes", tk("paulo.mendes"));
  ASSERT_EQ(r.status, 200);
  bool achou = false;
  for (const auto& i : r.data()["itens"]) {
    EXPECT_EQ(i["status"], "aprovacao");
    EXPECT_TRUE(i["prazos"]["resolucaoMin"].is_number());
    achou = achou || i["numero"] == "PED-1001";
  }
  EXPECT_TRUE(achou);

  // The page holds two items, while total still counts all of marina's requests.
  r = s().get("/api/pedidos?escopo=meus&aba=todos&pageSize=2", tk("marina.duarte"));
  ASSERT_EQ(r.status, 200);
  EXPECT_EQ(r.data()["itens"].size(), 2u);
  EXPECT_GT(r.data()["total"].get<int>(), 2);
}

// The console's five filters are applied by the service: each keeps only what
// it names, the deadline and age buckets split the queue without overlap, and
// filters combine.
TEST_F(Pedidos, FiltrosDaFila) {
  // Returns the set of numbers and the raw items. The total check also fails if the service
  // repeats a number, because the set would then be smaller.
  auto codigos = [&](const std::string& query) {
    auto r = s().get("/api/pedidos?escopo=fila&ordem=score&pageSize=200" + query, tk("diego.carvalho"));
    EXPECT_EQ(r.status, 200) << query << " " << r.bruto;
    std::set<std::string> out;
    for (const auto& i : r.data()["itens"]) out.insert(i["numero"].get<std::string>());
    EXPECT_EQ(r.data()["total"].get<size_t>(), out.size()) << query;
    return std::make_pair(out, r.data()["itens"]);
  };
  // The unfiltered queue is the reference from which each filter's expected subset is computed.
  const auto [todos, itens] = codigos("");
  ASSERT_GE(todos.size(), 6u);

  struct Caso {
    std::string query;
    std::function<bool(const json&)> fica;
  };
  const std::vector<Caso> casos = {
      {"&setor=Financeiro", [](const json& i) { return i["solicitante"]["setor"] == "Financeiro"; }},
      {"&tipo=problema-sistema", [](const json& i) { return i["tipo"]["slug"] == "problema-sistema"; }},
      {"&caminho=suporte", [](const json& i) { return i["caminho"]["slug"] == "suporte"; }},
      {"&sla=late", [](const json& i) { return i["sla"].is_object() && i["sla"]["estourado"] == true; }},
      {"&sla=risk",
       [](const json& i) {
         // risk and ok split the items that are not late at 75% consumption: 0.75 lands in ok and
         // 0.76 in risk. Items without an sla object fall in none of the three.
         return i["sla"].is_object() && i["sla"]["estourado"] == false && i["sla"]["consumo"].get<double>() * 100 > 75;
       }},
      {"&sla=ok",
       [](const json& i) {
         return i["sla"].is_object() && i["sla"]["estourado"] == false && i["sla"]["consumo"].get<double>() * 100 <= 75;
       }},
  };
  for (const auto& c : casos) {
    std::set<std::string> esperado;
    for (const auto& i : itens)
      if (c.fica(i)) esperado.insert(i["numero"].get<std::string>());
    // The service's filtered result must equal the subset picked here from the reference items, no
    // more and no less.
    EXPECT_EQ(codigos(c.query).first, esperado) << c.query;
  }
  // Keeps the Financeiro case from passing only because both sides are empty.
  EXPECT_FALSE(codigos("&setor=Financeiro").first.empty());

  // The age buckets cover the queue once.
  std::set<std::string> idades;
  size_t soma = 0;
  // The sizes summing to the queue and the union equalling it together mean the buckets are
  // disjoint and cover every item.
  for (const char* q : {"&idade=h", "&idade=d", "&idade=w"}) {
    const auto c = codigos(q).first;
    soma += c.size();
    idades.insert(c.begin(), c.end());
  }
  EXPECT_EQ(soma, todos.size());
  EXPECT_EQ(idades, todos);

  // Filters combine: the answer is the intersection.
  const auto a = codigos("&caminho=suporte").first, b = codigos("&tipo=problema-sistema").first;
  std::set<std::string> ambos;
  for (const auto& x : a)
    if (b.count(x)) ambos.insert(x);
  // Combined filters must give the intersection computed above.
  EXPECT_EQ(codigos("&caminho=suporte&tipo=problema-sistema").first, ambos);
  // An unknown sector gives an empty list, not an error; %20 is the encoded space.
  EXPECT_TRUE(codigos("&setor=Nenhum%20Setor").first.empty());

  // Only the space's team sees its queue.
  EXPECT_EQ(s().get("/api/pedidos?escopo=fila&setor=Financeiro", tk("marina.duarte")).status, 403);
}

// A manager never approves their own request: it goes to the space's admins
// (the sector has no other manager), and the approvals list and counter agree.
TEST_F(Pedidos, GestorNaoAprovaOProprioPedido) {
  const std::string paulo = "paulo.mendes";
  // The body has no impacto or urgencia, yet the request is accepted.
  auto r = acao(paulo, "/api/pedidos",
                {{"tipo", "equipamento"},
                 {"titulo", "Monitor para a sala do comercial"},
                 {"campos", {{"item", "Monitor"}}},
                 {"espaco", "tecnologia"}});
  ASSERT_EQ(r.status, 201) << r.bruto;
  ASSERT_EQ(r.data()["pedido"]["status"], "aprovacao");
  const std::string numero = r.data()["pedido"]["numero"];
  const json registro = ler(paulo, numero);
  // The request's own action list has no aprovar, and a direct approval attempt is refused as
  // well.
  EXPECT_FALSE(tem(registro["acoes"], "aprovar")) << registro["acoes"].dump();
  EXPECT_EQ(acao(paulo, "/api/pedidos/" + numero + "/aprovacao", {{"decisao", "aprovar"}}).status, 403);

  auto lista = s().get("/api/pedidos?escopo=aprovacoes", tk(paulo));
  ASSERT_EQ(lista.status, 200) << lista.bruto;
  auto contadores = s().get("/api/nav/contadores", tk(paulo));
  ASSERT_EQ(contadores.status, 200) << contadores.bruto;
  const json& itens = lista.data()["itens"];
  for (const auto& p : itens) EXPECT_NE(p["numero"], numero);
  // The navigation counter counts the same list, the one that leaves out his own request.
  EXPECT_EQ(contadores.data()["aprovacoes"], itens.size());

  // beatriz.lima is notified with the request number and can then approve it.
  auto avisos = s().get("/api/notificacoes?limite=50", tk("beatriz.lima"));
  ASSERT_EQ(avisos.status, 200) << avisos.bruto;
  bool avisada = false;
  for (const auto& n : avisos.data()["itens"]) avisada = avisada || n["texto"] == numero + " aguarda sua aprovação";
  EXPECT_TRUE(avisada) << avisos.bruto;
  r = acao("beatriz.lima", "/api/pedidos/" + numero + "/aprovacao", {{"decisao", "aprovar"}});
  EXPECT_EQ(r.status, 200) << r.bruto;
}

TEST_F(Pedidos, SeguirMesclarEReplay) {
  // Following through the decision model reaches a request the person could
  // not see, once the model offered it to her for her draft.
  EXPECT_EQ(acao("larissa.teixeira", "/api/pedidos/PED-1004/seguir").status, 403);
  auto r = acao("larissa.teixeira", "/api/ia/classificar",
                {{"espaco", "tecnologia"},
                 {"titulo", "Relatório de vendas por região"},
                 {"descricao", "Preciso do faturamento mensal por região e por executivo, dos últimos 12 meses."},
                 {"tipo", "relatorio"}});
  ASSERT_EQ(r.status, 200) << r.bruto;
  // The model must offer PED-1004 for this draft; the follow below depends on that offer.
  ASSERT_EQ(r.data()["acao"]["numero"], "PED-1004") << r.bruto;
  r = acao("larissa.teixeira", "/api/pedidos/PED-1004/seguir", {{"ia", true}});
  ASSERT_EQ(r.status, 200) << r.bruto;
  EXPECT_EQ(ler("larissa.teixeira", "PED-1004")["relacao"], "solicitante");
  // A second follow with ia true is refused.
  EXPECT_EQ(acao("larissa.teixeira", "/api/pedidos/PED-1004/seguir", {{"ia", true}}).status, 403);

  // Replaying an action with its key answers the same without doing it twice.
  const std::string chave = "replay-aceitar-1010";
  // Sending the same key twice makes the second answer match the first without running the action
  // again.
  auto a = s().post("/api/pedidos/PED-1010/triagem/aceitar", json::object(), tk("diego.carvalho"), chave);
  ASSERT_EQ(a.status, 200) << a.bruto;
  auto b = s().post("/api/pedidos/PED-1010/triagem/aceitar", json::object(), tk("diego.carvalho"), chave);
  EXPECT_EQ(b.status, 200);
  EXPECT_EQ(a.data()["pedido"]["status"], b.data()["pedido"]["status"]);
  // A new key runs the action for real, but the request has already left triage, so it conflicts.
  auto c = acao("diego.carvalho", "/api/pedidos/PED-1010/triagem/aceitar");
  EXPECT_EQ(c.status, 409);
  EXPECT_EQ(c.message(), "Alguém mudou isso agora há pouco. Atualize e tente de novo.");

  // Merging: the target gains the per-requester bonus.
  const double antes = ler("diego.carvalho", "PED-1004")["score"]["bonus"].get<double>();
  r = acao("diego.carvalho", "/api/pedidos/PED-1005/triagem/mesclar", {{"alvo", "PED-1004"}});
  ASSERT_EQ(r.status, 200) << r.bruto;
  EXPECT_TRUE(r.data()["alvo"]["score"].is_number());
  const auto alvo = ler("diego.carvalho", "PED-1004");
  EXPECT_GT(alvo["score"]["bonus"].get<double>(), antes);
  // Merging the same source again with a new key conflicts, because it is already merged.
  EXPECT_EQ(acao("diego.carvalho", "/api/pedidos/PED-1005/triagem/mesclar", {{"alvo", "PED-1004"}}).status, 409);

  // Score breakdown adds up.
  auto sc = s().get("/api/pedidos/PED-1004/score", tk("diego.carvalho"));
  ASSERT_EQ(sc.status, 200);
  double soma = 0;
  for (const auto& p : sc.data()["parcelas"]) soma += p["valor"].get<double>();
  // The parts may be rounded, so their sum may differ from the total by up to 0.05.
  EXPECT_NEAR(soma, sc.data()["total"].get<double>(), 0.05);
}

TEST_F(Pedidos, ReferenciasEModelo) {
  auto r = s().get("/api/catalogo?espaco=tecnologia", tk("marina.duarte"));
  ASSERT_EQ(r.status, 200) << r.bruto;
  EXPECT_TRUE(r.data()["podeAbrir"].get<bool>());
  EXPECT_GE(r.data()["tipos"].size(), 5u);
  // The impact question offers three options.
  EXPECT_EQ(r.data()["perguntas"]["impacto"]["opcoes"].size(), 3u);

  r = s().get("/api/espaco?espaco=tecnologia", tk("diego.carvalho"));
  ASSERT_EQ(r.status, 200);
  // Levels come ordered from P1, and the second one allows 16 resolution hours.
  EXPECT_EQ(r.data()["niveis"][0]["nivel"], "P1");
  EXPECT_EQ(r.data()["niveis"][1]["resolucaoHoras"], 16);
  EXPECT_EQ(r.data()["config"]["score"]["bonusSolicitante"], 5);

  r = s().get("/api/filas?espaco=tecnologia", tk("diego.carvalho"));
  ASSERT_EQ(r.status, 200);
  EXPECT_GE(r.data()["caminhos"].size(), 4u);
  // The queues view is only for the team; a requester gets 403.
  EXPECT_EQ(s().get("/api/filas?espaco=tecnologia", tk("marina.duarte")).status, 403);

  r = acao("sofia.martins", "/api/ia/classificar",
           {{"espaco", "tecnologia"},
            {"titulo", "Erro ao emitir nota fiscal no ERP"},
            {"descricao", "tributação de outro estado"},
            {"tipo", "duvida"}});
  ASSERT_EQ(r.status, 200) << r.bruto;
  EXPECT_TRUE(r.data()["sugestaoId"].is_string());
  ASSERT_TRUE(r.data().contains("cartao"));
  // The draft matches the existing PED-1003, and the card is of type repetido.
  EXPECT_EQ(r.data()["cartao"]["tipo"], "repetido");
  EXPECT_EQ(r.data()["acao"]["numero"], "PED-1003");
}

TEST_F(Pedidos, SugestaoDeTriagem) {
  // Both calls create the same report under different requesters, so each looks like PED-1004.
  auto criar = [&](const std::string& quem) {
    auto r = acao(quem, "/api/pedidos",
                  {{"tipo", "relatorio"},
                   {"titulo", "Relatório de vendas por região do último ano"},
                   {"descricao", "faturamento mensal por região"},
                   {"impacto", "setor"},
                   {"urgencia", "contorno"},
                   {"espaco", "tecnologia"}});
    EXPECT_EQ(r.status, 201) << r.bruto;
    return r.data()["pedido"]["numero"].get<std::string>();
  };
  const std::string a = criar("otavio.ramos");
  auto r = s().get("/api/pedidos/" + a + "/ia", tk("diego.carvalho"));
  ASSERT_EQ(r.status, 200) << r.bruto;
  ASSERT_TRUE(r.data().is_object()) << r.bruto;
  EXPECT_EQ(r.data()["cartao"]["tipo"], "duplicata");
  EXPECT_EQ(r.data()["duplicata"]["numero"], "PED-1004");
  const std::string id = r.data()["sugestaoId"];
  // Asking again while the suggestion is open returns the same id.
  EXPECT_EQ(s().get("/api/pedidos/" + a + "/ia", tk("diego.carvalho")).data()["sugestaoId"], id);  // stable while open
  EXPECT_TRUE(s().get("/api/pedidos/" + a + "/ia", tk("otavio.ramos")).data().is_null());  // not the requester's
  ASSERT_EQ(acao("diego.carvalho", "/api/pedidos/" + a + "/ia/descartar", {{"sugestaoId", id}}).status, 200);
  // Discarding the same id a second time conflicts, and after the discard no suggestion is shown.
  EXPECT_EQ(acao("diego.carvalho", "/api/pedidos/" + a + "/ia/descartar", {{"sugestaoId", id}}).status, 409);
  EXPECT_TRUE(s().get("/api/pedidos/" + a + "/ia", tk("diego.carvalho")).data().is_null());

  // Applying a duplicate suggestion merges into the look-alike (the first copy is refused,
  // so it is no longer the closest active request).
  ASSERT_EQ(
      acao("diego.carvalho", "/api/pedidos/" + a + "/triagem/recusar", {{"motivo", "Já existe o PED-1004."}}).status,
      200);
  const std::string b = criar("tiago.barros");
  r = s().get("/api/pedidos/" + b + "/ia", tk("diego.carvalho"));
  ASSERT_TRUE(r.data().is_object()) << r.bruto;
  // Applying the suggestion by its id merges b into PED-1004 and reports both sides.
  r = acao("diego.carvalho", "/api/pedidos/" + b + "/triagem/aplicar-ia", {{"sugestaoId", r.data()["sugestaoId"]}});
  ASSERT_EQ(r.status, 200) << r.bruto;
  EXPECT_EQ(r.data()["alvo"]["numero"], "PED-1004");
  EXPECT_EQ(r.data()["pedido"]["mescladoEm"], "PED-1004");
}

TEST_F(Pedidos, InicioEPainel) {
  auto r = s().get("/api/inicio", tk("diego.carvalho"));
  ASSERT_EQ(r.status, 200) << r.bruto;
  EXPECT_EQ(r.data()["visao"], "equipe");
  EXPECT_EQ(r.data()["papel"], "triador");
  EXPECT_GT(r.data()["kpis"]["ativos"].get<int>(), 0);
  const auto& topo = r.data()["topoDaFila"]["itens"];
  ASSERT_FALSE(topo.empty());
  // scoreMax equals the first item's total, which relies on the top of the queue being ordered by
  // score.
  EXPECT_EQ(r.data()["topoDaFila"]["scoreMax"], topo[0]["score"]["total"]);
  EXPECT_FALSE(r.data()["cargaPorCaminho"].empty());
  EXPECT_NE(r.data()["saudacao"]["texto"].get<std::string>().find("Diego"), std::string::npos);

  r = s().get("/api/inicio", tk("marina.duarte"));
  ASSERT_EQ(r.status, 200) << r.bruto;
  EXPECT_EQ(r.data()["visao"], "portal");
  EXPECT_FALSE(r.data()["meusAbertos"].empty());
  EXPECT_FALSE(r.data()["catalogo"].empty());
  for (const auto& i : r.data()["meusAbertos"]) EXPECT_TRUE(i["info"].is_string());

  // The week period has seven day buckets and still the eight-week series.
  r = s().get("/api/painel?periodo=semana", tk("diego.carvalho"));
  ASSERT_EQ(r.status, 200) << r.bruto;
  EXPECT_EQ(r.data()["periodo"]["chave"], "semana");
  EXPECT_EQ(r.data()["semana"].size(), 7u);
  EXPECT_EQ(r.data()["slaSerie"].size(), 8u);
  EXPECT_EQ(s().get("/api/painel", tk("marina.duarte")).status, 403);

  // First reply: the team's first public message or action; an internal note is not one.
  auto kpis = [&] {
    auto p = s().get("/api/painel?periodo=30d", tk("diego.carvalho"));
    EXPECT_EQ(p.status, 200) << p.bruto;
    return p.data()["kpis"];
  };
  const json antes = kpis()["primeiraRespostaMedianaMin"];
  ASSERT_EQ(
      acao("diego.carvalho", "/api/pedidos/PED-1016/mensagens", {{"corpo", "olhando"}, {"visibilidade", "interna"}})
          .status,
      200);
  // The internal note must not count as a first reply.
  EXPECT_EQ(kpis()["primeiraRespostaMedianaMin"], antes);
  ASSERT_EQ(acao("diego.carvalho", "/api/pedidos/PED-1016/mensagens",
                 {{"corpo", "Não clique no link; vamos bloquear o remetente."}, {"visibilidade", "publica"}})
                .status,
            200);
  const json k = kpis();
  ASSERT_TRUE(k["primeiraRespostaMedianaMin"].is_number_integer()) << k.dump();
  EXPECT_GE(k["primeiraRespostaMedianaMin"].get<int>(), 0);
  // PED-1016 was opened half an hour ago: alone it cannot weigh more than that.
  if (antes.is_null()) EXPECT_LE(k["primeiraRespostaMedianaMin"].get<int>(), 30);
  // The seed resolved requests in the last 30 days and in the 30 before.
  ASSERT_TRUE(k["deltaSlaPts"].is_number_integer()) << k.dump();
  // The previous period's rate is the current rate minus delta: 80 with a delta of -10 gives 90,
  // which must lie within 0..100.
  const int anterior = k["slaCumpridoPct"].get<int>() - k["deltaSlaPts"].get<int>();
  EXPECT_TRUE(anterior >= 0 && anterior <= 100) << k.dump();

  // /api/me bundles the home and dashboard answers; with no period given, the dashboard uses mes.
  r = s().get("/api/me?incluir=contadores,inicio,painel", tk("diego.carvalho"));
  ASSERT_EQ(r.status, 200) << r.bruto;
  EXPECT_EQ(r.data()["inicio"]["visao"], "equipe");
  EXPECT_EQ(r.data()["painel"]["periodo"]["chave"], "mes");
}

// `resetar` drops every table under a running service; the request module's
// own columns and tables come back at the next call.
TEST(PedidosResetar, EsquemaVoltaDepoisDoResetar) {
  // This test builds its own service rather than using the suite's, so dropping every table
  // touches only this instance's data directory.
  Servico s;
  const std::string tk = s.token("marina.duarte");
  auto r = s.post(
      "/api/pedidos",
      {{"tipo", "duvida"}, {"titulo", "Como usar filtros no CRM"}, {"impacto", "pessoa"}, {"urgencia", "esperar"}}, tk,
      "criar-antes");
  ASSERT_EQ(r.status, 201) << r.bruto;
  const std::string num = r.data()["pedido"]["numero"];
  // Runs the service binary's resetar on the same data directory, quoted in single quotes, with
  // stderr discarded; an exit code of 0 is required.
  const std::string cmd = std::string(VELUNDA_SERVICO_BIN) + " resetar --dados '" + s.dados() + "' 2>/dev/null";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  // A new token is taken after the reset instead of reusing tk.
  const std::string tk2 = s.token("marina.duarte");
  // The request created before the reset no longer exists.
  EXPECT_EQ(s.get("/api/pedidos/" + num, tk2).status, 404);
  r = s.post(
      "/api/pedidos",
      {{"tipo", "duvida"}, {"titulo", "Como usar filtros no CRM"}, {"impacto", "pessoa"}, {"urgencia", "esperar"}}, tk2,
      "criar-depois");
  ASSERT_EQ(r.status, 201) << r.bruto;
  const std::string num2 = r.data()["pedido"]["numero"];
  // The message uses the module's tables after they were dropped, and it is sent with no
  // visibilidade.
  r = s.post("/api/pedidos/" + num2 + "/mensagens", {{"corpo", "segue o print"}}, tk2, "msg-depois");
  EXPECT_EQ(r.status, 200) << r.bruto;
}
