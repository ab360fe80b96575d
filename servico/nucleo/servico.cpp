#include "nucleo/servico.hpp"

#include <chrono>

#include "nucleo/migracoes.hpp"
#include "nucleo/registro.hpp"
#include "nucleo/segredos.hpp"
#include "nucleo/sessoes.hpp"
#include "nucleo/util.hpp"

namespace servico {

void preparar_banco(Banco& b) {
  migrar(b);
  if (b.um_inteiro("SELECT COUNT(*) FROM organizacao").value_or(0) == 0) {
    Transacao t(b, true);
    semear(b, agora_seg());
    t.confirmar();
  }
}

void resetar_banco(Banco& b) {
  b.exec("PRAGMA foreign_keys=OFF");
  {
    Transacao t(b, true);
    std::vector<std::string> tabelas;
    auto c = b.sql("SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%'");
    while (c.passo()) tabelas.push_back(c.texto(0));
    for (const auto& n : tabelas) b.exec("DROP TABLE IF EXISTS \"" + n + "\"");
    t.confirmar();
  }
  b.exec("PRAGMA foreign_keys=ON");
  preparar_banco(b);
}

Servico::Servico(Config c) : config_(std::move(c)), banco_(config_.arquivo_banco()) {
  preparar_banco(banco_);
  segredos::cifrar_antigos(banco_, config_.dados);
  registrar_rotas(roteador_);
}

Servico::~Servico() { parar_trabalhador(); }

void Servico::iniciar_trabalhador(int porta) { trabalhador_ = iniciar_tarefa_de_fundo(banco_, mutex_, config_, porta); }

void Servico::parar_trabalhador() {
  if (trabalhador_) trabalhador_->parar();
  trabalhador_.reset();
}

namespace {
// Far beyond any body the program sends (a routing condition is the deepest).
constexpr int kProfundidadeCorpo = 64;

bool eh_escrita(const std::string& m) { return m == "POST" || m == "PUT" || m == "PATCH" || m == "DELETE"; }

std::string bearer(const RequisicaoHttp& q) {
  std::string a = q.cabecalho("authorization");
  if (a.size() > 7 && minusculas_ascii(a.substr(0, 7)) == "bearer ") return aparar(a.substr(7));
  return {};
}

bool chave_valida(const std::string& k) {
  if (k.empty() || k.size() > 255) return false;
  for (unsigned char c : k)
    if (c < 0x21 || c > 0x7e) return false;
  return true;
}
// "application/json" or a "+json" type, parameters aside.
bool tipo_json(const std::string& valor) {
  const std::string t = minusculas_ascii(aparar(valor.substr(0, valor.find(';'))));
  return t == "application/json" || (t.rfind("application/", 0) == 0 && t.size() > 5 && t.ends_with("+json"));
}

}  // namespace

Servico::Saida Servico::processar(const RequisicaoHttp& q, const std::string& rid) {
  auto sai = [&](const Resposta& r) {
    Saida s{r.status, envelope(r, rid)};
    if (r.bruto) s.tipo = r.tipo_bruto;
    return s;
  };

  auto achado = roteador_.achar(q.metodo, q.caminho, config_.dev);
  if (!achado.rota) {
    if (achado.outro_metodo) return sai(falha(405, "METHOD_NOT_ALLOWED"));
    return sai(falha(404, "NOT_FOUND", "Endereço desconhecido na API."));
  }
  const Rota& rota = *achado.rota;
  bool escrita = eh_escrita(q.metodo);

  // Checked here rather than by the transport, which would answer before reading
  // the body and leave the client writing into a closed connection.
  if (q.corpo.size() > config_.limite_corpo) return sai(falha(413, "PAYLOAD_TOO_LARGE"));

  json corpo = json::object();
  if (!escrita) {
    long long declarado = 0;
    try {
      declarado = std::stoll(q.cabecalho("content-length").empty() ? "0" : q.cabecalho("content-length"));
    } catch (...) {
      declarado = 1;
    }
    if (!q.corpo.empty() || declarado != 0 || q.tem_cabecalho("transfer-encoding")) {
      // The transport does not read a read's body: what is left of it would be
      // taken for the next request on this connection, so the connection ends here.
      Saida s = sai(falha(400, "VALIDATION_ERROR", "Leituras não levam corpo."));
      s.fechar = true;
      return s;
    }
  } else {
    // A write's body is JSON. One labelled as anything else (a form, as some
    // HTTP libraries label every POST) is refused even when it is empty, as a
    // strict service would: a client that sends the wrong label fails here.
    if (q.tem_cabecalho("content-type") && !tipo_json(q.cabecalho("content-type")))
      return sai(falha(415, "UNSUPPORTED_MEDIA_TYPE", "O corpo deve ser JSON (application/json)."));
    if (!aparar(q.corpo).empty()) {
      if (json_fundo_demais(q.corpo, kProfundidadeCorpo))
        return sai(falha(400, "JSON_INVALIDO", "O corpo tem níveis demais."));
      corpo = json::parse(q.corpo, nullptr, false);
      if (corpo.is_discarded()) return sai(falha(400, "JSON_INVALIDO", "O corpo não é um JSON válido."));
      if (!corpo.is_object()) return sai(falha(400, "JSON_INVALIDO", "O corpo deve ser um objeto JSON."));
    }
  }

  std::string chave;
  bool idempotente = escrita && rota.opcoes.exige_chave;
  if (idempotente) {
    if (!q.tem_cabecalho("idempotency-key"))
      return sai(falha(400, "IDEMPOTENCY_KEY_REQUIRED", "Toda escrita precisa do cabeçalho Idempotency-Key."));
    chave = q.cabecalho("idempotency-key");
    if (!chave_valida(chave)) return sai(falha(400, "IDEMPOTENCY_KEY_INVALID", "A chave de idempotência é inválida."));
  }

  std::lock_guard<std::mutex> trava(mutex_);
  Contexto ctx{q, banco_, config_, roteador_, rid};
  ctx.agora = agora_seg() + relogio_dev();
  ctx.params = achado.params;
  ctx.corpo = std::move(corpo);

  Transacao t(banco_, escrita);
  if (rota.opcoes.autenticada) {
    auto a = autenticar(banco_, bearer(q), ctx.agora);
    if (!a) return sai(falha(401, "UNAUTHORIZED"));
    ctx.pessoa = std::move(a->pessoa);
    ctx.sessao_id = a->sessao_id;
  }

  // The fingerprint covers what makes two calls "the same call". It is keyed:
  // a write may carry a secret, and a plain hash of it would let a guess be
  // checked against the database.
  std::string impressao;
  if (idempotente) {
    const std::string chamada = q.metodo + "\n" + q.alvo + "\n" + q.corpo;
    impressao = segredos::impressao(config_.dados, chamada);
    banco_.executar("DELETE FROM idempotencia WHERE criado_em <= ?", ctx.agora - config_.ttl_idempotencia);
    auto c = banco_.sql("SELECT impressao, status, corpo FROM idempotencia WHERE pessoa_id = ? AND chave = ?");
    c.com(ctx.pessoa ? ctx.pessoa->id : 0, chave);
    if (c.passo()) {
      // Fingerprints stored before they were keyed are plain SHA-256; they age out with the table.
      if (c.texto(0) != impressao && c.texto(0) != sha256_hex(chamada))
        return sai(falha(409, "IDEMPOTENCY_KEY_REUSED", "Essa chave de idempotência já foi usada em outra operação."));
      Saida s{static_cast<int>(c.inteiro(1)), c.texto(2), true};
      t.confirmar();
      return s;
    }
  }

  banco_.exec("SAVEPOINT obra");
  auto recusa = rota.opcoes.guarda ? rota.opcoes.guarda(ctx) : std::nullopt;
  Resposta r = recusa ? std::move(*recusa) : rota.fn(ctx);
  // A refused write leaves nothing behind.
  if (!r.sucesso && !r.manter_escritas) banco_.exec("ROLLBACK TO obra");
  banco_.exec("RELEASE obra");
  Saida s = sai(r);
  if (idempotente && r.status < 500) {
    banco_.executar(
        "INSERT INTO idempotencia (pessoa_id, chave, impressao, status, corpo, criado_em) VALUES (?, ?, ?, ?, ?, ?)",
        ctx.pessoa ? ctx.pessoa->id : 0, chave, impressao, s.status, s.corpo, ctx.agora);
  }
  t.confirmar();
  return s;
}

RespostaHttp Servico::atender(const RequisicaoHttp& q) {
  auto t0 = std::chrono::steady_clock::now();
  std::string rid = "req_" + aleatorio_hex(8);
  Saida s{500, {}};
  try {
    s = processar(q, rid);
  } catch (const std::exception& e) {
    // The database's own message says nothing about people or tokens.
    logar(std::string("falha interna (") + rid + "): " + e.what());
    s = Saida{500, envelope(falha(500, "INTERNAL_ERROR"), rid)};
  }
  RespostaHttp h;
  h.status = s.status;
  h.corpo = std::move(s.corpo);
  if (!s.tipo.empty()) h.tipo = s.tipo;
  h.cabecalhos.emplace_back("X-Request-Id", rid);
  h.cabecalhos.emplace_back("Cache-Control", "no-store");
  if (s.repetida) h.cabecalhos.emplace_back("Idempotent-Replayed", "true");
  if (s.fechar) h.cabecalhos.emplace_back("Connection", "close");
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count();
  logar(q.metodo + " " + q.caminho + " " + std::to_string(h.status) + " " + std::to_string(ms) + "ms" +
        (s.repetida ? " (repetida)" : ""));
  return h;
}

RespostaHttp Servico::falha_transporte(int status, const RequisicaoHttp& q) {
  std::string rid = "req_" + aleatorio_hex(8);
  RespostaHttp h;
  h.status = status;
  std::string code = status == 404 ? "NOT_FOUND" : code_padrao(status);
  h.corpo = envelope(falha(status, code), rid);
  h.cabecalhos.emplace_back("X-Request-Id", rid);
  logar((q.metodo.empty() ? std::string("(pedido ilegível)") : q.metodo + " " + q.caminho) + " " +
        std::to_string(status));
  return h;
}

}  // namespace servico
