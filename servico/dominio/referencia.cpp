/*
 * Three read handlers for the pages. Each first closes expired requests with encerrar_vencidos, so
 * the data read afterwards is current, and then builds one JSON answer. filas refuses anyone
 * outside the workspace team. catalogo lists only the active types the person may open, together
 * with the two weight questions.
 */
#include "dominio/referencia.hpp"

#include "dominio/abertura.hpp"
#include "dominio/caminhos.hpp"
#include "dominio/configuracao.hpp"
#include "dominio/prioridade.hpp"

namespace servico::pedidos {

Resposta filas(Banco& b, const Pessoa& pessoa, const Espaco& esp, int64_t agora) {
  encerrar_vencidos(b, agora);
  Eu eu = Eu::de(b, pessoa);
  if (!eu.equipe_de(esp.id)) return falha(403, "FORBIDDEN", "Só a equipe do espaço vê as filas.");
  // Counts requests in the open statuses that were not merged into another; no row counts as 0.
  const int64_t total = b.um_inteiro(
                             "SELECT COUNT(*) FROM pedidos WHERE espaco_id = ? AND mesclado_em_id IS NULL AND "
                             "status IN ('triagem', 'fila', 'atendimento', 'aguardando')",
                             esp.id)
                            .value_or(0);
  return ok({{"caminhos", caminhos_json(b, esp.id, false)}, {"total", total}});
}

Resposta espaco(Banco& b, const Espaco& esp, int64_t agora) {
  encerrar_vencidos(b, agora);
  std::map<int64_t, Ambiente> amb;
  // The cache map stays alive for the whole function, alongside the reference that ambiente
  // returns.
  const Ambiente& a = ambiente(b, esp.id, amb);
  json niveis = json::array();
  // Always four entries, in level order. A workspace label overrides the default name, and hours
  // come from minutes, e.g. 960 / 60 = 16.
  for (const auto& n : {"P1", "P2", "P3", "P4"}) {
    const auto& nv = a.sla.nivel(n);
    niveis.push_back({{"nivel", n},
                      {"rotulo", a.rotulos_nivel.count(n) ? a.rotulos_nivel.at(n) : d::rotuloNivel(n)},
                      {"base", nv.base},
                      {"resolucaoHoras", static_cast<double>(nv.resolucaoMin) / 60.0}});
  }
  json labels = a.config.contains("labels") ? a.config["labels"] : json::array();
  return ok({{"slug", esp.slug},
             {"nome", esp.nome},
             {"destino", esp.destino},
             {"niveis", niveis},
             {"labels", labels},
             {"calendario", a.cal.json()},
             {"config", {{"sla", a.sla.json()}, {"prioridade", a.prioridade.json()}, {"score", a.score.json()}}}});
}

Resposta catalogo(Banco& b, const Pessoa& pessoa, const Espaco& esp, int64_t agora) {
  encerrar_vencidos(b, agora);
  Eu eu = Eu::de(b, pessoa);
  json tipos = json::array();
  // A non-empty reason stops the loop before its first step, so no type is listed and that reason
  // becomes the answer's motivo.
  const std::string sem_abrir = configuracao::motivo_sem_abrir(b, *configuracao::ler_espaco(b, esp.id), pessoa.id);
  auto q = b.sql(
      "SELECT slug, nome, descricao, icone, form_schema, exige_aprovacao, quem_pode_abrir, selo, texto, "
      "setores_permitidos FROM tipos WHERE espaco_id = ? AND ativo = 1 ORDER BY ordem, id");
  q.com(esp.id);
  while (sem_abrir.empty() && q.passo()) {
    // Columns 6 and 9 are quem_pode_abrir and setores_permitidos; a type the person may not open
    // is skipped.
    if (!pode_abrir_tipo(eu, esp.id, q.texto(6), q.texto(9))) continue;
    // A form schema that fails to parse, or has no array campos, yields no fields.
    auto schema = ler_json(q.texto(4), json::object());
    json campos = schema.contains("campos") && schema["campos"].is_array() ? schema["campos"] : json::array();
    json t = {{"slug", q.texto(0)},
              {"nome", q.texto(1)},
              {"descricao", q.texto(2)},
              {"icone", q.texto(3)},
              {"campos", campos},
              {"placeholders",
               {{"titulo", "Resuma em uma frase"}, {"detalhes", "O que aconteceu, desde quando, quem mais é afetado"}}},
              {"ajudaDetalhes", q.texto_opc(8) ? json(*q.texto_opc(8)) : json(nullptr)},
              {"selos", {{"aprovacaoGestor", q.inteiro(5) != 0}}}};
    // The selo key (column 7) is added only when the column is not null.
    if (auto s = q.texto_opc(7)) t["selo"] = *s;
    tipos.push_back(t);
  }
  // Generic over either answer table, keeping the form's order.
  auto opcoes = [](const auto& tabela) {
    json out = json::array();
    for (const auto& r : tabela) out.push_back({{"valor", r.valor}, {"rotulo", r.rotulo}, {"ajuda", r.ajuda}});
    return out;
  };
  json perguntas = {{"impacto", {{"pergunta", "Quem é afetado?"}, {"opcoes", opcoes(d::kImpactos)}}},
                    {"urgencia", {{"pergunta", "O trabalho está parado?"}, {"opcoes", opcoes(d::kUrgencias)}}},
                    {"ajuda", nullptr}};
  // Opening is allowed only when at least one type passed the filter. Otherwise motivo gives the
  // workspace's reason or, when there is none, a generic text.
  const bool pode = !tipos.empty();
  return ok(
      {{"podeAbrir", pode},
       {"motivo", pode ? json(nullptr)
                       : json(sem_abrir.empty() ? "Nenhum tipo de pedido aberto para você neste espaço." : sem_abrir)},
       {"espaco", {{"slug", esp.slug}, {"nome", esp.nome}, {"destino", esp.destino}}},
       {"perguntas", perguntas},
       {"tipos", tipos}});
}

}  // namespace servico::pedidos
