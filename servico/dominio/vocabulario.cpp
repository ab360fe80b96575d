/*
 * Turns request status keys into the labels people read, converts between request numbers and
 * their "PED-" codes, and builds the SQL visibility condition that request queries splice in.
 */
#include "dominio/vocabulario.hpp"

#include <cctype>

namespace servico {

// Any key not listed, "triagem" included, falls through to "Em triagem"; only "aguardando" reads
// differently for the asking side.
std::string rotulo_status(const std::string& s, bool quem_pede) {
  if (s == "aprovacao") return "Em aprovação";
  if (s == "fila") return "Na fila";
  if (s == "atendimento") return "Em atendimento";
  if (s == "aguardando") return quem_pede ? "Aguardando você" : "Aguardando solicitante";
  if (s == "resolvido") return "Resolvido";
  if (s == "encerrado") return "Encerrado";
  if (s == "cancelado") return "Cancelado";
  return "Em triagem";
}

std::string codigo_pedido(int64_t numero) { return "PED-" + std::to_string(numero); }

// The prefix match ignores case, so "ped-7" and "PED-7" both give 7; a bare "PED-" is not longer
// than 4, stays whole and fails the digit check.
int64_t numero_do_codigo(const std::string& codigo) {
  std::string c = codigo;
  if (c.size() > 4 && (c[0] == 'P' || c[0] == 'p') && (c[1] == 'E' || c[1] == 'e') && (c[2] == 'D' || c[2] == 'd') &&
      c[3] == '-')
    c = c.substr(4);
  // At most nine digits keeps std::stoll in range, so it cannot throw; note that "0" also yields
  // 0.
  if (c.empty() || c.size() > 9) return 0;
  for (char ch : c)
    if (!std::isdigit(static_cast<unsigned char>(ch))) return 0;
  return std::stoll(c);
}

// Five alternatives joined by OR; the confidential flag shuts out only the sector-manager and
// approver routes, never the requester, followers or workspace members.
std::string sql_visivel(int64_t id) {
  std::string i = std::to_string(id);
  return "(p.solicitante_id = " + i +
         " OR EXISTS (SELECT 1 FROM pedido_seguidores ps WHERE ps.pedido_id = p.id AND ps.pessoa_id = " + i +
         ") OR (p.confidencial = 0 AND p.setor_id IN (SELECT setor_id FROM setor_gestores WHERE pessoa_id = " + i +
         "))" + " OR p.espaco_id IN (SELECT espaco_id FROM membros WHERE pessoa_id = " + i +
         ") OR (p.confidencial = 0 AND p.tipo_id IN (SELECT tipo_id FROM tipo_aprovadores WHERE pessoa_id = " + i +
         ")))";
}

}  // namespace servico
