'use strict';
// The chrome with the keyboard and a screen reader: shortcuts that leave an
// open dialog alone, the palette that keeps and gives back the focus, menus
// that behave as menus, counts that are announced, and the dialog's field.
const test = require('node:test');
const assert = require('node:assert/strict');
const { usarHarness } = require('./harness');
const A = require('./core-apoio');

const h = usarHarness();

// A new-request form of the tests' own, in the layer as the real one is.
const VIEWS = `
  vista('inicio');
  vista('meus');
  Velunda.views.novo = { abrir: () => {
    const c = VelundaUI.abrirCamada('<dialog id="formDlg" aria-label="Novo pedido"><input id="novoTitulo" aria-label="Título"></dialog>', 'novo');
    c.querySelector('dialog').showModal();
  } };
`;

function servico() {
  const s = new A.Servico();
  s.rota('GET /api/teste/inicio', () => ({ versao: 'inicio' }));
  s.rota('GET /api/teste/meus', () => ({ versao: 'meus' }));
  s.rota('GET /api/busca', () => ({}));
  s.rota('GET /api/nav/contadores', () => ({ meus: 2, aprovacoes: 0, notificacoesNaoLidas: 3 }));
  s.rota('GET /api/notificacoes', () => ({
    itens: [{ id: 'n1', numero: 'PED-7', icone: 'ph-bell', texto: 'Pedido aprovado', criadoEm: '2026-10-08T11:00:00-03:00', lida: false, canais: [] }],
    naoLidas: 3,
  }));
  return s;
}

const ativo = (p) => p.page.evaluate(() => {
  const a = document.activeElement;
  return a ? a.id || a.getAttribute('data-persona') || a.getAttribute('role') || a.tagName : null;
});
const camada = (p) => p.page.evaluate(() => [VelundaUI.tipoCamada(), Velunda.state.pal.aberto, !!document.querySelector('dialog[open]')]);

test('⌘K inside an open dialog or the new-request form does nothing; a confirm in flight keeps its error', async () => {
  const p = await A.abrir(h, { servico: servico(), views: VIEWS });
  await A.esperarTexto(p, '#versao', 'inicio');
  await p.page.evaluate(() => {
    window.__rejeitar = null;
    VelundaUI.dialogo({ title: 'Recusar pedido', label: 'Motivo', onOk: () => new Promise((res, rej) => { window.__rejeitar = rej; }) });
  });
  await p.page.fill('#dlg-txt', 'sem verba');
  await p.page.click('.vl-dlg-ok');
  await A.esperar(p, () => !!window.__rejeitar);
  for (const tecla of ['Control+K', 'Meta+k']) {
    await p.page.keyboard.press(tecla);
    assert.deepEqual(await camada(p), ['dialogo', false, true], tecla);
  }
  await p.page.evaluate(() => window.__rejeitar(new VelundaApi.Erro(409, 'CONFLITO', 'O pedido mudou.')));
  await A.esperarTexto(p, '.vl-dlg-erro', 'O pedido mudou.');
  assert.equal(await p.page.inputValue('#dlg-txt'), 'sem verba');
  await p.page.click('[data-dlg-close]');

  // the new-request form, with the focus on the dialog itself rather than a field
  await p.page.click('#topbar [data-act=novo]');
  await p.page.focus('#formDlg');
  for (const tecla of ['Control+K', 'c']) {
    await p.page.keyboard.press(tecla);
    assert.deepEqual(await camada(p), ['novo', false, true], tecla);
  }
  assert.deepEqual(p.erros, []);
  await p.fechar();
});

test('the palette keeps the focus while open and gives it back on closing', async () => {
  const p = await A.abrir(h, { servico: servico(), views: VIEWS });
  await A.esperarTexto(p, '#versao', 'inicio');
  await p.page.click('#palBtn');
  assert.equal(await ativo(p), 'palIn');
  for (const tecla of ['Tab', 'Shift+Tab', 'Tab']) {
    await p.page.keyboard.press(tecla);
    assert.equal(await ativo(p), 'palIn', tecla);
  }
  await p.page.keyboard.press('Escape');
  assert.equal(await ativo(p), 'palBtn');
  // opened from a field of the page: back to that field, also after a click on the backdrop
  await p.page.focus('#nota');
  await p.page.keyboard.press('Control+K');
  assert.equal(await ativo(p), 'palIn');
  await p.page.mouse.click(5, 790);
  assert.equal(await camada(p).then((c) => c[1]), false);
  assert.equal(await ativo(p), 'nota');
  await p.fechar();
});

test('account menus behave as menus; the bell announces its popup; counts reach screen readers', async () => {
  const p = await A.abrir(h, { servico: servico(), views: VIEWS, appInfo: { debug: true, api: 'https://svc.test', cirrano: 'https://c.test' } });
  await A.esperarTexto(p, '#versao', 'inicio');
  await A.esperar(p, () => !!Velunda.state.contadores);

  await p.page.click('#wsTrigger');
  const itens = await p.page.$$eval('#wsMenu [role^=menuitem]', (es) => es.map((e) => e.getAttribute('data-persona') || e.getAttribute('role')));
  assert.equal(itens.length, 7); // five people, the sky switch, "Sair"
  assert.equal(await ativo(p), itens[0], 'focus on the first item');
  const passos = [['ArrowDown', itens[1]], ['End', 'menuitem'], ['ArrowDown', itens[0]], ['ArrowUp', 'menuitem'], ['Home', itens[0]]];
  for (const [tecla, esperado] of passos) {
    await p.page.keyboard.press(tecla);
    assert.equal(await ativo(p), esperado, tecla);
  }
  await p.page.keyboard.press('Escape');
  assert.equal(await p.page.evaluate(() => Velunda.state.menu), null);
  assert.equal(await ativo(p), 'wsTrigger');

  // the avatar's menu from the keyboard; Tab leaves it closed
  await p.page.focus('#avatarBtn');
  await p.page.keyboard.press('Enter');
  assert.equal(await p.page.evaluate(() => Velunda.state.menu), 'perfil');
  assert.equal(await p.page.evaluate(() => document.querySelector('#bellPop [role=menu]').contains(document.activeElement)), true);
  await p.page.keyboard.press('Tab');
  assert.equal(await p.page.evaluate(() => Velunda.state.menu), null);
  assert.equal(await ativo(p), 'avatarBtn');

  // the bell opens a dialog, and says so; Escape comes back to it
  assert.deepEqual(await p.page.evaluate(() => ['aria-haspopup', 'aria-controls'].map((a) => document.getElementById('bellBtn').getAttribute(a))),
    ['dialog', 'bellPop']);
  await p.page.click('#bellBtn');
  await A.esperar(p, () => !!document.querySelector('#bellPop [data-notif]'));
  assert.equal(await p.page.evaluate(() => document.getElementById('bellPanel').contains(document.activeElement)), true);
  const marca = await p.page.evaluate(() => {
    const b = document.querySelector('#bellPop [data-notif]');
    return [b.querySelector('.vl-notif-ponto').getAttribute('aria-hidden'), b.querySelector('.vl-sr') && b.querySelector('.vl-sr').textContent];
  });
  assert.deepEqual(marca, ['true', 'Não lida']);
  await p.page.keyboard.press('Escape');
  assert.equal(await ativo(p), 'bellBtn');

  // the counts shown are part of the buttons' names
  const nomes = await p.page.evaluate(() => [document.getElementById('bellBtn'), document.querySelector('#nav [data-go=meus]'),
    document.querySelector('#nav [data-go=inicio]'), document.getElementById('avatarBtn')].map((b) => b.getAttribute('aria-label')));
  assert.deepEqual(nomes, ['Notificações: 3 não lidas', 'Meus pedidos: 2', 'Início', 'Perfil: AS · Ana Souza']);
  assert.deepEqual(p.erros, []);
  await p.fechar();
});

test('the dialog shows its text field whenever the caller asks for one', async () => {
  const p = await A.abrir(h, { servico: servico(), views: VIEWS });
  const casos = [
    [{ title: 'x' }, false],
    [{ title: 'x', label: 'Motivo' }, true],
    [{ title: 'x', placeholder: 'Escreva' }, true],
    [{ title: 'x', help: 'Vai para o histórico.' }, true],
    [{ title: 'x', optional: true }, true],
    [{ title: 'x', campo: true }, true],
    [{ title: 'x', label: '' }, true],
  ];
  for (const [op, campo] of casos) {
    const r = await p.page.evaluate((o) => {
      let texto = null;
      VelundaUI.dialogo(Object.assign({}, o, { onOk: (t) => { texto = t; } }));
      const t = document.getElementById('dlg-txt');
      if (t) t.value = '  escrito  ';
      document.querySelector('.vl-dlg-ok').click();
      return [!!t, texto];
    }, op);
    assert.deepEqual(r, [campo, campo ? 'escrito' : ''], JSON.stringify(op));
  }
  await p.fechar();
});
