'use strict';
// The three registers of the configuration area with a scripted service and a
// paused clock: the condition editor's model against JSONLogic, the type's
// short-form editor and its drafts, moving items by keyboard, the fixed
// "senão" rule, and axe and screenshots of the three sections.
const test = require('node:test');
const assert = require('node:assert/strict');
const { usarHarness } = require('./harness');
const A = require('./core-apoio');
const { EU, ME, andar, clicar, abrirArea } = require('./config-apoio');
const { semViolacoesNosTemas } = require('./axe');

const h = usarHarness();

const cam = (id, nome, o) => Object.assign({ id, nome, nomeCompleto: nome, paiId: null, profundidade: 0, cor: '#2563eb', limiteWip: 10,
  ordemGerenciada: true, estadoEntrada: 'triage', labels: [], cirrano: { teamId: null, teamKey: null, projectId: null, labelIds: [] },
  ativo: true, triagemGeral: false, pedidosAbertos: 2 }, o || {});

function pacote() {
  const suporte = cam('c1', 'Suporte', { cirrano: { teamId: 'team-sup', teamKey: 'SUP', projectId: 'proj-x', labelIds: [] }, labels: ['suporte'] });
  const sistemas = cam('c2', 'Sistemas', { cor: '#7c3aed', cirrano: { teamId: 'team-velho', teamKey: 'VEL', projectId: null, labelIds: [] } });
  const erp = cam('c3', 'ERP', { paiId: 'c2', profundidade: 1, nomeCompleto: 'Sistemas › ERP', cor: '#9333ea' });
  const triagem = cam('c9', 'Triagem geral', { cor: '#6b7280', triagemGeral: true });
  return {
    espaco: { id: '1', slug: 'tecnologia', nome: 'Tecnologia', quemPodeAbrir: 'todos', setoresPermitidos: [], destino: 'cirrano' },
    calendario: {}, config: {},
    tipos: [
      { id: 't1', slug: 'acesso', nome: 'Acesso a sistema', descricao: 'Liberar acesso', icone: 'ph-key', ativo: true, posicao: 1, pedidos: 1,
        exigeAprovacao: true, aceiteAutomatico: false, confidencial: false, caminhoPadraoId: 'c2', politicaSlaId: 'p1', quemPodeAbrir: 'todos',
        setoresPermitidos: [], formSchema: { campos: [
          { chave: 'sistema', rotulo: 'Sistema', tipo: 'selecao', obrigatorio: true, opcoes: ['CRM', 'ERP'], placeholder: '' },
          { chave: 'linhas', rotulo: 'Linhas', tipo: 'numero', obrigatorio: false, opcoes: [], placeholder: '' }] } },
      { id: 't2', slug: 'equip', nome: 'Equipamento', descricao: '', icone: 'ph-nada', ativo: true, posicao: 2, pedidos: 0,
        exigeAprovacao: false, aceiteAutomatico: true, confidencial: true, caminhoPadraoId: null, politicaSlaId: null,
        formSchema: { campos: [{ chave: 'sistema', rotulo: 'Sistema (outro)', tipo: 'selecao', opcoes: ['BI', 'ERP'] }] } },
      { id: 't3', slug: 'duvida', nome: 'Dúvida', descricao: '', icone: 'ph-question', ativo: true, posicao: 3, pedidos: 7, formSchema: { campos: [] } },
      { id: 't0', slug: 'velho', nome: 'Impressora', icone: 'ph-wrench', pedidos: 4 },
    ],
    caminhos: [suporte, sistemas, erp, triagem],
    caminhosInativos: [cam('c8', 'Legado', { ativo: false, nomeCompleto: 'Sistemas › Legado', cor: '#6b7280' })],
    arvore: [Object.assign({}, suporte, { filhos: [] }), Object.assign({}, sistemas, { filhos: [Object.assign({}, erp, { filhos: [] })] }),
      Object.assign({}, triagem, { filhos: [] })],
    regras: [
      { id: 'r2', ordem: 2, quando: { or: [{ and: [{ '==': [{ var: 'impacto' }, 'empresa'] }] }, { in: ['vpn', { var: 'texto' }] }] },
        descricao: 'condição avançada em JSONLogic', caminhoId: 'c8', caminho: { cor: '#6b7280', nome: 'Legado', nomeCompleto: 'Sistemas › Legado' },
        labels: [], prioridadeMinima: 'P1', prioridadeMaxima: null, exigeAprovacao: null, aceiteAutomatico: null, fixa: false },
      { id: 'r1', ordem: 1, quando: { '==': [{ var: 'urgencia' }, 'parado'] }, descricao: 'Urgência é "Parado agora"', caminhoId: 'c1',
        labels: ['urgente'], prioridadeMinima: 'P2', prioridadeMaxima: 'P3', exigeAprovacao: true, aceiteAutomatico: true, fixa: false },
      { id: 'r9', ordem: 3, quando: {}, descricao: 'o que nenhuma outra regra pegou', caminhoId: 'c9', labels: [], fixa: true },
    ],
    setores: [{ id: '1', nome: 'Comercial' }, { id: '2', nome: 'Financeiro' }],
    pessoas: [],
    politicasSla: [{ id: 'p1', nome: 'Prazos por nível' }, { id: 'p2', nome: 'Compras' }],
    opcoes: { icones: ['ph-key', 'ph-desktop', 'ph-question', 'ph-wrench'], cores: ['#2563eb', '#7c3aed', '#9333ea', '#6b7280'], papeis: [] },
    integracao: {},
  };
}

function servico() {
  const s = new A.Servico();
  s.dados = pacote();
  s.corpos = [];
  s.rota('GET /api/admin/config', () => JSON.parse(JSON.stringify(s.dados)));
  s.rota('GET /api/admin/cirrano/cache', (q) => ({
    team: [{ id: 'team-sup', data: { name: 'Suporte', key: 'SUP' } }, { id: 'team-sis', data: { name: 'Sistemas' } }],
    project: [{ id: 'proj-x', data: { name: 'Serviços' } }],
    label: [{ id: 'l1', data: { name: 'erp' } }],
  })[q.model]);
  const escrita = (fn) => (q, args) => {
    s.corpos.push(`${args.method} ${args.path} ${JSON.stringify(args.body)}`);
    return fn(args);
  };
  s.rota('PATCH /api/admin/tipos/t1', escrita((a) => Object.assign(s.dados.tipos[0], a.body)));
  s.rota('PATCH /api/admin/tipos/t3', escrita((a) => Object.assign(s.dados.tipos[2], a.body)));
  s.rota('POST /api/admin/tipos/reordenar', escrita((a) => a.body.ids.map((id, i) => Object.assign(
    JSON.parse(JSON.stringify(s.dados.tipos.find((t) => t.id === id))), { posicao: i + 1, pedidos: undefined }))));
  s.rota('POST /api/admin/caminhos/reordenar', escrita(() => null));
  s.rota('POST /api/admin/regras/reordenar', escrita(() => null));
  for (const id of ['r1', 'r2']) {
    s.rota('PATCH /api/admin/regras/' + id, escrita((a) => {
      const r = s.dados.regras.find((x) => x.id === id);
      Object.assign(r, a.body);
      if (a.body.quando) r.descricao = 'lido: ' + JSON.stringify(a.body.quando);
      return r;
    }));
  }
  return s;
}

const abrirConfig = (hash, op = {}) => abrirArea(h, servico, hash, '.ci-settings-page[data-section] .vl-cfg-lista', op);
const escritas = (p) => p.servico.corpos.slice();

test('condição: modelo do editor ↔ JSONLogic, em tabela', async () => {
  const p = await abrirConfig('#/config/regras');
  const v = (x) => ({ var: x });
  // [stored, model (null = advanced), written back (undefined = same as stored)]
  const casos = [
    [{ '==': [v('urgencia'), 'parado'] }, { juncao: 'and', clausulas: [{ campo: 'urgencia', op: 'igual', valor: 'parado' }] }],
    [{ '===': [v('tipo'), 'acesso'] }, { juncao: 'and', clausulas: [{ campo: 'tipo', op: 'igual', valor: 'acesso' }] }, { '==': [v('tipo'), 'acesso'] }],
    [{ '==': ['acesso', v('tipo')] }, { juncao: 'and', clausulas: [{ campo: 'tipo', op: 'igual', valor: 'acesso' }] }, { '==': [v('tipo'), 'acesso'] }],
    [{ '!==': [v('setor'), 'Comercial'] }, { juncao: 'and', clausulas: [{ campo: 'setor', op: 'diferente', valor: 'Comercial' }] }, { '!=': [v('setor'), 'Comercial'] }],
    [{ '==': [v('confidencial'), true] }, { juncao: 'and', clausulas: [{ campo: 'confidencial', op: 'igual', valor: true }] }],
    [{ '==': [v('campos.linhas'), 0] }, { juncao: 'and', clausulas: [{ campo: 'campos.linhas', op: 'igual', valor: 0 }] }],
    [{ '==': [v('campos.x'), null] }, { juncao: 'and', clausulas: [{ campo: 'campos.x', op: 'igual', valor: null }] }],
    [{ in: [v('urgencia'), ['parado', 'contorno']] }, { juncao: 'and', clausulas: [{ campo: 'urgencia', op: 'um_de', valor: ['parado', 'contorno'] }] }],
    [{ in: ['erp', v('campos.sistema')] }, { juncao: 'and', clausulas: [{ campo: 'campos.sistema', op: 'contem', valor: 'erp' }] }],
    [{ '>=': [v('campos.linhas'), 10.5] }, { juncao: 'and', clausulas: [{ campo: 'campos.linhas', op: 'maior_igual', valor: 10.5 }] }],
    [{ '<=': [v('campos.linhas'), 3] }, { juncao: 'and', clausulas: [{ campo: 'campos.linhas', op: 'menor_igual', valor: 3 }] }],
    [{ '!!': [v('campos.obs')] }, { juncao: 'and', clausulas: [{ campo: 'campos.obs', op: 'preenchido', valor: null }] }],
    [{ '!': v('campos.obs') }, { juncao: 'and', clausulas: [{ campo: 'campos.obs', op: 'vazio', valor: null }] }, { '!': [v('campos.obs')] }],
    [{ and: [{ '==': [v('tipo'), 'acesso'] }, { in: [v('urgencia'), ['parado']] }] },
      { juncao: 'and', clausulas: [{ campo: 'tipo', op: 'igual', valor: 'acesso' }, { campo: 'urgencia', op: 'um_de', valor: ['parado'] }] }],
    [{ or: [{ '==': [v('impacto'), 'empresa'] }, { '!!': [v('campos.a')] }] },
      { juncao: 'or', clausulas: [{ campo: 'impacto', op: 'igual', valor: 'empresa' }, { campo: 'campos.a', op: 'preenchido', valor: null }] }],
    [{ or: [{ and: [{ '==': [v('tipo'), 'a'] }] }] }, null],
    [{ and: [] }, null],
    [{ '>=': [v('campos.linhas'), '10'] }, null],
    [{ in: [v('urgencia'), [{ var: 'x' }]] }, null],
    [{ '==': [v('tipo'), 'a'], '!=': [v('tipo'), 'b'] }, null],
    [{ regex: [v('tipo'), 'a'] }, null],
    [{ '==': [{ var: ['tipo', 'x'] }, 'a'] }, null],
    [[{ '==': [v('tipo'), 'a'] }], null],
    [{ '!!': [v('a'), v('b')] }, null],
  ];
  const r = await p.page.evaluate((cs) => {
    const R = window.VelundaConfig.regras;
    return cs.map(([q]) => {
      const m = R.lerCondicao(q);
      return { m, volta: m ? R.gerarCondicao(m) : null, completa: m ? R.completa(m) : null };
    });
  }, casos);
  casos.forEach(([q, m, volta], i) => {
    assert.deepEqual(r[i].m, m, JSON.stringify(q));
    if (m) {
      assert.deepEqual(r[i].volta, volta === undefined ? q.and || q.or ? q : r[i].volta : volta, JSON.stringify(q));
      if (volta === undefined && !q.and && !q.or) assert.deepEqual(r[i].volta, q, JSON.stringify(q));
      assert.equal(r[i].completa, !m.clausulas.some((c) => c.op === 'igual' && c.valor === null), JSON.stringify(q));
    }
  });
  // Variables: the five of the request, then the fields of the active types, each key once with merged options.
  const vars = await p.page.evaluate(() => window.VelundaConfig.regras.variaveis(window.Velunda.state.dados.config)
    .map((x) => [x.id, x.label, x.lista ? x.lista.map((o) => o[0]) : null]));
  assert.deepEqual(vars.slice(0, 5).map((x) => x[0]), ['tipo', 'impacto', 'urgencia', 'setor', 'confidencial']);
  assert.deepEqual(vars[0][2], ['acesso', 'equip', 'duvida']);
  assert.deepEqual(vars.slice(5), [['campos.sistema', 'Sistema', ['CRM', 'ERP', 'BI']], ['campos.linhas', 'Linhas', null]]);
  const ops = await p.page.evaluate(() => {
    const R = window.VelundaConfig.regras;
    const vs = R.variaveis(window.Velunda.state.dados.config);
    return ['confidencial', 'tipo', 'campos.linhas', 'campos.sistema'].map((id) => R.opsDe(vs.find((x) => x.id === id)));
  });
  assert.deepEqual(ops, [['igual'], ['igual', 'diferente', 'um_de'], ['igual', 'maior_igual', 'menor_igual', 'preenchido', 'vazio'],
    ['igual', 'diferente', 'um_de', 'preenchido', 'vazio']]);
  await p.fechar();
});

test('regras: editor envia só condições completas; a regra "senão" só muda o caminho', async () => {
  const p = await abrirConfig('#/config/regras');
  const rotulos = await p.page.$$eval('.vl-cfg-item', (l) => l.map((x) => x.querySelector('.vl-cfg-regra-desc').textContent));
  assert.deepEqual(rotulos, ['Urgência é "Parado agora"', 'condição avançada em JSONLogic', 'senão']);
  // Order buttons: the first cannot go up, the one above "senão" cannot go down, "senão" cannot move nor go.
  const estados = await p.page.$$eval('.vl-cfg-item', (l) => l.map((x) => [...x.querySelectorAll('.vl-cfg-ordem button, [data-act="regra-del"]')].map((b) => b.disabled)));
  assert.deepEqual(estados, [[true, false, false], [false, true, false], [true, true, true]]);
  // A rule whose path was deactivated shows the path's name from the rule.
  assert.match(await p.page.textContent('.vl-cfg-item[data-id="r2"] .vl-cfg-regra-cam'), /Sistemas › Legado/);

  await clicar(p, '.vl-cfg-item[data-id="r9"] .vl-cfg-rank');
  assert.deepEqual(await p.page.$$eval('#cfgPainel-regra-r9 select', (l) => l.map((s) => s.getAttribute('aria-label'))), ['Caminho']);
  await A.esperarTexto(p, '#cfgPainel-regra-r9', 'Fica sempre por último e só muda o caminho.');

  // The advanced condition is shown as JSON and restarts in the simple editor.
  await clicar(p, '.vl-cfg-item[data-id="r2"] .vl-cfg-rank');
  await A.esperarTexto(p, '#cfgPainel-regra-r2', 'o editor simples não sabe mostrá-la');
  await clicar(p, '[data-act="cond-simples"][data-id="r2"]');
  await andar(p, 0);
  assert.deepEqual(escritas(p), ['PATCH /api/admin/regras/r2 {"quando":{"==":[{"var":"tipo"},"acesso"]}}']);

  // A number field with ≥ and no value: the warning and nothing sent; 10 is sent 400 ms after typing, text rewritten in place.
  await p.page.selectOption('select[data-id="r2"][data-i="0"][data-k="campo"]', 'campos.linhas');
  await andar(p, 0);
  assert.equal(escritas(p).length, 1, 'the field alone leaves the value empty');
  assert.equal(await p.page.isVisible('#cfgRegraAviso-r2'), true);
  await p.page.selectOption('select[data-id="r2"][data-i="0"][data-k="op"]', 'maior_igual');
  await andar(p, 0);
  assert.equal(escritas(p).length, 1);
  await p.page.fill('input[data-id="r2"][data-i="0"][data-k="valor"]', '1');
  await p.page.fill('input[data-id="r2"][data-i="0"][data-k="valor"]', '10');
  await A.assentar(p);
  assert.equal(await p.page.isVisible('#cfgRegraAviso-r2'), false);
  await andar(p, 399);
  assert.equal(escritas(p).length, 1);
  await andar(p, 1);
  assert.deepEqual(escritas(p).slice(1), ['PATCH /api/admin/regras/r2 {"quando":{">=":[{"var":"campos.linhas"},10]}}']);
  await A.esperarTexto(p, '#cfgRegraDesc-r2', 'lido: {">=":[{"var":"campos.linhas"},10]}');
  assert.equal(await p.page.evaluate(() => document.activeElement.getAttribute('data-k')), 'valor');

  // "Confidencial" gives "é" and "sim", sent at once; a second line joined by "Qualquer uma".
  await p.page.selectOption('select[data-id="r2"][data-i="0"][data-k="campo"]', 'confidencial');
  await andar(p, 0);
  assert.equal(escritas(p)[2], 'PATCH /api/admin/regras/r2 {"quando":{"==":[{"var":"confidencial"},true]}}');
  await clicar(p, '[data-act="cond-add"][data-id="r2"]');
  await clicar(p, '[data-act="cond-juncao"][data-id="r2"][data-v="or"]');
  await andar(p, 0);
  assert.equal(escritas(p)[4], 'PATCH /api/admin/regras/r2 {"quando":{"or":[{"==":[{"var":"confidencial"},true]},{"==":[{"var":"tipo"},"acesso"]}]}}');
  // "é um de" with two chips, back to "é" keeps the first; unticking the last chip leaves it incomplete.
  await p.page.selectOption('select[data-id="r2"][data-i="1"][data-k="op"]', 'um_de');
  await andar(p, 0);
  await p.page.check('input[data-id="r2"][data-i="1"][data-k="um"][data-v="duvida"]');
  await andar(p, 0);
  assert.equal(escritas(p).at(-1), 'PATCH /api/admin/regras/r2 {"quando":{"or":[{"==":[{"var":"confidencial"},true]},{"in":[{"var":"tipo"},["acesso","duvida"]]}]}}');
  const n = escritas(p).length;
  await p.page.uncheck('input[data-id="r2"][data-i="1"][data-k="um"][data-v="acesso"]');
  await p.page.uncheck('input[data-id="r2"][data-i="1"][data-k="um"][data-v="duvida"]');
  await andar(p, 0);
  assert.equal(escritas(p).length, n + 1);
  assert.equal(await p.page.isVisible('#cfgRegraAviso-r2'), true);
  await p.page.check('input[data-id="r2"][data-i="1"][data-k="um"][data-v="equip"]');
  await andar(p, 0);
  await p.page.selectOption('select[data-id="r2"][data-i="1"][data-k="op"]', 'igual');
  await andar(p, 0);
  assert.equal(escritas(p).at(-1), 'PATCH /api/admin/regras/r2 {"quando":{"or":[{"==":[{"var":"confidencial"},true]},{"==":[{"var":"tipo"},"equip"]}]}}');
  await p.fechar();
});

test('catálogo: editor do formulário curto, rascunho da seleção sem opções', async () => {
  const p = await abrirConfig('#/config/catalogo');
  const nomes = await p.page.$$eval('.vl-cfg-lista', (l) => l.map((s) => s.querySelector('h2').textContent));
  assert.deepEqual(nomes, ['Tipos de pedido 3', 'Desativados 1']);
  // An invalid icon shows ph-question; the counts.
  assert.equal(await p.page.getAttribute('li[data-id="t2"] .vl-cfg-item-icone i', 'class'), 'ph ph-question');
  assert.deepEqual(await p.page.$$eval('.vl-cfg-lista:first-child .vl-cfg-item-meta > span:first-child', (l) => l.map((x) => x.textContent)),
    ['1 pedido', '0 pedidos', '7 pedidos']);
  await clicar(p, 'li[data-id="t3"] .vl-cfg-item-icone');
  await A.esperarTexto(p, '#cfgPainel-tipo-t3', 'Sem campos extras');
  // No SLA policy: the first one shows and nothing is saved; no quemPodeAbrir: "Todos".
  assert.equal(await p.page.inputValue('select[data-cfg="tipo.t3.politicaSlaId"]'), 'p1');
  assert.equal(await p.page.getAttribute('button[data-cfg="tipo.t3.quemPodeAbrir"][data-v="todos"]', 'aria-checked'), 'true');
  const add = async (rotulo) => {
    await p.page.fill('form[data-submit="campo-add"][data-id="t3"] input[name="rotulo"]', rotulo);
    await p.page.press('form[data-submit="campo-add"][data-id="t3"] input[name="rotulo"]', 'Enter');
    await andar(p, 0);
  };
  await add('Sistema afetado');
  await add('Sistema afetado');
  assert.deepEqual(escritas(p).map((x) => JSON.parse(x.slice(x.indexOf('{'))).formSchema.campos.map((c) => c.chave)),
    [['sistema_afetado'], ['sistema_afetado', 'sistema_afetado_2']]);
  assert.equal(await p.page.evaluate(() => document.activeElement.name), 'rotulo');
  // Renaming keeps the key.
  await p.page.fill('input[data-cfg="tipo.t3.formSchema.campos.0.rotulo"]', 'Sistema');
  await andar(p, 400);
  assert.deepEqual(JSON.parse(escritas(p)[2].slice(escritas(p)[2].indexOf('{'))).formSchema.campos[0], {
    chave: 'sistema_afetado', rotulo: 'Sistema', tipo: 'texto', obrigatorio: false, opcoes: [], placeholder: '' });
  // Choice without options: a draft, nothing sent; later edits pile up in it; the first option sends it all once.
  await p.page.selectOption('select[data-cfg="tipo.t3.formSchema.campos.1.tipo"]', 'selecao');
  await andar(p, 0);
  assert.equal(escritas(p).length, 3);
  await A.esperarTexto(p, '#cfgPainel-tipo-t3', 'Escreva ao menos uma opção');
  await clicar(p, 'button[data-cfg="tipo.t3.formSchema.campos.0.obrigatorio"]');
  await andar(p, 0);
  assert.equal(escritas(p).length, 3);
  await p.page.fill('form[data-cfg="tipo.t3.formSchema.campos.1.opcoes"] input[name="tag"]', 'ERP');
  await p.page.press('form[data-cfg="tipo.t3.formSchema.campos.1.opcoes"] input[name="tag"]', 'Enter');
  await andar(p, 0);
  assert.equal(escritas(p).length, 4);
  assert.deepEqual(JSON.parse(escritas(p)[3].slice(escritas(p)[3].indexOf('{'))).formSchema.campos.map((c) => [c.tipo, c.obrigatorio, c.opcoes]),
    [['texto', true, []], ['selecao', false, ['ERP']]]);
  // Removing a field sends the rest.
  await clicar(p, 'button[data-act="campo-del"][data-id="t3"][data-i="0"]');
  await andar(p, 0);
  assert.deepEqual(JSON.parse(escritas(p)[4].slice(escritas(p)[4].indexOf('{'))).formSchema.campos.map((c) => c.chave), ['sistema_afetado_2']);
  // The key maker on its own.
  const chaves = await p.page.evaluate(() => {
    const k = window.VelundaConfig.chaveLivre;
    return [k('Área/Setor', []), k('123', []), k('!!!', []), k('x'.repeat(50), []), k('x'.repeat(50), [{ chave: 'x'.repeat(40) }])];
  });
  assert.deepEqual(chaves, ['area_setor', 'campo_123', 'campo', 'x'.repeat(40), 'x'.repeat(38) + '_2']);
  await p.fechar();
});

test('teclado: subir e descer em tipos, caminhos e regras, com o foco no lugar', async () => {
  const p = await abrirConfig('#/config/catalogo');
  assert.equal(await p.page.isDisabled('li[data-id="t1"] [data-act="tipo-mover"][data-d="-1"]'), true);
  assert.equal(await p.page.isDisabled('li[data-id="t3"] [data-act="tipo-mover"][data-d="1"]'), true);
  await p.page.focus('li[data-id="t1"] [data-act="tipo-mover"][data-d="1"]');
  await p.page.keyboard.press('Enter');
  await andar(p, 0);
  assert.deepEqual(escritas(p), ['POST /api/admin/tipos/reordenar {"ids":["t2","t1","t3"]}']);
  await A.esperar(p, () => [...document.querySelectorAll('.vl-cfg-lista:first-child li.vl-cfg-item')].map((l) => l.dataset.id).join() === 't2,t1,t3');
  assert.equal(await p.page.evaluate(() => document.activeElement.closest('li').dataset.id), 't1');
  // The counts stay.
  assert.equal(await p.page.textContent('li[data-id="t1"] .vl-cfg-item-meta > span'), '1 pedido');
  await p.page.keyboard.press('Space');
  await andar(p, 0);
  assert.equal(escritas(p)[1], 'POST /api/admin/tipos/reordenar {"ids":["t2","t3","t1"]}');

  // Paths: ERP is alone under Sistemas; Sistemas goes down with ERP; the triage path is last and cannot go.
  await A.irPara(p, '#/config/caminhos');
  await A.esperar(p, () => !!document.querySelector('li[data-id="c3"]'));
  assert.equal(await p.page.getAttribute('li[data-id="c3"]', 'data-depth'), '1');
  assert.deepEqual(await p.page.$$eval('li[data-id="c3"] [data-act="cam-mover"]', (l) => l.map((b) => b.disabled)), [true, true]);
  assert.equal(await p.page.isDisabled('li[data-id="c9"] [data-act="cam-del"]'), true);
  assert.equal(await p.page.getAttribute('li[data-id="c9"] [data-act="cam-del"]', 'aria-label'), 'A triagem geral recebe o que nenhuma regra pegou');
  await p.page.focus('li[data-id="c2"] [data-act="cam-mover"][data-d="1"]');
  await p.page.keyboard.press('Enter');
  await andar(p, 0);
  assert.equal(escritas(p)[2], 'POST /api/admin/caminhos/reordenar {"ids":["c1","c9","c2","c3"]}');
  // The parent select of Sistemas offers neither itself nor ERP; the triage path's is disabled.
  await clicar(p, 'li[data-id="c2"] .vl-cfg-item-icone');
  assert.deepEqual(await p.page.$$eval('select[data-cfg="cam.c2.paiId"] option', (l) => l.map((o) => o.value)), ['', 'c1', 'c9']);
  // A team outside the cache, shown by its key; no "Nenhum" in "Time" when there is one.
  assert.deepEqual(await p.page.$$eval('select[data-cfg="cam.c2.cirranoTeamId"] option', (l) => l.map((o) => o.textContent)),
    ['VEL · fora do cache do Cirrano', 'SUP · Suporte', 'Sistemas']);
  assert.equal(await p.page.inputValue('select[data-cfg="cam.c2.cirranoProjectId"]'), '');

  // Rules: the first moves down, "senão" is never in the list.
  await A.irPara(p, '#/config/regras');
  await A.esperar(p, () => !!document.querySelector('li[data-id="r1"]'));
  await p.page.focus('li[data-id="r1"] [data-act="regra-mover"][data-d="1"]');
  await p.page.keyboard.press('Enter');
  await andar(p, 0);
  assert.equal(escritas(p)[3], 'POST /api/admin/regras/reordenar {"ids":["r2","r1"]}');
  await p.fechar();
});

// Drags a row's handle with the mouse onto the upper ('antes') or lower
// ('depois') half of another row; `meio` runs while the button is still down.
async function arrastar(p, de, para, onde, meio) {
  const a = await p.page.locator(de).boundingBox();
  const b = await p.page.locator(para + ' > .vl-cfg-item-linha').boundingBox();
  await p.page.mouse.move(a.x + a.width / 2, a.y + a.height / 2);
  await p.page.mouse.down();
  await p.page.mouse.move(b.x + b.width / 2, b.y + b.height * (onde === 'antes' ? 0.25 : 0.75), { steps: 6 });
  const r = meio ? await meio() : undefined;
  await p.page.mouse.up();
  await andar(p, 0);
  return r;
}
const ordemNaTela = (p, n = 0) => p.page.evaluate((k) =>
  [...document.querySelectorAll('.vl-cfg-lista')[k].querySelectorAll('li.vl-cfg-item')].map((l) => l.dataset.id).join(), n);
const marca = (p) => p.page.evaluate(() => [...document.querySelectorAll('[data-solta]')].map((l) => l.dataset.id + ':' + l.dataset.solta).join());

test('arrastar: tipos, caminhos só entre irmãos e regras antes de "senão", pela mesma escrita dos botões', async () => {
  const s = servico();
  // This service keeps the order it is sent, so the page reloads into it.
  s.rota('POST /api/admin/caminhos/reordenar', (q, a) => {
    s.corpos.push(`${a.method} ${a.path} ${JSON.stringify(a.body)}`);
    const ids = a.body.ids;
    const pos = (x) => ids.indexOf(x.id);
    s.dados.caminhos.sort((x, y) => pos(x) - pos(y));
    const ordenar = (nos) => { nos.sort((x, y) => pos(x) - pos(y)); nos.forEach((n) => ordenar(n.filhos)); };
    ordenar(s.dados.arvore);
    return null;
  });
  s.rota('POST /api/admin/regras/reordenar', (q, a) => {
    s.corpos.push(`${a.method} ${a.path} ${JSON.stringify(a.body)}`);
    a.body.ids.forEach((id, i) => { s.dados.regras.find((r) => r.id === id).ordem = i + 1; });
    return null;
  });
  const p = await abrirConfig('#/config/catalogo', { servico: s });
  assert.equal(await p.page.$('li[data-inactive] .vl-cfg-alca'), null);
  // Dúvida dropped on the upper half of the first type goes first.
  const durante = await arrastar(p, 'li[data-id="t3"] .vl-cfg-alca', 'li[data-id="t1"]', 'antes', () => marca(p));
  assert.equal(durante, 't1:antes');
  assert.deepEqual(escritas(p), ['POST /api/admin/tipos/reordenar {"ids":["t3","t1","t2"]}']);
  await A.esperar(p, () => [...document.querySelectorAll('.vl-cfg-lista:first-child li.vl-cfg-item')].map((l) => l.dataset.id).join() === 't3,t1,t2');
  assert.equal(await p.page.evaluate(() => document.activeElement.closest('li').dataset.id), 't3');
  assert.equal(await p.page.evaluate(() => document.activeElement.getAttribute('aria-label')), 'Descer');
  await A.esperarTexto(p, '#cfgSaved', 'Salvo');
  assert.equal(await marca(p), '');
  // Dropping it back where it stands sends nothing.
  await arrastar(p, 'li[data-id="t3"] .vl-cfg-alca', 'li[data-id="t1"]', 'antes');
  assert.equal(escritas(p).length, 1);

  // Paths: ERP cannot leave Sistemas; Suporte goes below Sistemas together with ERP's place kept.
  await A.irPara(p, '#/config/caminhos');
  await A.esperar(p, () => !!document.querySelector('li[data-id="c3"] .vl-cfg-alca'));
  assert.equal(await p.page.$('li[data-inactive] .vl-cfg-alca'), null);
  assert.equal(await arrastar(p, 'li[data-id="c3"] .vl-cfg-alca', 'li[data-id="c1"]', 'antes', () => marca(p)), '');
  assert.equal(escritas(p).length, 1);
  assert.equal(await arrastar(p, 'li[data-id="c1"] .vl-cfg-alca', 'li[data-id="c2"]', 'depois', () => marca(p)), 'c2:depois');
  assert.equal(escritas(p)[1], 'POST /api/admin/caminhos/reordenar {"ids":["c2","c3","c1","c9"]}');
  await A.esperar(p, () => [...document.querySelectorAll('.vl-cfg-lista:first-child li.vl-cfg-item')].map((l) => l.dataset.id).join() === 'c2,c3,c1,c9');
  assert.equal(await p.page.getAttribute('li[data-id="c3"]', 'data-depth'), '1');

  // Rules: "senão" has no handle and takes nothing after it; the first rule goes below the second.
  await A.irPara(p, '#/config/regras');
  await A.esperar(p, () => !!document.querySelector('li[data-id="r1"] .vl-cfg-alca'));
  assert.equal(await p.page.$('li[data-id="r9"] .vl-cfg-alca'), null);
  assert.equal(await arrastar(p, 'li[data-id="r1"] .vl-cfg-alca', 'li[data-id="r9"]', 'depois', () => marca(p)), '');
  assert.equal(escritas(p).length, 2);
  assert.equal(await arrastar(p, 'li[data-id="r1"] .vl-cfg-alca', 'li[data-id="r2"]', 'depois', () => marca(p)), 'r2:depois');
  assert.equal(escritas(p)[2], 'POST /api/admin/regras/reordenar {"ids":["r2","r1"]}');
  await A.esperar(p, () => [...document.querySelectorAll('.vl-cfg-lista:first-child li.vl-cfg-item')].map((l) => l.dataset.id).join() === 'r2,r1,r9');
  assert.deepEqual(p.erros, []);
  await p.fechar();
});

test('caminhos: espaço sem Cirrano não lê o cache e oferece atualizá-lo', async () => {
  const s = servico();
  s.dados.espaco.destino = 'interna';
  s.rota('POST /api/admin/cirrano/cache/atualizar', () => null);
  const me = A.me(EU, { papel: 'admin', espacoAtual: { id: '1', nome: 'Tecnologia' }, espacos: [{ id: '1', nome: 'Tecnologia', destino: 'interna' }] });
  const p = await abrirConfig('#/config/caminhos', { servico: s, authStatus: { logado: true, me } });
  await clicar(p, 'li[data-id="c1"] .vl-cfg-item-icone');
  assert.deepEqual(p.servico.vistas(/cirrano\/cache/), []);
  // Only the stored values, marked as outside the cache.
  assert.deepEqual(await p.page.$$eval('select[data-cfg="cam.c1.cirranoTeamId"] option', (l) => l.map((o) => o.textContent)),
    ['SUP · fora do cache do Cirrano']);
  assert.deepEqual(await p.page.$$eval('select[data-cfg="cam.c1.cirranoProjectId"] option', (l) => l.map((o) => o.textContent)),
    ['proj-x · fora do cache do Cirrano']);
  await clicar(p, '[data-act="cirrano-cache"]');
  await andar(p, 0);
  await A.esperarTexto(p, '#toastRegion', 'Atualização do cache do Cirrano pedida · recarregue em instantes');
  assert.deepEqual(p.servico.vistas(/cirrano\/cache/), ['POST /api/admin/cirrano/cache/atualizar']);
  await p.fechar();
});

for (const tema of ['dark', 'light']) {
  test(`catálogo, caminhos e regras com um item aberto, sem violações de acessibilidade (${tema})`, async () => {
    for (const [secao, abrir] of [['catalogo', 'li[data-id="t1"] .vl-cfg-item-icone'], ['caminhos', 'li[data-id="c1"] .vl-cfg-item-icone'],
      ['regras', 'li[data-id="r1"] .vl-cfg-rank']]) {
      const p = await abrirConfig('#/config/' + secao, { pagina: { armazenamento: { 'velunda:tema': tema }, viewport: { width: 1280, height: 1400 } } });
      await clicar(p, abrir);
      await A.esperar(p, () => !!document.querySelector('.vl-cfg-painel'));
      await p.page.clock.resume();
      await h.screenshot(p.page, `config-${secao}-${tema}`, { timeout: 120000, fullPage: true });
      await semViolacoesNosTemas(p.page, { nome: 'config-' + secao, contexto: { include: [['#view'], ['.ci-settings-nav']] } });
      if (secao === 'regras') {
        // In the middle of a drag: the row being dragged dimmed, the line where it will land.
        // (The panel closes first: the headless window drops drag events below its own height.)
        await p.page.click(abrir);
        await A.esperar(p, () => !document.querySelector('.vl-cfg-painel'));
        const a = await p.page.locator('li[data-id="r2"] .vl-cfg-alca').boundingBox();
        const b = await p.page.locator('li[data-id="r1"] > .vl-cfg-item-linha').boundingBox();
        await p.page.mouse.move(a.x + a.width / 2, a.y + a.height / 2);
        await p.page.mouse.down();
        await p.page.mouse.move(b.x + b.width / 2, b.y + b.height / 4, { steps: 6 });
        await h.screenshot(p.page, `config-arrastando-${tema}`, { timeout: 120000 });
        assert.equal(await marca(p), 'r1:antes');
        await p.page.mouse.up();
      }
      await p.fechar();
    }
  });
}
