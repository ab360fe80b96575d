/*
 * Builds one page of a request list for a person. Overdue requests are closed first. The scope is
 * then checked, along with the person's right to it. The rows come from the same board the
 * counters select for that scope and tab in the workspace in view. The queue's filters run only
 * for `fila`, and they test the serialized record `j` rather than the row, so they compare slugs
 * and sector names as `registro` writes them. The items are then sorted and cut to `page_size`,
 * with the total counted before the cut.
 */
#include "dominio/listas.hpp"

#include <algorithm>
#include <vector>

#include "dominio/contagens.hpp"

namespace servico::pedidos {

Resposta listar(Banco& b, const Pessoa& pessoa, const Espaco& em_vista, const FiltrosLista& f, int64_t agora) {
  // This runs before anything is read, so the counters and records below see the requests it
  // closes.
  encerrar_vencidos(b, agora);
  const std::string& escopo = f.escopo;
  const std::string& aba = f.aba;
  const int page = f.page_size;
  Eu eu = Eu::de(b, pessoa);
  contagens::Conjunto conjunto;
  // `conjuntoDaLista` turns the scope and tab into the counter set; an unknown pair is refused
  // with 400 before any permission check.
  if (!contagens::conjuntoDaLista(escopo, aba, conjunto)) return falha(400, "VALIDATION_ERROR", "Escopo desconhecido.");
  if (escopo == "setor" && eu.setores_geridos.empty())
    return falha(403, "FORBIDDEN", "Só quem gere um setor vê os pedidos do setor.");
  if (escopo == "fila" && !eu.equipe_de(em_vista.id))
    return falha(403, "FORBIDDEN", "Só a equipe do espaço vê a fila.");
  std::map<int64_t, Ambiente> amb;
  Leitura r{b, eu, amb, agora, {}};
  struct Item {
    json j;
    double score;
    int64_t criado, numero;
  };
  std::vector<Item> itens;
  const auto &f_caminho = f.caminho, &f_setor = f.setor, &f_tipo = f.tipo, &f_sla = f.sla, &f_idade = f.idade;
  // The list is the set its counters count (contagens), in the workspace in view.
  const auto quadro = contagens::ler(b, eu, em_vista.id, amb, agora);
  for (const auto* it : contagens::selecionar(quadro, conjunto)) {
    const Linha& l = it->l;
    json j = registro(r, l, false);
    if (escopo == "fila") {
      if (f_caminho && !f_caminho->empty() && !(j["caminho"].is_object() && j["caminho"]["slug"] == *f_caminho))
        continue;
      if (f_setor && !f_setor->empty() && !(j["solicitante"].is_object() && j["solicitante"]["setor"] == *f_setor))
        continue;
      if (f_tipo && !f_tipo->empty() && !(j["tipo"].is_object() && j["tipo"]["slug"] == *f_tipo)) continue;
      if (f_sla && !f_sla->empty()) {
        const Ambiente& a = ambiente(b, l.espaco_id, amb);
        const bool tem = j["sla"].is_object();
        const bool late = tem && j["sla"]["estourado"].get<bool>();
        // `consumo` is a fraction, compared to a percentage: 0.85 gives 85, which is above an
        // `alertaPct` of 80, so the item is at risk. A late item is never counted as at risk. All
        // three `sla` values need an `sla` object, so items without one drop out under any of
        // them, while an unrecognised value filters nothing.
        const bool risk = tem && !late && j["sla"]["consumo"].get<double>() * 100.0 > a.sla.alertaPct;
        if ((*f_sla == "late" && !late) || (*f_sla == "risk" && !risk) || (*f_sla == "ok" && (!tem || late || risk)))
          continue;
      }
      if (f_idade && !f_idade->empty()) {
        // Age is in business days: `h` keeps under 1, `d` keeps 1 to 3 inclusive, and `w` keeps
        // over 3. An item 2.5 days old passes only `d`. Any other value keeps everything.
        const double dias = ambiente(b, l.espaco_id, amb).cal.diasUteis(l.criado_em, agora);
        if ((*f_idade == "h" && dias >= 1) || (*f_idade == "d" && (dias < 1 || dias > 3)) ||
            (*f_idade == "w" && dias <= 3))
          continue;
      }
    }
    // Items are kept after filtering, so `total` below counts what passed the filters, not what
    // was selected.
    itens.push_back({j, j["score"]["total"].get<double>(), l.criado_em, l.numero});
  }
  // Any `ordem` other than "score" sorts newest first.
  const std::string ordem = f.ordem.value_or(escopo == "fila" ? "score" : "recentes");
  std::stable_sort(itens.begin(), itens.end(), [&](const Item& x, const Item& y) {
    if (ordem == "score") return contagens::antesNaFila(x.score, x.numero, y.score, y.numero);
    // The newest is first, and on the same creation time the higher number comes first.
    if (x.criado != y.criado) return x.criado > y.criado;
    return x.numero > y.numero;
  });
  json lista = json::array();
  // A `page_size` of zero or less gives an empty list, while `total` still reports every item.
  for (size_t i = 0; i < itens.size() && static_cast<int>(i) < page; ++i) lista.push_back(itens[i].j);
  return ok({{"itens", lista}, {"total", itens.size()}, {"pageSize", page}});
}

}  // namespace servico::pedidos
