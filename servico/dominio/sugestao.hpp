// The decision model: a deterministic local heuristic (keywords and text
// similarity over the workspace's requests and types) that answers in the
// shape of the AI suggestion the pages read.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "nucleo/json.hpp"

namespace servico::dominio {

// Words of a text: no accents, lower case, no stop words, light plural strip.
std::vector<std::string> palavras(const std::string& texto);
// Cosine similarity of the word counts of two texts, 0 to 1.
double similaridade(const std::string& a, const std::string& b);
// The text speaks of a security incident (senha, phishing, suspeito,
// vazamento, invasão, vírus, …).
bool falaDeSeguranca(const std::string& texto);
// "alta", "media" or "baixa" from the share of the top option and of the
// runner-up: high only when the top option clearly wins.
std::string confiancaPorMargem(double primeiro, double segundo);

struct DocIa {
  std::string numero, titulo, descricao;
  std::string tipoSlug;
  std::string caminhoSlug, caminhoNome;
  std::string nivel;
  // The matrix's level for the requester's answers; empty when unknown.
  std::string nivelMatriz;
  std::string status;
  bool confidencial = false;
  bool duplicata = false;
};

struct TipoIa {
  std::string slug, nome, descricao, icone;
  std::vector<std::string> palavrasChave;
};

struct CaminhoIa {
  std::string slug, nome;
};

// What the workspace's decision model settings (`config.ia`) ask of the
// model: whether it runs, which questions it is asked, from which probability
// it fills in, suggests or points out a duplicate. The numbers compared with
// the thresholds are the ones the cards show as percentages.
struct AjustesIa {
  bool ligado = true;  // any `modelo` but `off`
  bool perguntaTipo = true, perguntaCaminho = true, perguntaDuplicata = true;
  double limiarAuto = 0.85, limiarSugerir = 0.5, limiarDuplicata = 0.55;
  bool autoAplicar = false;
  // From the settings section, merged over its defaults.
  static AjustesIa deJson(const json& secao);
};

// Classification of the new-request form. Always carries `sugestaoId`;
// `cartao` and `acao` only when the model has something to say.
json classificarTexto(const std::string& sugestaoId, const std::string& titulo, const std::string& descricao,
                      const std::string& tipoAtual, const std::vector<TipoIa>& tipos, const std::vector<DocIa>& pedidos,
                      const AjustesIa& ajustes = {});

// Triage suggestion for one request in `triagem`: a likely duplicate, or a
// different path or level voted by the most similar earlier requests.
// Null when there is nothing to suggest.
json sugerirTriagem(const std::string& sugestaoId, const DocIa& pedido, const std::vector<DocIa>& outros,
                    const std::vector<CaminhoIa>& caminhos, const AjustesIa& ajustes = {});

struct MensagemIa {
  bool daEquipe = false;
  std::string corpo;
};
// A reply the team may send, built from the conversation.
std::string respostaSugerida(const std::string& status, const std::string& solicitanteNome,
                             const std::vector<MensagemIa>& mensagens);

}  // namespace servico::dominio
