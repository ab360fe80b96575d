'use strict';
// The queue console against a scripted service: tabs and layouts from the
// route, the text filter and its counts, route filters round-tripping through
// the address and the service, groups, board, the triage tab's buttons and
// cards, and the triage operations in their console form.
const test = require('node:test');
const assert = require('node:assert/strict');
const { usarHarness } = require('./harness');
const {
  PESSOA_A, me, Servico, falha, abrir, esperar, esperarChamadas, assentar, irPara, toast,
} = require('./core-apoio');

const h = usarHarness();

const TODAS = ['aceitar', 'redirecionar', 'prioridade', 'mesclar', 'pedir_info', 'recusar', 'aplicar_ia'];
const SUP = { slug: 'suporte', nome: 'Suporte', nomeCompleto: 'Suporte', cor: '#2563eb', timeKey: 'SUP' };
const NET = { slug: 'redes', nome: 'Redes', nomeCompleto: 'Infra › Redes', cor: '#16a34a', timeKey: 'NET' };
const VELHO = { slug: 'velho', nome: 'Velho', nomeCompleto: 'Velho', cor: '#888888', timeKey: 'OLD' };

function item(n, status, extra) {
  return Object.assign({
    numero: 'PED-' + n, titulo: 'Pedido ' + n, status, nivel: 'P3', confidencial: false,
    caminho: SUP, solicitante: { id: 's' + n, nome: 'Ana Souza', setor: 'Financeiro' }, responsavel: null,
    tipo: { slug: 'equipamento', nome: 'Equipamento', icone: 'ph-desktop' }, labels: [], vinculo: null,
    sla: { texto: '40% do prazo', estourado: false, consumo: 0.4 }, idadeTexto: 'há 2 h',
    score: { total: 100 - n, prioridade: 30, prazo: 10, idade: 5, bonus: 0, ajuste: 0 }, acoes: [],
  }, extra || {});
}

const ITENS = [
  item(1, 'triagem', { titulo: 'Notebook não liga', solicitante: { nome: 'João Pereira', setor: 'Compras' }, acoes: TODAS, vinculo: { code: 'SUP-9', time: { key: 'SUP' } } }),
  item(2, 'fila', { titulo: 'Acesso ao ERP', caminho: NET, labels: ['Urgente', 'vip'] }),
  item(3, 'atendimento', { titulo: 'Impressora', responsavel: { nome: 'Carla Dias', iniciais: 'CD' }, sla: { texto: 'estourou há 1 h', estourado: true } }),
  item(4, 'aguardando', { titulo: 'Monitor piscando', caminho: VELHO, solicitante: { nome: 'Lia', setor: null } }),
  item(5, 'triagem', { titulo: 'Cadeira', acoes: ['redirecionar', 'recusar'], caminho: NET }),
  item(6, 'triagem', { titulo: 'Segredo', confidencial: true, acoes: ['aceitar', 'aplicar_ia'] }),
];

const FILAS = {
  total: 31,
  caminhos: [
    { caminho: { slug: 'suporte', nome: 'Suporte', nomeCompleto: 'Suporte', cor: '#2563eb', ativo: true }, time: { key: 'SUP' }, wip: { ativos: 4, limite: 8 }, ordemGerenciada: true },
    { caminho: { slug: 'redes', nome: 'Redes', nomeCompleto: 'Infra › Redes', cor: '#16a34a' }, time: { key: null }, wip: { ativos: 2, limite: null }, ordemGerenciada: false },
    { caminho: { slug: 'velho', nome: 'Velho', nomeCompleto: 'Velho', cor: '#888888', ativo: false }, time: { key: 'OLD' }, wip: { ativos: 1 } },
  ],
};
const ESPACO = {
  niveis: [{ nivel: 'P1', rotulo: 'Crítica', base: 100 }, { nivel: 'P2', rotulo: 'Alta', base: 60.5 }, { nivel: 'P3', rotulo: 'Média', base: 30 }, { nivel: 'P4', rotulo: 'Baixa', base: 10 }],
  labels: [{ nome: 'URGENTE', cor: '#dc2626' }], config: { sla: { alertaPct: 80 }, score: { bonusSolicitante: 2.5 } },
};
const SUGESTAO = {
  sugestaoId: 'sug-1', duplicata: { numero: 'PED-3', titulo: 'Impressora', p: 0.912 },
  cartao: {
    tipo: 'duplicata', eyebrow: 'Possível duplicata', confianca: 'alta', confiancaRotulo: 'confiança alta',
    texto: '91% parecido com PED-3 · Impressora (PED-3 · Impressora).',
    acoes: [{ id: 'mesclar', rotulo: 'Mesclar em PED-3', primaria: true, alvo: 'PED-3' }, { id: 'descartar', rotulo: 'Não é duplicata' }, { id: 'seguir', rotulo: 'x' }],
  },
};

function servicoFila(o = {}) {
  const s = new Servico();
  s.rota('GET /api/pedidos', (q) => (o.lista ? o.lista(q) : { itens: ITENS, total: ITENS.length }));
  s.rota('GET /api/filas', () => (o.filas === undefined ? FILAS : o.filas));
  s.rota('GET /api/espaco', () => (o.espaco === undefined ? ESPACO : o.espaco));
  s.rota('GET /api/setores', () => [{ id: 1, nome: 'Área Técnica' }, { id: 2, nome: 'Financeiro' }]);
  s.rota('GET /api/catalogo', () => ({ tipos: [{ slug: 'acesso', nome: 'Acesso' }] }));
  s.rota('GET /api/pedidos/PED-1/ia', () => SUGESTAO);
  s.rota('GET /api/pedidos/PED-6/ia', () => SUGESTAO);
  return s;
}

async function abrirFila(hash, o = {}) {
  const servico = o.servico || servicoFila();
  const p = await abrir(h, {
    servico, hash, authStatus: { logado: true, me: me(PESSOA_A, { papel: 'triador', espacoAtual: { id: 'e1', nome: 'TI' } }) },
  });
  await esperar(p, () => !!document.querySelector('.vl-fila:not([aria-busy])'));
  await assentar(p);
  return p;
}

const ver = (p) => p.page.evaluate(() => {
  const t = (s) => { const e = document.querySelector(s); return e ? e.textContent.replace(/\s+/g, ' ').trim() : null; };
  const f = document.querySelector('.vl-fila');
  return {
    aba: f.getAttribute('data-fila-aba'), layout: f.getAttribute('data-layout'),
    pressionadas: [...document.querySelectorAll('.vl-fila-barra [aria-pressed="true"]')].map((b) => b.textContent.trim()),
    n: t('.vl-fila-barra .vl-toolbar-n'), topo: t('.ci-top-count'),
    linhas: [...document.querySelectorAll('#view .vl-fila-linha')].map((l) => l.getAttribute('data-row')),
    vazio: t('#view .vl-vazio'), mais: t('.vl-fila-mais'),
    filtros: [...document.querySelectorAll('[data-act="filtrar"]')].map((b) => b.textContent.trim() + (b.getAttribute('data-on') === 'true' ? '*' : '')),
    limpar: !!document.querySelector('[data-act="limpar-filtros"]'),
  };
});

test('tabs and layouts from the route; any other value is the default', async () => {
  const servico = servicoFila();
  const p = await abrirFila('#/fila?aba=xyz&layout=grid', { servico });
  try {
    const casos = [
      ['#/fila?aba=xyz&layout=grid', 'unica', 'list', ['Fila única', 'Lista']],
      ['#/fila?aba=caminho', 'caminho', 'list', ['Por caminho', 'Lista']],
      ['#/fila?aba=triagem&layout=board', 'triagem', 'board', ['Triagem', 'Quadro']],
    ];
    for (const [hash, aba, layout, pressionadas] of casos) {
      await irPara(p, hash);
      await esperar(p, (a) => document.querySelector('.vl-fila') && document.querySelector('.vl-fila').getAttribute('data-fila-aba') === a, aba);
      const v = await ver(p);
      assert.deepEqual([v.aba, v.layout, v.pressionadas], [aba, layout, pressionadas], hash);
    }
    // the board whatever the tab, and no suggestion read for it
    assert.ok(await p.page.$('.vl-quadro'));
    assert.deepEqual(servico.vistas(/\/ia$/), []);
    // one answer for every tab and layout: switching never goes to the service
    assert.equal(servico.vistas('GET /api/pedidos').length, 1);
    // clicking a tab and a layout button changes the route
    await p.page.click('[data-layout="list"]');
    await esperar(p, () => location.hash === '#/fila?aba=triagem&layout=list');
    await p.page.click('[data-aba="unica"]');
    await esperar(p, () => location.hash === '#/fila?aba=unica&layout=list');
    assert.deepEqual(p.erros, []);
  } finally {
    await p.fechar();
  }
});

test('the tab bar counts what the tab shows: only the triage items on "Triagem", the four columns on the board', async () => {
  const p = await abrirFila('#/fila?aba=triagem');
  try {
    await esperar(p, () => document.querySelector('.vl-fila') && document.querySelector('.vl-fila').getAttribute('data-fila-aba') === 'triagem');
    assert.equal((await ver(p)).n, '3 pedidos');
    await p.page.fill('#filterInput', 'cadeira');
    assert.equal((await ver(p)).n, '1 pedido');
    await p.page.fill('#filterInput', '');
    await p.page.click('[data-aba="unica"]');
    await esperar(p, () => document.querySelector('.vl-fila').getAttribute('data-fila-aba') === 'unica');
    assert.equal((await ver(p)).n, '6 pedidos');
    await p.page.click('[data-layout="board"]');
    await esperar(p, () => !!document.querySelector('.vl-quadro'));
    assert.equal((await ver(p)).n, '6 pedidos');
    // the title's count stays the workspace's total
    assert.equal((await ver(p)).topo, '31');
    assert.deepEqual(p.erros, []);
  } finally {
    await p.fechar();
  }
});

test('text filter: accents, case, code, sector, requester and assignee; counts and empty texts', async () => {
  const p = await abrirFila('#/fila');
  try {
    const casos = [
      ['', ['PED-1', 'PED-2', 'PED-3', 'PED-4', 'PED-5', 'PED-6'], '6 pedidos'],
      ['joao', ['PED-1'], '1 pedido'],
      ['  JOÃO ', ['PED-1'], '1 pedido'],
      ['ped-3', ['PED-3'], '1 pedido'],
      ['compras', ['PED-1'], '1 pedido'],
      ['carla', ['PED-3'], '1 pedido'],
      ['erp', ['PED-2'], '1 pedido'],
      ['ana souza', ['PED-2', 'PED-3', 'PED-5', 'PED-6'], '4 pedidos'],
      ['nada disso', [], '0 pedidos', 'Nenhum pedido com esses filtros.'],
    ];
    for (const [q, linhas, n, vazio] of casos) {
      await p.page.fill('#filterInput', q);
      const v = await ver(p);
      assert.deepEqual([v.linhas, v.n, v.vazio], [linhas, n, vazio || null], q);
      // the count beside the title stays the workspace's total
      assert.equal(v.topo, '31');
    }
    // ranks follow what is shown
    await p.page.fill('#filterInput', 'ana');
    assert.deepEqual(await p.page.$$eval('.vl-fila-rank', (l) => l.map((x) => x.textContent)), ['1', '2', '3', '4']);
    assert.deepEqual(p.servico.vistas('GET /api/pedidos').length, 1, 'typing never reads');
  } finally {
    await p.fechar();
  }
});

test('empty queue, more than loaded, and the count without the queues answer', async () => {
  const servico = servicoFila({ lista: () => ({ itens: [], total: 0 }), filas: null });
  servico.rota('GET /api/filas', () => falha(500, 'ERRO', 'fora'));
  const p = await abrirFila('#/fila', { servico });
  try {
    let v = await ver(p);
    assert.deepEqual([v.vazio, v.topo, v.mais], ['Fila vazia.', '0', null]);
    servico.rota('GET /api/pedidos', () => ({ itens: ITENS.slice(0, 2), total: 240 }));
    await p.page.evaluate(() => Velunda.recarregar({ forcar: true }));
    await esperar(p, () => !!document.querySelector('.vl-fila-mais'));
    v = await ver(p);
    assert.deepEqual([v.mais, v.topo], ['Mostrando os 2 primeiros de 240, pela ordem do score.', '240']);
  } finally {
    await p.fechar();
  }
});

test('route filters: dialog options, the service query, labels of the triggers, and clearing all at once', async () => {
  const servico = servicoFila();
  const p = await abrirFila('#/fila', { servico });
  const opcoes = () => p.page.evaluate(() => ({
    titulo: document.querySelector('#actDlg .vl-dlg-tit').textContent,
    corpo: document.querySelector('#actDlg .vl-dlg-body').textContent,
    opcoes: [...document.querySelectorAll('#actDlg [data-dlg-pick]')].map((o) => o.getAttribute('data-dlg-pick') + '=' +
      o.querySelector('.vl-dlg-opt-l').textContent + (o.getAttribute('aria-selected') === 'true' ? '*' : '')),
  }));
  try {
    let v = await ver(p);
    assert.deepEqual([v.filtros, v.limpar], [['Caminho', 'Setor', 'Tipo', 'SLA', 'Idade'], false]);
    const casos = [
      ['caminho', 'Filtrar por caminho', ['=Todos*', 'suporte=Suporte', 'redes=Infra › Redes'], 'redes', 'Infra › Redes'],
      ['setor', 'Filtrar por setor', ['=Todos*', 'Área Técnica=Área Técnica', 'Compras=Compras', 'Financeiro=Financeiro'], 'Compras', 'Compras'],
      ['tipo', 'Filtrar por tipo', ['=Todos*', 'acesso=Acesso', 'equipamento=Equipamento'], 'acesso', 'Acesso'],
      ['sla', 'Filtrar por sla', ['=Todos*', 'late=Prazo estourado', 'risk=Acima de 80%', 'ok=Dentro do prazo'], 'risk', 'Acima de 80%'],
      ['idade', 'Filtrar por idade', ['=Todos*', 'h=Até 1 dia útil', 'd=1 a 3 dias úteis', 'w=Mais de 3 dias úteis'], 'w', 'Mais de 3 dias úteis'],
    ];
    const query = {};
    for (const [chave, titulo, esperado, escolha, rotulo] of casos) {
      await p.page.click(`[data-act="filtrar"][data-id="${chave}"]`);
      await esperar(p, () => !!document.querySelector('#actDlg[open]'));
      const d = await opcoes();
      assert.deepEqual([d.titulo, d.corpo, d.opcoes], [titulo, 'Os filtros combinam entre si. A contagem no topo muda junto.', esperado]);
      servico.limpar();
      await p.page.click(`#actDlg [data-dlg-pick="${escolha}"]`);
      query[chave] = escolha;
      await esperarChamadas(p, 'GET /api/pedidos', 1);
      const pedida = Object.fromEntries(new URL(servico.vistas('GET /api/pedidos')[0].split(' ')[1], 'http://x').searchParams);
      assert.deepEqual(pedida, Object.assign({ escopo: 'fila', ordem: 'score', pageSize: '200' }, query), chave);
      await esperar(p, (r) => [...document.querySelectorAll('[data-act="filtrar"]')].some((b) => b.textContent.trim() === r), rotulo);
    }
    const hash = await p.page.evaluate(() => location.hash);
    assert.equal(hash, '#/fila?caminho=redes&idade=w&setor=Compras&sla=risk&tipo=acesso');
    v = await ver(p);
    assert.deepEqual([v.filtros, v.limpar], [['Infra › Redes*', 'Compras*', 'Acesso*', 'Acima de 80%*', 'Mais de 3 dias úteis*'], true]);
    // "Todos" removes one; "Limpar" removes all five in one step, without a history entry
    await p.page.click('[data-act="filtrar"][data-id="tipo"]');
    await esperar(p, () => !!document.querySelector('#actDlg[open]'));
    await p.page.click('#actDlg [data-dlg-pick=""]');
    await esperar(p, () => !location.hash.includes('tipo='));
    const antes = await p.page.evaluate(() => history.length);
    await p.page.click('[data-act="limpar-filtros"]');
    await esperar(p, () => location.hash === '#/fila');
    assert.equal(await p.page.evaluate(() => history.length), antes);
    await esperar(p, () => !document.querySelector('[data-act="limpar-filtros"]'));
    // a value that is not among the options shows as it is
    await irPara(p, '#/fila?tipo=sumiu&sla=late');
    await esperar(p, () => !!document.querySelector('.vl-fila:not([aria-busy])'));
    v = await ver(p);
    assert.deepEqual(v.filtros, ['Caminho', 'Setor', 'sumiu*', 'Prazo estourado*', 'Idade']);
    assert.deepEqual(p.erros, []);
  } finally {
    await p.fechar();
  }
});

test('path groups and the board', async () => {
  const p = await abrirFila('#/fila?aba=caminho');
  try {
    const grupos = await p.page.$$eval('.vl-fila-grupo', (l) => l.map((g) => [
      g.querySelector('.vl-group-rot').textContent, g.querySelector('.vl-group-n').textContent,
      g.querySelector('.vl-fila-grupo-nota').textContent, [...g.querySelectorAll('.vl-fila-rank')].map((r) => r.textContent).join(''),
      g.querySelectorAll('.vl-fila-rota').length]));
    assert.deepEqual(grupos, [
      ['Suporte', '3', 'Cirrano · time SUP · WIP 4/8 · ordem gerenciada', '123', 0],
      ['Infra › Redes', '2', 'Cirrano · time — · WIP 2/—', '12', 0],
      ['Velho', '1', 'Cirrano · time OLD', '1', 0],
    ]);
    assert.equal(await p.page.$eval('.vl-fila-nota', (e) => e.textContent.startsWith('score = prioridade + prazo + idade + bônus')), true);

    await irPara(p, '#/fila?layout=board');
    await esperar(p, () => !!document.querySelector('.vl-quadro'));
    const colunas = await p.page.$$eval('.vl-quadro-col', (l) => l.map((c) => [
      c.querySelector('.vl-quadro-rot').textContent, c.querySelector('.vl-quadro-n').textContent,
      [...c.querySelectorAll('.vl-quadro-cod')].map((x) => x.textContent).join(' ')]));
    assert.deepEqual(colunas, [['Em triagem', '3', 'PED-1 PED-5 PED-6'], ['Na fila', '1', 'PED-2'], ['Em atendimento', '1', 'PED-3'], ['Aguardando solicitante', '1', 'PED-4']]);
    const card = await p.page.$eval('.vl-quadro-col:nth-child(3) .vl-quadro-card', (c) => ({
      late: c.querySelector('.vl-fila-sla').getAttribute('data-late'), tit: c.querySelector('[data-open]').getAttribute('aria-label'),
      avatar: c.querySelector('.vl-avatar').style.width,
    }));
    assert.deepEqual(card, { late: 'true', tit: 'Abrir pedido PED-3: Impressora', avatar: '21px' });
    // label colours: the workspace's label of the same name, compared without case, else grey
    const cores = await p.page.$$eval('.vl-quadro-col:nth-child(2) .vl-label', (l) => l.map((x) => x.textContent + ' ' + x.style.borderColor));
    assert.deepEqual(cores, ['Urgente rgba(220, 38, 38, 0.28)', 'vip rgba(138, 138, 138, 0.28)']);
  } finally {
    await p.fechar();
  }
});

test('triage tab: buttons per acoes, placeholders only where a suggestion may come, and the permitted card', async () => {
  const servico = servicoFila();
  let liberar;
  const segura = new Promise((r) => { liberar = r; });
  servico.rota('GET /api/pedidos/PED-1/ia', () => segura.then(() => SUGESTAO));
  const p = await abrirFila('#/fila?aba=triagem', { servico });
  try {
    const cartoes = () => p.page.$$eval('.vl-tri-card', (l) => l.map((c) => [
      c.querySelector('[data-row]').getAttribute('data-row'),
      [...c.querySelectorAll('.vl-tri-botoes [data-act]')].map((b) => b.getAttribute('data-act') + ':' + b.textContent.trim()).join(' '),
      c.querySelector('.vl-ia-esq') ? 'esperando' : c.querySelector('.vl-ia') ? 'cartão' : '-',
      [...c.querySelectorAll('.vl-tri-pe > .vl-tri-quem, .vl-tri-pe > .vl-pill')].map((x) => x.textContent).join(' | '),
    ]));
    assert.deepEqual(await cartoes(), [
      ['PED-1', 'prioridade:Prioridade mesclar:Mesclar pedir-info:Pedir informação recusar:Recusar redirecionar:Redirecionar aceitar:Aceitar', 'esperando',
        'João Pereira · Compras | Equipamento | Cirrano SUP-9 · Triagem SUP | 40% do prazo'],
      ['PED-5', 'recusar:Recusar redirecionar:Redirecionar', '-', 'Ana Souza · Financeiro | Equipamento | task depois do aceite · time NET | 40% do prazo'],
      ['PED-6', 'aceitar:Aceitar', 'esperando', 'Ana Souza · Financeiro | Equipamento | task depois do aceite · time SUP | 40% do prazo'],
    ]);
    assert.deepEqual(servico.vistas(/\/ia$/).sort(), ['GET /api/pedidos/PED-1/ia', 'GET /api/pedidos/PED-6/ia'], 'no read for PED-5');
    liberar();
    await esperar(p, () => !document.querySelector('.vl-ia-esq'));
    const c = await cartoes();
    // PED-6 may only apply: its duplicate card could only be discarded, so none
    assert.deepEqual(c.map((x) => x[2]), ['cartão', '-', '-']);
    const ia = await p.page.$eval('.vl-tri-card .vl-ia', (s) => ({
      negritos: [...s.querySelectorAll('.vl-ia-texto b')].map((b) => b.textContent),
      botoes: [...s.querySelectorAll('button')].map((b) => [b.getAttribute('data-act'), b.getAttribute('data-id'), b.getAttribute('data-alvo')].join(' ')),
      conf: s.querySelector('.vl-ia-conf').textContent,
    }));
    assert.deepEqual(ia, {
      negritos: ['91%', 'PED-3 · Impressora'],
      botoes: ['ia-mesclar PED-1 PED-3', 'ia-descartar PED-1 '],
      conf: 'confiança alta',
    });
    // a switch away and back reuses what came
    await irPara(p, '#/fila');
    await irPara(p, '#/fila?aba=triagem');
    await esperar(p, () => !!document.querySelector('.vl-tri-card .vl-ia'));
    assert.equal(servico.vistas(/\/ia$/).length, 2);
    assert.deepEqual(p.erros, []);
  } finally {
    await p.fechar();
  }
});

test('console operations: texts of each dialog, what they send, toasts, and the console stays', async () => {
  const servico = servicoFila();
  const corpos = {};
  for (const op of ['aceitar', 'redirecionar', 'prioridade', 'mesclar', 'pedir-info', 'recusar']) {
    servico.rota(`POST /api/pedidos/PED-1/triagem/${op}`, (q, args) => { corpos[op] = args.body; return { pedido: {}, alvo: { numero: 'PED-2', score: 77.4 } }; });
  }
  servico.rota('POST /api/pedidos/PED-5/triagem/recusar', (q, args) => { corpos.recusar5 = args.body; return { pedido: {} }; });
  const p = await abrirFila('#/fila?aba=triagem', { servico });
  const dlg = () => p.page.evaluate(() => {
    const d = document.querySelector('#actDlg[open]');
    return d && {
      titulo: d.querySelector('.vl-dlg-tit').textContent, corpo: d.querySelector('.vl-dlg-body').textContent,
      opcoes: [...d.querySelectorAll('[data-dlg-pick]')].map((o) => [o.getAttribute('data-dlg-pick'), o.querySelector('.vl-dlg-opt-l').textContent,
        (o.querySelector('.vl-dlg-opt-d') || {}).textContent || '', o.getAttribute('aria-selected') === 'true']),
    };
  });
  async function passo(sel, verificar, agir, chave, corpo, texto) {
    await p.page.evaluate(() => VelundaUI.toast(''));
    await p.page.click(sel);
    if (verificar) {
      await esperar(p, () => !!document.querySelector('#actDlg[open]'));
      const d = await dlg();
      for (const k of Object.keys(verificar)) assert.deepEqual(d[k], verificar[k], sel + ' ' + k);
      await agir();
    }
    await esperar(p, (k) => document.getElementById('toastRegion').textContent.trim() !== '', chave);
    assert.deepEqual(corpos[chave], corpo, sel);
    assert.equal(await toast(p), texto, sel);
    assert.equal(await p.page.evaluate(() => location.hash), '#/fila?aba=triagem', 'the console stays');
  }
  const escolher = (v) => () => p.page.click(`#actDlg [data-dlg-pick="${v}"]`);
  const escrever = (t) => async () => { await p.page.fill('#dlg-txt', t); await p.page.click('#actDlg .vl-dlg-ok'); };
  try {
    await esperar(p, () => !!document.querySelector('.vl-tri-card [data-act="aceitar"]'));
    await passo('[data-act="aceitar"][data-id="PED-1"]', null, null, 'aceitar', {}, 'PED-1 aceito · task movida para o Backlog do time SUPAbrir');
    await passo('[data-act="redirecionar"][data-id="PED-1"]', {
      titulo: 'Redirecionar PED-1', corpo: 'Troca o caminho e move a task de time no Cirrano. Quem pediu é avisado.',
      opcoes: [['suporte', 'Suporte', 'time SUP · WIP 4/8', true], ['redes', 'Infra › Redes', 'time —', false]],
    }, escolher('redes'), 'redirecionar', { caminho: 'redes' }, 'PED-1 → Infra › RedesAbrir');
    await passo('[data-act="prioridade"][data-id="PED-1"]', {
      titulo: 'Prioridade de entrada',
      opcoes: [['P1', 'P1 · Urgente', 'base 100', false], ['P2', 'P2 · Alta', 'base 60.5', false], ['P3', 'P3 · Média', 'base 30', true], ['P4', 'P4 · Baixa', 'base 10', false]],
    }, escolher('P2'), 'prioridade', { nivel: 'P2' }, 'PED-1 agora é P2 · AltaAbrir');
    await passo('[data-act="mesclar"][data-id="PED-1"]', {
      titulo: 'Mesclar PED-1 em…',
      corpo: 'O pedido vira duplicata do escolhido: mesma task, +2,5 no score por solicitante e os dois recebem as mesmas atualizações.',
      opcoes: [['PED-2', 'PED-2 · Acesso ao ERP', 'Infra › Redes · Financeiro', false], ['PED-3', 'PED-3 · Impressora', 'Suporte · Financeiro', false],
        ['PED-4', 'PED-4 · Monitor piscando', 'Velho · Sem setor', false], ['PED-5', 'PED-5 · Cadeira', 'Infra › Redes · Financeiro', false]],
    }, escolher('PED-2'), 'mesclar', { alvo: 'PED-2' }, 'PED-1 mesclado em PED-2 · score de PED-2 subiu para 77Abrir');
    await passo('[data-act="pedir-info"][data-id="PED-1"]', {
      titulo: 'Pedir informação a João',
      corpo: 'Aplica a label Aguardando solicitante na task, pausa o SLA e avisa por e-mail. Quando a pessoa responder, a label sai e o prazo volta.',
    }, escrever('Qual modelo?'), 'pedir-info', { texto: 'Qual modelo?' }, 'Pergunta enviada a João Pereira · SLA pausadoAbrir');
    await passo('[data-act="recusar"][data-id="PED-1"]', {
      titulo: 'Recusar PED-1?',
      corpo: 'Cancela o pedido e a task no Cirrano. João Pereira recebe o motivo. Use para o que não é da TI ou já foi resolvido.',
    }, escrever('não é daqui'), 'recusar', { motivo: 'não é daqui' }, 'PED-1 recusado · task cancelada no Cirrano');
    assert.deepEqual(p.erros, []);
  } finally {
    await p.fechar();
  }
});

test('console fallbacks: default levels, paths from the items, an empty merge list, a fresh read under a filter, a 409', async () => {
  const servico = servicoFila({ espaco: null, filas: null });
  servico.rota('GET /api/espaco', () => falha(500, 'ERRO', 'fora'));
  servico.rota('GET /api/filas', () => falha(500, 'ERRO', 'fora'));
  servico.rota('POST /api/pedidos/PED-1/triagem/aceitar', () => falha(409, 'CONFLICT', 'Este pedido mudou. Atualize a página.'));
  const p = await abrirFila('#/fila?aba=triagem&caminho=suporte', { servico });
  const opcoes = () => p.page.$$eval('#actDlg [data-dlg-pick]', (l) => l.map((o) => o.querySelector('.vl-dlg-opt-l').textContent + ' | ' +
    ((o.querySelector('.vl-dlg-opt-d') || {}).textContent || '')));
  const fechar = async () => { await p.page.keyboard.press('Escape'); await esperar(p, () => !document.querySelector('#actDlg')); };
  try {
    await esperar(p, () => !!document.querySelector('[data-act="prioridade"][data-id="PED-1"]'));
    await p.page.click('[data-act="prioridade"][data-id="PED-1"]');
    await esperar(p, () => !!document.querySelector('#actDlg[open]'));
    assert.deepEqual(await opcoes(), ['P1 · Urgente | base 100', 'P2 · Alta | base 60', 'P3 · Média | base 30', 'P4 · Baixa | base 10']);
    await fechar();
    await p.page.click('[data-act="redirecionar"][data-id="PED-1"]');
    await esperar(p, () => !!document.querySelector('#actDlg[open]'));
    assert.deepEqual(await opcoes(), ['Suporte | time SUP', 'Infra › Redes | time NET', 'Velho | time OLD']);
    await fechar();
    // under a route filter the candidates come from a fresh read without it; none left opens an empty list
    servico.rota('GET /api/pedidos', (q) => (q.caminho ? { itens: ITENS, total: 6 } : { itens: [ITENS[0], ITENS[5]], total: 2 }));
    servico.limpar();
    await p.page.click('[data-act="mesclar"][data-id="PED-1"]');
    await esperar(p, () => !!document.querySelector('#actDlg[open]'));
    assert.deepEqual(servico.vistas('GET /api/pedidos'), ['GET /api/pedidos?escopo=fila&ordem=score&pageSize=200']);
    assert.deepEqual(await opcoes(), []);
    assert.equal(await p.page.$eval('#actDlg .vl-dlg-body', (e) => e.textContent.includes('+5 no score')), true);
    await fechar();
    // a write the service refuses shows its message
    servico.limpar();
    await p.page.evaluate(() => VelundaUI.toast(''));
    await p.page.click('[data-act="aceitar"][data-id="PED-1"]');
    await esperar(p, () => document.getElementById('toastRegion').textContent.includes('Este pedido mudou. Atualize a página.'));
    await esperarChamadas(p, 'GET /api/pedidos', 1);
  } finally {
    await p.fechar();
  }
});

test('q in the route fills the top filter once per navigation', async () => {
  const p = await abrirFila('#/fila?q=Carla');
  try {
    assert.equal(await p.page.inputValue('#filterInput'), 'Carla');
    assert.deepEqual((await ver(p)).linhas, ['PED-3']);
    await p.page.fill('#filterInput', 'erp');
    await p.page.evaluate(() => Velunda.recarregar({ forcar: true }));
    await assentar(p);
    assert.equal(await p.page.inputValue('#filterInput'), 'erp');
    assert.deepEqual((await ver(p)).linhas, ['PED-2']);
  } finally {
    await p.fechar();
  }
});
