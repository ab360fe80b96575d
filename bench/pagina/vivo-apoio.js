'use strict';
// What the live page benches share: the service's seed and the host's real
// command layer, started once, or the reason they are missing.

const path = require('node:path');
const { Vivo, VIVO_AUSENTE, PESSOAS } = require(path.join(__dirname, '..', '..', 'tests', 'pagina', 'vivo'));

// A started Vivo; ends the process with the reason when a part is missing.
async function iniciarVivo(alvo) {
  if (VIVO_AUSENTE) {
    console.error(alvo + ': ' + VIVO_AUSENTE);
    process.exit(1);
  }
  const v = new Vivo();
  await v.iniciar();
  return v;
}

// The first `n` requests of the seeded queue, as the admin sees it.
async function pedidosDaFila(v, n) {
  return (await v.dados(PESSOAS.admin, 'GET', '/api/pedidos?escopo=fila&pageSize=' + n)).itens;
}

module.exports = { iniciarVivo, pedidosDaFila, PESSOAS };
