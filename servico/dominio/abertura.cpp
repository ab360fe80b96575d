/*
 * Validates and opens a new request in a workspace, then routes it and announces it, all through
 * the one Banco handle. abrir runs a fixed sequence: it closes overdue requests, checks the
 * workspace's opening rules, checks the text fields and the answers for impact and urgency, and
 * finds the type and checks who may open it. It then builds the type's short form, asks d::rotear
 * for path, level and flags, and inserts the row. After that it writes the history line, the task
 * and the notices, and links the model's suggestion. espaco_escolhido and pode_abrir_tipo are the
 * checks that callers run before or inside that flow.
 */
#include "dominio/abertura.hpp"

#include <algorithm>

#include "dominio/avisos.hpp"
#include "dominio/caminhos.hpp"
#include "dominio/configuracao.hpp"
#include "dominio/historico.hpp"
#include "dominio/jsonlogic.hpp"
#include "dominio/limites.hpp"
#include "dominio/roteamento.hpp"
#include "dominio/textos_pedido.hpp"
#include "dominio/vinculo.hpp"
#include "dominio/vocabulario.hpp"
#include "nucleo/util.hpp"

namespace servico::pedidos {

namespace {

// Loads only the active rules, ordered by ordem and then by id, so routing sees them in that
// sequence. A NULL caminho_id becomes an empty string. NULL approval and auto-accept flags read as
// false. A condition or label column that ler_json cannot read falls back to an empty object or an
// empty array, and labels that are not strings are dropped.
std::vector<d::Regra> regras_do_espaco(Banco& b, int64_t espaco_id) {
  std::vector<d::Regra> rs;
  auto q = b.sql(
      "SELECT id, ordem, condicao, caminho_id, prioridade_minima, prioridade_maxima, labels, exige_aprovacao, "
      "aceite_automatico, fixa FROM regras WHERE espaco_id = ? AND ativa = 1 ORDER BY ordem, id");
  q.com(espaco_id);
  while (q.passo()) {
    d::Regra r;
    r.id = std::to_string(q.inteiro(0));
    r.ordem = static_cast<int>(q.inteiro(1));
    r.quando = d::condicaoJsonLogic(ler_json(q.texto(2), json::object()));
    r.caminhoId = q.inteiro_opc(3) ? std::to_string(*q.inteiro_opc(3)) : "";
    if (auto n = q.texto_opc(4)) r.prioridadeMinima = *n;
    if (auto n = q.texto_opc(5)) r.prioridadeMaxima = *n;
    for (const auto& l : ler_json(q.texto(6), json::array()))
      if (l.is_string()) r.labels.push_back(l.get<std::string>());
    if (q.inteiro_opc(7).value_or(0)) r.exigeAprovacao = true;
    if (q.inteiro_opc(8).value_or(0)) r.aceiteAutomatico = true;
    r.fixa = q.inteiro(9) != 0;
    rs.push_back(r);
  }
  return rs;
}

}  // namespace

std::optional<Espaco> espaco_escolhido(Banco& b, const std::string& slug, const Espaco& em_vista) {
  // An empty slug gives the workspace in view, but only when its id is nonzero, and nothing
  // otherwise. A non-empty slug is always looked up, whatever workspace is in view.
  if (slug.empty()) return em_vista.id ? std::optional<Espaco>(em_vista) : std::nullopt;
  return espaco_por_slug(b, slug);
}

// The workspace team passes first. "gestores" needs at least one managed sector. Any other value,
// including an empty one, lets everybody open the type. For "setores", a list [3, "7"] admits
// people of sector 3 or sector 7, because integers and their decimal strings both match.
bool pode_abrir_tipo(const Eu& eu, int64_t espaco_id, const std::string& quem, const std::string& setores) {
  if (eu.equipe_de(espaco_id)) return true;
  if (quem == "gestores") return !eu.setores_geridos.empty();
  if (quem == "setores") {
    if (!eu.pessoa.setor_id) return false;
    const auto lista = ler_json(setores, json::array());
    // If the sectors column parses to something other than an array, such as an object, the type
    // is denied.
    if (!lista.is_array()) return false;
    for (const auto& s : lista) {
      if (s.is_number_integer() && s.get<int64_t>() == *eu.pessoa.setor_id) return true;
      if (s.is_string() && s.get<std::string>() == std::to_string(*eu.pessoa.setor_id)) return true;
    }
    return false;
  }
  return true;
}

Resposta abrir(Banco& b, const Pessoa& pessoa, const std::optional<Espaco>& espaco, const Abertura& pedido,
               int64_t agora) {
  // Overdue requests are closed first, even when the call then fails with 404 or 403.
  encerrar_vencidos(b, agora);
  if (!espaco) return falha(404, "NOT_FOUND", "Espaço não encontrado.");
  const Espaco& esp = *espaco;
  const auto regras_espaco = configuracao::ler_espaco(b, esp.id);
  if (auto m = configuracao::motivo_sem_abrir(b, *regras_espaco, pessoa.id); !m.empty())
    return falha(403, "FORBIDDEN", m);
  const std::string& tipo_slug = pedido.tipo;
  const std::string& titulo = pedido.titulo;
  const std::string& descricao = pedido.descricao;
  std::string impacto = pedido.impacto, urgencia = pedido.urgencia;
  if (titulo.empty()) return falha(400, "VALIDATION_ERROR", "Dê um título ao pedido para seguir.");
  // There are two bounds. More than 360 bytes fails at once. Otherwise the title after
  // d::semAcentos must be at most 180 long, so a 200-byte accented title can still pass.
  if (titulo.size() > 180 * 2 || d::semAcentos(titulo).size() > 180)
    return falha(400, "VALIDATION_ERROR", "O título pode ter até 180 caracteres.");
  if (d::caracteres(descricao) > d::kDescricaoMaxCaracteres)
    return falha(400, "VALIDATION_ERROR", "A descrição pode ter até 20.000 caracteres.");
  // The defaults are filled in before the validity check, so a form that leaves impact or urgency
  // blank is accepted.
  if (impacto.empty()) impacto = "pessoa";
  if (urgencia.empty()) urgencia = "esperar";
  if (!d::impactoValido(impacto) || !d::urgenciaValida(urgencia))
    return falha(400, "VALIDATION_ERROR", "Responda quem é afetado e se o trabalho parou.");
  auto q = b.sql(
      "SELECT id, nome, form_schema, caminho_padrao_id, exige_aprovacao, aceite_automatico, confidencial, "
      "quem_pode_abrir, setores_permitidos FROM tipos WHERE espaco_id = ? AND slug = ? AND ativo = 1");
  q.com(esp.id, tipo_slug);
  // The type must be active, belong to this workspace and match the slug. Anything else reads as a
  // validation error, not as 404.
  if (!q.passo()) return falha(400, "VALIDATION_ERROR", "Escolha um tipo de pedido deste espaço.");
  if (!pode_abrir_tipo(Eu::de(b, pessoa), esp.id, q.texto(7), q.texto(8)))
    return falha(403, "FORBIDDEN", "Você não pode abrir pedidos deste tipo.");
  const int64_t tipo_id = q.inteiro(0);
  const auto schema = ler_json(q.texto(2), json::object());
  const auto caminho_padrao = q.inteiro_opc(3);
  const bool tipo_aprov = q.inteiro(4) != 0, tipo_auto = q.inteiro(5) != 0;
  // The request is confidential if either the type or the workspace default says so.
  const bool confidencial = q.inteiro(6) != 0 || regras_espaco->confidencialPadrao;

  // The type's short form: required fields, and only its own keys are kept.
  const json enviados = pedido.campos.is_object() ? pedido.campos : json::object();
  json campos = json::array(), vars = json::object();
  // A schema without a "campos" array requires nothing and stores nothing. Sent keys that the
  // schema does not name are always dropped.
  if (schema.contains("campos") && schema["campos"].is_array()) {
    for (const auto& f : schema["campos"]) {
      const std::string chave = f.value("chave", ""), rotulo = f.value("rotulo", chave);
      std::string valor;
      if (enviados.contains(chave)) {
        const auto& v = enviados[chave];
        // Strings are trimmed and null becomes empty. Other values are kept as JSON text, so 5
        // becomes "5" and true becomes "true".
        valor = v.is_string() ? aparar(v.get<std::string>()) : (v.is_null() ? "" : v.dump());
      }
      if (valor.empty() && f.value("obrigatorio", false))
        return falha(400, "VALIDATION_ERROR", "Preencha o campo \"" + rotulo + "\".");
      if (!valor.empty() && f.value("tipo", "") == "selecao" && f.contains("opcoes") && f["opcoes"].is_array()) {
        bool achou = false;
        // Each option is compared as a JSON value with the string, so only string options can
        // match.
        for (const auto& o : f["opcoes"]) achou = achou || o == valor;
        if (!achou) return falha(400, "VALIDATION_ERROR", "Escolha uma das opções de \"" + rotulo + "\".");
      }
      // Empty optional fields are left out of both the stored fields and the routing variables.
      if (valor.empty()) continue;
      campos.push_back({{"chave", chave}, {"rotulo", rotulo}, {"valor", valor}});
      vars[chave] = valor;
    }
  }

  Eu eu = Eu::de(b, pessoa);
  std::map<int64_t, Ambiente> amb;
  const Ambiente& a = ambiente(b, esp.id, amb);
  auto variaveis = d::variaveisDoPedido(tipo_slug, impacto, urgencia, pessoa.setor_nome, confidencial, vars);
  // Rule conditions can match on "texto": the accent-stripped title and description joined by one
  // space.
  variaveis["texto"] = d::semAcentos(titulo + " " + descricao);
  d::TipoParaRota tr;
  tr.slug = tipo_slug;
  if (caminho_padrao) tr.caminhoPadraoId = std::to_string(*caminho_padrao);
  tr.exigeAprovacao = tipo_aprov;
  tr.aceiteAutomatico = tipo_auto;
  // The level comes from the workspace's priority matrix for this impact and urgency. Only the
  // active paths are offered to routing.
  auto rota = d::rotear(regras_do_espaco(b, esp.id), tr, variaveis, a.prioridade.nivel(impacto, urgencia),
                        caminhos_vivos(b, esp.id));
  std::optional<int64_t> caminho;
  if (!rota.caminhoId.empty()) caminho = std::stoll(rota.caminhoId);
  // When routing gives no path, the first active path by ordem and then id is used. If the
  // workspace has none, the row gets a NULL path.
  if (!caminho)
    caminho =
        b.um_inteiro("SELECT id FROM caminhos WHERE espaco_id = ? AND ativo = 1 ORDER BY ordem, id LIMIT 1", esp.id);
  // The task gets the path's labels and then the rule's, each once.
  json rota_labels = json::array();
  // Keeps the first occurrence of each string label in arrival order. For example, path labels
  // ["a","b"] plus rule labels ["b","c"] give ["a","b","c"].
  auto juntar = [&](const json& l) {
    for (const auto& x : l)
      if (x.is_string() && std::find(rota_labels.begin(), rota_labels.end(), x) == rota_labels.end())
        rota_labels.push_back(x);
  };
  if (caminho) {
    auto lq = b.sql("SELECT labels FROM caminhos WHERE id = ?");
    lq.com(*caminho);
    if (lq.passo()) juntar(ler_json(lq.texto(0), json::array()));
  }
  juntar(json(rota.labels));

  // Approval wins over auto-accept. With neither, the request starts in "triagem".
  const std::string status = rota.exigeAprovacao ? "aprovacao" : (rota.aceiteAutomatico ? "fila" : "triagem");
  // The number is one above the highest across every workspace. When the query yields no value,
  // numbering starts at 1001.
  const int64_t numero = b.um_inteiro("SELECT MAX(numero) FROM pedidos").value_or(1000) + 1;
  std::optional<int64_t> sla_inicio, aceito;
  // Without the pause in approval, the deadline starts when the request is opened.
  if (status != "aprovacao" || !a.sla.pausaAprovacao) sla_inicio = agora;
  if (status == "fila") aceito = agora;
  // The SLA policy is copied from the type by the subquery. passou_aprovacao is set when the
  // request starts in approval.
  b.executar(
      "INSERT INTO pedidos (numero, espaco_id, tipo_id, caminho_id, solicitante_id, setor_id, titulo, descricao, "
      "status, "
      "nivel, confidencial, campos, impacto, urgencia, sla_inicio, criado_em, atualizado_em, aceito_em, "
      "passou_aprovacao, "
      "politica_sla_id) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, "
      "(SELECT politica_sla_id FROM tipos WHERE id = ?))",
      numero, esp.id, tipo_id, caminho, pessoa.id, pessoa.setor_id, titulo, descricao, status, rota.nivel, confidencial,
      campos.dump(), impacto, urgencia, sla_inicio, agora, agora, aceito, status == "aprovacao", tipo_id);
  // Read right after the insert, before any other write can change the last id.
  const int64_t id = b.ultimo_id();
  b.executar("UPDATE pedidos SET rota_labels = ? WHERE id = ?", rota_labels.dump(), id);
  registrar_historico(b, id, "criado", pessoa.id, {{"caminho", nome_caminho(b, caminho)}}, agora);
  // Re-read so the notices work from the stored row, with its number, path and status.
  auto l = *linha_por_id(b, id);
  avisar_fora_criacao(b, l, status, agora);
  if (status != "aprovacao") {
    // A task is made when the workspace creates tasks at routing, or always when the request was
    // auto-accepted. An auto-accepted task then goes to backlog. The team gets the same arrival
    // text for "triagem" and "fila".
    if (task_ao_rotear(b, l.espaco_id) || status == "fila") criar_task(b, l, agora);
    if (status == "fila") estado_task(b, l, "backlog", agora);
    avisar_equipe(b, l, pessoa.id, "ph-tray", codigo_pedido(numero) + " chegou na triagem", agora);
  } else {
    avisar_gestores(b, l, agora);
  }
  // The suggestion is marked used only when it belongs to the person opening the request.
  if (const std::string& sid = pedido.ia_sugestao_id; !sid.empty())
    b.executar(
        "UPDATE sugestoes_ia SET pedido_id = ?, estado = 'usada', decidido_em = ? WHERE id = ? AND pessoa_id = ?", id,
        agora, sid, pessoa.id);
  Leitura r{b, eu, amb, agora, {}};
  // Re-read once more so the response carries rota_labels. Its "caminho" is reused in the "rota"
  // part of the reply.
  json reg = registro(r, l = *linha_por_id(b, id), true);
  return ok({{"pedido", reg}, {"rota", {{"caminho", reg["caminho"]}, {"origem", rota.origem}}}}, 201);
}

}  // namespace servico::pedidos
