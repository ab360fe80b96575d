/*
 * Connects stored requests to the suggestion functions. `documentos` reads a workspace's requests
 * into `DocIa` records, with descriptions truncated to the model's length. The triage card, the
 * suggested reply and the form classification each build their inputs from the database and call
 * the `d::` functions. Triage and classification cards are stored through `guardar_sugestao`,
 * which writes the new id into the card itself. `ofereceu_seguir` later reads the latest
 * classification card back to check that an offer to follow was made.
 */
#include "dominio/modelo.hpp"

#include <algorithm>
#include <set>

#include "dominio/abertura.hpp"
#include "dominio/limites.hpp"
#include "dominio/sugestao.hpp"
#include "dominio/vocabulario.hpp"
#include "nucleo/util.hpp"

namespace servico::pedidos {

namespace {

std::vector<d::DocIa> documentos(Banco& b, int64_t espaco_id) {
  std::vector<d::DocIa> docs;
  // SQLite's `substr` counts characters in text, so this matches the `prefixo` cut used on the
  // request being triaged.
  auto q = b.sql(
      "SELECT p.numero, p.titulo, substr(p.descricao, 1, ?), t.slug, c.slug, c.nome, p.nivel, p.status, "
      "p.confidencial, "
      "p.mesclado_em_id IS NOT NULL, p.solicitante_id FROM pedidos p JOIN tipos t ON t.id = p.tipo_id "
      "LEFT JOIN caminhos c ON c.id = p.caminho_id WHERE p.espaco_id = ? ORDER BY p.numero");
  q.com(static_cast<int64_t>(d::kDescricaoModeloCaracteres), espaco_id);
  while (q.passo()) {
    d::DocIa doc;
    doc.numero = codigo_pedido(q.inteiro(0));
    doc.titulo = q.texto(1);
    doc.descricao = q.texto(2);
    doc.tipoSlug = q.texto(3);
    doc.caminhoSlug = q.texto_opc(4).value_or("");
    doc.caminhoNome = q.texto_opc(5).value_or("");
    doc.nivel = q.texto_opc(6).value_or("");
    doc.status = q.texto(7);
    doc.confidencial = q.inteiro(8) != 0;
    doc.duplicata = q.inteiro(9) != 0;
    docs.push_back(doc);
  }
  return docs;
}

std::string guardar_sugestao(Banco& b, int64_t pessoa, std::optional<int64_t> pedido, int64_t espaco,
                             const std::string& origem, json& conteudo, int64_t agora) {
  // The id is written into `conteudo` before it is stored, so the stored JSON and the card
  // returned to the caller carry the same id.
  const std::string id = "sug-" + aleatorio_hex(8);
  conteudo["sugestaoId"] = id;
  b.executar(
      "INSERT INTO sugestoes_ia (id, pessoa_id, pedido_id, espaco_id, origem, conteudo, criado_em) "
      "VALUES (?, ?, ?, ?, ?, ?, ?)",
      id, pessoa, pedido, espaco, origem, conteudo.dump(), agora);
  return id;
}

}  // namespace

Resposta sugestao_de_triagem(Acao& x) {
  d::RegrasFluxo rf;
  rf.ajusteAteAceite = x.a().prioridade.ajusteAteAceite;
  // Without the `aplicar_ia` permission under the flow rules, the answer is null rather than an
  // error.
  if (!d::verificar(x.e, x.v, "aplicar_ia", rf)) return ok(nullptr);
  Banco& b = x.b;
  std::optional<std::string> guardada;
  {
    auto q = b.sql(
        "SELECT conteudo, estado FROM sugestoes_ia WHERE pedido_id = ? AND origem = 'triagem' "
        "ORDER BY criado_em DESC, rowid DESC LIMIT 1");
    q.com(x.l.id);
    if (q.passo()) {
      if (q.texto(1) != "aberta") return ok(nullptr);  // decided once: not offered again
      guardada = q.texto(0);
    }
  }
  d::DocIa eu_doc;
  eu_doc.numero = codigo_pedido(x.l.numero);
  eu_doc.titulo = x.l.titulo;
  eu_doc.descricao = d::prefixo(x.l.descricao, d::kDescricaoModeloCaracteres);
  eu_doc.nivel = x.l.nivel;
  eu_doc.status = x.l.status;
  eu_doc.confidencial = x.l.confidencial;
  if (auto t = b.sql("SELECT slug FROM tipos WHERE id = ?"); (t.com(x.l.tipo_id), t.passo()))
    eu_doc.tipoSlug = t.texto(0);
  // The matrix level is set only when an impact is recorded.
  if (!x.l.impacto.empty()) eu_doc.nivelMatriz = x.a().prioridade.nivel(x.l.impacto, x.l.urgencia);
  if (x.l.caminho_id)
    if (auto s = b.sql("SELECT slug FROM caminhos WHERE id = ?"); (s.com(*x.l.caminho_id), s.passo()))
      eu_doc.caminhoSlug = s.texto(0);
  std::vector<d::CaminhoIa> caminhos;
  {
    auto q = b.sql("SELECT slug, nome FROM caminhos WHERE espaco_id = ? AND ativo = 1 ORDER BY ordem");
    q.com(x.l.espaco_id);
    while (q.passo()) caminhos.push_back({q.texto(0), q.texto(1)});
  }
  const auto ajustes = d::AjustesIa::deJson(x.a().config.value("ia", json::object()));
  auto s = d::sugerirTriagem("", eu_doc, documentos(b, x.l.espaco_id), caminhos, ajustes);
  // The settings of now decide whether anything is offered; an open one keeps its id.
  if (s.is_null()) return ok(nullptr);
  if (guardada) {
    // Cards are compared without their ids. An identical suggestion returns the stored card with
    // its id and adds no row. A different one marks the old card `substituida`, and then a new
    // card is stored.
    auto antes = ler_json(*guardada, json::object());
    const std::string id = antes.value("sugestaoId", "");
    antes.erase("sugestaoId");
    auto agora = s;
    agora.erase("sugestaoId");
    if (antes == agora) return ok(ler_json(*guardada));
    // The model now says something else (its settings changed): the old card gives way.
    b.executar("UPDATE sugestoes_ia SET estado = 'substituida', decidido_em = ? WHERE id = ?", x.agora, id);
  }
  guardar_sugestao(b, x.eu.pessoa.id, x.l.id, x.l.espaco_id, "triagem", s, x.agora);
  return ok(s);
}

Resposta resposta_sugerida(Acao& x) {
  // An empty role in the space means the person is not on its team.
  if (x.v.papel.empty()) return falha(403, "FORBIDDEN", "Só a equipe do espaço recebe sugestões de resposta.");
  std::vector<d::MensagemIa> msgs;
  auto q = x.b.sql(
      "SELECT m.corpo, EXISTS (SELECT 1 FROM membros WHERE pessoa_id = m.autor_id AND espaco_id = ?) "
      "FROM pedido_mensagens m WHERE m.pedido_id = ? AND m.visibilidade = 'publica' ORDER BY m.criado_em, m.id");
  q.com(x.l.espaco_id, x.l.id);
  while (q.passo()) msgs.push_back({q.inteiro(1) != 0, q.texto(0)});
  auto p = pessoa_por_id(x.b, x.l.solicitante_id);
  // The requester's name is empty when the person is not found.
  return ok({{"texto", d::respostaSugerida(x.l.status, p ? p->nome : "", msgs)}});
}

// ---- the decision model on the new-request form ----

Resposta classificar(Banco& b, const Pessoa& pessoa, const std::optional<Espaco>& espaco, int64_t agora,
                     const std::string& titulo_enviado, const std::string& descricao_enviada, const std::string& tipo) {
  encerrar_vencidos(b, agora);
  if (!espaco) return falha(404, "NOT_FOUND", "Espaço não encontrado.");
  const Espaco& esp = *espaco;
  // 720 bytes is four bytes for each of the 180 title characters.
  const std::string titulo = titulo_enviado.substr(0, 720);
  const std::string descricao = d::prefixo(descricao_enviada, d::kDescricaoModeloCaracteres);
  // The model only offers types the person may open.
  std::vector<d::TipoIa> tipos;
  {
    const Eu eu = Eu::de(b, pessoa);
    auto q = b.sql(
        "SELECT slug, nome, descricao, icone, quem_pode_abrir, setores_permitidos FROM tipos "
        "WHERE espaco_id = ? AND ativo = 1 ORDER BY ordem");
    q.com(esp.id);
    while (q.passo())
      if (pode_abrir_tipo(eu, esp.id, q.texto(4), q.texto(5)))
        tipos.push_back({q.texto(0), q.texto(1), q.texto(2), q.texto(3), {}});
  }
  // Only requests the person does not already take part in are offered to follow.
  std::set<std::string> participa;
  {
    auto q = b.sql(
        "SELECT p.numero FROM pedidos p WHERE p.espaco_id = ?1 AND (p.solicitante_id = ?2 OR "
        "EXISTS (SELECT 1 FROM pedido_seguidores s WHERE s.pedido_id = p.id AND s.pessoa_id = ?2) OR "
        "EXISTS (SELECT 1 FROM pedidos m WHERE m.mesclado_em_id = p.id AND m.solicitante_id = ?2))");
    q.com(esp.id, pessoa.id);
    while (q.passo()) participa.insert(codigo_pedido(q.inteiro(0)));
  }
  std::vector<d::DocIa> docs = documentos(b, esp.id);
  for (auto& doc : docs)
    if (participa.count(doc.numero)) doc.confidencial = true;
  std::map<int64_t, Ambiente> amb;
  const auto ajustes = d::AjustesIa::deJson(ambiente(b, esp.id, amb).config.value("ia", json::object()));
  auto s = d::classificarTexto("", titulo, descricao, tipo, tipos, docs, ajustes);
  // Every classification is stored without a request id, because the request does not exist yet;
  // `ofereceu_seguir` reads the latest one.
  guardar_sugestao(b, pessoa.id, std::nullopt, esp.id, "classificar", s, agora);
  return ok(s);
}

bool ofereceu_seguir(Banco& b, int64_t pessoa_id, const std::string& numero, int64_t agora) {
  constexpr int64_t kValidadeSeg = 3600;
  auto q = b.sql(
      "SELECT conteudo, estado FROM sugestoes_ia WHERE pessoa_id = ? AND origem = 'classificar' AND criado_em >= ? "
      "ORDER BY criado_em DESC, rowid DESC LIMIT 1");
  q.com(pessoa_id, agora - kValidadeSeg);
  // Only the most recent classification within the hour counts, so a later draft replaces an
  // earlier offer. A card that is no longer open gives false.
  if (!q.passo() || q.texto(1) != "aberta") return false;
  const json acao = ler_json(q.texto(0), json::object()).value("acao", json::object());
  // A missing or non-object `acao` gives false.
  return acao.is_object() && acao.value("tipo", "") == "acompanhar" && acao.value("numero", "") == numero;
}

}  // namespace servico::pedidos
