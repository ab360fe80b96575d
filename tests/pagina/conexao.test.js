'use strict';
// The service's absence is visible: a call that fails for want of a
// connection puts a persistent line under the top bar (with the age of the
// page on screen); the counters are asked again after growing waits, only
// while the window has the focus; the first answer clears the line and the
// page is refreshed. A write on its way shows on its button at once.
const test = require('node:test');
const assert = require('node:assert/strict');
const { usarHarness } = require('./harness');
const A = require('./core-apoio');

const h = usarHarness();

const VIEWS = 'vista(\'inicio\', { acoes: { gravar: () => VelundaApi.post(\'/api/teste/gravar\', {}) } });';
const SEM_REDE = { status: 0, code: 'SEM_CONEXAO', message: 'Não foi possível falar com a Velunda. Confira a conexão e tente de novo.' };

const linha = (p) => p.page.evaluate(() => {
  const l = document.getElementById('linhaConexao');
  return l.hidden ? null : l.textContent.replace(/\s+/g, ' ').trim();
});

test('no connection: the line and the page\'s age, retries with growing waits while focused, cleared by the first answer', async () => {
  const s = new A.Servico();
  let versao = 1;
  s.rota('GET /api/teste/inicio', () => ({ versao: 'v' + versao }));
  const p = await A.abrir(h, { servico: s, views: VIEWS });
  await A.esperarTexto(p, '#versao', 'v1');
  assert.equal(await linha(p), null);

  // Three minutes with a field focused (no background refresh), then the service goes away.
  await p.page.focus('#campo');
  await p.page.clock.runFor(3 * 60000);
  let fora = true;
  p.responder('api_request', (args) => {
    if (fora) throw SEM_REDE;
    return s.responder(args);
  });
  await p.page.evaluate(() => VelundaApi.get('/api/teste/inicio').catch(() => 0));
  await A.assentar(p);
  assert.equal(await linha(p), 'Sem conexão com a Velunda. Esta tela foi atualizada há 3 min. Tentando de novo…Tentar agora');
  await h.screenshot(p.page, 'conexao-linha');

  // Growing waits: 2 s, 4 s, 8 s between the probes (the counters' read).
  s.limpar();
  const contadores = () => p.chamadasDe('api_request').filter((c) => c.args.path === '/api/nav/contadores').length;
  const antes = contadores();
  for (const [ms, n] of [[1900, 0], [200, 1], [3800, 1], [300, 2], [7800, 2], [300, 3]]) {
    await p.page.clock.runFor(ms);
    await A.assentar(p);
    assert.equal(contadores() - antes, n, 'after ' + ms + ' ms');
  }
  // Without the focus nothing is asked; the focus brings the next probe at once.
  await p.page.evaluate(() => { window.__foco = Document.prototype.hasFocus; Document.prototype.hasFocus = () => false; });
  await p.page.clock.runFor(16000);
  await A.assentar(p);
  assert.equal(contadores() - antes, 3, 'an unfocused window is not probed');
  assert.match(await linha(p), /Tentamos de novo quando a janela voltar ao foco\./);
  await p.page.evaluate(() => { Document.prototype.hasFocus = window.__foco; window.dispatchEvent(new Event('focus')); });
  await A.assentar(p);
  assert.equal(contadores() - antes, 4, 'the focus brings a probe');

  // "Tentar agora" with the service back: the line goes and the page is read again.
  fora = false;
  versao = 2;
  await p.page.click('[data-conexao-tentar]');
  await A.esperarTexto(p, '#versao', 'v2');
  assert.equal(await linha(p), null);
  // no more probes once it answered
  const depois = contadores();
  await p.page.clock.runFor(120000);
  await A.assentar(p);
  assert.ok(contadores() - depois <= 4, 'only the periodic refreshes, no probes');
  assert.deepEqual(p.erros, []);
  await p.fechar();
});

test('only the lack of a connection draws the line; a write shows busy at once', async () => {
  const s = new A.Servico();
  s.rota('GET /api/teste/inicio', () => ({ versao: 'v1' }));
  const gravar = A.adiado();
  s.rota('POST /api/teste/gravar', () => gravar.promessa);
  const p = await A.abrir(h, { servico: s, views: VIEWS });
  await A.esperarTexto(p, '#versao', 'v1');
  for (const erro of [{ status: 0, code: 'SEM_PONTE', message: 'x' }, { status: 0, code: 'NOT_FOUND', message: 'x' }]) {
    p.responder('api_request', () => { throw erro; });
    await p.page.evaluate(() => VelundaApi.get('/api/teste/inicio').catch(() => 0));
    await A.assentar(p);
    assert.equal(await linha(p), null, erro.code);
  }
  p.responder('api_request', () => { throw { status: 0, code: 'TEMPO_ESGOTADO', message: 'O serviço não respondeu.' }; });
  await p.page.evaluate(() => VelundaApi.get('/api/teste/inicio').catch(() => 0));
  await A.assentar(p);
  assert.match(await linha(p), /^Sem conexão com a Velunda\./);
  // an answer of any status is the service answering
  p.responder('api_request', (args) => s.responder(args));
  await p.page.evaluate(() => VelundaApi.get('/api/teste/nada').catch(() => 0));
  await A.assentar(p);
  assert.equal(await linha(p), null);

  await p.page.evaluate(() => {
    const b = document.createElement('button');
    b.id = 'gravar';
    b.setAttribute('data-act', 'gravar');
    b.textContent = 'Gravar';
    document.getElementById('view').appendChild(b);
  });
  await p.page.click('#gravar');
  assert.equal(await p.page.getAttribute('#gravar', 'aria-busy'), 'true');
  gravar.resolver({});
  await A.assentar(p);
  assert.equal(await p.page.getAttribute('#gravar', 'aria-busy'), null);
  await p.fechar();
});
