'use strict';
// Support for the core's page tests: a scripted request service behind
// api_request, small views of the tests' own registered before start-up, and
// a paused page clock the tests move by hand.

const assert = require('node:assert/strict');

const T0 = Date.parse('2026-10-08T12:00:00-03:00');

const PESSOA_A = { id: 'p-ana', nome: 'Ana Souza', email: 'ana@velunda.dev', iniciais: 'AS', cor: '#3b82f6', setorNome: 'Financeiro' };
const PESSOA_B = { id: 'p-bruno', nome: 'Bruno Lima', email: 'bruno@velunda.dev', iniciais: 'BL', cor: '#16a34a', setorNome: 'Compras' };

function me(pessoa, extra) {
  return Object.assign({
    papel: 'solicitante', gestorDe: [], papelRotulo: 'Solicitante', pessoa,
    espacoAtual: { id: 'e1', nome: 'TI' }, espacos: [{ id: 'e1', nome: 'TI' }],
  }, extra || {});
}

function adiado() {
  let resolver;
  let rejeitar;
  const promessa = new Promise((res, rej) => { resolver = res; rejeitar = rej; });
  return { promessa, resolver, rejeitar };
}

// The request service as the page sees it through api_request. Routes are
// "METHOD /path" (path without query) → function (query, args) returning the
// data of a success envelope, or a `resposta(status, body)`; a route may also
// return a promise, so a test can hold an answer back.
class Servico {
  constructor(rotas) {
    this.rotas = Object.assign({}, rotas || {});
    this.chamadas = [];
  }

  rota(chave, fn) { this.rotas[chave] = fn; }

  // Calls seen so far, as "METHOD /path?query".
  vistas(filtro) {
    const l = this.chamadas.map((c) => `${c.method} ${c.path}`);
    if (!filtro) return l;
    return l.filter((x) => (typeof filtro === 'string' ? x === filtro || x.startsWith(filtro + '?') : filtro.test(x)));
  }

  limpar() { this.chamadas.length = 0; }

  async responder(args) {
    this.chamadas.push(args);
    const url = new URL(args.path, 'http://x');
    const chave = `${args.method} ${url.pathname}`;
    const fn = this.rotas[chave];
    if (!fn) return { status: 404, body: { success: false, error: { code: 'NAO_ENCONTRADO', message: 'Não encontramos o que você procurou.' } } };
    const query = Object.fromEntries(url.searchParams);
    const r = await fn(query, args);
    if (r && r.__resposta) return { status: r.status, body: r.body };
    return { status: 200, body: { success: true, data: r === undefined ? null : r } };
  }
}

function resposta(status, body) { return { __resposta: true, status, body }; }
function falha(status, code, message) {
  return resposta(status, { success: false, error: { code, message, requestId: 'req-1' } });
}

// Views of the tests, registered the moment the core publishes `Velunda`
// (before the view scripts and the start-up run). `codigo` is page-side
// source with `Velunda`, `VelundaApi`, `VelundaUI` and `vista` in scope.
const BASE_VIEWS = `
  const esc = (v) => VelundaUI.esc(v);
  window.__log = [];
  function lista(d) {
    return (d && Array.isArray(d.itens) ? d.itens : []).map((i) =>
      '<li class="item"><button type="button" class="abre" data-open="' + esc(i.numero) + '">' +
      '<span class="cod">' + esc(i.numero) + '</span> <span class="tit">' + esc(i.titulo) + '</span></button></li>').join('');
  }
  function vista(nome, extra) {
    Velunda.views[nome] = Object.assign({
      carregar: (params) => VelundaApi.get('/api/teste/' + nome, params),
      render: (d, s, params) => '<div class="vl-page" data-vista="' + nome + '">' +
        '<h1 id="titulo">' + nome + '</h1><p id="versao">' + esc(d && d.versao) + '</p>' +
        '<input id="campo" type="text" value=""><textarea id="nota">' + esc(window.__nota || '') + '</textarea>' +
        '<ul>' + lista(d) + '</ul></div>',
    }, extra || {});
  }
`;

function initViews(codigo) {
  return `(() => {
    let real;
    Object.defineProperty(window, 'Velunda', {
      configurable: true,
      get() { return real; },
      set(v) {
        real = v;
        try {
          (function (Velunda, VelundaApi, VelundaUI) { ${BASE_VIEWS}\n${codigo || ''} })(v, window.VelundaApi, window.VelundaUI);
        } catch (e) { console.error('views de teste:', e && e.stack || e); }
      },
    });
  })();`;
}

// Counts every DOM mutation under #view (and the chrome) from `comecar` on.
const OBSERVADOR = `(() => {
  window.__mut = { n: 0, obs: null };
  window.__comecarMutacoes = (sel) => {
    if (window.__mut.obs) window.__mut.obs.disconnect();
    window.__mut.n = 0;
    const o = new MutationObserver((l) => { window.__mut.n += l.length; });
    o.observe(document.querySelector(sel || '#view'), { subtree: true, childList: true, attributes: true, characterData: true });
    window.__mut.obs = o;
  };
  window.__mutacoes = () => { if (window.__mut.obs) window.__mut.n += window.__mut.obs.takeRecords().length; return window.__mut.n; };
})();`;

// Opens index.html signed in (unless `authStatus` says otherwise) with the
// clock paused at T0. Options: servico, views (page source), authStatus,
// respostas (more host commands), hash (initial address), appInfo, pagina
// (more options of the harness: armazenamento, esquema, ...).
async function abrir(h, op = {}) {
  const servico = op.servico || new Servico();
  const respostas = Object.assign({
    app_info: op.appInfo || { debug: false, api: 'https://svc.test', cirrano: 'https://cirrano.test' },
    auth_status: op.authStatus || { logado: true, me: me(PESSOA_A) },
    auth_sair: {},
    abrir_link: {},
    atualizacao_status: { estado: 'nenhuma' },
    api_request: (args) => servico.responder(args),
  }, op.respostas || {});
  if (!servico.rotas['GET /api/nav/contadores']) servico.rota('GET /api/nav/contadores', () => ({ meus: 2, aprovacoes: 0, notificacoesNaoLidas: 0 }));
  // The clock flows from install until paused at T0: a minute of room for a slow machine.
  const p = await h.pagina(Object.assign({ url: null, respostas, relogio: T0 - 60000 }, op.pagina || {}));
  await p.page.addInitScript(initViews(op.views));
  await p.page.addInitScript(OBSERVADOR);
  await p.page.clock.pauseAt(T0);
  await p.page.goto(h.origem + '/index.html' + (op.hash || ''), { waitUntil: 'load' });
  p.servico = servico;
  if (op.esperarFase !== false) await esperarFase(p, op.fase || 'app');
  return p;
}

// Polls from Node: the page's own timers and animation frames are under the
// paused clock, so Playwright's in-page polling would stall. The bound is
// generous: it is only reached when the test fails, and a machine running
// many browsers at once can take several seconds to start a page.
async function esperar(p, fn, arg, ms = 15000) {
  const ate = Date.now() + ms;
  for (;;) {
    const v = await p.page.evaluate(fn, arg);
    if (v) return v;
    if (Date.now() > ate) assert.fail(`esperar: ${fn.toString().slice(0, 160)} ${JSON.stringify(arg)}`);
    await new Promise((r) => setTimeout(r, 10));
  }
}

async function esperarFase(p, fase) {
  await esperar(p, (f) => !!window.Velunda && window.Velunda.state.fase === f, fase);
}

// Lets the page's promise callbacks run (bridge answers come from Node).
async function assentar(p, vezes = 3) {
  for (let i = 0; i < vezes; i++) {
    await p.page.evaluate(() => new Promise((r) => queueMicrotask(r)));
    await new Promise((r) => setImmediate(r));
  }
  await p.page.evaluate(() => 0);
}

// Waits until the service has seen `n` calls matching `filtro`.
async function esperarChamadas(p, filtro, n) {
  const ate = Date.now() + 5000;
  while (p.servico.vistas(filtro).length < n) {
    if (Date.now() > ate) assert.fail(`esperava ${n} chamadas ${filtro}, vi: ${JSON.stringify(p.servico.vistas())}`);
    await new Promise((r) => setTimeout(r, 10));
  }
  await assentar(p);
}

async function esperarTexto(p, seletor, texto) {
  await esperar(p, ([s, t]) => {
    const e = document.querySelector(s);
    return !!e && e.textContent.includes(t);
  }, [seletor, texto]);
}

async function irPara(p, hash) {
  await p.page.evaluate((hh) => { location.hash = hh; }, hash);
  await esperar(p, (hh) => location.hash === hh && window.Velunda.montarHash(window.Velunda.state.rota.nome, window.Velunda.state.rota.params) !== null, hash);
  await assentar(p);
}

const estado = (p) => p.page.evaluate(() => {
  const s = window.Velunda.state;
  return { fase: s.fase, rota: s.rota, dados: s.dados, carregando: s.carregando, erro: s.erro && { status: s.erro.status, code: s.erro.code, message: s.erro.message } };
});

const htmlView = (p) => p.page.evaluate(() => document.getElementById('view').innerHTML);
const toast = (p) => p.page.evaluate(() => document.getElementById('toastRegion').textContent.trim());


// Small views and a canned service shared by the cache and refresh tests.
const VIEWS_CACHE = `
  vista('inicio');
  vista('meus');
  vista('pedido', { carregar: (p) => VelundaApi.get('/api/pedidos/' + p.numero) });
`;

function servicoCache(versoes) {
  const s = new Servico();
  const v = versoes || {};
  const lista = { itens: [{ numero: 'PED-7', titulo: 'Notebook' }, { numero: 'PED-8', titulo: 'Monitor' }] };
  s.rota('GET /api/teste/inicio', () => Object.assign({ versao: v.inicio || 'inicio-1' }, lista));
  s.rota('GET /api/teste/meus', (q) => Object.assign({ versao: (v.meus || 'meus-1') + (q.aba ? ':' + q.aba : '') }, lista));
  s.rota('GET /api/pedidos/PED-7', () => ({ versao: 'PED-7' }));
  s.rota('GET /api/pedidos/PED-8', () => ({ versao: 'PED-8' }));
  for (const w of ['POST /api/ia/classificar', 'POST /api/notificacoes/n1/lida', 'POST /api/notificacoes/marcar-lidas',
    'POST /api/pedidos/PED-7/comentarios', 'POST /api/pedidos', 'POST /api/admin/tipos', 'POST /api/teste/acao']) {
    s.rota(w, () => ({ ok: true }));
  }
  s.rota('POST /api/teste/recusa', () => falha(422, 'INVALIDO', 'Não pode.'));
  return s;
}

module.exports = {
  VIEWS_CACHE, servicoCache,
  T0, PESSOA_A, PESSOA_B, me, adiado, Servico, resposta, falha, abrir, esperar, esperarFase, assentar,
  esperarChamadas, esperarTexto, irPara, estado, htmlView, toast,
};
