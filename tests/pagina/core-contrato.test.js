'use strict';
// The view contract's less common members and the delegation's lone
// attributes: extra navigation, filter box, top bar, count, cache options,
// tabs, layouts, scores, going back, the refresh on becoming visible, and a
// dialog the platform closes by itself.
const test = require('node:test');
const assert = require('node:assert/strict');
const { usarHarness } = require('./harness');
const A = require('./core-apoio');

const h = usarHarness();

const ADMIN = { logado: true, me: A.me(A.PESSOA_A, { papel: 'admin' }) };

test('the extra navigation: empty means none, rewritten keeping the focus, wide windows only', async () => {
  const views = `
    vista('inicio');
    window.__q = '';
    const SECOES = ['geral', 'catalogo', 'caminhos', 'regras', 'prazos'];
    vista('config', {
      sidebar: (d, s) => (s.me.papel !== 'admin' ? '' :
        '<nav class="ci-settings-nav" aria-label="Configuração"><input id="cfgBusca" aria-label="Buscar seção" data-input="busca" value="' +
        esc(window.__q) + '"><ul>' + SECOES.filter((x) => x.indexOf(window.__q) >= 0).map((x) => '<li class="secao">' + x + '</li>').join('') +
        '</ul></nav>'),
      acoes: { busca: (ctx) => { window.__q = ctx.el.value; ctx.render(); } },
    });
  `;
  const s = new A.Servico();
  s.rota('GET /api/teste/inicio', () => ({ versao: 'inicio' }));
  s.rota('GET /api/teste/config', () => ({ versao: 'config' }));
  const coluna = (p) => p.page.evaluate(() => {
    const col = document.getElementById('ci-app-sidebar');
    const vis = (el) => !!el && getComputedStyle(el).display !== 'none';
    return {
      settings: col.getAttribute('data-settings'),
      extra: col.querySelectorAll('.ci-settings-nav').length,
      extraVisivel: vis(col.querySelector('.ci-settings-nav')),
      conta: vis(document.getElementById('wsTrigger')),
      menu: vis(document.getElementById('nav')),
    };
  });

  // someone who is not an administrator: the view gives the empty text
  let p = await A.abrir(h, { servico: s, views, hash: '#/config/geral' });
  await A.esperarTexto(p, '#versao', 'config');
  assert.deepEqual(await coluna(p), { settings: 'false', extra: 0, extraVisivel: false, conta: true, menu: true });
  await p.fechar();

  p = await A.abrir(h, { servico: s, views, hash: '#/config/geral', authStatus: ADMIN });
  await A.esperarTexto(p, '#versao', 'config');
  assert.deepEqual(await coluna(p), { settings: 'true', extra: 1, extraVisivel: true, conta: false, menu: false });
  // typing in the menu's search: every key rewrites the menu and the caret stays
  await p.page.click('#cfgBusca');
  await p.page.keyboard.type('ca');
  const r = await p.page.evaluate(() => ({
    foco: document.activeElement.id,
    valor: document.activeElement.value,
    caret: document.activeElement.selectionStart,
    secoes: [...document.querySelectorAll('.ci-settings-nav .secao')].map((e) => e.textContent),
  }));
  assert.deepEqual(r, { foco: 'cfgBusca', valor: 'ca', caret: 2, secoes: ['catalogo', 'caminhos'] });
  // a narrow window keeps the main menu; the page serves the sections there
  await p.page.setViewportSize({ width: 700, height: 800 });
  assert.deepEqual(await coluna(p), { settings: 'true', extra: 1, extraVisivel: false, conta: true, menu: true });
  await p.page.setViewportSize({ width: 1280, height: 800 });
  // another page takes it away
  await A.irPara(p, '#/inicio');
  assert.deepEqual(await coluna(p), { settings: 'false', extra: 0, extraVisivel: false, conta: true, menu: true });
  assert.deepEqual(p.erros, []);
  await p.fechar();
});

test('top bar: filter box per keystroke and cleared on navigation, topo and breadcrumbs, contagem', async () => {
  const views = `
    vista('inicio', { contagem: (d) => d.n });
    vista('meus', {
      filtro: true,
      contagem: () => '',
      render: (d, s) => '<ul id="lista">' + ['Notebook', 'Monitor', 'Mouse'].filter((x) => x.toLowerCase().indexOf(s.filtro.toLowerCase()) >= 0)
        .map((x) => '<li>' + x + '</li>').join('') + '</ul>',
    });
    vista('fila', { topo: () => '<span id="migalha">Fila · Triagem</span>' });
    vista('pedido', { carregar: (p) => VelundaApi.get('/api/pedidos/' + p.numero),
      topo: (d) => '<nav id="migalha" aria-label="Trilha"><a href="#/meus" data-go="meus">Meus pedidos</a> / ' + esc(d ? d.versao : '…') + '</nav>' });
  `;
  const s = new A.Servico();
  let n = 5;
  s.rota('GET /api/teste/inicio', () => ({ versao: 'inicio', n }));
  s.rota('GET /api/teste/meus', () => ({ versao: 'meus' }));
  s.rota('GET /api/teste/fila', () => ({ versao: 'fila' }));
  s.rota('GET /api/pedidos/PED-7', () => ({ versao: 'PED-7' }));
  const topo = (p) => p.page.evaluate(() => ({
    filtro: !document.getElementById('topFilter').hidden,
    valor: document.getElementById('filterInput').value,
    migalhas: document.getElementById('topbar').getAttribute('data-ci-breadcrumbs'),
    lead: document.getElementById('topLeading').textContent.trim(),
    conta: (document.querySelector('#topLeading .ci-top-count') || {}).textContent || null,
  }));
  const p = await A.abrir(h, { servico: s, views, authStatus: ADMIN });
  await A.esperarTexto(p, '#versao', 'inicio');
  assert.deepEqual(await topo(p), { filtro: false, valor: '', migalhas: 'false', lead: 'Início5', conta: '5' });

  await A.irPara(p, '#/meus');
  await A.esperar(p, () => !!document.getElementById('lista'));
  assert.deepEqual(await topo(p), { filtro: true, valor: '', migalhas: 'false', lead: 'Meus pedidos', conta: null });
  await p.page.click('#filterInput');
  const vistos = [];
  for (const letra of 'no') {
    await p.page.keyboard.type(letra);
    vistos.push(await p.page.$$eval('#lista li', (es) => es.map((e) => e.textContent).join(',')));
  }
  assert.deepEqual(vistos, ['Notebook,Monitor', 'Notebook']);
  assert.equal(await p.page.evaluate(() => Velunda.state.filtro), 'no');

  await A.irPara(p, '#/fila');
  assert.deepEqual(await topo(p), { filtro: false, valor: '', migalhas: 'false', lead: 'Fila · Triagem', conta: null });
  assert.equal(await p.page.evaluate(() => Velunda.state.filtro), '');
  await A.irPara(p, '#/p/PED-7');
  await A.esperarTexto(p, '#migalha', 'PED-7');
  assert.deepEqual(await topo(p), { filtro: false, valor: '', migalhas: 'true', lead: 'Meus pedidos / PED-7', conta: null });
  await A.irPara(p, '#/meus');
  await A.esperar(p, () => !!document.getElementById('lista'));
  assert.equal(await p.page.inputValue('#filterInput'), '', 'the box is empty again');
  assert.equal(await p.page.$$eval('#lista li', (es) => es.length), 3);
  // a count of 0 shows; null does not
  n = 0;
  await A.irPara(p, '#/inicio');
  await p.page.evaluate(() => Velunda.recarregar({ forcar: true }));
  await A.esperar(p, () => (document.querySelector('#topLeading .ci-top-count') || {}).textContent === '0');
  assert.deepEqual(p.erros, []);
  await p.fechar();
});

test('chaveCache, cache: false and preCarga: false', async () => {
  const views = `
    vista('inicio');
    vista('meus', { chaveCache: (p) => p.aba || 'todos' });
    vista('fila', { cache: false });
    vista('aprovacoes');
    vista('painel', { preCarga: false });
  `;
  const s = new A.Servico();
  for (const v of ['inicio', 'meus', 'fila', 'aprovacoes', 'painel']) s.rota(`GET /api/teste/${v}`, () => ({ versao: v }));
  const p = await A.abrir(h, { servico: s, views, authStatus: ADMIN });
  await A.esperarTexto(p, '#versao', 'inicio');
  // the menu's pages are preloaded 600 ms after the first one, except the opted-out ones
  await p.page.clock.runFor(700);
  await A.esperarChamadas(p, 'GET /api/teste/aprovacoes', 1);
  assert.deepEqual([s.vistas('GET /api/teste/painel').length, s.vistas('GET /api/teste/fila').length], [0, 0]);

  await A.irPara(p, '#/meus?aba=setor');
  await A.esperarTexto(p, '#versao', 'meus');
  await A.irPara(p, '#/fila');
  await A.esperarTexto(p, '#versao', 'fila');
  await A.irPara(p, '#/inicio');
  await A.irPara(p, '#/fila');
  await A.esperarChamadas(p, 'GET /api/teste/fila', 2);
  const chaves = await p.page.evaluate(() => [...Velunda._cache.telas().keys()].sort());
  assert.deepEqual(chaves, ['p-ana|#/aprovacoes', 'p-ana|#/inicio', 'p-ana|meus?setor']);
  assert.deepEqual(p.erros, []);
  await p.fechar();
});

test('lone data-aba, data-layout, data-score and data-back', async () => {
  const views = `
    vista('inicio');
    vista('fila', {
      render: (d, s, params) => '<div class="vl-page"><p id="params">' + esc(JSON.stringify(params)) + '</p>' +
        '<button id="aba" data-aba="triagem">Triagem</button><button id="layout" data-layout="kanban">Quadro</button>' +
        '<a id="score" href="#/nada" data-score="PED-7" data-id="PED-7"><i class="ph ph-gauge"></i></a>' +
        '<a id="voltar" href="#/nada" data-back>Voltar</a></div>',
      acoes: { score: (ctx) => { window.__log.push(['score', ctx.id, ctx.el.id]); } },
    });
  `;
  const s = new A.Servico();
  s.rota('GET /api/teste/inicio', () => ({ versao: 'inicio' }));
  s.rota('GET /api/teste/fila', () => ({ versao: 'fila' }));
  const p = await A.abrir(h, { servico: s, views, authStatus: ADMIN });
  await A.esperarTexto(p, '#versao', 'inicio');
  await A.irPara(p, '#/fila?q=ana');
  const entradas = await p.page.evaluate(() => history.length);
  // clicks dispatched on the elements (the page's clock is paused)
  const clicar = (sel) => p.page.$eval(sel, (e) => e.click());
  await clicar('#aba');
  await A.esperarTexto(p, '#params', 'triagem');
  await clicar('#layout');
  await A.esperarTexto(p, '#params', 'kanban');
  assert.equal(await p.page.evaluate(() => location.hash), '#/fila?aba=triagem&layout=kanban&q=ana');
  assert.equal(await p.page.evaluate(() => history.length), entradas, 'tabs and layouts do not fill the history');
  await clicar('#score i');
  assert.deepEqual(await p.page.evaluate(() => window.__log), [['score', 'PED-7', 'score']]);
  assert.equal(await p.page.evaluate(() => location.hash), '#/fila?aba=triagem&layout=kanban&q=ana', 'the link itself is not followed');
  await clicar('#voltar');
  await A.esperar(p, () => Velunda.state.rota.nome === 'inicio');
  assert.equal(await p.page.evaluate(() => location.hash), '');
  assert.deepEqual(p.erros, []);
  await p.fechar();
});

test('refresh on becoming visible, and none while hidden', async () => {
  const s = new A.Servico();
  s.rota('GET /api/teste/inicio', () => ({ versao: 'inicio' }));
  const p = await A.abrir(h, { servico: s, views: 'vista(\'inicio\');' });
  await A.esperarTexto(p, '#versao', 'inicio');
  await p.page.evaluate(() => {
    window.__vis = 'visible';
    Object.defineProperty(document, 'visibilityState', { configurable: true, get: () => window.__vis });
    Object.defineProperty(document, 'hidden', { configurable: true, get: () => window.__vis !== 'visible' });
    document.hasFocus = () => true;
  });
  const mudar = (v) => p.page.evaluate((x) => { window.__vis = x; document.dispatchEvent(new Event('visibilitychange')); }, v);
  // the menu pages' preload (600 ms after the first page) is not a refresh: let it pass first
  await p.page.clock.runFor(1000);
  await A.assentar(p);
  s.limpar();
  // hidden: neither the change nor the 30 s timer reads anything
  await mudar('hidden');
  await p.page.clock.runFor(31000);
  await A.assentar(p);
  assert.deepEqual(s.vistas(), []);
  // visible again, more than 5 s after the last read: the page and the counters
  await mudar('visible');
  await A.esperarChamadas(p, 'GET /api/teste/inicio', 1);
  assert.equal(s.vistas('GET /api/nav/contadores').length, 1);
  // and again at once: within 5 s nothing
  await mudar('hidden');
  await mudar('visible');
  await A.assentar(p);
  assert.equal(s.vistas('GET /api/teste/inicio').length, 1);
  assert.deepEqual(p.erros, []);
  await p.fechar();
});

test('a dialog the platform closes by itself leaves the layer free', async () => {
  const views = `
    vista('inicio');
    Velunda.views.novo = { abrir: () => { window.__log.push('novo'); } };
  `;
  const s = new A.Servico();
  s.rota('GET /api/teste/inicio', () => ({ versao: 'inicio' }));
  const p = await A.abrir(h, { servico: s, views });
  await A.esperarTexto(p, '#versao', 'inicio');
  for (const fechar of ['escape', 'codigo']) {
    await p.page.evaluate(() => {
      const c = VelundaUI.abrirCamada('<dialog id="proprio" aria-label="Detalhes"><button id="dentro">ok</button></dialog>', 'detalhes');
      c.querySelector('dialog').showModal();
    });
    assert.equal(await p.page.evaluate(() => VelundaUI.tipoCamada()), 'detalhes');
    if (fechar === 'escape') await p.page.keyboard.press('Escape');
    else await p.page.evaluate(() => document.getElementById('proprio').close());
    // the platform's close event may come a while later on a busy machine
    await A.esperar(p, () => !VelundaUI.camadaAberta(), undefined, 20000);
    // shortcuts work again
    await p.page.keyboard.press('c');
    assert.deepEqual(await p.page.evaluate(() => window.__log.splice(0)), ['novo'], fechar);
  }
  // the kit's own dialog still keeps itself open while busy
  await p.page.evaluate(() => { VelundaUI.dialogo({ title: 'x', label: 'y', onOk: () => new Promise(() => {}) }); });
  await p.page.click('.vl-dlg-ok');
  await p.page.keyboard.press('Escape');
  await A.assentar(p);
  assert.deepEqual(await p.page.evaluate(() => [VelundaUI.tipoCamada(), document.getElementById('actDlg').open]), ['dialogo', true]);
  assert.deepEqual(p.erros, []);
  await p.fechar();
});
