/*
 * Builds one viewer's snapshot of a workspace's requests and answers set membership over it, so
 * every count and every list comes from the same predicate. `ler` reads each request of the
 * workspace in number order, loads its extras, and pairs it with its computed figures and the
 * viewer's view. `pertence` decides membership for one set, and `selecionar` and `contar` both run
 * it over the snapshot. The snapshot stores the addresses of `eu` and of the environment
 * `pedidos::ambiente` returns, so those must stay alive while it is used.
 */
#include "dominio/contagens.hpp"

#include <algorithm>

namespace servico::contagens {

Quadro ler(Banco& b, const pedidos::Eu& eu, int64_t espaco_id, std::map<int64_t, pedidos::Ambiente>& amb,
           int64_t agora) {
  Quadro q;
  q.eu = &eu;
  q.espaco = espaco_id;
  q.agora = agora;
  q.a = &pedidos::ambiente(b, espaco_id, amb);
  std::vector<pedidos::Linha> ls;
  auto c =
      b.sql(std::string("SELECT ") + pedidos::kColunas + " FROM pedidos p WHERE p.espaco_id = ? ORDER BY p.numero");
  c.com(espaco_id);
  while (c.passo()) ls.push_back(pedidos::ler_linha(c));
  // Extras and calculations run only after every row has been read, so their own queries start
  // once the listing cursor is finished.
  for (auto& l : ls) {
    pedidos::carregar_extras(b, l);
    Item i{l, pedidos::calcular(b, l, *q.a, agora), eu.visao(l)};
    q.itens.push_back(std::move(i));
  }
  return q;
}

namespace {
bool aberto(const std::string& s) { return s == "aprovacao" || d::statusAtivo(s); }
}  // namespace

bool pertence(const Quadro& q, const Item& i, Conjunto c) {
  const std::string& s = i.l.status;
  // Unlike `aberto`, this leaves out aprovacao and any request merged into another, so duplicates
  // never reach the queue sets.
  const bool ativo = d::statusAtivo(s) && !i.l.mesclado_em_id;
  switch (c) {
    case Conjunto::Meus:
      return d::quemPediu(i.calc.estado, i.v);
    case Conjunto::MeusAbertos:
      // The narrower sets reuse their base set by recursion, so a change to Meus or Setor carries
      // over to its open and resolved variants.
      return aberto(s) && pertence(q, i, Conjunto::Meus);
    case Conjunto::MeusResolvidos:
      return (s == "resolvido" || s == "encerrado") && pertence(q, i, Conjunto::Meus);
    case Conjunto::Setor:
      return i.v.gestorDoSetor && !i.l.confidencial && d::podeVer(i.calc.estado, i.v);
    case Conjunto::SetorAbertos:
      return aberto(s) && pertence(q, i, Conjunto::Setor);
    case Conjunto::Aprovacoes:
      // Membership is whatever `verificar` allows for "aprovar"; that rule's checks don't read the
      // flow rules, so the default ones passed here change nothing.
      return s == "aprovacao" && static_cast<bool>(d::verificar(i.calc.estado, i.v, "aprovar"));
    case Conjunto::Ativos:
      return ativo;
    case Conjunto::Triagem:
      return ativo && s == "triagem";
    case Conjunto::PrazoEstourado:
      return ativo && i.calc.sla && i.calc.sla->estourado;
    case Conjunto::SemDono:
      // Business days use the workspace calendar: a request unassigned for exactly one business
      // day is not counted yet, one at two is.
      return ativo && !i.l.responsavel_id && q.a->cal.diasUteis(i.l.criado_em, q.agora) > 1;
    case Conjunto::Aguardando:
      return ativo && s == "aguardando";
  }
  return false;
}

std::vector<const Item*> selecionar(const Quadro& q, Conjunto c) {
  std::vector<const Item*> out;
  for (const auto& i : q.itens)
    if (pertence(q, i, c)) out.push_back(&i);
  return out;
}

int contar(const Quadro& q, Conjunto c) {
  return static_cast<int>(
      std::count_if(q.itens.begin(), q.itens.end(), [&](const Item& i) { return pertence(q, i, c); }));
}

// Any tab other than the named ones falls back to the open set, e.g. escopo "meus" with aba ""
// gives MeusAbertos; `c` is left untouched when false is returned.
bool conjuntoDaLista(const std::string& escopo, const std::string& aba, Conjunto& c) {
  if (escopo == "meus")
    c = aba == "resolvidos" ? Conjunto::MeusResolvidos : aba == "todos" ? Conjunto::Meus : Conjunto::MeusAbertos;
  else if (escopo == "setor")
    c = aba == "todos" ? Conjunto::Setor : Conjunto::SetorAbertos;
  else if (escopo == "aprovacoes")
    c = Conjunto::Aprovacoes;
  else if (escopo == "fila")
    c = Conjunto::Ativos;
  else
    return false;
  return true;
}

bool antesNaFila(double scoreA, int64_t numeroA, double scoreB, int64_t numeroB) {
  // Scores compare exactly; on a tie the lower number wins, e.g. two requests both at 3.0 numbered
  // 12 and 15 put 12 first.
  return scoreA != scoreB ? scoreA > scoreB : numeroA < numeroB;
}

}  // namespace servico::contagens
