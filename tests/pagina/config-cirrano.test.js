'use strict';
// "Cirrano" with a scripted service and a paused clock: the block of each
// connection state, the key and secret forms (only the hint ever comes back),
// the project choice, the tests of connection and webhook, resend and discard
// behind their confirmations, the outbox as a table of statuses, the links
// filter, the four reads each failing alone, the internal queue reading
// nothing, "Estado agora" as a table, and axe with screenshots in both themes.
const test = require('node:test');
const assert = require('node:assert/strict');
const { usarHarness } = require('./harness');
const A = require('./core-apoio');
const { EU, clicar } = require('./config-apoio');
const { semViolacoesNosTemas, porTema, semTransicoes } = require('./axe');

const h = usarHarness();

function meCom(destino) {
  return A.me(EU, {
    papel: 'admin', papelRotulo: 'Administrador do espaço',
    espacoAtual: { id: '1', nome: 'Tecnologia', destino },
    espacos: [{ id: '1', nome: 'Tecnologia', destino, papel: 'admin' }],
  });
}

const MIN = 60000;
const antes = (ms) => new Date(A.T0 - ms).toISOString();

function pacote(destino) {
  return {
    espaco: { id: '1', slug: 'tecnologia', nome: 'Tecnologia', destino, cirranoWorkspaceId: 'boreal', quemPodeAbrir: 'todos', setoresPermitidos: [] },
    calendario: { diasSemana: [1, 2, 3, 4, 5], inicio: '08:00', fim: '18:00', feriadosRegioes: ['BR'] },
    config: {
      cirrano: {
        usuarioIntegracaoNome: 'Velunda', projetoId: 'prj_ped', projetoNome: 'Pedidos',
        eventos: { created: true, updated: true, deleted: false, comment: true },
        reconciliacaoMin: 10, revisaoManualAposHoras: 24, ordemGerenciada: true,
      },
    },
    tipos: [], caminhos: [], caminhosInativos: [], arvore: [], regras: [], setores: [], pessoas: [], politicasSla: [],
    opcoes: { icones: [], cores: [], papeis: [] },
    integracao: { chave: { configurada: true, dica: '…q7Rk' }, webhook: { configurado: true, dica: 'whsec_…3f9a' } },
  };
}

// The status of each connection state, as the service answers it.
const CHAVE_OK = { configurada: true, dica: '…q7Rk', expiraEm: '2027-03-01', vencida: false, diasParaVencer: 144, alerta: false };
const ESTADOS = {
  conectado: { chave: CHAVE_OK, pausadoMotivo: '' },
  pausado: { chave: CHAVE_OK, pausadoMotivo: 'Falhas seguidas no Cirrano' },
  'sem chave': { chave: { configurada: false, dica: '', expiraEm: null, vencida: false, diasParaVencer: null, alerta: false }, pausadoMotivo: 'Sem chave da API' },
  'chave vencida': { chave: { configurada: true, dica: '…q7Rk', expiraEm: '2026-10-01', vencida: true, diasParaVencer: -7, alerta: true }, pausadoMotivo: 'A chave da API venceu' },
};

function status(estado) {
  const e = ESTADOS[estado];
  return {
    chave: Object.assign({}, e.chave),
    webhook: { configurado: true, dica: 'whsec_…3f9a', url: 'https://svc.test/api/webhooks/cirrano', urlDoEspaco: null, anterior: null },
    reconciliacao: { pausadoMotivo: e.pausadoMotivo, ultimaEm: antes(5 * MIN), ultimoErro: '', ultimoErroEm: null },
    outbox: { pendentes: 2, enviando: 1, revisaoManual: 1 }, inbox: { naoProcessados: 1 },
    vinculos: { total: 25, ok: 1, pendente: 22, conflito: 1, perdido: 1, sem_tempo_real: 0 },
  };
}

const OUTBOX = [
  { id: 'obx_5', seq: 5, tipo: 'comentar', status: 'pendente', tentativas: 2, erro: 'Cirrano 503', enviadoEm: null, pedido: { numero: 'PED-1005' } },
  { id: 'obx_4', seq: 4, tipo: 'mover_task', status: 'enviando', tentativas: 1, erro: '', enviadoEm: null, pedido: { numero: 'PED-1004' } },
  { id: 'obx_3', seq: 3, tipo: 'atualizar_task', status: 'enviado', tentativas: 1, erro: '', enviadoEm: antes(3 * MIN), pedido: { numero: 'PED-1003' } },
  { id: 'obx_2', seq: 2, tipo: 'criar_task', status: 'revisao_manual', tentativas: 9, erro: 'Projeto não encontrado', enviadoEm: null, pedido: { numero: 'PED-1002' } },
  { id: 'obx_1', seq: 1, tipo: 'ordenar', status: 'descartado', tentativas: 3, erro: '', enviadoEm: null, pedido: null },
  { id: 'obx_0', seq: 0, tipo: 'arquivar', status: 'esquisito', tentativas: 0, erro: '', enviadoEm: null, pedido: null },
];

// 25 links: 22 waiting to be sent, then one of each other state.
function vinculos() {
  const l = [];
  for (let i = 1; i <= 22; i++) {
    l.push({ task: { code: 'TEC-' + i }, pedido: { numero: 'PED-' + (2000 + i), titulo: 'Pedido ' + i }, statusSync: 'pendente', ultimoSyncEm: antes(i * MIN), papel: 'principal' });
  }
  l.push({ task: { code: 'TEC-90' }, pedido: { numero: 'PED-2090', titulo: 'Notebook novo' }, statusSync: 'ok', ultimoSyncEm: antes(2 * MIN), papel: 'principal' });
  l.push({ task: { code: 'TEC-91' }, pedido: { numero: 'PED-2091', titulo: 'Acesso ao ERP' }, statusSync: 'conflito', ultimoSyncEm: null, papel: 'mesclado' });
  l.push({ task: null, pedido: { numero: 'PED-2092', titulo: 'Task que sumiu' }, statusSync: 'perdido', ultimoSyncEm: antes(120 * MIN), papel: 'principal' });
  return l;
}

const PROJETOS = [{ id: 'prj_ped', data: { name: 'Pedidos' } }, { id: 'prj_inf', data: { name: 'Infraestrutura' } }, { id: 'prj_sem', data: {} }];

// The service as the section sees it: each read can fail alone (null), every write is recorded.
function servico(op = {}) {
  const s = new A.Servico();
  s.dados = pacote(op.destino || 'cirrano');
  s.status = status(op.estado || 'conectado');
  s.outbox = OUTBOX.map((o) => Object.assign({}, o));
  s.vinculos = vinculos();
  s.projetos = PROJETOS;
  s.corpos = [];
  s.falhas = [];
  const indisponivel = () => A.falha(503, 'INDISPONIVEL', 'Agora não.');
  s.rota('GET /api/admin/config', () => JSON.parse(JSON.stringify(s.dados)));
  s.rota('GET /api/admin/cirrano/status', () => (s.status ? s.status : indisponivel()));
  s.rota('GET /api/admin/cirrano/outbox', () => (s.outbox ? s.outbox : indisponivel()));
  s.rota('GET /api/admin/cirrano/vinculos', () => (s.vinculos ? s.vinculos : indisponivel()));
  s.rota('GET /api/admin/cirrano/cache', (q) => (s.projetos && q.model === 'project' ? s.projetos : indisponivel()));
  const escrita = (aplicar) => (q, args) => {
    s.corpos.push(`${args.method} ${args.path} ${JSON.stringify(args.body)}`);
    const f = s.falhas.shift();
    return f ? A.falha(f[0], 'RECUSADO', f[1]) : aplicar(args);
  };
  s.rota('PUT /api/admin/cirrano/chave', escrita((a) => ({ expiraEm: a.body.expiraEm })));
  s.rota('PUT /api/admin/cirrano/webhook-segredo', escrita(() => ({})));
  s.rota('PATCH /api/admin/config/cirrano', escrita((a) => Object.assign(s.dados.config.cirrano, a.body)));
  s.rota('PATCH /api/admin/espaco', escrita((a) => Object.assign(s.dados.espaco, a.body)));
  s.teste = { ok: true, times: [{ id: 't1', name: 'TI' }, { id: 't2', name: 'Infra' }], ms: 182, erro: '' };
  s.rota('POST /api/admin/cirrano/testar', escrita(() => s.teste));
  s.webhook = { assinaturaValida: true, status: 204, ms: 41, motivo: '' };
  s.rota('POST /api/admin/cirrano/webhook/testar', escrita(() => s.webhook));
  s.rota('POST /api/admin/cirrano/reconciliar', escrita(() => ({})));
  s.rota('POST /api/admin/cirrano/cache/atualizar', escrita(() => ({})));
  s.rota('POST /api/admin/config/cirrano/restaurar', escrita(() => s.dados.config.cirrano));
  for (const o of OUTBOX) {
    s.rota(`POST /api/admin/cirrano/outbox/${o.id}/reenviar`, escrita(() => ({})));
    s.rota(`POST /api/admin/cirrano/outbox/${o.id}/descartar`, escrita(() => ({})));
  }
  return s;
}

async function abrirCirrano(op = {}) {
  const s = op.servico || servico(op);
  const pagina = Object.assign({ relogio: A.T0 - 30000 }, op.pagina || {});
  const p = await A.abrir(h, Object.assign({ servico: s, authStatus: { logado: true, me: meCom(s.dados.espaco.destino) }, hash: '#/config/cirrano' },
    op.appInfo ? { appInfo: op.appInfo } : {}, { pagina }));
  await A.esperar(p, () => !!document.querySelector('.ci-settings-page[data-section="cirrano"] .ci-settings-block'));
  await A.assentar(p);
  return p;
}

const corpos = (p) => p.servico.corpos.slice();
const texto = (p, sel) => p.page.evaluate((s) => { const e = document.querySelector(s); return e ? e.textContent : null; }, sel);
const textos = (p, sel) => p.page.$$eval(sel, (l) => l.map((x) => x.textContent));
// The row with that label: its help and the text of its control.
const linha = (p, rotulo) => p.page.evaluate((r) => {
  for (const row of document.querySelectorAll('.ci-settings-row')) {
    if (row.querySelector('.ci-account-setting-label').textContent === r) {
      const a = row.querySelector('.ci-account-help');
      return { ajuda: a ? a.textContent : '', controle: row.querySelector('.ci-settings-row-control').textContent };
    }
  }
  return null;
}, rotulo);
const blocos = (p) => textos(p, '.ci-settings-body > .ci-settings-block > h2');
const avisos = (p, bloco) => p.page.evaluate((b) => {
  const sec = [...document.querySelectorAll('.ci-settings-block')].find((x) => x.querySelector('h2').textContent === b);
  return [...sec.querySelectorAll('.vl-aviso')].map((x) => x.textContent);
}, bloco);

test('cada estado da conexão mostra o seu bloco, sem violações de acessibilidade nos dois temas', async () => {
  const casos = [
    // estado, pause warning, button, expiry over its second line, key warning
    ['conectado', [], 'Trocar', '01/03/2027144 dias', []],
    ['pausado', ['Integração pausada: Falhas seguidas no Cirrano. Nada se perde: os envios esperam na outbox.'], 'Trocar', '01/03/2027144 dias', []],
    ['sem chave', ['Integração pausada: Sem chave da API. Nada se perde: os envios esperam na outbox.'], 'Informar', '—sem vencimento informado', []],
    ['chave vencida', ['Integração pausada: A chave da API venceu. Nada se perde: os envios esperam na outbox.'], 'Trocar', '01/10/2026vencida',
      ['A chave venceu. A outbox está pausada até a troca.']],
  ];
  for (const [estado, pausa, botao, vence, alertaChave] of casos) {
    const p = await abrirCirrano({ estado });
    assert.deepEqual(await blocos(p), ['Conexão', 'Webhooks', 'Reconciliação e outbox', 'Outbox', 'Vínculos'], estado);
    assert.equal(await texto(p, '.vl-cir-estado'), estado);
    assert.equal(await p.page.getAttribute('.vl-cir-estado', 'data-estado'), estado.replace(' ', '-'));
    const avisosConexao = await avisos(p, 'Conexão');
    assert.deepEqual(avisosConexao, pausa.concat(alertaChave), estado);
    assert.equal(await texto(p, 'button[data-act="abrir-form"][data-id="cirrano-chave"]'), botao, estado);
    assert.equal((await linha(p, 'Vence em')).controle, vence, estado);
    const CHAVE = 'input[aria-label="Chave da API v1 (só o final)"]';
    assert.equal(await p.page.inputValue(CHAVE), estado === 'sem chave' ? '' : '…q7Rk');
    assert.equal(await p.page.getAttribute(CHAVE, 'placeholder'), 'Nenhuma chave guardada');
    assert.equal(await p.page.getAttribute(CHAVE, 'readonly'), '');
    await p.page.clock.resume();
    await semViolacoesNosTemas(p.page, { nome: 'cirrano ' + estado, contexto: '#view' });
    await p.fechar();
  }
  // A key that is due soon, still connected: the warning counts the days.
  const s = servico();
  Object.assign(s.status.chave, { diasParaVencer: 1, alerta: true, expiraEm: '2026-10-09' });
  const p = await abrirCirrano({ servico: s });
  assert.deepEqual(await avisos(p, 'Conexão'), ['A chave vence em 1 dia. Troque antes para a outbox não pausar.']);
  assert.equal((await linha(p, 'Vence em')).controle, '09/10/20261 dia');
  assert.equal(await texto(p, '.vl-cir-estado'), 'conectado');
  await p.fechar();
});

test('a chave: data um ano à frente, chave vazia não envia, recusa mantém o que foi digitado, sucesso só deixa a dica', async () => {
  const p = await abrirCirrano();
  const ABRE = 'button[data-act="abrir-form"][data-id="cirrano-chave"]';
  assert.equal(await p.page.getAttribute(ABRE, 'aria-expanded'), 'false');
  await clicar(p, ABRE);
  assert.equal(await p.page.getAttribute(ABRE, 'aria-expanded'), 'true');
  assert.equal(await p.page.getAttribute('#cfgCirranoChave', 'type'), 'password');
  assert.equal(await p.page.getAttribute('#cfgCirranoChave', 'autocomplete'), 'off');
  assert.equal(await p.page.getAttribute('#cfgCirranoChave', 'placeholder'), 'workspace.segredo');
  // The page runs in Tokyo, where T0 is already 9 October 2026: a year ahead is that local day.
  assert.equal(await p.page.inputValue('#cfgCirranoVence'), '2027-10-09');
  assert.equal(await texto(p, 'form[data-submit="cirrano-chave"] .ci-account-help'),
    'Crie no Cirrano com o usuário de integração (escopo write). A nova vale na hora; a antiga deixa de ser usada aqui.');
  await clicar(p, 'form[data-submit="cirrano-chave"] button[type="submit"]');
  await A.esperarTexto(p, '#cfgCirranoChave-erro', 'Cole a chave nova antes de salvar.');
  await p.page.fill('#cfgCirranoChave', '   ');
  await p.page.press('#cfgCirranoChave', 'Enter');
  await A.assentar(p, 5);
  await p.page.fill('#cfgCirranoChave', 'boreal.SEGREDO-NAO-VOLTA-77');
  await p.page.fill('#cfgCirranoVence', '');
  await clicar(p, 'form[data-submit="cirrano-chave"] button[type="submit"]');
  await A.esperarTexto(p, '#cfgCirranoVence-erro', 'Informe quando a chave vence.');
  assert.equal(await p.page.$('#cfgCirranoChave-erro'), null, 'the mended key is no longer marked');
  assert.equal(await p.page.evaluate(() => document.activeElement.id), 'cfgCirranoVence');
  assert.deepEqual(corpos(p), [], 'nothing sent without a key or a date');
  assert.ok(await p.page.$('#cfgCirranoChave'), 'the form stays open');

  // Refused: the service's message, the form keeps what was typed.
  await p.page.fill('#cfgCirranoVence', '2027-06-30');
  p.servico.falhas.push([400, 'A data de vencimento já passou.']);
  await clicar(p, 'form[data-submit="cirrano-chave"] button[type="submit"]');
  await A.esperarTexto(p, '#toastRegion', 'A data de vencimento já passou.');
  assert.equal(await p.page.inputValue('#cfgCirranoChave'), 'boreal.SEGREDO-NAO-VOLTA-77');
  assert.equal(await p.page.inputValue('#cfgCirranoVence'), '2027-06-30');

  const lidas = p.servico.vistas('GET /api/admin/cirrano/status').length;
  p.servico.status.chave = Object.assign({}, CHAVE_OK, { dica: '…A-77', expiraEm: '2027-06-30', diasParaVencer: 264 });
  await clicar(p, 'form[data-submit="cirrano-chave"] button[type="submit"]');
  await A.esperarTexto(p, '#toastRegion', 'Chave do Cirrano trocada · vence em 30/06/2027');
  const corpo = '{"chave":"boreal.SEGREDO-NAO-VOLTA-77","expiraEm":"2027-06-30"}';
  assert.deepEqual(corpos(p), ['PUT /api/admin/cirrano/chave ' + corpo, 'PUT /api/admin/cirrano/chave ' + corpo]);
  // The view is read again: the form is closed and the new hint shows.
  await A.esperar(p, () => !document.getElementById('cfgCirranoChave') &&
    document.querySelector('input[aria-label="Chave da API v1 (só o final)"]').value === '…A-77');
  assert.ok(p.servico.vistas('GET /api/admin/cirrano/status').length > lidas);
  assert.equal((await linha(p, 'Vence em')).controle, '30/06/2027264 dias');
  const rastro = await p.page.evaluate(() => document.documentElement.outerHTML + JSON.stringify(VelundaConfig.ui) + JSON.stringify(Velunda.state.dados));
  assert.equal(rastro.includes('NAO-VOLTA'), false);
  await p.fechar();
});

test('o segredo do webhook: vazio não envia, só a dica volta; o anterior vale até; eventos e intervalo salvam', async () => {
  const s = servico();
  s.status.webhook.urlDoEspaco = 'https://svc.test/api/webhooks/cirrano/tecnologia';
  s.status.webhook.anterior = { validoAte: '2026-10-09T14:30:00Z' };
  s.status.reconciliacao.ultimoErro = 'Cirrano respondeu 502';
  s.status.reconciliacao.ultimoErroEm = antes(12 * MIN);
  const p = await abrirCirrano({ servico: s });
  const url = await linha(p, 'URL de recebimento');
  assert.equal(url.ajuda, 'Confere a assinatura HMAC (t=…,v1=…), tolerância 300 s, descarta id repetido e responde 204 na hora.' +
    ' Só deste espaço: https://svc.test/api/webhooks/cirrano/tecnologia.');
  assert.equal(await p.page.inputValue('input[aria-label="URL de recebimento"]'), 'https://svc.test/api/webhooks/cirrano');
  // 14:30 UTC is 11:30 in Bahia.
  assert.deepEqual(await linha(p, 'Segredo whsec_…'), {
    ajuda: 'Gira com 24 h de sobreposição. O anterior vale até 09/10/2026 11h30.', controle: 'whsec_…3f9aGirar segredo',
  });
  assert.deepEqual(await avisos(p, 'Webhooks'), ['Cirrano respondeu 502 · há 12 min']);
  assert.deepEqual(await textos(p, '.vl-cir-eventos label'), ['task.created', 'task.updated', 'task.deleted', 'comment.created']);
  assert.deepEqual(await p.page.$$eval('.vl-cir-eventos input', (l) => l.map((c) => c.checked)), [true, true, false, true]);

  await clicar(p, 'button[data-act="abrir-form"][data-id="webhook-segredo"]');
  assert.equal(await p.page.getAttribute('#cfgWebhookSegredo', 'placeholder'), 'whsec_…');
  assert.equal(await p.page.getAttribute('#cfgWebhookSegredo', 'type'), 'password');
  await clicar(p, 'form[data-submit="webhook-segredo"] button[type="submit"]');
  await A.esperarTexto(p, '#cfgWebhookSegredo-erro', 'Cole o segredo novo antes de salvar.');
  assert.deepEqual(corpos(p), []);
  await p.page.fill('#cfgWebhookSegredo', ' whsec_NOVO-NAO-VOLTA-8c1d ');
  s.status.webhook.dica = 'whsec_…8c1d';
  await p.page.press('#cfgWebhookSegredo', 'Enter');
  await A.esperarTexto(p, '#toastRegion', 'Segredo novo guardado · o anterior vale por 24 h');
  assert.deepEqual(corpos(p), ['PUT /api/admin/cirrano/webhook-segredo {"segredo":"whsec_NOVO-NAO-VOLTA-8c1d"}']);
  await A.esperar(p, () => !document.getElementById('cfgWebhookSegredo') &&
    document.querySelector('button[data-id="webhook-segredo"]').closest('.ci-settings-row').textContent.includes('whsec_…8c1d'));
  assert.equal((await linha(p, 'Segredo whsec_…')).controle, 'whsec_…8c1dGirar segredo');
  assert.equal((await p.page.content()).includes('NAO-VOLTA'), false);
  // "Cancelar" closes the form and sends nothing.
  await clicar(p, 'button[data-act="abrir-form"][data-id="webhook-segredo"]');
  await clicar(p, 'form[data-submit="webhook-segredo"] button[data-act="fechar-form"]');
  assert.equal(await p.page.$('#cfgWebhookSegredo'), null);

  // Event boxes and the interval save at once, through the section's autosave path.
  await clicar(p, 'input[data-cfg="cfg.cirrano.eventos.deleted"]');
  await p.page.selectOption('select[data-cfg="cfg.cirrano.reconciliacaoMin"]', '30');
  await A.assentar(p, 5);
  assert.deepEqual(await textos(p, 'select[data-cfg="cfg.cirrano.reconciliacaoMin"] option'), ['5 min', '10 min', '30 min', '1 h']);
  assert.deepEqual(corpos(p).slice(1), ['PATCH /api/admin/config/cirrano {"eventos":{"deleted":true}}', 'PATCH /api/admin/config/cirrano {"reconciliacaoMin":30}']);
  assert.deepEqual(await linha(p, 'Novas tentativas da outbox'), {
    ajuda: 'Mesma Idempotency-Key; janela do Cirrano é 24 h.', controle: '1 min → 12 hdepois de 24 h vai para revisão manual',
  });
  await p.fechar();
});

test('workspace ao sair do campo, usuário ao digitar, projeto pelo nome do cache; testes de conexão e webhook', async () => {
  const p = await abrirCirrano();
  const WS = 'input[data-cfg="espaco.cirranoWorkspaceId"]';
  assert.equal(await p.page.getAttribute(WS, 'aria-label'), 'Workspace do Cirrano');
  await p.page.fill(WS, 'boreal-novo');
  await p.page.clock.runFor(1000);
  await A.assentar(p, 5);
  assert.deepEqual(corpos(p), [], 'a half-typed workspace is not sent');
  await p.page.$eval(WS, (e) => e.blur());
  await A.assentar(p, 5);
  assert.deepEqual(corpos(p), ['PATCH /api/admin/espaco {"cirranoWorkspaceId":"boreal-novo"}']);
  await p.page.fill('input[data-cfg="cfg.cirrano.usuarioIntegracaoNome"]', '');
  await p.page.clock.runFor(400);
  await A.assentar(p, 5);
  assert.equal(await p.page.getAttribute('input[data-cfg="cfg.cirrano.usuarioIntegracaoNome"]', 'aria-invalid'), 'true');
  await p.page.fill('input[data-cfg="cfg.cirrano.usuarioIntegracaoNome"]', 'Integração Velunda');
  await p.page.clock.runFor(400);
  await A.assentar(p, 5);
  assert.equal(corpos(p).at(-1), 'PATCH /api/admin/config/cirrano {"usuarioIntegracaoNome":"Integração Velunda"}');

  // Projects by name (else id), the stored one chosen.
  const PRJ = 'select[aria-label="Projeto dos pedidos"]';
  assert.deepEqual(await textos(p, PRJ + ' option'), ['Pedidos', 'Infraestrutura', 'prj_sem']);
  assert.equal(await p.page.inputValue(PRJ), 'prj_ped');
  await p.page.selectOption(PRJ, 'prj_inf');
  await A.esperarTexto(p, '#cfgSaved', 'Salvo');
  assert.equal(corpos(p).at(-1), 'PATCH /api/admin/config/cirrano {"projetoId":"prj_inf","projetoNome":"Infraestrutura"}');
  assert.equal(await p.page.evaluate(() => Velunda.state.dados.config.config.cirrano.projetoNome), 'Infraestrutura');
  // A refused choice: the message and the stored values again.
  p.servico.falhas.push([409, 'O projeto é privado.']);
  const lidas = p.servico.vistas('GET /api/admin/config').length;
  await p.page.selectOption(PRJ, 'prj_sem');
  await A.esperarTexto(p, '#toastRegion', 'O projeto é privado.');
  assert.equal(corpos(p).at(-1), 'PATCH /api/admin/config/cirrano {"projetoId":"prj_sem","projetoNome":"prj_sem"}');
  await A.esperarChamadas(p, 'GET /api/admin/config', lidas + 1);

  // Testing the connection: ok, then a tracker failure (not an error), then no answer at all.
  const testes = [
    [{ ok: true, times: [{ id: 't1', name: 'TI' }, { id: 't2', name: 'Infra' }], ms: 182, erro: '' }, 'Conexão ok · 2 times · 182 ms'],
    [{ ok: true, times: [{ id: 't1', name: 'TI' }], ms: 90, erro: '' }, 'Conexão ok · 1 time · 90 ms'],
    [{ ok: false, times: [], ms: 0, erro: 'Chave recusada pelo Cirrano (401)' }, 'Chave recusada pelo Cirrano (401)'],
    [{ ok: false, times: [], ms: 0, erro: '' }, 'O Cirrano não respondeu.'],
  ];
  // While the tracker takes its time the button says so, and a second press sends nothing.
  const espera = A.adiado();
  p.servico.rota('POST /api/admin/cirrano/testar', (q, args) => { p.servico.corpos.push(`${args.method} ${args.path}`); return espera.promessa; });
  await clicar(p, 'button[data-act="cirrano-testar"]');
  assert.equal(await p.page.getAttribute('button[data-act="cirrano-testar"]', 'aria-busy'), 'true');
  await clicar(p, 'button[data-act="cirrano-testar"]');
  espera.resolver(p.servico.teste);
  await A.esperarTexto(p, '#toastRegion', 'Conexão ok · 2 times · 182 ms');
  assert.equal(corpos(p).filter((c) => c === 'POST /api/admin/cirrano/testar').length, 1);
  p.servico.rota('POST /api/admin/cirrano/testar', (q, args) => { p.servico.corpos.push(`${args.method} ${args.path}`); return p.servico.teste; });
  for (const [r, t] of testes) {
    p.servico.teste = r;
    const n = p.servico.vistas('GET /api/admin/cirrano/status').length;
    await clicar(p, 'button[data-act="cirrano-testar"]');
    await A.esperar(p, (x) => document.getElementById('toastRegion').textContent === x, t);
    await A.esperarChamadas(p, 'GET /api/admin/cirrano/status', n + 1);
  }
  const webhooks = [
    [{ assinaturaValida: true, status: 204, ms: 41, motivo: '' }, 'Evento de teste assinado · assinatura válida · 204 em 41 ms'],
    [{ assinaturaValida: false, status: 401, ms: 12, motivo: 'Assinatura não confere' }, 'Assinatura não confere · 401'],
    [{ assinaturaValida: false, status: 400, ms: 12, motivo: '' }, 'Assinatura recusada · 400'],
  ];
  for (const [r, t] of webhooks) {
    p.servico.webhook = r;
    const n = p.servico.vistas('GET /api/admin/cirrano/status').length;
    await clicar(p, 'button[data-act="cirrano-webhook-testar"]');
    await A.esperar(p, (x) => document.getElementById('toastRegion').textContent === x, t);
    await A.assentar(p, 5);
    assert.equal(p.servico.vistas('GET /api/admin/cirrano/status').length, n, 'the webhook test does not reload');
  }
  await clicar(p, 'button[data-act="cirrano-reconciliar"]');
  await A.esperarTexto(p, '#toastRegion', 'Reconciliação pedida · o worker confere as tasks agora');
  await clicar(p, 'button[data-act="cirrano-cache"]');
  await A.esperarTexto(p, '#toastRegion', 'Atualização do cache do Cirrano pedida');
  assert.deepEqual(corpos(p).slice(-2), ['POST /api/admin/cirrano/reconciliar {}', 'POST /api/admin/cirrano/cache/atualizar {}']);
  await p.fechar();
});

test('outbox: botões por status em tabela; reenviar e descartar pedem confirmação e escrevem', async () => {
  const p = await abrirCirrano();
  const linhas = await p.page.$$eval('.ci-settings-block:nth-of-type(4) .vl-cir-item', (l) => l.map((li) => ({
    id: li.getAttribute('data-id'),
    topo: li.querySelector('.vl-cir-item-topo').textContent,
    tipo: li.querySelectorAll('.vl-cir-item-texto > .vl-cfg-quieto')[0].textContent,
    linha: li.querySelector('.vl-cir-item-linha').textContent,
    pill: li.querySelector('.vl-pill').textContent,
    tom: li.querySelector('.vl-pill').className,
    botoes: [...li.querySelectorAll('button[data-act]')].map((b) => b.getAttribute('data-act')),
  })));
  assert.deepEqual(linhas, [
    { id: 'obx_5', topo: '#5PED-1005', tipo: 'comentar · obx_5', linha: '2 tentativas · Cirrano 503', pill: 'pendente', tom: 'vl-pill vl-pill-warning', botoes: ['outbox-reenviar', 'outbox-descartar'] },
    { id: 'obx_4', topo: '#4PED-1004', tipo: 'mover task · obx_4', linha: '1 tentativa', pill: 'enviando', tom: 'vl-pill', botoes: [] },
    { id: 'obx_3', topo: '#3PED-1003', tipo: 'atualizar task · obx_3', linha: '1 tentativa · enviado há 3 min', pill: 'enviado', tom: 'vl-pill vl-pill-success', botoes: [] },
    { id: 'obx_2', topo: '#2PED-1002', tipo: 'criar task · obx_2', linha: '9 tentativas · Projeto não encontrado', pill: 'revisão manual', tom: 'vl-pill vl-pill-warning', botoes: ['outbox-reenviar', 'outbox-descartar'] },
    { id: 'obx_1', topo: '#1', tipo: 'ordenar · obx_1', linha: '3 tentativas', pill: 'descartado', tom: 'vl-pill', botoes: ['outbox-reenviar'] },
    { id: 'obx_0', topo: '#0', tipo: 'arquivar · obx_0', linha: '0 tentativas', pill: 'esquisito', tom: 'vl-pill', botoes: [] },
  ]);
  assert.equal(await texto(p, '.ci-settings-block:nth-of-type(4) .vl-cir-rodape'), 'Últimos 6 envios · cada nova tentativa usa a mesma Idempotency-Key');
  assert.deepEqual(await textos(p, 'button[data-act="outbox-reenviar"][data-id="obx_5"], button[data-act="outbox-descartar"][data-id="obx_5"]'), ['Reenviar', 'Descartar']);

  // Resend: the dialog first; cancelling sends nothing.
  await clicar(p, 'button[data-act="outbox-reenviar"][data-id="obx_2"]');
  await A.esperarTexto(p, '#actDlg', 'Reenviar obx_2?');
  await p.page.click('#actDlg [data-dlg-close].ci-btn');
  await A.assentar(p, 5);
  assert.equal(await p.page.$('#actDlg'), null);
  assert.deepEqual(corpos(p), []);
  let n = p.servico.vistas('GET /api/admin/cirrano/outbox').length;
  await clicar(p, 'button[data-act="outbox-reenviar"][data-id="obx_2"]');
  await A.esperarTexto(p, '#actDlg', 'Reenviar obx_2?');
  await p.page.click('#actDlg button[type="submit"]');
  await A.esperarTexto(p, '#toastRegion', 'obx_2 de volta à fila de envio');
  assert.deepEqual(corpos(p), ['POST /api/admin/cirrano/outbox/obx_2/reenviar {}']);
  await A.esperarChamadas(p, 'GET /api/admin/cirrano/outbox', n + 1);

  // Discard: a dangerous confirmation, then the write and a reload.
  n = p.servico.vistas('GET /api/admin/cirrano/outbox').length;
  await clicar(p, 'button[data-act="outbox-descartar"][data-id="obx_5"]');
  await A.esperarTexto(p, '#actDlg', 'Descartar obx_5?');
  assert.equal(await p.page.$eval('#actDlg', (d) => d.classList.contains('vl-dialog-danger')), true);
  await p.page.click('#actDlg button[type="submit"]');
  await A.esperarTexto(p, '#toastRegion', 'obx_5 descartado · dá para reenviar depois');
  assert.equal(corpos(p).at(-1), 'POST /api/admin/cirrano/outbox/obx_5/descartar {}');
  await A.esperarChamadas(p, 'GET /api/admin/cirrano/outbox', n + 1);
  // A refused resend shows the service's message.
  p.servico.falhas.push([409, 'A entrada já foi enviada.']);
  await clicar(p, 'button[data-act="outbox-reenviar"][data-id="obx_1"]');
  await p.page.click('#actDlg button[type="submit"]');
  await A.esperarTexto(p, '#toastRegion', 'A entrada já foi enviada.');
  // The request number opens the request.
  await clicar(p, '.vl-cir-item[data-id="obx_5"] button[data-open="PED-1005"]');
  await A.esperar(p, () => location.hash === '#/p/PED-1005');
  await p.fechar();
});

test('vínculos: filtro com contagens, 20 de 22 pendentes, abrir no Cirrano só com o endereço base', async () => {
  const p = await abrirCirrano();
  assert.deepEqual(await textos(p, '.vl-cir-filtro button'), ['Todos · 25', 'Pendentes · 22', 'Conflito · 1', 'Perdidos · 1', 'Sem tempo real · 0']);
  assert.equal(await p.page.getAttribute('.vl-cir-filtro', 'aria-label'), 'Filtrar vínculos');
  const LISTA = '.ci-settings-block:nth-of-type(5) .vl-cir-item';
  const RODAPE = '.ci-settings-block:nth-of-type(5) .vl-cir-rodape';
  const casos = [
    ['todos', 20, 'Mostrando 20 de 25 · um vínculo por pedido com task no Cirrano'],
    ['pendente', 20, 'Mostrando 20 de 22 · um vínculo por pedido com task no Cirrano'],
    ['conflito', 1, 'um vínculo por pedido com task no Cirrano'],
    ['perdido', 1, 'um vínculo por pedido com task no Cirrano'],
    ['sem_tempo_real', 0, 'um vínculo por pedido com task no Cirrano'],
  ];
  for (const [f, n, rodape] of casos) {
    const lidas = p.servico.chamadas.length;
    await clicar(p, `.vl-cir-filtro button[data-v="${f}"]`);
    assert.equal(await p.page.getAttribute(`.vl-cir-filtro button[data-v="${f}"]`, 'aria-checked'), 'true', f);
    assert.equal((await p.page.$$(LISTA)).length, n, f);
    assert.equal(await texto(p, RODAPE), rodape, f);
    assert.equal(p.servico.chamadas.length, lidas, 'filtering reads nothing: ' + f);
    assert.equal(await p.page.evaluate(() => VelundaConfig.ui.vinculos), f);
    // The keyboard stays on the chosen filter.
    assert.equal(await p.page.evaluate(() => document.activeElement.getAttribute('data-v')), f);
  }
  assert.equal(await texto(p, '.ci-settings-block:nth-of-type(5) .vl-cir-nada'), 'Nenhum vínculo aqui.');
  await clicar(p, '.vl-cir-filtro button[data-v="conflito"]');
  assert.equal(await texto(p, LISTA), 'TEC-91PED-2091Acesso ao ERPainda não sincronizado · mescladoconflito');
  await clicar(p, '.vl-cir-filtro button[data-v="perdido"]');
  assert.equal(await texto(p, LISTA), '—PED-2092Task que sumiusincronizado há 2 htask apagada');
  assert.equal(await p.page.$(LISTA + ' button[data-link]'), null, 'no code, nothing to open');
  await clicar(p, '.vl-cir-filtro button[data-v="pendente"]');
  assert.equal(await texto(p, LISTA + ' .vl-pill'), 'envio pendente');
  assert.equal(await texto(p, LISTA + ' .vl-cir-item-linha'), 'sincronizado há 1 min');
  // Opening a task goes to the host's link command, with the code URL-encoded under /issue/.
  const ABRIR = LISTA + ' button[aria-label="Abrir TEC-1 no Cirrano"]';
  assert.equal(await p.page.getAttribute(ABRIR, 'title'), 'Abrir no Cirrano');
  await clicar(p, ABRIR);
  const links = p.chamadas.filter((c) => c.nome === 'abrir_link').map((c) => c.args.url);
  assert.deepEqual(links, ['https://cirrano.test/issue/TEC-1']);
  const enderecos = await p.page.evaluate(() => [
    VelundaConfig.linkCirrano('TEC 1/2', { cirrano: 'https://c.example//' }),
    VelundaConfig.linkCirrano('TEC-1', { cirrano: '' }),
    VelundaConfig.linkCirrano('', { cirrano: 'https://c.example' }),
    VelundaConfig.secoes.cirrano.linkCirrano('X', {}),
  ]);
  assert.deepEqual(enderecos, ['https://c.example/issue/TEC%201%2F2', null, null, null]);
  await p.fechar();

  // Without Cirrano's base address the links have no open button.
  const q = await abrirCirrano({ appInfo: { debug: false, api: 'https://svc.test' } });
  assert.equal((await q.page.$$('.ci-settings-block:nth-of-type(5) .vl-cir-item')).length, 20);
  assert.equal(await q.page.$('.ci-settings-block:nth-of-type(5) button[data-link]'), null);
  await q.fechar();
});

test('restaurar os padrões da seção pede confirmação e escreve', async () => {
  const p = await abrirCirrano();
  await clicar(p, 'button[data-act="restaurar"]');
  await A.esperarTexto(p, '#actDlg', 'Restaurar os padrões de "Cirrano"?');
  await p.page.click('#actDlg button[type="submit"]');
  await A.esperarTexto(p, '#cfgSaved', 'Padrões restaurados');
  assert.deepEqual(corpos(p), ['POST /api/admin/config/cirrano/restaurar {}']);
  await p.fechar();
});

test('Estado agora, em tabela', async () => {
  const p = await abrirCirrano();
  const st = (o, i, ultima, semTr) => ({
    outbox: o, inbox: { naoProcessados: i }, reconciliacao: { ultimaEm: ultima }, vinculos: { sem_tempo_real: semTr },
  });
  const agora = '2026-10-08T15:00:00Z';
  const casos = [
    [st({ pendentes: 0, enviando: 0, revisaoManual: 0 }, 0, '2026-10-08T14:55:00Z', 0),
      ['outbox vazia · inbox 0 pendentes', 'última reconciliação há 5 min · 0 vínculos sem tempo real']],
    [st({ pendentes: 1, enviando: 0, revisaoManual: 0 }, 1, null, 1),
      ['outbox: 1 pendente · inbox 1 pendente', 'reconciliação ainda não rodou · 1 vínculo sem tempo real']],
    [st({ pendentes: 3, enviando: 2, revisaoManual: 1 }, 4, '2026-10-08T12:00:00Z', 2),
      ['outbox: 3 pendentes · 2 enviando · 1 em revisão manual · inbox 4 pendentes', 'última reconciliação há 3 h · 2 vínculos sem tempo real']],
    [st({ pendentes: 0, enviando: 1, revisaoManual: 0 }, 0, '2026-10-08T14:59:40Z', 0),
      ['outbox: 1 enviando · inbox 0 pendentes', 'última reconciliação agora · 0 vínculos sem tempo real']],
    [st({ revisaoManual: 5 }, undefined, '2026-10-06T15:00:00Z', undefined),
      ['outbox: 5 em revisão manual · inbox 0 pendentes', 'última reconciliação há 2 dias · 0 vínculos sem tempo real']],
    [null, ['estado indisponível agora', '']],
  ];
  const r = await p.page.evaluate(([l, a]) => l.map((c) => VelundaConfig.estadoAgora(c, a)), [casos.map((c) => c[0]), agora]);
  assert.deepEqual(r, casos.map((c) => c[1]));
  // On screen, from the live status (T0 is 15:00 UTC).
  assert.equal(await texto(p, '.vl-cir-estado-agora'),
    'outbox: 2 pendentes · 1 enviando · 1 em revisão manual · inbox 1 pendente' + 'última reconciliação há 5 min · 0 vínculos sem tempo real');
  await p.fechar();
});

test('cada uma das quatro leituras pode falhar sozinha; a fila interna não lê nada', async () => {
  // The status fails: the bundle's key and webhook, no state now, no counts on the filters.
  let s = servico({ estado: 'pausado' });
  s.status = null;
  let p = await abrirCirrano({ servico: s });
  assert.equal(await texto(p, '.vl-cir-estado'), 'conectado');
  assert.deepEqual(await avisos(p, 'Conexão'), []);
  assert.equal(await p.page.inputValue('input[aria-label="Chave da API v1 (só o final)"]'), '…q7Rk');
  assert.equal(await texto(p, '.vl-cir-estado-agora'), 'estado indisponível agora');
  assert.deepEqual(await textos(p, '.vl-cir-filtro button'), ['Todos', 'Pendentes', 'Conflito', 'Perdidos', 'Sem tempo real']);
  assert.equal((await p.page.$$('.ci-settings-block:nth-of-type(4) .vl-cir-item')).length, 6);
  await p.fechar();

  // The outbox fails.
  s = servico();
  s.outbox = null;
  p = await abrirCirrano({ servico: s });
  assert.equal(await texto(p, '.ci-settings-block:nth-of-type(4) .vl-cir-nada'), 'Outbox indisponível agora.');
  assert.equal(await texto(p, '.ci-settings-block:nth-of-type(4) .vl-cir-rodape'), 'cada nova tentativa usa a mesma Idempotency-Key');
  assert.equal((await p.page.$$('.ci-settings-block:nth-of-type(5) .vl-cir-item')).length, 20);
  await p.fechar();

  // The links fail; an empty outbox says so.
  s = servico();
  s.vinculos = null;
  s.outbox = [];
  p = await abrirCirrano({ servico: s });
  assert.equal(await texto(p, '.ci-settings-block:nth-of-type(5) .vl-cir-nada'), 'Vínculos indisponíveis agora.');
  assert.equal(await texto(p, '.ci-settings-block:nth-of-type(4) .vl-cir-nada'), 'Nada na outbox ainda.');
  assert.equal(await texto(p, '.vl-cir-estado'), 'conectado');
  await p.fechar();

  // The cache fails: the stored project only; with none stored, "Nenhum", and choosing it sends nothing.
  s = servico();
  s.projetos = null;
  p = await abrirCirrano({ servico: s });
  assert.deepEqual(await textos(p, 'select[aria-label="Projeto dos pedidos"] option'), ['Pedidos']);
  await p.fechar();
  s = servico();
  s.projetos = null;
  s.dados.config.cirrano.projetoId = '';
  p = await abrirCirrano({ servico: s });
  assert.deepEqual(await p.page.$$eval('select[aria-label="Projeto dos pedidos"] option', (l) => l.map((o) => [o.value, o.textContent])), [['', 'Nenhum']]);
  await p.page.dispatchEvent('select[aria-label="Projeto dos pedidos"]', 'change');
  await A.assentar(p, 5);
  assert.deepEqual(corpos(p), []);
  // A stored project no longer in the cache comes first, by its stored name.
  await p.fechar();
  s = servico();
  s.dados.config.cirrano.projetoId = 'prj_velho';
  s.dados.config.cirrano.projetoNome = 'Projeto antigo';
  p = await abrirCirrano({ servico: s });
  assert.deepEqual(await textos(p, 'select[aria-label="Projeto dos pedidos"] option'), ['Projeto antigo', 'Pedidos', 'Infraestrutura', 'prj_sem']);
  assert.equal(await p.page.inputValue('select[aria-label="Projeto dos pedidos"]'), 'prj_velho');
  await p.fechar();

  // The internal queue: only "Fila interna", and none of the four reads.
  s = servico({ destino: 'interna' });
  p = await abrirCirrano({ servico: s });
  assert.deepEqual(await blocos(p), ['Conexão']);
  assert.deepEqual(await linha(p, 'Fila interna'), {
    ajuda: 'Este espaço usa a fila interna, sem Cirrano: pedidos não viram tasks e não há webhooks.', controle: '',
  });
  assert.deepEqual(p.servico.vistas(/\/api\/admin\/cirrano\//), []);
  await p.page.clock.resume();
  await semViolacoesNosTemas(p.page, { nome: 'cirrano fila interna', contexto: '#view' });
  await p.fechar();
});

test('telas nos dois temas, e o teclado percorre a seção', async () => {
  const s = servico({ estado: 'pausado' });
  s.status.reconciliacao.ultimoErro = 'Cirrano respondeu 502';
  s.status.reconciliacao.ultimoErroEm = antes(12 * MIN);
  s.status.webhook.anterior = { validoAte: '2026-10-09T14:30:00Z' };
  const p = await abrirCirrano({ servico: s, pagina: { viewport: { width: 1280, height: 3900 } } });
  await p.page.clock.resume();
  await clicar(p, 'button[data-act="abrir-form"][data-id="cirrano-chave"]');
  for (const tema of ['dark', 'light']) {
    await porTema(p.page, tema);
    await semTransicoes(p.page);
    await h.screenshot(p.page, `config-cirrano-${tema}`, { timeout: 120000, fullPage: true });
  }
  await semViolacoesNosTemas(p.page, { nome: 'cirrano com formulário', contexto: '#view' });
  // A narrow window: rows and list lines stack.
  await p.page.setViewportSize({ width: 600, height: 2600 });
  await semTransicoes(p.page);
  await h.screenshot(p.page, 'config-cirrano-estreita-light', { timeout: 120000, fullPage: true });

  // The keyboard alone: type the key, Tab to the date, Enter saves.
  await p.page.setViewportSize({ width: 1280, height: 3900 });
  await p.page.focus('#cfgCirranoChave');
  await p.page.keyboard.type('boreal.TECLADO-1');
  await p.page.keyboard.press('Tab');
  assert.equal(await p.page.evaluate(() => document.activeElement.id), 'cfgCirranoVence');
  await p.page.keyboard.press('Enter');
  await A.esperarTexto(p, '#toastRegion', 'Chave do Cirrano trocada · vence em 09/10/2027');
  assert.equal(corpos(p).at(-1), 'PUT /api/admin/cirrano/chave {"chave":"boreal.TECLADO-1","expiraEm":"2027-10-09"}');
  // A filter by keyboard: focus it, Space chooses it.
  await A.esperar(p, () => !!document.querySelector('.vl-cir-filtro button[data-v="conflito"]'));
  await p.page.focus('.vl-cir-filtro button[data-v="conflito"]');
  await p.page.keyboard.press('Space');
  await A.esperar(p, () => document.querySelectorAll('.ci-settings-block:nth-of-type(5) .vl-cir-item').length === 1);
  assert.equal(await p.page.evaluate(() => document.activeElement.getAttribute('data-v')), 'conflito');
  // Each filter is a button of its own: Tab goes on to the next one.
  await p.page.keyboard.press('Tab');
  assert.equal(await p.page.evaluate(() => document.activeElement.getAttribute('data-v')), 'perdido');
  // Resend by keyboard: Enter on the button, Enter in the dialog.
  await p.page.focus('button[data-act="outbox-reenviar"][data-id="obx_5"]');
  await p.page.keyboard.press('Enter');
  await A.esperarTexto(p, '#actDlg', 'Reenviar obx_5?');
  await p.page.keyboard.press('Escape');
  await A.esperar(p, () => !document.getElementById('actDlg'));
  await p.fechar();
});
