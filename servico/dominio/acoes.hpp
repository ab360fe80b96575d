// One request: loaded for the person acting on it, checked against the flow,
// and every action of the flow (approval, the requester's and the team's
// actions, triage) with its history, its task and who hears of it.
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <string>

#include "dominio/pedidos_dados.hpp"

namespace servico::pedidos {

struct Acao {
  Banco& b;
  int64_t agora;
  Linha l;
  Eu eu;
  std::map<int64_t, Ambiente> amb;
  d::Visao v;
  d::EstadoPedido e;
  const Ambiente& a() { return ambiente(b, l.espaco_id, amb); }
};

using Efeito = std::function<Resposta(Acao&)>;

// The request of code `codigo` ("VEL-1042"), if `eu` may see it and may do
// `acao` now (an empty `acao`: only see it), given to `efeito`; else 404/403/409.
Resposta com_pedido(Banco& b, const Pessoa& eu, const std::string& codigo, int64_t agora, const std::string& acao,
                    const Efeito& efeito, bool via_ia = false);
// The answer of an action: the request as the person acting sees it now.
Resposta pedido_ok(Banco& b, const Pessoa& pessoa, int64_t id, int64_t agora);
Resposta pedido_ok(Acao& x, int64_t id);

// Reads.
Resposta ver(Acao& x);
Resposta ver_score(Acao& x);

// Approval by the sector's manager.
Resposta aprovar(Acao& x);
Resposta negar(Acao& x, const std::string& motivo);
// The requester's and the person in charge's actions.
Resposta assumir(Acao& x);
Resposta resolver(Acao& x, const std::string& nota);
Resposta confirmar(Acao& x);
Resposta reabrir(Acao& x);
Resposta cancelar(Acao& x, const std::string& motivo);
Resposta seguir(Acao& x);
// `visibilidade`: "publica" or "interna" (a note only the team reads).
Resposta responder(Acao& x, const std::string& corpo, const std::string& visibilidade);

// Triage.
Resposta aceitar(Acao& x);
Resposta redirecionar(Acao& x, const std::string& caminho_slug);
Resposta priorizar(Acao& x, const std::string& nivel);
Resposta mesclar(Acao& x, const std::string& alvo, bool via_ia);
Resposta pedir_info(Acao& x, const std::string& texto);
Resposta recusar(Acao& x, const std::string& motivo);
// The model's triage card: `estado_novo` "aplicada" (its changes are made) or "descartada".
Resposta decidir_sugestao(Acao& x, const std::string& sugestao_id, const std::string& estado_novo);

}  // namespace servico::pedidos
