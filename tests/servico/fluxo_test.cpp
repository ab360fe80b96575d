/*
 * Tests the request workflow rules from dominio/fluxo.hpp. verificar takes a request state
 * (EstadoPedido), a viewer (Visao) and an action name, and returns a status code: 0 allows the
 * action, 403 means the wrong person, 409 the wrong state and 400 an unknown action. acoes lists
 * the actions a viewer may take, and aplicar moves the state forward. The tests check the two
 * together by asking verificar before each aplicar. The rest covers the mapping to task states and
 * the ready-made texts for labels, position, next step, trail, sync and history.
 */
#include <gtest/gtest.h>

#include "dominio/fluxo.hpp"

using namespace servico::dominio;
using nlohmann::json;

namespace {
// People around one request: 1 opened it, 2 follows it, 3 manages the
// requester's sector, 4 triages, 5 attends, 6 administers, 7 is unrelated.
const Visao kSolicitante{1, "", false, false};
const Visao kExtra{2, "", false, false};
const Visao kGestor{3, "", true, false};
const Visao kTriador{4, "triador", false, false};
const Visao kAtendente{5, "atendente", false, false};
const Visao kAdmin{6, "admin", false, false};
const Visao kEstranho{7, "", false, false};
// The requester as the sector's manager, and as an admin of the space.
const Visao kGestorQuePediu{1, "", true, false};
const Visao kAdminQuePediu{1, "admin", false, false};

// Every request built here has requester 1 and extras {2}, so kExtra counts as the requester side
// as well; only the status and the internal flag vary per case.
EstadoPedido pedido(const std::string& status, bool interno = false) {
  EstadoPedido p;
  p.status = status;
  p.interno = interno;
  p.solicitanteId = 1;
  p.extras = {2};
  return p;
}
}  // namespace

// Each row is action, status, internal flag, viewer and expected code. For example, "assumir" in
// "fila" is 0 for kAtendente only when interno is true and 403 when it is false. A requester who
// is also a manager or admin gets 403 on approval.
TEST(Fluxo, PermissoesPorPapelEmTabela) {
  struct Caso {
    const char* acao;
    const char* status;
    bool interno;
    Visao quem;
    int esperado;
  };
  const Caso casos[] = {
      {"aprovar", "aprovacao", false, kGestor, 0},
      {"aprovar", "aprovacao", false, kAdmin, 0},
      {"aprovar", "aprovacao", false, kTriador, 403},
      {"aprovar", "aprovacao", false, kSolicitante, 403},
      {"aprovar", "triagem", false, kGestor, 409},
      {"negar", "aprovacao", false, kGestor, 0},
      {"aprovar", "aprovacao", false, kGestorQuePediu, 403},
      {"negar", "aprovacao", false, kGestorQuePediu, 403},
      {"aprovar", "aprovacao", false, kAdminQuePediu, 403},
      {"aceitar", "triagem", false, kTriador, 0},
      {"aceitar", "triagem", false, kAtendente, 403},
      {"aceitar", "fila", false, kTriador, 409},
      {"redirecionar", "fila", false, kAdmin, 0},
      {"redirecionar", "atendimento", false, kAdmin, 409},
      {"prioridade", "triagem", false, kTriador, 0},
      {"prioridade", "fila", false, kTriador, 409},
      {"mesclar", "aguardando", false, kTriador, 0},
      {"mesclar", "resolvido", false, kTriador, 409},
      {"pedir_info", "atendimento", false, kAtendente, 0},
      {"pedir_info", "triagem", false, kSolicitante, 403},
      {"recusar", "triagem", false, kTriador, 0},
      {"recusar", "triagem", false, kGestor, 403},
      {"aplicar_ia", "triagem", false, kAdmin, 0},
      {"assumir", "fila", true, kAtendente, 0},
      {"assumir", "fila", false, kAtendente, 403},
      {"assumir", "triagem", true, kAtendente, 409},
      {"assumir", "fila", true, kSolicitante, 403},
      {"resolver", "atendimento", true, kAtendente, 0},
      {"resolver", "fila", true, kAtendente, 409},
      {"confirmar", "resolvido", false, kSolicitante, 0},
      {"confirmar", "resolvido", false, kExtra, 0},
      {"confirmar", "resolvido", false, kTriador, 403},
      {"confirmar", "encerrado", false, kSolicitante, 409},
      {"reabrir", "encerrado", false, kSolicitante, 0},
      {"reabrir", "fila", false, kSolicitante, 409},
      {"cancelar", "aprovacao", false, kSolicitante, 0},
      {"cancelar", "fila", false, kExtra, 403},
      {"cancelar", "cancelado", false, kSolicitante, 409},
      {"seguir", "fila", false, kGestor, 0},
      {"seguir", "fila", false, kSolicitante, 403},
      {"seguir", "fila", false, kTriador, 403},
      {"seguir", "fila", false, kEstranho, 403},
      {"seguir", "encerrado", false, kGestor, 409},
      {"responder", "aguardando", false, kSolicitante, 0},
      {"responder", "fila", false, kGestor, 403},
      {"responder", "cancelado", false, kSolicitante, 409},
      {"nota_interna", "fila", false, kAtendente, 0},
      {"nota_interna", "fila", false, kSolicitante, 403},
      {"voar", "fila", false, kAdmin, 400},
  };
  for (const auto& c : casos) {
    const auto v = verificar(pedido(c.status, c.interno), c.quem, c.acao);
    EXPECT_EQ(v.status, c.esperado) << c.acao << " em " << c.status << " por " << c.quem.pessoaId;
    // Every 409 shares the same kMensagemConflito text; a 403 only has to carry some non-empty
    // message.
    if (v.status == 409) EXPECT_EQ(v.mensagem, kMensagemConflito);
    if (v.status == 403) EXPECT_FALSE(v.mensagem.empty());
  }
}

TEST(Fluxo, AcoesPorVisao) {
  using L = std::vector<std::string>;
  // acoes returns a fixed order, and these comparisons depend on it as well as on the contents.
  EXPECT_EQ(acoes(pedido("aguardando"), kSolicitante), (L{"cancelar", "responder"}));
  EXPECT_EQ(acoes(pedido("triagem"), kTriador), (L{"aceitar", "redirecionar", "prioridade", "mesclar", "pedir_info",
                                                   "recusar", "aplicar_ia", "responder", "nota_interna"}));
  EXPECT_EQ(acoes(pedido("fila", true), kAtendente), (L{"pedir_info", "assumir", "responder", "nota_interna"}));
  EXPECT_EQ(acoes(pedido("aprovacao"), kGestor), (L{"aprovar", "negar", "seguir"}));
  EXPECT_EQ(acoes(pedido("aprovacao"), kAdmin), (L{"aprovar", "negar", "responder", "nota_interna"}));
  // A manager who opened the request only gets the requester's actions, with no "aprovar" or
  // "negar" and no "seguir".
  EXPECT_EQ(acoes(pedido("aprovacao"), kGestorQuePediu), (L{"cancelar", "responder"}));
  EXPECT_EQ(acoes(pedido("resolvido"), kExtra), (L{"confirmar", "reabrir", "responder"}));
  EXPECT_EQ(acoes(pedido("encerrado"), kSolicitante), (L{"reabrir"}));
  EXPECT_TRUE(acoes(pedido("fila"), kEstranho).empty());
  // With ajusteAteAceite off, "prioridade" disappears from the list, and verificar answers 403
  // rather than 409, so the list and the check apply the same rule.
  RegrasFluxo semAjuste;
  semAjuste.ajusteAteAceite = false;
  const auto semPrioridade = acoes(pedido("triagem"), kTriador, semAjuste);
  EXPECT_EQ(std::count(semPrioridade.begin(), semPrioridade.end(), "prioridade"), 0);
  EXPECT_EQ(verificar(pedido("triagem"), kTriador, "prioridade", semAjuste).status, 403);
  auto conf = pedido("fila");
  conf.confidencial = true;
  const auto t = acoes(conf, kTriador);
  EXPECT_EQ(std::count(t.begin(), t.end(), "mesclar"), 0);  // a confidential request never takes part in a merge
}

// The viewer with role "triador" counts as "equipe", and id 2 in extras as "solicitante". The
// fourth Visao flag gives "aprovador", and an unrelated viewer gets "".
TEST(Fluxo, RelacaoEVisibilidade) {
  auto p = pedido("fila");
  EXPECT_EQ(relacao(p, kTriador), "equipe");
  EXPECT_EQ(relacao(p, kSolicitante), "solicitante");
  EXPECT_EQ(relacao(p, kExtra), "solicitante");
  EXPECT_EQ(relacao(p, kGestor), "gestor");
  EXPECT_EQ(relacao(p, Visao{8, "", false, true}), "aprovador");
  EXPECT_EQ(relacao(p, kEstranho), "");
  EXPECT_TRUE(quemPediu(p, kExtra));
  EXPECT_FALSE(quemPediu(p, kGestor));
  // Marking the request confidential removes the manager's relation; the next checks rely on p
  // staying confidential.
  p.confidencial = true;
  EXPECT_EQ(relacao(p, kGestor), "");
  // Following through the decision model reaches what the person could not see,
  // but never a confidential request.
  EXPECT_EQ(verificar(pedido("fila"), kEstranho, "seguir", {}, true).status, 0);
  EXPECT_EQ(verificar(p, kEstranho, "seguir", {}, true).status, 403);
}

TEST(Fluxo, CaminhoDeUmPedido) {
  // Internal queue: approve, accept, ask, answer, assume, resolve, reopen, confirm.
  auto p = pedido("aprovacao", true);
  p.passouPorAprovacao = true;
  // Each step pairs an action with who does it, and status holds the state expected after it.
  // Reopening a "resolvido" request goes back to "triagem", not "fila".
  const std::pair<const char*, Visao> passos[] = {
      {"aprovar", kGestor},    {"aceitar", kTriador},    {"pedir_info", kAtendente}, {"responder", kSolicitante},
      {"assumir", kAtendente}, {"resolver", kAtendente}, {"reabrir", kSolicitante},  {"aceitar", kTriador},
      {"assumir", kAtendente}, {"resolver", kAtendente}, {"confirmar", kExtra}};
  const char* status[] = {"triagem", "fila", "aguardando",  "fila",      "atendimento", "resolvido",
                          "triagem", "fila", "atendimento", "resolvido", "encerrado"};
  for (size_t i = 0; i < std::size(passos); ++i) {
    // ASSERT stops the loop at the first refused step, so later steps never run on a state that
    // went wrong.
    ASSERT_EQ(verificar(p, passos[i].second, passos[i].first).status, 0) << passos[i].first;
    aplicar(p, passos[i].second, passos[i].first);
    EXPECT_EQ(p.status, status[i]) << passos[i].first;
  }
  // The last "assumir" was by kAtendente (id 5), who is still the one responsible after the final
  // confirmation.
  EXPECT_EQ(p.responsavelId, 5);
  // The team's reply does not end the wait; only the asking side's does.
  auto q = pedido("fila");
  // The attendant asks for information and then answers; the status stays "aguardando" until id 2,
  // on the requester's side, replies, which returns it to "fila".
  aplicar(q, kAtendente, "pedir_info");
  aplicar(q, kAtendente, "responder");
  EXPECT_EQ(q.status, "aguardando");
  aplicar(q, kExtra, "responder");
  EXPECT_EQ(q.status, "fila");
  // Following adds the viewer once.
  aplicar(q, kGestor, "seguir");
  aplicar(q, kGestor, "seguir");
  EXPECT_EQ(q.extras, (std::vector<std::int64_t>{2, 3}));
}

TEST(Fluxo, EstadosDaTask) {
  // Both "backlog" and "unstarted" map to "fila", so the reverse mapping of "fila" has to pick
  // one, and it picks "backlog". An unknown task state converts to false.
  const std::pair<const char*, const char*> casos[] = {{"triage", "triagem"},      {"backlog", "fila"},
                                                       {"unstarted", "fila"},      {"started", "atendimento"},
                                                       {"completed", "resolvido"}, {"canceled", "cancelado"}};
  for (const auto& [e, s] : casos) EXPECT_EQ(statusDaTask(e), s);
  EXPECT_FALSE(statusDaTask("qualquer"));
  EXPECT_EQ(estadoTaskDoStatus("fila"), "backlog");
}

TEST(Fluxo, TextosProntos) {
  // The second argument chooses between the viewer's own wording and the requester's, and an
  // unknown status falls back to the triage label.
  EXPECT_EQ(statusRotulo("aguardando", true), "Aguardando você");
  EXPECT_EQ(statusRotulo("aguardando", false), "Aguardando solicitante");
  EXPECT_EQ(statusRotulo("xyz", false), "Em triagem");
  EXPECT_EQ(statusDica("resolvido"), "fecha em 5 dias");

  struct Pos {
    const char* status;
    std::optional<int> posicao;
    const char* responsavel;
    const char* rotulo;
    const char* esperado;
  };
  // A known queue position wins in "fila", giving "3º na fila". In "atendimento", a responsible
  // person is shown by first name ("Bruno Lima" gives "com Bruno"). In "aguardando", the
  // requester's own label is lowercased; otherwise the requester's first name is used, so "Carla
  // Dias" gives "aguardando Carla".
  const Pos pos[] = {{"fila", 3, "", "Na fila", "3º na fila"},
                     {"fila", std::nullopt, "", "Na fila", "Na fila"},
                     {"atendimento", std::nullopt, "Bruno Lima", "Em atendimento", "com Bruno"},
                     {"atendimento", std::nullopt, "", "Em atendimento", "Em atendimento"},
                     {"aguardando", std::nullopt, "", "Aguardando você", "aguardando você"},
                     {"aguardando", std::nullopt, "", "Aguardando solicitante", "aguardando Carla"},
                     {"resolvido", std::nullopt, "", "Resolvido", "Resolvido"}};
  for (const auto& c : pos)
    EXPECT_EQ(textoPosicao(c.status, c.posicao, c.responsavel, c.rotulo, "Carla Dias"), c.esperado);

  ContextoTexto c;
  c.quemPediu = true;
  // encerraEmDia is a day number, and proximoPasso prints it as dd/mm.
  c.encerraEmDia = 20808;  // 2026-12-21
  auto p = pedido("resolvido");
  const auto passo = proximoPasso(p, c);
  EXPECT_NE(passo.find("Sem resposta, encerra sozinho em 21/12."), std::string::npos) << passo;
  c.posicao = 2;
  c.timeKey = "TI";
  // The position and timeKey are both written into the queue text.
  EXPECT_EQ(proximoPasso(pedido("fila"), c), "2º na fila. Alguém do time TI assume quando chegar a vez.");
  c.setorNome = "Financeiro";
  EXPECT_EQ(proximoPasso(pedido("aprovacao"), c),
            "Espera a aprovação do gestor do Financeiro. O prazo começa depois da aprovação.");

  // With approval in the path and the pause taken from "fila", the trail has six steps. The pause
  // is the current step at index 3, the one before it is done and the one after it is not.
  auto a = pedido("aguardando");
  a.statusAntesDaPausa = "fila";
  a.passouPorAprovacao = true;
  const auto t = trilha(a);
  ASSERT_EQ(t.size(), 6u);
  EXPECT_EQ(t[3]["rotulo"], "Aguardando você");
  EXPECT_TRUE(t[3]["atual"].get<bool>());
  EXPECT_TRUE(t[2]["feito"].get<bool>());
  EXPECT_FALSE(t[4]["feito"].get<bool>());
  // For a closed request, the last step is marked done, not just current.
  const auto fim = trilha(pedido("encerrado"));
  EXPECT_TRUE(fim.back()["feito"].get<bool>());
  EXPECT_EQ(fim.back()["rotulo"], "Encerrado");

  // The arguments are the sync state, the task code and the team; "pendente" needs neither the
  // code nor the team.
  EXPECT_EQ(statusSyncTexto("ok", "TI-12", "TI"), "Sincronizado com TI-12 · time TI");
  EXPECT_EQ(statusSyncTexto("pendente", "", ""), "Criando a task no Cirrano…");
  EXPECT_NE(statusSyncTexto("erro", "TI-12", "").find("falhou"), std::string::npos);

  // The history entry returns the whole sentence plus three pieces, with the actor in bold and the
  // text after it plain.
  const auto h = textoHistorico("redirecionado", "Ana Souza", {{"para", "Sistemas › ERP"}});
  EXPECT_EQ(h["texto"], "Ana Souza redirecionou para Sistemas › ERP");
  ASSERT_EQ(h["trechos"].size(), 3u);
  EXPECT_TRUE(h["trechos"][0]["negrito"].get<bool>());
  EXPECT_FALSE(h["trechos"][1]["negrito"].get<bool>());
  EXPECT_EQ(textoHistorico("negado", "Rui", {{"motivo", "já existe"}})["texto"], "Rui negou o pedido: já existe");
  EXPECT_EQ(textoHistorico("task_estado", "", {{"code", "TI-7"}, {"estado", "Backlog"}})["texto"],
            "A task TI-7 foi para Backlog");
}
