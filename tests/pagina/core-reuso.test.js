'use strict';
// Navigation from memory puts back the nodes drawn last for that page when its
// HTML is unchanged, and parses again otherwise; nothing kept outlives its
// screen or the session.
const test = require('node:test');
const assert = require('node:assert/strict');
const { usarHarness } = require('./harness');
const A = require('./core-apoio');

const h = usarHarness();

// `meus` keeps one screen for all its tabs (as the queue does), and counts
// the calls of its montar.
const VIEWS = A.VIEWS_CACHE.replace("vista('meus');", `
  window.__montagens = 0;
  vista('meus', {
    chaveCache: () => 'todas',
    render: (d, s, p) => '<div class="vl-page" data-vista="meus"><p id="versao">' + VelundaUI.esc(d.versao) + '</p>' +
      '<p id="aba">' + VelundaUI.esc(p.aba || '-') + '</p><p id="nota">' + VelundaUI.esc(window.__nota || '') + '</p>' +
      '<button type="button" id="dica" title="Ajuda">?</button><input id="campo" type="text" value="guardado"><select id="sel"><option>um</option><option>dois</option></select></div>',
    montar: () => { window.__montagens++; },
  });`);

// Marks the page area's first element, so a later look tells whether the
// same node came back.
const marcar = (p) => p.page.evaluate(() => { document.querySelector('#view > *').__marca = true; });
const mesmoNo = (p) => p.page.evaluate(() => document.querySelector('#view > *').__marca === true);

test('an unchanged page comes back as the same nodes, as the markup says (fields, a clicked tooltip), with its montar run again; each tab is its own', async () => {
  const p = await A.abrir(h, { servico: A.servicoCache(), views: VIEWS });
  await A.esperarTexto(p, '#versao', 'inicio-1');
  await A.irPara(p, '#/meus');
  await A.esperarTexto(p, '#versao', 'meus-1');
  await marcar(p);
  await p.page.click('#dica'); // its tooltip is put aside until the pointer leaves
  await p.page.fill('#campo', 'meio digitado');
  await p.page.selectOption('#sel', 'dois');
  await A.irPara(p, '#/inicio');
  await A.irPara(p, '#/meus');
  assert.equal(await mesmoNo(p), true);
  // what was typed or chosen is gone, as after a fresh parse
  assert.deepEqual(await p.page.evaluate(() => [document.getElementById('campo').value, document.getElementById('sel').value]),
    ['guardado', 'um']);
  assert.deepEqual(await p.page.evaluate(() => [document.getElementById('dica').title, document.getElementById('dica').hasAttribute('data-vl-dica')]),
    ['Ajuda', false]);
  assert.equal(await p.page.evaluate(() => window.__montagens), 2);
  // the delegation still reaches the kept nodes: the home's rows open requests
  await A.irPara(p, '#/inicio');
  assert.equal(await mesmoNo(p), false, 'the home was never marked');
  await marcar(p);
  await A.irPara(p, '#/meus?aba=b');
  assert.equal(await p.page.textContent('#aba'), 'b');
  await A.irPara(p, '#/meus');
  assert.equal(await p.page.textContent('#aba'), '-');
  assert.equal(await mesmoNo(p), true, 'the first tab came back');
  await A.irPara(p, '#/inicio');
  assert.equal(await mesmoNo(p), true);
  await p.page.click('[data-open="PED-7"]');
  await A.esperarTexto(p, '#versao', 'PED-7');
  assert.deepEqual(p.erros, []);
  await p.fechar();
});

test('a page whose HTML changed, or that was changed after drawing, is parsed again', async () => {
  const p = await A.abrir(h, { servico: A.servicoCache(), views: VIEWS });
  await A.esperarTexto(p, '#versao', 'inicio-1');
  await A.irPara(p, '#/meus');
  await A.esperarTexto(p, '#versao', 'meus-1');
  await marcar(p);
  await p.page.evaluate(() => { window.__nota = 'outra'; });
  await A.irPara(p, '#/inicio');
  await A.irPara(p, '#/meus');
  assert.equal(await mesmoNo(p), false);
  assert.equal(await p.page.textContent('#nota'), 'outra');

  // a view's own change to its nodes (a badge, an aria flag) is not kept
  await marcar(p);
  await p.page.evaluate(() => document.getElementById('campo').setAttribute('aria-invalid', 'true'));
  await A.irPara(p, '#/inicio');
  await A.irPara(p, '#/meus');
  assert.equal(await mesmoNo(p), false);
  assert.equal(await p.page.getAttribute('#campo', 'aria-invalid'), null);
  assert.deepEqual(p.erros, []);
  await p.fechar();
});

test('kept pages go with their screen and at every session change', async () => {
  const s = A.servicoCache();
  s.rota('GET /api/me', () => A.me(A.PESSOA_A));
  const p = await A.abrir(h, { servico: s, views: VIEWS });
  await A.esperarTexto(p, '#versao', 'inicio-1');
  await A.irPara(p, '#/p/PED-7');
  await A.esperarTexto(p, '#versao', 'PED-7');
  await A.irPara(p, '#/meus');
  await A.esperarTexto(p, '#versao', 'meus-1');
  const kept = () => p.page.evaluate(() => [...window.Velunda._cache.desenhos().keys()].sort());
  assert.deepEqual(await kept(), ['p-ana|#/inicio #/inicio', 'p-ana|#/p/PED-7 #/p/PED-7']);

  // a write to the request drops its detail screen, and its nodes with it
  await p.page.evaluate(() => VelundaApi.post('/api/pedidos/PED-7/comentarios', { texto: 'x' }));
  await A.assentar(p);
  assert.deepEqual(await kept(), ['p-ana|#/inicio #/inicio']);

  await A.irPara(p, '#/inicio');
  await A.irPara(p, '#/meus');
  await marcar(p);
  await A.irPara(p, '#/inicio');
  assert.deepEqual(await kept(), ['p-ana|meus?todas #/meus']);
  await p.page.evaluate(() => Velunda.irParaLogin());
  await A.esperarFase(p, 'login');
  assert.deepEqual(await kept(), []);
  await p.page.evaluate(() => Velunda.entrar());
  await A.esperarFase(p, 'app');
  await A.irPara(p, '#/meus');
  await A.esperarTexto(p, '#versao', 'meus-1');
  assert.equal(await mesmoNo(p), false);
  assert.deepEqual(p.erros, []);
  await p.fechar();
});
