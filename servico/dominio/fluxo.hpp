// The status flow of a request: who may do what, where each action leads,
// and the ready texts every page shows. The client never computes a status.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "nucleo/json.hpp"

namespace servico::dominio {

// The eight statuses in flow order.
const std::vector<std::string>& statusEmOrdem();
bool statusAtivo(const std::string& s);   // triagem, fila, atendimento, aguardando
bool statusFinal(const std::string& s);   // resolvido, encerrado, cancelado
bool ehEquipe(const std::string& papel);  // admin, triador, atendente

// Who is looking, relative to one request.
struct Visao {
  std::int64_t pessoaId = 0;
  std::string papel;           // role in the request's workspace
  bool gestorDoSetor = false;  // manages the requester's sector
  bool aprovador = false;      // named approver of the request's type
};

struct EstadoPedido {
  std::string status = "triagem";
  bool interno = false;  // internal queue; otherwise the tracker
  std::int64_t solicitanteId = 0;
  std::vector<std::int64_t> extras;  // followers and merged requesters
  std::optional<std::int64_t> responsavelId;
  bool confidencial = false;
  bool duplicata = false;           // merged into another request
  bool passouPorAprovacao = false;  // its type went through the manager
  bool aceito = false;              // accepted into the queue at least once
  std::string statusAntesDaPausa;   // what `aguardando` returns to
};

struct RegrasFluxo {
  bool ajusteAteAceite = true;  // entry priority may change until acceptance
  bool permiteReabrir = true;   // requesters may reopen closed requests
};

bool quemPediu(const EstadoPedido& p, const Visao& v);
// `equipe`, `solicitante`, `gestor`, `aprovador`, or empty when the viewer
// may not see the request.
std::string relacao(const EstadoPedido& p, const Visao& v);
bool podeVer(const EstadoPedido& p, const Visao& v);
// What this viewer may do now, in the vocabulary's order.
std::vector<std::string> acoes(const EstadoPedido& p, const Visao& v, const RegrasFluxo& r = {});

// The verdict on one action: 0 when allowed, else 403 (never for this
// viewer) or 409 (the request moved on), with the message.
struct Veredito {
  int status = 0;
  std::string mensagem;
  explicit operator bool() const { return status == 0; }
};
extern const char* const kMensagemConflito;
// `acao` is a vocabulary value; `responder` covers replies and notes use
// `nota_interna`. `seguirViaIa` lets a person follow a request they cannot see.
Veredito verificar(const EstadoPedido& p, const Visao& v, const std::string& acao, const RegrasFluxo& r = {},
                   bool seguirViaIa = false);

// Applies an allowed action to the state (status, assignee, followers). A
// reply from the asking side while `aguardando` resumes the earlier status.
void aplicar(EstadoPedido& p, const Visao& v, const std::string& acao);

// Tracker task state types and the status they give.
// triage -> triagem, backlog/unstarted -> fila, started -> atendimento,
// completed -> resolvido, canceled -> cancelado.
std::optional<std::string> statusDaTask(const std::string& estado);
std::string estadoTaskDoStatus(const std::string& status);
// Tracker state names shown on the task box.
std::string nomeEstadoTask(const std::string& estado);

// Ready texts.
std::string statusRotulo(const std::string& status, bool quemPediu);
std::string statusDica(const std::string& status);

struct ContextoTexto {
  bool quemPediu = false;
  bool equipe = false;
  std::string setorNome;  // requester's sector
  std::string timeKey;    // the path's tracker team key
  std::string caminhoNome;
  std::string responsavelNome;
  std::string solicitanteNome;
  std::optional<int> posicao;
  std::optional<std::int64_t> encerraEmDia;  // day count when a resolved request closes by itself
};
std::string proximoPasso(const EstadoPedido& p, const ContextoTexto& c);
json trilha(const EstadoPedido& p);
// Position text of a row (first rule that applies).
std::string textoPosicao(const std::string& status, std::optional<int> posicao, const std::string& responsavelNome,
                         const std::string& rotulo, const std::string& solicitanteNome);
std::string statusSyncTexto(const std::string& statusSync, const std::string& code, const std::string& timeKey);

// History entries are stored as a kind plus data and rendered on reading.
// Returns {texto, trechos}; `ator` is the actor's name (empty for the system).
json textoHistorico(const std::string& tipo, const std::string& ator, const json& dados);

}  // namespace servico::dominio
