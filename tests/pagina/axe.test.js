'use strict';
// The axe-core helper: it runs under the page's policy, finds what it must,
// fails with a readable message, and lets minor findings pass.
const test = require('node:test');
const assert = require('node:assert/strict');
const { usarHarness } = require('./harness');
const { semViolacoes, semViolacoesNosTemas, verificarAxe } = require('./axe');

const h = usarHarness();

test('a page with known violations fails with rule, impact and target', async () => {
  const p = await h.pagina({ url: '/teste/axe-falhas.html' });
  const todas = await verificarAxe(p.page);
  const ids = todas.map((v) => `${v.id}:${v.impact}`);
  assert.ok(ids.includes('button-name:critical'), ids.join(' '));
  assert.ok(ids.includes('color-contrast:serious'), ids.join(' '));
  assert.ok(ids.includes('heading-order:moderate'), ids.join(' '));

  const erro = await semViolacoes(p.page, { nome: 'fixture' }).then(() => null, (e) => e);
  assert.ok(erro, 'the check fails');
  assert.match(erro.message, /\[fixture\]/);
  assert.match(erro.message, /button-name \(critical\)/);
  assert.match(erro.message, /alvo: #semNome/);
  assert.match(erro.message, /color-contrast \(serious\)/);
  assert.match(erro.message, /alvo: #apagado/);
  assert.doesNotMatch(erro.message, /heading-order/, 'moderate findings do not fail');

  // both themes: failures reported per theme, theme attribute restored
  const erro2 = await semViolacoesNosTemas(p.page).then(() => null, (e) => e);
  assert.match(erro2.message, /dark:\n[^]*button-name[^]*light:\n[^]*button-name/);
  assert.equal(await p.page.evaluate(() => document.documentElement.getAttribute('data-theme')), null);
  assert.deepEqual(p.erros, []);
  await p.fechar();
});

test('a context limits the check; a clean part passes in both themes', async () => {
  const p = await h.pagina({ url: '/teste/axe-falhas.html' });
  await semViolacoes(p.page, { contexto: '#limpo' });
  await semViolacoesNosTemas(p.page, { contexto: { include: ['main'], exclude: ['#falhas'] } });
  await p.fechar();
});
