/*
 * Builds the SLA settings from defaults, stored JSON or a policy's deadlines, and turns a
 * request's clock into its deadline state. calcularSla gathers the pauses that count, asks the
 * Calendario for the business minutes between start and end, and passes them to estadoSla.
 * estadoSla derives consumption, overrun, alert, due instant and the display text from them. Level
 * lookups go through ConfigSla::nivel, so an unknown level reads as P3.
 */
#include "dominio/prazos.hpp"

#include "dominio/textos_pedido.hpp"

namespace servico::dominio {

ConfigSla ConfigSla::padrao() {
  ConfigSla c;
  // Each level is {first response minutes, resolution minutes, base score}: P1 answers in 30
  // minutes, resolves in 240 and starts at 100 points.
  c.niveis = {{"P1", {30, 4 * 60, 100}},
              {"P2", {2 * 60, 16 * 60, 60}},
              {"P3", {4 * 60, 40 * 60, 30}},
              {"P4", {8 * 60, 160 * 60, 10}}};
  return c;
}

ConfigSla ConfigSla::deJson(const ::servico::json& j) {
  ConfigSla c = padrao();
  if (!j.is_object()) return c;
  if (auto p = j.find("pausa"); p != j.end() && p->is_object()) {
    if (auto a = p->find("aguardando"); a != p->end() && a->is_boolean()) c.pausaAguardando = a->get<bool>();
    if (auto a = p->find("aprovacao"); a != p->end() && a->is_boolean()) c.pausaAprovacao = a->get<bool>();
  }
  if (auto a = j.find("alertaPct"); a != j.end() && a->is_number()) c.alertaPct = a->get<int>();
  if (auto n = j.find("niveis"); n != j.end() && n->is_object()) {
    // Only the four default levels are looked up, so other keys under niveis are ignored. A level
    // given in part keeps its default for every field it omits.
    for (auto& [nivel, dados] : c.niveis) {
      auto it = n->find(nivel);
      if (it == n->end() || !it->is_object()) continue;
      if (auto v = it->find("primeiraRespostaMin"); v != it->end() && v->is_number())
        dados.primeiraRespostaMin = v->get<std::int64_t>();
      if (auto v = it->find("resolucaoMin"); v != it->end() && v->is_number())
        dados.resolucaoMin = v->get<std::int64_t>();
      if (auto v = it->find("base"); v != it->end() && v->is_number()) dados.base = v->get<int>();
    }
  }
  return c;
}

::servico::json ConfigSla::json() const {
  ::servico::json n = ::servico::json::object();
  for (const auto& [nivel, d] : niveis)
    n[nivel] = {{"primeiraRespostaMin", d.primeiraRespostaMin}, {"resolucaoMin", d.resolucaoMin}, {"base", d.base}};
  return {{"pausa", {{"aguardando", pausaAguardando}, {"aprovacao", pausaAprovacao}}},
          {"alertaPct", alertaPct},
          {"niveis", n}};
}

// Unlike deJson, a deadline is taken only when it is a positive integer. Zero, negative or
// fractional values keep the current one, and base is never read.
ConfigSla ConfigSla::comPrazosDe(const servico::json& n) const {
  ConfigSla c = *this;
  if (!n.is_object()) return c;
  for (auto& [nivel, dados] : c.niveis) {
    auto it = n.find(nivel);
    if (it == n.end() || !it->is_object()) continue;
    if (auto v = it->find("primeiraRespostaMin");
        v != it->end() && v->is_number_integer() && v->get<std::int64_t>() > 0)
      dados.primeiraRespostaMin = v->get<std::int64_t>();
    if (auto v = it->find("resolucaoMin"); v != it->end() && v->is_number_integer() && v->get<std::int64_t>() > 0)
      dados.resolucaoMin = v->get<std::int64_t>();
  }
  return c;
}

const NivelSla& ConfigSla::nivel(const std::string& n) const {
  auto it = niveis.find(n);
  if (it != niveis.end()) return it->second;
  // The fallback is returned by reference, so it must be static. It carries zero deadlines and is
  // used only when P3 itself is absent.
  static const NivelSla vazio{};
  auto p3 = niveis.find("P3");
  return p3 != niveis.end() ? p3->second : vazio;
}

std::string rotuloNivel(const std::string& n) {
  if (n == "P1") return "Urgente";
  if (n == "P2") return "Alta";
  if (n == "P3") return "Média";
  if (n == "P4") return "Baixa";
  return "";
}

bool nivelValido(const std::string& n) { return n == "P1" || n == "P2" || n == "P3" || n == "P4"; }

// Reads the digit after the P: "P2" gives '2' - '0' = 2.
int ordemNivel(const std::string& n) { return nivelValido(n) ? n[1] - '0' : 3; }

::servico::json EstadoSla::json() const {
  return {{"prazos", {{"resolucaoMin", resolucaoMin}, {"primeiraRespostaMin", primeiraRespostaMin}}},
          {"estourado", estourado},
          {"pausado", pausado},
          {"alerta", alerta},
          {"texto", texto},
          {"consumo", consumo}};
}

EstadoSla calcularSla(const Calendario& cal, const ConfigSla& cfg, const std::string& nivel, const RelogioSla& r,
                      Instante agora) {
  // A stopped clock counts up to its stop, and an open pause is closed at that same end. With
  // pausaAguardando off, every pause is dropped, closed ones too, so the whole span counts.
  const Instante fim = r.parouEm ? *r.parouEm : agora;
  std::vector<Intervalo> pausas = r.pausas;
  if (r.pausadoDesde && cfg.pausaAguardando) pausas.push_back({*r.pausadoDesde, fim});
  if (!cfg.pausaAguardando) pausas.clear();
  // Reported as paused only while the clock still runs.
  const bool pausado = r.pausadoDesde.has_value() && cfg.pausaAguardando && !r.parouEm;
  return estadoSla(cal, cfg, nivel, cal.minutosUteis(r.inicio, fim, pausas), pausado, r.parouEm.has_value(), agora);
}

EstadoSla estadoSla(const Calendario& cal, const ConfigSla& cfg, const std::string& nivel, std::int64_t usado,
                    bool pausado, bool parado, Instante agora) {
  EstadoSla e;
  const auto& n = cfg.nivel(nivel);
  e.resolucaoMin = n.resolucaoMin;
  e.primeiraRespostaMin = n.primeiraRespostaMin;
  e.pausado = pausado;
  // Negative usage is clamped to zero, and a resolution deadline of zero gives consumption 0 and
  // never an overrun. Example: P2 with 960 minutes and 720 used gives 0.75. With alertaPct 75 that
  // is not an alert, since the test is strictly greater.
  e.usadoMin = usado < 0 ? 0 : usado;
  e.consumo = e.resolucaoMin > 0 ? static_cast<double>(e.usadoMin) / static_cast<double>(e.resolucaoMin) : 0.0;
  e.estourado = e.resolucaoMin > 0 && e.usadoMin > e.resolucaoMin;
  e.alerta = e.consumo * 100.0 > cfg.alertaPct;
  const std::int64_t resta = e.resolucaoMin - e.usadoMin;
  // A paused clock has no due instant (0). Past the deadline, zero minutes are added, so the due
  // instant is now.
  e.venceEm = e.pausado ? 0 : cal.somarMinutosUteis(agora, resta > 0 ? resta : 0);
  // A stopped clock is described first, then an overrun (by -resta, the minutes past the
  // deadline), then the remaining time, prefixed when paused.
  if (parado) {
    e.texto = e.estourado ? "resolvido fora do prazo" : "resolvido no prazo";
  } else if (e.estourado) {
    e.texto = "estourou há " + duracaoUtil(-resta);
  } else {
    e.texto = "faltam " + duracaoUtil(resta);
    if (e.pausado) e.texto = "pausado · " + e.texto;
  }
  return e;
}

}  // namespace servico::dominio
