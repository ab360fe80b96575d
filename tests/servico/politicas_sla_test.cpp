// A type's SLA policy decides the deadlines of the requests opened under it:
// each policy carries its own per level (and the 24 × 7 one its own calendar),
// and changing a type's policy reaches only the requests opened afterwards.
#include <filesystem>

#include "dominio/pedidos_dados.hpp"
#include "nucleo/servico.hpp"
#include "servico_fixture.hpp"

using teste::json;
using teste::Resp;
using teste::Servico;

namespace {

// Answers that the default matrix turns into each level (the type "relatorio"
// has no rule that moves them).
struct Respostas {
  const char *nivel, *impacto, *urgencia;
};
const Respostas kRespostas[] = {{"P1", "empresa", "parado"},
                                {"P2", "empresa", "contorno"},
                                {"P3", "empresa", "esperar"},
                                {"P4", "pessoa", "esperar"}};

struct Prazo {
  const char *politica, *nivel;
  int64_t primeiraRespostaMin, resolucaoMin;
};
// "Prazos por nível" is the SLA section's own level table.
const Prazo kPrazos[] = {
    {"Prazos por nível", "P1", 30, 240},      {"Prazos por nível", "P2", 120, 960},
    {"Prazos por nível", "P3", 240, 2400},    {"Prazos por nível", "P4", 480, 9600},
    {"Compras e contratos", "P1", 240, 1440}, {"Compras e contratos", "P2", 480, 2880},
    {"Compras e contratos", "P3", 960, 4800}, {"Compras e contratos", "P4", 1440, 9600},
    {"Segurança 24 × 7", "P1", 15, 240},      {"Segurança 24 × 7", "P2", 30, 480},
    {"Segurança 24 × 7", "P3", 60, 1440},     {"Segurança 24 × 7", "P4", 240, 2880},
};

}  // namespace

TEST(PoliticasSla, CadaPoliticaDaOsSeusPrazosAosPedidosNovos) {
  Servico s;
  teste::Tokens tokens;
  const std::string& adm = tokens.de(s, "beatriz.lima");
  int chave = 0;
  auto escrever = [&](const std::string& metodo, const std::string& caminho, const json& corpo) {
    return s.post(caminho, corpo, adm, "pol-" + std::to_string(++chave), metodo);
  };
  auto bundle = s.get("/api/admin/config", adm);
  ASSERT_EQ(bundle.status, 200) << bundle.bruto;
  std::map<std::string, std::string> politica;
  for (const auto& p : bundle.data()["politicasSla"]) politica[p["nome"]] = p["id"];
  std::string tipo;
  for (const auto& t : bundle.data()["tipos"])
    if (t["slug"] == "relatorio") tipo = t["id"];
  ASSERT_FALSE(tipo.empty());

  std::string primeiro;  // opened under the first policy of the table
  for (const auto& p : kPrazos) {
    ASSERT_TRUE(politica.count(p.politica)) << p.politica;
    auto m = escrever("PATCH", "/api/admin/tipos/" + tipo, {{"politicaSlaId", politica[p.politica]}});
    ASSERT_EQ(m.status, 200) << m.bruto;
    const Respostas* r = nullptr;
    for (const auto& x : kRespostas)
      if (std::string(x.nivel) == p.nivel) r = &x;
    auto c = escrever("POST", "/api/pedidos",
                      {{"tipo", "relatorio"},
                       {"titulo", std::string("Prazo ") + p.politica + " " + p.nivel},
                       {"impacto", r->impacto},
                       {"urgencia", r->urgencia}});
    ASSERT_EQ(c.status, 201) << c.bruto;
    const auto& ped = c.data()["pedido"];
    ASSERT_EQ(ped["nivel"], p.nivel) << c.bruto;
    ASSERT_TRUE(ped["sla"].is_object()) << c.bruto;
    EXPECT_EQ(ped["sla"]["prazos"]["resolucaoMin"], p.resolucaoMin) << p.politica << " " << p.nivel;
    EXPECT_EQ(ped["sla"]["prazos"]["primeiraRespostaMin"], p.primeiraRespostaMin) << p.politica << " " << p.nivel;
    EXPECT_EQ(ped["prazos"]["resolucaoMin"], p.resolucaoMin) << p.politica << " " << p.nivel;
    if (primeiro.empty()) primeiro = ped["numero"];
  }
  // The type now follows another policy; the request opened before keeps its own.
  auto antigo = s.get("/api/pedidos/" + primeiro, adm);
  ASSERT_EQ(antigo.status, 200);
  EXPECT_EQ(antigo.data()["sla"]["prazos"]["resolucaoMin"], kPrazos[0].resolucaoMin);
  // A change to the SLA section's level table reaches the policy that is that table.
  ASSERT_EQ(escrever("PATCH", "/api/admin/config/sla", {{"niveis", {{"P1", {{"resolucaoMin", 300}}}}}}).status, 200);
  EXPECT_EQ(s.get("/api/pedidos/" + primeiro, adm).data()["sla"]["prazos"]["resolucaoMin"], 300);
}

// The 24 × 7 policy counts every minute; the others the workspace's business hours.
TEST(PoliticasSla, CalendarioDaPolitica) {
  const std::string pasta = teste::nova_pasta();
  {
    servico::Banco b(pasta + "/velunda.db");
    servico::preparar_banco(b);
    using namespace servico::pedidos;
    std::map<int64_t, Ambiente> cache;
    const int64_t espaco = *b.um_inteiro("SELECT id FROM espacos WHERE slug = 'tecnologia'");
    const Ambiente& a = ambiente(b, espaco, cache);
    auto id = [&](const char* nome) {
      return *b.um_inteiro("SELECT id FROM politicas_sla WHERE nome = ?", std::string(nome));
    };
    // Saturday 2026-12-19 10:00 local (13:00 UTC) to Monday 10:00 local.
    const int64_t sabado = servico::dominio::diasDeData(2026, 12, 19) * 86400 + 13 * 3600;
    const int64_t segunda = sabado + 2 * 86400;
    struct {
      const char* politica;
      int64_t minutos;
    } casos[] = {{"Segurança 24 × 7", 48 * 60}, {"Compras e contratos", 2 * 60}, {"Prazos por nível", 2 * 60}};
    for (const auto& c : casos) {
      Linha l;
      l.politica_sla_id = id(c.politica);
      EXPECT_EQ(a.cal_de(l).minutosUteis(sabado, segunda), c.minutos) << c.politica;
    }
    // Seeded requests carry the policy of their type.
    EXPECT_EQ(b.um_inteiro("SELECT COUNT(*) FROM pedidos p JOIN tipos t ON t.id = p.tipo_id WHERE "
                           "p.politica_sla_id IS NOT t.politica_sla_id"),
              0);
  }
  std::filesystem::remove_all(pasta);
}
