// The seed tells stories its requests could have lived: each request's history
// is replayed through the flow's own rules (who may do what, from which
// status), and its conversation explains where it stands.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "dominio/calendario.hpp"
#include "dominio/fluxo.hpp"
#include "nucleo/servico.hpp"
#include "servico_fixture.hpp"

namespace d = servico::dominio;

namespace {

// What the history's kinds do to a request, in the flow's vocabulary.
std::string acaoDe(const std::string& tipo) {
  // Maps each history kind that is a flow action to that action. Kinds outside the map give "" and
  // are not replayed.
  static const std::map<std::string, std::string> m = {
      {"aprovado", "aprovar"},       {"negado", "negar"},          {"aceito", "aceitar"},
      {"pedido_info", "pedir_info"}, {"respondeu", "responder"},   {"assumido", "assumir"},
      {"resolvido", "resolver"},     {"confirmado", "confirmar"},  {"reaberto", "reabrir"},
      {"cancelado", "cancelar"},     {"recusado", "recusar"},      {"mesclado", "mesclar"},
      {"seguiu", "seguir"},          {"prioridade", "prioridade"}, {"redirecionado", "redirecionar"}};
  auto it = m.find(tipo);
  return it == m.end() ? "" : it->second;
}

}  // namespace

TEST(Semente, CadaPedidoTemUmaHistoriaQueOFluxoPermite) {
  const std::string pasta = teste::nova_pasta();
  servico::Banco b(pasta + "/velunda.db");
  // After preparation the database holds the seeded requests that the test reads.
  servico::preparar_banco(b);
  struct Pedido {
    int64_t id, numero, espaco, tipo, solicitante;
    std::optional<int64_t> setor;
    std::string status, vinculo;
    bool interno, exigeAprovacao, aceiteAutomatico;
    int64_t criado;
  };
  std::vector<Pedido> pedidos;
  {
    // Loads every request along with whether its workspace's destination is internal and its
    // type's approval and auto-accept flags.
    auto q = b.sql(
        "SELECT p.id, p.numero, p.espaco_id, p.tipo_id, p.solicitante_id, p.setor_id, p.status, COALESCE(p.vinculo, "
        "''), "
        "e.destino = 'interna', t.exige_aprovacao, t.aceite_automatico, p.criado_em FROM pedidos p "
        "JOIN espacos e ON e.id = p.espaco_id JOIN tipos t ON t.id = p.tipo_id ORDER BY p.numero");
    while (q.passo())
      pedidos.push_back({q.inteiro(0), q.inteiro(1), q.inteiro(2), q.inteiro(3), q.inteiro(4), q.inteiro_opc(5),
                         q.texto(6), q.texto(7), q.inteiro(8) != 0, q.inteiro(9) != 0, q.inteiro(10) != 0,
                         q.inteiro(11)});
  }
  // The seed must hold more than 40 requests.
  ASSERT_GT(pedidos.size(), 40u);
  // Rebuilds the actor's relation to the request: their membership role in its workspace, whether
  // they manage its sector and whether they approve its type. An entry without an actor gets an
  // empty view.
  auto visao = [&](const Pedido& p, std::optional<int64_t> ator) {
    d::Visao v;
    if (!ator) return v;
    v.pessoaId = *ator;
    if (auto q = b.sql("SELECT papel FROM membros WHERE pessoa_id = ? AND espaco_id = ?");
        (q.com(*ator, p.espaco), q.passo()))
      v.papel = q.texto(0);
    v.gestorDoSetor =
        p.setor && b.um_inteiro("SELECT 1 FROM setor_gestores WHERE setor_id = ? AND pessoa_id = ?", *p.setor, *ator);
    v.aprovador =
        b.um_inteiro("SELECT 1 FROM tipo_aprovadores WHERE tipo_id = ? AND pessoa_id = ?", p.tipo, *ator).has_value();
    return v;
  };
  std::vector<int64_t> primeiras;  // business minutes to the team's first reply
  for (const auto& p : pedidos) {
    const std::string cod = "PED-" + std::to_string(p.numero);
    d::EstadoPedido e;
    e.interno = p.interno;
    e.solicitanteId = p.solicitante;
    e.passouPorAprovacao = p.exigeAprovacao;
    // The starting status mirrors creation: approval types begin in "aprovacao", auto-accepted
    // types begin already accepted in "fila", and all others begin in "triagem".
    e.status = p.exigeAprovacao ? "aprovacao" : p.aceiteAutomatico ? "fila" : "triagem";
    e.aceito = e.status == "fila";
    bool task = false;
    // Replays the history oldest first, with the id breaking ties between equal timestamps.
    auto h = b.sql(
        "SELECT tipo, ator_id, COALESCE(dados, '{}'), criado_em FROM pedido_historico WHERE pedido_id = ? ORDER BY "
        "criado_em, id");
    h.com(p.id);
    int64_t antes = 0;
    while (h.passo()) {
      const std::string tipo = h.texto_opc(0).value_or("");
      const auto ator = h.inteiro_opc(1);
      // Invalid JSON yields a discarded value instead of throwing.
      const auto dados = nlohmann::json::parse(h.texto(2), nullptr, false);
      EXPECT_FALSE(tipo.empty()) << cod << ": a history entry without its kind";
      // Entry times must never go backwards.
      EXPECT_GE(h.inteiro(3), antes) << cod;
      antes = h.inteiro(3);
      if (tipo == "task_criada") task = true;
      if (tipo == "task_estado") {
        EXPECT_TRUE(task) << cod << ": the task moved before it existed";
        // statusDaTask maps the tracker's state kind to a request status, or to nothing when the
        // kind is unknown.
        const auto st = d::statusDaTask(dados.value("tipoEstado", ""));
        ASSERT_TRUE(st) << cod << " " << dados.dump();
        EXPECT_FALSE(p.interno) << cod << ": a task on an internal queue";
        // Task states move the request only after acceptance, but a cancelled task cancels it at
        // any point.
        if (e.aceito || *st == "cancelado") e.status = *st;
        continue;
      }
      // Automatic closing is valid only from "resolvido".
      if (tipo == "encerrado_auto") {
        EXPECT_EQ(e.status, "resolvido") << cod;
        e.status = "encerrado";
        continue;
      }
      const std::string acao = acaoDe(tipo);
      if (acao.empty()) continue;  // the record's own entries: opened, labels, merges received, …
      const auto v = visao(p, ator);
      // verificar checks that this viewer may take the action from the current status, and aplicar
      // then moves the state as the flow defines.
      const auto ok = d::verificar(e, v, acao);
      EXPECT_TRUE(ok) << cod << ": " << tipo << " from " << e.status << " by person " << (ator ? *ator : 0) << ": "
                      << ok.mensagem;
      d::aplicar(e, v, acao);
      // A merged request ends cancelled, which overrides whatever aplicar set.
      if (acao == "mesclar") e.status = "cancelado";
    }
    EXPECT_EQ(e.status, p.status) << cod << ": its history does not lead to its status";
    // A tracker destination past acceptance works through its task.
    if (!p.interno && e.aceito && p.status != "cancelado") {
      EXPECT_TRUE(task) << cod << ": " << p.status << " in the tracker without a task";
      EXPECT_NE(p.vinculo.find("\"code\""), std::string::npos) << cod;
    }
    // Waiting for the requester: the team's question is the last word.
    if (p.status == "aguardando") {
      // Takes the latest public message, with the id breaking ties, and asks whether its author is
      // a member of the request's workspace.
      auto m = b.sql(
          "SELECT EXISTS (SELECT 1 FROM membros WHERE pessoa_id = g.autor_id AND espaco_id = ?) FROM pedido_mensagens "
          "g "
          "WHERE g.pedido_id = ? AND g.visibilidade = 'publica' ORDER BY g.criado_em DESC, g.id DESC LIMIT 1");
      m.com(p.espaco, p.id);
      ASSERT_TRUE(m.passo()) << cod << " waits for an answer to nothing";
      EXPECT_EQ(m.inteiro(0), 1) << cod << ": the last public message is not the team's question";
    }
    // The team's first reply, when there was one, in business minutes.
    if (auto r = b.um_inteiro(
            "SELECT MIN(t) FROM (SELECT h.criado_em AS t FROM pedido_historico h JOIN membros m ON "
            "m.pessoa_id = h.ator_id AND m.espaco_id = ? WHERE h.pedido_id = ? AND h.ator_id <> ? UNION ALL "
            "SELECT g.criado_em FROM pedido_mensagens g JOIN membros m ON m.pessoa_id = g.autor_id AND "
            "m.espaco_id = ? WHERE g.pedido_id = ? AND g.visibilidade = 'publica' AND g.autor_id <> ?)",
            p.espaco, p.id, p.solicitante, p.espaco, p.id, p.solicitante)) {
      // The workspace calendar defines business minutes, and minutosUteis counts them from
      // creation to the first reply by a member other than the requester.
      auto c = b.sql("SELECT calendario FROM espacos WHERE id = ?");
      c.com(p.espaco);
      ASSERT_TRUE(c.passo());
      const auto cal = d::Calendario::deJson(nlohmann::json::parse(c.texto(0)));
      EXPECT_GE(*r, p.criado) << cod;
      primeiras.push_back(cal.minutosUteis(p.criado, *r));
    }
  }
  // The dashboard's median first reply reads like a team's, not "0 min".
  ASSERT_GE(primeiras.size(), 20u);
  std::sort(primeiras.begin(), primeiras.end());
  // For an even count this takes the upper middle value, so with 20 replies it takes index 10.
  const int64_t mediana = primeiras[primeiras.size() / 2];
  // The median must fall between 10 business minutes and four hours.
  EXPECT_GE(mediana, 10) << "median first reply in business minutes";
  EXPECT_LE(mediana, 4 * 60);
  std::filesystem::remove_all(pasta);
}
