'use strict';
// What the configuration area's page tests share: the workspace administrator
// they sign in as, opening the area on a paused clock, and the two moves that
// let the page settle afterwards (the clock running, a click).
const A = require('./core-apoio');

const EU = { id: '3', nome: 'Beatriz Lima', email: 'beatriz.lima@boreal.com.br', iniciais: 'BL', cor: '#7c3aed', setorNome: 'Tecnologia' };
const ME = A.me(EU, {
  papel: 'admin', papelRotulo: 'Administrador do espaço',
  espacoAtual: { id: '1', nome: 'Tecnologia', destino: 'cirrano' },
  espacos: [{ id: '1', nome: 'Tecnologia', destino: 'cirrano', papel: 'admin' }],
});

// Opens `hash` against the scripted service (`op.servico`, or a new one from
// `servico()`) and waits for `pronto` to be on screen. The clock is installed
// well before T0: on a busy machine opening the page may take more than a second.
async function abrirArea(h, servico, hash, pronto, op = {}) {
  const s = op.servico || servico();
  const pagina = Object.assign({ relogio: A.T0 - 30000 }, op.pagina || {});
  const p = await A.abrir(h, Object.assign({ servico: s, authStatus: { logado: true, me: ME }, hash }, op, { pagina }));
  await A.esperar(p, (sel) => !!document.querySelector(sel), pronto);
  await A.assentar(p);
  return p;
}

async function andar(p, ms) {
  await p.page.clock.runFor(ms);
  await A.assentar(p, 5);
}

async function clicar(p, sel) {
  await p.page.click(sel);
  await A.assentar(p, 5);
}

module.exports = { EU, ME, abrirArea, andar, clicar };
