#include "rotas/rotas.hpp"

namespace servico {

// The one list of endpoint modules. Add a module: write servico/rotas_<nome>.cpp
// with `namespace servico::rotas_<nome> { void registrar(Roteador&); }`, declare
// it in rotas.hpp and call it here.
void registrar_rotas(Roteador& r) {
  rotas_auth::registrar(r);
  rotas_me::registrar(r);
  rotas_notificacoes::registrar(r);
  rotas_busca::registrar(r);
  rotas_pedidos::registrar(r);
  rotas_acoes::registrar(r);
  rotas_modelo::registrar(r);
  rotas_referencia::registrar(r);
  rotas_inicio::registrar(r);
  rotas_dev::registrar(r);
  rotas_admin::registrar(r);
  rotas_admin_pessoas::registrar(r);
  rotas_download::registrar(r);
  rotas_admin_registros::registrar(r);
  rotas_admin_ajustes::registrar(r);
  rotas_admin_cirrano::registrar(r);
}

}  // namespace servico
