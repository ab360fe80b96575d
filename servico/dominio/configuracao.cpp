/*
 * Keeps each workspace's settings as one JSON object in espacos.config, split into sections. A
 * section's current value is its default with the stored part merged over it. validar_patch checks
 * a patch against the shape of the section's default and against the limits table. gravar_patch
 * then merges the patch in and stores the whole section. Derived notification keys are filled in
 * on read and stripped on write, and the webhook address never enters the stored section. The file
 * also reads a workspace's row into EspacoConfig and decides who may open requests there.
 */
#include "dominio/configuracao.hpp"

#include <algorithm>
#include <cmath>
#include <functional>
#include <set>

#include "nucleo/pessoas.hpp"
#include "dominio/pontuacao.hpp"
#include "dominio/prazos.hpp"
#include "dominio/prioridade.hpp"
#include "nucleo/segredos.hpp"
#include "nucleo/util.hpp"

namespace servico::configuracao {

namespace {

// A missing row, unreadable JSON or a non-object value all give {}.
json config_guardada(Banco& b, int64_t espaco_id) {
  auto q = b.sql("SELECT config FROM espacos WHERE id = ?");
  q.com(espaco_id);
  json j = q.passo() ? ler_json(q.texto(0), json::object()) : json::object();
  return j.is_object() ? j : json::object();
}

void guardar_config(Banco& b, int64_t espaco_id, const json& cfg) {
  b.executar("UPDATE espacos SET config = ? WHERE id = ?", cfg.dump(), espaco_id);
}

// A float counts when it has no fraction: 10.0 passes, while 10.5, NaN and infinity do not.
bool inteiro(const json& v) {
  if (v.is_number_integer() || v.is_number_unsigned()) return true;
  if (!v.is_number_float()) return false;
  const double d = v.get<double>();
  return std::isfinite(d) && std::floor(d) == d;
}

// A limit on one key of a section; `*` matches any one key.
struct Limite {
  std::string caminho;
  std::function<bool(const json&)> ok;
  std::string mensagem;
};

// Closed range: entre(50, 95, true) accepts 80, and refuses 80.5, 96 and any non-number.
std::function<bool(const json&)> entre(double a, double b, bool so_inteiros = false) {
  return [=](const json& v) {
    if (!v.is_number() || (so_inteiros && !inteiro(v))) return false;
    const double d = v.get<double>();
    return std::isfinite(d) && d >= a && d <= b;
  };
}
std::function<bool(const json&)> um_de(std::set<std::string> s) {
  return [s = std::move(s)](const json& v) { return v.is_string() && s.count(v.get<std::string>()) > 0; };
}

const std::vector<Limite>& limites() {
  static const std::vector<Limite> l = {
      {"sla.alertaPct", entre(50, 95, true), "O alerta de risco vai de 50% a 95%."},
      {"sla.niveis.*.primeiraRespostaMin", entre(1, 1e7, true), "O prazo de 1ª resposta precisa ser maior que zero."},
      {"sla.niveis.*.resolucaoMin", entre(1, 1e7, true), "O prazo de solução precisa ser maior que zero."},
      {"sla.niveis.*.base", entre(0, 1000), "A base do score vai de 0 a 1000."},
      {"prioridade.matriz.*.*", um_de({"P1", "P2", "P3", "P4"}), "A prioridade precisa ser P1, P2, P3 ou P4."},
      {"score.pesoPrioridade", entre(0, 2), "Os pesos vão de 0 a 2."},
      {"score.pesoPrazo", entre(0, 2), "Os pesos vão de 0 a 2."},
      {"score.pesoIdade", entre(0, 2), "Os pesos vão de 0 a 2."},
      {"score.prazoMax", entre(0, 1000), "Os pontos de prazo vão de 0 a 1000."},
      {"score.idadePorDia", entre(0, 100), "Os pontos por dia vão de 0 a 100."},
      {"score.estouro", entre(0, 50), "O extra de estouro vai de 0 a 50."},
      {"score.tetoIdade", entre(0, 100), "O teto de idade vai de 0 a 100."},
      {"score.bonusSolicitante", entre(0, 50), "O bônus por solicitante vai de 0 a 50."},
      {"ia.modelo", um_de({"heuristica", "tamsa", "orvel", "off"}), "Modelo de decisão desconhecido."},
      {"ia.checkpoint", um_de({"multilingual", "english", "typed"}), "Checkpoint desconhecido."},
      {"ia.limiarAuto", entre(0.5, 0.99), "O limiar de preenchimento vai de 0,5 a 0,99."},
      {"ia.limiarSugerir", entre(0.3, 0.95), "O limiar de sugestão vai de 0,3 a 0,95."},
      {"ia.limiarDuplicata", entre(0.3, 0.95), "O limiar de duplicata vai de 0,3 a 0,95."},
      {"ia.calibracao", um_de({"semanal", "mensal", "manual"}), "A calibração precisa ser semanal, mensal ou manual."},
      {"ia.endpoint",
       [](const json& v) {
         // Null clears the address. The scheme check ignores case and needs at least one character
         // after the scheme.
         if (v.is_null()) return true;
         if (!v.is_string()) return false;
         const std::string s = minusculas_ascii(v.get<std::string>());
         return (s.rfind("http://", 0) == 0 && s.size() > 7) || (s.rfind("https://", 0) == 0 && s.size() > 8);
       },
       "O endereço do modelo precisa começar com http:// ou https://."},
      {"cirrano.usuarioIntegracaoNome",
       [](const json& v) { return v.is_string() && !aparar(v.get<std::string>()).empty(); },
       "Informe o nome do usuário de integração."},
      {"cirrano.reconciliacaoMin",
       [](const json& v) {
         // Only 5, 10, 30 or 60. A whole float such as 10.0 is accepted too.
         if (!inteiro(v)) return false;
         const auto n = v.get<double>();
         return n == 5 || n == 10 || n == 30 || n == 60;
       },
       "A reconciliação roda a cada 5, 10, 30 ou 60 minutos."},
      {"cirrano.revisaoManualAposHoras", entre(1, 720), "A revisão manual vale de 1 a 720 horas."},
  };
  return l;
}

// Segment match: '*' consumes characters up to the next '.'. "sla.niveis.*.base" matches
// "sla.niveis.P1.base" but not "sla.niveis.P1.x.base". Both strings must end together.
bool casa(const std::string& padrao, const std::string& caminho) {
  size_t i = 0, j = 0;
  while (i < padrao.size() && j < caminho.size()) {
    if (padrao[i] == '*') {
      while (j < caminho.size() && caminho[j] != '.') ++j;
      ++i;
    } else if (padrao[i++] != caminho[j++]) {
      return false;
    }
  }
  return i == padrao.size() && j == caminho.size();
}

// Keys the service keeps apart from the stored section (secrets, derived).
bool so_escrita(const std::string& caminho) { return caminho == "notificacoes.teamsWebhookUrl"; }
bool derivado(const std::string& caminho) {
  return caminho == "notificacoes.teamsWebhookConfigurado" || caminho == "notificacoes.teamsWebhookDica";
}

// Walks the patch recursively against the section's default and returns the first message found. A
// key absent from the default is refused, so a patch cannot add keys.
std::string validar_no(const json& modelo, const json& patch, const std::string& caminho) {
  if (!patch.is_object()) return "Envie os valores da seção como um objeto.";
  for (auto it = patch.begin(); it != patch.end(); ++it) {
    const std::string p = caminho + "." + it.key();
    const json& v = it.value();
    if (so_escrita(p)) {
      // The write-only address is checked here and left out of the shape check, since the default
      // has no such key. Null passes.
      if (v.is_null()) continue;
      const std::string s = v.is_string() ? minusculas_ascii(aparar(v.get<std::string>())) : "";
      if (s.rfind("https://", 0) != 0 || s.size() <= 8 || s.find(' ') != std::string::npos)
        return "O endereço do webhook do Teams precisa começar com https://.";
      continue;
    }
    if (derivado(p)) return "Esse valor é calculado pelo serviço e não se muda aqui.";
    auto m = modelo.find(it.key());
    if (m == modelo.end()) return "Configuração desconhecida: " + p + ".";
    // Nested objects recurse with the path extended, e.g. into sla.niveis.<level>.
    if (m->is_object()) {
      if (!v.is_object()) return "Configuração inválida: " + p + ".";
      if (auto e = validar_no(*m, v, p); !e.empty()) return e;
      continue;
    }
    const Limite* lim = nullptr;
    // Every limit is tried, and the last one that matches wins.
    for (const auto& l : limites())
      if (casa(l.caminho, p)) lim = &l;
    // A matching limit replaces the generic type check below, so a default of null (ia.endpoint)
    // still accepts strings.
    if (lim) {
      if (!lim->ok(v)) return lim->mensagem;
      continue;
    }
    // Without a limit, the value only has to share the default's JSON type. Array contents are not
    // checked.
    const bool tipo_ok = (m->is_boolean() && v.is_boolean()) || (m->is_number() && v.is_number()) ||
                         (m->is_string() && v.is_string()) || (m->is_array() && v.is_array());
    if (!tipo_ok) {
      if (m->is_boolean()) return "Use verdadeiro ou falso em " + p + ".";
      if (m->is_number()) return "Use um número em " + p + ".";
      return "Configuração inválida: " + p + ".";
    }
    // Finite numbers only.
    if (m->is_number() && !std::isfinite(v.get<double>())) return "Use um número em " + p + ".";
  }
  return "";
}

}  // namespace

::servico::json EspacoConfig::json() const {
  ::servico::json setores = ::servico::json::array();
  // Ids leave as strings, and an absent setorId or workspace id as null.
  for (auto s : setoresPermitidos) setores.push_back(std::to_string(s));
  return {{"id", std::to_string(id)},
          {"slug", slug},
          {"nome", nome},
          {"setorId", setorId ? ::servico::json(std::to_string(*setorId)) : ::servico::json(nullptr)},
          {"quemPodeAbrir", quemPodeAbrir},
          {"setoresPermitidos", setores},
          {"gestorVeSetor", gestorVeSetor},
          {"criarTask", criarTask},
          {"resolvidoFechaDias", resolvidoFechaDias},
          {"permiteReabrir", permiteReabrir},
          {"confidencialPadrao", confidencialPadrao},
          {"destino", destino},
          {"cirranoWorkspaceId", cirranoWorkspaceId ? ::servico::json(*cirranoWorkspaceId) : ::servico::json(nullptr)}};
}

// nullopt when no row exists. setores_permitidos is a JSON array whose entries that id_de cannot
// read are dropped.
std::optional<EspacoConfig> ler_espaco(Banco& b, int64_t espaco_id) {
  auto q = b.sql(
      "SELECT id, slug, nome, destino, setor_id, quem_pode_abrir, setores_permitidos, gestor_ve_setor, criar_task, "
      "resolvido_fecha_dias, permite_reabrir, confidencial_padrao, cirrano_workspace_id FROM espacos WHERE id = ?");
  q.com(espaco_id);
  if (!q.passo()) return std::nullopt;
  EspacoConfig e;
  e.id = q.inteiro(0);
  e.slug = q.texto(1);
  e.nome = q.texto(2);
  e.destino = q.texto(3);
  e.setorId = q.inteiro_opc(4);
  e.quemPodeAbrir = q.texto(5);
  for (const auto& s : ler_json(q.texto(6), json::array()))
    if (auto id = id_de(s)) e.setoresPermitidos.push_back(*id);
  e.gestorVeSetor = q.inteiro(7) != 0;
  e.criarTask = q.texto(8);
  e.resolvidoFechaDias = static_cast<int>(q.inteiro(9));
  e.permiteReabrir = q.inteiro(10) != 0;
  e.confidencialPadrao = q.inteiro(11) != 0;
  e.cirranoWorkspaceId = q.texto_opc(12);
  return e;
}

std::string motivo_sem_abrir(Banco& b, const EspacoConfig& e, int64_t pessoa_id) {
  if (e.quemPodeAbrir == "todos") return "";
  // A person whose role in this workspace passes eh_equipe may always open one, whatever
  // quemPodeAbrir says.
  if (eh_equipe(papel_na_equipe(b, pessoa_id, e.id).value_or(""))) return "";
  if (e.quemPodeAbrir == "gestores")
    return gestor_de(b, pessoa_id).empty() ? "Neste espaço, só gestores de setor abrem pedidos." : "";
  // Any other quemPodeAbrir value falls to the sector list. A person without a sector is refused.
  auto p = pessoa_por_id(b, pessoa_id);
  const bool dentro =
      p && p->setor_id &&
      std::find(e.setoresPermitidos.begin(), e.setoresPermitidos.end(), *p->setor_id) != e.setoresPermitidos.end();
  return dentro ? "" : "Seu setor não abre pedidos neste espaço.";
}

const std::vector<std::string>& secoes() {
  // This order is the order secoes_atuais builds its answer in.
  static const std::vector<std::string> s = {"sla", "prioridade", "score", "ia", "cirrano", "notificacoes"};
  return s;
}

bool secao_valida(const std::string& s) { return std::find(secoes().begin(), secoes().end(), s) != secoes().end(); }

// An unknown section gives {}, so validar_no refuses every key of a patch for it.
json padrao(const std::string& secao) {
  if (secao == "sla") return dominio::ConfigSla::padrao().json();
  if (secao == "prioridade") return dominio::ConfigPrioridade::padrao().json();
  if (secao == "score") return dominio::ConfigScore::padrao().json();
  if (secao == "ia")
    return {{"modelo", "heuristica"},
            {"endpoint", nullptr},
            {"checkpoint", "multilingual"},
            {"perguntas", {{"tipo", true}, {"caminho", true}, {"parado", true}, {"duplicata", true}}},
            {"limiarAuto", 0.85},
            {"limiarSugerir", 0.5},
            {"limiarDuplicata", 0.55},
            {"autoAplicar", false},
            {"calibracao", "semanal"}};
  if (secao == "cirrano")
    return {{"usuarioIntegracaoNome", "Velunda"},
            {"projetoId", ""},
            {"projetoNome", ""},
            {"eventos", {{"created", true}, {"updated", true}, {"deleted", true}, {"comment", true}}},
            {"reconciliacaoMin", 10},
            {"revisaoManualAposHoras", 24},
            {"ordemGerenciada", true}};
  if (secao == "notificacoes") {
    auto linha = [](bool s, bool g, bool t, bool a) {
      return json{{"solicitante", s}, {"gestor", g}, {"triador", t}, {"atendente", a}};
    };
    return {{"canais", {{"email", true}, {"teams", false}, {"portal", true}}},
            {"teamsWebhookConfigurado", false},
            {"teamsWebhookDica", ""},
            {"matriz",
             {{"aberto", linha(true, true, false, false)},
              {"triagem", linha(true, false, true, false)},
              {"fila", linha(true, false, false, true)},
              {"atendimento", linha(true, false, false, false)},
              {"aguardando", linha(true, false, false, true)},
              {"resolvido", linha(true, false, false, false)},
              {"sla", linha(false, false, true, true)}}}};
  }
  return json::object();
}

// Objects merge key by key, recursively. Anything else replaces, arrays included. {a:{x:1,y:2}}
// with {a:{y:3}} gives {a:{x:1,y:3}}. A null in the patch sets the key to null rather than
// removing it.
void mesclar(json& base, const json& patch) {
  if (!patch.is_object() || !base.is_object()) {
    base = patch;
    return;
  }
  for (auto it = patch.begin(); it != patch.end(); ++it) {
    auto b = base.find(it.key());
    if (b != base.end() && b->is_object() && it->is_object())
      mesclar(*b, *it);
    else
      base[it.key()] = *it;
  }
}

// Starting from the default means keys added to a default show up for workspaces saved before
// them.
json secao_atual(Banco& b, int64_t espaco_id, const std::string& secao) {
  json s = padrao(secao);
  json guardada = config_guardada(b, espaco_id);
  if (auto it = guardada.find(secao); it != guardada.end() && it->is_object()) mesclar(s, *it);
  // The derived keys come from the secret store on every read and are never taken from storage.
  if (secao == "notificacoes") {
    const auto url = segredos::estado(b, espaco_id, segredos::kTeamsWebhook);
    s["teamsWebhookConfigurado"] = url.configurado;
    s["teamsWebhookDica"] = url.dica;
  }
  return s;
}

json secoes_atuais(Banco& b, int64_t espaco_id) {
  json r = json::object();
  for (const auto& s : secoes()) r[s] = secao_atual(b, espaco_id, s);
  return r;
}

std::string validar_patch(const std::string& secao, const json& patch) {
  if (!patch.is_object() || patch.empty()) return "Nada para mudar.";
  return validar_no(padrao(secao), patch, secao);
}

// Stores the whole merged section, not only the patch, so later changes to a default do not reach
// keys already written.
json gravar_patch(Banco& b, int64_t espaco_id, const std::string& secao, json patch) {
  // The webhook address is a secret: the caller stores it encrypted, never here.
  if (secao == "notificacoes") patch.erase("teamsWebhookUrl");
  json cfg = config_guardada(b, espaco_id);
  json s = padrao(secao);
  if (auto it = cfg.find(secao); it != cfg.end() && it->is_object()) mesclar(s, *it);
  // A key belongs to the address it was given for: a new address drops it.
  if (secao == "ia" && patch.contains("endpoint") && patch["endpoint"] != s.value("endpoint", json(nullptr)))
    segredos::apagar(b, espaco_id, segredos::kChaveIa);
  mesclar(s, patch);
  // The notification default carries the derived keys, so they are removed before storing.
  s.erase("teamsWebhookConfigurado");
  s.erase("teamsWebhookDica");
  cfg[secao] = s;
  guardar_config(b, espaco_id, cfg);
  return secao_atual(b, espaco_id, secao);
}

// Overwrites only this section with its default. Secrets kept apart, such as the webhook address
// or the model key, stay as they are.
json restaurar(Banco& b, int64_t espaco_id, const std::string& secao) {
  json cfg = config_guardada(b, espaco_id);
  json s = padrao(secao);
  s.erase("teamsWebhookConfigurado");
  s.erase("teamsWebhookDica");
  cfg[secao] = s;
  guardar_config(b, espaco_id, cfg);
  return secao_atual(b, espaco_id, secao);
}

std::optional<int64_t> id_de_texto(const std::string& s) {
  const std::string t = aparar(s);
  // Only trimmed ASCII digits, at most 18 of them, so std::stoll cannot overflow.
  if (t.empty() || t.size() > 18 || !std::all_of(t.begin(), t.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return std::nullopt;
  return std::stoll(t);
}

std::optional<int64_t> id_de(const json& v) {
  if (v.is_string()) return id_de_texto(v.get<std::string>());
  // A number must be whole and positive. A string goes through id_de_texto.
  if (inteiro(v) && v.get<double>() > 0) return v.get<int64_t>();
  return std::nullopt;
}

}  // namespace servico::configuracao
