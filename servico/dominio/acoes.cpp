/*
 * Runs the actions on an existing request: reading, approval, the requester's and the person in
 * charge's steps, and triage. com_pedido finds the request by its code and builds an Acao holding
 * the database, the time, the row, the acting person, their view and the request's state. It
 * checks visibility and, through d::verificar, that the action is allowed, and only then calls the
 * effect. Each effect writes the pedidos row, a history line, the task state and the notices, then
 * answers through pedido_ok. pedido_ok re-reads the row, so the reply shows every write. Some
 * effects also update x.l in memory because later steps in the same action read it.
 */
#include "dominio/acoes.hpp"

#include "dominio/avisos.hpp"
#include "dominio/caminhos.hpp"
#include "dominio/historico.hpp"
#include "dominio/notificacoes.hpp"
#include "dominio/textos_pedido.hpp"
#include "dominio/vinculo.hpp"
#include "dominio/vocabulario.hpp"

namespace servico::pedidos {

namespace {

// Bumps only atualizado_em. It is used where the action wrote to another table, such as followers
// or messages.
void tocar(Banco& b, int64_t id, int64_t agora) {
  b.executar("UPDATE pedidos SET atualizado_em = ? WHERE id = ?", agora, id);
}

// Order matters: history and the notice use the new path's name, and x.l.caminho_id is set last. A
// later step in the same action, such as a level change in decidir_sugestao, then sees the new
// path. Callers ignore the empty ok and answer with pedido_ok.
Resposta mover_caminho(Acao& x, int64_t novo) {
  Banco& b = x.b;
  b.executar("UPDATE pedidos SET caminho_id = ?, atualizado_em = ? WHERE id = ?", novo, x.agora, x.l.id);
  registrar_historico(b, x.l.id, "redirecionado", x.eu.pessoa.id, {{"para", nome_caminho(b, novo)}}, x.agora);
  mudar_time_da_task(b, x.l, novo, x.agora);
  avisar_quem_pediu(b, x.l, x.eu.pessoa.id, "ph-arrow-bend-up-right",
                    codigo_pedido(x.l.numero) + " foi para " + nome_caminho(b, novo), true, x.agora);
  x.l.caminho_id = novo;
  return ok(nullptr);
}

// The history line is written only when the workspace's priority settings ask to record
// adjustments.
Resposta mudar_nivel(Acao& x, const std::string& nivel) {
  Banco& b = x.b;
  const std::string antes = x.l.nivel;
  b.executar("UPDATE pedidos SET nivel = ?, atualizado_em = ? WHERE id = ?", nivel, x.agora, x.l.id);
  if (x.a().prioridade.registrarAjuste)
    registrar_historico(b, x.l.id, "prioridade", x.eu.pessoa.id, {{"de", antes}, {"para", nivel}}, x.agora);
  x.l.nivel = nivel;
  return ok(nullptr);
}

// The checks run in order. A missing target or one in another workspace, the request itself and a
// confidential target each give a validation error. A target that is no longer active or is
// already merged gives 409. The source is then cancelled with "Mesclado em <code>" and takes the
// target's vinculo.
Resposta mesclar_em(Acao& x, const std::string& alvo_cod, bool via_ia) {
  Banco& b = x.b;
  const int64_t n = numero_do_codigo(alvo_cod);
  auto alvo = n ? linha_por_numero(b, n) : std::nullopt;
  if (!alvo || alvo->espaco_id != x.l.espaco_id) return invalido("Escolha um pedido ativo deste espaço.");
  if (alvo->id == x.l.id) return invalido("Um pedido não pode ser mesclado nele mesmo.");
  if (alvo->confidencial) return invalido("Pedidos confidenciais não recebem mesclagem.");
  if (!d::statusAtivo(alvo->status) || alvo->mesclado_em_id) return falha(409, "CONFLICT", d::kMensagemConflito);
  const int64_t ag = x.agora;
  const std::string cod = codigo_pedido(x.l.numero), cod_alvo = codigo_pedido(alvo->numero);
  b.executar(
      "UPDATE pedidos SET mesclado_em_id = ?, status = 'cancelado', motivo = ?, encerrado_em = ?, atualizado_em = ?, "
      "vinculo = (SELECT vinculo FROM pedidos WHERE id = ?) WHERE id = ?",
      alvo->id, "Mesclado em " + cod_alvo, ag, ag, alvo->id, x.l.id);
  // Followers of the merged request follow the target too.
  b.executar(
      "INSERT OR IGNORE INTO pedido_seguidores (pedido_id, pessoa_id, criado_em) "
      "SELECT ?, pessoa_id, ? FROM pedido_seguidores WHERE pedido_id = ? AND pessoa_id <> ?",
      alvo->id, ag, x.l.id, alvo->solicitante_id);
  registrar_historico(b, x.l.id, "mesclado", x.eu.pessoa.id, {{"alvo", cod_alvo}, {"viaIa", via_ia}}, ag);
  registrar_historico(b, alvo->id, "recebeu_mescla", x.eu.pessoa.id, {{"origem", cod}}, ag);
  tocar(b, alvo->id, ag);
  avisar_quem_pediu(b, x.l, x.eu.pessoa.id, "ph-arrows-merge",
                    cod + " foi juntado a " + cod_alvo + "; você acompanha os dois", true, ag);
  auto novo = *linha_por_id(b, alvo->id);
  std::map<int64_t, Ambiente> amb;
  // The target's score comes from a fresh settings map. It is added as "alvo" only when the
  // re-read reply succeeded.
  const auto calc = calcular(b, novo, ambiente(b, novo.espaco_id, amb), ag);
  auto r = pedido_ok(x, x.l.id);
  if (r.sucesso) r.data["alvo"] = {{"numero", cod_alvo}, {"score", calc.score.total}};
  return r;
}

}  // namespace

// An unparseable code (number 0) or an unknown number gives 404. "seguir" skips the visibility
// check. An empty action skips d::verificar and goes straight to the effect.
Resposta com_pedido(Banco& b, const Pessoa& eu, const std::string& codigo, int64_t agora, const std::string& acao,
                    const Efeito& efeito, bool via_ia) {
  encerrar_vencidos(b, agora);
  const int64_t numero = numero_do_codigo(codigo);
  auto l = numero ? linha_por_numero(b, numero) : std::nullopt;
  if (!l) return falha(404, "NOT_FOUND", "Pedido não encontrado.");
  // v and e are filled after construction because both depend on x.eu and x.l.
  Acao x{b, agora, *l, Eu::de(b, eu), {}, {}, {}};
  x.v = x.eu.visao(x.l);
  x.e = estado(b, x.l);
  if (acao != "seguir" && !d::podeVer(x.e, x.v)) return falha(403, "FORBIDDEN", "Você não tem acesso a este pedido.");
  d::RegrasFluxo rf;
  rf.ajusteAteAceite = x.a().prioridade.ajusteAteAceite;
  rf.permiteReabrir = x.a().permiteReabrir;
  if (!acao.empty()) {
    auto ver = d::verificar(x.e, x.v, acao, rf, via_ia);
    // The refusal keeps verificar's status, and code_padrao supplies the matching code.
    if (!ver) return falha(ver.status, code_padrao(ver.status), ver.mensagem);
  }
  return efeito(x);
}

// Builds a fresh Eu and settings map, so the reply reflects every write made before the call.
Resposta pedido_ok(Banco& b, const Pessoa& pessoa, int64_t id, int64_t agora) {
  auto l = linha_por_id(b, id);
  if (!l) return falha(404, "NOT_FOUND", "Pedido não encontrado.");
  std::map<int64_t, Ambiente> amb;
  Eu eu = Eu::de(b, pessoa);
  Leitura r{b, eu, amb, agora, {}};
  json out = json::object();
  out["pedido"] = registro(r, *l, true);
  return ok(out);
}

Resposta pedido_ok(Acao& x, int64_t id) { return pedido_ok(x.b, x.eu.pessoa, id, x.agora); }

// ---- reads ----

Resposta ver(Acao& x) {
  // Reuses the Acao's settings map rather than a new one.
  Leitura r{x.b, x.eu, x.amb, x.agora, {}};
  return ok(registro(r, x.l, true));
}

Resposta ver_score(Acao& x) {
  const auto calc = calcular(x.b, x.l, x.a(), x.agora);
  d::TextosScore t;
  // An invalid stored level is shown as "P3". The SLA text is blank once the status is final.
  t.nivel = d::nivelValido(x.l.nivel) ? x.l.nivel : "P3";
  t.slaTexto = calc.sla && !d::statusFinal(x.l.status) ? calc.sla->texto : "";
  t.idadeTexto = d::idadeTexto(x.agora - x.l.criado_em);
  t.extras = calc.extras;
  return ok({{"numero", codigo_pedido(x.l.numero)},
             {"total", calc.score.total},
             {"parcelas", d::parcelasScore(calc.score, t)}});
}

// ---- approval ----

Resposta aprovar(Acao& x) {
  Banco& b = x.b;
  const int64_t ag = x.agora;
  const std::string cod = codigo_pedido(x.l.numero);
  // COALESCE keeps a start already set at opening, and sets it now when opening left it NULL
  // because of the approval pause.
  b.executar(
      "UPDATE pedidos SET status = 'triagem', sla_inicio = COALESCE(sla_inicio, ?), passou_aprovacao = 1, "
      "atualizado_em = ? WHERE id = ?",
      ag, ag, x.l.id);
  registrar_historico(b, x.l.id, "aprovado", x.eu.pessoa.id, {}, ag);
  // Set in memory before criar_task and the notices, so they see "triagem".
  x.l.status = "triagem";
  if (task_ao_rotear(b, x.l.espaco_id)) criar_task(b, x.l, ag);
  avisar_quem_pediu(b, x.l, x.eu.pessoa.id, "ph-check-square", cod + " foi aprovado e entrou na triagem", false, ag,
                    "triagem");
  avisar_equipe(b, x.l, x.eu.pessoa.id, "ph-tray", cod + " chegou na triagem", ag);
  return pedido_ok(x, x.l.id);
}

Resposta negar(Acao& x, const std::string& motivo) {
  Banco& b = x.b;
  const int64_t ag = x.agora;
  const std::string cod = codigo_pedido(x.l.numero);
  // An empty reason is stored as NULL, while the history line keeps the empty string.
  b.executar("UPDATE pedidos SET status = 'cancelado', motivo = ?, encerrado_em = ?, atualizado_em = ? WHERE id = ?",
             motivo.empty() ? std::optional<std::string>() : motivo, ag, ag, x.l.id);
  registrar_historico(b, x.l.id, "negado", x.eu.pessoa.id, {{"motivo", motivo}}, ag);
  avisar_quem_pediu(b, x.l, x.eu.pessoa.id, "ph-x-circle", cod + " foi negado por " + x.eu.pessoa.nome, true, ag);
  return pedido_ok(x, x.l.id);
}

// ---- the requester's and the person in charge's actions ----

Resposta assumir(Acao& x) {
  Banco& b = x.b;
  const int64_t ag = x.agora, eu = x.eu.pessoa.id;
  // The acting person becomes the one in charge, replacing anyone before them.
  b.executar("UPDATE pedidos SET status = 'atendimento', responsavel_id = ?, atualizado_em = ? WHERE id = ?", eu, ag,
             x.l.id);
  registrar_historico(b, x.l.id, "assumido", eu, {}, ag);
  avisar_quem_pediu(b, x.l, eu, "ph-user-circle", codigo_pedido(x.l.numero) + " está com " + x.eu.pessoa.nome, true, ag,
                    "atendimento");
  return pedido_ok(x, x.l.id);
}

Resposta resolver(Acao& x, const std::string& nota) {
  Banco& b = x.b;
  const int64_t ag = x.agora, eu = x.eu.pessoa.id;
  b.executar("UPDATE pedidos SET status = 'resolvido', resolvido_em = ?, atualizado_em = ? WHERE id = ?", ag, ag,
             x.l.id);
  registrar_historico(b, x.l.id, "resolvido", eu, {{"nota", nota}}, ag);
  // A non-empty note is also posted as a public message, so the requester sees it in the thread.
  if (!nota.empty())
    b.executar(
        "INSERT INTO pedido_mensagens (pedido_id, autor_id, corpo, visibilidade, criado_em) VALUES (?, ?, ?, "
        "'publica', ?)",
        x.l.id, eu, nota, ag);
  avisar_quem_pediu(b, x.l, eu, "ph-check-circle", codigo_pedido(x.l.numero) + " foi resolvido; confirme se deu certo",
                    true, ag, "resolvido");
  return pedido_ok(x, x.l.id);
}

Resposta confirmar(Acao& x) {
  Banco& b = x.b;
  const int64_t ag = x.agora, eu = x.eu.pessoa.id;
  b.executar("UPDATE pedidos SET status = 'encerrado', encerrado_em = ?, atualizado_em = ? WHERE id = ?", ag, ag,
             x.l.id);
  registrar_historico(b, x.l.id, "confirmado", eu, {}, ag);
  // The person in charge hears of it unless there is none or they confirmed it themselves.
  if (x.l.responsavel_id && *x.l.responsavel_id != eu)
    notificar(b, *x.l.responsavel_id, x.l.id, "ph-check-circle",
              codigo_pedido(x.l.numero) + " foi confirmado por " + x.eu.pessoa.nome, false, ag);
  return pedido_ok(x, x.l.id);
}

Resposta reabrir(Acao& x) {
  Banco& b = x.b;
  const int64_t ag = x.agora, eu = x.eu.pessoa.id;
  // The deadline starts over from the reopening.
  b.executar(
      "UPDATE pedidos SET status = 'triagem', responsavel_id = NULL, aceito_em = NULL, resolvido_em = NULL, "
      "encerrado_em = NULL, sla_inicio = ?, sla_pausa_min = 0, sla_pausado_em = NULL, atualizado_em = ? WHERE id = ?",
      ag, ag, x.l.id);
  registrar_historico(b, x.l.id, "reaberto", eu, {}, ag);
  estado_task(b, x.l, "triage", ag);
  avisar_equipe(b, x.l, eu, "ph-arrows-clockwise", codigo_pedido(x.l.numero) + " foi reaberto", ag);
  return pedido_ok(x, x.l.id);
}

Resposta cancelar(Acao& x, const std::string& motivo) {
  Banco& b = x.b;
  const int64_t ag = x.agora, eu = x.eu.pessoa.id;
  b.executar("UPDATE pedidos SET status = 'cancelado', motivo = ?, encerrado_em = ?, atualizado_em = ? WHERE id = ?",
             motivo.empty() ? std::optional<std::string>() : motivo, ag, ag, x.l.id);
  registrar_historico(b, x.l.id, "cancelado", eu, {{"motivo", motivo}}, ag);
  estado_task(b, x.l, "canceled", ag);
  // The task is cancelled before the team hears of it.
  avisar_equipe(b, x.l, eu, "ph-x-circle", codigo_pedido(x.l.numero) + " foi cancelado por quem pediu", ag, false);
  return pedido_ok(x, x.l.id);
}

Resposta seguir(Acao& x) {
  Banco& b = x.b;
  // A repeat follow adds no row, but the history line and the touch are still written.
  b.executar("INSERT OR IGNORE INTO pedido_seguidores (pedido_id, pessoa_id, criado_em) VALUES (?, ?, ?)", x.l.id,
             x.eu.pessoa.id, x.agora);
  registrar_historico(b, x.l.id, "seguiu", x.eu.pessoa.id, {}, x.agora);
  tocar(b, x.l.id, x.agora);
  return pedido_ok(x, x.l.id);
}

Resposta responder(Acao& x, const std::string& corpo, const std::string& vis) {
  Banco& b = x.b;
  const int64_t ag = x.agora, eu = x.eu.pessoa.id;
  const std::string cod = codigo_pedido(x.l.numero);
  b.executar(
      "INSERT INTO pedido_mensagens (pedido_id, autor_id, corpo, visibilidade, criado_em) VALUES (?, ?, ?, ?, ?)",
      x.l.id, eu, corpo, vis, ag);
  tocar(b, x.l.id, ag);
  // Internal messages notify nobody and never resume a wait.
  if (vis == "interna") return pedido_ok(x, x.l.id);
  if (d::quemPediu(x.e, x.v)) {
    if (x.l.status == "aguardando") {
      // The answer resumes the clock and the status the wait interrupted.
      const Ambiente& a = x.a();
      // The paused span is counted in the business minutes of the request's own calendar, from
      // sla_pausado_em to now. It is added to the running total rather than replacing it.
      const int64_t pausa = x.l.sla_pausado_em ? a.cal_de(x.l).minutosUteis(*x.l.sla_pausado_em, ag) : 0;
      // When no earlier status was stored, the request returns to "triagem".
      const std::string volta = x.l.status_antes_pausa.empty() ? "triagem" : x.l.status_antes_pausa;
      b.executar(
          "UPDATE pedidos SET status = ?, status_antes_pausa = NULL, sla_pausado_em = NULL, "
          "sla_pausa_min = sla_pausa_min + ? WHERE id = ?",
          volta, pausa, x.l.id);
      registrar_historico(b, x.l.id, "respondeu", eu, {}, ag);
      label_task(b, x.l, "Aguardando solicitante", false, ag);
    }
    // An answer from the requester goes to the person in charge, or to the whole team when there
    // is none. Anyone else's answer goes to the requester.
    if (x.l.responsavel_id)
      notificar(b, *x.l.responsavel_id, x.l.id, "ph-chat-circle-dots", cod + " recebeu uma resposta", false, ag);
    else
      avisar_equipe(b, x.l, eu, "ph-chat-circle-dots", cod + " recebeu uma resposta", ag);
  } else {
    avisar_quem_pediu(b, x.l, eu, "ph-chat-circle-dots", cod + ": nova resposta de " + x.eu.pessoa.nome, true, ag);
  }
  return pedido_ok(x, x.l.id);
}

// ---- triage ----

Resposta aceitar(Acao& x) {
  Banco& b = x.b;
  b.executar("UPDATE pedidos SET status = 'fila', aceito_em = ?, atualizado_em = ? WHERE id = ?", x.agora, x.agora,
             x.l.id);
  registrar_historico(b, x.l.id, "aceito", x.eu.pessoa.id, {{"caminho", nome_caminho(b, x.l.caminho_id)}}, x.agora);
  // The task is made and then moved to backlog, in that order.
  criar_task(b, x.l, x.agora);
  estado_task(b, x.l, "backlog", x.agora);
  avisar_quem_pediu(b, x.l, x.eu.pessoa.id, "ph-list-dashes", codigo_pedido(x.l.numero) + " entrou na fila", false,
                    x.agora, "fila");
  return pedido_ok(x, x.l.id);
}

Resposta redirecionar(Acao& x, const std::string& slug) {
  // The slug must name an active path of the same workspace. Choosing the current path returns
  // without any write.
  auto novo =
      x.b.um_inteiro("SELECT id FROM caminhos WHERE espaco_id = ? AND slug = ? AND ativo = 1", x.l.espaco_id, slug);
  if (!novo) return invalido("Escolha um caminho ativo deste espaço.");
  if (x.l.caminho_id == novo) return pedido_ok(x, x.l.id);
  mover_caminho(x, *novo);
  return pedido_ok(x, x.l.id);
}

Resposta priorizar(Acao& x, const std::string& nivel) {
  // An unknown level gives 400. The same level returns without writing or recording history.
  if (!d::nivelValido(nivel)) return invalido("Escolha um nível de P1 a P4.");
  if (nivel != x.l.nivel) mudar_nivel(x, nivel);
  return pedido_ok(x, x.l.id);
}

Resposta mesclar(Acao& x, const std::string& alvo, bool via_ia) {
  // With a model suggestion, the open triage suggestions of this request are marked applied before
  // the merge runs.
  if (via_ia)
    x.b.executar(
        "UPDATE sugestoes_ia SET estado = 'aplicada', decidido_em = ? WHERE pedido_id = ? AND origem = 'triagem' AND "
        "estado = 'aberta'",
        x.agora, x.l.id);
  return mesclar_em(x, alvo, via_ia);
}

Resposta pedir_info(Acao& x, const std::string& texto) {
  Banco& b = x.b;
  const int64_t ag = x.agora;
  // The current status is saved so that responder can return the request to it.
  b.executar(
      "UPDATE pedidos SET status = 'aguardando', status_antes_pausa = ?, sla_pausado_em = ?, atualizado_em = ? WHERE "
      "id = ?",
      x.l.status, ag, ag, x.l.id);
  b.executar(
      "INSERT INTO pedido_mensagens (pedido_id, autor_id, corpo, visibilidade, criado_em) VALUES (?, ?, ?, 'publica', "
      "?)",
      x.l.id, x.eu.pessoa.id, texto, ag);
  registrar_historico(b, x.l.id, "pedido_info", x.eu.pessoa.id, {}, ag);
  label_task(b, x.l, "Aguardando solicitante", true, ag);
  avisar_quem_pediu(b, x.l, x.eu.pessoa.id, "ph-chat-circle-dots", codigo_pedido(x.l.numero) + " aguarda sua resposta",
                    true, ag, "aguardando");
  return pedido_ok(x, x.l.id);
}

Resposta recusar(Acao& x, const std::string& motivo) {
  Banco& b = x.b;
  const int64_t ag = x.agora;
  // The reason is stored as given.
  b.executar("UPDATE pedidos SET status = 'cancelado', motivo = ?, encerrado_em = ?, atualizado_em = ? WHERE id = ?",
             motivo, ag, ag, x.l.id);
  registrar_historico(b, x.l.id, "recusado", x.eu.pessoa.id, {{"motivo", motivo}}, ag);
  estado_task(b, x.l, "canceled", ag);
  avisar_quem_pediu(b, x.l, x.eu.pessoa.id, "ph-x-circle", codigo_pedido(x.l.numero) + " foi recusado: " + motivo, true,
                    ag);
  return pedido_ok(x, x.l.id);
}

// The suggestion must belong to this request and still be "aberta", or the call gives 409. Its new
// state is written before anything is applied.
Resposta decidir_sugestao(Acao& x, const std::string& id, const std::string& estado_novo) {
  Banco& b = x.b;
  auto q = b.sql("SELECT conteudo, estado FROM sugestoes_ia WHERE id = ? AND pedido_id = ?");
  q.com(id, x.l.id);
  if (!q.passo()) return falha(404, "NOT_FOUND", "Sugestão não encontrada.");
  if (q.texto(1) != "aberta") return falha(409, "CONFLICT", d::kMensagemConflito);
  const auto s = ler_json(q.texto(0), json::object());
  b.executar("UPDATE sugestoes_ia SET estado = ?, decidido_em = ? WHERE id = ?", estado_novo, x.agora, id);
  if (estado_novo == "descartada") {
    registrar_historico(b, x.l.id, "ia_descartada", x.eu.pessoa.id, {}, x.agora);
    return pedido_ok(x, x.l.id);
  }
  registrar_historico(b, x.l.id, "ia_aplicada", x.eu.pessoa.id, {}, x.agora);
  // A duplicate suggestion turns into a merge and ends there. Otherwise the path difference and
  // then the level difference are applied, each only when it differs from the current value.
  if (s.contains("duplicata") && s["duplicata"].is_object())
    return mesclar_em(x, s["duplicata"].value("numero", ""), true);
  const auto dif = s.value("diferencas", json::object());
  if (dif.contains("caminho")) {
    const std::string slug = dif["caminho"]["para"].value("slug", "");
    if (auto novo =
            b.um_inteiro("SELECT id FROM caminhos WHERE espaco_id = ? AND slug = ? AND ativo = 1", x.l.espaco_id, slug);
        novo && novo != x.l.caminho_id)
      mover_caminho(x, *novo);
  }
  if (dif.contains("nivel")) {
    const std::string nivel = dif["nivel"].value("para", "");
    if (d::nivelValido(nivel) && nivel != x.l.nivel) mudar_nivel(x, nivel);
  }
  return pedido_ok(x, x.l.id);
}

}  // namespace servico::pedidos
