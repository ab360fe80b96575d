'use strict';
// The shell chrome in the real page with a scripted bridge: navigation by role and
// counters, badges, the bell and its late answers, the command palette (debounce,
// stale answers, accent-free matching, keys), shortcuts, "Ver como" and the update notice.
const test = require('node:test');
const assert = require('node:assert/strict');
const { usarHarness } = require('./harness');

const h = usarHarness();

const ESPACO = { id: 1, nome: 'Tecnologia' };
function pessoa(email, nome, extra) {
  return Object.assign({ id: email, email, nome, iniciais: nome.split(' ').map((x) => x[0]).join('').slice(0, 2), cor: '#2f7de1' }, extra);
}
const PESSOAS = {
  solicitante: { papel: 'solicitante', gestorDe: [], papelRotulo: 'Solicitante', espacoAtual: ESPACO, espacos: [ESPACO],
    pessoa: pessoa('marina.duarte@boreal.com.br', 'Marina Duarte', { setorNome: 'Comercial' }) },
  gestor: { papel: 'gestor', gestorDe: [{ id: 2, nome: 'Financeiro' }], papelRotulo: 'Gestor', espacoAtual: ESPACO, espacos: [ESPACO],
    pessoa: pessoa('rafael.nunes@boreal.com.br', 'Rafael Nunes', { setorNome: 'Financeiro', cor: '#c2410c' }) },
  admin: { papel: 'admin', gestorDe: [], papelRotulo: 'Admin', espacoAtual: ESPACO, espacos: [ESPACO],
    pessoa: pessoa('beatriz.lima@boreal.com.br', 'Beatriz Lima', { setorNome: 'Tecnologia' }) },
  triador: { papel: 'triador', gestorDe: [], papelRotulo: 'Triador', espacoAtual: ESPACO, espacos: [ESPACO],
    pessoa: pessoa('diego.carvalho@boreal.com.br', 'Diego Carvalho', { setorNome: 'Tecnologia' }) },
};

function ok(data) { return { status: 200, body: { success: true, data } }; }
const pendente = () => new Promise(() => {});
const dormir = (ms) => new Promise((r) => setTimeout(r, ms));

// Opens the page signed in as `me`. `api` maps a path (without query) to an answer
// function of the api_request arguments; counters default to none pending.
async function noApp(op = {}) {
  const me = op.me || PESSOAS.solicitante;
  const api = Object.assign({
    '/api/nav/contadores': () => ok({ meus: 0, setor: null, aprovacoes: 0, notificacoesNaoLidas: 0 }),
  }, op.api || {});
  const p = await h.pagina({
    relogio: op.relogio,
    armazenamento: op.armazenamento,
    viewport: op.viewport,
    esquema: op.esquema,
    url: op.url,
    respostas: Object.assign({
      app_info: { debug: op.debug !== false, api: 'https://svc', cirrano: 'https://cir' },
      auth_status: { logado: true, me },
      api_request: (args, chamada) => {
        const f = api[args.path.split('?')[0]];
        return f ? f(args, chamada) : ok({});
      },
    }, op.respostas || {}),
  });
  await esperar(p, () => Velunda.state.fase === 'app');
  if (op.relogio !== undefined) {
    // the installed clock flows until paused; from here timers run only when told to
    await p.page.clock.pauseAt(await p.page.evaluate(() => Date.now() + 5000));
  }
  return p;
}

// Polls from Node: works with the page's clock faked or not.
async function esperar(p, fn, arg, ms = 15000) {
  const fim = Date.now() + ms;
  for (;;) {
    const v = await p.page.evaluate(fn, arg);
    if (v) return v;
    if (Date.now() > fim) throw new Error('esperar: tempo esgotado: ' + fn);
    await dormir(40);
  }
}

const navItens = (p) => p.page.$$eval('#nav [data-go]', (bs) => bs.map((b) => {
  const n = b.querySelector('.ci-nav-badge');
  return b.getAttribute('data-go') + (n ? ':' + n.textContent : '');
}));
const chamadasApi = (p, caminho) => p.chamadasDe('api_request').filter((c) => c.args.path.split('?')[0] === caminho);

test('menuPara by role, before and after the counters', async () => {
  const p = await noApp();
  const casos = [
    ['nobody', null, null, ['inicio']],
    ['requester', 'solicitante', null, ['inicio', 'novo', 'meus']],
    ['requester, approvals waiting', 'solicitante', { aprovacoes: 1, setor: null }, ['inicio', 'novo', 'meus', 'aprovacoes']],
    ['requester, counters show a sector', 'solicitante', { aprovacoes: 0, setor: 3 }, ['inicio', 'novo', 'meus', 'setor']],
    ['manager before counters', 'gestor', null, ['inicio', 'novo', 'meus', 'setor', 'aprovacoes']],
    ['manager, setor null', 'gestor', { setor: null, aprovacoes: 0 }, ['inicio', 'novo', 'meus', 'aprovacoes']],
    ['triager', 'triador', null, ['inicio', 'novo', 'fila', 'painel']],
    ['triager, approvals waiting', 'triador', { aprovacoes: 2, setor: 5 }, ['inicio', 'novo', 'aprovacoes', 'fila', 'painel']],
    ['admin', 'admin', { setor: 4, meus: 3, aprovacoes: 0 }, ['inicio', 'novo', 'aprovacoes', 'fila', 'painel', 'config']],
  ];
  const r = await p.page.evaluate(([cs, ps]) => cs.map(([, papel, c]) => Velunda.menuPara(papel ? ps[papel] : null, c)), [casos, PESSOAS]);
  casos.forEach((c, i) => assert.deepEqual(r[i], c[3], c[0]));
  const sub = await p.page.evaluate((ps) => [null, ps.solicitante, ps.gestor, ps.triador,
    Object.assign({}, ps.triador, { espacoAtual: null }), Object.assign({}, ps.solicitante, { pessoa: {} })].map(Velunda.subtitulo), PESSOAS);
  assert.deepEqual(sub, ['', 'Comercial · pede', 'Financeiro · gestor', 'Tecnologia · atende', 'Velunda · atende', 'Tecnologia · pede']);
  await p.fechar();
});

test('the navigation follows the counters: a manager loses "Pedidos do setor", approvals get a badge', async () => {
  let solta;
  const p = await noApp({ me: PESSOAS.gestor, api: { '/api/nav/contadores': () => new Promise((r) => { solta = r; }) } });
  assert.deepEqual(await navItens(p), ['inicio', 'novo', 'meus', 'setor', 'aprovacoes']);
  assert.equal(await p.page.$eval('#wsSub', (e) => e.textContent), 'Financeiro · gestor');
  assert.equal(await p.page.$eval('#nav [aria-current=page]', (e) => e.getAttribute('data-go')), 'inicio');
  solta(ok({ setor: null, aprovacoes: 4, meus: 2, notificacoesNaoLidas: 0 }));
  await esperar(p, () => !document.querySelector('#nav [data-go=setor]'));
  assert.deepEqual(await navItens(p), ['inicio', 'novo', 'meus:2', 'aprovacoes:4']);
  await p.fechar();

  const q = await noApp({ api: { '/api/nav/contadores': () => ok({ meus: 0, setor: null, aprovacoes: 0 }) } });
  await esperar(q, () => Velunda.state.contadores);
  assert.deepEqual(await navItens(q), ['inicio', 'novo', 'meus']);
  await q.page.evaluate(() => Velunda.aplicarContadores({ meus: 0, setor: null, aprovacoes: 1 }));
  assert.deepEqual(await navItens(q), ['inicio', 'novo', 'meus', 'aprovacoes:1']);
  const av = await q.page.evaluate(() => ({
    ini: document.getElementById('avatarIni').textContent,
    cor: document.getElementById('avatarBtn').style.getPropertyValue('--ci-avatar-bg'),
    dica: document.getElementById('avatarBtn').title,
  }));
  assert.deepEqual(av, { ini: 'MD', cor: '#2f7de1', dica: 'Marina Duarte' });
  await q.fechar();
});

test('the bell badge: hidden at 0, the number up to 99, "99+" above', async () => {
  const p = await noApp();
  for (const [n, esperado] of [[0, null], [7, '7'], [99, '99'], [150, '99+'], [undefined, null]]) {
    const r = await p.page.evaluate((x) => {
      Velunda.aplicarContadores(Object.assign({}, Velunda.state.contadores, { notificacoesNaoLidas: x }));
      const b = document.getElementById('bellBadge');
      return b.hidden ? null : b.textContent;
    }, n);
    assert.equal(r, esperado, String(n));
  }
  await p.fechar();
});

test('the bell: a second click closes it; a late answer after closing changes nothing', async () => {
  const soltas = [];
  const p = await noApp({ api: { '/api/notificacoes': () => new Promise((r) => soltas.push(r)) } });
  await esperar(p, () => Velunda.state.contadores);
  await p.page.click('#bellBtn');
  assert.equal(await p.page.$eval('#bellPop', (e) => e.hidden + '|' + e.getAttribute('data-kind')), 'false|bell');
  assert.ok(await p.page.$('#bellPop .vl-sino-carregando'));
  assert.equal(await p.page.$eval('#bellBtn', (e) => e.getAttribute('aria-expanded')), 'true');
  await p.page.click('#bellBtn');
  assert.equal(await p.page.evaluate(() => Velunda.state.menu), null);
  assert.equal(await p.page.$eval('#bellPop', (e) => e.hidden), true);
  assert.equal(chamadasApi(p, '/api/notificacoes').length, 1);
  soltas[0](ok({ itens: [{ id: 'n1', texto: 'velha', lida: false, criadoEm: new Date().toISOString() }], naoLidas: 42 }));
  await dormir(300);
  const depois = await p.page.evaluate(() => ({ menu: Velunda.state.menu, lista: Velunda.state.notificacoes, n: Velunda.state.contadores.notificacoesNaoLidas }));
  assert.deepEqual(depois, { menu: null, lista: null, n: 0 });
  // the next opening reads again and shows its own answer
  await p.page.click('#bellBtn');
  assert.equal(chamadasApi(p, '/api/notificacoes').length, 2);
  assert.equal(chamadasApi(p, '/api/notificacoes')[1].args.path, '/api/notificacoes?limite=20');
  const agora = Date.now();
  soltas[1](ok({
    naoLidas: 3,
    itens: [
      { id: 'a/1', numero: 'PED-12', icone: 'ph-chat-circle', texto: 'Nova resposta no PED-12', criadoEm: new Date(agora - 5 * 60000).toISOString(), lida: false, canais: ['email'] },
      { id: 'b2', texto: 'Lida', criadoEm: new Date(agora - 3 * 3600000).toISOString(), lida: true, canais: [] },
    ],
  }));
  await esperar(p, () => document.querySelectorAll('#bellPop [data-notif]').length === 2);
  const linhas = await p.page.$$eval('#bellPop [data-notif]', (bs) => bs.map((b) => ({
    id: b.getAttribute('data-notif'), numero: b.getAttribute('data-numero'),
    idade: b.querySelector('.vl-notif-idade').textContent, ponto: !!b.querySelector('.vl-notif-ponto'),
    ic: b.querySelector('.vl-notif-ic i').className,
  })));
  assert.deepEqual(linhas, [
    { id: 'a/1', numero: 'PED-12', idade: 'há 5 min · também por e-mail', ponto: true, ic: 'ph ph-chat-circle' },
    { id: 'b2', numero: null, idade: 'há 3 h', ponto: false, ic: 'ph ph-bell' },
  ]);
  assert.equal(await p.page.$eval('#bellBadge', (e) => e.textContent), '3');
  // a row: closes, marks it read (id percent-encoded), opens the request
  await p.page.click('#bellPop [data-notif="a/1"]');
  await esperar(p, () => location.hash === '#/p/PED-12');
  assert.equal(await p.page.evaluate(() => Velunda.state.menu), null);
  const lida = p.chamadasDe('api_request').find((c) => c.args.method === 'POST');
  assert.equal(lida.args.path, '/api/notificacoes/a%2F1/lida');
  assert.deepEqual(lida.args.body, {});
  await p.fechar();
});

test('the bell: a failed list closes the menu with the toast; "Marcar lidas"', async () => {
  let falhar = true;
  const p = await noApp({
    api: {
      '/api/notificacoes': () => (falhar
        ? { status: 503, body: { success: false, error: { code: 'FORA', message: 'Serviço fora do ar.' } } }
        : ok({ itens: [], naoLidas: 5 })),
      '/api/notificacoes/marcar-lidas': () => ok({ naoLidas: 0 }),
    },
  });
  await p.page.click('#bellBtn');
  await esperar(p, () => document.querySelector('.vl-toast'));
  assert.equal(await p.page.$eval('.vl-toast-msg', (e) => e.textContent), 'Serviço fora do ar.');
  assert.equal(await p.page.evaluate(() => Velunda.state.menu), null);
  falhar = false;
  await p.page.click('#bellBtn');
  await esperar(p, () => document.querySelector('.vl-sino-vazio'));
  assert.equal(await p.page.$eval('.vl-sino-vazio', (e) => e.textContent), 'Nenhuma notificação por enquanto.');
  assert.equal(await p.page.$eval('#bellBadge', (e) => e.textContent), '5');
  await p.page.click('[data-bell-read]');
  await esperar(p, () => document.getElementById('bellBadge').hidden);
  assert.equal(await p.page.$eval('.vl-toast-msg', (e) => e.textContent), 'Notificações marcadas como lidas');
  assert.equal(await p.page.evaluate(() => Velunda.state.menu), null);
  // signing out takes the person's menus and names out of the page
  await p.page.click('#bellBtn');
  await esperar(p, () => document.querySelector('.vl-sino-vazio'));
  await p.page.evaluate(() => Velunda.sair());
  await esperar(p, () => Velunda.state.fase === 'login');
  const resto = await p.page.evaluate(() => ['nav', 'bellPop', 'wsMenu', 'wsSub', 'avatarIni', 'topLeading']
    .map((id) => document.getElementById(id).innerHTML).join('|'));
  assert.equal(resto, '|||||');
  await p.fechar();
});

test('the palette: one search 150 ms after the last key; an older answer arriving late is dropped', async () => {
  const pedidos = [];
  const p = await noApp({
    relogio: Date.now(),
    api: { '/api/busca': (args) => new Promise((r) => pedidos.push({ path: args.path, r })) },
  });
  await p.page.keyboard.press('Control+k');
  await esperar(p, () => document.activeElement && document.activeElement.id === 'palIn');
  for (const ch of 'nota') {
    await p.page.keyboard.type(ch);
    await p.page.clock.runFor(100);
  }
  await p.page.clock.runFor(49);
  await dormir(100);
  assert.equal(pedidos.length, 0);
  await p.page.clock.runFor(2);
  await esperar(p, () => true);
  for (let i = 0; i < 50 && pedidos.length < 1; i++) await dormir(20);
  assert.deepEqual(pedidos.map((x) => x.path), ['/api/busca?q=nota']);
  // a newer search goes out, then the older one answers late
  await p.page.keyboard.type('s');
  await p.page.clock.runFor(151);
  for (let i = 0; i < 50 && pedidos.length < 2; i++) await dormir(20);
  assert.equal(pedidos[1].path, '/api/busca?q=notas');
  pedidos[1].r(ok({ q: 'notas', pedidos: [{ numero: 'PED-2', titulo: 'Notas novas', icone: 'ph-receipt', dica: 'Em triagem' }] }));
  await esperar(p, () => document.querySelector('[data-pi]') && document.body.textContent.includes('PED-2'));
  pedidos[0].r(ok({ q: 'nota', pedidos: [{ numero: 'PED-1', titulo: 'Nota velha', icone: 'ph-receipt' }] }));
  await dormir(300);
  const rot = await p.page.$$eval('#palList .vl-pal-rot', (es) => es.map((e) => e.textContent));
  assert.deepEqual(rot, ['PED-2 · Notas novas']);
  await p.fechar();
});

test('palette rows: groups in order, accent-free matching, old answers filtered, no types for empty text', async () => {
  const p = await noApp({ me: PESSOAS.admin });
  await esperar(p, () => Velunda.state.contadores);
  const r = await p.page.evaluate(() => {
    const rot = () => Velunda.itensPaleta().map((i) => i.grupo + ': ' + i.rotulo + (i.dica ? ' [' + i.dica + ']' : ''));
    const busca = {
      q: 'co',
      pedidos: [{ numero: 'PED-7', titulo: 'Conta de luz', icone: 'ph-lightning', dica: 'Na fila' },
        { numero: 'PED-8', titulo: 'Cópia de contrato', icone: 'ph-file' }],
      tipos: [{ slug: 'compra', nome: 'Compra', descricao: 'Comprar algo', icone: 'ph-cart', selo: 'aprovação' },
        { slug: 'configurar', nome: 'Configurar', descricao: 'Ajuste', texto: 'Configurar sistema', icone: 'ph-gear' }],
      caminhos: [{ slug: 'cir-infra', nome: 'Infra', time: 'Time Configurações' }],
      pessoas: [{ nome: 'Conceição Alves', setor: 'Jurídico' }],
    };
    Velunda.state.pal = { aberto: true, q: '', idx: 0, busca: Object.assign({}, busca, { q: '' }) };
    const vazio = rot();
    Velunda.state.pal = { aberto: true, q: 'co', idx: 0, busca };
    const atual = rot();
    Velunda.state.pal = { aberto: true, q: 'config', idx: 0, busca };
    const velha = rot();
    Velunda.state.pal = { aberto: true, q: 'CONCEI', idx: 0, busca };
    const acento = rot();
    Velunda.state.pal = { aberto: false, q: '', idx: 0, busca: null };
    return { vazio, atual, velha, acento };
  });
  // an empty text: every local row, the answer's rows but never types
  assert.deepEqual(r.vazio, [
    'Ações: Novo pedido [C]',
    'Ir para: Início', 'Ir para: Aprovações', 'Ir para: Console da fila', 'Ir para: Painel', 'Ir para: Configuração',
    'Ver como: Marina · Comercial', 'Ver como: Rafael · Financeiro', 'Ver como: Diego · Tecnologia', 'Ver como: Camila · Administrativo',
    'Pedidos: PED-7 · Conta de luz [Na fila]', 'Pedidos: PED-8 · Cópia de contrato',
    'Caminhos: Infra [Time Configurações]', 'Pessoas: Conceição Alves [Jurídico]',
  ]);
  // the current answer is shown as sent; local rows still match the text
  assert.deepEqual(r.atual, [
    'Ir para: Aprovações', 'Ir para: Console da fila', 'Ir para: Configuração',
    'Ver como: Marina · Comercial',
    'Pedidos: PED-7 · Conta de luz [Na fila]', 'Pedidos: PED-8 · Cópia de contrato',
    'Tipos: Novo pedido de Compra [aprovação]', 'Tipos: Configurar sistema',
    'Caminhos: Infra [Time Configurações]', 'Pessoas: Conceição Alves [Jurídico]',
  ]);
  // an answer for a shorter text keeps only the rows that match the new one
  assert.deepEqual(r.velha, ['Ir para: Configuração', 'Tipos: Configurar sistema', 'Caminhos: Infra [Time Configurações]']);
  assert.deepEqual(r.acento, ['Pessoas: Conceição Alves [Jurídico]']);
  await p.fechar();
});

test('palette keys: arrows wrap, Enter runs the row, Escape closes only the palette', async () => {
  const p = await noApp({ me: PESSOAS.triador, url: '/index.html#/p/PED-5', api: { '/api/busca': () => ok({ q: 'pai' }) } });
  await esperar(p, () => Velunda.state.contadores);
  await p.page.click('#palBtn');
  await esperar(p, () => document.activeElement && document.activeElement.id === 'palIn');
  const r1 = await p.page.evaluate(() => ({ tipo: VelundaUI.tipoCamada(), aberto: Velunda.state.pal.aberto, rotulo: document.querySelector('.vl-pal').getAttribute('aria-label') }));
  assert.deepEqual(r1, { tipo: 'paleta', aberto: true, rotulo: 'Buscar e comandos' });
  const sel = () => p.page.$eval('#palList [aria-selected=true] .vl-pal-rot', (e) => e.textContent);
  assert.equal(await sel(), 'Novo pedido');
  await p.page.keyboard.press('ArrowUp');
  const ultimo = await p.page.$$eval('#palList [data-pi]', (es) => es[es.length - 1].textContent);
  assert.ok(ultimo.includes(await sel()));
  await p.page.keyboard.press('ArrowDown');
  assert.equal(await sel(), 'Novo pedido');
  // Escape with the palette open closes only the palette
  await p.page.keyboard.press('Escape');
  assert.equal(await p.page.evaluate(() => [VelundaUI.camadaAberta(), Velunda.state.pal.aberto, location.hash].join('|')), 'false|false|#/p/PED-5');
  // typing narrows the rows; Enter runs the selected one
  await p.page.keyboard.press('Control+K');
  await esperar(p, () => document.activeElement && document.activeElement.id === 'palIn');
  await p.page.keyboard.type('pai');
  assert.equal(await sel(), 'Painel');
  await p.page.keyboard.press('Enter');
  await esperar(p, () => Velunda.state.rota.nome === 'painel');
  assert.equal(await p.page.evaluate(() => VelundaUI.camadaAberta()), false);
  // nothing matches
  await p.page.keyboard.press('Control+k');
  await esperar(p, () => document.activeElement && document.activeElement.id === 'palIn');
  await p.page.keyboard.type('zzzz');
  assert.equal(await p.page.$eval('#palList', (e) => e.textContent), 'Nenhum resultado.');
  await p.page.keyboard.press('Enter');
  assert.equal(await p.page.evaluate(() => Velunda.state.pal.aberto), true);
  // ⌘K again closes it; a click on the backdrop closes it, a click in the box does not
  await p.page.keyboard.press('Control+k');
  assert.equal(await p.page.evaluate(() => Velunda.state.pal.aberto), false);
  await p.page.click('#palBtn');
  await p.page.click('.vl-pal-busca');
  assert.equal(await p.page.evaluate(() => Velunda.state.pal.aberto), true);
  await p.page.mouse.click(5, 790);
  assert.equal(await p.page.evaluate(() => Velunda.state.pal.aberto), false);
  await p.fechar();
});

test('shortcuts: "c" types in a field and opens the form on the page; "[" folds; Escape goes back on a request', async () => {
  const p = await noApp({ me: PESSOAS.triador, armazenamento: { 'velunda:sidebar': '1' } });
  await p.page.evaluate(() => {
    window.abertos = [];
    Velunda.views.novo = { abrir: (params) => { window.abertos.push(params); } };
    Velunda.views.inicio = { render: () => '<div class="vl-page"><input id="campoTeste"></div>' };
    Velunda.renderView();
  });
  await p.page.focus('#campoTeste');
  await p.page.keyboard.type('c[');
  assert.equal(await p.page.$eval('#campoTeste', (e) => e.value), 'c[');
  assert.deepEqual(await p.page.evaluate(() => window.abertos), []);
  await p.page.evaluate(() => document.activeElement.blur());
  await p.page.keyboard.press('C');
  assert.deepEqual(await p.page.evaluate(() => window.abertos), [{}]);
  // with Control held, or with the palette open, "c" does nothing
  await p.page.keyboard.press('Control+c');
  assert.equal(await p.page.evaluate(() => window.abertos.length), 1);
  await p.page.keyboard.press('[');
  const dobrada = await p.page.evaluate(() => ({
    col: document.getElementById('ci-app-sidebar').getAttribute('data-collapsed'),
    guardado: localStorage.getItem('velunda:sidebar'),
    rotulo: document.getElementById('sbToggle').getAttribute('aria-label'),
    exp: document.getElementById('sbToggle').getAttribute('aria-expanded'),
  }));
  assert.deepEqual(dobrada, { col: 'true', guardado: '0', rotulo: 'Expandir navegação', exp: 'false' });
  await p.page.click('#sbToggle');
  // its tooltip comes back once the pointer leaves the button
  await p.page.mouse.move(700, 600);
  assert.equal(await p.page.evaluate(() => localStorage.getItem('velunda:sidebar') + document.getElementById('sbToggle').title), '1Recolher navegação');
  // Escape on the request detail: first the open menu, then the layer, then back
  await p.page.evaluate(() => {
    Velunda.views.pedido = { render: () => '<div class="vl-page"><textarea id="resposta"></textarea></div>' };
    location.hash = '#/p/PED-9';
  });
  await esperar(p, () => Velunda.state.rota.nome === 'pedido');
  assert.equal(await p.page.evaluate(() => document.title), 'PED-9 · Velunda');
  await p.page.click('#avatarBtn');
  await p.page.evaluate(() => VelundaUI.popover({ ancora: document.getElementById('palBtn'), html: '<p>x</p>' }));
  const estado = () => p.page.evaluate(() => [VelundaUI.camadaAberta(), Velunda.state.menu, Velunda.state.rota.nome].join('|'));
  assert.equal(await estado(), 'true|perfil|pedido');
  await p.page.keyboard.press('Escape');
  assert.equal(await estado(), 'false|perfil|pedido');
  await p.page.keyboard.press('Escape');
  assert.equal(await estado(), 'false||pedido');
  // typing a reply: Escape does not throw it away by leaving the page
  await p.page.focus('#resposta');
  await p.page.keyboard.type('quase pronto');
  await p.page.keyboard.press('Escape');
  await dormir(200);
  assert.equal(await p.page.evaluate(() => Velunda.state.rota.nome), 'pedido');
  await p.page.evaluate(() => document.activeElement.blur());
  await p.page.keyboard.press('Escape');
  await esperar(p, () => Velunda.state.rota.nome === 'inicio');
  await p.fechar();
});

test('the account menus: "Ver como" lists the seeded people and switches person', async () => {
  const gestor = PESSOAS.gestor;
  const p = await noApp({
    respostas: {
      auth_dev_entrar: (args) => {
        if (args.email === 'diego.carvalho@boreal.com.br') throw { status: 404, code: 'NAO_ENCONTRADO', message: 'Pessoa não encontrada.' };
        return null;
      },
    },
    api: { '/api/me': () => ok(gestor) },
  });
  await esperar(p, () => Velunda.state.contadores);
  await p.page.click('#wsTrigger');
  const ws = await p.page.evaluate(() => ({
    itens: [...document.querySelectorAll('#wsMenu [data-persona]')].map((b) => b.getAttribute('data-persona') + ':' + b.getAttribute('aria-checked')),
    linha: document.querySelector('#wsMenu .vl-conta-linha').textContent,
    sair: !!document.querySelector('#wsMenu [data-sair]'),
    espaco: !!document.querySelector('#wsMenu [data-espaco-alternar]'),
    exp: document.getElementById('wsTrigger').getAttribute('aria-expanded'),
  }));
  assert.equal(ws.itens.length, 5);
  assert.equal(ws.itens[0], 'marina.duarte@boreal.com.br:true');
  assert.ok(ws.itens.slice(1).every((x) => x.endsWith(':false')));
  assert.equal(ws.linha, 'marina.duarte@boreal.com.br · Solicitante');
  assert.deepEqual([ws.sair, ws.espaco, ws.exp], [true, true, 'true']);
  // a refusal: error toast, same person
  await p.page.click('#wsMenu [data-persona="diego.carvalho@boreal.com.br"]');
  // read in the same evaluation that finds it: a toast lives 4.2 s, which a loaded machine can spend between two calls
  const textoDoToast = () => { const e = document.querySelector('.vl-toast-msg'); return e ? e.textContent : null; };
  assert.equal(await esperar(p, textoDoToast), 'Pessoa não encontrada.');
  assert.equal(await p.page.evaluate(() => Velunda.state.me.pessoa.nome + '|' + Velunda.state.menu), 'Marina Duarte|null');
  // the avatar's menu: switch to the manager
  await p.page.click('#avatarBtn');
  assert.equal(await p.page.$eval('#bellPop', (e) => e.getAttribute('data-kind')), 'persona');
  await p.page.evaluate(() => { location.hash = '#/meus'; });
  await esperar(p, () => Velunda.state.rota.nome === 'meus');
  await p.page.click('#avatarBtn');
  await p.page.click('#bellPop [data-persona="rafael.nunes@boreal.com.br"]');
  await esperar(p, () => Velunda.state.me.pessoa.nome === 'Rafael Nunes');
  assert.equal(await esperar(p, () => {
    const e = document.querySelector('.vl-toast-msg');
    return e && e.textContent.startsWith('Vendo como') ? e.textContent : null;
  }), 'Vendo como Rafael Nunes · Financeiro');
  assert.equal(await p.page.evaluate(() => location.hash), '#/inicio');
  assert.deepEqual(p.chamadasDe('auth_dev_entrar').map((c) => c.args.email), ['diego.carvalho@boreal.com.br', 'rafael.nunes@boreal.com.br']);
  assert.ok(chamadasApi(p, '/api/me').length >= 1);
  await p.fechar();
});

test('the update notice in release builds: every 5 minutes, dismissal per version, "Reiniciar"', async () => {
  let resposta = { estado: 'nenhuma' };
  const p = await noApp({
    debug: false,
    relogio: Date.now(),
    respostas: { atualizacao_status: () => resposta, atualizacao_reiniciar: null },
  });
  assert.equal(p.chamadasDe('atualizacao_status').length, 0, 'nothing at start-up');
  await p.page.clock.runFor(300000);
  for (let i = 0; i < 50 && p.chamadasDe('atualizacao_status').length < 1; i++) await dormir(20);
  assert.equal(p.chamadasDe('atualizacao_status').length, 1);
  assert.equal(await p.page.$eval('#avisoAtualizacao', (e) => e.hidden), true);
  resposta = { estado: 'pronta', versao: '0.3.0' };
  await p.page.evaluate(() => Velunda.conferirAtualizacao());
  assert.equal(await p.page.$eval('#avisoAtualizacao', (e) => e.hidden), false);
  assert.equal(await p.page.$eval('#avisoAtualizacao', (e) => e.textContent), 'Nova versão 0.3.0 prontaReiniciarDepois');
  await p.page.click('[data-atualizar-depois]');
  assert.equal(await p.page.$eval('#avisoAtualizacao', (e) => e.hidden), true);
  await p.page.evaluate(() => Velunda.conferirAtualizacao());
  assert.equal(await p.page.$eval('#avisoAtualizacao', (e) => e.hidden), true, 'dismissed for 0.3.0');
  resposta = { estado: 'pronta', versao: '0.3.1' };
  await p.page.evaluate(() => Velunda.conferirAtualizacao());
  assert.equal(await p.page.$eval('#avisoAtualizacao strong', (e) => e.textContent), '0.3.1');
  await p.page.click('[data-atualizar-app]');
  for (let i = 0; i < 50 && p.chamadasDe('atualizacao_reiniciar').length < 1; i++) await dormir(20);
  assert.equal(p.chamadasDe('atualizacao_reiniciar').length, 1);
  // a failing restart shows the error toast
  p.responder('atualizacao_reiniciar', () => { throw { status: 0, code: 'ATUALIZACAO', message: 'Não deu para reiniciar.' }; });
  await p.page.click('[data-atualizar-app]');
  await esperar(p, () => document.querySelector('.vl-toast-msg'));
  assert.equal(await p.page.$eval('.vl-toast-msg', (e) => e.textContent), 'Não deu para reiniciar.');
  await p.fechar();
});

test('debug builds never ask for updates', async () => {
  const p = await noApp({ relogio: Date.now(), respostas: { atualizacao_status: { estado: 'pronta', versao: '9' } } });
  await p.page.clock.runFor(600000);
  await dormir(200);
  assert.equal(p.chamadasDe('atualizacao_status').length, 0);
  await p.fechar();
});
