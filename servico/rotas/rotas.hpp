// One `registrar` per endpoint module; registrar_rotas (rotas.cpp) calls them all.
#pragma once
#include "nucleo/roteador.hpp"

namespace servico {
namespace rotas_auth {
// Each module's registrar adds its endpoints to the shared router; registrar_rotas calls every one
// declared here.
void registrar(Roteador& r);
}
namespace rotas_me {
void registrar(Roteador& r);
}
namespace rotas_notificacoes {
void registrar(Roteador& r);
}
namespace rotas_busca {
void registrar(Roteador& r);
}
namespace rotas_pedidos {
void registrar(Roteador& r);
}
namespace rotas_acoes {
void registrar(Roteador& r);
}
namespace rotas_modelo {
void registrar(Roteador& r);
}
namespace rotas_referencia {
void registrar(Roteador& r);
}
namespace rotas_inicio {
void registrar(Roteador& r);
}
namespace rotas_dev {
void registrar(Roteador& r);
}
namespace rotas_admin {
void registrar(Roteador& r);
}
namespace rotas_admin_pessoas {
void registrar(Roteador& r);
}
namespace rotas_download {
void registrar(Roteador& r);
}
namespace rotas_admin_registros {
void registrar(Roteador& r);
}
namespace rotas_admin_ajustes {
void registrar(Roteador& r);
}
namespace rotas_admin_cirrano {
// Adding a module means a namespace block with its registrar here and a call in registrar_rotas.
void registrar(Roteador& r);
}
}  // namespace servico
