'use strict';
// The view scripts as they ship: pages not built yet are small registrations
// that show the "not available" page, and views missing altogether are no
// fault of the core.
const test = require('node:test');
const assert = require('node:assert/strict');
const { usarHarness } = require('./harness');
const A = require('./core-apoio');

const h = usarHarness();
const SEM = /Esta tela ainda não está disponível\./;

test('routes of views not built, or not there, show the "not available" page', async () => {
  // The configuration area reads its bundle first; the section is what is not built.
  const servico = new A.Servico();
  servico.rota('GET /api/admin/config', () => ({ espaco: {}, config: {}, setores: [], pessoas: [] }));
  const p = await A.abrir(h, { servico, authStatus: { logado: true, me: A.me(A.PESSOA_A, { papel: 'admin' }) } });
  const registradas = await p.page.evaluate(() => Object.keys(window.Velunda.views).sort());
  for (const v of ['inicio', 'fila', 'painel', 'login']) assert.ok(registradas.includes(v), `${v} registered`);
  // the home and the dashboard are built: without their scripts they are missing ones
  await p.page.evaluate(() => { delete window.Velunda.views.inicio; delete window.Velunda.views.painel; });
  // views whose scripts are missing altogether
  await p.page.evaluate(() => { delete window.Velunda.views.meus; delete window.Velunda.views.novo; delete window.Velunda.views.config; });
  for (const [hash, titulo] of [['#/inicio', 'Início'], ['#/painel', 'Painel'],
    ['#/meus', 'Meus pedidos'], ['#/config/catalogo', 'Configuração']]) {
    await A.irPara(p, hash);
    assert.match(await A.htmlView(p), SEM, hash);
    assert.equal(await p.page.title(), `${titulo} · Velunda`, hash);
  }
  // the new-request form may be missing too: "Novo" and #/novo say so
  await p.page.click('#topbar [data-act=novo]');
  assert.match(await A.toast(p), SEM);
  await p.page.evaluate(() => { document.getElementById('toastRegion').innerHTML = ''; });
  await p.page.evaluate(() => { location.hash = '#/novo'; });
  await A.esperar(p, () => location.hash === '#/inicio' && document.getElementById('toastRegion').textContent !== '');
  assert.match(await A.toast(p), SEM);
  assert.deepEqual(p.erros, []);
  await p.fechar();
});

test('configuration scripts do not overwrite a section registered before them, and every section is built', async () => {
  const p = await h.pagina({ url: null, respostas: { app_info: { debug: false }, auth_status: { logado: false } } });
  // a configuration view that already has one section of its own
  await p.page.addInitScript(() => {
    let real;
    Object.defineProperty(window, 'Velunda', {
      configurable: true,
      get() { return real; },
      set(v) { real = v; window.VelundaConfig = { secoes: { regras: { render: () => 'regras prontas' } } }; },
    });
  });
  await p.page.goto(h.origem + '/index.html');
  const r = await p.page.evaluate(() => Object.fromEntries(Object.entries(window.VelundaConfig.secoes).map(([k, s]) => [k, s.render({}, {})])));
  assert.equal(r.regras, 'regras prontas');
  for (const k of ['catalogo', 'caminhos', 'cirrano']) assert.doesNotMatch(r[k], SEM, k);
  assert.deepEqual(p.erros, []);
  await p.fechar();
});
