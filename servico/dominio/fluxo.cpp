/*
 * Defines the request workflow: which statuses count as active or final, a table of actions each
 * with a who-rule (403) and a when-rule (409), and the texts the pages show. `verificar` finds an
 * action's rule, applies a few action-specific refusals with their own messages, then the who and
 * when checks. `acoes` runs it for every rule to list what a viewer may do, and `aplicar` moves an
 * EstadoPedido to its next status once the action was allowed. Mapping functions translate between
 * request statuses and task states, and the rest build labels, next-step text, the progress trail
 * and history sentences.
 */
#include "dominio/fluxo.hpp"

#include <algorithm>

#include "dominio/textos_pedido.hpp"

namespace servico::dominio {

const char* const kMensagemConflito = "Alguém mudou isso agora há pouco. Atualize e tente de novo.";

// Eight statuses: aprovacao before the four active ones, the three final ones last.
const std::vector<std::string>& statusEmOrdem() {
  static const std::vector<std::string> s = {"aprovacao",  "triagem",   "fila",      "atendimento",
                                             "aguardando", "resolvido", "encerrado", "cancelado"};
  return s;
}

// aprovacao is neither active nor final; it only counts as open through `aberto`.
bool statusAtivo(const std::string& s) {
  return s == "triagem" || s == "fila" || s == "atendimento" || s == "aguardando";
}
bool statusFinal(const std::string& s) { return s == "resolvido" || s == "encerrado" || s == "cancelado"; }
// Sector managers and approvers are not team; only these three roles are.
bool ehEquipe(const std::string& p) { return p == "admin" || p == "triador" || p == "atendente"; }

namespace {

bool naLista(const std::vector<std::int64_t>& l, std::int64_t id) {
  return std::find(l.begin(), l.end(), id) != l.end();
}
bool triador(const Visao& v) { return v.papel == "admin" || v.papel == "triador"; }
bool em(const std::string& s, std::initializer_list<const char*> l) {
  for (const char* x : l)
    if (s == x) return true;
  return false;
}
// Open means aprovacao plus the active statuses; cancel, follow, reply and internal notes use it.
bool aberto(const std::string& s) { return s == "aprovacao" || statusAtivo(s); }

// Who may ever do it (403 otherwise) and when it is possible (409 otherwise).
struct Regra {
  const char* acao;
  // Null only for "seguir", which `verificar` handles on its own branch and so never calls through
  // this pointer.
  bool (*quem)(const EstadoPedido&, const Visao&);
  bool (*quando)(const EstadoPedido&, const RegrasFluxo&);
  const char* negado;
};

// Nobody decides a request they opened: it waits for another manager of the
// sector, an approver of the type or an admin of the space.
bool decide(const EstadoPedido& p, const Visao& v) {
  // Even a sector manager or admin who opened the request is refused here.
  return (v.gestorDoSetor || v.aprovador || v.papel == "admin") && v.pessoaId != p.solicitanteId;
}
bool tria(const EstadoPedido&, const Visao& v) { return triador(v); }
bool equipe(const EstadoPedido&, const Visao& v) { return ehEquipe(v.papel); }
bool equipeInterna(const EstadoPedido& p, const Visao& v) { return ehEquipe(v.papel) && p.interno; }
bool pediu(const EstadoPedido& p, const Visao& v) { return quemPediu(p, v); }
bool abriu(const EstadoPedido& p, const Visao& v) { return v.pessoaId == p.solicitanteId; }
// Replying is open to the asking side (opener or follower) and to any team role.
bool participa(const EstadoPedido& p, const Visao& v) { return quemPediu(p, v) || ehEquipe(v.papel); }

// Built once; its order is the order `acoes` lists the allowed actions in.
const std::vector<Regra>& regras() {
  static const std::vector<Regra> r = {
      {"aprovar", decide, [](const EstadoPedido& p, const RegrasFluxo&) { return p.status == "aprovacao"; },
       "Só o gestor do setor ou um aprovador decide este pedido."},
      {"negar", decide, [](const EstadoPedido& p, const RegrasFluxo&) { return p.status == "aprovacao"; },
       "Só o gestor do setor ou um aprovador decide este pedido."},
      {"aceitar", tria, [](const EstadoPedido& p, const RegrasFluxo&) { return p.status == "triagem" && !p.duplicata; },
       "Só a triagem do espaço aceita pedidos."},
      {"redirecionar", tria,
       [](const EstadoPedido& p, const RegrasFluxo&) {
         return em(p.status, {"triagem", "fila", "aguardando"}) && !p.duplicata;
       },
       "Só a triagem do espaço redireciona pedidos."},
      {"prioridade", tria,
       [](const EstadoPedido& p, const RegrasFluxo& r) {
         // Priority adjusts only while the workspace allows it and the request is still in triagem
         // and not yet accepted; a reopened request, with `aceito` cleared, qualifies again.
         return r.ajusteAteAceite && p.status == "triagem" && !p.aceito && !p.duplicata;
       },
       "Só a triagem do espaço ajusta a prioridade de entrada."},
      {"mesclar", tria,
       [](const EstadoPedido& p, const RegrasFluxo&) {
         // Confidential requests and ones already marked duplicate are never merged.
         return statusAtivo(p.status) && !p.confidencial && !p.duplicata;
       },
       "Só a triagem do espaço mescla pedidos."},
      {"pedir_info", equipe,
       [](const EstadoPedido& p, const RegrasFluxo&) {
         return em(p.status, {"triagem", "fila", "atendimento"}) && !p.duplicata;
       },
       "Só a equipe do espaço pede informação a quem pediu."},
      {"recusar", tria,
       [](const EstadoPedido& p, const RegrasFluxo&) {
         return em(p.status, {"triagem", "fila", "aguardando"}) && !p.duplicata;
       },
       "Só a triagem do espaço recusa pedidos."},
      {"aplicar_ia", tria,
       [](const EstadoPedido& p, const RegrasFluxo&) { return p.status == "triagem" && !p.duplicata; },
       "Só a triagem do espaço aplica sugestões."},
      {"assumir", equipeInterna,
       [](const EstadoPedido& p, const RegrasFluxo&) { return p.status == "fila" && !p.duplicata; },
       "Só a equipe de um espaço com fila interna assume pedidos aqui."},
      {"resolver", equipeInterna, [](const EstadoPedido& p, const RegrasFluxo&) { return p.status == "atendimento"; },
       "Só a equipe de um espaço com fila interna resolve pedidos aqui."},
      {"confirmar", pediu, [](const EstadoPedido& p, const RegrasFluxo&) { return p.status == "resolvido"; },
       "Só quem pediu confirma a solução."},
      {"reabrir", pediu,
       [](const EstadoPedido& p, const RegrasFluxo& r) {
         // A resolved request always reopens; a closed one only where the workspace allows it.
         return p.status == "resolvido" || (p.status == "encerrado" && r.permiteReabrir);
       },
       "Só quem pediu reabre o pedido."},
      {"cancelar", abriu, [](const EstadoPedido& p, const RegrasFluxo&) { return aberto(p.status); },
       "Só quem abriu o pedido pode cancelá-lo."},
      {"seguir", nullptr, [](const EstadoPedido& p, const RegrasFluxo&) { return aberto(p.status) && !p.duplicata; },
       "Você não pode acompanhar este pedido."},
      {"responder", participa,
       [](const EstadoPedido& p, const RegrasFluxo&) { return aberto(p.status) || p.status == "resolvido"; },
       "Só quem pediu e a equipe do espaço conversam neste pedido."},
      {"nota_interna", equipe,
       [](const EstadoPedido& p, const RegrasFluxo&) { return aberto(p.status) || p.status == "resolvido"; },
       "Notas internas são só da equipe do espaço."},
  };
  return r;
}

// Linear lookup by name; an unknown action gives null, which `verificar` turns into 400.
const Regra* regraDe(const std::string& acao) {
  for (const auto& r : regras())
    if (acao == r.acao) return &r;
  return nullptr;
}

}  // namespace

bool quemPediu(const EstadoPedido& p, const Visao& v) {
  // Person id 0 never counts as the asking side, even against a request whose requester or
  // followers hold 0.
  return v.pessoaId != 0 && (v.pessoaId == p.solicitanteId || naLista(p.extras, v.pessoaId));
}

// Order matters: team comes first, then the asking side, and only then does confidentiality cut
// off managers and approvers, so a confidential request seen by its sector manager gives "" and
// stays hidden.
std::string relacao(const EstadoPedido& p, const Visao& v) {
  if (ehEquipe(v.papel)) return "equipe";
  if (quemPediu(p, v)) return "solicitante";
  if (p.confidencial) return "";  // only the asking side and the team see it
  if (v.gestorDoSetor) return "gestor";
  if (v.aprovador) return "aprovador";
  return "";
}

bool podeVer(const EstadoPedido& p, const Visao& v) { return !relacao(p, v).empty(); }

Veredito verificar(const EstadoPedido& p, const Visao& v, const std::string& acao, const RegrasFluxo& rf,
                   bool seguirViaIa) {
  const Regra* r = regraDe(acao);
  if (!r) return {400, "Ação desconhecida."};
  // A follow request is refused for people already on the asking side and for the team; others
  // must see the request, unless it arrives through the AI path and is not confidential. It then
  // still goes through the when-rule below.
  if (acao == "seguir") {
    if (quemPediu(p, v)) return {403, "Você já acompanha este pedido."};
    if (ehEquipe(v.papel)) return {403, "A equipe do espaço já vê este pedido."};
    if (!podeVer(p, v) && !(seguirViaIa && !p.confidencial)) return {403, "Você não pode acompanhar este pedido."};
  } else if ((acao == "aprovar" || acao == "negar") && v.pessoaId == p.solicitanteId) {
    return {403, "Quem abriu o pedido não decide a aprovação dele."};
  } else if (acao == "prioridade" && triador(v) && !rf.ajusteAteAceite) {
    return {403, "Neste espaço a prioridade de entrada não é ajustada na triagem."};
  } else if (acao == "reabrir" && quemPediu(p, v) && p.status == "encerrado" && !rf.permiteReabrir) {
    return {409, "Neste espaço pedidos encerrados não são reabertos. Abra um pedido novo."};
  } else if (!r->quem(p, v)) {
    // Team members in a workspace without an internal queue learn that state arrives from the
    // task; everyone else gets the rule's message.
    if ((acao == "assumir" || acao == "resolver") && ehEquipe(v.papel) && !p.interno)
      return {403, "Neste espaço o trabalho acontece na task do Cirrano; o estado chega por webhook."};
    return {403, r->negado};
  }
  // The person may act but the request's state doesn't allow it now, e.g. "aceitar" on a request
  // already in fila.
  if (!r->quando(p, rf)) return {409, kMensagemConflito};
  return {};
}

std::vector<std::string> acoes(const EstadoPedido& p, const Visao& v, const RegrasFluxo& rf) {
  std::vector<std::string> out;
  // Nothing is offered on a request the viewer can't see.
  if (!podeVer(p, v)) return out;
  for (const auto& r : regras())
    if (verificar(p, v, r.acao, rf)) out.emplace_back(r.acao);
  return out;
}

// Does no checks: callers run `verificar` first. Actions not handled here (redirecionar,
// prioridade, aplicar_ia, nota_interna) leave the state as it was.
void aplicar(EstadoPedido& p, const Visao& v, const std::string& acao) {
  if (acao == "aprovar") {
    p.status = "triagem";
  } else if (acao == "negar" || acao == "recusar" || acao == "cancelar") {
    p.status = "cancelado";
  } else if (acao == "aceitar") {
    p.status = "fila";
    p.aceito = true;
  } else if (acao == "pedir_info") {
    // Stores the status to return to when the asking side replies.
    p.statusAntesDaPausa = p.status;
    p.status = "aguardando";
  } else if (acao == "responder") {
    // Only a reply from the asking side resumes the request; a team reply leaves it waiting. With
    // no stored status it returns to triagem.
    if (p.status == "aguardando" && quemPediu(p, v)) {
      p.status = p.statusAntesDaPausa.empty() ? "triagem" : p.statusAntesDaPausa;
      p.statusAntesDaPausa.clear();
    }
  } else if (acao == "assumir") {
    p.status = "atendimento";
    p.responsavelId = v.pessoaId;
  } else if (acao == "resolver") {
    p.status = "resolvido";
  } else if (acao == "confirmar") {
    p.status = "encerrado";
  } else if (acao == "reabrir") {
    // Reopening restarts at triagem and clears acceptance and assignee, so it must be accepted and
    // taken again.
    p.status = "triagem";
    p.aceito = false;
    p.responsavelId.reset();
  } else if (acao == "seguir") {
    // Adds the follower once; the opener and existing followers are not added again.
    if (v.pessoaId != p.solicitanteId && !naLista(p.extras, v.pessoaId)) p.extras.push_back(v.pessoaId);
  } else if (acao == "mesclar") {
    // Merging only flags the duplicate; its status is kept, and the Ativos sets leave it out
    // through mesclado_em_id.
    p.duplicata = true;
  }
}

// Two task states map to fila; any other state gives nullopt.
std::optional<std::string> statusDaTask(const std::string& e) {
  if (e == "triage") return "triagem";
  if (e == "backlog" || e == "unstarted") return "fila";
  if (e == "started") return "atendimento";
  if (e == "completed") return "resolvido";
  if (e == "canceled") return "cancelado";
  return std::nullopt;
}

// Lossy in reverse: aguardando goes out as started and comes back as atendimento, encerrado as
// completed comes back as resolvido, and any unknown status maps to canceled.
std::string estadoTaskDoStatus(const std::string& s) {
  if (s == "triagem" || s == "aprovacao") return "triage";
  if (s == "fila") return "backlog";
  if (s == "atendimento" || s == "aguardando") return "started";
  if (s == "resolvido" || s == "encerrado") return "completed";
  return "canceled";
}

// Unknown states are shown as they came.
std::string nomeEstadoTask(const std::string& e) {
  if (e == "triage") return "Triagem";
  if (e == "backlog") return "Backlog";
  if (e == "unstarted") return "A fazer";
  if (e == "started") return "Em andamento";
  if (e == "completed") return "Concluída";
  if (e == "canceled") return "Cancelado";
  return e;
}

// `qp` is whether the viewer is on the asking side; triagem and any unknown status both read "Em
// triagem".
std::string statusRotulo(const std::string& s, bool qp) {
  if (s == "aprovacao") return "Em aprovação";
  if (s == "fila") return "Na fila";
  if (s == "atendimento") return "Em atendimento";
  if (s == "aguardando") return qp ? "Aguardando você" : "Aguardando solicitante";
  if (s == "resolvido") return "Resolvido";
  if (s == "encerrado") return "Encerrado";
  if (s == "cancelado") return "Cancelado";
  return "Em triagem";
}

std::string statusDica(const std::string& s) {
  if (s == "aprovacao") return "gestor do setor";
  if (s == "fila") return "posição visível";
  if (s == "atendimento") return "responsável visível";
  if (s == "aguardando") return "prazo pausado";
  if (s == "resolvido") return "fecha em 5 dias";
  if (s == "encerrado") return "pode reabrir";
  if (s == "cancelado") return "com motivo";
  return "o prazo começa";
}

std::string proximoPasso(const EstadoPedido& p, const ContextoTexto& c) {
  // The team key is preferred over the path name; with neither, the texts speak of the team in
  // general.
  const std::string time = !c.timeKey.empty() ? c.timeKey : c.caminhoNome;
  const std::string s = p.status;
  if (s == "aprovacao")
    return "Espera a aprovação do gestor do " + (c.setorNome.empty() ? std::string("setor") : c.setorNome) +
           ". O prazo começa depois da aprovação.";
  if (s == "triagem")
    return p.interno || time.empty() ? "A equipe avalia e aceita na fila."
                                     : "A triagem do time " + time + " avalia e aceita na fila.";
  if (s == "fila") {
    const std::string quem = p.interno || time.empty() ? "Alguém da equipe" : "Alguém do time " + time;
    // Position 2 gives "2º na fila. Alguém do time X assume quando chegar a vez."
    if (c.posicao) return std::to_string(*c.posicao) + "º na fila. " + quem + " assume quando chegar a vez.";
    return "Na fila. " + quem + " assume quando chegar a vez.";
  }
  if (s == "atendimento")
    return c.responsavelNome.empty() ? "Em atendimento." : primeiroNome(c.responsavelNome) + " está cuidando disso.";
  if (s == "aguardando") {
    if (c.quemPediu) return "O time precisa de uma resposta sua. O prazo fica pausado até lá.";
    return "Esperando a resposta de " + (c.solicitanteNome.empty() ? std::string("quem pediu") : c.solicitanteNome) +
           ". O prazo está pausado.";
  }
  if (s == "resolvido") {
    std::string t = c.quemPediu ? "Confirme se ficou resolvido." : "Esperando a confirmação de quem pediu.";
    // The closing date is added only when one is given.
    if (c.encerraEmDia) t += " Sem resposta, encerra sozinho em " + dataCurta(*c.encerraEmDia) + ".";
    return t;
  }
  if (s == "encerrado") return c.quemPediu ? "Encerrado. Se o problema voltar, dá para reabrir." : "Encerrado.";
  return "Cancelado. A conversa fica guardada.";
}

// Builds the progress trail: Aberto, Aprovação only when the request went through approval, then
// Triagem, Na fila, Em atendimento and Resolvido, each marked done or current.
json trilha(const EstadoPedido& p) {
  std::vector<std::pair<std::string, std::string>> passos;  // status, label
  passos.push_back({"", "Aberto"});
  if (p.passouPorAprovacao) passos.push_back({"aprovacao", "Aprovação"});
  passos.push_back({"triagem", "Triagem"});
  passos.push_back({"fila", "Na fila"});
  passos.push_back({"atendimento", "Em atendimento"});
  passos.push_back({"resolvido", "Resolvido"});
  std::string alvo = p.status;
  // A waiting request sits on the step it paused from, and a closed one on Resolvido.
  if (alvo == "aguardando") alvo = p.statusAntesDaPausa.empty() ? "triagem" : p.statusAntesDaPausa;
  if (alvo == "encerrado") alvo = "resolvido";
  // Statuses with no step, such as cancelado, keep index 0, so only Aberto is current and no step
  // is done.
  size_t atual = 0;
  for (size_t i = 0; i < passos.size(); ++i)
    if (passos[i].first == alvo) atual = i;
  json out = json::array();
  for (size_t i = 0; i < passos.size(); ++i) {
    // Closed requests mark their current step as done too. Example: aguardando paused from fila
    // without approval makes index 2 current, with Aberto and Triagem done.
    const bool feito = i < atual || (p.status == "encerrado" && i == atual);
    std::string rotulo = passos[i].second;
    if (i == atual && p.status == "aguardando") rotulo = "Aguardando você";
    if (i == atual && p.status == "encerrado") rotulo = "Encerrado";
    out.push_back({{"rotulo", rotulo}, {"feito", feito}, {"atual", i == atual}});
  }
  return out;
}

std::string textoPosicao(const std::string& status, std::optional<int> posicao, const std::string& responsavelNome,
                         const std::string& rotulo, const std::string& solicitanteNome) {
  // Without a position, a queued request falls back to its plain label.
  if (status == "fila" && posicao) return std::to_string(*posicao) + "º na fila";
  if (status == "atendimento" && !responsavelNome.empty()) return "com " + primeiroNome(responsavelNome);
  if (status == "aguardando")
    return rotulo == "Aguardando você" ? "aguardando você" : "aguardando " + primeiroNome(solicitanteNome);
  return statusRotulo(status, false);
}

// Unknown sync states all read as a failure with a retry.
std::string statusSyncTexto(const std::string& s, const std::string& code, const std::string& timeKey) {
  if (s == "ok")
    return "Sincronizado com " + (code.empty() ? std::string("o Cirrano") : code) +
           (timeKey.empty() ? "" : " · time " + timeKey);
  if (s == "pendente") return code.empty() ? "Criando a task no Cirrano…" : "Enviando a mudança ao Cirrano…";
  if (s == "conflito") return "A task mudou no Cirrano sem aviso · a equipe confere a diferença";
  if (s == "perdido") return "A task " + code + " foi apagada no Cirrano";
  if (s == "sem_tempo_real")
    return "Sincronizado com " + (code.empty() ? std::string("o Cirrano") : code) +
           " · sem tempo real (task fora de projeto)";
  return "A sincronização com o Cirrano falhou · nova tentativa em instantes";
}

// Builds a history entry as pieces, each marked bold or plain, from the event type, actor and
// data. `txt` yields "" for a missing key, a non-string value or non-object data, so absent
// details drop out or print empty.
json textoHistorico(const std::string& tipo, const std::string& ator, const json& d) {
  json t = json::array();
  auto n = [&](const std::string& s) { t.push_back({{"texto", s}, {"negrito", true}}); };
  auto c = [&](const std::string& s) { t.push_back({{"texto", s}, {"negrito", false}}); };
  auto txt = [&](const char* k) {
    return d.is_object() && d.contains(k) && d[k].is_string() ? d[k].get<std::string>() : "";
  };
  // Events without an actor are attributed to the system name.
  auto quem = [&] { n(ator.empty() ? "A Velunda" : ator); };
  auto motivo = [&] {
    if (!txt("motivo").empty()) c(": " + txt("motivo"));
  };
  if (tipo == "criado") {
    quem();
    c(" abriu o pedido");
    if (!txt("caminho").empty()) {
      c(" em ");
      n(txt("caminho"));
    }
  } else if (tipo == "aprovado") {
    quem();
    c(" aprovou o pedido");
  } else if (tipo == "negado") {
    quem();
    c(" negou o pedido");
    motivo();
  } else if (tipo == "aceito") {
    quem();
    c(" aceitou na fila");
    if (!txt("caminho").empty()) {
      c(" de ");
      n(txt("caminho"));
    }
  } else if (tipo == "redirecionado") {
    quem();
    c(" redirecionou para ");
    n(txt("para"));
  } else if (tipo == "prioridade") {
    quem();
    c(" ajustou a prioridade de entrada");
    if (!txt("de").empty()) {
      c(" de ");
      n(txt("de"));
    }
    c(" para ");
    n(txt("para"));
  } else if (tipo == "mesclado") {
    quem();
    c(" mesclou este pedido em ");
    n(txt("alvo"));
  } else if (tipo == "recebeu_mescla") {
    quem();
    c(" mesclou ");
    n(txt("origem"));
    c(" neste pedido");
  } else if (tipo == "pedido_info") {
    quem();
    c(" pediu informação a quem pediu · prazo pausado");
  } else if (tipo == "respondeu") {
    quem();
    c(" respondeu · o prazo voltou a correr");
  } else if (tipo == "recusado") {
    quem();
    c(" recusou o pedido");
    motivo();
  } else if (tipo == "assumido") {
    quem();
    c(" assumiu o pedido");
  } else if (tipo == "resolvido") {
    quem();
    c(" marcou como resolvido");
    if (!txt("nota").empty()) c(": " + txt("nota"));
  } else if (tipo == "confirmado") {
    quem();
    c(" confirmou a solução");
  } else if (tipo == "reaberto") {
    quem();
    c(" reabriu o pedido");
  } else if (tipo == "encerrado_auto") {
    c("Encerrado sozinho depois de 5 dias sem resposta");
  } else if (tipo == "cancelado") {
    quem();
    c(" cancelou o pedido");
    motivo();
  } else if (tipo == "seguiu") {
    quem();
    c(" passou a acompanhar o pedido");
  } else if (tipo == "task_criada") {
    c("Task ");
    n(txt("code"));
    c(" criada no Cirrano");
    if (!txt("time").empty()) {
      c(" · time ");
      n(txt("time"));
    }
  } else if (tipo == "task_estado") {
    c("A task ");
    n(txt("code"));
    c(" foi para ");
    n(txt("estado"));
  } else if (tipo == "task_responsavel") {
    c("A task ");
    n(txt("code"));
    c(" agora é de ");
    n(txt("responsavel"));
  } else if (tipo == "task_prioridade") {
    c("O Cirrano mudou a prioridade para ");
    n(txt("nivel"));
  } else if (tipo == "task_time") {
    c("A task ");
    n(txt("code"));
    c(" foi para o time ");
    n(txt("time"));
  } else if (tipo == "ia_aplicada") {
    quem();
    c(" aplicou a sugestão da IA");
  } else if (tipo == "ia_descartada") {
    quem();
    c(" descartou a sugestão da IA");
  } else if (tipo == "label") {
    c("Label ");
    n(txt("label"));
    c(txt("acao") == "removida" ? " removida da task" : " aplicada na task");
  } else {
    // Unknown types print the actor, if any, then the data's text or, failing that, the type
    // itself.
    if (!ator.empty()) {
      n(ator);
      c(" ");
    }
    c(txt("texto").empty() ? tipo : txt("texto"));
  }
  std::string texto;
  // The full text is the pieces joined with nothing between them, so spacing lives inside each
  // piece.
  for (const auto& x : t) texto += x["texto"].get<std::string>();
  return {{"texto", texto}, {"trechos", t}};
}

}  // namespace servico::dominio
