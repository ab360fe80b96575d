'use strict';
// Start-up, sign-out, session end and session changes; state subscribers,
// counters and complements.
const test = require('node:test');
const assert = require('node:assert/strict');
const { usarHarness } = require('./harness');
const A = require('./core-apoio');

const h = usarHarness();

const VIEWS = 'vista(\'inicio\'); vista(\'meus\');';

function servico() {
  const s = new A.Servico();
  s.rota('GET /api/teste/inicio', () => ({ versao: 'inicio' }));
  s.rota('GET /api/teste/meus', () => ({ versao: 'meus' }));
  return s;
}

const overlay = (p) => p.page.evaluate(() => ({
  fase: window.Velunda.state.fase,
  visivel: !document.getElementById('login').hidden,
  inert: document.getElementById('app').hasAttribute('inert'),
  texto: document.getElementById('login').textContent.replace(/\s+/g, ' ').trim(),
  ocupado: !!document.querySelector('#login [aria-busy="true"]'),
  tentar: !!document.querySelector('#login [data-recarregar]'),
  inicio: !!document.querySelector('#login [data-go]'),
}));

test('start-up: the phases and what the overlay shows', async () => {
  const erroRede = { status: 0, code: 'SEM_CONEXAO', message: 'Sem rede agora.' };
  const casos = [
    {
      nome: 'not signed in: sign-in with the notice',
      respostas: { auth_status: { logado: false, aviso: 'Sua sessão terminou. Entre de novo.' }, app_info: () => { throw erroRede; } },
      fase: 'login',
      ver: async (p, o) => {
        assert.equal(await p.page.evaluate(() => window.Velunda.state.login.aviso), 'Sua sessão terminou. Entre de novo.');
        assert.deepEqual(await p.page.evaluate(() => window.Velunda.state.app), { debug: false });
        assert.deepEqual([o.visivel, o.inert], [true, true]);
      },
    },
    {
      nome: 'auth_status fails: error page with retry, which restarts the session',
      respostas: { auth_status: () => { throw erroRede; } },
      fase: 'erro',
      ver: async (p, o) => {
        assert.ok(o.texto.includes('Não deu para carregar') && o.texto.includes('Sem rede agora.'), o.texto);
        assert.ok(o.tentar);
        p.responder('auth_status', { logado: true, me: A.me(A.PESSOA_A) });
        await p.page.click('#login [data-recarregar]');
        await A.esperarFase(p, 'app');
        await A.esperarTexto(p, '#versao', 'inicio');
        const d = await overlay(p);
        assert.deepEqual([d.visivel, d.inert, d.texto], [false, false, '']);
      },
    },
    {
      nome: 'entering answers 403: the retry is offered, not a way home that cannot work here',
      respostas: { auth_status: { logado: true } },
      rotas: { 'GET /api/me': () => A.falha(403, 'PROIBIDO', 'Você não tem acesso a isso.') },
      fase: 'erro',
      ver: async (p, o) => {
        assert.ok(o.texto.includes('Você não tem acesso a isso.'), o.texto);
        assert.deepEqual([o.tentar, o.inicio], [true, false]);
      },
    },
    {
      nome: 'entering answers 401: sign-in with the notice',
      respostas: { auth_status: { logado: true } },
      rotas: { 'GET /api/me': () => A.falha(401, 'SESSAO', 'x') },
      fase: 'login',
      ver: async (p) => {
        assert.equal(await p.page.evaluate(() => window.Velunda.state.login.aviso), 'Sua sessão terminou. Entre de novo.');
      },
    },
    {
      nome: 'signed in without the record: /api/me is read with the bundle',
      respostas: { auth_status: { logado: true } },
      rotas: { 'GET /api/me': () => A.me(A.PESSOA_B, { contadores: { meus: 3 }, painel: { x: 1 } }) },
      fase: 'app',
      ver: async (p) => {
        assert.deepEqual(p.servico.vistas('GET /api/me'), ['GET /api/me?incluir=contadores%2Cinicio%2Cpainel']);
        const s = await p.page.evaluate(() => ({ me: window.Velunda.state.me, c: window.Velunda.state.contadores, papel: window.Velunda.papel(), eq: window.Velunda.ehEquipe(window.Velunda.state.me) }));
        assert.equal(s.me.pessoa.id, 'p-bruno');
        assert.ok(!('contadores' in s.me) && !('painel' in s.me));
        assert.deepEqual([s.c, s.papel, s.eq], [{ meus: 3 }, 'solicitante', false]);
        await A.assentar(p);
        assert.equal(p.servico.vistas('GET /api/nav/contadores').length, 0);
      },
    },
  ];
  for (const c of casos) {
    const s = servico();
    for (const [k, f] of Object.entries(c.rotas || {})) s.rota(k, f);
    const p = await A.abrir(h, { servico: s, views: VIEWS, respostas: c.respostas, authStatus: c.respostas.auth_status, fase: c.fase });
    await A.assentar(p);
    await c.ver(p, await overlay(p));
    assert.deepEqual(p.erros, [], c.nome);
    await p.fechar();
  }
});

test('while the host answers auth_status, the overlay shows the busy brand mark', async () => {
  const segura = A.adiado();
  const p = await A.abrir(h, { servico: servico(), views: VIEWS, respostas: { auth_status: () => segura.promessa }, fase: 'iniciando' });
  const o = await overlay(p);
  assert.deepEqual([o.visivel, o.inert, o.ocupado], [true, true, true]);
  assert.ok(await p.page.evaluate(() => !!document.querySelector('#login .ph-planet')));
  segura.resolver({ logado: true, me: A.me(A.PESSOA_A) });
  await A.esperarFase(p, 'app');
  await p.fechar();
});

test('sign-out then sign-in as someone else: a late answer of the first person is never shown or stored', async () => {
  const s = servico();
  const deA = A.adiado();
  const leituraA = A.adiado();
  const contA = A.adiado();
  let nMeus = 0;
  s.rota('GET /api/teste/meus', () => (++nMeus === 1 ? deA.promessa : { versao: 'meus-B' }));
  let nCat = 0;
  s.rota('GET /api/teste/cat', () => (++nCat === 1 ? leituraA.promessa : { dono: 'B' }));
  const p = await A.abrir(h, { servico: s, views: VIEWS });
  await A.esperarTexto(p, '#versao', 'inicio');
  await A.assentar(p);
  s.rota('GET /api/nav/contadores', () => contA.promessa);
  await p.page.evaluate(() => {
    window.__motivos = [];
    window.Velunda.aoTrocarSessao((m) => window.__motivos.push(m));
    window.Velunda.state.login.email = 'ana@velunda.dev';
    window.__lidoA = null;
    window.Velunda.ler('/api/teste/cat').then((d) => { window.__lidoA = d; });
    window.Velunda.carregarContadores();
  });
  await A.irPara(p, '#/meus');
  await A.esperarChamadas(p, 'GET /api/teste/meus', 1);
  assert.match(await A.htmlView(p), /vl-esq/);

  await p.page.evaluate(() => window.Velunda.sair());
  await A.esperarFase(p, 'login');
  assert.equal(await A.toast(p), 'Você saiu da Velunda.');
  const login = await p.page.evaluate(() => window.Velunda.state.login);
  assert.deepEqual([login.etapa, login.email, login.codigo, login.mascara, login.erro, login.enviando, login.aviso],
    ['email', 'ana@velunda.dev', '', '', null, false, null]);
  assert.deepEqual(await p.page.evaluate(() => [window.Velunda.state.dados, window.Velunda.state.me, window.Velunda.state.contadores]), [null, null, null]);
  assert.equal(p.chamadasDe('auth_sair').length, 1);

  s.rota('GET /api/nav/contadores', () => ({ meus: 7 }));
  await p.page.evaluate((m) => window.Velunda.entrar({ logado: true, me: m }), A.me(A.PESSOA_B));
  // the next person starts on the home, not on the page the first one left
  await A.esperarTexto(p, '#versao', 'inicio');
  assert.equal(await p.page.evaluate(() => location.hash), '#/inicio');
  await A.irPara(p, '#/meus');
  await A.esperarTexto(p, '#versao', 'meus-B');
  // the first person's answers arrive now
  deA.resolver({ versao: 'meus-A' });
  leituraA.resolver({ dono: 'A' });
  contA.resolver({ meus: 99 });
  await A.assentar(p, 6);
  const r = await p.page.evaluate(() => ({
    versao: document.getElementById('versao').textContent,
    dados: window.Velunda.state.dados.versao,
    telas: [...window.Velunda._cache.telas().keys()],
    leituras: [...window.Velunda._cache.leituras().keys()],
    contadores: window.Velunda.state.contadores,
    motivos: window.__motivos,
    lidoA: window.__lidoA,
  }));
  assert.equal(r.versao, 'meus-B');
  assert.equal(r.dados, 'meus-B');
  assert.ok(r.telas.length > 0 && r.telas.every((k) => k.startsWith('p-bruno|')), JSON.stringify(r.telas));
  assert.deepEqual(r.leituras, []);
  assert.deepEqual(r.contadores, { meus: 7 });
  assert.deepEqual(r.motivos, ['login']);
  assert.deepEqual(r.lidoA, { dono: 'A' }); // only the first person's own caller got it
  assert.deepEqual(await p.page.evaluate(() => window.Velunda.ler('/api/teste/cat')), { dono: 'B' });
  assert.equal(nCat, 2);
  await p.fechar();
});

test('session ended: a 401 while signed in goes to sign-in once, keeping the address typed', async () => {
  const s = servico();
  s.rota('GET /api/teste/expira', () => A.falha(401, 'SESSAO', 'Expirou.'));
  const p = await A.abrir(h, { servico: s, views: VIEWS });
  await A.esperarTexto(p, '#versao', 'inicio');
  await p.page.evaluate(() => {
    window.__motivos = [];
    window.Velunda.aoTrocarSessao((m) => window.__motivos.push(m));
    window.Velunda.state.login.email = 'ana@velunda.dev';
    return Promise.all([
      VelundaApi.get('/api/teste/expira').catch(() => 0),
      VelundaApi.get('/api/teste/expira').catch(() => 0),
    ]);
  });
  await A.esperarFase(p, 'login');
  await A.assentar(p);
  const r = await p.page.evaluate(() => ({ motivos: window.__motivos, aviso: window.Velunda.state.login.aviso, email: window.Velunda.state.login.email }));
  assert.deepEqual(r, { motivos: ['login'], aviso: 'Sua sessão terminou. Entre de novo.', email: 'ana@velunda.dev' });
  assert.equal(await A.toast(p), '');
  // in the sign-in phase another 401 changes nothing
  await p.page.evaluate(() => VelundaApi.get('/api/teste/expira').catch(() => 0));
  assert.deepEqual(await p.page.evaluate(() => window.__motivos), ['login']);
  await p.fechar();
});

test('setState: subscribers in order, exceptions contained; render false draws nothing', async () => {
  const p = await A.abrir(h, { servico: servico(), views: VIEWS });
  await A.esperarTexto(p, '#versao', 'inicio');
  const r = await p.page.evaluate(() => {
    const log = [];
    const c1 = window.Velunda.subscribe((s, patch) => log.push(['a', Object.keys(patch)]));
    window.Velunda.subscribe(() => { throw new Error('assinante quebrado'); });
    window.Velunda.subscribe((s, patch) => log.push(['c', s === window.Velunda.state, patch.filtro]));
    window.Velunda.setState({ filtro: 'x' });
    c1();
    window.__comecarMutacoes('#view');
    window.Velunda.setState({ filtro: 'y', dados: { versao: 'outra' } }, { render: false });
    return { log, mut: window.__mutacoes(), versao: document.getElementById('versao').textContent };
  });
  assert.deepEqual(r, { log: [['a', ['filtro']], ['c', true, 'x'], ['c', true, 'y']], mut: 0, versao: 'inicio' });
  assert.ok(p.consola.some((m) => m.tipo === 'error' && m.texto.includes('assinante quebrado')));
  await p.fechar();
});

test('counters: equal answers change nothing; a view that uses them redraws', async () => {
  const views = VIEWS + `
    Velunda.views.inicio.usaContadores = true;
    Velunda.views.inicio.render = (d, s) => '<p id="versao">' + d.versao + '</p><p id="n">' + (s.contadores ? s.contadores.meus : '-') + '</p>';
  `;
  const s = servico();
  s.rota('GET /api/nav/contadores', () => ({ meus: 2 }));
  const p = await A.abrir(h, { servico: s, views });
  await A.esperarTexto(p, '#n', '2');
  await p.page.evaluate(() => { window.__n = 0; window.Velunda.subscribe(() => { window.__n++; }); window.__comecarMutacoes('#view'); });
  await p.page.evaluate(() => window.Velunda.carregarContadores());
  assert.deepEqual(await p.page.evaluate(() => [window.__n, window.__mutacoes()]), [0, 0]);
  s.rota('GET /api/nav/contadores', () => ({ meus: 5 }));
  await p.page.evaluate(() => window.Velunda.carregarContadores());
  assert.equal(await p.page.textContent('#n'), '5');
  // a failed read keeps what was there
  s.rota('GET /api/nav/contadores', () => A.falha(500, 'X', 'y'));
  await p.page.evaluate(() => window.Velunda.carregarContadores());
  assert.deepEqual(await p.page.evaluate(() => window.Velunda.state.contadores), { meus: 5 });
  await p.fechar();
});

test('complements: one run per data object, drawn when done, and run before a background swap', async () => {
  const views = `
    window.__comp = [];
    vista('inicio', {
      render: (d) => '<p id="versao">' + d.versao + '</p><p id="extra">' + (d.extra || '') + '</p>',
      complementar: (d, params) => {
        const x = { d, params, resolver: null };
        window.__comp.push(x);
        return new Promise((r) => { x.resolver = () => { d.extra = 'extra de ' + d.versao; r(); }; });
      },
    });
    vista('meus');
  `;
  const s = servico();
  const p = await A.abrir(h, { servico: s, views });
  await A.esperarTexto(p, '#versao', 'inicio');
  assert.equal(await p.page.evaluate(() => window.__comp.length), 1);
  // back and forth within 5 s while the complement runs: the same run is shared
  await A.irPara(p, '#/meus');
  await A.irPara(p, '#/inicio');
  assert.equal(await p.page.evaluate(() => window.__comp.length), 1);
  await p.page.evaluate(() => window.__comp[0].resolver());
  await A.esperarTexto(p, '#extra', 'extra de inicio');

  // background refresh with new data: the page keeps its extra until the new complement is done
  s.rota('GET /api/teste/inicio', () => ({ versao: 'inicio-2' }));
  await p.page.clock.runFor(30000);
  await A.esperarChamadas(p, 'GET /api/teste/inicio', 2);
  await A.esperar(p, () => window.__comp.length === 2);
  assert.deepEqual(await p.page.evaluate(() => [document.getElementById('versao').textContent, document.getElementById('extra').textContent]), ['inicio', 'extra de inicio']);
  await p.page.evaluate(() => window.__comp[1].resolver());
  await A.esperarTexto(p, '#extra', 'extra de inicio-2');
  assert.equal(await p.page.textContent('#versao'), 'inicio-2');
  await p.fechar();
});

test('a failed first load shows the error page and its retry; a failed background load keeps the page', async () => {
  const s = servico();
  s.rota('GET /api/teste/meus', () => A.falha(500, 'FALHOU', 'O serviço caiu.'));
  const p = await A.abrir(h, { servico: s, views: VIEWS, hash: '#/meus' });
  await A.esperarTexto(p, '#view', 'O serviço caiu.');
  assert.equal(await p.page.textContent('#view h2'), 'Não deu para carregar');
  const segura = A.adiado();
  s.rota('GET /api/teste/meus', () => segura.promessa);
  await p.page.click('#view [data-recarregar]');
  await A.esperarChamadas(p, 'GET /api/teste/meus', 2);
  assert.match(await A.htmlView(p), /vl-esq/);
  segura.resolver({ versao: 'meus' });
  await A.esperarTexto(p, '#versao', 'meus');
  // background failure: the page stays as it was
  s.rota('GET /api/teste/meus', () => A.falha(503, 'FORA', 'Fora.'));
  await p.page.evaluate(() => window.__comecarMutacoes('#view'));
  assert.equal(await p.page.evaluate(() => window.Velunda.recarregar({ forcar: true })), true);
  await A.assentar(p);
  assert.equal(await p.page.evaluate(() => window.__mutacoes()), 0);
  assert.equal(await A.toast(p), '');
  await p.fechar();
});

test('in the sign-in phase only the sign-in view acts', async () => {
  const views = VIEWS + 'Velunda.views.inicio.acoes = { teste: () => { window.__log.push(\'inicio\'); } };';
  const p = await A.abrir(h, { servico: servico(), views, authStatus: { logado: false }, fase: 'login' });
  await p.page.evaluate(() => {
    window.Velunda.views.login.acoes.teste = () => { window.__log.push('login'); };
    window.Velunda.executar('teste', null, null);
    window.Velunda.executar('novo', null, null);
  });
  assert.deepEqual(await p.page.evaluate(() => window.__log), ['login']);
  assert.ok(p.consola.some((m) => m.tipo === 'warning' && m.texto.includes('ação sem dono: novo')));
  // the overlay is drawn by the sign-in view, the app behind it is inert
  assert.ok(await p.page.evaluate(() => !!document.querySelector('#login #loginEmail')));
  assert.equal(await p.page.evaluate(() => document.getElementById('app').hasAttribute('inert')), true);
  await p.fechar();
});
