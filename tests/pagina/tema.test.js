'use strict';
// Theme and sky at start-up (stored choice, system preference, storage that
// throws), the "Fundo espacial" switch, the pause and reduced motion.
const test = require('node:test');
const assert = require('node:assert/strict');
const { usarHarness, KIT } = require('./harness');

const h = usarHarness();

// Records the root's attributes as they are set, and whether the body or any
// style sheet existed by then (neither does, before the first paint).
const OBSERVADOR = `(() => {
  window.__attrs = [];
  const orig = Element.prototype.setAttribute;
  Element.prototype.setAttribute = function (nome, valor) {
    if (this === document.documentElement) window.__attrs.push([nome, String(valor), !!document.body, document.styleSheets.length]);
    return orig.call(this, nome, valor);
  };
})();`;

async function abrir(op) {
  const p = await h.pagina({ url: null, ...op });
  await p.contexto.addInitScript(OBSERVADOR);
  await p.page.goto(h.origem + KIT);
  return p;
}

const estado = (p) => p.page.evaluate(() => {
  const raiz = document.documentElement;
  const ceu = document.querySelector('.vl-espaco');
  return {
    tema: raiz.getAttribute('data-theme'),
    espaco: raiz.getAttribute('data-espaco'),
    fundo: getComputedStyle(document.body).backgroundColor,
    canvas: getComputedStyle(raiz).getPropertyValue('--bg-app').trim(),
    ceu: getComputedStyle(ceu).display,
    attrs: window.__attrs,
  };
});

const CASOS = [
  // name, options, theme attribute, canvas colour in force, sky attribute
  ['stored light wins over a dark system', { armazenamento: { 'velunda:tema': 'light' }, esquema: 'dark' }, 'light', '#f4f7fc', null],
  ['stored dark wins over a light system', { armazenamento: { 'velunda:tema': 'dark' }, esquema: 'light' }, 'dark', '#0b1122', null],
  ['nothing stored, light system', { esquema: 'light' }, null, '#f4f7fc', null],
  ['nothing stored, dark system', { esquema: 'dark' }, null, '#0b1122', null],
  ['an unknown stored value is ignored', { armazenamento: { 'velunda:tema': 'azul', 'velunda:espaco': 'talvez' }, esquema: 'light' }, null, '#f4f7fc', null],
  ['sky stored off', { armazenamento: { 'velunda:espaco': 'off' }, esquema: 'dark' }, null, '#0b1122', 'off'],
  ['storage that throws: system theme, sky on', { armazenamentoQuebrado: true, esquema: 'light' }, null, '#f4f7fc', null],
];

test('start-up: stored choice, system preference, storage that throws (table)', async () => {
  for (const [nome, op, tema, canvas, espaco] of CASOS) {
    const p = await abrir(op);
    const s = await estado(p);
    assert.equal(s.tema, tema, nome);
    assert.equal(s.canvas, canvas, nome);
    assert.equal(s.espaco, espaco, nome);
    assert.equal(s.ceu, espaco === 'off' ? 'none' : 'block', nome);
    // attributes from storage are in place before the body and any style sheet
    for (const attr of ['data-theme', 'data-espaco']) {
      const primeiro = s.attrs.find((a) => a[0] === attr);
      if (!primeiro || (attr === 'data-espaco' && espaco !== 'off')) continue;
      assert.deepEqual(primeiro.slice(2), [false, 0], `${nome}: ${attr}=${primeiro[1]} before the first paint`);
    }
    if (tema) assert.ok(s.attrs.some((a) => a[0] === 'data-theme' && a[1] === tema), nome);
    assert.deepEqual(p.erros, [], nome);
    await p.fechar();
  }
});

test('"Fundo espacial": the switch in two menus, stored, survives a reload', async () => {
  const p = await abrir({ esquema: 'dark' });
  await p.page.evaluate(() => {
    for (const id of ['m1', 'm2']) {
      const d = document.createElement('div');
      d.id = id;
      d.innerHTML = VelundaEspaco.itemMenu();
      document.body.appendChild(d);
    }
  });
  const item = await p.page.evaluate(() => {
    const b = document.querySelector('#m1 [data-espaco-alternar]');
    const k = b.querySelector('.vl-switch');
    return [b.getAttribute('role'), b.getAttribute('aria-checked'), b.textContent, b.querySelector('.ph').className,
      getComputedStyle(k).width, getComputedStyle(k).height, getComputedStyle(k.firstElementChild).width,
      !!document.querySelector('#m1 [role=separator]')];
  });
  assert.deepEqual(item, ['menuitemcheckbox', 'true', 'Fundo espacial', 'ph ph-shooting-star', '26px', '14px', '10px', true]);

  // a click on the knob itself counts: the listener looks for the nearest switch
  await p.page.click('#m1 .vl-switch-knob', { force: true });
  let s = await p.page.evaluate(() => [document.documentElement.getAttribute('data-espaco'), localStorage.getItem('velunda:espaco'),
    [...document.querySelectorAll('[data-espaco-alternar]')].map((b) => b.getAttribute('aria-checked')),
    getComputedStyle(document.querySelector('.vl-espaco')).display, VelundaEspaco.ligado(), !!document.getElementById('m1')]);
  assert.deepEqual(s, ['off', 'off', ['false', 'false'], 'none', false, true]);

  // the off switch: knob at rest; on: moved 12 px in the primary colours
  await p.page.reload();
  s = await p.page.evaluate(() => [document.documentElement.getAttribute('data-espaco'), window.__attrs.find((a) => a[0] === 'data-espaco')]);
  assert.deepEqual(s, ['off', ['data-espaco', 'off', false, 0]]);
  await p.page.evaluate(() => { const d = document.createElement('div'); d.id = 'm3'; d.innerHTML = VelundaEspaco.itemMenu(); document.body.appendChild(d); });
  assert.equal(await p.page.getAttribute('#m3 [data-espaco-alternar]', 'aria-checked'), 'false');
  await p.page.click('#m3 [data-espaco-alternar]');
  await p.page.waitForFunction(() => getComputedStyle(document.querySelector('#m3 .vl-switch-knob')).transform.endsWith('12, 0)'), null, { polling: 100, timeout: 5000 });
  s = await p.page.evaluate(() => {
    const k = document.querySelector('#m3 .vl-switch-knob');
    return [document.documentElement.hasAttribute('data-espaco'), localStorage.getItem('velunda:espaco'), getComputedStyle(k).transform,
      getComputedStyle(k.parentElement).backgroundColor === getComputedStyle(document.querySelector('#m3 .vl-switch')).backgroundColor];
  });
  assert.deepEqual(s.slice(0, 3), [false, 'on', 'matrix(1, 0, 0, 1, 12, 0)']);
  await p.fechar();
});

test('storage that throws: switching still works, nothing stored, no error', async () => {
  const p = await abrir({ armazenamentoQuebrado: true });
  const r = await p.page.evaluate(() => [VelundaEspaco.alternar(), document.documentElement.getAttribute('data-espaco'), VelundaEspaco.alternar(),
    document.documentElement.getAttribute('data-espaco')]);
  assert.deepEqual(r, [false, 'off', true, null]);
  assert.deepEqual(p.erros, []);
  await p.fechar();
});

test('the sky pauses while the window is hidden or unfocused', async () => {
  const p = await abrir({ esquema: 'dark' });
  const olhar = () => p.page.evaluate(() => [document.documentElement.hasAttribute('data-espaco-pausa'),
    getComputedStyle(document.querySelector('.vl-espaco-medias')).animationPlayState,
    getComputedStyle(document.querySelector('.vl-espaco-brilho')).animationPlayState]);
  assert.deepEqual(await olhar(), [false, 'running', 'running']);
  await p.page.evaluate(() => { document.hasFocus = () => false; window.dispatchEvent(new Event('blur')); });
  assert.deepEqual(await olhar(), [true, 'paused', 'paused']);
  await p.page.evaluate(() => { document.hasFocus = () => true; window.dispatchEvent(new Event('focus')); });
  assert.deepEqual(await olhar(), [false, 'running', 'running']);
  await p.page.evaluate(() => {
    Object.defineProperty(document, 'hidden', { configurable: true, get: () => true });
    document.dispatchEvent(new Event('visibilitychange'));
  });
  assert.deepEqual(await olhar(), [true, 'paused', 'paused']);
  // a key-down in the capture phase recomputes it (focus may come before listeners)
  await p.page.evaluate(() => { Object.defineProperty(document, 'hidden', { configurable: true, get: () => false }); });
  await p.page.keyboard.press('Shift');
  assert.deepEqual(await olhar(), [false, 'running', 'running']);
  assert.equal(await p.page.evaluate(() => VelundaEspaco.pausar()), false);
  await p.fechar();
});

test('the sky\'s layers: motions, the sign-in mode, the day sky and reduced motion', async () => {
  const p = await abrir({ esquema: 'dark' });
  const camadas = () => p.page.evaluate(() => {
    const cs = (s, pseudo) => getComputedStyle(document.querySelector(s), pseudo);
    return {
      z: cs('.vl-espaco').zIndex,
      pe: cs('.vl-espaco').pointerEvents,
      medias: [cs('.vl-espaco-medias').animationDuration, cs('.vl-espaco-medias').animationTimingFunction],
      proximas: cs('.vl-espaco-proximas').animationDuration,
      brilhos: [1, 5, 8].map((n) => [cs(`.vl-espaco-brilho:nth-child(${n})`).animationDuration, cs(`.vl-espaco-brilho:nth-child(${n})`).animationDelay]),
      quieto: cs('.vl-espaco-brilho:nth-child(2)').animationName,
      nebulosa: [cs('.vl-espaco-nebulosa').animationDuration, cs('.vl-espaco-nebulosa').opacity, cs('.vl-espaco-nebulosa').width],
      galaxia: [cs('.vl-espaco-galaxia').animationDuration, cs('.vl-espaco-galaxia').opacity, cs('.vl-espaco-galaxia').width],
      cadente: [cs('.vl-espaco-cadente span').animationDuration, cs('.vl-espaco-cadente span').animationDelay, cs('.vl-espaco-cadente').display],
      luz: cs('.vl-espaco-luz').display,
      mascara: document.querySelector('.vl-espaco-poeira').style.getPropertyValue('mask-image').slice(0, 30),
      estrelas: (decodeURIComponent(document.querySelector('.vl-espaco-poeira').style.getPropertyValue('mask-image')).match(/<circle/g) || []).length,
    };
  });
  let c = await camadas();
  assert.equal(c.z, '-1');
  assert.equal(c.pe, 'none');
  assert.deepEqual(c.medias, ['300s', 'linear']);
  assert.equal(c.proximas, '120s');
  assert.deepEqual(c.brilhos, [['7.4s', '-2.1s'], ['9.8s', '-6.3s'], ['6.1s', '-4.4s']]);
  assert.equal(c.quieto, 'none');
  assert.deepEqual(c.nebulosa, ['130s', '0.8', '1300px']);
  assert.deepEqual(c.galaxia, ['170s', '0.3', '900px']);
  assert.deepEqual(c.cadente, ['71s', '23s', 'block']);
  assert.equal(c.luz, 'none');
  assert.match(c.mascara, /^url\("data:image\/svg\+xml,/);
  assert.equal(c.estrelas, 170);

  await p.page.evaluate(() => { document.getElementById('login').hidden = false; });
  c = await camadas();
  assert.equal(c.z, '69');
  assert.deepEqual(c.cadente, ['19s', '2.5s', 'block']);
  assert.deepEqual(c.galaxia.slice(1), ['0.9', '760px']);
  assert.equal(c.nebulosa[1], '1');
  assert.equal(c.luz, 'block');

  await p.page.evaluate(() => document.documentElement.setAttribute('data-theme', 'light'));
  c = await camadas();
  assert.equal(c.cadente[2], 'none');
  assert.equal(c.quieto, 'none');
  assert.equal(c.brilhos[0][0], '0s', 'no twinkle in the day sky');
  assert.deepEqual([c.nebulosa[1], c.galaxia[1]], ['0.92', '0.6']);
  await p.fechar();

  const q = await abrir({ esquema: 'dark', movimento: 'reduce' });
  const r = await q.page.evaluate(() => ['.vl-espaco-medias', '.vl-espaco-nebulosa', '.vl-espaco-brilho'].map((s) =>
    getComputedStyle(document.querySelector(s)).animationName).concat(getComputedStyle(document.querySelector('.vl-espaco-cadente')).display));
  assert.deepEqual(r, ['none', 'none', 'none', 'none']);
  await q.fechar();
});
