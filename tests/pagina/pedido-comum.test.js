'use strict';
// VelundaPedido: the record as the views read it, and the shared pieces.
const test = require('node:test');
const assert = require('node:assert/strict');
const { usarHarness } = require('./harness');
const { T0, Servico, falha, abrir, esperar, esperarChamadas, toast } = require('./core-apoio');

const h = usarHarness();
// One signed-in page for the whole file, opened by the first test.
let p;
let servico;
async function pagina() {
  if (!p) {
    servico = new Servico();
    p = await abrir(h, { servico, pagina: { relogio: T0 - 120000 } });
  }
  return p;
}
test.after(() => p && p.fechar());

const em = async (fn, arg) => (await pagina()).page.evaluate(fn, arg);

test('record: status, relation, permission and destination readers', async () => {
  const casos = [
    [{ status: 'fila' }, { status: 'fila', ativo: true, final: false, rotulo: 'Na fila', equipe: false, relacao: '', interno: false, esp: 'Tecnologia', nivel: null }],
    [{ status: 'nada', quemPediu: true }, { status: 'triagem', ativo: true, final: false, rotulo: 'Em triagem', equipe: false, relacao: '', interno: false, esp: 'Tecnologia', nivel: null }],
    [{ status: 'aguardando', quemPediu: true, relacao: 'solicitante' }, { status: 'aguardando', ativo: true, final: false, rotulo: 'Aguardando você', equipe: false, relacao: 'solicitante', interno: false, esp: 'Tecnologia', nivel: null }],
    [{ status: 'aguardando', statusRotulo: 'Aguardando solicitante', relacao: 'equipe', nivel: 'P2', espaco: { nome: 'SG', destino: 'interna' } },
      { status: 'aguardando', ativo: true, final: false, rotulo: 'Aguardando solicitante', equipe: true, relacao: 'equipe', interno: true, esp: 'SG', nivel: 'P2' }],
    [{ status: 'cancelado', relacao: 'dono', nivel: 'P9', espaco: { destino: 'cirrano' } }, { status: 'cancelado', ativo: false, final: true, rotulo: 'Cancelado', equipe: false, relacao: '', interno: false, esp: 'Tecnologia', nivel: null }],
    [{ status: 'aprovacao', relacao: 'aprovador' }, { status: 'aprovacao', ativo: false, final: false, rotulo: 'Em aprovação', equipe: false, relacao: 'aprovador', interno: false, esp: 'Tecnologia', nivel: null }],
  ];
  for (const [r, e] of casos) {
    const v = await em((rr) => {
      const P = VelundaPedido;
      return { status: P.status(rr), ativo: P.ativo(rr), final: P.final(rr), rotulo: P.rotuloStatus(rr), equipe: P.equipe(rr),
        relacao: P.relacao(rr), interno: P.interno(rr), esp: P.espacoNome(rr), nivel: P.nivel(rr) };
    }, r);
    assert.deepEqual(v, e, JSON.stringify(r));
  }
  const pode = await em(() => [
    VelundaPedido.pode({ acoes: ['seguir'] }, 'seguir'),
    VelundaPedido.pode({ acoes: ['seguir'] }, 'cancelar'),
    VelundaPedido.pode({}, 'seguir'),
    VelundaPedido.pode(null, 'seguir'),
  ]);
  assert.deepEqual(pode, [true, false, false, false]);
  assert.deepEqual(await em(() => VelundaPedido.STATUS_ORDEM), ['aprovacao', 'triagem', 'fila', 'atendimento', 'aguardando', 'resolvido', 'encerrado', 'cancelado']);
  const links = await em(() => [
    VelundaPedido.linkTask({ vinculo: { code: 'SUP 1/2', url: 'https://u' } }, { cirrano: 'https://c.test//' }),
    VelundaPedido.linkTask({ vinculo: { code: 'SUP-1', url: 'https://u' } }, {}),
    VelundaPedido.linkTask({ vinculo: { code: 'SUP-1' } }, null),
    VelundaPedido.linkTask({ vinculo: null }, { cirrano: 'https://c.test' }),
  ]);
  assert.deepEqual(links, ['https://c.test/issue/SUP%201%2F2', 'https://u', null, null]);
  const abriu = await em(() => [
    VelundaPedido.abriu({ relacao: 'solicitante' }, null),
    VelundaPedido.abriu({ relacao: 'equipe', solicitante: { id: 'p-ana' } }, { pessoa: { id: 'p-ana' } }),
    VelundaPedido.abriu({ relacao: 'equipe', solicitante: { id: 'p-x' } }, { pessoa: { id: 'p-ana' } }),
  ]);
  assert.deepEqual(abriu, [true, true, false]);
});

test('rota and the position text', async () => {
  assert.deepEqual(await em(() => [VelundaPedido.rota('PED-1'), VelundaPedido.rota('PED-1', '/confirmar'), VelundaPedido.rota('a/b?c')]),
    ['/api/pedidos/PED-1', '/api/pedidos/PED-1/confirmar', '/api/pedidos/a%2Fb%3Fc']);
  const casos = [
    [{ status: 'fila', posicao: 3 }, '3º na fila'],
    [{ status: 'fila' }, 'Na fila'],
    [{ status: 'atendimento', responsavel: { nome: '  Caio  Prado' } }, 'com Caio'],
    [{ status: 'atendimento' }, 'Em atendimento'],
    [{ status: 'aguardando', statusRotulo: 'Aguardando você', solicitante: { nome: 'Ana Souza' } }, 'aguardando você'],
    [{ status: 'aguardando', statusRotulo: 'Aguardando solicitante', solicitante: { nome: 'Ana Souza' } }, 'aguardando Ana'],
    [{ status: 'resolvido' }, 'Resolvido'],
    [{ status: '???' }, 'Em triagem'],
  ];
  for (const [it, esperado] of casos) assert.equal(await em((i) => VelundaPedido.info(i), it), esperado, JSON.stringify(it));
});

test('request row: parts in order, open button, hostile text as text', async () => {
  const r = await em(() => {
    const d = document.createElement('div');
    d.innerHTML = VelundaPedido.linha({
      numero: 'PED-4', titulo: '<img src=x onerror=alert(1)>', status: 'fila', statusRotulo: 'Na fila', posicao: 2,
      caminho: { nomeCompleto: 'Sistemas › ERP' }, idadeTexto: 'há 3 h', responsavel: null,
    });
    const l = d.firstElementChild;
    const b = l.querySelector('[data-open]');
    return {
      row: l.getAttribute('data-row'), marcador: l.hasAttribute('data-ci-row'), aberto: b.getAttribute('data-open'),
      rotulo: b.getAttribute('aria-label'), img: d.querySelectorAll('img').length,
      partes: [...l.children].map((c) => c.getAttribute('title') || c.textContent),
    };
  });
  assert.deepEqual(r, {
    row: 'PED-4', marcador: true, aberto: 'PED-4', rotulo: 'Abrir pedido PED-4: <img src=x onerror=alert(1)>', img: 0,
    partes: ['Na fila · estado vem do Cirrano', 'PED-4 <img src=x onerror=alert(1)>', 'Sistemas › ERP', '2º na fila', 'há 3 h', 'Sem responsável'],
  });
});

test('distribution and AI card: clamped percentages, highlights, facts, actions, absent parts', async () => {
  const d = await em(() => {
    const el = document.createElement('div');
    el.innerHTML = VelundaPedido.distribuicao([
      { rotulo: 'A', pct: 104.6, top: true, icone: 'ph-bug' }, { rotulo: 'B', pct: 'x' }, { rotulo: 'C', pct: -3, icone: 'javascript:x' }, { rotulo: 'D', pct: '41.5' },
    ]);
    const b = el.firstElementChild;
    return {
      papel: b.getAttribute('role'), rotulo: b.getAttribute('aria-label'),
      tops: [...b.children].map((l) => l.getAttribute('data-top')),
      pcts: [...b.querySelectorAll('.vl-dist-pct')].map((x) => x.textContent),
      larguras: [...b.querySelectorAll('.vl-dist-barra')].map((x) => x.style.width),
      icones: [...b.querySelectorAll('.vl-dist-ic')].map((x) => x.className.split(' ')[1]),
    };
  });
  assert.deepEqual(d, {
    papel: 'img', rotulo: 'Distribuição do modelo de decisão', tops: ['true', 'false', 'false', 'false'],
    pcts: ['100%', '0%', '0%', '42%'], larguras: ['100%', '0%', '0%', '42%'], icones: ['ph-bug', 'ph-question', 'ph-question', 'ph-question'],
  });

  const c = await em(() => {
    const el = document.createElement('div');
    el.innerHTML = VelundaPedido.cartaoIa({
      eyebrow: 'Sugestão', origem: 'modelo', confianca: 'media', texto: '82% <i>igual</i> a PED-2 · x e PED-2 · x',
      fatos: [{ rotulo: 'Tipo', valor: 'Equipamento', detalhe: 'catálogo', icone: 'ph-desktop' }],
      ajuda: 'Escolha.', acoes: [{ id: 'aplicar', rotulo: 'Aplicar', primaria: true, icone: 'ph-check' }, { id: 'descartar', rotulo: 'Descartar' }],
    }, { destaques: ['PED-2 · x'], attrs: (a) => ({ 'data-act': 'ia-' + a.id, 'data-id': 'PED-9', 'on click': 'x', 'data-x': null }) });
    const s = el.firstElementChild;
    return {
      rotulo: s.getAttribute('aria-label'), conf: s.querySelector('.vl-ia-conf').getAttribute('data-conf') + '|' + s.querySelector('.vl-ia-conf').textContent,
      origem: s.querySelector('.vl-ia-origem').textContent, negritos: [...s.querySelectorAll('.vl-ia-texto b')].map((b) => b.textContent),
      italico: s.querySelectorAll('.vl-ia-texto i').length, fato: s.querySelector('.vl-ia-fato').textContent,
      botoes: [...s.querySelectorAll('button')].map((b) => [b.className.includes('ci-btn-primary'), b.getAttribute('data-act'), b.getAttribute('data-id'), b.textContent, b.attributes.length]),
      dist: !!s.querySelector('.vl-dist'),
    };
  });
  assert.deepEqual(c, {
    rotulo: 'Sugestão', conf: 'media|confiança media', origem: ' · modelo', negritos: ['82%', 'PED-2 · x', 'PED-2 · x'], italico: 0,
    fato: 'Tipo Equipamento catálogo',
    botoes: [[true, 'ia-aplicar', 'PED-9', 'Aplicar', 4], [false, 'ia-descartar', 'PED-9', 'Descartar', 4]], dist: false,
  });
  const vazio = await em(() => {
    const el = document.createElement('div');
    el.innerHTML = VelundaPedido.cartaoIa({ eyebrow: 'Só isso' });
    return el.firstElementChild.children.length;
  });
  assert.equal(vazio, 1, 'a card without fields has its head only');
});

test('approve and deny: bodies, toasts, the reason rules and a failure inside the dialog', async () => {
  await pagina();
  let corpos = [];
  servico.rota('POST /api/pedidos/PED-5/aprovacao', (q, a) => { corpos.push(a.body); return {}; });
  await em(() => VelundaPedido.aprovar('PED-5', 'interna'));
  assert.equal(await toast(p), 'PED-5 aprovadoAbrir');
  await em(() => VelundaPedido.aprovar('PED-5', null));
  assert.equal(await toast(p), 'PED-5 aprovado · criando a task no Cirrano…Abrir');
  assert.deepEqual(corpos, [{ decisao: 'aprovar' }, { decisao: 'aprovar' }]);

  corpos = [];
  for (const [nome, motivo, corpo, frase] of [
    [null, '', { decisao: 'negar' }, 'O pedido é cancelado e quem pediu recebe o motivo por e-mail. Dá para abrir de novo depois.'],
    ['Ana Souza', '  já existe  ', { decisao: 'negar', motivo: 'já existe' }, 'O pedido é cancelado e Ana Souza recebe o motivo por e-mail. Dá para abrir de novo depois.'],
  ]) {
    await em((n) => VelundaPedido.negar('PED-5', n), nome);
    await esperar(p, () => !!document.querySelector('#actDlg[open]'));
    const dlg = await em(() => ({
      tit: document.getElementById('actDlgTit').textContent, corpo: document.getElementById('actDlgDesc').textContent,
      ok: document.querySelector('#actDlg .vl-dlg-ok').textContent, opcional: !!document.querySelector('#actDlg .vl-dlg-opcional'),
      perigo: document.getElementById('actDlg').classList.contains('vl-dialog-danger'),
    }));
    assert.deepEqual(dlg, { tit: 'Negar PED-5?', corpo: frase, ok: 'Negar pedido', opcional: false, perigo: true });
    await p.page.fill('#dlg-txt', motivo);
    await p.page.click('#actDlg .vl-dlg-ok');
    await esperar(p, () => !document.querySelector('#actDlg'));
    assert.equal(await toast(p), 'PED-5 negado. Quem pediu foi avisado.');
  }
  assert.deepEqual(corpos, [{ decisao: 'negar' }, { decisao: 'negar', motivo: 'já existe' }]);

  servico.rota('POST /api/pedidos/PED-5/aprovacao', () => falha(409, 'CONFLITO', 'Outra pessoa já decidiu.'));
  await em(() => VelundaPedido.negar('PED-5', 'Ana'));
  await p.page.fill('#dlg-txt', 'motivo');
  await p.page.click('#actDlg .vl-dlg-ok');
  await esperarChamadas(p, 'POST /api/pedidos/PED-5/aprovacao', 5);
  await esperar(p, () => { const e = document.querySelector('#actDlg .vl-dlg-erro'); return e && !e.hidden; });
  assert.equal(await em(() => document.querySelector('#actDlg .vl-dlg-erro').textContent), 'Outra pessoa já decidiu.');
  assert.equal(await p.page.inputValue('#dlg-txt'), 'motivo');
  await em(() => VelundaUI.fecharCamada());
});
