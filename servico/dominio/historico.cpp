/*
 * Records one history event. When an actor id is given and the person exists, their name goes into
 * the rendered text. textoHistorico turns the kind and data into text and fragments, and the row
 * stores these next to the raw kind and data.
 */
#include "dominio/historico.hpp"

#include "nucleo/pessoas.hpp"
#include "dominio/fluxo.hpp"

namespace servico::pedidos {

namespace d = servico::dominio;

void registrar_historico(Banco& b, int64_t pedido_id, const std::string& tipo, std::optional<int64_t> ator,
                         const json& dados, int64_t agora) {
  std::string nome;
  if (ator)
    if (auto p = pessoa_por_id(b, *ator)) nome = p->nome;
  const auto h = d::textoHistorico(tipo, nome, dados);
  b.executar(
      "INSERT INTO pedido_historico (pedido_id, ator_id, texto, trechos, criado_em, tipo, dados) VALUES (?, ?, ?, ?, "
      "?, ?, ?)",
      pedido_id, ator, h["texto"].get<std::string>(), h["trechos"].dump(), agora, tipo, dados.dump());
}

}  // namespace servico::pedidos
