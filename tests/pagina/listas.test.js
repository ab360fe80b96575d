'use strict';
// "Meus pedidos", "Pedidos do setor" and "Aprovações" against a scripted
// request service: tabs and their fallbacks, the shared cache key, groups in
// flow order, notes, empty states, approval cards and decisions.
const test = require('node:test');
const assert = require('node:assert/strict');
const { usarHarness } = require('./harness');
const A = require('./core-apoio');
const F = require('./pedidos-apoio');

const h = usarHarness();

function abrirPagina(op) {
  return A.abrir(h, Object.assign({ pagina: { relogio: A.T0 - 60000 } }, op));
}

const texto = (p, sel) => p.page.evaluate((s) => {
  const e = document.querySelector(s);
  return e ? e.textContent.replace(/\s+/g, ' ').trim() : null;
}, sel);

test('lists: the tab in the route, its fallbacks, and one cached page per tab', async () => {
  const s = new A.Servico();
  s.rota('GET /api/pedidos', (q) => ({ itens: [F.item('PED-1', 'triagem', { titulo: q.escopo + ':' + q.aba })], total: 1 }));
  const p = await abrirPagina({ servico: s, authStatus: { logado: true, me: A.me(A.PESSOA_A, { gestorDe: [{ id: 's1', nome: 'Financeiro' }] }) } });
  const casos = [
    { hash: '#/meus', aba: 'abertos', escopo: 'meus', abas: ['Abertos', 'Resolvidos', 'Todos'] },
    { hash: '#/meus?aba=xyz', aba: 'abertos', escopo: 'meus', novo: false },
    { hash: '#/meus?aba=abertos', aba: 'abertos', escopo: 'meus', novo: false },
    { hash: '#/meus?aba=resolvidos', aba: 'resolvidos', escopo: 'meus' },
    { hash: '#/meus?aba=todos', aba: 'todos', escopo: 'meus' },
    { hash: '#/setor?aba=resolvidos', aba: 'abertos', escopo: 'setor', abas: ['Abertos', 'Todos'] },
    { hash: '#/setor', aba: 'abertos', escopo: 'setor', novo: false },
    { hash: '#/setor?aba=todos', aba: 'todos', escopo: 'setor' },
  ];
  for (const c of casos) {
    const antes = s.vistas('GET /api/pedidos').length;
    await A.irPara(p, c.hash);
    await A.esperarTexto(p, '#view .vl-linha', c.escopo + ':' + c.aba);
    const r = await p.page.evaluate(() => ({
      abas: [...document.querySelectorAll('#view [data-aba]')].map((b) => [b.textContent, b.getAttribute('aria-pressed')]),
    }));
    const pressionada = r.abas.filter((x) => x[1] === 'true').map((x) => x[0]);
    assert.equal(pressionada.length, 1, c.hash);
    assert.equal(pressionada[0].toLowerCase(), c.aba, c.hash);
    if (c.abas) assert.deepEqual(r.abas.map((x) => x[0]), c.abas, c.hash);
    const chamadas = s.vistas('GET /api/pedidos');
    if (c.novo === false) {
      assert.equal(chamadas.length, antes, c.hash + ' shares the cached page of its tab');
    } else {
      assert.equal(chamadas.length, antes + 1, c.hash);
      const q = new URL(chamadas[chamadas.length - 1].split(' ')[1], 'http://x').searchParams;
      assert.deepEqual([q.get('escopo'), q.get('aba'), q.get('pageSize')], [c.escopo, c.aba, '200'], c.hash);
    }
  }
  // A click on a tab changes the route's parameter, without a new history entry.
  const n = await p.page.evaluate(() => history.length);
  await p.page.click('#view [data-aba="abertos"]');
  await A.esperar(p, () => location.hash === '#/setor?aba=abertos');
  assert.equal(await p.page.evaluate(() => history.length), n);
  await p.fechar();
});

test('lists: groups in flow order, labels for each list, counts, notes and rows that open', async () => {
  const s = new A.Servico();
  const ana = F.pessoa('p1', 'Ana Souza', 'Financeiro');
  const itens = [
    F.item('PED-8', 'cancelado'),
    F.item('PED-3', 'triagem'),
    F.item('PED-7', 'encerrado'),
    F.item('PED-2', 'aprovacao'),
    F.item('PED-4', 'fila', { posicao: 3 }),
    F.item('PED-9', 'desconhecido'),
    F.item('PED-1', 'aguardando', { solicitante: ana }),
    F.item('PED-5', 'atendimento', { responsavel: F.pessoa('p9', 'Gustavo Pires', 'Tecnologia') }),
    F.item('PED-6', 'resolvido'),
    F.item('PED-10', 'triagem'),
  ];
  s.rota('GET /api/pedidos', (q) => {
    // The requester reads "Aguardando você"; the manager the plain label.
    const lista = itens.map((i) => (i.status === 'aguardando' && q.escopo === 'meus' ? Object.assign({}, i, { statusRotulo: 'Aguardando você' }) : i));
    return { itens: lista, total: 250 };
  });
  const me = A.me(A.PESSOA_A, { gestorDe: [{ id: 's1', nome: 'Financeiro' }] });
  const p = await abrirPagina({ servico: s, authStatus: { logado: true, me } });
  for (const lista of ['meus', 'setor']) {
    await A.irPara(p, '#/' + lista);
    await A.esperar(p, () => !!document.querySelector('#view .vl-group-head'));
    const r = await p.page.evaluate(() => ({
      grupos: [...document.querySelectorAll('#view .vl-group-head')].map((g) => [
        g.querySelector('.vl-group-rot').textContent, g.querySelector('.vl-group-n').textContent, g.querySelector('.vl-lista-dica').textContent,
        g.querySelector('.vl-group-dot').style.background]),
      linhas: [...document.querySelectorAll('#view [data-row]')].map((l) => l.getAttribute('data-row')),
      info: [...document.querySelectorAll('#view .vl-linha-info')].map((l) => l.textContent),
      conta: document.querySelector('#view .vl-toolbar-n').textContent,
      topo: (document.querySelector('.ci-top-count') || {}).textContent,
      nota: (document.querySelector('#view .vl-lista-nota') || {}).textContent || null,
    }));
    assert.deepEqual(r.grupos, [
      [lista === 'meus' ? 'Aguardando você' : 'Aguardando solicitante', '1', 'prazo pausado', 'var(--status-in-review)'],
      ['Em aprovação', '1', 'gestor do setor', 'var(--status-backlog)'],
      ['Em triagem', '2', 'o prazo começa', 'var(--status-backlog)'],
      ['Na fila', '1', 'posição visível', 'var(--status-todo)'],
      ['Em atendimento', '1', 'responsável visível', 'var(--status-in-progress)'],
      ['Resolvido', '1', 'fecha em 5 dias', 'var(--status-done)'],
      ['Encerrado', '1', 'pode reabrir', 'var(--status-done)'],
      ['Cancelado', '1', 'com motivo', 'var(--status-canceled)'],
    ], lista);
    // In the order received inside a group; an unknown status is left out.
    assert.deepEqual(r.linhas, ['PED-1', 'PED-2', 'PED-3', 'PED-10', 'PED-4', 'PED-5', 'PED-6', 'PED-7', 'PED-8'], lista);
    assert.equal(r.info[0], lista === 'meus' ? 'aguardando você' : 'aguardando Ana', lista);
    assert.equal(r.info[4], '3º na fila');
    assert.equal(r.info[5], 'com Gustavo');
    assert.equal(r.conta, '250 pedidos', 'the service total, not the rows received');
    assert.equal(r.topo, '250');
    assert.equal(r.nota, lista === 'setor' ? 'Como gestor do Financeiro, você vê os pedidos de todo o setor. Cada pessoa vê só os próprios.' : null);
  }

  // A row opens its request.
  await p.page.click('#view [data-open="PED-4"]');
  await A.esperar(p, () => location.hash === '#/p/PED-4');

  // Notes and counts, as a table: who reads, which list, the build, the total.
  const casos = [
    { nome: 'team member, debug build', me: A.me(A.PESSOA_A, { papel: 'atendente' }), debug: true, lista: 'meus', total: 1,
      nota: 'Pedidos que você mesmo abriu. Troque a visão em Ver como para enxergar a Velunda como quem pede.', conta: '1 pedido' },
    { nome: 'team member, release build', me: A.me(A.PESSOA_A, { papel: 'admin' }), debug: false, lista: 'meus', total: 2,
      nota: 'Pedidos que você mesmo abriu.', conta: '2 pedidos' },
    { nome: 'manager without a sector name', me: A.me(Object.assign({}, A.PESSOA_A, { setorNome: '' }), { gestorDe: [{ id: 's1' }] }), debug: false, lista: 'setor', total: 0,
      nota: 'Como gestor do setor, você vê os pedidos de todo o setor. Cada pessoa vê só os próprios.', conta: '0 pedidos' },
  ];
  for (const c of casos) {
    s.rota('GET /api/pedidos', () => ({ itens: c.total ? [F.item('PED-1', 'fila')] : [], total: c.total }));
    await p.page.evaluate(([m, d]) => {
      window.Velunda.trocarSessao('ver-como');
      window.Velunda.state.me = m;
      window.Velunda.state.app = Object.assign({}, window.Velunda.state.app, { debug: d });
    }, [c.me, c.debug]);
    await p.page.evaluate((hh) => { location.hash = hh; window.Velunda.navegar(); }, '#/' + c.lista + '?aba=todos');
    await A.esperar(p, () => !!document.querySelector('#view .vl-lista:not([aria-busy])'));
    assert.equal(await texto(p, '#view .vl-lista-nota'), c.nota, c.nome);
    assert.equal(await texto(p, '#view .vl-toolbar-n'), c.conta, c.nome);
    if (!c.total) assert.equal(await texto(p, '#view .vl-vazio'), 'Nenhum pedido aqui.', c.nome);
    if (c.debug) assert.equal(await texto(p, '#view .vl-lista-nota b'), 'Ver como');
  }
  await p.fechar();
});

test('lists: the skeleton shows the real tabs while the first answer is on its way', async () => {
  const s = new A.Servico();
  const vem = A.adiado();
  s.rota('GET /api/pedidos', () => vem.promessa);
  const p = await abrirPagina({ servico: s, hash: '#/meus?aba=todos' });
  await A.esperar(p, () => !!document.querySelector('#view [aria-busy="true"] [data-aba]'));
  const r = await p.page.evaluate(() => ({
    abas: [...document.querySelectorAll('#view [data-aba]')].map((b) => b.getAttribute('data-aba') + ':' + b.getAttribute('aria-pressed')),
    linhas: document.querySelectorAll('#view .vl-esq-linha').length,
    conta: !!document.querySelector('#view .vl-toolbar-n .vl-esq'),
  }));
  assert.deepEqual(r, { abas: ['abertos:false', 'resolvidos:false', 'todos:true'], linhas: 6, conta: true });
  // Already clickable.
  await p.page.click('#view [data-aba="resolvidos"]');
  await A.esperar(p, () => location.hash === '#/meus?aba=resolvidos');
  vem.resolver({ itens: [], total: 0 });
  await p.fechar();
});

// ---------------------------------------------------------------- approvals

function servicoAprovacoes(itens, cat) {
  const s = new A.Servico();
  s.rota('GET /api/pedidos', (q) => (q.escopo === 'aprovacoes' ? { itens: itens(), total: itens().length } : { itens: [], total: 0 }));
  s.rota('GET /api/catalogo', () => (cat === undefined ? F.catalogo() : cat));
  return s;
}

test('approvals: the introduction names the types that pass through the manager', async () => {
  const dois = F.catalogo();
  const tres = F.catalogo({ tipos: [...dois.tipos, Object.assign({}, dois.tipos[0], { slug: 'x', nome: 'Novo software' })] });
  const nenhum = F.catalogo({ tipos: [dois.tipos[1]] });
  const fim = ' pelo gestor antes da fila. O prazo começa depois da aprovação; negar cancela o pedido com motivo.';
  const casos = [
    { nome: 'two', cat: dois, intro: 'Acesso a sistema e Relatório ou dado passam' + fim },
    { nome: 'three', cat: tres, intro: 'Acesso a sistema, Relatório ou dado e Novo software passam' + fim },
    { nome: 'one', cat: F.catalogo({ tipos: [dois.tipos[0], dois.tipos[1]] }), intro: 'Acesso a sistema passa' + fim },
    { nome: 'none', cat: nenhum, intro: 'Alguns tipos de pedido passam' + fim },
    { nome: 'the catalogue fails', cat: A.falha(503, 'X', 'fora'), intro: 'Alguns tipos de pedido passam' + fim },
  ];
  const s = servicoAprovacoes(() => []);
  const p = await abrirPagina({ servico: s, authStatus: { logado: true, me: A.me(A.PESSOA_A, { papel: 'gestor', gestorDe: [{ id: 's1' }] }) } });
  for (const c of casos) {
    s.rota('GET /api/catalogo', () => c.cat);
    await p.page.evaluate(() => {
      window.Velunda.trocarSessao('ver-como');
      location.hash = '#/aprovacoes';
      window.Velunda.navegar();
    });
    await A.esperar(p, () => !!document.querySelector('#view .vl-aprov-intro'));
    assert.equal(await texto(p, '#view .vl-aprov-intro'), c.intro, c.nome);
    assert.equal(await texto(p, '#view .vl-aprov-h'), 'Esperando o gestor do setor');
    assert.equal(await texto(p, '#view .vl-aprov-n'), '0 pendentes');
    assert.equal(await texto(p, '#view .vl-vazio'), 'Nada esperando aprovação.');
  }
  await p.fechar();
});

test('approvals: cards, their pills and buttons, approving and denying', async () => {
  const rafael = F.pessoa('p2', 'Rafael Nunes', 'Financeiro');
  let itens = [
    F.item('PED-21', 'aprovacao', { solicitante: rafael, tipo: { nome: 'Acesso a sistema', icone: 'ph-key' }, caminho: { nomeCompleto: 'Sistemas internos › ERP' },
      descricaoResumo: 'Primeira linha\nsegunda linha', prazos: { resolucaoMin: 960 }, acoes: ['aprovar', 'negar'] }),
    F.item('PED-22', 'aprovacao', { tipo: { nome: 'Novo software', icone: 'não' }, prazos: { resolucaoMin: 90 }, acoes: ['aprovar'] }),
    F.item('PED-23', 'aprovacao', { solicitante: F.pessoa('p3', 'Sem Setor'), tipo: null, caminho: null, prazos: {} }),
  ];
  delete itens[2].acoes;
  const s = servicoAprovacoes(() => itens);
  const me = A.me(A.PESSOA_A, { papel: 'gestor', gestorDe: [{ id: 's1' }], espacoAtual: { id: 'e2', nome: 'Serviços Gerais' },
    espacos: [{ id: 'e1', nome: 'TI', destino: 'cirrano' }, { id: 'e2', nome: 'Serviços Gerais', destino: 'interna' }] });
  const p = await abrirPagina({ servico: s, authStatus: { logado: true, me }, hash: '#/aprovacoes' });
  await A.esperar(p, () => document.querySelectorAll('#view .vl-aprov').length === 3);
  const cards = await p.page.evaluate(() => [...document.querySelectorAll('#view .vl-aprov')].map((c) => ({
    abre: c.querySelector('.vl-aprov-abrir').getAttribute('aria-label'),
    quem: c.querySelector('.vl-aprov-quem').textContent,
    resumo: c.querySelector('.vl-aprov-resumo') ? [c.querySelector('.vl-aprov-resumo').textContent, getComputedStyle(c.querySelector('.vl-aprov-resumo')).whiteSpace] : null,
    pills: [...c.querySelectorAll('.vl-pill')].map((x) => [x.textContent, x.querySelector('i') && x.querySelector('i').className]),
    botoes: [...c.querySelectorAll('.vl-aprov-pe button')].map((b) => b.textContent),
    altura: c.querySelector('.vl-aprov-linha').getBoundingClientRect().height,
  })));
  assert.deepEqual(cards[0].pills, [['Acesso a sistema', 'ph ph-key'], ['vai para Sistemas internos › ERP', 'ph ph-path'], ['prazo 16 h úteis após aprovar', 'ph ph-clock']]);
  assert.deepEqual(cards[0].resumo, ['Primeira linha\nsegunda linha', 'pre-line']);
  assert.equal(cards[0].quem, 'Rafael Nunes · Financeiro');
  assert.equal(cards[0].abre, 'Abrir pedido PED-21: Pedido PED-21');
  assert.deepEqual(cards[0].botoes, ['Detalhes', 'Negar', 'Aprovar']);
  assert.ok(cards[0].altura >= 56, String(cards[0].altura));
  assert.deepEqual(cards[1].pills.map((x) => x[0]), ['Novo software', 'vai para Suporte', 'prazo 1,5 h úteis após aprovar']);
  assert.equal(cards[1].pills[0][1], 'ph ph-file-text', 'an icon that is no icon falls back');
  assert.deepEqual(cards[1].botoes, ['Detalhes', 'Aprovar'], 'only what acoes lists');
  assert.deepEqual(cards[2].pills, [], 'no type, no path, no deadline: no pills');
  assert.deepEqual(cards[2].botoes, ['Detalhes', 'Negar', 'Aprovar'], 'no acoes at all: both');
  assert.equal(cards[2].quem, 'Sem Setor');
  assert.equal(cards[2].resumo, null);
  assert.equal(await texto(p, '#view .vl-aprov-n'), '3 pendentes');

  // Approve in a workspace with an internal queue: no tracker wording; the page reloads and the request leaves it.
  s.rota('POST /api/pedidos/PED-21/aprovacao', () => { itens = itens.slice(1); return { pedido: { numero: 'PED-21' } }; });
  s.limpar();
  await p.page.click('#view [data-act="aprovar"][data-id="PED-21"]');
  await A.esperarTexto(p, '#toastRegion', 'PED-21 aprovado');
  assert.equal(await texto(p, '#toastRegion .vl-toast-msg'), 'PED-21 aprovado');
  assert.deepEqual(p.servico.chamadas.find((c) => c.path === '/api/pedidos/PED-21/aprovacao').body, { decisao: 'aprovar' });
  await A.esperar(p, () => document.querySelectorAll('#view .vl-aprov').length === 2);
  await A.esperarChamadas(p, 'GET /api/nav/contadores', 1);

  // Deny with the requester's name in the dialog; an empty reason sends only the decision.
  s.rota('POST /api/pedidos/PED-23/aprovacao', () => { itens = itens.filter((i) => i.numero !== 'PED-23'); return {}; });
  await p.page.click('#view [data-act="negar"][data-id="PED-23"]');
  await A.esperar(p, () => !!document.querySelector('#actDlg[open]'));
  assert.equal(await texto(p, '#actDlgDesc'), 'O pedido é cancelado e Sem Setor recebe o motivo por e-mail. Dá para abrir de novo depois.');
  await p.page.click('#actDlg [type="submit"]');
  await A.esperarTexto(p, '#toastRegion', 'PED-23 negado. Quem pediu foi avisado.');
  assert.deepEqual(p.servico.chamadas.find((c) => c.path === '/api/pedidos/PED-23/aprovacao').body, { decisao: 'negar' });
  await A.esperar(p, () => document.querySelectorAll('#view .vl-aprov').length === 1);
  await p.fechar();
});
