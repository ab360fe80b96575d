// Requests as stored, and the record the pages read, computed per viewer from
// the request domain (flow, deadlines, score, texts).
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "nucleo/api.hpp"
#include "dominio/calendario.hpp"
#include "dominio/fluxo.hpp"
#include "dominio/pontuacao.hpp"
#include "dominio/prazos.hpp"
#include "dominio/prioridade.hpp"

namespace servico::pedidos {

namespace d = servico::dominio;

// Resolved requests without an answer close by themselves after 5 days.
void encerrar_vencidos(Banco& b, int64_t agora);

struct Linha {
  int64_t id = 0, numero = 0, espaco_id = 0, tipo_id = 0;
  std::optional<int64_t> caminho_id;
  int64_t solicitante_id = 0;
  std::optional<int64_t> setor_id, responsavel_id;
  std::string titulo, descricao, status, nivel;
  bool confidencial = false;
  std::string campos;  // JSON text
  std::string impacto, urgencia;
  double score_ajuste = 0;
  std::optional<int64_t> mesclado_em_id, sla_inicio, sla_pausado_em;
  int64_t sla_pausa_min = 0;
  std::optional<std::string> vinculo, previsao, sprint, motivo;
  int64_t criado_em = 0, atualizado_em = 0;
  std::optional<int64_t> aceito_em, resolvido_em, encerrado_em;
  std::string status_antes_pausa;
  bool passou_aprovacao = false;
  std::optional<int64_t> politica_sla_id;  // the type's SLA policy when it was opened
  std::vector<int64_t> extras;             // followers and requesters of merged requests
};

// SELECT of every column, from `pedidos p`, for `ler_linha`.
extern const char* const kColunas;
Linha ler_linha(const Consulta& q);
std::optional<Linha> linha_por_numero(Banco& b, int64_t numero);
std::optional<Linha> linha_por_id(Banco& b, int64_t id);
void carregar_extras(Banco& b, Linha& l);
// Instant of the team's first reply: its first public message or action after the
// request was opened (the asking side's own entries do not count).
std::optional<int64_t> primeira_resposta(Banco& b, const Linha& l);

// Workspace settings the computations need.
struct Ambiente {
  Espaco espaco;
  d::Calendario cal;
  d::ConfigSla sla;
  d::ConfigPrioridade prioridade;
  d::ConfigScore score;
  json config;
  std::map<std::string, std::string> rotulos_nivel;
  bool permiteReabrir = true;
  // The workspace's SLA policies: each one's deadlines per level and calendar.
  struct Politica {
    d::ConfigSla sla;
    d::Calendario cal;
  };
  std::map<int64_t, Politica> politicas;
  // Deadlines and the calendar they run in for one request: its policy's, or
  // the workspace's when it has none.
  const d::ConfigSla& sla_de(const Linha& l) const;
  const d::Calendario& cal_de(const Linha& l) const;
};
const Ambiente& ambiente(Banco& b, int64_t espaco_id, std::map<int64_t, Ambiente>& cache);

// The viewer: team roles per workspace and the sectors they manage.
struct Eu {
  Pessoa pessoa;
  std::map<int64_t, std::string> papeis;
  std::set<int64_t> setores_geridos;
  std::set<int64_t> tipos_aprovados;  // request types this person is named to approve
  static Eu de(Banco& b, const Pessoa& p);
  d::Visao visao(const Linha& l) const;
  bool equipe_de(int64_t espaco_id) const { return papeis.count(espaco_id) > 0; }
};

d::EstadoPedido estado(Banco& b, const Linha& l);

struct Calculo {
  d::EstadoPedido estado;
  std::optional<d::EstadoSla> sla;
  d::Score score;
  int extras = 0;
};
Calculo calcular(Banco& b, const Linha& l, const Ambiente& a, int64_t agora);

// Positions in the queue: `fila` per path, `triagem` per workspace, by score.
struct Posicao {
  int posicao = 0, total = 0;
};
std::map<int64_t, Posicao> posicoes(Banco& b, int64_t espaco_id, std::map<int64_t, Ambiente>& amb, int64_t agora);

struct Leitura {
  Banco& b;
  const Eu& eu;
  std::map<int64_t, Ambiente>& amb;
  int64_t agora;
  std::map<int64_t, std::map<int64_t, Posicao>> pos;  // per workspace
};

json pessoa_json(Banco& b, std::optional<int64_t> id);
// The request record (`completo`: with conversation, history and trail) or a list item.
json registro(Leitura& r, const Linha& l, bool completo);
std::string primeira_data_local(int64_t instante);

}  // namespace servico::pedidos
