'use strict';
// The configuration area with a scripted service and a paused clock: the write
// queue as timelines (which bodies the service received, in which order), the
// pieces' conversions, the menu, list mode, restore, and the roles section.
const test = require('node:test');
const assert = require('node:assert/strict');
const { usarHarness } = require('./harness');
const A = require('./core-apoio');
const { EU, ME, andar, abrirArea } = require('./config-apoio');
const { semViolacoesNosTemas } = require('./axe');

const h = usarHarness();

function pacote() {
  return {
    espaco: {
      id: '1', slug: 'tecnologia', nome: 'Tecnologia', setorId: '5', quemPodeAbrir: 'todos', setoresPermitidos: [],
      gestorVeSetor: true, criarTask: 'ao_rotear', resolvidoFechaDias: 5, permiteReabrir: true, confidencialPadrao: false,
      destino: 'cirrano', cirranoWorkspaceId: null,
    },
    calendario: { diasSemana: [1, 2, 3, 4, 5], inicio: '08:00', fim: '18:00', feriadosRegioes: ['BR'] },
    config: { sla: { alertaPct: 75 }, prioridade: {}, score: {}, ia: {}, cirrano: {}, notificacoes: {} },
    tipos: [], caminhos: [], caminhosInativos: [], arvore: [], regras: [],
    setores: [{ id: '1', nome: 'Comercial' }, { id: '2', nome: 'Financeiro' }, { id: '5', nome: 'Tecnologia' }],
    pessoas: [
      { id: '9', nome: 'Vitor Gomes', iniciais: 'VG', cor: '#64748b', email: 'vitor.gomes@boreal.com.br', setor: { nome: 'Operações' }, papel: 'solicitante', ativo: false },
      { id: '3', nome: 'Beatriz Lima', iniciais: 'BL', cor: '#7c3aed', email: 'beatriz.lima@boreal.com.br', setor: { nome: 'Tecnologia' }, papel: 'admin', ativo: true },
      { id: '1', nome: 'Marina Duarte', iniciais: 'MD', cor: 'url(x)', email: 'marina.duarte@boreal.com.br', setor: null, papel: 'solicitante' },
    ],
    politicasSla: [], opcoes: { icones: [], cores: [], papeis: [] }, integracao: {},
  };
}

// The service: bundle reads and every admin write, recorded with its body.
// `seguras` holds answers back; `falhas` makes the next writes fail.
function servico() {
  const s = new A.Servico();
  s.dados = pacote();
  s.corpos = [];
  s.seguras = false;
  s.pendentes = [];
  s.falhas = [];
  s.rota('GET /api/admin/config', () => JSON.parse(JSON.stringify(s.dados)));
  const escrita = (aplicar) => (q, args) => {
    s.corpos.push(`${args.method} ${args.path} ${JSON.stringify(args.body)}`);
    const f = s.falhas.shift();
    const responder = () => (f ? A.falha(f[0], 'CONFLITO', f[1]) : aplicar(args));
    if (!s.seguras) return responder();
    const d = A.adiado();
    s.pendentes.push(() => d.resolver(responder()));
    return d.promessa;
  };
  s.rota('PATCH /api/admin/espaco', escrita((a) => Object.assign(s.dados.espaco, a.body)));
  s.rota('PATCH /api/admin/calendario', escrita((a) => Object.assign(s.dados.calendario, a.body)));
  s.rota('PATCH /api/admin/config/sla', escrita((a) => Object.assign(s.dados.config.sla, a.body)));
  s.rota('POST /api/admin/config/sla/restaurar', escrita(() => ({ alertaPct: 75, restaurada: true })));
  s.rota('PATCH /api/admin/pessoas/1/papel', escrita((a) => { s.dados.pessoas[2].papel = a.body.papel; return {}; }));
  s.rota('PATCH /api/admin/pessoas/9', escrita(() => { s.dados.pessoas[0].ativo = true; return {}; }));
  s.rota('POST /api/admin/convites', escrita((a) => ({ pessoa: {}, convite: { enviado: a.body.nome !== 'Sem Email' } })));
  s.soltar = () => { const f = s.pendentes.shift(); if (f) f(); };
  return s;
}

const abrirConfig = (hash = '#/config/geral', op = {}) => abrirArea(h, servico, hash, '.ci-settings-page[data-section]', op);

const corposEscritos = (p) => p.servico.corpos.slice();
async function digitar(p, sel, valor) {
  await p.page.fill(sel, valor);
  await A.assentar(p);
}
const NOME = 'input[data-cfg="espaco.nome"]';
const DIAS = 'input[data-cfg="espaco.resolvidoFechaDias"]';
const PE = 'PATCH /api/admin/espaco ';

// Each step: ['digitar', selector, text] | ['andar', ms] | ['segurar'] | ['soltar'] | ['falhar', status, msg]
// | ['clicar', selector] | ['sessao'] ; `depois` is the list of bodies after each 'ver' step.
const LINHAS = [
  {
    nome: 'digitar durante uma escrita: o valor novo vai depois da resposta',
    passos: [['segurar'], ['digitar', NOME, 'Tec A'], ['andar', 400], ['ver', [PE + '{"nome":"Tec A"}']],
      ['digitar', NOME, 'Tec AB'], ['andar', 400], ['ver', [PE + '{"nome":"Tec A"}']],
      ['soltar'], ['andar', 0], ['ver', [PE + '{"nome":"Tec A"}', PE + '{"nome":"Tec AB"}']], ['soltar'], ['andar', 1000],
      ['ver', [PE + '{"nome":"Tec A"}', PE + '{"nome":"Tec AB"}']]],
  },
  {
    nome: 'dois alvos: cada um com a sua espera, na ordem dos relógios, um de cada vez',
    passos: [['segurar'], ['digitar', NOME, 'Novo'], ['andar', 100], ['digitar', DIAS, '7'], ['andar', 300],
      ['ver', [PE + '{"nome":"Novo"}']], ['andar', 100], ['ver', [PE + '{"nome":"Novo"}']], ['soltar'], ['andar', 0],
      ['ver', [PE + '{"nome":"Novo"}', PE + '{"resolvidoFechaDias":7}']]],
  },
  {
    nome: 'uma escrita recusada, a seguinte passa',
    passos: [['falhar', 409, 'Outro espaço já usa esse endereço.'], ['digitar', NOME, 'Recusado'], ['andar', 400],
      ['toast', 'Outro espaço já usa esse endereço.'], ['digitar', DIAS, '9'], ['andar', 400],
      ['ver', [PE + '{"nome":"Recusado"}', PE + '{"resolvidoFechaDias":9}']]],
  },
  {
    nome: 'sair da seção durante a espera não perde o valor',
    passos: [['digitar', NOME, 'Saindo'], ['andar', 200], ['clicar', 'button[data-act="secao"][data-id="papeis"]'], ['andar', 400],
      ['ver', [PE + '{"nome":"Saindo"}']], ['andar', 2000], ['ver', [PE + '{"nome":"Saindo"}']]],
  },
  {
    nome: 'troca de pessoa durante a espera: nada é enviado',
    passos: [['digitar', NOME, 'De outra pessoa'], ['andar', 200], ['sessao'], ['andar', 1000], ['ver', []]],
  },
  {
    nome: 'troca de pessoa com uma escrita na fila: a da fila não sai',
    passos: [['segurar'], ['digitar', NOME, 'Primeira'], ['andar', 400], ['digitar', DIAS, '3'], ['andar', 400],
      ['sessao'], ['soltar'], ['andar', 1000], ['ver', [PE + '{"nome":"Primeira"}']]],
  },
  {
    nome: 'dois interruptores seguidos: dois PATCH, o segundo depois da resposta do primeiro',
    passos: [['segurar'], ['clicar', 'button[data-cfg="espaco.gestorVeSetor"]'], ['clicar', 'button[data-cfg="espaco.permiteReabrir"]'],
      ['ver', [PE + '{"gestorVeSetor":false}']], ['soltar'], ['andar', 0],
      ['ver', [PE + '{"gestorVeSetor":false}', PE + '{"permiteReabrir":false}']], ['soltar']],
  },
  {
    nome: 'valores inválidos marcam o campo e não saem; o último válido sai uma vez',
    passos: [['digitar', DIAS, '0'], ['invalido', DIAS, true], ['andar', 500], ['digitar', DIAS, '31'], ['andar', 500],
      ['digitar', DIAS, '2.5'], ['andar', 500], ['ver', []], ['digitar', DIAS, '5'], ['invalido', DIAS, false], ['andar', 399],
      ['ver', []], ['andar', 1], ['ver', [PE + '{"resolvidoFechaDias":5}']]],
  },
  {
    nome: 'nome apagado fica inválido e o nome guardado fica',
    passos: [['digitar', NOME, 'T'], ['andar', 100], ['digitar', NOME, ''], ['invalido', NOME, true], ['andar', 1000], ['ver', []]],
  },
];

for (const linha of LINHAS) {
  test(`fila de escrita: ${linha.nome}`, async () => {
    const p = await abrirConfig();
    try {
      for (const passo of linha.passos) {
        const [o, a, b] = passo;
        if (o === 'segurar') p.servico.seguras = true;
        else if (o === 'soltar') { p.servico.soltar(); await A.assentar(p, 5); }
        else if (o === 'falhar') p.servico.falhas.push([a, b]);
        else if (o === 'digitar') await digitar(p, a, b);
        else if (o === 'andar') await andar(p, a);
        else if (o === 'clicar') { await p.page.click(a); await A.assentar(p, 5); }
        else if (o === 'sessao') { await p.page.evaluate(() => window.Velunda.trocarSessao('ver-como')); await A.assentar(p); }
        else if (o === 'toast') await A.esperarTexto(p, '#toastRegion', a);
        else if (o === 'invalido') {
          const v = await p.page.getAttribute(a, 'aria-invalid');
          assert.equal(v, b ? 'true' : null, `${a} aria-invalid`);
        } else if (o === 'ver') {
          await A.assentar(p, 5);
          assert.deepEqual(corposEscritos(p).filter((c) => c.startsWith('PATCH') || c.startsWith('POST')), a);
        }
      }
    } finally {
      await p.fechar();
    }
  });
}

test('o selo "Salvo" aparece depois da escrita e some 2400 ms depois da última', async () => {
  const p = await abrirConfig();
  await p.page.click('button[data-cfg="espaco.confidencialPadrao"]');
  await A.esperarTexto(p, '#cfgSaved', 'Salvo');
  await andar(p, 2000);
  await p.page.click('button[data-cfg="espaco.permiteReabrir"]');
  await A.esperarTexto(p, '#cfgSaved', 'Salvo');
  await andar(p, 2399);
  assert.match(await p.page.textContent('#cfgSaved'), /Salvo/);
  await andar(p, 1);
  assert.equal((await p.page.textContent('#cfgSaved')).trim(), '');
  await p.fechar();
});

test('endereço do portal: inválido marcado, válido salvo só ao sair do campo', async () => {
  const p = await abrirConfig();
  const SLUG = 'input[data-cfg="espaco.slug"]';
  assert.equal(await p.page.textContent('.vl-cfg-portal-host'), 'svc.test/');
  for (const ruim of ['Portal', '-ti', 'a b']) {
    await p.page.fill(SLUG, ruim);
    await p.page.dispatchEvent(SLUG, 'change');
    await A.assentar(p);
    assert.equal(await p.page.getAttribute(SLUG, 'aria-invalid'), 'true', ruim);
  }
  await p.page.fill(SLUG, 'portal-ti');
  await andar(p, 1000);
  assert.deepEqual(corposEscritos(p), []);
  await p.page.dispatchEvent(SLUG, 'change');
  await andar(p, 0);
  assert.deepEqual(corposEscritos(p), [PE + '{"slug":"portal-ti"}']);
  await p.fechar();
});

test('conversões das peças', async () => {
  const p = await abrirConfig();
  const casos = [
    ['  a ', 'texto', null, true, 'a'], ['', 'obrig', null, false], [' x ', 'obrig', null, true, 'x'],
    ['', 'nulo', null, true, null], ['5', 'nulo', null, true, '5'],
    ['12', 'int', null, true, 12], ['1.5', 'int', null, false], ['', 'int', null, false], ['0', 'int', { min: 1 }, false],
    ['2,5', 'num', null, true, 2.5], ['abc', 'num', null, false], ['1e400', 'num', null, false], ['96', 'num', { max: 95 }, false],
    ['1,5', 'horas', null, true, 90], ['0', 'horas', null, false], ['0,2', 'horas', { min: 0.25 }, false], ['0.25', 'horas', { min: 0.25 }, true, 15],
    ['08:30', 'hora', null, true, '08:30'], ['8:30', 'hora', null, false], ['24:00', 'hora', null, false], ['23:60', 'hora', null, false],
    ['portal-ti', 'slug', null, true, 'portal-ti'], ['-x', 'slug', null, false], ['a'.repeat(42), 'slug', null, false], ['a'.repeat(41), 'slug', null, true, 'a'.repeat(41)],
    ['', 'url', null, true, null], ['HTTPS://h.x/a?b', 'url', null, true, 'HTTPS://h.x/a?b'], ['ftp://h', 'url', null, false],
    ['https://u@h', 'url', null, false], ['https://h x', 'url', null, false],
    ['true', 'bool', null, true, true], ['sim', 'bool', null, true, false], [true, 'check', null, true, true],
    ['false', 'herda', null, true, null], [true, 'herda', null, true, true],
  ];
  const r = await p.page.evaluate((cs) => cs.map((c) => window.VelundaConfig.converterValor(c[0], c[1], c[2])), casos);
  casos.forEach((c, i) => {
    assert.equal(r[i].ok, c[3], `${c[1]} ${JSON.stringify(c[0])}`);
    if (c[3]) assert.deepEqual(r[i].valor, c[4], `${c[1]} ${JSON.stringify(c[0])}`);
  });
  // Planning: paths and the requests they become (ids URL-encoded), sent through the queue.
  const nulos = await p.page.evaluate(() => {
    const C = window.VelundaConfig;
    const d = { config: { tipos: [{ id: 't 1', formSchema: { campos: [{ rotulo: 'a' }] } }] } };
    const semPlano = [C.planejar('tipo.zz.nome', 'x', d), C.planejar('xyz.a', 1, d)];
    ['cfg.sla.niveis.P1.resolucaoMin', 'tipo.t 1.formSchema.campos.0.rotulo', 'pessoa.1/2.papel', 'cal.inicio']
      .map((x) => C.planejar(x, x === 'cal.inicio' ? '09:00' : 480, d))
      .forEach((pl) => C.escrever(pl.escrita, { selo: false }));
    return semPlano;
  });
  assert.deepEqual(nulos, [null, null]);
  await andar(p, 0);
  await andar(p, 0);
  const vistas = p.servico.vistas().filter((x) => !x.startsWith('GET'));
  assert.deepEqual(vistas, ['PATCH /api/admin/config/sla', 'PATCH /api/admin/tipos/t%201', 'PATCH /api/admin/pessoas/1%2F2/papel', 'PATCH /api/admin/calendario']);
  const corpos = p.servico.chamadas.filter((c) => c.method !== 'GET').map((c) => c.body);
  assert.deepEqual(corpos, [{ niveis: { P1: { resolucaoMin: 480 } } }, { formSchema: { campos: [{ rotulo: 480 }] } }, { papel: 480 }, { inicio: '09:00' }]);
  await p.fechar();
});

test('menu: busca sem acento, Enter vai à primeira, endereço desconhecido mostra Geral', async () => {
  const p = await abrirConfig('#/config/xyz');
  assert.equal(await p.page.textContent('.ci-settings-head h1'), 'Geral');
  const secoes = () => p.page.$$eval('#cfgNavGroups [data-act="secao"]', (l) => l.map((b) => b.textContent.trim()));
  const casos = [['prazo', ['SLA', 'Prioridade', 'Score']], ['cirrano', ['Caminhos', 'Cirrano']], ['notificacoes', ['Notificações']], ['  ', null]];
  for (const [q, esperado] of casos) {
    await p.page.fill('#cfgSearch', q);
    await A.assentar(p);
    const v = await secoes();
    if (esperado) assert.deepEqual(v, esperado, q);
    else assert.equal(v.length, 11);
    assert.equal(await p.page.evaluate(() => document.activeElement.id), 'cfgSearch');
  }
  await p.page.fill('#cfgSearch', 'zzz');
  await A.assentar(p);
  assert.equal((await p.page.textContent('#cfgNavGroups')).trim(), 'Nenhuma configuração encontrada.');
  await p.page.fill('#cfgSearch', 'cirrano');
  await p.page.press('#cfgSearch', 'Enter');
  await A.esperarTexto(p, '.ci-settings-head h1', 'Caminhos');
  // Moving by the menu reuses the bundle.
  assert.equal(p.servico.vistas('GET /api/admin/config').length, 1);
  assert.equal(await p.page.getAttribute('#cfgNavGroups [data-id="caminhos"]', 'aria-current'), 'page');
  await p.fechar();
});

test('lista de setores: escolher "Lista" sem setores não envia; o último setor não sai', async () => {
  const p = await abrirConfig();
  await p.page.click('button[data-cfg="espaco.quemPodeAbrir"][data-v="lista"]');
  await A.assentar(p);
  assert.deepEqual(corposEscritos(p), []);
  assert.equal(await p.page.getAttribute('button[data-v="lista"]', 'aria-checked'), 'true');
  await A.esperarTexto(p, '#view', 'Marque ao menos um setor; a lista vale a partir do primeiro.');
  await p.page.check('input[data-change="setores"][value="2"]');
  await andar(p, 0);
  assert.deepEqual(corposEscritos(p), [PE + '{"quemPodeAbrir":"lista","setoresPermitidos":["2"]}']);
  await A.esperarTexto(p, '#view', 'Só quem é desses setores abre pedidos aqui.');
  await p.page.click('input[data-change="setores"][value="2"]');
  await A.esperarTexto(p, '#toastRegion', 'Escolha ao menos um setor que pode abrir');
  assert.equal(await p.page.isChecked('input[data-change="setores"][value="2"]'), true);
  assert.equal(corposEscritos(p).length, 1);
  await p.fechar();
});

test('restaurar padrões do SLA: a restauração e depois o calendário padrão', async () => {
  const p = await abrirConfig('#/config/sla');
  assert.match(await p.page.textContent('.ci-settings-body'), /Calendário útil/);
  await p.page.click('button[data-act="restaurar"]');
  await A.esperarTexto(p, '#actDlg', 'Restaurar os padrões de "SLA"?');
  await p.page.click('#actDlg button[type="submit"]');
  await andar(p, 0);
  await A.esperarTexto(p, '#cfgSaved', 'Padrões restaurados');
  assert.deepEqual(corposEscritos(p), [
    'POST /api/admin/config/sla/restaurar {}',
    'PATCH /api/admin/calendario {"diasSemana":[1,2,3,4,5],"inicio":"08:00","fim":"18:00","feriadosRegioes":["BR","BR-BA","BR-BA-SSA"]}',
  ]);
  // Then a forced reload reads the bundle again.
  await A.esperar(p, () => true);
  assert.ok(p.servico.vistas('GET /api/admin/config').length >= 2);
  await p.fechar();
});

test('quem não é admin vê a recusa do serviço e nenhum menu de configuração', async () => {
  const s = servico();
  s.rota('GET /api/admin/config', () => A.falha(403, 'FORBIDDEN', 'Só o admin do espaço mexe na configuração.'));
  const p = await A.abrir(h, { servico: s, authStatus: { logado: true, me: A.me(A.PESSOA_A) }, hash: '#/config/geral', pagina: { relogio: A.T0 - 30000 } });
  await A.esperarTexto(p, '#view', 'Só o admin do espaço mexe na configuração.');
  assert.equal(await p.page.$('.ci-settings-nav'), null);
  await p.fechar();
});

test('papéis: lista, rodapé, papel, convite e reativação', async () => {
  const p = await abrirConfig('#/config/papeis');
  const nomes = await p.page.$$eval('.vl-cfg-pessoa .vl-cfg-pessoa-nome', (l) => l.map((x) => x.textContent.trim()));
  assert.deepEqual(nomes, ['Beatriz Lima Tecnologia', 'Marina Duarte Sem setor', 'Vitor Gomes Operações · desativada']);
  assert.equal(await p.page.getAttribute('.vl-cfg-pessoa[data-inactive="true"]', 'data-inactive'), 'true');
  assert.equal(await p.page.$('.vl-cfg-pessoa[data-inactive="true"] select'), null);
  const meu = await p.page.$('button[data-act="pessoa-desativar"][data-id="3"]');
  assert.equal(await meu.isDisabled(), true);
  assert.equal(await meu.getAttribute('title'), 'Você não pode desativar a si mesmo');
  assert.match(await p.page.textContent('.vl-cfg-pessoas-rodape'), /^2 pessoas · atendentes/);
  // White initials read at 4.5:1 or better on every avatar, a light colour too (#ca8a04 gives 2.9:1 as it is).
  const contrastes = await p.page.evaluate(() => {
    Velunda.state.dados.config.pessoas[1].cor = '#ca8a04';
    Velunda.renderView();
    const lum = (c) => {
      const [r, g, b] = c.match(/\d+/g).slice(0, 3).map((k) => { const x = k / 255; return x <= 0.03928 ? x / 12.92 : ((x + 0.055) / 1.055) ** 2.4; });
      return 0.2126 * r + 0.7152 * g + 0.0722 * b;
    };
    return [...document.querySelectorAll('.vl-cfg-pessoa:not([data-inactive="true"]) .vl-cfg-avatar')]
      .map((a) => Math.round(105 / (lum(getComputedStyle(a).backgroundColor) + 0.05)) / 100);
  });
  assert.equal(contrastes.length, 2);
  assert.ok(contrastes.every((c) => c >= 4.5), JSON.stringify(contrastes));
  // Without roles in the bundle the five defaults are offered.
  const ops = await p.page.$$eval('select[data-cfg="pessoa.1.papel"] option', (l) => l.map((o) => o.textContent));
  assert.deepEqual(ops, ['Solicitante', 'Gestor do setor', 'Triador', 'Atendente', 'Admin do espaço']);

  await p.page.selectOption('select[data-cfg="pessoa.1.papel"]', 'atendente');
  await andar(p, 0);
  assert.deepEqual(corposEscritos(p), ['PATCH /api/admin/pessoas/1/papel {"papel":"atendente"}']);
  await A.esperar(p, () => document.querySelector('select[data-cfg="pessoa.1.papel"]').value === 'atendente');

  await p.page.click('button[data-act="abrir-form"][data-id="convite"]');
  await A.esperar(p, () => !!document.getElementById('cfgConviteEmail'));
  assert.equal(await p.page.getAttribute('button[data-act="abrir-form"]', 'aria-expanded'), 'true');
  for (const [email, nome, msg] of [['sem-arroba', 'A', 'Informe o e-mail de quem vai entrar.'], ['@x.com', 'A', 'Informe o e-mail de quem vai entrar.'],
    ['a@x.com', '  ', 'Informe o nome de quem vai entrar.']]) {
    await p.page.fill('#cfgConviteEmail', email);
    await p.page.fill('#cfgConviteNome', nome);
    await p.page.click('.vl-cfg-convite button[type="submit"]');
    const campo = msg.includes('e-mail') ? 'cfgConviteEmail' : 'cfgConviteNome';
    await A.esperarTexto(p, '#' + campo + '-erro', msg);
    assert.deepEqual(await p.page.evaluate(() => [document.activeElement.id, document.activeElement.getAttribute('aria-invalid')]), [campo, 'true']);
  }
  assert.equal(corposEscritos(p).length, 1);
  await p.page.fill('#cfgConviteEmail', ' ana@boreal.com.br ');
  await p.page.fill('#cfgConviteNome', 'Sem Email');
  await p.page.selectOption('#cfgConvitePapel', 'triador');
  await p.page.click('.vl-cfg-convite button[type="submit"]');
  await A.esperarTexto(p, '#toastRegion', 'Sem Email foi criada, mas o e-mail do convite não saiu. Tente reenviar mais tarde.');
  assert.equal(corposEscritos(p)[1], 'POST /api/admin/convites {"email":"ana@boreal.com.br","nome":"Sem Email","papel":"triador"}');
  await A.esperar(p, () => !document.getElementById('cfgConviteEmail'));

  await p.page.click('button[data-act="pessoa-reativar"][data-id="9"]');
  await A.esperarTexto(p, '#toastRegion', 'Vitor Gomes pode entrar de novo');
  assert.equal(corposEscritos(p)[2], 'PATCH /api/admin/pessoas/9 {"ativo":true}');
  await p.fechar();
});

for (const tema of ['dark', 'light']) {
  test(`seções construídas sem violações de acessibilidade, com telas (${tema})`, async () => {
    for (const secao of ['geral', 'papeis']) {
      const p = await abrirConfig('#/config/' + secao, { pagina: { armazenamento: { 'velunda:tema': tema }, viewport: { width: 1280, height: 900 } } });
      if (secao === 'papeis') {
        await p.page.click('button[data-act="abrir-form"][data-id="convite"]');
        await A.esperar(p, () => !!document.getElementById('cfgConviteEmail'));
      }
      // Screenshots, theme transitions and animation frames need the clock running.
      await p.page.clock.resume();
      await h.screenshot(p.page, `config-${secao}-${tema}`, { timeout: 120000 });
      // The area's own parts: the view and its menu (the shell's chrome has tests of its own).
      await semViolacoesNosTemas(p.page, { nome: 'config-' + secao, contexto: { include: [['#view'], ['.ci-settings-nav']] } });
      await p.fechar();
    }
  });
}

// A refused value: the reason in words under the field, the field marked, the
// typed text kept through redraws until mended or the section is left; a
// Tab out of it never lands on a destructive control.
test('recusas: o motivo sob o campo, o texto digitado fica, o foco não vai ao ✕', async () => {
  const s = servico();
  s.dados.tipos = [{ id: 't1', slug: 'acesso', nome: 'Acesso', descricao: '', icone: 'ph-key', ativo: true, posicao: 1, pedidos: 0, formSchema: { campos: [] } }];
  s.dados.config.sla.niveis = { P1: { primeiraRespostaMin: 60, resolucaoMin: 240 } };
  s.rota('PATCH /api/admin/tipos/t1', (q, a) => { s.corpos.push(`${a.method} ${a.path} ${JSON.stringify(a.body)}`); return Object.assign(s.dados.tipos[0], a.body); });
  const SLA = 'input[data-cfg="cfg.sla.niveis.P1.resolucaoMin"]';
  const TIPO = 'input[data-cfg="tipo.t1.nome"]';
  const casos = [
    ['geral', NOME, '', 'Este campo não pode ficar vazio.', 'Tec'],
    ['geral', DIAS, '0', 'Use um número inteiro de 1 a 30.', '6'],
    ['geral', DIAS, '31', 'Use um número inteiro de 1 a 30.', '6'],
    ['sla', SLA, 'abc', 'Use um número de horas a partir de 1.', '8'],
    ['sla', SLA, '-5', 'Use um número de horas a partir de 1.', '8'],
    ['catalogo', TIPO, '', 'Este campo não pode ficar vazio.', 'Acessos'],
  ];
  const p = await abrirConfig('#/config/geral', { servico: s, pagina: { relogio: A.T0 - 30000, viewport: { width: 1280, height: 640 } } });
  const ver = (sel) => p.page.evaluate((x) => {
    const c = document.querySelector(x);
    const l = document.getElementById((c.getAttribute('aria-describedby') || '').split(' ').pop());
    return { valor: c.value, invalido: c.getAttribute('aria-invalid'), erro: l ? l.textContent : null, depois: !!l && !!(c.compareDocumentPosition(l) & 4) };
  }, sel);
  for (const [secao, sel, ruim, motivo, bom] of casos) {
    const nome = secao + ' ' + sel + ' ' + JSON.stringify(ruim);
    await p.page.evaluate((k) => VelundaConfig.irSecao(k), secao);
    await A.esperar(p, (x) => !!document.querySelector(x), sel);
    await A.assentar(p);
    const antes = corposEscritos(p).length;
    await digitar(p, sel, ruim);
    await andar(p, 500);
    assert.deepEqual(await ver(sel), { valor: ruim, invalido: 'true', erro: motivo, depois: true }, nome);
    // a redraw keeps what was typed and its reason
    await p.page.evaluate(() => Velunda.renderView());
    assert.deepEqual(await ver(sel), { valor: ruim, invalido: 'true', erro: motivo, depois: true }, nome + ' after a redraw');
    assert.equal(corposEscritos(p).length, antes, nome + ': nothing sent');
    if (sel === TIPO) {
      await p.page.focus(sel);
      await p.page.keyboard.press('Tab');
      await andar(p, 0);
      assert.equal(await p.page.evaluate(() => document.activeElement.getAttribute('data-cfg')), 'tipo.t1.nome', 'the focus stays off the ✕');
      await h.screenshot(p.page, 'config-recusa-tipo');
    }
    if (secao === 'sla') await h.screenshot(p.page, 'config-recusa-sla');
    // mended: the reason goes and the value is saved
    await digitar(p, sel, bom);
    await andar(p, 500);
    const r = await ver(sel);
    assert.deepEqual([r.invalido, r.erro], [null, null], nome + ' mended');
    assert.equal(corposEscritos(p).length, antes + 1, nome + ': the mended value is sent');
  }
  // leaving the section drops the refused text: coming back shows what is stored
  await p.page.evaluate(() => VelundaConfig.irSecao('geral'));
  await A.esperar(p, (x) => !!document.querySelector(x), DIAS);
  await digitar(p, DIAS, '99');
  await p.page.evaluate(() => VelundaConfig.irSecao('sla'));
  await A.esperar(p, (x) => !!document.querySelector(x), SLA);
  await p.page.evaluate(() => VelundaConfig.irSecao('geral'));
  await A.esperar(p, (x) => !!document.querySelector(x), DIAS);
  await A.assentar(p);
  assert.deepEqual(await ver(DIAS), { valor: '6', invalido: null, erro: null, depois: false });
  // axe on a refused field (on real time: it waits for the theme's transitions)
  await digitar(p, DIAS, '0');
  await p.page.clock.resume();
  await semViolacoesNosTemas(p.page, { contexto: '#view', nome: 'geral com um valor recusado', semCeu: true });
  await p.fechar();
});

test('o cabeçalho da seção, com "Salvo", fica à vista enquanto a seção rola', async () => {
  const p = await abrirConfig('#/config/papeis', { pagina: { relogio: A.T0 - 30000, viewport: { width: 1280, height: 420 } } });
  await p.page.selectOption('select[data-cfg="pessoa.1.papel"]', 'atendente');
  await andar(p, 0);
  const r = await p.page.evaluate(() => {
    const v = document.getElementById('view');
    v.scrollTop = v.scrollHeight;
    const selo = document.getElementById('cfgSaved').getBoundingClientRect();
    const caixa = v.getBoundingClientRect();
    return { rolou: v.scrollTop > 0, selo: document.getElementById('cfgSaved').textContent.trim(), dentro: selo.top >= caixa.top && selo.bottom <= caixa.bottom };
  });
  assert.deepEqual(r, { rolou: true, selo: 'Salvo', dentro: true });
  await h.screenshot(p.page, 'config-cabecalho-fixo');
  await p.page.clock.resume();
  await semViolacoesNosTemas(p.page, { contexto: '#view', nome: 'cabeçalho fixo', semCeu: true });
  await p.fechar();
});
