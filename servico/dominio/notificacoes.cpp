/*
 * Records notifications and development outbox entries as database rows, so nothing here leaves
 * the machine. notificar writes a bell entry with its channel list and, when e-mail is requested,
 * also writes a development mail whose body gets a link to the request through texto_com_link.
 * avisar_fora reads the workspace's current notification settings to decide which roles hear an
 * event. It then queues into saida_avisos one e-mail per distinct active person and at most one
 * teams entry.
 */
#include "dominio/notificacoes.hpp"

#include <algorithm>

#include "dominio/configuracao.hpp"
#include "dominio/vocabulario.hpp"
#include "nucleo/pessoas.hpp"
#include "nucleo/segredos.hpp"

namespace servico {

void notificar(Banco& b, int64_t pessoa_id, std::optional<int64_t> pedido_id, const std::string& icone,
               const std::string& texto, bool email, int64_t agora) {
  b.executar(
      "INSERT INTO notificacoes (pessoa_id, pedido_id, icone, texto, canais, criado_em) VALUES (?, ?, ?, ?, ?, ?)",
      pessoa_id, pedido_id, icone, texto, email ? R"(["app","email"])" : R"(["app"])", agora);
  if (email) {
    // The bell row is written even when the person cannot be found; only the mail is skipped. The
    // mail's subject is the plain text and its body is the linked text.
    if (auto p = pessoa_por_id(b, pessoa_id))
      enviar_correio_dev(b, p->email, texto, texto_com_link(b, pedido_id, texto), agora);
  }
}

std::string texto_com_link(Banco& b, std::optional<int64_t> pedido_id, const std::string& texto) {
  // Falls back to the bare text when there is no request id and when the id matches no row.
  // Otherwise it appends two line breaks and a link built from the request's number through
  // codigo_pedido, not from its id.
  if (!pedido_id) return texto;
  const auto numero = b.um_inteiro("SELECT numero FROM pedidos WHERE id = ?", *pedido_id);
  if (!numero) return texto;
  return texto + "\n\nAbrir na Velunda: velunda://pedido/" + codigo_pedido(*numero);
}

int64_t nao_lidas(Banco& b, int64_t pessoa_id) {
  // value_or(0) gives zero when the query yields no value.
  return b.um_inteiro("SELECT COUNT(*) FROM notificacoes WHERE pessoa_id = ? AND lida = 0", pessoa_id).value_or(0);
}

void enviar_correio_dev(Banco& b, const std::string& para, const std::string& assunto, const std::string& corpo,
                        int64_t agora) {
  b.executar("INSERT INTO correio_dev (para, assunto, corpo, criado_em) VALUES (?, ?, ?, ?)", para, assunto, corpo,
             agora);
}

void avisar_fora(Banco& b, int64_t espaco_id, std::optional<int64_t> pedido_id, const std::string& evento,
                 const std::vector<std::pair<int64_t, std::string>>& pessoas, const std::string& texto, int64_t agora) {
  const auto cfg = configuracao::secao_atual(b, espaco_id, "notificacoes");
  // Missing keys fall back to empty objects. An event absent from the matrix, or no settings at
  // all, therefore means no role hears it and nothing is queued.
  const auto canais = cfg.value("canais", json::object());
  const auto linha = cfg.value("matriz", json::object()).value(evento, json::object());
  auto ouve = [&](const std::string& papel) {
    auto it = linha.find(papel);
    // A role hears the event only when its matrix entry is the boolean true; strings, numbers or
    // false all count as not hearing.
    return it != linha.end() && it->is_boolean() && it->get<bool>();
  };
  // Computed once before the loop; only e-mail rows use the linked text, while teams rows store
  // the plain text.
  const std::string texto_email = texto_com_link(b, pedido_id, texto);
  auto guardar = [&](const char* canal, const std::string& para) {
    b.executar(
        "INSERT INTO saida_avisos (espaco_id, pedido_id, canal, evento, para, texto, criado_em) "
        "VALUES (?, ?, ?, ?, ?, ?, ?)",
        espaco_id, pedido_id, canal, evento, para, std::string(canal) == "email" ? texto_email : texto, agora);
  };
  // alguem records whether any role hears the event regardless of the e-mail switch, so teams can
  // still fire with e-mail off. ja keeps each person to one e-mail even when they appear under
  // several roles.
  bool alguem = false;
  std::vector<int64_t> ja;
  for (const auto& [id, papel] : pessoas) {
    if (!ouve(papel)) continue;
    alguem = true;
    if (!canais.value("email", false) || std::find(ja.begin(), ja.end(), id) != ja.end()) continue;
    ja.push_back(id);
    // Unknown or inactive people get no row, but their id stays in ja, so a later pair for the
    // same id is skipped as well.
    if (auto p = pessoa_por_id(b, id); p && p->ativo) guardar("email", p->email);
  }
  // At most one teams row per call, and only when a webhook is configured for the workspace.
  if (alguem && canais.value("teams", false)) {
    // The address itself is a secret: the outbox names it by its hint.
    const auto w = segredos::estado(b, espaco_id, segredos::kTeamsWebhook);
    if (w.configurado) guardar("teams", "Teams " + w.dica);
  }
}

}  // namespace servico
