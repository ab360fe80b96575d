// The bell: a person's notifications, newest first.
#include "dominio/notificacoes.hpp"

#include <algorithm>

#include "dominio/configuracao.hpp"
#include "dominio/segredos.hpp"
#include "rotas/rotas.hpp"
#include "nucleo/util.hpp"
#include "dominio/vocabulario.hpp"

namespace servico {

void notificar(Banco& b, int64_t pessoa_id, std::optional<int64_t> pedido_id, const std::string& icone,
               const std::string& texto, bool email, int64_t agora) {
  b.executar(
      "INSERT INTO notificacoes (pessoa_id, pedido_id, icone, texto, canais, criado_em) VALUES (?, ?, ?, ?, ?, ?)",
      pessoa_id, pedido_id, icone, texto, email ? R"(["app","email"])" : R"(["app"])", agora);
  if (email) {
    if (auto p = pessoa_por_id(b, pessoa_id)) enviar_correio_dev(b, p->email, texto, texto, agora);
  }
}

int64_t nao_lidas(Banco& b, int64_t pessoa_id) {
  return b.um_inteiro("SELECT COUNT(*) FROM notificacoes WHERE pessoa_id = ? AND lida = 0", pessoa_id).value_or(0);
}

void enviar_correio_dev(Banco& b, const std::string& para, const std::string& assunto, const std::string& corpo,
                        int64_t agora) {
  b.executar("INSERT INTO correio_dev (para, assunto, corpo, criado_em) VALUES (?, ?, ?, ?)", para, assunto, corpo,
             agora);
}

void avisar_fora(Banco& b, int64_t espaco_id, std::optional<int64_t> pedido_id, const std::string& evento,
                 const std::vector<std::pair<int64_t, std::string>>& pessoas, const std::string& texto,
                 int64_t agora) {
  const auto cfg = configuracao::secao_atual(b, espaco_id, "notificacoes");
  const auto canais = cfg.value("canais", nlohmann::json::object());
  const auto linha = cfg.value("matriz", nlohmann::json::object()).value(evento, nlohmann::json::object());
  auto ouve = [&](const std::string& papel) {
    auto it = linha.find(papel);
    return it != linha.end() && it->is_boolean() && it->get<bool>();
  };
  auto guardar = [&](const char* canal, const std::string& para) {
    b.executar("INSERT INTO saida_avisos (espaco_id, pedido_id, canal, evento, para, texto, criado_em) "
               "VALUES (?, ?, ?, ?, ?, ?, ?)",
               espaco_id, pedido_id, canal, evento, para, texto, agora);
  };
  bool alguem = false;
  std::vector<int64_t> ja;
  for (const auto& [id, papel] : pessoas) {
    if (!ouve(papel)) continue;
    alguem = true;
    if (!canais.value("email", false) || std::find(ja.begin(), ja.end(), id) != ja.end()) continue;
    ja.push_back(id);
    if (auto p = pessoa_por_id(b, id); p && p->ativo) guardar("email", p->email);
  }
  if (alguem && canais.value("teams", false)) {
    // The address itself is a secret: the outbox names it by its hint.
    const auto w = segredos::estado(b, espaco_id, segredos::kTeamsWebhook);
    if (w.configurado) guardar("teams", "Teams " + w.dica);
  }
}

namespace rotas_notificacoes {

namespace {
Resposta listar(Contexto& c) {
  int64_t limite = 20;
  if (auto l = c.query("limite")) {
    try {
      limite = std::stoll(*l);
    } catch (...) {
      return falha(400, "VALIDATION_ERROR", "O limite deve ser um número de 1 a 100.");
    }
    if (limite < 1 || limite > 100) return falha(400, "VALIDATION_ERROR", "O limite deve ser um número de 1 a 100.");
  }
  json itens = json::array();
  auto q = c.banco.sql(
      "SELECT n.id, p.numero, n.icone, n.texto, n.criado_em, n.lida, n.canais FROM notificacoes n "
      "LEFT JOIN pedidos p ON p.id = n.pedido_id WHERE n.pessoa_id = ? ORDER BY n.criado_em DESC, n.id DESC LIMIT ?");
  q.com(c.eu().id, limite);
  while (q.passo()) {
    json canais = json::parse(q.texto(6), nullptr, false);
    if (!canais.is_array()) canais = json::array();
    itens.push_back({{"id", q.inteiro(0)},
                     {"numero", q.nulo(1) ? json(nullptr) : json(codigo_pedido(q.inteiro(1)))},
                     {"icone", q.texto(2)},
                     {"texto", q.texto(3)},
                     {"criadoEm", iso_utc(q.inteiro(4))},
                     {"lida", q.inteiro(5) != 0},
                     {"canais", canais}});
  }
  return ok({{"itens", itens}, {"naoLidas", nao_lidas(c.banco, c.eu().id)}});
}

Resposta marcar_todas(Contexto& c) {
  c.banco.executar("UPDATE notificacoes SET lida = 1 WHERE pessoa_id = ? AND lida = 0", c.eu().id);
  return ok({{"naoLidas", nao_lidas(c.banco, c.eu().id)}});
}

Resposta marcar_uma(Contexto& c) {
  int64_t id = 0;
  try {
    size_t usado = 0;
    id = std::stoll(c.param("id"), &usado);
    if (usado != c.param("id").size()) id = 0;
  } catch (...) {
  }
  // Someone else's notification is as unknown as a missing one.
  if (!c.banco.um_inteiro("SELECT 1 FROM notificacoes WHERE id = ? AND pessoa_id = ?", id, c.eu().id))
    return falha(404, "NOT_FOUND", "Notificação não encontrada.");
  c.banco.executar("UPDATE notificacoes SET lida = 1 WHERE id = ?", id);
  return ok({{"naoLidas", nao_lidas(c.banco, c.eu().id)}});
}
}  // namespace

void registrar(Roteador& r) {
  r.get("/api/notificacoes", listar);
  r.post("/api/notificacoes/marcar-lidas", marcar_todas);
  r.post("/api/notificacoes/:id/lida", marcar_uma);
}

}  // namespace rotas_notificacoes
}  // namespace servico
