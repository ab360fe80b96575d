'use strict';
// The core's router, drawing and action mechanism in the real browser.
const test = require('node:test');
const assert = require('node:assert/strict');
const { usarHarness } = require('./harness');
const A = require('./core-apoio');

const h = usarHarness();

const VIEWS = `
  vista('inicio');
  vista('meus');
  vista('fila');
  vista('config');
  vista('pedido', { carregar: (p) => VelundaApi.get('/api/pedidos/' + p.numero) });
  Velunda.views.novo = { abrir: (params) => { window.__log.push(['novo', params]); } };
`;

function servicoPadrao() {
  const s = new A.Servico();
  for (const n of ['inicio', 'meus', 'fila', 'config']) s.rota(`GET /api/teste/${n}`, (q) => ({ versao: n, q }));
  s.rota('GET /api/pedidos/PED-7', () => ({ versao: 'PED-7' }));
  s.rota('GET /api/pedidos/PED-1043', () => ({ versao: 'PED-1043' }));
  return s;
}

test('lerHash and montarHash: the address rules', async () => {
  const p = await A.abrir(h, { servico: servicoPadrao(), views: VIEWS });
  const ler = [
    ['#/p/1043', 'pedido', { numero: 'PED-1043' }],
    ['#/p/ped-7', 'pedido', { numero: 'PED-7' }],
    ['#/p/PED-7?aba=x', 'pedido', { aba: 'x', numero: 'PED-7' }],
    ['#/p/1234567890', 'inicio', {}],
    ['#/p/PED-12a', 'inicio', {}],
    ['#/p/', 'inicio', {}],
    ['#/nada/aqui', 'inicio', {}],
    ['', 'inicio', {}],
    ['#', 'inicio', {}],
    ['#/', 'inicio', {}],
    ['#/config', 'config', {}],
    ['#/config/catalogo', 'config', { secao: 'catalogo' }],
    ['#/config/a%20b', 'config', { secao: 'a%20b' }],
    ['#/fila?aba=triagem&layout=kanban&&caminho=c%2Fd', 'fila', { aba: 'triagem', layout: 'kanban', caminho: 'c/d' }],
    ['#/meus?q=nota+fiscal', 'meus', { q: 'nota fiscal' }],
    ['#/meus?a=1&a=2&b', 'meus', { a: '2', b: '' }],
    ['#/meus?bom=1&ruim=%E0%A4%A', 'meus', { bom: '1' }],
    ['#/novo', 'novo', {}],
    ['/meus', 'meus', {}],
  ];
  const r = await p.page.evaluate((casos) => casos.map(([hash]) => window.Velunda.lerHash(hash)), ler);
  ler.forEach(([hash, nome, params], i) => assert.deepEqual(r[i], { nome, params }, hash));

  const montar = [
    [['fila', { layout: 'kanban', aba: 'triagem' }], '#/fila?aba=triagem&layout=kanban'],
    [['fila', { aba: '', layout: null, caminho: undefined }], '#/fila'],
    [['pedido', { numero: 'PED-1043' }], '#/p/PED-1043'],
    [['config', { secao: 'catalogo', x: 'a b' }], '#/config/catalogo?x=a%20b'],
    [['config', {}], '#/config'],
    [['xyz', {}], '#/inicio'],
    [['meus', { q: 'a&b=c' }], '#/meus?q=a%26b%3Dc'],
  ];
  const m = await p.page.evaluate((casos) => casos.map(([a]) => window.Velunda.montarHash(a[0], a[1])), montar);
  montar.forEach(([a, esperado], i) => assert.equal(m[i], esperado, JSON.stringify(a)));
  await p.fechar();
});

test('addresses open their pages; #/novo opens the form over the home page', async () => {
  const p = await A.abrir(h, { servico: servicoPadrao(), views: VIEWS });
  const casos = [
    ['#/p/1043', 'pedido', 'PED-1043', '#/p/1043'],
    ['#/p/ped-7', 'pedido', 'PED-7', '#/p/ped-7'],
    ['#/desconhecida', 'inicio', 'inicio', '#/desconhecida'], // the address keeps what was typed
    ['#/p/PED-1234567890', 'inicio', 'inicio', '#/p/PED-1234567890'],
    ['#/config', 'config', 'config', '#/config'],
  ];
  for (const [hash, rota, versao, fica] of casos) {
    await A.irPara(p, '#/meus'); // a different page between cases, so each is a hash change
    await p.page.evaluate((hh) => { location.hash = hh; }, hash);
    await A.esperarTexto(p, '#versao', versao);
    const s = await A.estado(p);
    assert.equal(s.rota.nome, rota, hash);
    assert.equal(await p.page.evaluate(() => location.hash), fica, hash);
  }

  const antes = await p.page.evaluate(() => history.length);
  await p.page.evaluate(() => { location.hash = '#/novo'; });
  await A.esperar(p, () => window.__log.some((x) => x[0] === 'novo'));
  assert.equal(await p.page.evaluate(() => location.hash), '#/inicio');
  assert.equal((await A.estado(p)).rota.nome, 'inicio');
  // the #/novo entry was replaced: only the one hash change added an entry
  assert.equal(await p.page.evaluate(() => history.length), antes + 1);
  await p.fechar();
});

test('irParams replaces the history entry; ir to the shown address reloads as a navigation', async () => {
  const p = await A.abrir(h, { servico: servicoPadrao(), views: VIEWS, hash: '#/fila' });
  await A.esperarTexto(p, '#versao', 'fila');
  const antes = await p.page.evaluate(() => history.length);
  await p.page.evaluate(() => window.Velunda.irParams({ layout: 'kanban', aba: 'triagem' }));
  await p.page.evaluate(() => window.Velunda.irParams({ aba: '' }));
  assert.equal(await p.page.evaluate(() => location.hash), '#/fila?layout=kanban');
  assert.equal(await p.page.evaluate(() => history.length), antes);

  const nav = await p.page.evaluate(() => window.Velunda.state.navegacao);
  await p.page.evaluate(() => window.Velunda.ir('fila', { layout: 'kanban' }));
  assert.equal(await p.page.evaluate(() => window.Velunda.state.navegacao), nav + 1);
  await p.fechar();
});

test('delegation: precedence of the click rules', async () => {
  const views = VIEWS + `
    Velunda.views.inicio.render = () => '<div class="vl-page">' +
      '<button id="b1" data-act="marca" data-id="x1"><i id="ic" class="ph ph-star"></i><span id="sp">ok</span></button>' +
      '<div id="d1" data-act="marca" data-id="div">div</div>' +
      '<button id="b2" data-act="marca" data-go="meus">go</button>' +
      '<button id="b3" data-act="marca" data-open="PED-7">open</button>' +
      '<a id="a1" href="https://example.org/x">fora</a>' +
      '<a id="a2" href="#/fila" data-act="marca" data-id="a">act</a>' +
      '<button id="b4" data-go="fila" data-aba="triagem" data-cam="suporte">fila</button>' +
      '<button id="b5" data-link="https://svc.test/doc"><i id="ic5" class="ph ph-link"></i></button>' +
      '<form id="f1" data-submit="envia"><input id="fi" name="n" value="v"><button id="fs">s</button></form>' +
      '<input id="in1" data-input="digita"><select id="se1" data-change="muda"><option>a</option><option>b</option></select>' +
      '</div>';
    Velunda.views.inicio.acoes = {
      marca: (c) => { window.__log.push(['marca', c.id, c.el.id]); },
      envia: (c) => { window.__log.push(['envia', c.el.id]); },
      digita: (c) => { window.__log.push(['digita', c.el.value]); },
      muda: (c) => { window.__log.push(['muda', c.el.value]); },
    };
  `;
  const p = await A.abrir(h, { servico: servicoPadrao(), views });
  await A.esperar(p, () => !!document.querySelector('#b1'));
  const clicar = async (sel) => {
    await p.page.evaluate(() => { window.__log.length = 0; });
    await p.page.click(sel);
    await A.assentar(p);
    return p.page.evaluate(() => ({ log: window.__log.slice(), hash: location.hash, rota: window.Velunda.state.rota }));
  };
  const casos = [
    ['#ic', (r) => assert.deepEqual(r.log, [['marca', 'x1', 'b1']]), 'icon inside a button runs its action'],
    ['#sp', (r) => assert.deepEqual(r.log, [['marca', 'x1', 'b1']]), 'text inside a button runs its action'],
    ['#d1', (r) => assert.deepEqual(r.log, []), 'a div with data-act does nothing'],
    ['#a2', (r) => { assert.deepEqual(r.log, [['marca', 'a', 'a2']]); assert.notEqual(r.hash, '#/fila'); }, 'data-act on a link cancels its navigation'],
  ];
  for (const [sel, verificar, nome] of casos) {
    const r = await clicar(sel);
    verificar(r, nome);
  }

  // data-go wins over data-act
  let r = await clicar('#b2');
  assert.deepEqual(r.log, []);
  await A.esperar(p, () => location.hash === '#/meus');
  await p.page.evaluate(() => history.back());
  await A.esperar(p, () => !!document.querySelector('#b3'));
  // data-open wins over data-act
  r = await clicar('#b3');
  assert.deepEqual(r.log, []);
  await A.esperar(p, () => location.hash === '#/p/PED-7');
  await p.page.evaluate(() => history.back());
  await A.esperar(p, () => !!document.querySelector('#b4'));
  // data-go with data-aba and data-cam
  await clicar('#b4');
  await A.esperar(p, () => location.hash === '#/fila?aba=triagem&caminho=suporte');
  await p.page.evaluate(() => history.back());
  await A.esperar(p, () => !!document.querySelector('#a1'));
  // an external link opens in the system browser, the page stays
  await clicar('#a1');
  await clicar('#ic5');
  assert.deepEqual(p.chamadasDe('abrir_link').map((c) => c.args.url), ['https://example.org/x', 'https://svc.test/doc']);
  assert.match(await p.page.evaluate(() => location.href), /index\.html#\/inicio$|index\.html$/);
  // submit, input and change
  r = await clicar('#fs');
  assert.deepEqual(r.log, [['envia', 'f1']]);
  await p.page.evaluate(() => { window.__log.length = 0; });
  await p.page.fill('#in1', 'ab');
  await p.page.selectOption('#se1', 'b');
  assert.deepEqual(await p.page.evaluate(() => window.__log), [['digita', 'ab'], ['muda', 'b']]);
  // an unknown action is a console warning
  await p.page.evaluate(() => window.Velunda.executar('ninguem', null, null));
  assert.ok(p.consola.some((m) => m.tipo === 'warning' && m.texto.includes('[velunda] ação sem dono: ninguem')));
  // drops are refused
  const cancelado = await p.page.evaluate(() => {
    const e = new DragEvent('drop', { bubbles: true, cancelable: true, dataTransfer: new DataTransfer() });
    document.getElementById('view').dispatchEvent(e);
    return [e.defaultPrevented, e.dataTransfer.dropEffect];
  });
  assert.deepEqual(cancelado, [true, 'none']);
  // A drag that starts on an element the page marked draggable is the page's to
  // handle; a file dragged in from outside stays refused even in the middle of it.
  const arrastes = await p.page.evaluate(() => {
    const view = document.getElementById('view');
    const alca = document.createElement('span');
    alca.setAttribute('draggable', 'true');
    view.appendChild(alca);
    const solto = document.createElement('span');
    view.appendChild(solto);
    const enviar = (alvo, tipo, dt) => {
      const e = new DragEvent(tipo, { bubbles: true, cancelable: true, dataTransfer: dt });
      alvo.dispatchEvent(e);
      return tipo + ':' + e.defaultPrevented + ':' + e.dataTransfer.dropEffect;
    };
    const comArquivo = () => {
      const dt = new DataTransfer();
      dt.items.add(new File(['conteúdo'], 'nota.txt', { type: 'text/plain' }));
      return dt;
    };
    const r = [];
    // started on an element without the mark: refused
    r.push(enviar(solto, 'dragstart', new DataTransfer()), enviar(view, 'dragover', new DataTransfer()));
    const interno = new DataTransfer();
    interno.setData('application/x-teste', 'x');
    r.push(enviar(alca, 'dragstart', interno), enviar(view, 'dragover', interno));
    r.push(enviar(view, 'dragover', comArquivo()), enviar(view, 'drop', comArquivo()));
    r.push(enviar(alca, 'dragend', interno), enviar(view, 'dragover', interno));
    return r;
  });
  assert.deepEqual(arrastes, [
    'dragstart:false:none', 'dragover:true:none',
    'dragstart:false:none', 'dragover:false:none',
    'dragover:true:none', 'drop:true:none',
    'dragend:false:none', 'dragover:true:none',
  ]);
  assert.deepEqual(p.erros, []);
  await p.fechar();
});

test('chrome-only state changes leave a half-typed field alone; a rewrite keeps focus and selection', async () => {
  const p = await A.abrir(h, { servico: servicoPadrao(), views: VIEWS });
  await A.esperar(p, () => !!document.querySelector('#campo'));
  await p.page.click('#campo');
  await p.page.keyboard.type('meio digitado');
  await p.page.evaluate(() => {
    const c = document.getElementById('campo');
    c.__marca = true;
    c.setSelectionRange(2, 6, 'backward');
  });
  const patches = [{ contadores: { meus: 9 } }, { menu: 'ws' }, { menu: null }, { sidebar: false }, { tema: 'dark' }, { me: null }, { app: { debug: false } }];
  for (const patch of patches) {
    await p.page.evaluate(() => window.__comecarMutacoes('#view'));
    await p.page.evaluate((pt) => window.Velunda.setState(pt), patch);
    const r = await p.page.evaluate(() => {
      const c = document.getElementById('campo');
      return { mesmo: c.__marca === true, valor: c.value, foco: document.activeElement === c, sel: [c.selectionStart, c.selectionEnd, c.selectionDirection], mut: window.__mutacoes() };
    });
    assert.deepEqual(r, { mesmo: true, valor: 'meio digitado', foco: true, sel: [2, 6, 'backward'], mut: 0 }, JSON.stringify(patch));
  }

  // a full rewrite: a new element with the same id gets focus and selection back
  await p.page.evaluate(() => {
    const n = document.getElementById('nota');
    n.focus();
    window.__nota = n.value = 'texto longo'; // the view draws what the page holds
    n.setSelectionRange(3, 8);
    window.Velunda.render();
  });
  const r = await p.page.evaluate(() => {
    const n = document.getElementById('nota');
    return { novo: n.__marca === undefined, foco: document.activeElement === n, sel: [n.selectionStart, n.selectionEnd], campoNovo: !document.getElementById('campo').__marca };
  });
  assert.deepEqual(r, { novo: true, foco: true, sel: [3, 8], campoNovo: true });
  await p.fechar();
});

test('a throwing render shows the RENDER page and navigation keeps working; a throwing skeleton falls back', async () => {
  const views = VIEWS + `
    Velunda.views.fila.render = () => { throw new Error('quebrou'); };
    Velunda.views.meus.esqueleto = () => { throw new Error('sem esqueleto'); };
  `;
  const s = servicoPadrao();
  const segura = A.adiado();
  s.rota('GET /api/teste/meus', () => segura.promessa);
  const p = await A.abrir(h, { servico: s, views });
  await A.irPara(p, '#/fila');
  await A.esperarTexto(p, '#view', 'Esta tela teve um problema para aparecer.');
  assert.match(await A.htmlView(p), /data-recarregar/);
  await A.irPara(p, '#/meus');
  assert.match(await A.htmlView(p), /vl-esq/); // the kit's default skeleton
  segura.resolver({ versao: 'meus' });
  await A.esperarTexto(p, '#versao', 'meus');
  assert.ok(p.consola.some((m) => m.tipo === 'error' && m.texto.includes('quebrou')));
  await p.fechar();
});

test('actions: 401 shows no toast and goes to sign-in; 409 and throws show the message', async () => {
  const views = VIEWS + `
    Velunda.views.inicio.acoes = {
      conflito: () => VelundaApi.post('/api/pedidos/PED-7/aceitar', {}),
      conflitoSemMsg: () => VelundaApi.post('/api/teste/semmsg', {}),
      estoura: () => { throw new VelundaApi.Erro(0, 'X', 'Falhou na hora.'); },
      fora: () => VelundaApi.post('/api/teste/sessao', {}),
    };
  `;
  const s = servicoPadrao();
  s.rota('POST /api/pedidos/PED-7/aceitar', () => A.falha(409, 'CONFLITO', 'Esse pedido já foi aceito.'));
  s.rota('POST /api/teste/semmsg', () => A.resposta(409, { success: false }));
  s.rota('POST /api/teste/sessao', () => A.falha(401, 'SESSAO', 'Sessão expirada'));
  const p = await A.abrir(h, { servico: s, views });
  const casos = [
    ['conflito', 'Esse pedido já foi aceito.'],
    ['conflitoSemMsg', 'Alguém mudou isso agora há pouco. Atualize e tente de novo.'],
    ['estoura', 'Falhou na hora.'],
  ];
  for (const [acao, msg] of casos) {
    await p.page.evaluate((a) => { window.Velunda.executar(a, null, null); }, acao);
    await A.esperarTexto(p, '#toastRegion', msg);
  }
  await p.page.clock.runFor(5000); // the last toast goes away
  assert.equal(await A.toast(p), '');
  await p.page.evaluate(() => { window.Velunda.executar('fora', null, null); });
  await A.esperarFase(p, 'login');
  await A.assentar(p);
  assert.equal(await A.toast(p), '');
  const s2 = await p.page.evaluate(() => ({ aviso: window.Velunda.state.login.aviso, dados: window.Velunda.state.dados, me: window.Velunda.state.me, inert: document.getElementById('app').hasAttribute('inert'), login: !document.getElementById('login').hidden }));
  assert.deepEqual(s2, { aviso: 'Sua sessão terminou. Entre de novo.', dados: null, me: null, inert: true, login: true });
  await p.fechar();
});

test('routes without a view, views without a loader, and the global actions', async () => {
  const views = VIEWS + `
    Velunda.views.fila = { titulo: 'Fila', render: (d) => '<p id="versao">sem carregar ' + JSON.stringify(d) + '</p>' };
    Velunda.views.inicio.render = () => '<div class="vl-page" id="versao">inicio' +
      '<button id="cat" data-act="novo" data-tipo="acesso">cat</button><button id="cir" data-act="abrir-cirrano">c</button></div>';
  `;
  const p = await A.abrir(h, { servico: servicoPadrao(), views });
  await A.esperarTexto(p, '#versao', 'inicio');
  await p.page.click('#cat');
  await p.page.click('#cir');
  await A.assentar(p);
  assert.deepEqual(await p.page.evaluate(() => window.__log), [['novo', { tipo: 'acesso' }]]);
  assert.deepEqual(p.chamadasDe('abrir_link').map((c) => c.args), [{ url: 'https://cirrano.test/' }]);

  await p.page.evaluate(() => { delete window.Velunda.views.painel; });
  await A.irPara(p, '#/painel'); // no view registered for this route
  assert.match(await A.htmlView(p), /Esta tela ainda não está disponível\./);
  assert.equal(await p.page.title(), 'Painel · Velunda');
  await A.irPara(p, '#/fila'); // a view without carregar: empty data at once, no skeleton
  assert.equal(await p.page.textContent('#versao'), 'sem carregar {}');
  assert.equal(await p.page.title(), 'Fila · Velunda');
  assert.equal(await p.page.getAttribute('#app', 'data-ci-page'), 'fila');
  await A.irPara(p, '#/p/PED-7');
  assert.equal(await p.page.getAttribute('#app', 'data-ci-page'), 'task');
  assert.deepEqual(p.erros, []);
  await p.fechar();
});

test('theme and navigation column at start-up, and their switches', async () => {
  const casos = [
    [{ armazenamento: { 'velunda:tema': 'light', 'velunda:sidebar': '0' }, esquema: 'dark' }, 'light', false],
    [{ esquema: 'light' }, 'light', true],
    [{ esquema: 'dark', armazenamento: { 'velunda:tema': 'roxo', 'velunda:sidebar': 'x' } }, 'dark', true],
    [{ esquema: 'light', armazenamentoQuebrado: true }, 'light', true],
  ];
  for (const [pagina, tema, sidebar] of casos) {
    const p = await A.abrir(h, { servico: servicoPadrao(), views: VIEWS, pagina });
    const r = await p.page.evaluate(() => [document.documentElement.getAttribute('data-theme'), window.Velunda.state.tema, window.Velunda.state.sidebar]);
    assert.deepEqual(r, [tema, tema, sidebar], JSON.stringify(pagina));
    if (!pagina.armazenamentoQuebrado) {
      await p.page.click('#themeBtn');
      await p.page.click('#sbToggle');
      const outro = tema === 'dark' ? 'light' : 'dark';
      const d = await p.page.evaluate(() => [document.documentElement.getAttribute('data-theme'), localStorage.getItem('velunda:tema'),
        window.Velunda.state.sidebar, localStorage.getItem('velunda:sidebar')]);
      assert.deepEqual(d, [outro, outro, !sidebar, sidebar ? '0' : '1']);
    }
    assert.deepEqual(p.erros, []);
    await p.fechar();
  }
});
