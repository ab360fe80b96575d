'use strict';
// Background refresh, hover preload and menu preload, with the page clock
// paused and moved by hand.
const test = require('node:test');
const assert = require('node:assert/strict');
const { usarHarness } = require('./harness');
const A = require('./core-apoio');

const h = usarHarness();

const VIEWS = A.VIEWS_CACHE;
const servico = A.servicoCache;

const nChamadas = (p, f) => p.servico.vistas(f).length;
const chavesTelas = (p) => p.page.evaluate(() => [...window.Velunda._cache.telas().keys()]);

test('background refresh: skipped while typing, a layer or a menu is open; forced after an action', async () => {
  const views = VIEWS + `
    Velunda.views.inicio.acoes = { salvar: () => Velunda.rodar(VelundaApi.post('/api/teste/acao', {}), { toast: 'Salvo.' }) };
    vista('fila', { recarregar: false });
  `;
  const s = servico();
  const p = await A.abrir(h, { servico: s, views });
  await A.esperarTexto(p, '#versao', 'inicio-1');
  await p.page.clock.runFor(1000); // menu preload is done with
  await A.assentar(p);
  const pagina = () => nChamadas(p, 'GET /api/teste/inicio');
  const cont = () => nChamadas(p, 'GET /api/nav/contadores');

  const bloqueios = [
    ['typing in an input', () => document.getElementById('campo').focus(), () => document.getElementById('campo').blur()],
    ['typing in a textarea', () => document.getElementById('nota').focus(), () => document.getElementById('nota').blur()],
    ['a layer open', () => VelundaUI.abrirCamada('<div>x</div>', 'teste'), () => VelundaUI.fecharCamada()],
    ['a chrome menu open', () => Velunda.setState({ menu: 'sino' }), () => Velunda.setState({ menu: null })],
    ['the palette open', () => Velunda.setState({ pal: { aberto: true, q: '', idx: 0, busca: null } }), () => Velunda.setState({ pal: { aberto: false, q: '', idx: 0, busca: null } })],
  ];
  for (const [nome, liga, desliga] of bloqueios) {
    await p.page.evaluate(`(${liga})()`);
    const [a, b] = [pagina(), cont()];
    await p.page.clock.runFor(30000);
    await p.page.evaluate(() => window.dispatchEvent(new Event('focus')));
    await A.assentar(p);
    assert.deepEqual([pagina() - a, cont() - b], [0, 0], nome);
    await p.page.evaluate(`(${desliga})()`);
  }
  // free again: the next tick refreshes page and counters
  let [a, b] = [pagina(), cont()];
  await p.page.clock.runFor(30000);
  await A.assentar(p);
  assert.deepEqual([pagina() - a, cont() - b], [1, 1]);

  // focus refresh: skipped for data younger than 5 s
  [a, b] = [pagina(), cont()];
  await p.page.clock.runFor(3000);
  await p.page.evaluate(() => window.dispatchEvent(new Event('focus')));
  await A.assentar(p);
  assert.deepEqual([pagina() - a, cont() - b], [0, 0]);
  await p.page.clock.runFor(3000);
  await p.page.evaluate(() => window.dispatchEvent(new Event('focus')));
  await A.assentar(p);
  assert.deepEqual([pagina() - a, cont() - b], [1, 1]);

  // with a field focused, an action's forced refresh still runs and rewrites the page
  await p.page.click('#campo');
  await p.page.keyboard.type('recusado');
  [a, b] = [pagina(), cont()];
  await p.page.evaluate(() => { window.Velunda.executar('salvar', null, null); });
  await A.esperarTexto(p, '#toastRegion', 'Salvo.');
  await A.esperarChamadas(p, 'GET /api/teste/inicio', a + 1);
  assert.equal(cont() - b, 1);
  await A.esperar(p, () => document.getElementById('campo').value === '');
  assert.equal(await p.page.evaluate(() => document.activeElement.id), 'campo');

  // a view with recarregar false is never refreshed in the background
  await A.irPara(p, '#/fila');
  await A.esperarChamadas(p, 'GET /api/teste/fila', 1);
  await p.page.clock.runFor(60000);
  await A.assentar(p);
  assert.equal(nChamadas(p, 'GET /api/teste/fila'), 1);
  await p.fechar();
});

test('hover preload: under 80 ms nothing, over 80 ms once; moving within the same row keeps the timer', async () => {
  const views = VIEWS + `
    Velunda.views.meus.render = (d) => '<div class="vl-page"><p id="versao">' + VelundaUI.esc(d.versao) + '</p>' +
      '<button id="aba" data-aba="abertos">abertos</button><button id="go" data-go="meus" data-aba="x" data-cam="c">x</button>' +
      '<ul>' + d.itens.map((i) => '<li><button class="abre" data-open="' + i.numero + '"><span class="cod">' + i.numero + '</span> <span class="tit">' + i.titulo + '</span></button></li>').join('') + '</ul></div>';
  `;
  const s = servico();
  const p = await A.abrir(h, { servico: s, views, hash: '#/meus' });
  await A.esperarTexto(p, '#versao', 'meus-1');
  await p.page.clock.runFor(1000);
  await A.assentar(p);
  const ped = () => nChamadas(p, 'GET /api/pedidos/PED-7');

  await p.page.hover('[data-open="PED-7"] .cod');
  await p.page.clock.runFor(79);
  await p.page.hover('#versao');
  await p.page.clock.runFor(500);
  await A.assentar(p);
  assert.equal(ped(), 0, 'under 80 ms');

  await p.page.hover('[data-open="PED-7"] .cod');
  await p.page.clock.runFor(50);
  await p.page.hover('[data-open="PED-7"] .tit');
  await p.page.clock.runFor(30);
  await A.assentar(p);
  assert.equal(ped(), 1, 'the timer kept running within the row');
  await p.page.clock.runFor(500);
  await p.page.hover('[data-open="PED-7"] .cod');
  await A.assentar(p);
  assert.equal(ped(), 1, 'once');
  // the hovered detail then opens from memory
  await A.irPara(p, '#/p/PED-7');
  assert.equal(await p.page.textContent('#versao'), 'PED-7');
  assert.equal(ped(), 1);
  await p.page.evaluate(() => history.back());
  await A.esperarTexto(p, '#versao', 'meus-1');

  // a lone tab preloads the current route with that tab; data-go with its parameters
  await p.page.hover('#aba');
  await p.page.clock.runFor(80);
  await p.page.hover('#go');
  await p.page.clock.runFor(80);
  await A.assentar(p);
  assert.deepEqual(s.vistas(/^GET \/api\/teste\/meus\?/), ['GET /api/teste/meus?aba=abertos', 'GET /api/teste/meus?aba=x&caminho=c']);
  await p.fechar();
});

test('menu pages are preloaded 600 ms after the first page, not while it is still loading; the home page can be seeded', async () => {
  const views = VIEWS + `
    Velunda.views.inicio.semear = (b) => ({ versao: 'semeado', itens: b.inicio.itens });
    vista('aprovacoes');
  `;
  const s = servico();
  s.rota('GET /api/teste/aprovacoes', () => ({ versao: 'ap' }));
  const segura = A.adiado();
  s.rota('GET /api/teste/meus', () => segura.promessa);
  const status = { logado: true, me: A.me(A.PESSOA_A, { contadores: { meus: 1, aprovacoes: 2 }, inicio: { itens: [] } }) };
  const p = await A.abrir(h, { servico: s, views, authStatus: status, hash: '#/meus' });
  await p.page.clock.runFor(2000);
  await A.assentar(p);
  // the open page is still on its first load: nothing preloaded
  assert.deepEqual(s.vistas(/teste/), ['GET /api/teste/meus']);
  segura.resolver({ versao: 'meus-1', itens: [] });
  await A.esperarTexto(p, '#versao', 'meus-1');
  await p.page.clock.runFor(600);
  await A.assentar(p);
  // inicio was seeded (fresh) and needs no request; aprovacoes shows through the counters
  assert.deepEqual(s.vistas(/teste/), ['GET /api/teste/meus', 'GET /api/teste/aprovacoes']);
  assert.equal(nChamadas(p, 'GET /api/nav/contadores'), 0);
  assert.deepEqual(await p.page.evaluate(() => window.Velunda.state.contadores), { meus: 1, aprovacoes: 2 });
  assert.equal(await p.page.evaluate(() => 'inicio' in window.Velunda.state.me), false);
  await A.irPara(p, '#/inicio');
  assert.equal(await p.page.textContent('#versao'), 'semeado');
  await A.irPara(p, '#/aprovacoes');
  assert.equal(await p.page.textContent('#versao'), 'ap');
  assert.deepEqual(s.vistas(/teste/), ['GET /api/teste/meus', 'GET /api/teste/aprovacoes']);
  await p.fechar();
});
