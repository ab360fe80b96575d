/*
 * Decides where a new request goes and at what level. The request's answers become JSONLogic
 * variables, and the rules are sorted and tested in order. The first match applies its path,
 * labels, floor, ceiling and flags; without one, the type's default path or the fixed rule
 * decides. Rule conditions are also converted from the older editor format and rendered as
 * Portuguese text through a Vocabulario.
 */
#include "dominio/roteamento.hpp"

#include <algorithm>

#include "dominio/jsonlogic.hpp"
#include "dominio/prazos.hpp"
#include "dominio/prioridade.hpp"
#include "dominio/textos_pedido.hpp"

namespace servico::dominio {

json variaveisDoPedido(const std::string& tipo, const std::string& impacto, const std::string& urgencia,
                       const std::string& setor, bool confidencial, const json& campos) {
  // A non-object campos becomes an empty object, so campos.<chave> lookups always see an object.
  return {{"tipo", tipo},   {"impacto", impacto},           {"urgencia", urgencia},
          {"setor", setor}, {"confidencial", confidencial}, {"campos", campos.is_object() ? campos : json::object()}};
}

std::string aplicarPisoTeto(const std::string& nivel, const std::optional<std::string>& piso,
                            const std::optional<std::string>& teto) {
  // Invalid inputs fall back: the level to P3, and an invalid floor or ceiling is ignored.
  // Example: P4 with floor P2 has order 4 > 2 and becomes P2. The floor runs first, so when floor
  // and ceiling conflict the ceiling wins.
  std::string n = nivelValido(nivel) ? nivel : "P3";
  // P1 is the highest: a floor caps the number from above, a ceiling from below.
  if (piso && nivelValido(*piso) && ordemNivel(n) > ordemNivel(*piso)) n = *piso;
  if (teto && nivelValido(*teto) && ordemNivel(n) < ordemNivel(*teto)) n = *teto;
  return n;
}

// The rules come by value, so sorting leaves the caller's list alone. escolhida points into this
// local copy and is used only before the function returns.
Rota rotear(std::vector<Regra> regras, const TipoParaRota& tipo, const json& variaveis, const std::string& nivelMatriz,
            const std::optional<CaminhosVivos>& caminhos) {
  // The sort is stable, so rules with equal ordem keep the order they were given in.
  std::stable_sort(regras.begin(), regras.end(), [](const Regra& a, const Regra& b) {
    if (a.fixa != b.fixa) return !a.fixa;  // the fixed rule is always last
    return a.ordem < b.ordem;
  });
  // An empty id is never live, and without caminhos any non-empty id is. destino keeps the id when
  // there is no caminhos list and otherwise swaps a dead or empty one for general triage.
  auto vivo = [&](const std::string& id) { return !id.empty() && (!caminhos || caminhos->ativos.count(id) > 0); };
  auto destino = [&](const std::string& id) { return vivo(id) || !caminhos ? id : caminhos->triagemGeral; };
  Rota r;
  // The matrix level stays unchanged unless a matching rule adds a floor or ceiling.
  r.nivel = nivelValido(nivelMatriz) ? nivelMatriz : "P3";
  r.exigeAprovacao = tipo.exigeAprovacao;
  r.aceiteAutomatico = tipo.aceiteAutomatico;
  const Regra* escolhida = nullptr;
  for (const auto& regra : regras) {
    if (regra.fixa) continue;
    bool casa = false;
    // A condition that fails to evaluate counts as no match, and the next rule is tried.
    try {
      casa = verdadeiro(avaliarJsonLogic(regra.quando, variaveis));
    } catch (const ErroJsonLogic&) {
      casa = false;
    }
    if (casa) {
      escolhida = &regra;
      break;
    }
  }
  if (escolhida) {
    r.caminhoId = destino(escolhida->caminhoId);
    r.regraId = escolhida->id;
    r.origem = "regra";
    r.labels = escolhida->labels;
    r.nivel = aplicarPisoTeto(r.nivel, escolhida->prioridadeMinima, escolhida->prioridadeMaxima);
    // A rule can only switch these flags on; false or unset leaves the type's value.
    if (escolhida->exigeAprovacao.value_or(false)) r.exigeAprovacao = true;
    if (escolhida->aceiteAutomatico.value_or(false)) r.aceiteAutomatico = true;
    return r;
  }
  // The type's path is used only when it is live; regraId and labels stay empty in this case.
  if (tipo.caminhoPadraoId && vivo(*tipo.caminhoPadraoId)) {
    r.caminhoId = *tipo.caminhoPadraoId;
    r.origem = "tipo";
    return r;
  }
  r.origem = "senao";
  // General triage is the starting path, replaced by the first fixed rule if there is one. With
  // neither a caminhos list nor a fixed rule, the path stays empty.
  if (caminhos) r.caminhoId = caminhos->triagemGeral;
  for (const auto& regra : regras) {
    if (!regra.fixa) continue;
    r.caminhoId = destino(regra.caminhoId);
    r.regraId = regra.id;
    r.labels = regra.labels;
    break;
  }
  return r;
}

json condicaoJsonLogic(const json& cond) {
  if (!cond.is_object()) return cond;
  // When both keys are present, todas wins.
  const bool todas = cond.contains("todas"), qualquer = cond.contains("qualquer");
  if (!todas && !qualquer) return cond;
  json lista = json::array();
  for (const auto& cl : cond[todas ? "todas" : "qualquer"]) {
    if (!cl.is_object()) continue;
    // In each clause, campo becomes a var, a missing op means igual (==) and a missing valor means
    // null. Example: {"todas":[{"campo":"tipo","valor":"x"}]} becomes
    // {"and":[{"==":[{"var":"tipo"},"x"]}]}.
    const json var = {{"var", cl.value("campo", "")}};
    const std::string op = cl.value("op", "igual");
    const json valor = cl.contains("valor") ? cl["valor"] : json(nullptr);
    // contem tests each listed value with an in, as a substring, and joins the tests with or. A
    // single value is wrapped in a list, and string values are stripped of accents.
    if (op == "contem") {
      json ou = json::array();
      for (const auto& v : valor.is_array() ? valor : json::array({valor}))
        ou.push_back({{"in", {v.is_string() ? json(semAcentos(v.get<std::string>())) : v, var}}});
      lista.push_back({{"or", ou}});
    } else if (op == "diferente") {
      lista.push_back({{"!=", {var, valor}}});
    } else if (op == "um_de") {
      lista.push_back({{"in", {var, valor}}});
    } else {
      lista.push_back({{"==", {var, valor}}});
    }
  }
  return {{todas ? "and" : "or", lista}};
}

Vocabulario Vocabulario::base() {
  Vocabulario v;
  v.rotulos = {{"tipo", "Tipo"},
               {"impacto", "Impacto"},
               {"urgencia", "Urgência"},
               {"setor", "Setor de quem pede"},
               {"confidencial", "Confidencial"}};
  // Values come from the same tables the form shows, so rule text uses the labels the requester
  // saw.
  for (const auto& r : kImpactos) v.valores["impacto"][r.valor] = r.rotulo;
  for (const auto& r : kUrgencias) v.valores["urgencia"][r.valor] = r.rotulo;
  return v;
}

namespace {

std::optional<std::string> nomeVar(const json& x) {
  // Accepts {"var": "x"} and the defaulted form {"var": ["x", ...]}.
  if (x.is_object() && x.size() == 1 && x.contains("var")) {
    const json& v = x["var"];
    if (v.is_string()) return v.get<std::string>();
    if (v.is_array() && !v.empty() && v[0].is_string()) return v[0].get<std::string>();
  }
  return std::nullopt;
}

bool literal(const json& x) { return x.is_string() || x.is_number() || x.is_boolean() || x.is_null(); }

// Booleans read sim/não, null reads vazio and numbers use pt-BR with two decimals. Other values
// are quoted after a label lookup: urgencia "parado" gives "Parado agora" in quotes.
std::string valorTexto(const std::string& var, const json& x, const Vocabulario& v) {
  if (var == "confidencial" && x.is_boolean()) return x.get<bool>() ? "sim" : "não";
  if (x.is_boolean()) return x.get<bool>() ? "sim" : "não";
  if (x.is_null()) return "vazio";
  if (x.is_number()) return numeroPtBr(x.get<double>(), 2);
  std::string s = x.is_string() ? x.get<std::string>() : x.dump();
  if (auto it = v.valores.find(var); it != v.valores.end())
    if (auto l = it->second.find(s); l != it->second.end()) s = l->second;
  return "\"" + s + "\"";
}

std::string rotuloVar(const std::string& var, const Vocabulario& v) {
  auto it = v.rotulos.find(var);
  return it != v.rotulos.end() ? it->second : var;
}

// Only one-key objects are understood. A non-array operand is wrapped, so {"!": {"var": "x"}}
// reads like {"!": [{"var": "x"}]}; any other shape returns nullopt.
std::optional<std::string> clausula(const json& c, const Vocabulario& v) {
  if (!c.is_object() || c.size() != 1) return std::nullopt;
  const std::string op = c.begin().key();
  const json a = c.begin().value().is_array() ? c.begin().value() : json::array({c.begin().value()});
  if ((op == "==" || op == "===" || op == "!=" || op == "!==") && a.size() == 2) {
    auto var = nomeVar(a[0]);
    json val = a[1];
    // Equality may name the variable on either side.
    if (!var) {
      var = nomeVar(a[1]);
      val = a[0];
    }
    if (!var || !literal(val)) return std::nullopt;
    const bool neg = op[0] == '!';
    return rotuloVar(*var, v) + (neg ? " não é " : " é ") + valorTexto(*var, val, v);
  }
  if (op == "in" && a.size() == 2) {
    if (auto var = nomeVar(a[0]); var && a[1].is_array()) {
      std::string s;
      for (size_t i = 0; i < a[1].size(); ++i) {
        if (!literal(a[1][i])) return std::nullopt;
        s += (i ? ", " : "") + valorTexto(*var, a[1][i], v);
      }
      return rotuloVar(*var, v) + " é um de " + s;
    }
    // A string searched inside a variable reads as contém, with the string shown without a label.
    if (auto var = nomeVar(a[1]); var && a[0].is_string())
      return rotuloVar(*var, v) + " contém \"" + a[0].get<std::string>() + "\"";
    return std::nullopt;
  }
  if ((op == ">=" || op == "<=") && a.size() == 2) {
    auto var = nomeVar(a[0]);
    if (!var || !a[1].is_number()) return std::nullopt;
    return rotuloVar(*var, v) + (op == ">=" ? " ≥ " : " ≤ ") + numeroPtBr(a[1].get<double>(), 2);
  }
  if ((op == "!!" || op == "!") && a.size() == 1) {
    auto var = nomeVar(a[0]);
    if (!var) return std::nullopt;
    return rotuloVar(*var, v) + (op == "!!" ? " está preenchido" : " está vazio");
  }
  return std::nullopt;
}

}  // namespace

std::string descreverCondicao(const json& quando, const Vocabulario& v) {
  static const std::string avancada = "condição avançada em JSONLogic";
  if (!quando.is_object() || quando.empty()) return avancada;
  std::string juncao = " e ";
  json clausulas;
  // A single top-level and/or over an array is split into its clauses; any other object is one
  // clause.
  if (quando.size() == 1 && (quando.contains("and") || quando.contains("or")) && quando.begin().value().is_array()) {
    juncao = quando.contains("or") ? " ou " : " e ";
    clausulas = quando.begin().value();
  } else {
    clausulas = json::array({quando});
  }
  if (clausulas.empty()) return avancada;
  std::string r;
  for (size_t i = 0; i < clausulas.size(); ++i) {
    auto t = clausula(clausulas[i], v);
    // One clause that is not understood turns the whole text into the generic description.
    if (!t) return avancada;
    r += (i ? juncao : "") + *t;
  }
  return r;
}

}  // namespace servico::dominio
