/*
 * Holds the default impact × urgency matrix, merges stored settings over it and looks up a level
 * for a pair of answers. Answers are checked and labelled through the kImpactos and kUrgencias
 * tables.
 */
#include "dominio/prioridade.hpp"

#include "dominio/prazos.hpp"

namespace servico::dominio {

ConfigPrioridade ConfigPrioridade::padrao() {
  ConfigPrioridade c;
  c.matriz = {{"empresa", {{"parado", "P1"}, {"contorno", "P2"}, {"esperar", "P3"}}},
              {"setor", {{"parado", "P2"}, {"contorno", "P3"}, {"esperar", "P3"}}},
              {"pessoa", {{"parado", "P3"}, {"contorno", "P4"}, {"esperar", "P4"}}}};
  return c;
}

ConfigPrioridade ConfigPrioridade::deJson(const ::servico::json& j) {
  ConfigPrioridade c = padrao();
  if (!j.is_object()) return c;
  if (auto m = j.find("matriz"); m != j.end() && m->is_object()) {
    for (auto& [imp, linha] : c.matriz) {
      auto l = m->find(imp);
      if (l == m->end() || !l->is_object()) continue;
      // Only cells already in the default matrix are replaced, and only by a valid level string.
      // Anything else keeps the default.
      for (auto& [urg, nivel] : linha) {
        auto v = l->find(urg);
        if (v != l->end() && v->is_string() && nivelValido(v->get<std::string>())) nivel = v->get<std::string>();
      }
    }
  }
  if (auto v = j.find("ajusteAteAceite"); v != j.end() && v->is_boolean()) c.ajusteAteAceite = v->get<bool>();
  if (auto v = j.find("registrarAjuste"); v != j.end() && v->is_boolean()) c.registrarAjuste = v->get<bool>();
  return c;
}

::servico::json ConfigPrioridade::json() const {
  return {{"matriz", matriz}, {"ajusteAteAceite", ajusteAteAceite}, {"registrarAjuste", registrarAjuste}};
}

std::string ConfigPrioridade::nivel(const std::string& impacto, const std::string& urgencia) const {
  const std::string i = impactoValido(impacto) ? impacto : "pessoa";
  const std::string u = urgenciaValida(urgencia) ? urgencia : "esperar";
  auto l = matriz.find(i);
  // Missing rows or cells can occur only in a matrix not built through padrao or deJson, and they
  // read as P3.
  if (l == matriz.end()) return "P3";
  auto v = l->second.find(u);
  return v == l->second.end() ? "P3" : v->second;
}

namespace {

// Linear scan of a fixed table, comparing the value against each valor; nullptr when it is absent.
template <size_t N>
const RespostaPeso* achar(const RespostaPeso (&tabela)[N], const std::string& v) {
  for (const auto& r : tabela)
    if (v == r.valor) return &r;
  return nullptr;
}

}  // namespace

bool impactoValido(const std::string& v) { return achar(kImpactos, v) != nullptr; }
bool urgenciaValida(const std::string& v) { return achar(kUrgencias, v) != nullptr; }

std::string rotuloImpacto(const std::string& v) {
  const auto* r = achar(kImpactos, v);
  // An unknown value is shown as it was given.
  return r ? r->rotulo : v;
}

std::string rotuloUrgencia(const std::string& v) {
  const auto* r = achar(kUrgencias, v);
  return r ? r->rotulo : v;
}

}  // namespace servico::dominio
