'use strict';
// The data cache and the background refresh, with the page clock paused and
// moved by hand.
const test = require('node:test');
const assert = require('node:assert/strict');
const { usarHarness } = require('./harness');
const A = require('./core-apoio');

const h = usarHarness();

const VIEWS = A.VIEWS_CACHE;
const servico = A.servicoCache;

const nChamadas = (p, f) => p.servico.vistas(f).length;
const chavesTelas = (p) => p.page.evaluate(() => [...window.Velunda._cache.telas().keys()]);

test('a page seen within 5 s opens with no request; later it draws from memory and revalidates without touching the DOM', async () => {
  const s = servico();
  const p = await A.abrir(h, { servico: s, views: VIEWS });
  await A.esperarTexto(p, '#versao', 'inicio-1');
  await A.irPara(p, '#/meus');
  await A.esperarTexto(p, '#versao', 'meus-1');
  await A.irPara(p, '#/inicio');
  await A.irPara(p, '#/meus');
  assert.equal(nChamadas(p, 'GET /api/teste/inicio'), 1);
  assert.equal(nChamadas(p, 'GET /api/teste/meus'), 1);
  assert.equal(await p.page.textContent('#versao'), 'meus-1');

  await p.page.clock.runFor(5001);
  // equal answer: drawn from memory at once, then nothing written
  const segura = A.adiado();
  s.rota('GET /api/teste/inicio', () => segura.promessa);
  await A.irPara(p, '#/inicio');
  assert.equal(await p.page.textContent('#versao'), 'inicio-1');
  await A.esperarChamadas(p, 'GET /api/teste/inicio', 2);
  await p.page.evaluate(() => window.__comecarMutacoes('#ci-app-sidebar'));
  await p.page.evaluate(() => window.__comecarMutacoes('#view'));
  await p.page.evaluate(() => Object.defineProperty(window.Velunda.state.dados, '__naTela', { value: true }));
  segura.resolver({ versao: 'inicio-1', itens: [{ numero: 'PED-7', titulo: 'Notebook' }, { numero: 'PED-8', titulo: 'Monitor' }] });
  await A.assentar(p, 6);
  assert.equal(await p.page.evaluate(() => window.__mutacoes()), 0);
  assert.equal(await p.page.evaluate(() => window.Velunda.state.carregadoEm), A.T0 + 5001);
  // the object on screen stays, and it replaces the new one in the screen cache
  assert.deepEqual(await p.page.evaluate(() => [window.Velunda.state.dados.__naTela,
    window.Velunda._cache.telas().get('p-ana|#/inicio').dados === window.Velunda.state.dados]), [true, true]);

  // a different answer is drawn
  await p.page.clock.runFor(5001);
  const nova = A.adiado();
  s.rota('GET /api/teste/meus', () => nova.promessa);
  await A.irPara(p, '#/meus');
  assert.equal(await p.page.textContent('#versao'), 'meus-1');
  nova.resolver({ versao: 'meus-2', itens: [] });
  await A.esperarTexto(p, '#versao', 'meus-2');
  assert.equal(nChamadas(p, 'GET /api/teste/meus'), 2);
  assert.deepEqual(p.erros, []);
  await p.fechar();
});

test('writes: which make pages stale, which change nothing, and a request write evicts its detail', async () => {
  const s = servico();
  const p = await A.abrir(h, { servico: s, views: VIEWS });
  await A.irPara(p, '#/p/PED-7');
  await A.esperarTexto(p, '#versao', 'PED-7');
  await A.irPara(p, '#/meus');
  await A.esperarTexto(p, '#versao', 'meus-1');
  await A.irPara(p, '#/inicio');
  await A.esperarTexto(p, '#versao', 'inicio-1');

  const escrever = (caminho) => p.page.evaluate((c) => VelundaApi.post(c, {}).catch((e) => e.code), caminho);
  const fresco = async (nome) => {
    const n = nChamadas(p, `GET /api/teste/${nome}`);
    await A.irPara(p, `#/${nome}`);
    return nChamadas(p, `GET /api/teste/${nome}`) - n;
  };
  // writes that change nothing
  for (const c of ['/api/ia/classificar', '/api/notificacoes/n1/lida', '/api/notificacoes/marcar-lidas']) {
    await escrever(c);
    assert.equal(await fresco('meus'), 0, c);
    assert.equal(await fresco('inicio'), 0, c);
  }
  assert.ok((await chavesTelas(p)).includes('p-ana|#/p/PED-7'));

  // a write answered with an error status still makes every page stale
  assert.equal(await escrever('/api/teste/recusa'), 'INVALIDO');
  const emMeus = await p.page.evaluate(() => [...window.Velunda._cache.telas()].map(([k, t]) => [k, t.em]));
  for (const [k, em] of emMeus) assert.equal(em, 0, k);
  const segura = A.adiado();
  s.rota('GET /api/teste/meus', () => segura.promessa);
  await A.irPara(p, '#/meus');
  assert.equal(await p.page.textContent('#versao'), 'meus-1'); // stored data at once
  await A.esperarChamadas(p, 'GET /api/teste/meus', 2);
  segura.resolver({ versao: 'meus-1b', itens: [] });
  await A.esperarTexto(p, '#versao', 'meus-1b');

  // a screen whose load crossed a write is stored stale
  const cruza = A.adiado();
  s.rota('GET /api/teste/meus', () => cruza.promessa);
  await p.page.evaluate(() => { window.Velunda.preCarregar('meus', { aba: 'cruza' }); });
  await A.esperarChamadas(p, 'GET /api/teste/meus', 3);
  await escrever('/api/pedidos');
  cruza.resolver({ versao: 'cruzou', itens: [] });
  await A.assentar(p);
  assert.equal(await p.page.evaluate(() => window.Velunda._cache.telas().get('p-ana|#/meus?aba=cruza').em), 0);

  // a write on a request drops that request's detail: skeleton and a new load
  await escrever('/api/pedidos/PED-7/comentarios');
  assert.ok(!(await chavesTelas(p)).includes('p-ana|#/p/PED-7'));
  const detalhe = A.adiado();
  s.rota('GET /api/pedidos/PED-7', () => detalhe.promessa);
  await A.irPara(p, '#/p/PED-7');
  assert.match(await A.htmlView(p), /vl-esq/);
  detalhe.resolver({ versao: 'PED-7b' });
  await A.esperarTexto(p, '#versao', 'PED-7b');
  assert.equal(nChamadas(p, 'GET /api/pedidos/PED-7'), 2);
  await p.fechar();
});

test('ler: freshness, ref across writes, shared in-flight reads, velho, and the read bound', async () => {
  const s = servico();
  let versaoCat = 1;
  s.rota('GET /api/teste/catalogo', () => ({ v: versaoCat }));
  s.rota('GET /api/teste/painel', () => ({ v: 'painel' }));
  let nLeitura = 0;
  s.rota('GET /api/teste/r', (q) => ({ i: q.i, n: ++nLeitura }));
  const p = await A.abrir(h, { servico: s, views: VIEWS });
  const ler = (c, q, o) => p.page.evaluate(([cc, qq, oo]) => window.Velunda.ler(cc, qq, oo), [c, q, o]);
  const post = (c) => p.page.evaluate((cc) => VelundaApi.post(cc, {}), c);
  const REF = { ref: true, fresco: 300000 };
  const n = (f) => nChamadas(p, f);

  // plain read: fresh for 5 s, invalid after any write
  await ler('/api/teste/painel');
  await ler('/api/teste/painel');
  assert.equal(n('GET /api/teste/painel'), 1);
  await post('/api/pedidos');
  await ler('/api/teste/painel');
  assert.equal(n('GET /api/teste/painel'), 2);
  await p.page.clock.runFor(5000);
  await ler('/api/teste/painel');
  assert.equal(n('GET /api/teste/painel'), 3);

  // ref: survives request writes, not admin writes
  assert.deepEqual(await ler('/api/teste/catalogo', null, REF), { v: 1 });
  await post('/api/pedidos');
  await post('/api/pedidos/PED-7/comentarios');
  assert.deepEqual(await ler('/api/teste/catalogo', null, REF), { v: 1 });
  assert.equal(n('GET /api/teste/catalogo'), 1);
  versaoCat = 2;
  await post('/api/admin/tipos');
  assert.deepEqual(await ler('/api/teste/catalogo', null, REF), { v: 2 });
  assert.equal(n('GET /api/teste/catalogo'), 2);

  // two reads of one address at the same time: one request
  const segura = A.adiado();
  s.rota('GET /api/teste/junto', () => segura.promessa);
  await p.page.evaluate(() => {
    window.__juntos = Promise.all([window.Velunda.ler('/api/teste/junto', { a: 1 }), window.Velunda.ler('/api/teste/junto', { a: 1 })]);
  });
  await A.esperarChamadas(p, 'GET /api/teste/junto', 1);
  segura.resolver({ j: 1 });
  assert.deepEqual(await p.page.evaluate(() => window.__juntos), [{ j: 1 }, { j: 1 }]);
  assert.equal(n('GET /api/teste/junto'), 1);

  // velho: a 6-minute-old answer comes back at once, a request runs behind it
  await p.page.clock.runFor(6 * 60 * 1000);
  const atrasada = A.adiado();
  s.rota('GET /api/teste/catalogo', () => atrasada.promessa);
  const VELHO = Object.assign({ velho: true }, REF);
  assert.deepEqual(await ler('/api/teste/catalogo', null, VELHO), { v: 2 });
  await A.esperarChamadas(p, 'GET /api/teste/catalogo', 3);
  atrasada.resolver({ v: 3 });
  await A.assentar(p);
  assert.deepEqual(await ler('/api/teste/catalogo', null, VELHO), { v: 3 });
  assert.equal(n('GET /api/teste/catalogo'), 3);
  // without velho an old answer waits for the request; a failure reaches the caller
  await p.page.clock.runFor(6 * 60 * 1000);
  s.rota('GET /api/teste/catalogo', () => A.falha(503, 'FORA', 'Fora do ar.'));
  assert.equal(await p.page.evaluate(() => window.Velunda.ler('/api/teste/catalogo', null, { ref: true, fresco: 300000 }).catch((e) => e.code)), 'FORA');
  // ...and with velho the failure behind the stored answer is ignored
  assert.deepEqual(await ler('/api/teste/catalogo', null, VELHO), { v: 3 });

  // the 201st read pushes out the oldest
  await p.page.evaluate(async () => {
    for (let i = 0; i <= 200; i++) await window.Velunda.ler('/api/teste/r', { i });
  });
  assert.equal(await p.page.evaluate(() => window.Velunda._cache.leituras().size), 200);
  const antes = n(/^GET \/api\/teste\/r\?/);
  await ler('/api/teste/r', { i: 200 });
  assert.equal(n(/^GET \/api\/teste\/r\?/), antes);
  await ler('/api/teste/r', { i: 0 });
  assert.equal(n(/^GET \/api\/teste\/r\?/), antes + 1);
  await p.fechar();
});

test('the 61st stored screen pushes out the oldest inserted one', async () => {
  const p = await A.abrir(h, { servico: servico(), views: VIEWS });
  await A.esperarTexto(p, '#versao', 'inicio-1');
  const primeira = (await chavesTelas(p))[0];
  assert.equal(primeira, 'p-ana|#/inicio');
  await p.page.evaluate(async () => {
    for (let i = 1; i <= 60; i++) await window.Velunda.preCarregar('meus', { aba: 'a' + i });
  });
  const chaves = await chavesTelas(p);
  assert.equal(chaves.length, 60);
  assert.ok(!chaves.includes(primeira));
  assert.equal(chaves[0], 'p-ana|#/meus?aba=a1');
  assert.equal(chaves[59], 'p-ana|#/meus?aba=a60');
  // a preloaded page opens from memory with no request
  const n = nChamadas(p, 'GET /api/teste/meus');
  await A.irPara(p, '#/meus?aba=a30');
  assert.equal(await p.page.textContent('#versao'), 'meus-1:a30');
  assert.equal(nChamadas(p, 'GET /api/teste/meus'), n);
  await p.fechar();
});

