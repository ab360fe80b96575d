'use strict';
// A field's error is seen where the field is: under it, inside the visible
// part of the dialog, the field marked and holding the focus, whichever way
// the form was sent. Dialogs × ways of sending.
const test = require('node:test');
const assert = require('node:assert/strict');
const { usarHarness } = require('./harness');
const A = require('./core-apoio');
const F = require('./pedidos-apoio');
const { semViolacoesNosTemas } = require('./axe');

const h = usarHarness();

// A short window: the new-request form's body scrolls.
const JANELA = { width: 1100, height: 560 };

function servico() {
  const s = new A.Servico();
  s.rota('GET /api/catalogo', () => F.catalogo());
  s.rota('POST /api/ia/classificar', () => ({ sugestaoId: 's-0' }));
  s.rota('POST /api/pedidos', () => ({ pedido: { numero: 'PED-90', status: 'triagem' }, rota: { caminho: { nome: 'Acessos' } } }));
  return s;
}

// Where each field in error stands: its line's text, its marks, whether the
// focus is on it, and whether field and line lie inside the dialog's
// visible part (the scrolled body, and the window).
const campos = (p) => p.page.evaluate(() => {
  const dlg = document.querySelector('dialog[open]');
  const caixa = (dlg.querySelector('.vl-novo-corpo') || dlg).getBoundingClientRect();
  const dentro = (r) => r.top >= Math.max(caixa.top, 0) - 1 && r.bottom <= Math.min(caixa.bottom, innerHeight) + 1 && r.height > 0;
  return [...dlg.querySelectorAll('[aria-invalid="true"]')].map((c) => {
    const ids = (c.getAttribute('aria-describedby') || '').split(' ');
    const linha = ids.map((i) => document.getElementById(i)).find((e) => e && !e.hidden && /erro/.test(e.className));
    return {
      id: c.id, erro: linha ? linha.textContent : null, foco: document.activeElement === c,
      visivel: !!linha && dentro(c.getBoundingClientRect()) && dentro(linha.getBoundingClientRect()),
      depois: !!linha && !!(c.compareDocumentPosition(linha) & Node.DOCUMENT_POSITION_FOLLOWING),
    };
  });
});

async function abrirNovo(p) {
  await p.page.evaluate(() => { document.activeElement.blur(); Velunda.ir('novo', {}); });
  await A.esperar(p, () => !!document.querySelector('#formDlg[open] #f-titulo'));
  await A.assentar(p);
}

const ENVIOS = {
  botao: (p) => p.page.click('.vl-novo-ok'),
  enter: async (p) => { await p.page.focus('#f-titulo'); await p.page.keyboard.press('Enter'); },
  ctrlEnter: async (p) => { await p.page.focus('#f-desc'); await p.page.keyboard.press('Control+Enter'); },
};

test('new request: the missing title and required field, by button, Enter and Ctrl+Enter', async () => {
  const p = await A.abrir(h, { servico: servico(), pagina: { relogio: A.T0 - 60000, viewport: JANELA } });
  const casos = [
    { titulo: '', para: '', esperado: [['f-titulo', 'Dê um título ao pedido para seguir.'], ['c-para_quem', 'Preencha o campo "Para quem".']] },
    { titulo: 'Acesso ao BI', para: '', esperado: [['c-para_quem', 'Preencha o campo "Para quem".']] },
    { titulo: '   ', para: 'Ana', esperado: [['f-titulo', 'Dê um título ao pedido para seguir.']] },
  ];
  for (const [como, enviar] of Object.entries(ENVIOS)) {
    for (const c of casos) {
      const nome = como + ' ' + JSON.stringify([c.titulo, c.para]);
      await abrirNovo(p);
      await p.page.fill('#f-titulo', c.titulo);
      await p.page.fill('#c-para_quem', c.para);
      // the body is scrolled to the end, far from the first field
      await p.page.evaluate(() => { const b = document.querySelector('.vl-novo-corpo'); b.scrollTop = b.scrollHeight; });
      await enviar(p);
      await A.esperar(p, () => !!document.querySelector('#formDlg [aria-invalid="true"]'));
      const r = await campos(p);
      assert.deepEqual(r.map((x) => [x.id, x.erro]), c.esperado, nome);
      assert.deepEqual(r.map((x) => x.foco), c.esperado.map((x, i) => i === 0), nome + ': the focus is on the first');
      const primeiro = r[0];
      assert.ok(primeiro.visivel && primeiro.depois, nome + ': ' + JSON.stringify(primeiro));
      assert.equal(p.servico.vistas('POST /api/pedidos').length, 0, nome);
      if (nome === 'botao ["",""]') await h.screenshot(p.page, 'novo-erros-campos');
      await p.page.keyboard.press('Escape');
      await A.esperar(p, () => !document.querySelector('#formDlg'));
      // closing keeps what was typed: discard it for the next case
      await abrirNovo(p);
      const descartar = await p.page.$('[data-form-descartar]:not([hidden])');
      assert.equal(!!descartar, !!(c.titulo || c.para), nome);
      if (descartar) await descartar.click();
      else await p.page.keyboard.press('Escape');
      await A.esperar(p, () => !document.querySelector('#formDlg'));
    }
  }
  // The service down: its message in sight, above the buttons, whatever the scroll.
  p.servico.rota('POST /api/pedidos', () => { throw { status: 0, code: 'SEM_CONEXAO', message: 'Não foi possível falar com a Velunda.' }; });
  p.responder('api_request', (args) => {
    if (args.method === 'POST' && args.path === '/api/pedidos') throw { status: 0, code: 'SEM_CONEXAO', message: 'Não foi possível falar com a Velunda.' };
    return p.servico.responder(args);
  });
  await abrirNovo(p);
  await p.page.fill('#f-titulo', 'Acesso ao BI');
  await p.page.fill('#c-para_quem', 'Ana');
  await p.page.evaluate(() => { const b = document.querySelector('.vl-novo-corpo'); b.scrollTop = 0; });
  await ENVIOS.ctrlEnter(p);
  await A.esperarTexto(p, '#formErro', 'Não foi possível falar com a Velunda.');
  const caixa = await p.page.evaluate(() => {
    const r = document.getElementById('formErro').getBoundingClientRect();
    const d = document.getElementById('formDlg').getBoundingClientRect();
    return r.top >= d.top && r.bottom <= Math.min(d.bottom, innerHeight) && r.height > 0;
  });
  assert.equal(caixa, true);
  await h.screenshot(p.page, 'novo-erro-servico');
  // axe waits for the theme's transitions: on real time from here
  await p.page.clock.resume();
  await semViolacoesNosTemas(p.page, { contexto: '#formDlg', nome: 'novo pedido sem o serviço' });
  await p.page.fill('#c-para_quem', '');
  await p.page.click('.vl-novo-ok');
  await A.esperar(p, () => !!document.getElementById('c-para_quem-erro'));
  await semViolacoesNosTemas(p.page, { contexto: '#formDlg', nome: 'novo pedido com erro num campo' });
  await p.fechar();
});

test('kit dialog: a refusal is the text field\'s error, by button and Ctrl+Enter', async () => {
  const p = await A.abrir(h, { servico: servico(), pagina: { relogio: A.T0 - 60000, viewport: JANELA } });
  for (const como of ['botao', 'ctrlEnter']) {
    await p.page.evaluate(() => {
      VelundaUI.dialogo({
        title: 'Negar PED-7?', label: 'Motivo', help: 'Quem pediu recebe o motivo.', confirm: 'Negar',
        onOk: (t) => (t ? Promise.resolve() : Promise.reject(new VelundaApi.Erro(400, 'VALIDATION_ERROR', 'Diga o motivo.'))),
      });
    });
    await A.esperar(p, () => !!document.querySelector('#actDlg[open] #dlg-txt'));
    if (como === 'botao') {
      await p.page.evaluate(() => document.getElementById('dlg-help').focus());
      await p.page.click('#actDlg .vl-dlg-ok');
    } else {
      await p.page.keyboard.press('Control+Enter');
    }
    await A.esperar(p, () => document.getElementById('dlg-txt').getAttribute('aria-invalid') === 'true');
    await A.assentar(p);
    const r = await campos(p);
    assert.deepEqual(r.map((x) => [x.id, x.erro, x.foco, x.visivel, x.depois]), [['dlg-txt', 'Diga o motivo.', true, true, true]], como);
    if (como === 'botao') await h.screenshot(p.page, 'dialogo-erro-campo');
    // mending the text takes the mark away
    await p.page.keyboard.type('Fora do escopo');
    assert.deepEqual(await campos(p), [], como);
    await p.page.keyboard.press('Control+Enter');
    await A.esperar(p, () => !document.querySelector('#actDlg'));
  }
  await p.page.clock.resume();
  await p.page.evaluate(() => VelundaUI.dialogo({ title: 'Negar PED-7?', label: 'Motivo', onOk: () => Promise.reject(new Error('Diga o motivo.')) }));
  await p.page.click('#actDlg .vl-dlg-ok');
  await A.esperar(p, () => document.getElementById('dlg-txt').getAttribute('aria-invalid') === 'true');
  await semViolacoesNosTemas(p.page, { contexto: '#actDlg', nome: 'diálogo com erro no campo' });
  await p.fechar();
});
