'use strict';
// The triage operations on the request page against a scripted service: each
// dialog's texts, options and current mark, what it sends and the toast after
// it; validation, refusals, failed reads, and the score breakdown.
const test = require('node:test');
const assert = require('node:assert/strict');
const { usarHarness } = require('./harness');
const {
  T0, PESSOA_A, me, Servico, falha, abrir, esperar, esperarChamadas, assentar, irPara, toast,
} = require('./core-apoio');

const h = usarHarness();

const DORA = { id: 'p-dora', nome: 'Dora Reis', iniciais: 'DR', cor: '#7c3aed', setor: 'Comercial' };
const TODAS = ['aceitar', 'redirecionar', 'prioridade', 'mesclar', 'pedir_info', 'recusar', 'aplicar_ia', 'responder', 'nota_interna'];
const INTERNO = {
  espaco: { slug: 'sg', nome: 'Serviços Gerais', destino: 'interna' }, vinculo: null,
  caminho: { slug: 'manutencao', nome: 'Manutenção', nomeCompleto: 'Manutenção', cor: '#d97706', timeKey: null },
};

// A triage person's view of a request waiting in triage; `extra` replaces fields.
function registro(extra) {
  return Object.assign({
    numero: 'PED-7', titulo: 'Notebook não liga', status: 'triagem', statusRotulo: 'Em triagem',
    relacao: 'equipe', acoes: TODAS, quemPediu: false,
    tipo: { slug: 'equipamento', nome: 'Equipamento', icone: 'ph-desktop' },
    caminho: { slug: 'suporte', nome: 'Suporte', nomeCompleto: 'Suporte', cor: '#2563eb', timeKey: 'SUP' },
    solicitante: DORA, solicitantesExtras: [], responsavel: null,
    espaco: { slug: 'tecnologia', nome: 'Tecnologia', destino: 'cirrano' },
    vinculo: { code: 'SUP-12', url: 'https://cirrano.test/t/SUP-12', time: { key: 'SUP' }, labels: [], statusSync: 'ok', statusSyncTexto: 'ok' },
    labels: [], idadeTexto: 'há 2 h', descricao: 'Nada acende.', campos: [], mensagens: [], historico: [],
    nivel: 'P3', nivelRotulo: 'Média', posicao: null, filaTotal: null,
    sla: { prazos: { resolucaoMin: 150 }, estourado: false, texto: '40% do prazo', consumo: 0.4 },
    score: { total: 41.6, prioridade: 30, prazo: 6, idade: 2, bonus: 3.6, ajuste: 0, config: { bonusSolicitante: 2.5 } },
  }, extra || {});
}

const FILAS = {
  total: 9,
  caminhos: [
    { caminho: { slug: 'suporte', nome: 'Suporte', nomeCompleto: 'Suporte', cor: '#2563eb', ativo: true }, time: { key: 'SUP' }, wip: { ativos: 3, limite: 8 }, ordemGerenciada: false },
    { caminho: { slug: 'redes', nome: 'Redes', nomeCompleto: 'Infra › Redes', cor: '#16a34a', ativo: true }, time: { key: 'NET' }, wip: { ativos: 1, limite: null }, ordemGerenciada: true },
    { caminho: { slug: 'compras', nome: 'Compras', nomeCompleto: 'Compras', cor: '#d97706' }, time: { key: null }, wip: {} },
    { caminho: { slug: 'velho', nome: 'Velho', nomeCompleto: 'Velho', cor: '#888888', ativo: false }, time: { key: 'OLD' }, wip: { ativos: 0 } },
  ],
};

const ESPACO = {
  niveis: [
    { nivel: 'P1', rotulo: 'Crítica', base: 100, resolucaoHoras: 4 },
    { nivel: 'P2', rotulo: 'Alta', base: 60, resolucaoHoras: 16.5 },
    { nivel: 'P3', rotulo: 'Média', base: 30, resolucaoHoras: 40 },
    { nivel: 'P4', rotulo: 'Baixa', base: 12.25, resolucaoHoras: 160 },
  ],
  config: { score: { bonusSolicitante: 2.5 }, sla: { alertaPct: 80 } }, labels: [],
};

const item = (numero, titulo, extra) => Object.assign({
  numero, titulo, status: 'fila', confidencial: false,
  caminho: { slug: 'suporte', nomeCompleto: 'Suporte' }, solicitante: { nome: 'Caio', setor: 'Compras' },
}, extra || {});

const LISTA = {
  total: 4,
  itens: [
    item('PED-7', 'Notebook não liga', { status: 'triagem' }),
    item('PED-3', 'Notebook da Dora', { caminho: { slug: 'redes', nomeCompleto: 'Infra › Redes' } }),
    item('PED-4', 'Segredo', { confidencial: true }),
    item('PED-5', 'Sem setor', { status: 'atendimento', solicitante: { nome: 'Lia' } }),
  ],
};

function servicoTriagem() {
  const s = new Servico();
  s.rota('GET /api/filas', () => FILAS);
  s.rota('GET /api/espaco', () => ESPACO);
  s.rota('GET /api/pedidos', () => LISTA);
  s.rota('GET /api/pedidos/PED-7/ia', () => null);
  s.rota('GET /api/pedidos/PED-7/score', () => ({
    numero: 'PED-7', total: 41.6,
    parcelas: [{ rotulo: 'Prioridade', texto: 'P3 · Média', valor: 30.2 }, { rotulo: 'Prazo', texto: '40% do prazo', valor: 5.6 }],
  }));
  for (const op of ['aceitar', 'redirecionar', 'prioridade', 'mesclar', 'pedir-info', 'recusar', 'aplicar-ia']) {
    s.rota(`POST /api/pedidos/PED-7/triagem/${op}`, () => ({ pedido: registro() }));
  }
  s.rota('POST /api/pedidos/PED-7/ia/descartar', () => ({ pedido: registro() }));
  return s;
}

async function abrirPedido(rec, op = {}) {
  const servico = op.servico || servicoTriagem();
  let atual = rec;
  servico.rota('GET /api/pedidos/PED-7', () => atual);
  const p = await abrir(h, {
    servico,
    hash: '#/inicio',
    authStatus: { logado: true, me: me(PESSOA_A, { papel: 'triador' }) },
    pagina: { relogio: T0 - 120000 },
  });
  await irPara(p, '#/p/PED-7');
  await esperar(p, () => !!document.getElementById('req-title'));
  await assentar(p);
  p.trocar = async (r) => {
    atual = r;
    await p.page.evaluate(() => { VelundaUI.fecharCamada(); return Velunda.recarregar({ forcar: true }); });
    await assentar(p);
  };
  return p;
}

// What the open dialog shows.
const dialogo = (p) => p.page.evaluate(() => {
  const d = document.querySelector('#actDlg[open]');
  if (!d) return null;
  const t = (s) => { const e = d.querySelector(s); return e ? e.textContent.trim() : null; };
  return {
    titulo: t('.vl-dlg-tit'), corpo: t('.vl-dlg-body'), perigo: d.classList.contains('vl-dialog-danger'),
    opcoes: [...d.querySelectorAll('[data-dlg-pick]')].map((o) => [o.getAttribute('data-dlg-pick'),
      o.querySelector('.vl-dlg-opt-l').textContent, (o.querySelector('.vl-dlg-opt-d') || { textContent: '' }).textContent,
      o.getAttribute('aria-selected') === 'true']),
    campo: d.querySelector('#dlg-txt') ? [t('.vl-dlg-rot'), d.querySelector('#dlg-txt').placeholder, t('.vl-dlg-ok')] : null,
    erro: d.querySelector('.vl-dlg-erro').hidden ? null : t('.vl-dlg-erro'),
    foco: document.activeElement === d.querySelector('#dlg-txt'),
  };
});

async function abrirDialogo(p, act) {
  await p.page.evaluate(() => VelundaUI.toast(''));
  await p.page.click(`#view [data-act="${act}"]`);
  await esperar(p, () => !!document.querySelector('#actDlg[open]'));
  return dialogo(p);
}

const OPCOES_CAMINHO = [
  ['suporte', 'Suporte', 'time SUP · WIP 3/8', true],
  ['redes', 'Infra › Redes', 'time NET · WIP 1', false],
  ['compras', 'Compras', 'WIP 0', false],
];
const OPCOES_NIVEL = [
  ['P1', 'P1 · Crítica', 'base 100 · solução em 4 h úteis', false],
  ['P2', 'P2 · Alta', 'base 60 · solução em 16,5 h úteis', false],
  ['P3', 'P3 · Média', 'base 30 · solução em 40 h úteis', true],
  ['P4', 'P4 · Baixa', 'base 12,3 · solução em 160 h úteis', false],
];

// Each dialog of the request page: what it shows, what one choice sends, the toast.
const DIALOGOS = [
  {
    nome: 'redirect on the tracker', act: 'redirecionar',
    ver: { titulo: 'Redirecionar PED-7', corpo: 'Troca o caminho e move a task de time no Cirrano. Quem pediu é avisado.', opcoes: OPCOES_CAMINHO },
    escolher: 'redes', chamada: 'POST /api/pedidos/PED-7/triagem/redirecionar', corpo: { caminho: 'redes' },
    toast: 'PED-7 → Infra › Redes · task movida para o time NETAbrir', leitura: 'GET /api/filas?espaco=tecnologia',
  },
  {
    nome: 'redirect on an internal queue', act: 'redirecionar', rec: INTERNO,
    ver: { corpo: 'Troca o caminho do pedido. Quem pediu é avisado.' },
    escolher: 'redes', chamada: 'POST /api/pedidos/PED-7/triagem/redirecionar', corpo: { caminho: 'redes' },
    toast: 'PED-7 → Infra › Redes' + 'Abrir', leitura: 'GET /api/filas?espaco=sg',
  },
  {
    nome: 'entry priority', act: 'prioridade',
    ver: { titulo: 'Prioridade de entrada', corpo: 'Vale até o aceite; depois a prioridade passa a ser do Cirrano. O ajuste fica no histórico.', opcoes: OPCOES_NIVEL },
    escolher: 'P1', chamada: 'POST /api/pedidos/PED-7/triagem/prioridade', corpo: { nivel: 'P1' },
    toast: 'PED-7 agora é P1 · CríticaAbrir', leitura: 'GET /api/espaco?espaco=tecnologia',
  },
  {
    nome: 'merge', act: 'mesclar',
    ver: {
      titulo: 'Mesclar PED-7 em…',
      corpo: 'O pedido vira duplicata do escolhido: mesma task, +2,5 no score por solicitante e os dois recebem as mesmas atualizações.',
      opcoes: [['PED-3', 'PED-3 · Notebook da Dora', 'Infra › Redes · Compras', false], ['PED-5', 'PED-5 · Sem setor', 'Suporte · sem setor', false]],
    },
    escolher: 'PED-3', chamada: 'POST /api/pedidos/PED-7/triagem/mesclar', corpo: { alvo: 'PED-3' },
    resposta: { pedido: {}, alvo: { numero: 'PED-3', score: 88.6 } },
    toast: 'PED-7 mesclado em PED-3 · score de PED-3 subiu para 89Abrir', abrir: 'PED-3', volta: true,
    leitura: 'GET /api/pedidos?escopo=fila&espaco=tecnologia&ordem=score&pageSize=200',
  },
  {
    nome: 'merge, answer without the score', act: 'mesclar', rec: { score: { total: 1, config: {} } },
    ver: { corpo: 'O pedido vira duplicata do escolhido: mesma task, +5 no score por solicitante e os dois recebem as mesmas atualizações.' },
    escolher: 'PED-5', chamada: 'POST /api/pedidos/PED-7/triagem/mesclar', corpo: { alvo: 'PED-5' },
    resposta: { pedido: {}, alvo: { numero: 'PED-5' } }, toast: 'PED-7 mesclado em PED-5Abrir', abrir: 'PED-5', volta: true,
  },
  {
    nome: 'ask for information on the tracker', act: 'pedirinfo',
    ver: {
      titulo: 'Pedir informação a Dora',
      corpo: 'Aplica a label Aguardando solicitante na task, pausa o SLA e avisa por e-mail. Quando a pessoa responder, a label sai e o prazo volta.',
      campo: ['O que você precisa saber?', 'Ex.: qual o número de um pedido que deu erro e o horário?', 'Enviar e pausar o prazo'],
    },
    texto: 'Qual o modelo?', chamada: 'POST /api/pedidos/PED-7/triagem/pedir-info', corpo: { texto: 'Qual o modelo?' },
    toast: 'Pergunta enviada a Dora Reis · SLA pausadoAbrir',
  },
  {
    nome: 'ask for information on an internal queue', act: 'pedirinfo', rec: INTERNO,
    ver: { corpo: 'Pausa o SLA e avisa por e-mail. Quando a pessoa responder, o prazo volta.' },
    texto: '  Qual sala?  ', chamada: 'POST /api/pedidos/PED-7/triagem/pedir-info', corpo: { texto: 'Qual sala?' },
    toast: 'Pergunta enviada a Dora Reis · SLA pausadoAbrir',
  },
  {
    nome: 'refuse with a task', act: 'recusar',
    ver: {
      titulo: 'Recusar PED-7?', perigo: true,
      corpo: 'Cancela o pedido e a task no Cirrano. Dora Reis recebe o motivo. Use para o que não é da Tecnologia ou já foi resolvido.',
      campo: ['Motivo', 'Ex.: isso é com o Facilities; abra pelo espaço deles.', 'Recusar pedido'],
    },
    texto: 'É do Facilities', chamada: 'POST /api/pedidos/PED-7/triagem/recusar', corpo: { motivo: 'É do Facilities' },
    toast: 'PED-7 recusado · task cancelada no Cirrano', volta: true,
  },
  {
    nome: 'refuse without a task', act: 'recusar', rec: { vinculo: null, espaco: { slug: 'tecnologia', destino: 'cirrano' } },
    ver: { corpo: 'Cancela o pedido. Dora Reis recebe o motivo. Use para o que não é da Tecnologia ou já foi resolvido.' },
    texto: 'duplicado', chamada: 'POST /api/pedidos/PED-7/triagem/recusar', corpo: { motivo: 'duplicado' },
    toast: 'PED-7 recusado', volta: true,
  },
];

test('dialogs of the request page: texts, options, what each sends, the toast, and where the page goes', async () => {
  const servico = servicoTriagem();
  let corpo;
  let resposta;
  for (const c of DIALOGOS) servico.rota(c.chamada, (q, args) => { corpo = args.body; return resposta; });
  const p = await abrirPedido(registro(), { servico });
  try {
    for (const c of DIALOGOS) {
      resposta = c.resposta || { pedido: registro() };
      if (await p.page.evaluate(() => location.hash) !== '#/p/PED-7') await irPara(p, '#/p/PED-7');
      await p.trocar(registro(c.rec));
      await esperar(p, (a) => !!document.querySelector(`#view [data-act="${a}"]`), c.act);
      servico.limpar();
      corpo = undefined;
      const d = await abrirDialogo(p, c.act);
      for (const k of Object.keys(c.ver)) assert.deepEqual(d[k], c.ver[k], `${c.nome}: ${k}`);
      if (c.leitura) assert.deepEqual(servico.vistas().filter((x) => x.startsWith('GET') && !x.startsWith('GET /api/nav')), [c.leitura], c.nome);
      if (c.escolher) await p.page.click(`#actDlg [data-dlg-pick="${c.escolher}"]`);
      else {
        await p.page.fill('#dlg-txt', c.texto);
        await p.page.click('#actDlg .vl-dlg-ok');
      }
      await esperarChamadas(p, c.chamada, 1);
      assert.deepEqual(corpo, c.corpo, c.nome);
      await esperar(p, () => !document.querySelector('#actDlg'));
      await esperar(p, () => document.getElementById('toastRegion').textContent.trim() !== '');
      assert.equal(await toast(p), c.toast, c.nome);
      if (c.abrir) assert.equal(await p.page.getAttribute('.vl-toast-abrir', 'data-open'), c.abrir, 'Abrir opens the target');
      if (c.volta) await esperar(p, () => location.hash === '#/inicio');
      else assert.equal(await p.page.evaluate(() => location.hash), '#/p/PED-7', c.nome);
    }
    assert.deepEqual(p.erros, []);
  } finally {
    await p.fechar();
  }
});

test('buttons: what acoes gives, accept toasts on both destinations, AI buttons need a loaded suggestion', async () => {
  const servico = servicoTriagem();
  let corpo;
  for (const op of ['triagem/aceitar', 'triagem/aplicar-ia', 'ia/descartar', 'triagem/mesclar']) {
    servico.rota('POST /api/pedidos/PED-7/' + op, (q, args) => { corpo = args.body; return { pedido: registro(), alvo: { numero: 'PED-3', score: 70 } }; });
  }
  let ia = null;
  servico.rota('GET /api/pedidos/PED-7/ia', () => ia);
  const p = await abrirPedido(registro({ acoes: ['responder'] }), { servico });
  const botoes = () => p.page.evaluate(() => [...document.querySelectorAll('#view .vl-ped-grupo [data-act]')].map((b) => b.getAttribute('data-act')));
  try {
    const casos = [
      [[], []],
      [['aceitar'], ['aceitar']],
      [['aceitar', 'redirecionar', 'prioridade', 'mesclar', 'pedir_info', 'recusar'], ['aceitar', 'redirecionar', 'prioridade', 'mesclar', 'pedirinfo', 'recusar']],
      [['recusar', 'pedir_info'], ['pedirinfo', 'recusar']],
    ];
    for (const [acoes, esperado] of casos) {
      await p.trocar(registro({ acoes }));
      assert.deepEqual((await botoes()).filter((a) => a !== 'abrir-task'), esperado, acoes.join());
    }

    const aceites = [
      [{}, 'PED-7 aceito · task movida para o Backlog do time SUPAbrir'],
      [{ caminho: { slug: 'x', nomeCompleto: 'X' }, vinculo: { code: 'T-1', time: { key: 'TK' } } }, 'PED-7 aceito · task movida para o Backlog do time TKAbrir'],
      [{ caminho: { slug: 'x', nomeCompleto: 'X' }, vinculo: null }, 'PED-7 aceito · task movida para o BacklogAbrir'],
      [INTERNO, 'PED-7 aceito · entrou na filaAbrir'],
    ];
    for (const [rec, texto] of aceites) {
      await p.trocar(registro(Object.assign({ acoes: ['aceitar'] }, rec)));
      await p.page.evaluate(() => VelundaUI.toast(''));
      servico.limpar();
      await p.page.click('#view [data-act="aceitar"]');
      await esperarChamadas(p, 'POST /api/pedidos/PED-7/triagem/aceitar', 1);
      await esperar(p, (t) => document.getElementById('toastRegion').textContent.trim() === t, texto);
      assert.deepEqual(corpo, {});
    }

    // the suggestion card: apply, discard, merge from the duplicate card
    ia = {
      sugestaoId: 'sug-1',
      cartao: { tipo: 'duplicata', eyebrow: 'Duplicata', texto: '91% parecido com PED-3', acoes: [
        { id: 'mesclar', rotulo: 'Mesclar em PED-3', primaria: true, alvo: 'PED-3' }, { id: 'descartar', rotulo: 'Não é duplicata' }, { id: 'aplicar', rotulo: 'Aplicar' }] },
    };
    await p.trocar(registro({ acoes: ['aplicar_ia', 'mesclar'] }));
    await esperar(p, () => !!document.querySelector('.vl-ia [data-act="ia-aplicar"]'));
    const passos = [
      ['ia-aplicar', 'POST /api/pedidos/PED-7/triagem/aplicar-ia', { sugestaoId: 'sug-1' }, 'Sugestão aplicada em PED-7 · registrada no históricoAbrir'],
      ['ia-descartar', 'POST /api/pedidos/PED-7/ia/descartar', { sugestaoId: 'sug-1' }, ''],
    ];
    for (const [act, chamada, esperado, texto] of passos) {
      await p.page.evaluate(() => VelundaUI.toast(''));
      servico.limpar();
      await p.page.click(`.vl-ia [data-act="${act}"]`);
      await esperarChamadas(p, chamada, 1);
      assert.deepEqual(corpo, esperado);
      assert.equal(await toast(p), texto);
      await esperar(p, () => !!document.querySelector('.vl-ia [data-act="ia-mesclar"]'));
    }
    servico.limpar();
    await p.page.click('.vl-ia [data-act="ia-mesclar"]');
    await esperarChamadas(p, 'POST /api/pedidos/PED-7/triagem/mesclar', 1);
    assert.deepEqual(corpo, { alvo: 'PED-3', viaIa: true });
    await esperar(p, () => location.hash === '#/inicio');
    assert.deepEqual(p.erros, []);
  } finally {
    await p.fechar();
  }
});

test('no call: the current path or level closes the dialog; an empty text keeps it open and focused', async () => {
  const p = await abrirPedido(registro());
  try {
    for (const [act, atual] of [['redirecionar', 'suporte'], ['prioridade', 'P3']]) {
      p.servico.limpar();
      await abrirDialogo(p, act);
      await p.page.click(`#actDlg [data-dlg-pick="${atual}"]`);
      await esperar(p, () => !document.querySelector('#actDlg'));
      await assentar(p);
      assert.deepEqual(p.servico.vistas().filter((x) => x.startsWith('POST')), [], act);
    }
    for (const act of ['pedirinfo', 'recusar']) {
      p.servico.limpar();
      await abrirDialogo(p, act);
      await p.page.fill('#dlg-txt', '   ');
      await p.page.click('#actDlg .vl-dlg-ok');
      await assentar(p);
      const d = await dialogo(p);
      assert.ok(d && d.foco, act + ': still open with the field focused');
      assert.deepEqual(p.servico.vistas().filter((x) => x.startsWith('POST')), [], act);
      await p.page.keyboard.press('Escape');
      await esperar(p, () => !document.querySelector('#actDlg'));
    }
  } finally {
    await p.fechar();
  }
});

test('failures: a refused write shows the message in the dialog and reloads; a failed read opens nothing', async () => {
  const servico = servicoTriagem();
  servico.rota('POST /api/pedidos/PED-7/triagem/redirecionar', () => falha(409, 'CONFLICT', 'Este pedido mudou. Atualize a página.'));
  const p = await abrirPedido(registro(), { servico });
  try {
    await abrirDialogo(p, 'redirecionar');
    servico.limpar();
    await p.page.click('#actDlg [data-dlg-pick="redes"]');
    await esperar(p, () => { const e = document.querySelector('#actDlg .vl-dlg-erro'); return e && !e.hidden; });
    assert.equal((await dialogo(p)).erro, 'Este pedido mudou. Atualize a página.');
    await esperarChamadas(p, 'GET /api/pedidos/PED-7', 1);

    await p.page.keyboard.press('Escape');
    await esperar(p, () => !document.querySelector('#actDlg'));
    const leituras = [['prioridade', 'GET /api/espaco'], ['mesclar', 'GET /api/pedidos'], ['redirecionar', 'GET /api/filas']];
    for (const [act, rota] of leituras) {
      servico.rota(rota, () => falha(500, 'ERRO', 'Serviço fora do ar.'));
      await p.page.evaluate(() => { VelundaUI.toast(''); Velunda.invalidar({ caminho: '/api/x' }); });
      await p.page.click(`#view [data-act="${act}"]`);
      await esperar(p, () => document.getElementById('toastRegion').textContent.includes('Serviço fora do ar.'));
      assert.equal(await p.page.$('#actDlg'), null, act);
    }

    // a merge with nobody else in the queue says so and opens nothing
    servico.rota('GET /api/pedidos', () => ({ itens: [item('PED-7', 'eu'), item('PED-4', 's', { confidencial: true })], total: 2 }));
    await p.page.evaluate(() => VelundaUI.toast(''));
    await p.page.click('#view [data-act="mesclar"]');
    await esperar(p, () => document.getElementById('toastRegion').textContent.includes('Nenhum outro pedido ativo para mesclar.'));
    assert.equal(await p.page.$('#actDlg'), null);
  } finally {
    await p.fechar();
  }
});

test('score breakdown: rows from the service under the bar; a failed read shows the error toast', async () => {
  const p = await abrirPedido(registro());
  try {
    await p.page.click('#view [data-score="PED-7"]');
    await esperar(p, () => !!document.querySelector('.vl-pop'));
    const pop = await p.page.evaluate(() => {
      const el = document.querySelector('.vl-pop');
      return {
        rotulo: el.getAttribute('aria-label'), titulo: el.querySelector('h2').textContent,
        linhas: [...el.querySelectorAll('.vl-score-pop-linha')].map((l) => [...l.querySelectorAll('span, small, dd')].map((x) => x.textContent)),
      };
    });
    assert.deepEqual(pop, {
      rotulo: 'Detalhamento do score', titulo: 'Score de PED-7',
      linhas: [['Prioridade', 'P3 · Média', '30'], ['Prazo', '40% do prazo', '6'], ['Total', '42']],
    });
    await p.page.evaluate(() => VelundaUI.fecharCamada());
    p.servico.rota('GET /api/pedidos/PED-7/score', () => falha(404, 'NOT_FOUND', 'Pedido não encontrado.'));
    await p.page.click('#view [data-score="PED-7"]');
    await esperar(p, () => document.getElementById('toastRegion').textContent.includes('Pedido não encontrado.'));
    assert.equal(await p.page.$('.vl-pop'), null);
  } finally {
    await p.fechar();
  }
});

test('the home builds the score rows from its item, and its accept toast names the team of its path entry', async () => {
  const p = await abrirPedido(registro());
  try {
    const r = await p.page.evaluate(() => VelundaPedido.triagem.parcelasDoItem({
      nivel: 'P2', sla: null, idadeTexto: 'há 3 h', score: { prioridade: 60, prazo: 0, idade: 4, bonus: 5, ajuste: 2, total: 71 },
    }));
    assert.deepEqual(r.map((x) => [x.rotulo, x.texto, x.valor]), [
      ['Prioridade', 'P2 · Alta', 60], ['Prazo', 'sem prazo correndo', 0], ['Idade', 'aberto há 3 h', 4],
      ['Bônus', 'solicitantes a mais · ajuste +2', 7],
    ]);
    let feito = null;
    await p.page.evaluate(() => {
      window.__feito = null;
      VelundaPedido.triagem.aceitar('PED-7', {
        carga: [{ slug: 'suporte', caminho: 'Suporte', time: 'SUP', ativos: 2, wip: 5 }],
        onFeito: (res) => { window.__feito = res.pedido.numero; },
      });
    });
    await esperar(p, () => window.__feito === 'PED-7');
    feito = await toast(p);
    assert.equal(feito, 'PED-7 aceito · task movida para o Backlog do time SUPAbrir');
  } finally {
    await p.fechar();
  }
});
