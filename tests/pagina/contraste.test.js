'use strict';
// WCAG contrast of the palette's text tokens on every surface token, as the
// real style sheets resolve them, in both themes (and light by system setting).
const test = require('node:test');
const assert = require('node:assert/strict');
const { usarHarness, KIT } = require('./harness');

const h = usarHarness();

const SUPERFICIES = ['--bg-app', '--bg-sidebar', '--bg-elevated', '--surface-field'];
const ALVOS = [
  ['--text-primary', 13],
  ['--text-secondary', 7],
  ['--text-tertiary', 4.5],
  ['--accent', 4.9],
];

function luminancia([r, g, b]) {
  const lin = (c) => { const v = c / 255; return v <= 0.03928 ? v / 12.92 : ((v + 0.055) / 1.055) ** 2.4; };
  return 0.2126 * lin(r) + 0.7152 * lin(g) + 0.0722 * lin(b);
}

function contraste(a, b) {
  const [x, y] = [luminancia(a), luminancia(b)].sort((m, n) => n - m);
  return (x + 0.05) / (y + 0.05);
}

// Resolves tokens to opaque rgb through the browser's own computed colours.
async function cores(p, nomes) {
  return p.page.evaluate((nomes) => {
    const out = {};
    for (const n of nomes) {
      const s = document.createElement('span');
      s.style.color = `var(${n})`;
      document.body.appendChild(s);
      const m = /rgba?\((\d+), (\d+), (\d+)(?:, ([\d.]+))?\)/.exec(getComputedStyle(s).color);
      out[n] = { rgb: [+m[1], +m[2], +m[3]], alfa: m[4] === undefined ? 1 : +m[4] };
      s.remove();
    }
    return out;
  }, nomes);
}

const CENARIOS = [
  ['dark', { armazenamento: { 'velunda:tema': 'dark' }, esquema: 'light' }, [11, 17, 34]],
  ['light', { armazenamento: { 'velunda:tema': 'light' }, esquema: 'dark' }, [244, 247, 252]],
  ['light by system setting', { esquema: 'light' }, [244, 247, 252]],
  ['dark by system setting', { esquema: 'dark' }, [11, 17, 34]],
];

for (const [nome, op, canvas] of CENARIOS) {
  test(`contrast targets, ${nome}`, async (t) => {
    const p = await h.pagina({ url: KIT, ...op });
    const c = await cores(p, [...SUPERFICIES, ...ALVOS.map((a) => a[0]), '--action-primary-fg']);
    assert.deepEqual(c['--bg-app'].rgb, canvas, 'the theme in force');
    const falhas = [];
    const tabela = [];
    for (const s of SUPERFICIES) {
      assert.equal(c[s].alfa, 1, `${s} is opaque`);
      for (const [t, alvo] of ALVOS) {
        const r = contraste(c[t].rgb, c[s].rgb);
        tabela.push(`${t} on ${s}: ${r.toFixed(2)}`);
        if (r < alvo) falhas.push(`${t} on ${s}: ${r.toFixed(2)} < ${alvo}`);
      }
    }
    const botao = contraste(c['--action-primary-fg'].rgb, c['--accent'].rgb);
    tabela.push(`--action-primary-fg on --accent: ${botao.toFixed(2)}`);
    if (botao < 5.9) falhas.push(`primary button label ${botao.toFixed(2)} < 5.9`);
    t.diagnostic(tabela.join('; '));
    assert.deepEqual(falhas, []);
    await p.fechar();
  });
}

test('the ratio itself: black on white is 21, a colour on itself 1', () => {
  assert.equal(contraste([0, 0, 0], [255, 255, 255]).toFixed(2), '21.00');
  assert.equal(contraste([76, 141, 255], [76, 141, 255]), 1);
  assert.equal(contraste([118, 118, 118], [255, 255, 255]).toFixed(2), '4.54');
});
