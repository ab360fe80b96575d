'use strict';
// index.html: the skeleton's ids, attributes and labels, and the fixed order
// of style sheets and scripts (only files that exist, no inline code).
const test = require('node:test');
const assert = require('node:assert/strict');
const { usarHarness, KIT } = require('./harness');

const h = usarHarness();

const FOLHAS = ['css/fontes.css', 'css/phosphor.css', 'css/velunda.css', 'css/velunda-app.css', 'css/velunda-config.css',
  'css/velunda-tema.css', 'css/velunda-espaco.css'];
// the shared request pieces come right after the core, before every view
const SCRIPTS = ['js/espaco.js', 'js/velunda-api.js', 'js/velunda-ui.js', 'js/velunda-core.js', ...['pedido-comum', 'triagem', 'login', 'inicio',
  'fila', 'painel', 'novo', 'meus', 'aprovacoes', 'pedido', 'config', 'config-catalogo', 'config-caminhos', 'config-regras',
  'config-prazos', 'config-integracao', 'config-papeis'].map((v) => `js/views/${v}.js`), 'js/velunda-main.js'];
// the charts of the home and the dashboard, before the home
SCRIPTS.splice(SCRIPTS.indexOf('js/views/inicio.js'), 0, 'js/views/graficos.js');
// views with no page yet still load their registration
const PRESENTES = ['inicio', 'fila', 'painel', 'config-catalogo', 'config-caminhos', 'config-regras', 'config-prazos',
  'config-integracao'].map((v) => `js/views/${v}.js`);

function subsequencia(lista, ordem) {
  const pos = lista.map((x) => ordem.indexOf(x));
  return pos.every((p) => p >= 0) && pos.every((p, i) => i === 0 || p > pos[i - 1]);
}

test('skeleton of index.html', async () => {
  const p = await h.pagina({ url: KIT });
  const html = await (await p.page.request.get(h.origem + '/index.html')).text();
  const r = await p.page.evaluate((html) => {
    const d = new DOMParser().parseFromString(html, 'text/html');
    const $ = (id) => d.getElementById(id);
    const at = (id, a) => { const e = $(id); return e ? e.getAttribute(a) : undefined; };
    const head = [...d.head.children].map((e) => e.tagName === 'SCRIPT' ? 's:' + e.getAttribute('src') : e.tagName === 'LINK' ? 'l:' + e.getAttribute('href') : null).filter(Boolean);
    const app = $('app');
    const corpo = [...d.body.children].map((e) => e.id || e.className || e.tagName);
    return {
      lang: d.documentElement.lang,
      esquema: d.querySelector('meta[name=color-scheme]')?.content,
      titulo: d.title,
      head,
      scripts: [...d.body.querySelectorAll('script')].map((s) => s.getAttribute('src')),
      inline: [...d.querySelectorAll('script')].filter((s) => !s.src || s.textContent.trim()).length,
      handlers: [...d.querySelectorAll('*')].flatMap((e) => [...e.attributes].filter((a) => /^on/i.test(a.name)).map((a) => a.name)),
      app: [app.hasAttribute('data-ci-app'), app.getAttribute('data-ci-page'), app.hasAttribute('inert')],
      dentroApp: ['ci-app-sidebar', 'topbar', 'view', 'wsTrigger', 'wsMenu', 'nav', 'sbToggle', 'topLeading', 'topFilter', 'filterInput',
        'bellBtn', 'bellBadge', 'palBtn', 'themeBtn', 'avatarBtn', 'avatarIni', 'bellPop'].filter((id) => !$(id) || !app.contains($(id))),
      foraApp: ['layer', 'toastRegion', 'avisoAtualizacao', 'login'].filter((id) => !$(id) || app.contains($(id))),
      sidebar: [at('ci-app-sidebar', 'aria-label'), at('ci-app-sidebar', 'data-collapsed')],
      ws: [at('wsTrigger', 'title'), !!$('wsTrigger')?.querySelector('.vl-brand-mark'), $('wsTrigger')?.textContent.includes('Velunda'),
        !!$('wsTrigger')?.contains($('wsSub')), !!$('wsTrigger')?.querySelector('.ph-caret-up-down')],
      topbar: at('topbar', 'data-ci-breadcrumbs'),
      sb: [at('sbToggle', 'aria-label'), !!$('sbToggle')?.querySelector('.ph-sidebar-simple')],
      ferramentas: d.querySelector('#topbar [role=group]')?.getAttribute('aria-label'),
      filtro: [$('topFilter')?.hidden, at('filterInput', 'placeholder')],
      novo: (() => { const b = d.querySelector('#topbar [data-act=novo]'); return b ? [b.textContent.trim(), !!b.querySelector('.ph-plus')] : null; })(),
      sino: [at('bellBtn', 'aria-label'), !!$('bellBtn')?.contains($('bellBadge'))],
      pal: [at('palBtn', 'aria-label'), !!$('palBtn')?.querySelector('.ph-command')],
      tema: at('themeBtn', 'aria-label'),
      avatar: [at('avatarBtn', 'aria-label'), $('avatarBtn')?.style.getPropertyValue('--ci-avatar-bg').trim(), !!$('avatarBtn')?.contains($('avatarIni'))],
      view: $('view')?.hasAttribute('data-ci-view'),
      aviso: $('avisoAtualizacao')?.hidden,
      corpo,
    };
  }, html);

  assert.equal(r.lang, 'pt-BR');
  assert.equal(r.esquema, 'dark light');
  assert.equal(r.titulo, 'Velunda');
  assert.equal(r.head[0], 's:js/tema.js', 'the theme script comes before every style sheet');
  const folhas = r.head.filter((x) => x.startsWith('l:')).map((x) => x.slice(2));
  assert.ok(subsequencia(folhas, FOLHAS), `style sheets in order: ${folhas}`);
  assert.ok(subsequencia(r.scripts, SCRIPTS), `scripts in order: ${r.scripts}`);
  assert.deepEqual(r.scripts.slice(0, 3), ['js/espaco.js', 'js/velunda-api.js', 'js/velunda-ui.js']);
  for (const f of PRESENTES) assert.ok(r.scripts.includes(f), `${f} is listed`);
  for (const f of [...folhas, ...r.scripts, 'js/tema.js']) {
    assert.equal((await p.page.request.get(`${h.origem}/${f}`)).status(), 200, f);
  }
  assert.equal(r.inline, 0);
  assert.deepEqual(r.handlers, []);
  assert.deepEqual(r.app, [true, 'dashboard', true]);
  assert.deepEqual(r.dentroApp, []);
  assert.deepEqual(r.foraApp, []);
  assert.deepEqual(r.sidebar, ['Navegação principal', 'false']);
  assert.deepEqual(r.ws, ['Conta e visão', true, true, true, true]);
  assert.equal(r.topbar, 'false');
  assert.deepEqual(r.sb, ['Recolher navegação', true]);
  assert.equal(r.ferramentas, 'Ações da página');
  assert.deepEqual(r.filtro, [true, 'Filtrar pedidos…']);
  assert.deepEqual(r.novo, ['Novo', true]);
  assert.deepEqual(r.sino, ['Notificações', true]);
  assert.deepEqual(r.pal, ['Buscar e comandos (⌘K)', true]);
  assert.equal(r.tema, 'Alternar tema');
  assert.deepEqual(r.avatar, ['Perfil', '#5f5f5f', true]);
  assert.equal(r.view, true);
  assert.equal(r.aviso, true);
  // the background layers come after the sign-in overlay, then the scripts
  const iLogin = r.corpo.indexOf('login');
  const iCeu = r.corpo.indexOf('vl-espaco');
  assert.ok(iLogin > 0 && iCeu === iLogin + 1, r.corpo.join(' '));
  await p.fechar();
});

// A block left open (a media query without its closing brace) is still valid
// CSS: the browser closes it at the end of the file, and every rule after it
// then applies only inside that query. Nothing else would show it.
test('every style sheet closes each block it opens', async () => {
  const p = await h.pagina({ url: KIT });
  for (const f of FOLHAS) {
    const texto = await (await p.page.request.get(`${h.origem}/${f}`)).text();
    const limpo = texto.replace(/\/\*[\s\S]*?\*\//g, '').replace(/"(?:[^"\\\n]|\\.)*"|'(?:[^'\\\n]|\\.)*'/g, '""');
    let fundo = 0;
    let linha = 1;
    for (const c of limpo) {
      if (c === '\n') linha++;
      if (c === '{') fundo++;
      if (c === '}') fundo--;
      assert.ok(fundo >= 0, `${f}: a block closed that was never opened, near line ${linha}`);
    }
    assert.equal(fundo, 0, `${f}: ${fundo} block(s) still open at the end`);
  }
});
