'use strict';
// The tracker integration for real: the space's administrator works the
// "Cirrano" section through the real host commands and the development
// service, whose simulated tracker answers, signs and drifts like the real
// one. Each road checks what the service did, not only what the page shows.
const test = require('node:test');
const assert = require('node:assert/strict');
const { usarVivo, VIVO_AUSENTE } = require('./vivo');
const { semViolacoesNosTemas } = require('./axe');

const v = usarVivo();
const OPCOES = { skip: VIVO_AUSENTE, timeout: 300000 };
const ESPERA = { timeout: 30000 };

const BEATRIZ = 'beatriz.lima@boreal.com.br';  // admin of Tecnologia, which sends to Cirrano

const status = () => v.dados(BEATRIZ, 'GET', '/api/admin/cirrano/status');
const outbox = () => v.dados(BEATRIZ, 'GET', '/api/admin/cirrano/outbox?limite=200');
const vinculos = () => v.dados(BEATRIZ, 'GET', '/api/admin/cirrano/vinculos?limite=500');

async function esperarToast(p, re) {
  await p.page.waitForFunction((fonte) => new RegExp(fonte).test(document.getElementById('toastRegion').textContent), re.source, ESPERA);
  return p.page.textContent('#toastRegion');
}

// Polls the service until `fn` gives something truthy.
async function ate(fn, rotulo, ms = 60000) {
  const fim = Date.now() + ms;
  for (;;) {
    const r = await fn();
    if (r) return r;
    if (Date.now() > fim) assert.fail('esperei demais: ' + rotulo);
    await new Promise((res) => setTimeout(res, 250));
  }
}

async function abrirCirrano() {
  const p = await v.abrir(BEATRIZ, { rota: '#/config/cirrano', viewport: { width: 1280, height: 3200 } });
  await p.page.waitForSelector('.ci-settings-page[data-section="cirrano"] .vl-cir-estado', ESPERA);
  return p;
}

// The section read again, as moving through the menu does.
async function reler(p) {
  await p.page.click('button[data-act="secao"][data-id="notificacoes"]');
  await p.page.waitForSelector('.ci-settings-page[data-section="notificacoes"]', ESPERA);
  await p.page.click('button[data-act="secao"][data-id="cirrano"]');
  await p.page.waitForSelector('.ci-settings-page[data-section="cirrano"] .vl-cir-estado', ESPERA);
}

test('o admin testa a conexão e manda um evento de teste, que chega à inbox', OPCOES, async () => {
  const p = await abrirCirrano();
  assert.equal(await p.page.textContent('.vl-cir-estado'), 'conectado');
  await p.page.click('button[data-act="cirrano-testar"]');
  const t = await esperarToast(p, /^Conexão ok · \d+ times? · \d+ ms$/);
  const r = await v.dados(BEATRIZ, 'POST', '/api/admin/cirrano/testar', {});
  assert.equal(r.ok, true);
  assert.equal(Number(/· (\d+) times?/.exec(t)[1]), r.times.length, 'the teams the tracker listed');

  const antes = v.sql('SELECT COUNT(*) AS n FROM cirrano_inbox')[0].n;
  await p.page.click('button[data-act="cirrano-webhook-testar"]');
  await esperarToast(p, /^Evento de teste assinado · assinatura válida · 2\d\d em \d+ ms$/);
  // The signed event went through the service's own webhook into its inbox.
  assert.equal(v.sql('SELECT COUNT(*) AS n FROM cirrano_inbox')[0].n, antes + 1);
  await reler(p);
  const st = await status();
  const n = st.inbox.naoProcessados;
  assert.match(await p.page.textContent('.vl-cir-estado-agora'), new RegExp('· inbox ' + n + (n === 1 ? ' pendente' : ' pendentes')));
  await semViolacoesNosTemas(p.page, { nome: 'cirrano vivo', contexto: '#view', semCeu: true });
  await v.screenshot(p.page, 'config-cirrano-vivo', { fullPage: true });
  await p.fechar();
});

test('o admin gira o segredo do webhook: só a dica volta, o anterior vale 24 h e o teste assina com o novo', OPCOES, async () => {
  const SEGREDO = 'whsec_VIVO-nao-volta-5d2e';
  const p = await abrirCirrano();
  await p.page.click('button[data-act="abrir-form"][data-id="webhook-segredo"]');
  await p.page.waitForSelector('#cfgWebhookSegredo', ESPERA);
  await p.page.fill('#cfgWebhookSegredo', SEGREDO);
  await p.page.press('#cfgWebhookSegredo', 'Enter');
  await esperarToast(p, /^Segredo novo guardado · o anterior vale por 24 h$/);
  await p.page.waitForFunction(() => !document.getElementById('cfgWebhookSegredo') &&
    / O anterior vale até \d\d\/\d\d\/\d{4} \d+h(\d\d)?\.$/.test(document.querySelector('button[data-id="webhook-segredo"]').closest('.ci-settings-row').querySelector('.ci-account-help').textContent), null, ESPERA);
  const st = await status();
  assert.equal(st.webhook.configurado, true);
  assert.ok(st.webhook.anterior && st.webhook.anterior.validoAte, 'the previous secret is still accepted');
  // The row shows the hint the service keeps, and only that.
  const controle = await p.page.evaluate(() => document.querySelector('button[data-id="webhook-segredo"]').closest('.ci-settings-row-control').textContent);
  assert.equal(controle, st.webhook.dica + 'Girar segredo');
  assert.equal((await p.page.content()).includes('nao-volta'), false);
  assert.equal(JSON.stringify(st).includes('nao-volta'), false);
  assert.equal(JSON.stringify(await v.dados(BEATRIZ, 'GET', '/api/admin/config')).includes('nao-volta'), false);
  // The test event is signed with the new secret and still accepted.
  await p.page.click('button[data-act="cirrano-webhook-testar"]');
  await esperarToast(p, /^Evento de teste assinado · assinatura válida · 2\d\d em \d+ ms$/);
  await p.fechar();
});

test('o admin reenvia uma entrada da outbox que falhou e a vê entregue', OPCOES, async () => {
  const falhou = (await outbox()).find((o) => o.status === 'revisao_manual') || (await outbox()).find((o) => o.status === 'pendente' && o.erro);
  assert.ok(falhou, 'the seed holds a failed entry');
  const p = await abrirCirrano();
  const BOTAO = `button[data-act="outbox-reenviar"][data-id="${falhou.id}"]`;
  await p.page.waitForSelector(BOTAO, ESPERA);
  await p.page.click(BOTAO);
  await p.page.waitForSelector('#actDlg', ESPERA);
  assert.equal(await p.page.textContent('#actDlgTit'), `Reenviar ${falhou.id}?`);
  await p.page.click('#actDlg button[type="submit"]');
  await esperarToast(p, new RegExp('^' + falhou.id + ' de volta à fila de envio$'));
  // The worker delivers it, with the same idempotency key.
  const entregue = await ate(async () => (await outbox()).find((o) => o.id === falhou.id && o.status === 'enviado'), 'entrega de ' + falhou.id);
  assert.ok(entregue.enviadoEm);
  await reler(p);
  const LINHA = `.vl-cir-item[data-id="${falhou.id}"]`;
  await p.page.waitForSelector(LINHA, ESPERA);
  assert.equal(await p.page.textContent(LINHA + ' .vl-pill'), 'enviado');
  assert.match(await p.page.textContent(LINHA + ' .vl-cir-item-linha'), / · enviado (agora|há \d+ min)$/);
  assert.equal(await p.page.$(LINHA + ' button[data-act]'), null, 'a delivered entry has no buttons');
  await p.fechar();
});

test('o admin reconcilia e vê listado o conflito de uma task mudada por fora', OPCOES, async () => {
  const emDia = (await vinculos()).find((l) => l.statusSync === 'ok' && l.task && l.task.code);
  assert.ok(emDia, 'the seed holds a link in sync');
  const code = emDia.task.code;
  // Somebody changes the task in Cirrano while the service is not looking.
  await v.dados(BEATRIZ, 'POST', '/api/dev/cirrano/tasks/' + encodeURIComponent(code), { titulo: 'Mudado direto no Cirrano' });
  const p = await abrirCirrano();
  await p.page.click('button[data-act="cirrano-reconciliar"]');
  await esperarToast(p, /^Reconciliação pedida · o worker confere as tasks agora$/);
  await ate(async () => (await vinculos()).some((l) => l.task && l.task.code === code && l.statusSync === 'conflito'), 'conflito em ' + code);
  await reler(p);
  await p.page.click('.vl-cir-filtro button[data-v="conflito"]');
  await p.page.waitForFunction((c) => [...document.querySelectorAll('.vl-cir-item .vl-cir-code')].some((x) => x.textContent === c), code, ESPERA);
  const linha = await p.page.evaluate((c) => [...document.querySelectorAll('.vl-cir-item')]
    .find((li) => li.querySelector('.vl-cir-code').textContent === c).textContent, code);
  assert.match(linha, /conflito$/);
  assert.match(linha, new RegExp(emDia.pedido.numero));
  await p.fechar();
});
