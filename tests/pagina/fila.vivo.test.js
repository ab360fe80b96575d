'use strict';
// The queue console and the triage operations for real: seeded team members
// take requests in from the console and from the request page through the
// real host and service, and the service's database shows what was stored.
// Each road uses its own requests (the seed is reset once for this file).
// Screenshots of the three tabs and both layouts in both themes, and axe on
// the console and on every triage dialog.
const test = require('node:test');
const assert = require('node:assert/strict');
const { usarVivo, VIVO_AUSENTE, PESSOAS } = require('./vivo');
const { semViolacoes, comCeuDesligado } = require('./axe');

const v = usarVivo();
const OPCOES = { skip: VIVO_AUSENTE, timeout: 480000 };
const ESPERA = { timeout: 60000 };
const IGOR = 'igor.matos@boreal.com.br'; // triador of Serviços Gerais

async function abrirFila(email, rota, op = {}) {
  const p = await v.abrir(email, Object.assign({ rota, viewport: { width: 1280, height: 1100 } }, op));
  await p.page.waitForSelector('#view .vl-fila:not([aria-busy])', ESPERA);
  return p;
}

function pedido(numero) {
  const r = v.sql('SELECT p.status, p.nivel, p.motivo, c.slug AS caminho, (SELECT numero FROM pedidos WHERE id = p.mesclado_em_id) AS mesclado ' +
    `FROM pedidos p LEFT JOIN caminhos c ON c.id = p.caminho_id WHERE p.numero = ${Number(numero)}`);
  assert.equal(r.length, 1, `PED-${numero} stored`);
  return r[0];
}

function historico(numero) {
  return v.sql(`SELECT h.texto FROM pedido_historico h JOIN pedidos p ON p.id = h.pedido_id WHERE p.numero = ${Number(numero)} ORDER BY h.id`)
    .map((x) => x.texto).join(' | ');
}

async function esperarToast(p, texto) {
  await p.page.waitForFunction((t) => document.getElementById('toastRegion').textContent.includes(t), texto, ESPERA);
}

// After a write the console reloads itself: wait until the request's row has
// left the tab on screen.
async function esperarSair(p, numero) {
  await p.page.waitForFunction((n) => !document.querySelector(`#view [data-row="${n}"]`), numero, ESPERA);
}

async function dialogo(p, seletor) {
  await p.page.click(seletor);
  await p.page.waitForSelector('#actDlg[open] .vl-dlg-tit', ESPERA);
  // axe on the dialog, on the plain canvas (text over the animated sky cannot be measured)
  await comCeuDesligado(p.page, () => semViolacoes(p.page, { nome: seletor, contexto: '#layer' }));
}

async function fotos(p, nome) {
  for (const tema of ['dark', 'light']) {
    await p.page.evaluate((t) => { if (Velunda.state.tema !== t) Velunda.alternarTema(); }, tema);
    await p.page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
    await v.screenshot(p.page, `fila-${nome}-${tema}`);
    await comCeuDesligado(p.page, () => semViolacoes(p.page, { nome: `${nome}, ${tema}`, contexto: { include: [['#view']], exclude: [['.vl-avatar']] } }));
  }
}

test('triage person: takes requests in from the console, with screenshots and axe of every tab and layout', OPCOES, async () => {
  const p = await abrirFila(PESSOAS.triador, '#/fila');
  try {
    // what the service holds for the workspace is what the console lists
    const ativos = v.sql("SELECT p.numero FROM pedidos p JOIN espacos e ON e.id = p.espaco_id WHERE e.slug = 'tecnologia' " +
      "AND p.status IN ('triagem', 'fila', 'atendimento', 'aguardando') AND p.mesclado_em_id IS NULL").map((x) => 'PED-' + x.numero).sort();
    const linhas = await p.page.$$eval('#view [data-row]', (l) => l.map((e) => e.getAttribute('data-row')));
    assert.deepEqual(linhas.slice().sort(), ativos);
    assert.equal(await p.page.textContent('.ci-top-count'), String(ativos.length));
    for (const [rota, nome] of [['#/fila', 'unica'], ['#/fila?aba=caminho', 'caminho'], ['#/fila?aba=triagem', 'triagem'], ['#/fila?layout=board', 'quadro']]) {
      await p.page.evaluate((r) => { location.hash = r; }, rota);
      await p.page.waitForFunction((r) => location.hash === r && !!document.querySelector('#view .vl-fila:not([aria-busy])'), rota, ESPERA);
      if (nome === 'triagem') await p.page.waitForFunction(() => !document.querySelector('.vl-ia-esq'), null, ESPERA);
      await fotos(p, nome);
    }

    await p.page.evaluate(() => { location.hash = '#/fila?aba=triagem'; });
    await p.page.waitForSelector('.vl-tri-card [data-act="aceitar"][data-id="PED-1003"]', ESPERA);

    // accept
    await p.page.click('[data-act="aceitar"][data-id="PED-1003"]');
    await esperarToast(p, 'PED-1003 aceito · task movida para o Backlog');
    assert.equal(pedido(1003).status, 'fila');
    assert.match(historico(1003), /aceit/i);
    await esperarSair(p, 'PED-1003');

    // redirect
    await dialogo(p, '[data-act="redirecionar"][data-id="PED-1010"]');
    await p.page.click('#actDlg [data-dlg-pick="suporte"]');
    await esperarToast(p, 'PED-1010 → Suporte');
    assert.equal(pedido(1010).caminho, 'suporte');
    assert.match(historico(1010), /Suporte/);

    // entry priority
    assert.equal(pedido(1020).nivel, 'P4');
    await dialogo(p, '[data-act="prioridade"][data-id="PED-1020"]');
    await p.page.click('#actDlg [data-dlg-pick="P2"]');
    await esperarToast(p, 'PED-1020 agora é P2 · Alta');
    assert.equal(pedido(1020).nivel, 'P2');
    await p.page.waitForFunction(() => !!document.querySelector('[data-row="PED-1020"] .vl-bars[data-nivel="P2"]'), null, ESPERA);

    // merge a duplicate into the request accepted above
    await dialogo(p, '[data-act="mesclar"][data-id="PED-1019"]');
    await p.page.click('#actDlg [data-dlg-pick="PED-1003"]');
    await esperarToast(p, 'PED-1019 mesclado em PED-1003 · score de PED-1003 subiu para');
    assert.deepEqual([pedido(1019).mesclado, pedido(1019).status], [1003, 'cancelado']);
    await esperarSair(p, 'PED-1019');
    assert.equal(await p.page.evaluate(() => location.hash), '#/fila?aba=triagem', 'the console stays');

    // ask for information, with the keyboard: the field is focused, Ctrl+Enter sends
    await dialogo(p, '[data-act="pedir-info"][data-id="PED-1020"]');
    await p.page.keyboard.type('Qual versão do Outlook?');
    await p.page.keyboard.press('Control+Enter');
    await esperarToast(p, 'SLA pausado');
    assert.equal(pedido(1020).status, 'aguardando');
    const msg = v.sql('SELECT m.corpo FROM pedido_mensagens m JOIN pedidos p ON p.id = m.pedido_id WHERE p.numero = 1020 ORDER BY m.id DESC LIMIT 1');
    assert.deepEqual(msg, [{ corpo: 'Qual versão do Outlook?' }]);

    // refuse
    await dialogo(p, '[data-act="recusar"][data-id="PED-1010"]');
    await p.page.fill('#dlg-txt', 'É do time de Facilities.');
    await p.page.click('#actDlg .vl-dlg-ok');
    await esperarToast(p, 'PED-1010 recusado · task cancelada no Cirrano');
    assert.deepEqual([pedido(1010).status, pedido(1010).motivo], ['cancelado', 'É do time de Facilities.']);
    await esperarSair(p, 'PED-1010');
  } finally {
    await p.fechar();
  }
});

test('triage person: score breakdown, and the suggestions applied and discarded', OPCOES, async () => {
  // Serviços Gerais: PED-1012 and PED-1036 wait in triage with a suggestion of level
  const p = await abrirFila(IGOR, '#/fila?aba=triagem');
  try {
    await p.page.waitForSelector('.vl-ia [data-act="ia-aplicar"][data-id="PED-1012"]', ESPERA);
    await p.page.waitForSelector('.vl-ia [data-act="ia-descartar"][data-id="PED-1036"]', ESPERA);
    const [s1012] = v.sql("SELECT s.id, s.conteudo FROM sugestoes_ia s JOIN pedidos p ON p.id = s.pedido_id WHERE p.numero = 1012 AND s.estado = 'aberta'");
    const [s1036] = v.sql("SELECT s.id FROM sugestoes_ia s JOIN pedidos p ON p.id = s.pedido_id WHERE p.numero = 1036 AND s.estado = 'aberta'");
    const para = JSON.parse(s1012.conteudo).diferencas.nivel.para;

    // the score breakdown matches what the service computes
    const sc = await v.dados(IGOR, 'GET', '/api/pedidos/PED-1012/score');
    await p.page.click('[data-row="PED-1012"] [data-score]');
    await p.page.waitForSelector('.vl-pop .vl-score-pop-total', ESPERA);
    assert.equal(await p.page.textContent('.vl-pop h2'), 'Score de PED-1012');
    assert.deepEqual(await p.page.$$eval('.vl-score-pop-linha dt > span', (l) => l.map((x) => x.textContent)), ['Prioridade', 'Prazo', 'Idade', 'Bônus', 'Total']);
    assert.equal(await p.page.textContent('.vl-score-pop-total dd'), String(Math.round(sc.total)));
    await p.page.evaluate(() => VelundaUI.fecharCamada());

    await p.page.click('.vl-ia [data-act="ia-aplicar"][data-id="PED-1012"]');
    await esperarToast(p, 'Sugestão aplicada em PED-1012 · registrada no histórico');
    assert.deepEqual(v.sql(`SELECT estado FROM sugestoes_ia WHERE id = '${s1012.id}'`), [{ estado: 'aplicada' }]);
    assert.equal(pedido(1012).nivel, para);
    assert.match(historico(1012), /sugest/i);
    await p.page.waitForFunction(() => !document.querySelector('.vl-ia [data-id="PED-1012"]'), null, ESPERA);

    await p.page.click('.vl-ia [data-act="ia-descartar"][data-id="PED-1036"]');
    await p.page.waitForFunction(() => !document.querySelector('.vl-ia [data-id="PED-1036"]'), null, ESPERA);
    assert.deepEqual(v.sql(`SELECT estado FROM sugestoes_ia WHERE id = '${s1036.id}'`), [{ estado: 'descartada' }]);
    assert.equal(pedido(1036).status, 'triagem', 'discarding decides nothing else');
  } finally {
    await p.fechar();
  }
});

test('triage person on the request page: accept and refuse, then the page goes back', OPCOES, async () => {
  const p = await abrirFila(IGOR, '#/fila');
  try {
    // Serviços Gerais' internal queue, on the request page of one of its requests
    await p.page.evaluate(() => { location.hash = '#/p/PED-1035'; });
    await p.page.waitForSelector('#view [data-act="aceitar"]', ESPERA);
    await p.page.click('#view [data-act="aceitar"]');
    await esperarToast(p, 'PED-1035 aceito · ');
    assert.equal(pedido(1035).status, 'fila');

    await p.page.evaluate(() => { location.hash = '#/p/PED-1036'; });
    await p.page.waitForSelector('#view [data-act="recusar"]', ESPERA);
    await dialogo(p, '#view [data-act="recusar"]');
    await p.page.fill('#dlg-txt', 'Já foi feito ontem.');
    await p.page.click('#actDlg .vl-dlg-ok');
    await esperarToast(p, 'PED-1036 recusado');
    assert.equal(pedido(1036).status, 'cancelado');
    await p.page.waitForFunction(() => location.hash === '#/p/PED-1035', null, ESPERA);
  } finally {
    await p.fechar();
  }
});

test('attendant: the internal queue of the other workspace', OPCOES, async () => {
  const p = await abrirFila(PESSOAS.atendente, '#/fila');
  try {
    const ativos = v.sql("SELECT p.numero FROM pedidos p JOIN espacos e ON e.id = p.espaco_id WHERE e.slug = 'servicos-gerais' " +
      "AND p.status IN ('triagem', 'fila', 'atendimento', 'aguardando') AND p.mesclado_em_id IS NULL").map((x) => 'PED-' + x.numero).sort();
    const linhas = await p.page.$$eval('#view [data-row]', (l) => l.map((e) => e.getAttribute('data-row')));
    assert.deepEqual(linhas.slice().sort(), ativos);
    assert.ok(!linhas.includes('PED-1003'), 'nothing of the tracker workspace');
    await p.page.evaluate(() => { location.hash = '#/fila?aba=triagem'; });
    await p.page.waitForFunction(() => location.hash === '#/fila?aba=triagem' && !!document.querySelector('.vl-tri-card, .vl-vazio'), null, ESPERA);
    // an attendant does not take requests in: no accept, redirect, merge or refuse
    const acts = await p.page.$$eval('.vl-tri-botoes [data-act]', (l) => [...new Set(l.map((b) => b.getAttribute('data-act')))]);
    for (const a of ['aceitar', 'redirecionar', 'mesclar', 'recusar', 'prioridade']) assert.ok(!acts.includes(a), a);
    await v.screenshot(p.page, 'fila-atendente-triagem');
  } finally {
    await p.fechar();
  }
});
