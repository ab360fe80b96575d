// Opening a request: who may open which type, the type's short form, routing
// (rules, path, level, approval), the request's first history line, its task
// and who hears of it.
#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "dominio/pedidos_dados.hpp"

namespace servico::pedidos {

// What the new-request form sends.
struct Abertura {
  std::string tipo, titulo, descricao, impacto, urgencia;
  json campos;                 // the type's form fields by key
  std::string ia_sugestao_id;  // the model's card the form used, if any
};

// The workspace a write names (`slug`); without one, the workspace in view.
// Empty when the slug names none.
std::optional<Espaco> espaco_escolhido(Banco& b, const std::string& slug, const Espaco& em_vista);
// A type's `quem_pode_abrir`: everybody, sector managers, or people of the
// listed sectors. The workspace's own team opens every type of it.
bool pode_abrir_tipo(const Eu& eu, int64_t espaco_id, const std::string& quem, const std::string& setores);
// 201 with the request and where routing sent it.
Resposta abrir(Banco& b, const Pessoa& pessoa, const std::optional<Espaco>& espaco, const Abertura& pedido,
               int64_t agora);

}  // namespace servico::pedidos
