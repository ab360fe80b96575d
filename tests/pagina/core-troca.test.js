'use strict';
// A change of signed-in person leaves nothing of the previous one visible or
// actionable: page area, toasts and window title; during "Ver como" the
// previous page is not left live while the next person's data loads.
const test = require('node:test');
const assert = require('node:assert/strict');
const { usarHarness } = require('./harness');
const A = require('./core-apoio');

const h = usarHarness();

const VIEWS = 'vista(\'inicio\'); vista(\'meus\');';
const DEBUG = { debug: true, api: 'https://svc.test', cirrano: 'https://c.test' };

const tela = (p) => p.page.evaluate(() => ({
  fase: Velunda.state.fase,
  view: document.getElementById('view').innerHTML,
  toast: document.getElementById('toastRegion').textContent.trim(),
  titulo: document.title,
  inert: document.getElementById('app').hasAttribute('inert'),
}));

test('sign-out and an ended session clear the page area, the toasts and the title', async () => {
  const s = new A.Servico();
  s.rota('GET /api/teste/inicio', () => ({ versao: 'inicio', itens: [{ numero: 'PED-7', titulo: 'Notebook da Ana' }] }));
  s.rota('GET /api/teste/meus', () => ({ versao: 'meus' }));
  for (const fim of ['sair', 'expirou']) {
    const p = await A.abrir(h, { servico: s, views: VIEWS });
    await A.esperarTexto(p, '#versao', 'inicio');
    await p.page.evaluate(() => VelundaUI.toast('Pedido PED-7 criado', 'ph-check', 'PED-7'));
    assert.equal(await p.page.title(), 'Início · Velunda');
    if (fim === 'sair') await p.page.evaluate(() => Velunda.sair());
    else await p.page.evaluate(() => Velunda.irParaLogin('Sua sessão terminou. Entre de novo.'));
    await A.esperarFase(p, 'login');
    const t = await tela(p);
    assert.equal(t.view, '', fim);
    assert.equal(t.toast, fim === 'sair' ? 'Você saiu da Velunda.' : '', fim);
    assert.equal(t.titulo, 'Velunda', fim);
    assert.equal(await p.page.$$eval('[data-open="PED-7"]', (es) => es.length), 0, fim);
    await p.fechar();
  }
});

test('"Ver como": nothing of the previous person is live while the next one loads', async () => {
  const s = new A.Servico();
  const meB = A.adiado();
  let quem = 'A'; // whom the host's session belongs to
  s.rota('GET /api/teste/inicio', () => ({ versao: 'inicio-' + quem, itens: [{ numero: 'PED-7', titulo: 'Notebook' }] }));
  s.rota('GET /api/teste/meus', () => ({ versao: 'meus-' + quem }));
  s.rota('GET /api/me', () => meB.promessa);
  const p = await A.abrir(h, {
    servico: s, views: VIEWS, appInfo: DEBUG,
    respostas: {
      auth_dev_entrar: (args) => {
        if (args.email === 'camila.rocha@boreal.com.br') throw { status: 404, code: 'NAO_ENCONTRADO', message: 'Pessoa não encontrada.' };
        quem = 'B';
        return null;
      },
    },
  });
  await A.esperarTexto(p, '#versao', 'inicio-A');

  // refused: the same person and page, with the error toast
  await p.page.evaluate(() => Velunda.verComo('camila.rocha@boreal.com.br'));
  await A.assentar(p);
  let t = await tela(p);
  assert.deepEqual([t.fase, t.toast, t.inert], ['app', 'Pessoa não encontrada.', false]);
  assert.match(t.view, /inicio-A/);

  await A.irPara(p, '#/meus');
  await A.esperarTexto(p, '#versao', 'meus-A');
  await p.page.evaluate(() => { window.__fim = Velunda.verComo('rafael.nunes@boreal.com.br'); });
  await A.esperarChamadas(p, 'GET /api/me', 1);
  t = await tela(p);
  assert.notEqual(t.fase, 'app');
  assert.equal(t.view, '');
  assert.equal(t.toast, '');
  assert.equal(t.titulo, 'Velunda');
  assert.equal(t.inert, true, 'nothing behind the overlay can be reached');
  // a refresh now draws nothing with the new session
  assert.equal(await p.page.evaluate(() => Velunda.recarregar({ forcar: true })), false);
  await p.page.clock.runFor(31000);
  await A.assentar(p);
  assert.equal((await tela(p)).view, '');

  meB.resolver(A.me(A.PESSOA_B));
  await A.esperarFase(p, 'app');
  await A.esperarTexto(p, '#versao', 'inicio-B');
  t = await tela(p);
  assert.equal(t.titulo, 'Início · Velunda');
  assert.equal(t.inert, false);
  await A.esperarTexto(p, '#toastRegion', 'Vendo como Bruno Lima · Compras');
  assert.deepEqual(p.erros, []);
  await p.fechar();
});

// Who signs in after a person left: a different person, or anyone after a
// sign-out, starts on the home with nothing of the sign-in screen's notices;
// the same person back from an ended session finds their page again.
test('the next person starts on the home, without the previous session\'s toast, layer or title', async () => {
  const s = new A.Servico();
  s.rota('GET /api/teste/inicio', () => ({ versao: 'inicio' }));
  s.rota('GET /api/teste/meus', () => ({ versao: 'meus' }));
  const casos = [
    { fim: 'sair', proxima: A.PESSOA_B, hash: '#/inicio', versao: 'inicio' },
    { fim: 'sair', proxima: A.PESSOA_A, hash: '#/inicio', versao: 'inicio' },
    { fim: 'expirou', proxima: A.PESSOA_B, hash: '#/inicio', versao: 'inicio' },
    { fim: 'expirou', proxima: A.PESSOA_A, hash: '#/meus?aba=todos', versao: 'meus' },
  ];
  for (const c of casos) {
    const nome = c.fim + ' → ' + c.proxima.nome;
    const p = await A.abrir(h, { servico: s, views: VIEWS, hash: '#/meus?aba=todos' });
    await A.esperarTexto(p, '#versao', 'meus');
    await p.page.evaluate(() => VelundaUI.dialogo({ title: 'Negar PED-7?', label: 'Motivo' }));
    if (c.fim === 'sair') await p.page.evaluate(() => Velunda.sair());
    else await p.page.evaluate(() => Velunda.irParaLogin('Sua sessão terminou. Entre de novo.'));
    await A.esperarFase(p, 'login');
    await p.page.evaluate((m) => Velunda.entrar({ logado: true, me: m }), A.me(c.proxima));
    await A.esperarFase(p, 'app');
    await A.esperarTexto(p, '#versao', c.versao);
    const t = await tela(p);
    assert.deepEqual([await p.page.evaluate(() => location.hash), t.toast, t.titulo],
      [c.hash, '', c.versao === 'inicio' ? 'Início · Velunda' : 'Meus pedidos · Velunda'], nome);
    assert.equal(await p.page.evaluate(() => [VelundaUI.tipoCamada(), document.getElementById('layer').innerHTML]).then((x) => x.join('')), '', nome);
    await p.fechar();
  }
});
