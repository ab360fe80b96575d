/*
 * Delivers news about a request to people inside the service, and queues what would be sent
 * outside by the workspace's matrix. Each sender builds a list of person ids from the request row
 * or the membership tables, drops the actor, and hands each id to avisar. avisar uses the bell,
 * with optional mail, when the portal channel is on, and sends development mail directly when it
 * is off. avisar_gestores calls notificar directly and skips that check. The outside channel goes
 * through avisar_fora, with each person tagged by the role the matrix expects.
 */
#include "dominio/avisos.hpp"

#include <utility>
#include <vector>

#include "dominio/configuracao.hpp"
#include "dominio/notificacoes.hpp"
#include "dominio/vocabulario.hpp"

namespace servico::pedidos {

namespace {

// The portal's bell and feed: a channel the space may turn off (its mail still goes).
bool portal_ligado(Banco& b, int64_t espaco_id) {
  // Reads canais.portal from the current notificacoes section. A missing section or key leaves the
  // portal on.
  return configuracao::secao_atual(b, espaco_id, "notificacoes").value("canais", json::object()).value("portal", true);
}

// With the portal off, nothing goes out unless `email` is set, and a person whose id finds no row
// gets nothing.
void avisar(Banco& b, bool portal, int64_t pessoa, const Linha& l, const std::string& icone, const std::string& texto,
            bool email, int64_t agora) {
  if (portal) {
    notificar(b, pessoa, l.id, icone, texto, email, agora);
  } else if (email) {
    if (auto p = pessoa_por_id(b, pessoa))
      enviar_correio_dev(b, p->email, texto, texto_com_link(b, l.id, texto), agora);
  }
}

}  // namespace

void avisar_quem_pediu(Banco& b, const Linha& l, int64_t ator, const std::string& icone, const std::string& texto,
                       bool email, int64_t agora, const std::string& evento) {
  // The requester is appended after the followers, and the same list feeds both the bell loop and
  // the outside list, so the two reach the same asking side.
  std::vector<int64_t> gente = l.extras;
  gente.push_back(l.solicitante_id);
  const bool portal = portal_ligado(b, l.espaco_id);
  for (auto id : gente)
    if (id != ator) avisar(b, portal, id, l, icone, texto, email, agora);
  if (evento.empty()) return;
  std::vector<std::pair<int64_t, std::string>> fora;
  for (auto id : gente)
    if (id != ator) fora.emplace_back(id, "solicitante");
  // The person in charge is only on the outside list, tagged "atendente". The bell loop above
  // never reaches them unless they are also the requester or a follower.
  if (l.responsavel_id && *l.responsavel_id != ator) fora.emplace_back(*l.responsavel_id, "atendente");
  avisar_fora(b, l.espaco_id, l.id, evento, fora, texto, agora);
}

void avisar_equipe(Banco& b, const Linha& l, int64_t ator, const std::string& icone, const std::string& texto,
                   int64_t agora, bool so_triagem) {
  auto q = b.sql(so_triagem ? "SELECT pessoa_id FROM membros WHERE espaco_id = ? AND papel IN ('admin', 'triador')"
                            : "SELECT pessoa_id FROM membros WHERE espaco_id = ?");
  q.com(l.espaco_id);
  std::vector<int64_t> ids;
  while (q.passo()) ids.push_back(q.inteiro(0));
  const bool portal = portal_ligado(b, l.espaco_id);
  // The mail flag is always false here, so team members get only the bell, or nothing when the
  // space has turned the portal off.
  for (auto id : ids)
    if (id != ator) avisar(b, portal, id, l, icone, texto, false, agora);
}

void avisar_fora_criacao(Banco& b, const Linha& l, const std::string& status, int64_t agora) {
  std::vector<std::pair<int64_t, std::string>> gente = {{l.solicitante_id, "solicitante"}};
  if (l.setor_id) {
    auto g = b.sql("SELECT pessoa_id FROM setor_gestores WHERE setor_id = ?");
    g.com(*l.setor_id);
    while (g.passo()) gente.emplace_back(g.inteiro(0), "gestor");
  }
  const std::string cod = codigo_pedido(l.numero);
  avisar_fora(b, l.espaco_id, l.id, "aberto", gente, cod + " aberto: " + l.titulo, agora);
  // A request waiting for approval stops after "aberto". Any status other than "fila" is announced
  // as "triagem". Admins and triagers are tagged "triador", attendants "atendente", and other
  // roles are left out. The requester is listed again as "solicitante" for this second event.
  if (status == "aprovacao") return;
  const std::string evento = status == "fila" ? "fila" : "triagem";
  std::vector<std::pair<int64_t, std::string>> equipe = {{l.solicitante_id, "solicitante"}};
  auto q = b.sql("SELECT pessoa_id, papel FROM membros WHERE espaco_id = ?");
  q.com(l.espaco_id);
  while (q.passo()) {
    const std::string papel = q.texto(1);
    if (papel == "admin" || papel == "triador")
      equipe.emplace_back(q.inteiro(0), "triador");
    else if (papel == "atendente")
      equipe.emplace_back(q.inteiro(0), "atendente");
  }
  avisar_fora(b, l.espaco_id, l.id, evento, equipe,
              cod + (evento == "fila" ? " entrou na fila: " : " entrou na triagem: ") + l.titulo, agora);
}

// Nobody approves their own request: another manager of the sector decides
// it, or the space's admins when there is none.
void avisar_gestores(Banco& b, const Linha& l, int64_t agora) {
  // ?1 and ?2 are both bound from this call, so the requester is excluded even when they manage
  // the sector. The admin fallback also requires an active person. When both lists are empty,
  // nobody is told. These notices always ask for mail and do not consult the portal switch.
  auto g = b.sql("SELECT pessoa_id FROM setor_gestores WHERE setor_id = ?1 AND pessoa_id <> ?2");
  g.com(l.setor_id, l.solicitante_id);
  std::vector<int64_t> quem;
  while (g.passo()) quem.push_back(g.inteiro(0));
  if (quem.empty()) {
    auto a = b.sql(
        "SELECT m.pessoa_id FROM membros m JOIN pessoas p ON p.id = m.pessoa_id "
        "WHERE m.espaco_id = ?1 AND m.papel = 'admin' AND p.ativo = 1 AND m.pessoa_id <> ?2");
    a.com(l.espaco_id, l.solicitante_id);
    while (a.passo()) quem.push_back(a.inteiro(0));
  }
  for (auto pid : quem)
    notificar(b, pid, l.id, "ph-check-square", codigo_pedido(l.numero) + " aguarda sua aprovação", true, agora);
}

}  // namespace servico::pedidos
