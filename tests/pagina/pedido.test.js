'use strict';
// The request page against a scripted service: every relation's variant,
// texts of statuses and deadlines, drafts, failures, and hostile text.
const test = require('node:test');
const assert = require('node:assert/strict');
const { usarHarness } = require('./harness');
const {
  T0, PESSOA_A, me, Servico, falha, abrir, esperar, esperarChamadas, assentar, irPara, toast,
} = require('./core-apoio');

const h = usarHarness();

const ANA = { id: PESSOA_A.id, nome: 'Ana Souza', iniciais: 'AS', cor: '#3b82f6', setor: 'Financeiro' };
const CAIO = { id: 'p-caio', nome: 'Caio Prado', iniciais: 'CP', cor: '#d97706', setor: 'Tecnologia' };
const DORA = { id: 'p-dora', nome: 'Dora Reis', iniciais: 'DR', cor: '#7c3aed', setor: 'Comercial' };

// A request record as the service sends it; `extra` replaces fields.
function registro(extra) {
  return Object.assign({
    numero: 'PED-7', titulo: 'Notebook não liga', status: 'fila', statusRotulo: 'Na fila',
    proximoPasso: '2º na fila. Alguém do time SUP assume quando chegar a vez.',
    relacao: 'solicitante', acoes: ['cancelar', 'responder'], quemPediu: true,
    tipo: { slug: 'equipamento', nome: 'Equipamento', icone: 'ph-desktop' },
    caminho: { slug: 'suporte', nome: 'Suporte', nomeCompleto: 'Suporte', cor: '#2563eb', timeKey: 'SUP' },
    solicitante: ANA, solicitantesExtras: [], responsavel: null,
    espaco: { slug: 'tecnologia', nome: 'Tecnologia', destino: 'cirrano' },
    vinculo: { code: 'SUP-12', url: 'https://cirrano.test/t/SUP-12', time: { key: 'SUP' }, labels: [], statusSync: 'ok', statusSyncTexto: 'Sincronizado com SUP-12' },
    labels: [], idadeTexto: 'há 2 h',
    trilha: [{ rotulo: 'Aberto', feito: true, atual: false }, { rotulo: 'Triagem', feito: true, atual: false },
      { rotulo: 'Na fila', feito: false, atual: true }, { rotulo: 'Resolvido', feito: false, atual: false }],
    descricao: 'Apertei o botão e nada.\nNem a luz acende.',
    campos: [{ rotulo: 'Item', valor: 'Notebook' }, { rotulo: 'Vazio', valor: '' }],
    impacto: { rotulo: 'Só eu' }, urgencia: { rotulo: 'Sim, parado' },
    mensagens: [], historico: [],
    nivel: 'P3', nivelRotulo: 'Média', posicao: 2, filaTotal: 5,
    sla: { prazos: { resolucaoMin: 150 }, estourado: false, texto: '40% do prazo', consumo: 0.4 },
    score: { total: 41.6, prioridade: 30, prazo: 6, idade: 2, bonus: 5, ajuste: 0, config: { bonusSolicitante: 5 } },
  }, extra || {});
}

async function abrirPedido(rec, op = {}) {
  const servico = op.servico || new Servico();
  let atual = rec;
  servico.rota('GET /api/pedidos/' + rec.numero, () => (typeof atual === 'function' ? atual() : atual));
  const p = await abrir(h, Object.assign({
    servico,
    hash: '#/p/' + rec.numero,
    authStatus: { logado: true, me: op.me || me(PESSOA_A) },
    // a generous start before T0: a slow machine must not pass it before the pause
    pagina: { relogio: T0 - 120000 },
  }, op.abrir || {}));
  p.trocar = (r) => { atual = r; };
  await esperar(p, () => !!document.getElementById('req-title'));
  await assentar(p);
  return p;
}

const texto = (p, sel) => p.page.evaluate((s) => { const e = document.querySelector(s); return e ? e.textContent.replace(/\s+/g, ' ').trim() : null; }, sel);
const todos = (p, sel) => p.page.evaluate((s) => [...document.querySelectorAll(s)].map((e) => e.textContent.replace(/\s+/g, ' ').trim()), sel);
// "Rótulo valor" per property row.
const props = (p) => p.page.evaluate(() => [...document.querySelectorAll('.vl-prop')].map((e) =>
  (e.querySelector('dt').textContent.trim() + ' ' + e.querySelector('dd').textContent.trim()).replace(/\s+/g, ' ')));
const acoesVisiveis = (p) => p.page.evaluate(() => [...document.querySelectorAll('#view [data-act]')].map((e) => e.getAttribute('data-act')));
const grupos = (p) => p.page.evaluate(() => [...document.querySelectorAll('#view .vl-ped-grupo')].map((g) => {
  const t = g.querySelector('.vl-ped-h3');
  return t ? t.textContent : '';
}));

// Each relation as the service sends it: what the page must offer.
const VARIANTES = [
  {
    nome: 'requester while waiting for them',
    rec: { relacao: 'solicitante', status: 'aguardando', statusRotulo: 'Aguardando você', quemPediu: true, acoes: ['cancelar', 'responder'] },
    acoes: ['cancelar', 'msg'], grupos: ['', 'Cirrano'].slice(0, 1), enviar: 'Responder e retomar', props: 'Acompanhamento',
    ph: 'Escreva para a Tecnologia…', trilha: true, aviso: 'O time precisa de você.',
  },
  {
    nome: 'requester after the solution',
    rec: { relacao: 'solicitante', status: 'resolvido', statusRotulo: 'Resolvido', quemPediu: true, responsavel: CAIO,
      proximoPasso: 'Confirme se ficou resolvido. Sem resposta, encerra sozinho em 15/10. Outra frase.', acoes: ['confirmar', 'reabrir', 'responder'] },
    acoes: ['confirmar', 'reabrir', 'msg'], grupos: ['Confirmação'], enviar: 'Responder', props: 'Acompanhamento', trilha: true,
    aviso: 'Resolvido por Caio Prado. Confirme para encerrar, ou reabra se ainda não resolveu. Sem resposta, encerra sozinho em 15/10.',
  },
  {
    nome: 'requester of a closed request',
    rec: { relacao: 'solicitante', status: 'encerrado', statusRotulo: 'Encerrado', acoes: ['reabrir'] },
    acoes: ['reabrir'], grupos: [''], enviar: null, fim: 'Pedido encerrado. A conversa fica guardada.', props: 'Acompanhamento', trilha: true,
  },
  {
    nome: 'follower',
    rec: { relacao: 'gestor', quemPediu: false, acoes: ['seguir'], solicitante: DORA },
    me: me(PESSOA_A, { papel: 'gestor', gestorDe: [{ id: 's1', nome: 'Comercial' }] }),
    acoes: ['seguir'], grupos: ['Acompanhar'], enviar: null, fim: 'Pedido na fila. A conversa fica guardada.', props: 'Acompanhamento',
    trilha: true, migalha: 'Pedidos do setor',
  },
  {
    nome: 'sector manager deciding',
    rec: { relacao: 'gestor', status: 'aprovacao', statusRotulo: 'Em aprovação', quemPediu: false, acoes: ['aprovar', 'negar', 'seguir'],
      solicitante: DORA, sla: null, vinculo: null, posicao: null },
    me: me(PESSOA_A, { papel: 'gestor', gestorDe: [{ id: 's1', nome: 'Comercial' }] }),
    acoes: ['seguir', 'aprovar', 'negar'], grupos: ['Acompanhar', 'Aprovação'], enviar: null, props: 'Acompanhamento', trilha: true,
    migalha: 'Pedidos do setor', prazo: 'começa depois da aprovação',
  },
  {
    nome: 'named approver',
    rec: { relacao: 'aprovador', status: 'aprovacao', statusRotulo: 'Em aprovação', quemPediu: false, acoes: ['aprovar', 'negar', 'seguir'],
      solicitante: DORA, sla: null, vinculo: null },
    acoes: ['seguir', 'aprovar', 'negar'], grupos: ['Acompanhar', 'Aprovação'], enviar: null, props: 'Acompanhamento', trilha: true,
    migalha: 'Aprovações',
  },
  {
    nome: 'team on the tracker',
    rec: { relacao: 'equipe', quemPediu: false, acoes: ['redirecionar', 'mesclar', 'pedir_info', 'recusar', 'responder', 'nota_interna'], solicitante: DORA },
    me: me(PESSOA_A, { papel: 'triador' }),
    acoes: ['sugerir-resposta', 'abrir-task', 'redirecionar', 'mesclar', 'pedirinfo', 'recusar', 'nota', 'msg'], grupos: ['Cirrano', 'Console'],
    enviar: 'Responder', props: 'Propriedades', ph: 'Responder a Dora…', trilha: false, migalha: 'Suporte', via: true,
    ajuda: 'Vai para quem pediu e vira comentário na task SUP-12. Nota interna: só a equipe vê. Comentários no Cirrano sem /responder não chegam aqui.',
  },
  {
    nome: 'team on an internal queue',
    rec: { relacao: 'equipe', quemPediu: false, acoes: ['assumir', 'responder', 'nota_interna'], solicitante: DORA,
      espaco: { slug: 'sg', nome: 'Serviços Gerais', destino: 'interna' }, vinculo: null,
      caminho: { slug: 'manutencao', nome: 'Manutenção', nomeCompleto: 'Manutenção', cor: '#d97706', timeKey: null } },
    me: me(PESSOA_A, { papel: 'atendente' }),
    acoes: ['sugerir-resposta', 'assumir', 'nota', 'msg'], grupos: ['Fila interna'], enviar: 'Responder', props: 'Propriedades',
    ph: 'Responder a Dora…', trilha: false, migalha: 'Manutenção', via: false,
    ajuda: 'Vai para quem pediu, com aviso por e-mail. Nota interna: só a equipe vê.',
  },
];

for (const v of VARIANTES) {
  test(`relation: ${v.nome}`, async () => {
    const rec = registro(v.rec);
    const p = await abrirPedido(rec, { me: v.me });
    try {
      assert.deepEqual((await acoesVisiveis(p)).filter((a) => a !== 'rascunho').sort(), v.acoes.slice().sort());
      const g = (await grupos(p)).filter((x) => x !== 'Histórico');
      assert.deepEqual(g, v.grupos);
      assert.equal(await texto(p, '#secProps'), v.props);
      const botaoEnviar = await texto(p, '[data-act="msg"]');
      assert.equal(botaoEnviar, v.enviar);
      if (v.enviar) {
        assert.equal(await p.page.getAttribute('#reqMsg', 'placeholder'), v.ph || 'Escreva para a Tecnologia…');
      } else {
        assert.equal(await p.page.$('#reqMsg'), null);
      }
      if (v.fim) assert.equal(await texto(p, '.vl-conversa-fim'), v.fim);
      if (v.ajuda) assert.equal(await texto(p, '#reqMsgAjuda'), v.ajuda);
      assert.equal(!!(await p.page.$('.vl-trilha')), v.trilha, 'step trail for other viewers only');
      if (v.aviso) assert.ok((await todos(p, '.vl-aviso')).some((t) => t.startsWith(v.aviso)), await todos(p, '.vl-aviso'));
      if (v.migalha) assert.equal((await todos(p, '.vl-migalhas li'))[1], v.migalha);
      if (v.via !== undefined) assert.equal((await texto(p, '.vl-chip-status')).includes('via Cirrano'), v.via);
      if (v.via) {
        // before its task exists, the status is not the tracker's yet
        const semTask = await abrirPedido(registro(Object.assign({}, v.rec, { vinculo: null })), { me: v.me });
        try {
          assert.equal((await texto(semTask, '.vl-chip-status')).includes('via Cirrano'), false);
        } finally {
          await semTask.fechar();
        }
      }
      if (v.prazo) assert.ok((await props(p)).includes('Prazo ' + v.prazo), await props(p));
      // the team sees priority, requester and score; others do not
      const rotulos = await todos(p, '.vl-prop dt');
      assert.equal(rotulos.includes('Prioridade'), v.props === 'Propriedades');
      assert.equal(rotulos.includes('Score'), v.props === 'Propriedades');
      assert.deepEqual(p.erros, []);
    } finally {
      await p.fechar();
    }
  });
}

test('property texts: position, deadline, forecast, sprint, assignee', async () => {
  const hojeBahia = '2026-10-08'; // T0 is 12:00 in Bahia
  const casos = [
    [{ posicao: null }, 'Posição', 'entra na fila após a triagem'],
    [{ posicao: 2, filaTotal: null }, 'Posição', '2º de 2 na fila'],
    [{ posicao: 3, filaTotal: 9 }, 'Posição', '3º de 9 na fila'],
    [{}, 'Prazo', '2,5 h úteis · 40% do prazo'],
    [{ sla: { prazos: { resolucaoMin: 960 }, estourado: true, texto: 'estourou há 1 h' } }, 'Prazo', '16 h úteis · estourou há 1 h'],
    [{ status: 'resolvido', sla: { prazos: { resolucaoMin: 960 }, texto: 'dentro do prazo' } }, 'Prazo', '16 h úteis'],
    [{ previsao: hojeBahia }, 'Previsão', 'hoje · data prevista no Cirrano'],
    [{ previsao: '2026-10-09' }, 'Previsão', 'amanhã · data prevista no Cirrano'],
    [{ previsao: '2026-11-20' }, 'Previsão', '20/11 · data prevista no Cirrano'],
    [{ sprint: { nome: 'Sprint 42', inicio: '2026-10-13', fim: '2026-10-24' } }, 'Sprint', 'Sprint 42 · 13/10 a 24/10 · planejado no Cirrano'],
    [{ sprint: { inicio: '2026-10-13', fim: '2026-10-24' } }, 'Sprint', '13/10 a 24/10 · planejado no Cirrano'],
    [{ sprint: 'S-9' }, 'Sprint', 'S-9 · planejado no Cirrano'],
    [{}, 'Responsável', 'alguém do time Suporte assume'],
    [{ status: 'atendimento', statusRotulo: 'Em atendimento' }, 'Responsável', 'ninguém ainda'],
    [{ responsavel: CAIO, status: 'atendimento' }, 'Responsável', 'CP Caio Prado'],
  ];
  const p = await abrirPedido(registro());
  try {
    for (const [extra, rotulo, esperado] of casos) {
      p.trocar(registro(extra));
      await p.page.evaluate(() => Velunda.recarregar({ forcar: true }));
      await assentar(p);
      const linhas = await props(p);
      const l = linhas.find((x) => x.startsWith(rotulo + ' '));
      assert.equal(l, rotulo + ' ' + esperado, JSON.stringify(extra));
    }
    // the overrun deadline text is in the warning colour
    p.trocar(registro({ sla: { prazos: { resolucaoMin: 960 }, estourado: true, texto: 'estourou' } }));
    await p.page.evaluate(() => Velunda.recarregar({ forcar: true }));
    await assentar(p);
    assert.ok(await p.page.$('.vl-prop .vl-atencao'));
  } finally {
    await p.fechar();
  }
});

test('status texts: chip, trail of a cancelled request, conversation count and opening text', async () => {
  const casos = [
    [{ status: 'cancelado', statusRotulo: 'Cancelado', acoes: [] }, { trilha: ['Cancelado'], chip: 'Cancelado' }],
    [{ status: 'xyz', statusRotulo: '' }, { chip: 'Em triagem' }],
    [{ descricao: '', mensagens: [{ autor: CAIO, corpo: 'oi', criadoEm: new Date(T0 - 5 * 60000).toISOString(), visibilidade: 'publica' }] },
      { conversa: 'Conversa 1', primeira: 'oi', quando: 'há 5 min', semDetalhes: true }],
    [{ mensagens: [{ corpo: 'do Cirrano', criadoEm: new Date(T0 - 3 * 3600000).toISOString(), visibilidade: 'publica' }] },
      { conversa: 'Conversa 2', primeira: 'Apertei o botão e nada.\nNem a luz acende.', quando: 'há 2 h', autor2: 'Cirrano' }],
  ];
  const p = await abrirPedido(registro());
  try {
    for (const [extra, e] of casos) {
      p.trocar(registro(extra));
      await p.page.evaluate(() => Velunda.recarregar({ forcar: true }));
      await assentar(p);
      if (e.trilha) assert.deepEqual(await todos(p, '.vl-trilha li'), e.trilha);
      if (e.chip) assert.equal(await texto(p, '.vl-chip-status'), e.chip);
      if (e.conversa) assert.equal(await texto(p, '#secConversa'), e.conversa);
      if (e.primeira) {
        const corpo = await p.page.evaluate(() => document.querySelector('.vl-msg .vl-msg-texto').textContent);
        assert.equal(corpo, e.primeira);
        assert.equal(await texto(p, '.vl-msg .vl-msg-quando'), e.quando);
      }
      if (e.semDetalhes) assert.ok((await todos(p, '#secPedido ~ p')).includes('Sem detalhes.'));
      if (e.autor2) assert.equal((await todos(p, '.vl-msg-nome'))[1], e.autor2);
    }
  } finally {
    await p.fechar();
  }
});

test('the draft stays with its request across navigation and is dropped after sending', async () => {
  const servico = new Servico();
  const r7 = registro();
  const r8 = registro({ numero: 'PED-8', titulo: 'Outro' });
  servico.rota('GET /api/pedidos/PED-8', () => r8);
  let corpo = null;
  servico.rota('POST /api/pedidos/PED-7/mensagens', (q, args) => { corpo = args.body; return {}; });
  const p = await abrirPedido(r7, { servico });
  try {
    await p.page.fill('#reqMsg', 'rascunho do sete');
    await irPara(p, '#/p/PED-8');
    await esperar(p, () => document.getElementById('req-title') && document.getElementById('req-title').textContent === 'Outro');
    assert.equal(await p.page.inputValue('#reqMsg'), '', 'another request starts empty');
    await irPara(p, '#/p/PED-7');
    await esperar(p, () => document.getElementById('req-title').textContent === 'Notebook não liga');
    assert.equal(await p.page.inputValue('#reqMsg'), 'rascunho do sete');

    // a blank message sends nothing and focuses the field
    await p.page.fill('#reqMsg', '   ');
    await p.page.click('[data-act="msg"]');
    await assentar(p);
    assert.equal(servico.vistas('POST /api/pedidos/PED-7/mensagens').length, 0);
    assert.equal(await p.page.evaluate(() => document.activeElement.id), 'reqMsg');

    await p.page.fill('#reqMsg', '  segue a foto  ');
    await p.page.click('[data-act="msg"]');
    await esperarChamadas(p, 'POST /api/pedidos/PED-7/mensagens', 1);
    assert.deepEqual(corpo, { corpo: 'segue a foto', visibilidade: 'publica' });
    await esperar(p, () => document.getElementById('toastRegion').textContent.includes('Mensagem enviada à Tecnologia'));
    await assentar(p);
    assert.equal(await p.page.inputValue('#reqMsg'), '');
    await irPara(p, '#/p/PED-8');
    await irPara(p, '#/p/PED-7');
    await esperar(p, () => document.getElementById('req-title').textContent === 'Notebook não liga');
    assert.equal(await p.page.inputValue('#reqMsg'), '', 'the sent draft is gone');
  } finally {
    await p.fechar();
  }
});

test('a second send while the first runs sends nothing; a failed send keeps the text', async () => {
  const servico = new Servico();
  let liberar;
  let vez = 0;
  servico.rota('POST /api/pedidos/PED-7/mensagens', () => {
    vez++;
    if (vez === 1) return new Promise((r) => { liberar = () => r(falha(500, 'ERRO', 'Falhou no serviço.')); });
    return {};
  });
  const p = await abrirPedido(registro(), { servico });
  try {
    await p.page.fill('#reqMsg', 'primeira');
    await p.page.click('[data-act="msg"]');
    await esperarChamadas(p, 'POST /api/pedidos/PED-7/mensagens', 1);
    await p.page.evaluate(() => Velunda.executar('msg', document.querySelector('[data-act="msg"]')));
    await assentar(p);
    assert.equal(servico.vistas('POST /api/pedidos/PED-7/mensagens').length, 1);
    liberar();
    await esperar(p, () => document.getElementById('toastRegion').textContent.includes('Falhou no serviço.'));
    assert.equal(await p.page.inputValue('#reqMsg'), 'primeira');
    await p.page.click('[data-act="msg"]');
    await esperarChamadas(p, 'POST /api/pedidos/PED-7/mensagens', 2);
  } finally {
    await p.fechar();
  }
});

test('writes: bodies, toasts and the reload after each; a 409 shows the message and reloads', async () => {
  const casos = [
    { rec: { status: 'resolvido', acoes: ['confirmar', 'reabrir'] }, clicar: '[data-act="confirmar"]', chamada: 'POST /api/pedidos/PED-7/confirmar', corpo: {}, toast: 'PED-7 encerrado. Obrigado por confirmar.' },
    { rec: { status: 'resolvido', acoes: ['confirmar', 'reabrir'] }, clicar: '[data-act="reabrir"]', chamada: 'POST /api/pedidos/PED-7/reabrir', corpo: {}, toast: 'PED-7 reaberto · voltou para a triagem' },
    { rec: { relacao: 'gestor', acoes: ['seguir'] }, clicar: '[data-act="seguir"]', chamada: 'POST /api/pedidos/PED-7/seguir', corpo: {}, toast: 'Você acompanha PED-7 · +1 solicitante no score' },
    { rec: { relacao: 'equipe', acoes: ['assumir'], espaco: { nome: 'SG', destino: 'interna' } }, clicar: '[data-act="assumir"]', chamada: 'POST /api/pedidos/PED-7/assumir', corpo: {}, toast: 'Você assumiu PED-7 · quem pediu foi avisado' },
    { rec: { relacao: 'gestor', status: 'aprovacao', acoes: ['aprovar', 'negar'] }, clicar: '[data-act="aprovar"]', chamada: 'POST /api/pedidos/PED-7/aprovacao', corpo: { decisao: 'aprovar' }, toast: 'PED-7 aprovado · criando a task no Cirrano…' },
    { rec: { relacao: 'gestor', status: 'aprovacao', acoes: ['aprovar'], espaco: { nome: 'SG', destino: 'interna' } }, clicar: '[data-act="aprovar"]', chamada: 'POST /api/pedidos/PED-7/aprovacao', corpo: { decisao: 'aprovar' }, toast: 'PED-7 aprovado' },
    { rec: { acoes: ['cancelar'] }, clicar: '[data-act="cancelar"]', dialogo: 'não preciso mais', chamada: 'POST /api/pedidos/PED-7/cancelar', corpo: { motivo: 'não preciso mais' }, toast: 'PED-7 cancelado · task movida para Cancelado no Cirrano' },
    { rec: { acoes: ['cancelar'], status: 'aprovacao' }, clicar: '[data-act="cancelar"]', dialogo: '', chamada: 'POST /api/pedidos/PED-7/cancelar', corpo: {}, toast: 'PED-7 cancelado' },
    { rec: { relacao: 'equipe', status: 'atendimento', acoes: ['resolver'], espaco: { nome: 'SG', destino: 'interna' } }, clicar: '[data-act="resolver"]', dialogo: 'troquei o cabo', chamada: 'POST /api/pedidos/PED-7/resolver', corpo: { nota: 'troquei o cabo' }, toast: 'PED-7 resolvido · quem pediu vai confirmar' },
    { rec: { relacao: 'gestor', status: 'aprovacao', acoes: ['negar'] }, clicar: '[data-act="negar"]', dialogo: '', chamada: 'POST /api/pedidos/PED-7/aprovacao', corpo: { decisao: 'negar' }, toast: 'PED-7 negado. Quem pediu foi avisado.' },
    { rec: { relacao: 'gestor', status: 'aprovacao', acoes: ['negar'] }, clicar: '[data-act="negar"]', dialogo: 'já existe', chamada: 'POST /api/pedidos/PED-7/aprovacao', corpo: { decisao: 'negar', motivo: 'já existe' }, toast: 'PED-7 negado. Quem pediu foi avisado.' },
  ];
  const servico = new Servico();
  let corpo;
  for (const c of casos) {
    const [met, cam] = c.chamada.split(' ');
    servico.rota(`${met} ${cam}`, (q, args) => { corpo = args.body; return {}; });
  }
  const p = await abrirPedido(registro(), { servico });
  try {
    for (const c of casos) {
      p.trocar(registro(c.rec));
      await p.page.evaluate(() => Velunda.recarregar({ forcar: true }));
      await esperar(p, (sel) => !!document.querySelector(sel), c.clicar);
      await p.page.evaluate(() => VelundaUI.toast(''));
      servico.limpar();
      corpo = undefined;
      await p.page.click(c.clicar);
      if (c.dialogo !== undefined) {
        await esperar(p, () => !!document.querySelector('#actDlg[open]'));
        await p.page.fill('#dlg-txt', c.dialogo);
        await p.page.click('#actDlg .vl-dlg-ok');
      }
      await esperarChamadas(p, 'GET /api/pedidos/PED-7', 1);
      assert.deepEqual(corpo, c.corpo, c.clicar);
      assert.deepEqual(servico.vistas().filter((x) => x.startsWith('POST')), [c.chamada]);
      assert.equal(await toast(p), c.toast + (/reaberto|aprovado/.test(c.toast) ? 'Abrir' : ''));
    }
  } finally {
    await p.fechar();
  }

  // 409: the service's message, and the page reads the request again
  const servico2 = new Servico();
  servico2.rota('POST /api/pedidos/PED-7/confirmar', () => falha(409, 'CONFLITO', 'Alguém mudou isso agora há pouco. Atualize e tente de novo.'));
  const q = await abrirPedido(registro({ status: 'resolvido', acoes: ['confirmar'] }), { servico: servico2 });
  try {
    const p = q;
    servico2.limpar();
    await p.page.click('[data-act="confirmar"]');
    await esperarChamadas(p, 'GET /api/pedidos/PED-7', 1);
    await esperar(p, () => document.getElementById('toastRegion').textContent.includes('Alguém mudou isso agora há pouco.'));

    // a dialog's failure stays inside the dialog with the typed text
    servico2.rota('POST /api/pedidos/PED-7/cancelar', () => falha(409, 'CONFLITO', 'Já foi cancelado.'));
    p.trocar(registro({ acoes: ['cancelar'] }));
    await p.page.evaluate(() => Velunda.recarregar({ forcar: true }));
    await assentar(p);
    await p.page.click('[data-act="cancelar"]');
    await p.page.fill('#dlg-txt', 'motivo digitado');
    await p.page.click('#actDlg .vl-dlg-ok');
    await esperar(p, () => document.querySelector('#actDlg .vl-dlg-erro') && !document.querySelector('#actDlg .vl-dlg-erro').hidden);
    assert.equal(await texto(p, '#actDlg .vl-dlg-erro'), 'Já foi cancelado.');
    assert.equal(await p.page.inputValue('#dlg-txt'), 'motivo digitado');
  } finally {
    await q.fechar();
  }
});

test('load failures: 404 and 403 show the lock page, others offer a retry; a failed suggestion is silent', async () => {
  for (const [st, titulo] of [[404, 'Nada para ver aqui'], [403, 'Nada para ver aqui'], [500, 'Não deu para carregar']]) {
    const servico = new Servico();
    servico.rota('GET /api/pedidos/PED-9', () => falha(st, 'X', 'mensagem ' + st));
    const p = await abrir(h, { servico, hash: '#/p/PED-9' });
    try {
      await esperar(p, () => !!document.querySelector('.vl-erro-tela'));
      assert.equal(await texto(p, '.vl-erro-tela h2'), titulo);
      assert.equal(await texto(p, '.vl-erro-tela p'), 'mensagem ' + st);
    } finally {
      await p.fechar();
    }
  }

  const servico = new Servico();
  servico.rota('GET /api/pedidos/PED-7/ia', () => falha(500, 'X', 'sem modelo'));
  const p = await abrirPedido(registro({ relacao: 'equipe', acoes: ['aplicar_ia', 'responder'] }), { servico, me: me(PESSOA_A, { papel: 'triador' }) });
  try {
    await esperarChamadas(p, 'GET /api/pedidos/PED-7/ia', 1);
    await esperar(p, () => !document.querySelector('.vl-ia'));
    assert.equal(await toast(p), '');
    assert.ok(await p.page.$('#req-title'));
  } finally {
    await p.fechar();
  }
});

test('the AI card for the team: highlight, priority bars of the suggested level, distribution', async () => {
  const servico = new Servico();
  servico.rota('GET /api/pedidos/PED-7/ia', () => ({
    sugestaoId: 's1',
    diferencas: { nivel: { para: 'P1' } },
    duplicata: { numero: 'PED-3', titulo: 'Notebook <b>', p: 0.8 },
    cartao: {
      tipo: 'duplicata', eyebrow: 'Sugestão da IA', origem: 'modelo de triagem', confianca: 'alta', confiancaRotulo: 'confiança alta',
      texto: '82% de chance de ser PED-3 · Notebook <b> (PED-3 · Notebook <b>)',
      distribuicao: [{ rotulo: 'Suporte', pct: 104.6, top: true }, { rotulo: 'Infra', pct: 'x' }],
      fatos: [{ rotulo: 'Prioridade', valor: 'P1' }, { rotulo: 'Caminho', valor: 'Suporte', icone: 'ph-path' }],
      ajuda: 'Aplicar junta os dois.', acoes: [{ id: 'aplicar', rotulo: 'Aplicar', primaria: true }],
    },
  }));
  const p = await abrirPedido(registro({ relacao: 'equipe', acoes: ['aplicar_ia'] }), { servico, me: me(PESSOA_A, { papel: 'admin' }) });
  try {
    await esperar(p, () => !!document.querySelector('.vl-ia:not(.vl-ia-esq)'));
    const negritos = await todos(p, '.vl-ia-texto b');
    assert.deepEqual(negritos, ['82%', 'PED-3 · Notebook <b>', 'PED-3 · Notebook <b>']);
    assert.equal(await p.page.$('.vl-ia-texto b b'), null, 'markup in the text stays text');
    assert.deepEqual(await todos(p, '.vl-dist-pct'), ['100%', '0%']);
    assert.ok(await p.page.$('.vl-ia-fato .vl-bars[data-nivel="P1"]'));
    assert.equal(await p.page.getAttribute('.vl-ia-conf', 'data-conf'), 'alta');
  } finally {
    await p.fechar();
  }
});

test('task link: opened through the host, refused with a toast, missing without a code or address', async () => {
  const servico = new Servico();
  const links = [];
  const p = await abrirPedido(registro({ relacao: 'equipe', acoes: [] }), {
    servico, me: me(PESSOA_A, { papel: 'triador' }),
    abrir: { respostas: { abrir_link: (a) => { links.push(a.url); throw { status: 0, code: 'LINK_RECUSADO', message: 'Endereço não permitido.' }; } } },
  });
  try {
    await p.page.click('[data-act="abrir-task"]');
    await esperar(p, () => document.getElementById('toastRegion').textContent.includes('Endereço não permitido.'));
    assert.deepEqual(links, ['https://cirrano.test/issue/SUP-12']);
    // without the tracker's base address, vinculo.url; with neither, nothing
    await p.page.evaluate(() => { Velunda.state.app = { debug: false }; });
    p.trocar(registro({ relacao: 'equipe', acoes: [] }));
    await p.page.evaluate(() => Velunda.recarregar({ forcar: true }));
    await assentar(p);
    assert.equal(await p.page.getAttribute('.vl-ped-ctx [data-link]', 'data-link'), 'https://cirrano.test/t/SUP-12');
    p.trocar(registro({ relacao: 'equipe', acoes: [], vinculo: { code: 'SUP-12', statusSync: 'erro', statusSyncTexto: 'falhou' } }));
    await p.page.evaluate(() => Velunda.recarregar({ forcar: true }));
    await assentar(p);
    assert.equal(await p.page.$('.vl-ped-ctx [data-link]'), null);
    links.length = 0;
    await p.page.click('[data-act="abrir-task"]');
    await assentar(p);
    assert.deepEqual(links, []);
    assert.equal(await p.page.getAttribute('.vl-sync', 'data-s'), 'erro');
  } finally {
    await p.fechar();
  }
});

test('free text from the service is shown as text', async () => {
  const X = '<img src=x onerror="window.__xss=1"><script>window.__xss=2</script>"\'&';
  const pessoa = { id: 'p-x', nome: X, iniciais: '<b>', cor: 'red;background:url(x)', setor: X };
  const rec = registro({
    relacao: 'equipe', titulo: X, descricao: X, proximoPasso: X, statusRotulo: X, idadeTexto: X,
    tipo: { nome: X, icone: 'ph-x" onclick="1' },
    caminho: { slug: X, nomeCompleto: X, cor: 'javascript:1', timeKey: X },
    solicitante: pessoa, responsavel: pessoa, solicitantesExtras: [pessoa],
    campos: [{ rotulo: X, valor: X }], impacto: { rotulo: X }, nivelNota: X,
    mensagens: [{ autor: Object.assign({ equipe: true }, pessoa), corpo: X, criadoEm: X, visibilidade: 'interna' }],
    historico: [{ ator: pessoa, texto: X, criadoEm: X }, { ator: null, trechos: [{ texto: X, negrito: true }], criadoEm: X }],
    vinculo: { code: X, url: 'javascript:alert(1)', labels: [X], statusSync: X, statusSyncTexto: X },
    sla: { prazos: { resolucaoMin: 60 }, texto: X }, previsao: X, sprint: { nome: X },
    acoes: ['responder', 'nota_interna'], espaco: { nome: X, destino: 'cirrano' },
  });
  const p = await abrirPedido(rec, { me: me(PESSOA_A, { papel: 'admin' }) });
  try {
    const n = await p.page.evaluate(() => document.querySelectorAll('#view img, #view script, #topbar img, [onclick], [onerror]').length);
    assert.equal(n, 0);
    assert.equal(await p.page.evaluate(() => window.__xss), undefined);
    assert.equal(await texto(p, '#req-title'), X.replace(/\s+/g, ' '));
    assert.ok((await p.page.evaluate(() => document.getElementById('view').textContent)).includes('<script>'));
    // colours that are not colours fall back
    assert.equal(await p.page.evaluate(() => [...document.querySelectorAll('#view [style]')].some((e) => /url\(|javascript/.test(e.getAttribute('style')))), false);
    assert.deepEqual(p.erros, []);
  } finally {
    await p.fechar();
  }
});

test('focus goes to the title once per opening; a background reload does not take it from the composer', async () => {
  const p = await abrirPedido(registro());
  try {
    assert.equal(await p.page.evaluate(() => document.activeElement.id), 'req-title');
    await p.page.focus('#reqMsg');
    await p.page.keyboard.type('digitando');
    await p.page.evaluate(() => Velunda.recarregar({ forcar: true }));
    await assentar(p);
    assert.equal(await p.page.evaluate(() => document.activeElement.id), 'reqMsg');
    assert.equal(await p.page.inputValue('#reqMsg'), 'digitando');
    // Ctrl+Enter sends
    p.servico.rota('POST /api/pedidos/PED-7/mensagens', () => ({}));
    await p.page.keyboard.press('Control+Enter');
    await esperarChamadas(p, 'POST /api/pedidos/PED-7/mensagens', 1);
  } finally {
    await p.fechar();
  }
});
