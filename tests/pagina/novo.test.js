'use strict';
// The "Novo pedido" dialog against a scripted request service and a paused
// clock: opening, the short form, validation, the classification's timing and
// cards, following a look-alike request, sending and closing.
const test = require('node:test');
const assert = require('node:assert/strict');
const { usarHarness } = require('./harness');
const A = require('./core-apoio');
const F = require('./pedidos-apoio');

const h = usarHarness();

function servico(cat) {
  const s = new A.Servico();
  s.rota('GET /api/catalogo', () => (cat === undefined ? F.catalogo() : cat));
  s.rota('POST /api/ia/classificar', () => ({ sugestaoId: 's-0' }));
  return s;
}

async function abrirPagina(op = {}) {
  // A wide margin before the paused start, for a loaded machine.
  const p = await A.abrir(h, Object.assign({ servico: op.servico || servico(), pagina: { relogio: A.T0 - 60000 } }, op));
  return p;
}

// Opens the dialog through the route, as "Novo" does, and waits for it.
async function abrirForm(p, params) {
  await p.page.evaluate((pp) => { window.Velunda.ir('novo', pp || {}); }, params);
  await A.esperar(p, () => !!document.querySelector('#formDlg[open] #f-titulo'));
  await A.assentar(p);
}

const aberto = (p) => p.page.evaluate(() => !!document.querySelector('#formDlg'));
const corpos = (p, rota) => p.servico.chamadas.filter((c) => `${c.method} ${c.path.split('?')[0]}` === rota).map((c) => c.body);

async function digitar(p, seletor, texto) {
  await p.page.focus(seletor);
  await p.page.keyboard.type(texto);
}

async function tipoEscolhido(p) {
  return p.page.evaluate(() => {
    const b = document.querySelector('#formDlg [data-ftipo][aria-pressed="true"]');
    return b && b.getAttribute('data-ftipo');
  });
}

test('opening: from the route and "Novo", the chosen type, focus, and what opens nothing', async () => {
  const p = await abrirPagina({ hash: '#/novo' });
  // #/novo: the form over the home, and the address becomes #/inicio.
  await A.esperar(p, () => !!document.querySelector('#formDlg[open]'));
  assert.equal(await p.page.evaluate(() => location.hash), '#/inicio');
  assert.equal(await p.page.evaluate(() => window.Velunda.state.rota.nome), 'inicio');
  const d = await p.page.evaluate(() => {
    const dlg = document.getElementById('formDlg');
    return {
      modal: dlg.matches(':modal'),
      rotulo: document.getElementById(dlg.getAttribute('aria-labelledby')).textContent,
      foco: document.activeElement.id,
      camada: window.VelundaUI.tipoCamada(),
      tipos: [...dlg.querySelectorAll('[data-ftipo]')].map((b) => [b.getAttribute('data-ftipo'), b.getAttribute('aria-pressed'), b.querySelector('i').className]),
      secao: dlg.querySelector('#fsec-pedido').textContent,
      escolhas: [...dlg.querySelectorAll('[data-fchoice][aria-pressed="true"]')].map((b) => b.getAttribute('data-fchoice') + '=' + b.getAttribute('data-v')),
      ajuda: dlg.querySelector('#fsec-peso').parentElement.querySelector('.vl-novo-ajuda:last-child').textContent,
      placeholder: dlg.querySelector('#f-titulo').placeholder,
      maximo: dlg.querySelector('#f-titulo').maxLength,
      rodape: dlg.querySelector('footer').textContent,
    };
  });
  assert.deepEqual(d.tipos, [['acesso', 'true', 'ph ph-key vl-novo-tipo-ic'], ['duvida', 'false', 'ph ph-question vl-novo-tipo-ic'],
    ['relatorio', 'false', 'ph ph-file-text vl-novo-tipo-ic']]);
  assert.deepEqual([d.modal, d.rotulo, d.foco, d.camada], [true, 'Novo pedido', 'f-titulo', 'novo']);
  assert.equal(d.secao, 'Acesso a sistema');
  assert.deepEqual(d.escolhas, ['imp=pessoa', 'urg=esperar']);
  assert.equal(d.ajuda, 'Duas perguntas que dá para verificar. Ninguém precisa dizer "é urgente".');
  assert.deepEqual([d.placeholder, d.maximo], ['Ex.: acesso ao CRM para a Ana', 180]);
  assert.ok(d.rodape.includes('Ctrl+Enter para abrir') && d.rodape.includes('Abrir pedido'), d.rodape);

  // Pressing C or "Novo" while it is open does nothing more.
  await p.page.keyboard.press('Escape');
  await A.esperar(p, () => !document.querySelector('#formDlg') && window.VelundaUI.tipoCamada() === null);
  assert.equal(p.servico.vistas('GET /api/catalogo').length, 1);

  // A type named by the opening is chosen; an unknown one leaves the first.
  await abrirForm(p, { tipo: 'duvida' });
  assert.equal(await tipoEscolhido(p), 'duvida');
  await p.page.evaluate(() => window.Velunda.ir('novo', { tipo: 'relatorio' }));
  await A.assentar(p);
  assert.equal(await tipoEscolhido(p), 'duvida', 'a second opening while open changes nothing');
  await p.page.evaluate(() => window.Velunda.views.novo.fechar());
  await abrirForm(p, { tipo: 'nao-existe' });
  assert.equal(await tipoEscolhido(p), 'acesso');
  await p.fechar();
});

test('opening: twice while the catalogue loads, the reasons nothing opens, and a person change while loading', async () => {
  const s = servico();
  const p = await abrirPagina({ servico: s });
  const casos = [
    { nome: 'podeAbrir false shows its motivo', cat: F.catalogo({ podeAbrir: false, motivo: 'Só o Financeiro abre pedidos aqui.' }), toast: 'Só o Financeiro abre pedidos aqui.' },
    { nome: 'no types: the default text', cat: F.catalogo({ tipos: [] }), toast: 'Nenhum tipo de pedido aberto para você neste espaço.' },
    { nome: 'no catalogue at all', cat: null, toast: 'Nenhum tipo de pedido aberto para você neste espaço.' },
    { nome: 'the read fails: the error toast', cat: A.falha(503, 'INDISPONIVEL', 'Catálogo fora do ar.'), toast: 'Catálogo fora do ar.' },
  ];
  for (const c of casos) {
    // A fresh person each time, so the cached catalogue does not answer.
    await p.page.evaluate(() => window.Velunda.trocarSessao('ver-como'));
    s.rota('GET /api/catalogo', () => c.cat);
    await p.page.evaluate(() => { window.Velunda.ir('novo'); });
    await A.esperar(p, (t) => document.getElementById('toastRegion').textContent.includes(t), c.toast);
    assert.equal(await aberto(p), false, c.nome);
    if (c.toast.startsWith('Nenhum') || c.toast.startsWith('Só')) {
      assert.ok(await p.page.evaluate(() => !!document.querySelector('#toastRegion .ph-lock')), c.nome);
    }
  }

  // "Novo" twice while the catalogue loads: one read, one dialog.
  await p.page.evaluate(() => window.Velunda.trocarSessao('ver-como'));
  let vem = A.adiado();
  s.rota('GET /api/catalogo', () => vem.promessa);
  s.limpar();
  await p.page.evaluate(() => { window.Velunda.ir('novo'); window.Velunda.ir('novo'); });
  await A.esperarChamadas(p, 'GET /api/catalogo', 1);
  vem.resolver(F.catalogo());
  await A.esperar(p, () => !!document.querySelector('#formDlg[open]'));
  await A.assentar(p);
  assert.equal(await p.page.evaluate(() => document.querySelectorAll('dialog').length), 1);
  assert.equal(s.vistas('GET /api/catalogo').length, 1);

  // What was typed is gone when the person changes; a catalogue asked for by
  // the previous person never opens the form for the next.
  await digitar(p, '#f-titulo', 'Rascunho da pessoa anterior');
  await p.page.evaluate(() => window.Velunda.trocarSessao('ver-como'));
  assert.equal(await aberto(p), false);
  vem = A.adiado();
  s.rota('GET /api/catalogo', () => vem.promessa);
  await p.page.evaluate(() => { window.Velunda.ir('novo'); });
  await A.esperarChamadas(p, 'GET /api/catalogo', 2);
  await p.page.evaluate(() => window.Velunda.trocarSessao('login'));
  vem.resolver(F.catalogo());
  await A.assentar(p, 6);
  assert.equal(await aberto(p), false);
  // ...and the next opening starts afresh.
  s.rota('GET /api/catalogo', () => F.catalogo());
  await abrirForm(p);
  assert.equal(await p.page.evaluate(() => document.getElementById('f-titulo').value), '');
  await p.fechar();
});

test('short form: each field kind, and what a send carries of it', async () => {
  const p = await abrirPagina();
  await abrirForm(p);
  const campos = await p.page.evaluate(() => [...document.querySelectorAll('#formDlg [data-f^="c-"]')].map((e) => {
    const rot = document.querySelector('label[for="' + e.id + '"]');
    return {
      id: e.id, tag: e.tagName.toLowerCase(), type: e.type, inputmode: e.getAttribute('inputmode'), placeholder: e.getAttribute('placeholder'),
      autocomplete: e.getAttribute('autocomplete'), rotulo: rot.textContent, opcoes: e.tagName === 'SELECT' ? [...e.options].map((o) => [o.value, o.textContent]) : null,
      valor: e.value,
    };
  }));
  const esperado = [
    { id: 'c-sistema', tag: 'select', type: 'select-one', inputmode: null, placeholder: null, autocomplete: null, rotulo: 'Sistema', opcoes: [['CRM', 'CRM'], ['ERP', 'ERP'], ['BI', 'BI']], valor: 'CRM' },
    { id: 'c-para_quem', tag: 'input', type: 'text', inputmode: null, placeholder: 'Nome da pessoa', autocomplete: 'off', rotulo: 'Para quem Obrigatório', opcoes: null, valor: '' },
    { id: 'c-porque', tag: 'textarea', type: 'textarea', inputmode: null, placeholder: 'O que muda com o acesso', autocomplete: 'off', rotulo: 'Por quê', opcoes: null, valor: '' },
    { id: 'c-qtd', tag: 'input', type: 'text', inputmode: 'decimal', placeholder: '1', autocomplete: 'off', rotulo: 'Licenças', opcoes: null, valor: '' },
    { id: 'c-desde', tag: 'input', type: 'date', inputmode: null, placeholder: null, autocomplete: 'off', rotulo: 'A partir de', opcoes: null, valor: '' },
    { id: 'c-cor', tag: 'input', type: 'text', inputmode: null, placeholder: 'CC-000', autocomplete: 'off', rotulo: 'Centro de custo', opcoes: null, valor: '' },
  ];
  assert.deepEqual(campos, esperado);
  assert.equal(await p.page.evaluate(() => document.getElementById('f-desc-ajuda').textContent), 'Diga o perfil de acesso, se souber.');
  // The details field shows its limit, which the service holds too.
  assert.deepEqual(await p.page.evaluate(() => {
    const d = document.getElementById('f-desc');
    return [d.maxLength, d.getAttribute('aria-describedby'), document.getElementById('f-desc-limite').textContent];
  }), [20000, 'f-desc-ajuda f-desc-limite', 'Até 20.000 caracteres.']);

  // Typed values; an optional field of spaces is left out; the drop-down left
  // untouched sends its first option; values typed in another type stay in
  // memory but are not sent.
  await p.page.click('#ftipo-relatorio');
  await digitar(p, '#c-fonte', 'ERP');
  await p.page.click('#ftipo-acesso');
  assert.equal(await p.page.evaluate(() => document.activeElement.id), 'ftipo-acesso', 'the focus survives the redraw');
  await digitar(p, '#f-titulo', '  Acesso ao BI  ');
  await digitar(p, '#c-para_quem', '  Ana Souza ');
  await digitar(p, '#c-porque', '   ');
  await digitar(p, '#c-qtd', '2,5');
  await p.page.fill('#c-desde', '2026-11-03');
  await p.page.fill('#c-cor', 'CC-104');
  await p.page.click('[data-fchoice="imp"][data-v="setor"]');
  await p.page.click('[data-fchoice="urg"][data-v="parado"]');
  assert.equal(await p.page.evaluate(() => document.getElementById('c-qtd').value), '2,5', 'a redraw keeps what was typed');
  p.servico.rota('POST /api/pedidos', () => A.falha(400, 'VALIDATION_ERROR', 'Escolha uma das opções de "Sistema".'));
  await p.page.click('.vl-novo-ok');
  await A.esperarChamadas(p, 'POST /api/pedidos', 1);
  let b = corpos(p, 'POST /api/pedidos')[0];
  assert.deepEqual(b, {
    tipo: 'acesso', titulo: 'Acesso ao BI', impacto: 'setor', urgencia: 'parado', espaco: 'tecnologia',
    campos: { sistema: 'CRM', para_quem: 'Ana Souza', qtd: '2,5', desde: '2026-11-03', cor: 'CC-104' },
  });
  // The service's message lands in the error box; everything typed stays.
  await A.esperarTexto(p, '#formErro', 'Escolha uma das opções de "Sistema".');
  await p.page.selectOption('#c-sistema', 'ERP');
  await digitar(p, '#f-desc', ' Para o fechamento. ');
  await p.page.keyboard.press('Control+Enter');
  await A.esperarChamadas(p, 'POST /api/pedidos', 2);
  b = corpos(p, 'POST /api/pedidos')[1];
  assert.equal(b.campos.sistema, 'ERP');
  assert.equal(b.campos.para_quem, 'Ana Souza');
  assert.equal(b.descricao, 'Para o fechamento.');
  assert.equal(b.campos.fonte, undefined);
  await p.fechar();
});

test('validation: a title of spaces, its error under the field, and typing clears it without a redraw', async () => {
  const p = await abrirPagina();
  await abrirForm(p);
  await digitar(p, '#f-titulo', '    ');
  await p.page.click('.vl-novo-ok');
  await A.esperar(p, () => !!document.getElementById('f-titulo-erro'));
  const e = await p.page.evaluate(() => {
    const t = document.getElementById('f-titulo');
    const linha = document.getElementById('f-titulo-erro');
    t.__marca = 1;
    return {
      erro: linha.textContent, papel: linha.getAttribute('role'), descrito: t.getAttribute('aria-describedby'),
      invalido: t.getAttribute('aria-invalid'), classe: t.classList.contains('vl-invalido'), foco: document.activeElement.id,
      borda: getComputedStyle(t).borderTopColor, perigo: getComputedStyle(linha).color,
    };
  });
  assert.deepEqual([e.erro, e.papel, e.descrito, e.invalido, e.classe, e.foco],
    ['Dê um título ao pedido para seguir.', 'alert', 'f-titulo-erro', 'true', true, 'f-titulo']);
  assert.equal(e.borda, e.perigo, 'the title border is in the danger colour');
  assert.equal(p.servico.vistas('POST /api/pedidos').length, 0);
  await p.page.keyboard.type('x');
  const depois = await p.page.evaluate(() => {
    const t = document.getElementById('f-titulo');
    return { mesmo: t.__marca === 1, invalido: t.hasAttribute('aria-invalid'), classe: t.classList.contains('vl-invalido'), caixa: !!document.getElementById('f-titulo-erro') };
  });
  assert.deepEqual(depois, { mesmo: true, invalido: false, classe: false, caixa: false });
  await p.fechar();
});

test('classification: one call 500 ms after the last keystroke, the minimum text, and late answers dropped', async () => {
  const s = servico();
  const p = await abrirPagina({ servico: s });
  await abrirForm(p);
  assert.equal(await p.page.evaluate(() => window.Velunda.views.novo.atrasoIa), 500);
  const classificar = () => corpos(p, 'POST /api/ia/classificar');

  // Fewer than 12 characters (title and details joined): no call.
  await digitar(p, '#f-titulo', 'Senha ');
  await digitar(p, '#f-desc', 'ERP');
  await p.page.clock.runFor(2000);
  await A.assentar(p);
  assert.equal(classificar().length, 0);

  // Fast typing: one call, 500 ms after the last keystroke, with the text so far.
  for (const ch of ' bloqueada') {
    await p.page.keyboard.type(ch);
    await p.page.clock.runFor(120);
  }
  await p.page.clock.runFor(379);
  await A.assentar(p);
  assert.equal(classificar().length, 0);
  await p.page.clock.runFor(1);
  await A.esperarChamadas(p, 'POST /api/ia/classificar', 1);
  assert.deepEqual(classificar()[0], { espaco: 'tecnologia', titulo: 'Senha', descricao: 'ERP bloqueada', tipo: 'acesso' });

  // Out of order: the answer to older text arrives last and is ignored.
  const velha = A.adiado();
  const nova = A.adiado();
  const fila = [velha, nova];
  s.rota('POST /api/ia/classificar', () => fila.shift().promessa);
  await p.page.keyboard.type(' de novo');
  await p.page.clock.runFor(500);
  await A.esperarChamadas(p, 'POST /api/ia/classificar', 2);
  await p.page.keyboard.type('!');
  await p.page.clock.runFor(500);
  await A.esperarChamadas(p, 'POST /api/ia/classificar', 3);
  nova.resolver({ sugestaoId: 's-nova', cartao: F.cartao('repetido', 'Parece a mesma coisa'), acao: { tipo: 'acompanhar', numero: 'PED-9', titulo: 'Senha' } });
  await A.esperar(p, () => (document.querySelector('.vl-novo-ia') || {}).textContent);
  velha.resolver({ sugestaoId: 's-velha', acao: { tipo: 'aplicar', tipoSlug: 'duvida', campos: {} } });
  await A.assentar(p, 6);
  assert.equal(await tipoEscolhido(p), 'acesso', 'the older answer did not switch the type');
  assert.ok((await p.page.evaluate(() => document.querySelector('.vl-novo-ia').textContent)).includes('Parece a mesma coisa'));

  // Shortening the text below the minimum drops the card at once (no call).
  await p.page.fill('#f-desc', '');
  await p.page.fill('#f-titulo', 'Senha');
  await p.page.clock.runFor(500);
  await A.assentar(p);
  assert.equal(await p.page.evaluate(() => !!document.querySelector('.vl-novo-ia')), false);
  assert.equal(classificar().length, 3);

  // Closed before the answer: nothing comes back, nothing breaks.
  const tarde = A.adiado();
  s.rota('POST /api/ia/classificar', () => tarde.promessa);
  await p.page.fill('#f-titulo', 'Senha do ERP bloqueada de novo');
  await p.page.clock.runFor(500);
  await A.esperarChamadas(p, 'POST /api/ia/classificar', 4);
  await p.page.keyboard.press('Escape');
  await A.esperar(p, () => !document.querySelector('#formDlg'));
  tarde.resolver({ sugestaoId: 's-tarde', cartao: F.cartao('repetido', 'Tarde demais'), acao: { tipo: 'acompanhar', numero: 'PED-9' } });
  await A.assentar(p, 6);
  assert.equal(await aberto(p), false);
  // A keystroke followed by a close leaves no timer behind.
  await abrirForm(p);
  await digitar(p, '#f-titulo', 'Senha do ERP bloqueada');
  await p.page.evaluate(() => window.Velunda.views.novo.fechar());
  await p.page.clock.runFor(1000);
  await A.assentar(p);
  assert.equal(classificar().length, 4);
  await p.fechar();
});

// Which card shows, as a table: the answer, what the person did before it,
// the card expected (by its eyebrow) and the type chosen afterwards.
test('classification cards: which one shows and when the type switches', async () => {
  const s = servico();
  const p = await abrirPagina({ servico: s });
  const repetido = { sugestaoId: 's1', cartao: F.cartao('repetido', 'Já pediram isso'), acao: { tipo: 'acompanhar', numero: 'PED-9', titulo: 'Senha do ERP' } };
  const aplicar = { sugestaoId: 's2', cartao: F.cartao('classificado', 'Classificado como Dúvida'), acao: { tipo: 'aplicar', tipoSlug: 'duvida', campos: {} } };
  const aplicarCampos = { sugestaoId: 's2b', cartao: F.cartao('classificado', 'Classificado como Relatório'), acao: { tipo: 'aplicar', tipoSlug: 'relatorio', campos: { fonte: 'BI' } } };
  const manter = { sugestaoId: 's3', cartao: F.cartao('classificado', 'Classificado'), acao: { tipo: 'manter', tipoSlug: 'acesso' } };
  const sugerida = { sugestaoId: 's4', cartao: F.cartao('sugerida', 'Talvez seja Relatório'), acao: { tipo: 'sugerir', tipoSlug: 'relatorio' } };
  const sugeridaMesmo = { sugestaoId: 's5', cartao: F.cartao('sugerida', 'Talvez seja Acesso'), acao: { tipo: 'sugerir', tipoSlug: 'acesso' } };
  const outro = { sugestaoId: 's6', cartao: F.cartao('duplicata', 'Outro tipo de cartão'), acao: { tipo: 'x' } };
  const semCartao = { sugestaoId: 's7', acao: { tipo: 'aplicar', tipoSlug: 'inexistente' } };
  const casos = [
    { nome: 'repetido always shows', r: repetido, card: 'Já pediram isso', tipo: 'acesso' },
    { nome: 'aplicar switches the type and shows classificado', r: aplicar, card: 'Classificado como Dúvida', tipo: 'duvida' },
    { nome: 'aplicar copies its fields into the new type', r: aplicarCampos, card: 'Classificado como Relatório', tipo: 'relatorio', campo: ['c-fonte', 'BI'] },
    { nome: 'classificado without an applied type does not show', r: manter, card: null, tipo: 'acesso' },
    { nome: 'sugerida for another type shows', r: sugerida, card: 'Talvez seja Relatório', tipo: 'acesso' },
    { nome: 'sugerida for the chosen type does not show', r: sugeridaMesmo, card: null, tipo: 'acesso' },
    { nome: 'an unknown card kind does not show', r: outro, card: null, tipo: 'acesso' },
    { nome: 'a type missing from the catalogue is not applied', r: semCartao, card: null, tipo: 'acesso' },
    { nome: 'after a manual type choice the model neither switches nor shows', antes: 'duvida', r: aplicar, card: null, tipo: 'duvida' },
    { nome: 'after a manual choice, sugerida stays away too', antes: 'duvida', r: sugerida, card: null, tipo: 'duvida' },
  ];
  for (const c of casos) {
    await abrirForm(p);
    s.rota('POST /api/ia/classificar', () => c.r);
    s.limpar();
    // Typing un-silences the model, so a manual choice comes after the text.
    await digitar(p, '#f-titulo', 'Senha do ERP bloqueada');
    if (c.antes) await p.page.click('#ftipo-' + c.antes);
    await p.page.clock.runFor(500);
    await A.esperarChamadas(p, 'POST /api/ia/classificar', 1);
    await A.assentar(p);
    const r = await p.page.evaluate(() => {
      const ia = document.querySelector('#formDlg .vl-novo-ia');
      return { card: ia ? ia.textContent : null, tipo: document.querySelector('[data-ftipo][aria-pressed="true"]').getAttribute('data-ftipo'),
        secao: document.getElementById('fsec-pedido').textContent };
    });
    if (c.card) assert.ok(r.card && r.card.includes(c.card), `${c.nome}: ${r.card}`);
    else assert.equal(r.card, null, c.nome);
    assert.equal(r.tipo, c.tipo, c.nome);
    if (c.campo) assert.equal(await p.page.evaluate((id) => document.getElementById(id).value, c.campo[0]), c.campo[1], c.nome);
    await p.page.evaluate(() => window.Velunda.views.novo.descartar());
  }

  // An applied type is applied once: a later aplicar for yet another type does not switch again.
  await abrirForm(p);
  s.rota('POST /api/ia/classificar', () => aplicar);
  await digitar(p, '#f-titulo', 'Senha do ERP bloqueada');
  await p.page.clock.runFor(500);
  await A.esperar(p, () => document.querySelector('[data-ftipo="duvida"][aria-pressed="true"]'));
  s.rota('POST /api/ia/classificar', () => aplicarCampos);
  await p.page.evaluate(() => window.Velunda.views.novo.classificar());
  await A.assentar(p);
  assert.equal(await tipoEscolhido(p), 'duvida');
  await p.fechar();
});

test('card actions: usar, not the same, and following the look-alike request', async () => {
  const s = servico();
  const p = await abrirPagina({ servico: s });
  const sugerida = {
    sugestaoId: 's4', cartao: F.cartao('sugerida', 'Talvez seja Relatório', [
      { id: 'usar', rotulo: 'Usar Relatório', icone: 'ph-check', primaria: true, alvo: 'relatorio' },
      { id: 'manter', rotulo: 'Manter', primaria: false }]),
    acao: { tipo: 'sugerir', tipoSlug: 'relatorio', campos: { fonte: 'CRM' } },
  };
  const repetido = {
    sugestaoId: 's1', cartao: Object.assign(F.cartao('repetido', 'Já pediram isso', [
      { id: 'acompanhar', rotulo: 'Acompanhar PED-9', icone: 'ph-arrows-merge', primaria: true, alvo: 'PED-9' },
      { id: 'nao_e_o_mesmo', rotulo: 'Não é o mesmo', primaria: false }]), { texto: '82% de chance de ser o mesmo que PED-9 · Senha do <ERP>.' }),
    acao: { tipo: 'acompanhar', numero: 'PED-9', titulo: 'Senha do <ERP>' },
  };
  const mostrar = async (r) => {
    s.rota('POST /api/ia/classificar', () => r);
    await digitar(p, '#f-titulo', 'Senha do ERP bloqueada');
    await p.page.clock.runFor(500);
    await A.esperar(p, () => !!document.querySelector('#formDlg [data-ai]'));
  };

  await abrirForm(p);
  await mostrar(sugerida);
  await p.page.click('[data-ai="usar"]');
  await A.esperarTexto(p, '#toastRegion', 'Classificado como Relatório ou dado · você ainda pode trocar');
  assert.equal(await tipoEscolhido(p), 'relatorio');
  assert.equal(await p.page.evaluate(() => document.getElementById('c-fonte').value), 'CRM');
  assert.equal(await p.page.evaluate(() => !!document.querySelector('.vl-novo-ia')), false, 'silenced after the decision');
  // The suggestion travels with the request.
  s.rota('POST /api/pedidos', () => ({ pedido: { numero: 'PED-50', status: 'triagem', caminho: { nome: 'Dados' } }, rota: { caminho: { nome: 'Dados e BI' } } }));
  await p.page.click('.vl-novo-ok');
  await A.esperarChamadas(p, 'POST /api/pedidos', 1);
  assert.equal(corpos(p, 'POST /api/pedidos')[0].iaSugestaoId, 's4');

  // "Não é o mesmo": the card goes until the text changes.
  await abrirForm(p);
  await mostrar(repetido);
  assert.ok(await p.page.evaluate(() => {
    const b = [...document.querySelectorAll('.vl-novo-ia b, .vl-novo-ia strong')].map((x) => x.textContent);
    return b.includes('PED-9 · Senha do <ERP>');
  }), 'the look-alike request is highlighted, as text');
  await p.page.click('[data-ai="nao_e_o_mesmo"]');
  await A.esperar(p, () => !document.querySelector('.vl-novo-ia'));
  await digitar(p, '#f-titulo', ' hoje');
  await p.page.clock.runFor(500);
  await A.esperar(p, () => !!document.querySelector('.vl-novo-ia'));

  // Following: success, 403 for a requester, 403 for the service team, other failures.
  const casos = [
    { nome: 'followed', r: () => ({ pedido: { numero: 'PED-9' } }), toast: 'Você acompanha PED-9 · +1 solicitante no score' },
    { nome: 'already visible', r: () => A.falha(403, 'FORBIDDEN', 'Você já participa.'), toast: 'Você já acompanha PED-9' },
    { nome: 'team member', me: A.me(A.PESSOA_A, { papel: 'triador' }), r: () => A.falha(403, 'FORBIDDEN', 'Equipe.'), toast: 'Abrindo PED-9' },
    { nome: 'other failure', r: () => A.falha(409, 'CONFLITO', 'Esse pedido já foi encerrado.'), erro: 'Esse pedido já foi encerrado.' },
  ];
  for (const c of casos) {
    if (c.me) await p.page.evaluate((m) => { window.Velunda.state.me = m; }, c.me);
    await A.irPara(p, '#/inicio'); // a navigation closes the dialog: each case opens a fresh one
    await abrirForm(p);
    await mostrar(repetido);
    s.rota('POST /api/pedidos/PED-9/seguir', c.r);
    s.limpar();
    await p.page.click('[data-ai="acompanhar"]');
    await A.esperarChamadas(p, 'POST /api/pedidos/PED-9/seguir', 1);
    assert.deepEqual(corpos(p, 'POST /api/pedidos/PED-9/seguir')[0], { ia: true }, c.nome);
    if (c.toast) {
      await A.esperarTexto(p, '#toastRegion', c.toast);
      assert.equal(await aberto(p), false, c.nome);
      await A.esperar(p, () => location.hash === '#/p/PED-9');
    } else {
      await A.esperarTexto(p, '#formErro', c.erro);
      assert.equal(await p.page.evaluate(() => document.querySelector('.vl-novo-ok').disabled), false, c.nome);
    }
  }
  await p.fechar();
});

test('sending: the toast by status and destination, the new request opens, and a retry keeps its key', async () => {
  const s = servico();
  const p = await abrirPagina({ servico: s });
  const casos = [
    { nome: 'approval', cat: F.catalogo(), r: { pedido: { numero: 'PED-61', status: 'aprovacao', caminho: { nome: 'Sistemas' } }, rota: { caminho: { nome: 'Sistemas' } } },
      toast: 'PED-61 aberto · esperando o gestor do Financeiro', icone: 'ph-check-square' },
    { nome: 'approval, no sector', me: A.me(Object.assign({}, A.PESSOA_A, { setorNome: '' })), cat: F.catalogo(), r: { pedido: { numero: 'PED-62', status: 'aprovacao' } },
      toast: 'PED-62 aberto · esperando o gestor do setor', icone: 'ph-check-square' },
    { nome: 'tracker destination, path from rota', cat: F.catalogo(), r: { pedido: { numero: 'PED-63', status: 'triagem', caminho: { nome: 'Velho' } }, rota: { caminho: { nome: 'Suporte' } } },
      toast: 'PED-63 aberto em Suporte · enviando ao Cirrano…', icone: 'ph-arrows-clockwise' },
    { nome: 'internal queue, path from the request', cat: F.catalogo({ espaco: { slug: 'servicos-gerais', destino: 'interna' } }),
      r: { pedido: { numero: 'PED-64', status: 'triagem', caminho: { nome: 'Zeladoria' } } }, toast: 'PED-64 aberto em Zeladoria', icone: 'ph-check-circle' },
  ];
  for (const c of casos) {
    await p.page.evaluate((m) => window.Velunda.trocarSessao('ver-como') || (m && (window.Velunda.state.me = m)), c.me || null);
    s.rota('GET /api/catalogo', () => c.cat);
    s.rota('POST /api/pedidos', () => c.r);
    s.limpar();
    await abrirForm(p, { tipo: 'duvida' });
    await digitar(p, '#f-titulo', 'Como exportar o relatório');
    await p.page.click('.vl-novo-ok');
    await A.esperarTexto(p, '#toastRegion', c.toast);
    const t = await p.page.evaluate(() => ({
      icone: document.querySelector('#toastRegion .vl-toast-ic').className,
      abrir: (document.querySelector('#toastRegion [data-open]') || {}).textContent,
      numero: (document.querySelector('#toastRegion [data-open]') || { getAttribute: () => null }).getAttribute('data-open'),
    }));
    assert.ok(t.icone.includes(c.icone), c.nome + ': ' + t.icone);
    assert.deepEqual([t.abrir, t.numero], ['Abrir', c.r.pedido.numero], c.nome);
    assert.equal(await aberto(p), false, c.nome);
    await A.esperar(p, (n) => location.hash === '#/p/' + n, c.r.pedido.numero);
    assert.equal(corpos(p, 'POST /api/pedidos')[0].espaco, c.cat.espaco.slug, c.nome);
    // the menu counters are refreshed after the send
    await A.esperarChamadas(p, 'GET /api/nav/contadores', 1);
  }

  // A failure keeps the form; the same form sent again keeps its idempotency
  // key (a send that reached the service is not created twice), a changed one
  // gets a new key. While a send runs, the button is busy and more sends are ignored.
  await p.page.evaluate(() => window.Velunda.trocarSessao('ver-como'));
  s.rota('GET /api/catalogo', () => F.catalogo());
  const pendente = A.adiado();
  s.rota('POST /api/pedidos', () => pendente.promessa);
  s.limpar();
  const chaves = () => p.servico.chamadas.filter((c) => c.path === '/api/pedidos' && c.method === 'POST').map((c) => c.idempotencyKey);
  await abrirForm(p, { tipo: 'duvida' });
  await digitar(p, '#f-titulo', 'Como exportar o relatório');
  await p.page.click('.vl-novo-ok');
  await A.esperarChamadas(p, 'POST /api/pedidos', 1);
  assert.deepEqual(await p.page.evaluate(() => {
    const b = document.querySelector('.vl-novo-ok');
    return [b.disabled, b.getAttribute('aria-busy')];
  }), [true, 'true']);
  await p.page.evaluate(() => window.Velunda.views.novo.enviar());
  await A.assentar(p);
  assert.equal(chaves().length, 1, 'a second send while one runs is ignored');
  pendente.resolver(A.resposta(0, null)); // the answer was lost on its way back
  await A.esperarTexto(p, '#formErro', 'Não foi possível falar com a Velunda. Confira a conexão e tente de novo.');
  assert.equal(await p.page.evaluate(() => document.getElementById('f-titulo').value), 'Como exportar o relatório');
  s.rota('POST /api/pedidos', () => A.falha(502, 'GATEWAY', 'O serviço não respondeu.'));
  await p.page.click('.vl-novo-ok');
  await A.esperarTexto(p, '#formErro', 'O serviço não respondeu.');
  await digitar(p, '#f-desc', 'Pelo painel');
  await p.page.click('.vl-novo-ok');
  await A.esperarChamadas(p, 'POST /api/pedidos', 3);
  const k = chaves();
  assert.equal(k.length, 3);
  assert.ok(k[0] && k[0] === k[1], 'the retry of the same form keeps its key');
  assert.notEqual(k[2], k[1], 'a changed form gets a new key');
  await p.fechar();
});

test('closing: Cancelar, the close button and Escape go through the layer; the focus comes back', async () => {
  const p = await abrirPagina();
  await p.page.evaluate(() => {
    const b = document.createElement('button');
    b.id = 'origem';
    b.setAttribute('data-act', 'novo');
    b.textContent = 'Novo';
    document.getElementById('view').appendChild(b);
  });
  for (const como of ['cancelar', 'fechar', 'escape', 'camada']) {
    await p.page.click('#origem');
    await A.esperar(p, () => !!document.querySelector('#formDlg[open] #f-titulo'));
    await A.assentar(p);
    await digitar(p, '#f-titulo', 'Texto');
    if (como === 'cancelar') await p.page.click('footer [data-form-close]');
    else if (como === 'fechar') await p.page.click('header [data-form-close]');
    else if (como === 'escape') await p.page.keyboard.press('Escape');
    else await p.page.evaluate(() => window.VelundaUI.fecharCamada());
    await A.esperar(p, () => !document.querySelector('#formDlg'));
    const r = await p.page.evaluate(() => ({ camada: window.VelundaUI.tipoCamada(), foco: document.activeElement.id }));
    assert.deepEqual(r, { camada: null, foco: 'origem' }, como);
  }
  // The key C opens it when nobody is typing; not while typing in a field.
  await p.page.evaluate(() => document.activeElement.blur());
  await p.page.keyboard.press('c');
  await A.esperar(p, () => !!document.querySelector('#formDlg[open]'));
  await p.page.keyboard.press('Escape');
  await A.esperar(p, () => !document.querySelector('#formDlg'));
  await p.fechar();
});

// What the form holds, as the person sees it.
const rascunho = (p) => p.page.evaluate(() => ({
  tipo: document.querySelector('#formDlg [data-ftipo][aria-pressed="true"]').getAttribute('data-ftipo'),
  titulo: document.getElementById('f-titulo').value,
  desc: document.getElementById('f-desc').value,
  para: (document.getElementById('c-para_quem') || {}).value,
  urg: document.querySelector('#formDlg [data-fchoice="urg"][aria-pressed="true"]').getAttribute('data-v'),
  descartar: !document.querySelector('#formDlg [data-form-descartar]').hidden,
}));

test('the draft: kept across closing, brought back by "Novo", gone once sent, discarded or the person changes', async () => {
  const p = await abrirPagina();
  p.servico.rota('POST /api/pedidos', () => ({ pedido: { numero: 'PED-70', status: 'triagem' }, rota: { caminho: { nome: 'Acessos' } } }));
  const vazio = { tipo: 'acesso', titulo: '', desc: '', para: '', urg: 'esperar', descartar: false };
  const preencher = async () => {
    await abrirForm(p);
    assert.deepEqual(await rascunho(p), vazio, 'a fresh form');
    await digitar(p, '#f-titulo', 'Acesso ao BI');
    assert.equal((await rascunho(p)).descartar, true, '"Descartar rascunho" shows once something is typed');
    await digitar(p, '#c-para_quem', 'Ana Souza');
    await digitar(p, '#f-desc', 'Para o fechamento');
    await p.page.click('[data-fchoice="urg"][data-v="parado"]');
  };
  const cheio = { tipo: 'acesso', titulo: 'Acesso ao BI', desc: 'Para o fechamento', para: 'Ana Souza', urg: 'parado', descartar: true };
  const fechar = async (como) => {
    if (como === 'escape') await p.page.keyboard.press('Escape');
    else await p.page.click('header [data-form-close]');
    await A.esperar(p, () => !document.querySelector('#formDlg'));
  };

  // closed by Escape or ✕, reopened: everything is back
  await preencher();
  for (const como of ['escape', 'fechar']) {
    await fechar(como);
    await abrirForm(p);
    assert.deepEqual(await rascunho(p), cheio, como);
  }
  // discarded: closes, and the next opening is empty
  await p.page.click('[data-form-descartar]');
  await A.esperar(p, () => !document.querySelector('#formDlg'));
  await abrirForm(p);
  assert.deepEqual(await rascunho(p), vazio, 'after "Descartar rascunho"');
  await fechar('escape');

  // sent: the next opening is empty
  await preencher();
  await fechar('escape');
  await abrirForm(p);
  await p.page.click('.vl-novo-ok');
  await A.esperarChamadas(p, 'POST /api/pedidos', 1);
  await A.esperar(p, () => !document.querySelector('#formDlg'));
  assert.equal(corpos(p, 'POST /api/pedidos')[0].titulo, 'Acesso ao BI');
  await abrirForm(p);
  assert.deepEqual(await rascunho(p), vazio, 'after sending');
  await fechar('escape');

  // kept while the service is away: the catalogue cannot be read, the draft opens all the same
  await preencher();
  await fechar('escape');
  await p.page.evaluate(() => Velunda.invalidar({ caminho: '/api/admin/x' }));
  p.servico.rota('GET /api/catalogo', () => A.falha(503, 'INDISPONIVEL', 'Fora do ar.'));
  await abrirForm(p);
  assert.deepEqual(await rascunho(p), cheio, 'without the service');
  await fechar('escape');

  // another person: nothing of it
  p.servico.rota('GET /api/catalogo', () => F.catalogo());
  await p.page.evaluate(() => Velunda.irParaLogin());
  await A.esperarFase(p, 'login');
  await p.page.evaluate((m) => Velunda.entrar({ logado: true, me: m }), A.me(A.PESSOA_B));
  await A.esperarFase(p, 'app');
  await abrirForm(p);
  assert.deepEqual(await rascunho(p), vazio, 'another person');
  await h.screenshot(p.page, 'novo-vazio');
  await p.fechar();
});
