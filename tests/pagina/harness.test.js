'use strict';
// The harness itself: policy, fonts, the double, the real host commands.
const test = require('node:test');
const assert = require('node:assert/strict');
const { usarHarness, acharPonte, CSP } = require('./harness');

const h = usarHarness();

test('HTML carries the host policy and inline code does not run', async () => {
  const p = await h.pagina({ url: '/teste/csp-inline.html' });
  const r = await p.page.request.get(h.origem + '/index.html');
  assert.equal(r.headers()['content-security-policy'], CSP);
  await p.page.click('#b');
  assert.equal(await p.page.evaluate(() => window.inlineRodou), undefined);
  assert.equal(await p.page.evaluate(() => window.handlerRodou), undefined);
  assert.equal(await p.page.$eval('#alvo', (e) => getComputedStyle(e).color), 'rgb(1, 2, 3)');
  // a page script cannot reach the network
  const bloqueado = await p.page.evaluate(() =>
    fetch('http://127.0.0.1:9/x').then(() => false, () => true));
  assert.equal(bloqueado, true);
  await p.fechar();
});

test('fonts are served from node_modules per fontes-npm.txt', async () => {
  const p = await h.pagina({ url: '/teste/csp-inline.html' });
  for (const f of ['/fonts/phosphor.woff2', '/fonts/onest-latin.woff2', '/fonts/plex-mono-latin-500.woff2']) {
    const r = await p.page.request.get(h.origem + f);
    assert.equal(r.status(), 200, f);
    assert.equal(r.headers()['content-type'], 'font/woff2');
    assert.equal((await r.body()).subarray(0, 4).toString('latin1'), 'wOF2');
  }
  assert.equal((await p.page.request.get(h.origem + '/fonts/nada.woff2')).status(), 404);
  assert.equal((await p.page.request.get(h.origem + '/%2e%2e/package.json')).status(), 404);
  await p.fechar();
});

test('the double records calls and passes scripted answers and rejections', async () => {
  const p = await h.pagina({
    url: '/teste/csp-inline.html',
    respostas: {
      app_info: { versao: '0.2.1', debug: true },
      auth_status: () => { throw { status: 0, code: 'X', message: 'y' }; },
    },
  });
  const r = await p.page.evaluate(async () => {
    const a = await window.__VORTA__.invoke('app_info', {});
    const b = await window.__VORTA__.invoke('auth_status', {}).catch((e) => ({ rej: e }));
    const c = await window.__VORTA__.invoke('nada').catch((e) => ({ rej: e }));
    return { a, b, c };
  });
  assert.deepEqual(r.a, { versao: '0.2.1', debug: true });
  assert.deepEqual(r.b, { rej: { status: 0, code: 'X', message: 'y' } });
  assert.equal(r.c.rej.code, 'NOT_FOUND');
  assert.deepEqual(p.chamadas.map((c) => c.nome), ['app_info', 'auth_status', 'nada']);
  assert.deepEqual(p.chamadas[0].args, {});
  await p.fechar();
});

test('real host commands through velunda-ponte', { skip: !acharPonte() && 'VELUNDA_PONTE não definida' }, async () => {
  const ponte = await h.abrirPonte();
  const p = await h.pagina({ ponte });
  const info = await p.page.evaluate(() => VelundaApi.appInfo());
  assert.equal(info.versao, '0.2.1');
  assert.equal(typeof info.debug, 'boolean');
  assert.ok(!info.api.endsWith('/'));
  // a failing command comes back as the page's error record
  const erro = await p.page.evaluate(() =>
    VelundaApi.requisicao('GET', '/fora/da/api').then(() => null,
      (e) => ({ nome: e.name, status: e.status, code: e.code, ehErro: e instanceof Error })));
  assert.equal(erro.nome, 'VelundaErro');
  assert.equal(erro.ehErro, true);
  assert.equal(typeof erro.code, 'string');
  await p.fechar();
});
