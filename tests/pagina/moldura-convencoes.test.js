'use strict';
// Desktop conventions of the chrome: shortcut hints name the platform's key
// (Ctrl on Linux, ⌘ on macOS), a clicked control's tooltip gives way to what
// the click opened, and the column's brand mark is the planet.
const test = require('node:test');
const assert = require('node:assert/strict');
const { usarHarness } = require('./harness');
const A = require('./core-apoio');

const h = usarHarness();

const VIEWS = 'vista(\'inicio\');';

function servico() {
  const s = new A.Servico();
  s.rota('GET /api/teste/inicio', () => ({ versao: 'inicio' }));
  s.rota('GET /api/notificacoes', () => ({ itens: [], naoLidas: 0 }));
  return s;
}

test('shortcut hints: Ctrl on Linux, ⌘ on macOS', async () => {
  for (const [plataforma, pal, enviar] of [[null, 'Buscar e comandos (Ctrl+K)', 'Ctrl+Enter'], ['MacIntel', 'Buscar e comandos (⌘K)', '⌘Enter']]) {
    const p = await A.abrir(h, {
      servico: servico(), views: VIEWS, esperarFase: false,
      pagina: plataforma ? { relogio: A.T0 - 60000 } : undefined,
    });
    if (plataforma) {
      await p.page.addInitScript((x) => Object.defineProperty(Navigator.prototype, 'platform', { get: () => x }), plataforma);
      await p.page.reload({ waitUntil: 'load' });
    }
    await A.esperarFase(p, 'app');
    const r = await p.page.evaluate(() => [document.getElementById('palBtn').title, document.getElementById('palBtn').getAttribute('aria-label'),
      navigator.platform, VelundaUI.atalho('Enter')]);
    assert.deepEqual([r[0], r[1], r[3]], [pal, pal, enviar], r[2]);
    await p.fechar();
  }
});

test('a clicked control\'s tooltip stays hidden until the pointer leaves it; its name stays', async () => {
  const p = await A.abrir(h, { servico: servico(), views: VIEWS });
  await A.esperarTexto(p, '#versao', 'inicio');
  const dica = () => p.page.evaluate(() => {
    const b = document.getElementById('bellBtn');
    return [b.getAttribute('title'), b.getAttribute('aria-label'), b.getAttribute('aria-expanded')];
  });
  assert.deepEqual(await dica(), ['Notificações', 'Notificações', 'false']);
  await p.page.click('#bellBtn');
  await A.esperar(p, () => !!document.querySelector('#bellPanel'));
  assert.deepEqual(await dica(), [null, 'Notificações', 'true']);
  // a redraw of the chrome while the menu is open does not bring it back
  await p.page.evaluate(() => Velunda.setState({ contadores: { notificacoesNaoLidas: 0, meus: 1 } }));
  assert.equal((await dica())[0], null);
  await p.page.mouse.move(5, 700);
  assert.equal((await dica())[0], 'Notificações');
  await p.page.keyboard.press('Escape');
  await A.esperar(p, () => !document.querySelector('#bellPanel'));
  // a control named only by its title keeps that name while the tooltip hides
  await p.page.evaluate(() => {
    const b = document.createElement('button');
    b.id = 'soDica';
    b.title = 'Copiar';
    b.innerHTML = '<i class="ph ph-copy" aria-hidden="true"></i>';
    document.getElementById('view').appendChild(b);
  });
  await p.page.click('#soDica');
  assert.deepEqual(await p.page.evaluate(() => [document.getElementById('soDica').title, document.getElementById('soDica').getAttribute('aria-label')]), ['', 'Copiar']);
  await p.fechar();
});

test('the column\'s brand mark is the planet of the sign-in screen', async () => {
  const p = await A.abrir(h, { servico: servico(), views: VIEWS });
  await A.esperarTexto(p, '#versao', 'inicio');
  const r = await p.page.evaluate(() => {
    const i = document.querySelector('#wsTrigger .vl-brand-mark i.ph-planet');
    const m = i && i.parentElement.getBoundingClientRect();
    const g = i && i.getBoundingClientRect();
    return { icone: !!i, glifo: i ? getComputedStyle(i, '::before').content : '', dentro: !!m && g.left >= m.left && g.right <= m.right && g.width > 8 };
  });
  assert.equal(r.icone, true);
  assert.notEqual(r.glifo, 'none');
  assert.equal(r.dentro, true);
  await h.screenshot(p.page, 'moldura-marca');
  await p.fechar();
});
