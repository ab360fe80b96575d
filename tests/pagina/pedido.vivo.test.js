'use strict';
// The request page for real: seeded people open seeded requests through the
// real host and service, act from the page, and the service's database shows
// what was stored. Each road uses its own requests (the seed is reset once
// for this file). Screenshots of every relation in both themes, and axe.
const test = require('node:test');
const assert = require('node:assert/strict');
const { usarVivo, VIVO_AUSENTE, PESSOAS } = require('./vivo');
const { semViolacoes, comCeuDesligado } = require('./axe');

const v = usarVivo();
const OPCOES = { skip: VIVO_AUSENTE, timeout: 480000 };

const SOFIA = 'sofia.martins@boreal.com.br';
const OTAVIO = 'otavio.ramos@boreal.com.br';
const PAULO = 'paulo.mendes@boreal.com.br';

async function abrirPedido(email, numero, op = {}) {
  // tall enough for the whole page in one screenshot (the page area scrolls itself)
  const p = await v.abrir(email, Object.assign({ rota: '#/p/' + numero, viewport: { width: 1280, height: 1500 } }, op));
  await p.page.waitForSelector('#req-title', { timeout: 60000 });
  return p;
}

function linha(numero) {
  const r = v.sql(
    'SELECT p.status, p.motivo, r.email AS responsavel FROM pedidos p LEFT JOIN pessoas r ON r.id = p.responsavel_id ' +
    `WHERE p.numero = ${Number(numero)}`);
  assert.equal(r.length, 1, `PED-${numero} stored`);
  return r[0];
}

function historico(numero) {
  return v.sql(`SELECT h.texto FROM pedido_historico h JOIN pedidos p ON p.id = h.pedido_id WHERE p.numero = ${Number(numero)} ORDER BY h.id`)
    .map((x) => x.texto);
}

async function esperarToast(p, texto) {
  await p.page.waitForFunction((t) => document.getElementById('toastRegion').textContent.includes(t), texto, { timeout: 60000 });
}

// After a write the page reloads itself: wait for the new status on screen.
async function esperarStatus(p, rotulo) {
  await p.page.waitForFunction((t) => {
    const c = document.querySelector('.vl-chip-status');
    return !!c && c.textContent.includes(t);
  }, rotulo, { timeout: 60000 });
}

// Screenshots in both themes, switched as the person does (the theme button's
// code), each checked with axe when `axe` is set; ends in the theme it found.
async function fotos(p, nome, axe = false) {
  const antes = await p.page.evaluate(() => Velunda.state.tema);
  for (const tema of ['dark', 'light']) {
    await p.page.evaluate((t) => { if (Velunda.state.tema !== t) Velunda.alternarTema(); }, tema);
    await p.page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
    await v.screenshot(p.page, `pedido-${nome}-${tema}`, { fullPage: true });
    if (axe) {
      // Axe cannot read text drawn over the animated sky (nor its legibility
      // shadow): check on the plain canvas. Avatars are excluded: their colour
      // is each person's own, from the organisation's data.
      await comCeuDesligado(p.page, () => semViolacoes(p.page, { nome: `${nome}, ${tema}`, contexto: { include: [['#view'], ['#layer']], exclude: [['.vl-avatar']] } }));
    }
  }
  await p.page.evaluate((t) => { if (Velunda.state.tema !== t) Velunda.alternarTema(); }, antes);
}

test('requester: replies while the team waits, and confirms a solution', OPCOES, async () => {
  const p = await abrirPedido(PESSOAS.solicitante, 'PED-1006');
  try {
    assert.equal(await p.page.getAttribute('#view .vl-pedido', 'data-relacao'), 'solicitante');
    assert.equal(linha(1006).status, 'aguardando');
    await p.page.fill('#reqMsg', 'Pode ser em CSV, obrigada!');
    await p.page.click('[data-act="msg"]');
    await esperarToast(p, 'Resposta enviada · prazo voltou a correr');
    const m = v.sql('SELECT m.corpo, m.visibilidade, a.email FROM pedido_mensagens m JOIN pedidos p ON p.id = m.pedido_id ' +
      'JOIN pessoas a ON a.id = m.autor_id WHERE p.numero = 1006 ORDER BY m.id DESC LIMIT 1')[0];
    assert.deepEqual(m, { corpo: 'Pode ser em CSV, obrigada!', visibilidade: 'publica', email: PESSOAS.solicitante });
    assert.notEqual(linha(1006).status, 'aguardando', 'the reply resumes the request');
    await p.page.waitForFunction(() => [...document.querySelectorAll('.vl-msg-texto')].some((e) => e.textContent === 'Pode ser em CSV, obrigada!'));
    assert.equal(await p.page.inputValue('#reqMsg'), '');
  } finally {
    await p.fechar();
  }

  const q = await abrirPedido(SOFIA, 'PED-1007');
  try {
    assert.equal(linha(1007).status, 'resolvido');
    await fotos(q, 'solicitante-resolvido', true);
    await q.page.click('[data-act="confirmar"]');
    await esperarToast(q, 'PED-1007 encerrado. Obrigado por confirmar.');
    await esperarStatus(q, 'Encerrado');
    assert.equal(linha(1007).status, 'encerrado');
    assert.ok(historico(1007).some((t) => /confirmou a solução/.test(t)));
  } finally {
    await q.fechar();
  }
});

test('requester: reopens a closed request', OPCOES, async () => {
  const p = await abrirPedido(OTAVIO, 'PED-1008');
  try {
    assert.equal(linha(1008).status, 'encerrado');
    await fotos(p, 'solicitante-encerrado');
    await p.page.click('[data-act="reabrir"]');
    await esperarToast(p, 'PED-1008 reaberto · voltou para a triagem');
    await esperarStatus(p, 'Em triagem');
    assert.equal(linha(1008).status, 'triagem');
    assert.ok(historico(1008).some((t) => /reabriu/.test(t)));
  } finally {
    await p.fechar();
  }
});

test('sector manager: approves one request and denies another with a reason', OPCOES, async () => {
  const p = await abrirPedido(PESSOAS.gestor, 'PED-1002');
  try {
    assert.equal(await p.page.getAttribute('#view .vl-pedido', 'data-relacao'), 'gestor');
    assert.equal((await p.page.$$eval('.vl-migalhas li', (l) => l.map((e) => e.textContent)))[1], 'Pedidos do setor');
    await fotos(p, 'gestor-aprovacao', true);
    await p.page.click('[data-act="aprovar"]');
    await esperarToast(p, 'PED-1002 aprovado · criando a task no Cirrano…');
    await esperarStatus(p, 'Em triagem');
    assert.equal(linha(1002).status, 'triagem');
  } finally {
    await p.fechar();
  }

  const q = await abrirPedido(PESSOAS.gestor, 'PED-1015');
  try {
    await q.page.click('[data-act="negar"]');
    await q.page.waitForSelector('#actDlg[open]');
    await fotos(q, 'gestor-negar-dialogo', true);
    await q.page.fill('#dlg-txt', 'Já temos cadeiras ergonômicas no estoque.');
    await q.page.click('#actDlg .vl-dlg-ok');
    await esperarToast(q, 'PED-1015 negado. Quem pediu foi avisado.');
    await esperarStatus(q, 'Cancelado');
    const l = linha(1015);
    assert.equal(l.status, 'cancelado');
    assert.equal(l.motivo, 'Já temos cadeiras ergonômicas no estoque.');
  } finally {
    await q.fechar();
  }
});

test('named approver: sees the request under Aprovações and approves it', OPCOES, async () => {
  const eu = await v.dados(OTAVIO, 'GET', '/api/nav/contadores');
  assert.ok(eu.aprovacoes >= 1, 'the approver is counted');
  const p = await abrirPedido(OTAVIO, 'PED-1001');
  try {
    assert.equal(await p.page.getAttribute('#view .vl-pedido', 'data-relacao'), 'aprovador');
    assert.equal((await p.page.$$eval('.vl-migalhas li', (l) => l.map((e) => e.textContent)))[1], 'Aprovações');
    await fotos(p, 'aprovador');
    await p.page.click('[data-act="aprovar"]');
    await esperarToast(p, 'PED-1001 aprovado');
    await esperarStatus(p, 'Em triagem');
    assert.equal(linha(1001).status, 'triagem');
    assert.ok(historico(1001).some((t) => /Otávio Ramos aprovou/.test(t)));
  } finally {
    await p.fechar();
  }
});

test('follower: a manager follows a request of the sector', OPCOES, async () => {
  const seguidores = () => v.sql('SELECT a.email FROM pedido_seguidores s JOIN pedidos p ON p.id = s.pedido_id ' +
    'JOIN pessoas a ON a.id = s.pessoa_id WHERE p.numero = 1004').map((x) => x.email);
  assert.ok(!seguidores().includes(PAULO));
  const p = await abrirPedido(PAULO, 'PED-1004');
  try {
    assert.equal(await p.page.getAttribute('#view .vl-pedido', 'data-relacao'), 'gestor');
    await fotos(p, 'gestor-acompanhar');
    await p.page.click('[data-act="seguir"]');
    await esperarToast(p, 'Você acompanha PED-1004 · +1 solicitante no score');
    await p.page.waitForFunction(() => ![...document.querySelectorAll('[data-act="seguir"]')].length, null, { timeout: 60000 });
    assert.ok(seguidores().includes(PAULO));
    // now on the asking side
    const d = await v.dados(PAULO, 'GET', '/api/pedidos/PED-1004');
    assert.equal(d.relacao, 'solicitante');
  } finally {
    await p.fechar();
  }
});

test('team on an internal queue: assumes, writes an internal note, resolves with a note', OPCOES, async () => {
  const p = await abrirPedido(PESSOAS.atendente, 'PED-1013');
  try {
    assert.equal(await p.page.getAttribute('#view .vl-pedido', 'data-relacao'), 'equipe');
    await fotos(p, 'equipe-interna', true);
    await p.page.click('[data-act="assumir"]');
    await esperarToast(p, 'Você assumiu PED-1013 · quem pediu foi avisado');
    await esperarStatus(p, 'Em atendimento');
    assert.deepEqual(linha(1013), { status: 'atendimento', motivo: null, responsavel: PESSOAS.atendente });

    await p.page.fill('#reqMsg', 'Pedi o material ao almoxarifado.');
    await p.page.click('[data-act="nota"]');
    await esperarToast(p, 'Nota interna registrada');
    const n = v.sql('SELECT m.visibilidade FROM pedido_mensagens m JOIN pedidos p ON p.id = m.pedido_id WHERE p.numero = 1013 ' +
      "AND m.corpo = 'Pedi o material ao almoxarifado.'");
    assert.deepEqual(n, [{ visibilidade: 'interna' }]);
    // the requester never sees it
    const visto = await v.dados('joao.vieira@boreal.com.br', 'GET', '/api/pedidos/PED-1013');
    assert.ok(!visto.mensagens.some((m) => m.corpo === 'Pedi o material ao almoxarifado.'));

    await p.page.click('[data-act="resolver"]');
    await p.page.waitForSelector('#actDlg[open]');
    await p.page.fill('#dlg-txt', 'Refeitório limpo às 7h.');
    await p.page.click('#actDlg .vl-dlg-ok');
    await esperarToast(p, 'PED-1013 resolvido · quem pediu vai confirmar');
    await esperarStatus(p, 'Resolvido');
    assert.equal(linha(1013).status, 'resolvido');
    assert.ok(historico(1013).some((t) => /Refeitório limpo às 7h\./.test(t)));
  } finally {
    await p.fechar();
  }
});

test('team on the tracker and a requester cancelling: screenshots, axe, stored reason', OPCOES, async () => {
  const p = await abrirPedido(PESSOAS.triador, 'PED-1011');
  try {
    assert.equal(await p.page.getAttribute('#view .vl-pedido', 'data-relacao'), 'equipe');
    assert.ok(await p.page.$('.vl-cirrano .vl-task'));
    await fotos(p, 'equipe-cirrano', true);
  } finally {
    await p.fechar();
  }

  const q = await abrirPedido(PESSOAS.solicitante, 'PED-1012');
  try {
    await fotos(q, 'solicitante-triagem', true);
    await q.page.click('[data-act="cancelar"]');
    await q.page.waitForSelector('#actDlg[open]');
    await q.page.fill('#dlg-txt', 'O técnico do prédio já consertou.');
    await q.page.click('#actDlg .vl-dlg-ok');
    await esperarToast(q, 'PED-1012 cancelado');
    await esperarStatus(q, 'Cancelado');
    assert.deepEqual(linha(1012), { status: 'cancelado', motivo: 'O técnico do prédio já consertou.', responsavel: null });
  } finally {
    await q.fechar();
  }
});

test('nobody sees what is not theirs: a stranger gets the lock page', OPCOES, async () => {
  const p = await v.abrir(PESSOAS.solicitante, { rota: '#/p/PED-1005' });
  try {
    await p.page.waitForSelector('.vl-erro-tela', { timeout: 60000 });
    assert.equal(await p.page.textContent('.vl-erro-tela h2'), 'Nada para ver aqui');
  } finally {
    await p.fechar();
  }
});
