'use strict';
// UI kit: formatting in the organisation's zone (the machine is in Tokyo),
// pieces, toast timing, dialog callbacks, popover placement, the modal layer.
const test = require('node:test');
const assert = require('node:assert/strict');
const { usarHarness, KIT } = require('./harness');

const h = usarHarness();
// Thursday 8 October 2026, 23:30 in Bahia: already Friday in Tokyo.
const AGORA = '2026-10-08T23:30:00-03:00';

const ev = (p, fn, ...args) => p.page.evaluate(fn, ...args);

test('text and number formatting (table)', async () => {
  const p = await h.pagina({ url: KIT, relogio: AGORA });
  const casos = [
    ['esc', ['a&b<c>d"e\'f'], 'a&amp;b&lt;c&gt;d&quot;e&#39;f'],
    ['esc', ['&lt;'], '&amp;lt;'],
    ['esc', [null], ''],
    ['esc', [undefined], ''],
    ['esc', [0], '0'],
    ['rgba', ['#4C8dff', 0.13], 'rgba(76,141,255,0.13)'],
    ['rgba', ['#fff', 0.5], '#fff'],
    ['rgba', ['var(--accent)', 0.5], 'var(--accent)'],
    ['cor', ['red'], 'var(--ui-quiet)'],
    ['cor', ['url(x)', '#000'], '#000'],
    ['cor', ['#ab'], 'var(--ui-quiet)'],
    ['cor', ['#abc'], '#abc'],
    ['cor', ['#a1b2c3'], '#a1b2c3'],
    ['cor', ['#a1b2c3d4'], '#a1b2c3d4'],
    ['cor', ['#a1b2c3d4e'], 'var(--ui-quiet)'],
    ['cor', ['var(--status-done)'], 'var(--status-done)'],
    ['cor', ['var(--x);color:red'], 'var(--ui-quiet)'],
    ['cor', [null, '#5f5f5f'], '#5f5f5f'],
    ['icone', ['ph-house'], 'ph-house'],
    ['icone', ['ph-House'], 'ph-circle'],
    ['icone', ['ph-x" onclick="y', 'ph-bell'], 'ph-bell'],
    ['num', [1234.56], '1.234,6'],
    ['num', [2, 0], '2'],
    ['num', [2.5, 0], '3'],
    ['num', [1234567.891, 2], '1.234.567,89'],
    ['num', ['abc'], '—'],
    ['num', [null], '—'],
    ['num', [undefined], '—'],
    ['num', [NaN], '—'],
    ['num', [-0.25], '-0,3'],
    ['pct', [92.4], '92%'],
    ['pct', [null], '—'],
    ['horasUteis', [6.4], '6,4 h'],
    ['horasUteis', [undefined], '—'],
    ['idade', [30], 'há 30 min'],
    ['idade', [59.6], 'há 60 min'],
    ['idade', [90], 'há 1,5 h'],
    ['idade', [600], 'há 1 dia útil'],
    ['idade', [630], 'há 1,1 dia útil'],
    ['idade', [660], 'há 1,1 dias úteis'],
    ['idade', [1500], 'há 2,5 dias úteis'],
    ['idade', [480, 480], 'há 1 dia útil'],
    ['idade', [-5], 'há 0 min'],
    ['idade', ['x'], 'há 0 min'],
    ['primeiroNome', ['  Ana Maria Lima '], 'Ana'],
    ['primeiroNome', [''], ''],
    ['primeiroNome', [null], ''],
  ];
  const r = await ev(p, (c) => c.map(([f, a]) => VelundaUI[f](...a)), casos);
  casos.forEach(([f, a, esperado], i) => assert.equal(r[i], esperado, `${f}(${JSON.stringify(a)})`));
  await p.fechar();
});

test('dates in America/Bahia whatever the machine zone, and wall-clock ages', async () => {
  const p = await h.pagina({ url: KIT, relogio: AGORA });
  const r = await ev(p, (agora) => {
    const U = VelundaUI;
    const t = Date.parse(agora);
    const ago = (ms) => new Date(t - ms).toISOString();
    return {
      zona: Intl.DateTimeFormat().resolvedOptions().timeZone,
      ext: U.dataExtenso(agora),
      extUtc: U.dataExtenso(agora, 'UTC'),
      curta: U.dataCurta(agora),
      h1: U.hora('2026-10-08T09:05:00-03:00'),
      h2: U.hora('2026-10-08T16:00:00-03:00'),
      h3: U.hora('2026-10-08T00:07:00-03:00'),
      h4: U.hora('2026-10-08T12:00:00Z', 'Asia/Tokyo'),
      invalida: [U.hora('x'), U.dataCurta(null), U.dataExtenso('')],
      ha: [
        U.haQuanto(ago(59 * 60000 + 40000)),
        U.haQuanto(ago(90 * 60000)),
        U.haQuanto(ago(47 * 3600000)),
        U.haQuanto(ago(49 * 3600000)),
        U.haQuanto(ago(30000)),
        U.haQuanto(ago(-3600000)),
        U.haQuanto(ago(5 * 60000)),
        U.haQuanto(ago(23 * 3600000 + 59 * 60000)),
        U.haQuanto('nada'),
        U.haQuanto(ago(10 * 60000), t + 10 * 60000),
      ],
    };
  }, AGORA);
  assert.equal(r.zona, 'Asia/Tokyo');
  assert.equal(r.ext, 'Quinta-feira, 8 de outubro');
  assert.equal(r.extUtc, 'Sexta-feira, 9 de outubro');
  assert.equal(r.curta, '08/10');
  assert.deepEqual([r.h1, r.h2, r.h3, r.h4], ['9h05', '16h', '0h07', '21h']);
  assert.deepEqual(r.invalida, ['', '', '']);
  assert.deepEqual(r.ha, ['há 1 h', 'há 1 h', 'há 1 dia', 'há 2 dias', 'agora', 'agora', 'há 5 min', 'há 23 h', '', 'há 20 min']);
  await p.fechar();
});

test('pieces: bars, slaPill, scoreBar, statusDot, avatar, label, toolbar, erroTela', async () => {
  const p = await h.pagina({ url: KIT });
  const r = await ev(p, () => {
    const U = VelundaUI;
    const box = document.createElement('div');
    document.body.appendChild(box);
    const put = (html) => { box.innerHTML = html; return box.firstElementChild; };
    const raiz = getComputedStyle(document.documentElement);
    const cor = (v) => { const s = document.createElement('span'); s.style.color = v; box.appendChild(s); const c = getComputedStyle(s).color; s.remove(); return c; };
    const barras = (n) => {
      const el = put(U.bars(n));
      return { title: el.title, cores: [...el.children].map((i) => getComputedStyle(i).backgroundColor),
        alturas: [...el.children].map((i) => getComputedStyle(i).height), w: getComputedStyle(el).width, hh: getComputedStyle(el).height };
    };
    const segs = (html) => { const el = put(html); return el ? { n: el.querySelectorAll('.vl-score-barra i').length,
      w: [...el.querySelectorAll('.vl-score-barra i')].map((i) => /width:([^;]+)/.exec(i.getAttribute('style'))[1]), total: el.querySelector('.vl-score-total').textContent,
      code: el.dataset.score, title: el.title } : null; };
    const pill = (r) => { const el = put(U.slaPill(r)); return el ? [el.className, el.textContent, !!el.querySelector('.ph-clock')] : null; };
    return {
      sec: cor(raiz.getPropertyValue('--text-secondary')),
      warn: cor(raiz.getPropertyValue('--state-warning-fg')),
      ter: cor(raiz.getPropertyValue('--text-tertiary')),
      p1: barras('P1'), p2: barras('P2'), p4: barras('P4'), nada: barras(undefined), xx: barras('P9'),
      sla: [pill({ consumo: 0.74 }), pill({ consumo: 0.75 }), pill({ consumo: 0.2, estourado: true }), pill({ consumo: 0.5, texto: 'vence amanhã' }), U.slaPill(null)],
      s1: segs(U.scoreBar('PED-7', { total: 41.6, prioridade: 20, prazo: 12, idade: -3, bonus: 3, ajuste: -5 }, 60)),
      s2: segs(U.scoreBar('PED-8', { total: 10, prioridade: 5, prazo: 1, idade: 1, bonus: 2, ajuste: 1 }, 40)),
      s3: segs(U.scoreBar('PED-9', { total: 10, prioridade: 5, prazo: 1, idade: 1 })),
      s4: U.scoreBar('PED-9', null),
      dot: (() => { const el = put(U.statusDot('aguardando', 'Aguardando você')); return [el.title, el.querySelector('i').className, el.tagName]; })(),
      dot2: put(U.statusDot('inexistente')).title,
      av: (() => { const el = put(U.avatar({ nome: 'bruno souza', cor: 'javascript:x' })); return [el.textContent, el.title, getComputedStyle(el).backgroundColor, getComputedStyle(el).width]; })(),
      av2: (() => { const el = put(U.avatar({ nome: 'Ana', iniciais: 'AL', cor: '#3f7fd8' }, 28)); return [el.textContent, getComputedStyle(el).width]; })(),
      av3: (() => { const el = put(U.avatar(null)); return [el.title, !!el.querySelector('svg')]; })(),
      lab: (() => { const el = put(U.label('<b>RH</b>', '#ff0000')); return [el.innerHTML, el.style.color, el.style.background, el.style.borderColor]; })(),
      lab2: U.label('', '#fff'),
      tb: (() => { const el = put(U.toolbar([{ id: 'a', l: 'A' }, { id: 'b', l: 'B"' }], 'b', 3)); return [...el.querySelectorAll('[data-aba]')].map((b) => [b.dataset.aba, b.getAttribute('aria-pressed'), b.textContent]).concat([[el.querySelector('[role=group]').getAttribute('aria-label')]]); })(),
      e404: (() => { const el = put(U.erroTela({ status: 404, message: 'Sumiu.' })); return [el.getAttribute('role'), el.querySelector('h2').textContent, el.querySelector('p').textContent, el.querySelector('button').dataset.go, el.querySelector('button').textContent]; })(),
      e500: (() => { const el = put(U.erroTela({ status: 0 })); return [el.querySelector('h2').textContent, el.querySelector('p').textContent, el.querySelector('button').hasAttribute('data-recarregar'), el.querySelector('button').textContent]; })(),
      vazio: put(U.vazio()).textContent,
      gc: U.groupCard('', 'Nada aqui.').includes('Nada aqui.'),
      esq: (() => { const el = put(U.esqueleto()); return [el.getAttribute('aria-busy'), el.getAttribute('aria-label'), el.querySelectorAll('.vl-esq-linha').length, getComputedStyle(el.querySelector('.vl-esq')).animationDuration]; })(),
    };
  });
  assert.deepEqual(r.p1.cores, [r.warn, r.warn, r.warn]);
  assert.equal(r.p1.title, 'P1 · Urgente');
  assert.deepEqual(r.p1.alturas, ['4px', '7px', '10px']);
  assert.deepEqual([r.p1.w, r.p1.hh], ['13px', '11px']);
  assert.deepEqual(r.p2.cores, [r.sec, r.sec, r.sec]);
  assert.equal(r.p4.cores[0], r.sec);
  assert.notEqual(r.p4.cores[1], r.sec);
  assert.equal(r.p4.cores[1], r.p4.cores[2]);
  assert.match(r.p4.cores[1], /^rgba\(214, 226, 255, 0\.14\)$/);
  for (const x of [r.nada, r.xx]) {
    assert.equal(x.title, 'Sem prioridade');
    assert.deepEqual(x.alturas, ['2px', '2px', '2px']);
    assert.deepEqual(x.cores, [r.ter, r.ter, r.ter]);
  }
  assert.deepEqual(r.sla[0], ['vl-pill', '74% do prazo', true]);
  assert.deepEqual(r.sla[1], ['vl-pill vl-pill-warning', '75% do prazo', true]);
  assert.deepEqual(r.sla[2], ['vl-pill vl-pill-warning', 'Prazo estourado', true]);
  assert.deepEqual(r.sla[3], ['vl-pill', 'vence amanhã', true]);
  assert.equal(r.sla[4], '');
  assert.deepEqual(r.s1, { n: 3, w: ['33.3%', '20.0%', '0.0%'], total: '42', code: 'PED-7', title: 'Ver detalhamento do score' });
  assert.deepEqual(r.s2.w, ['12.5%', '2.5%', '2.5%', '7.5%']);
  assert.deepEqual(r.s3.w, ['0.0%', '0.0%', '0.0%']);
  assert.equal(r.s4, '');
  assert.deepEqual(r.dot, ['Aguardando você · estado vem do Cirrano', 'ph ph-eye vl-status-icon', 'SPAN']);
  assert.equal(r.dot2, 'Em triagem · estado vem do Cirrano');
  assert.deepEqual(r.av, ['BR', 'bruno souza', 'rgb(95, 95, 95)', '18px']);
  assert.deepEqual(r.av2, ['AL', '28px']);
  assert.deepEqual(r.av3, ['Sem responsável', true]);
  assert.equal(r.lab[0], '&lt;b&gt;RH&lt;/b&gt;');
  assert.equal(r.lab[1], 'rgb(255, 0, 0)');
  assert.match(r.lab[2], /rgba\(255, 0, 0, 0\.13\)/);
  assert.equal(r.lab[3], 'rgba(255, 0, 0, 0.28)');
  assert.equal(r.lab2, '');
  assert.deepEqual(r.tb, [['a', 'false', 'A'], ['b', 'true', 'B"'], ['Filtrar']]);
  assert.deepEqual(r.e404, ['alert', 'Nada para ver aqui', 'Sumiu.', 'inicio', 'Ir para o início']);
  assert.deepEqual(r.e500, ['Não deu para carregar', 'Tente de novo em instantes.', true, 'Tentar de novo']);
  assert.equal(r.vazio, 'Nada por aqui.');
  assert.ok(r.gc);
  assert.deepEqual(r.esq, ['true', 'Carregando', 6, '1.6s']);
  await p.fechar();
});

test('toast: 4200 ms, replacement restarts the time, Abrir only with a code', async () => {
  const p = await h.pagina({ url: KIT, relogio: AGORA });
  // stop the natural flow of time: from here only runFor moves it
  await p.page.clock.pauseAt(Date.parse(AGORA) + 60000);
  const estado = () => ev(p, () => [...document.querySelectorAll('#toastRegion .vl-toast')].map((t) =>
    [t.querySelector('.vl-toast-msg').textContent, t.querySelector('.ph').classList[1], t.querySelector('[data-open]')?.dataset.open ?? null]));
  await ev(p, () => VelundaUI.toast('Primeiro <ok>', null, 'PED-1'));
  assert.deepEqual(await estado(), [['Primeiro <ok>', 'ph-check-circle', 'PED-1']]);
  await p.page.clock.runFor(3000);
  await ev(p, () => VelundaUI.toast('Segundo', 'ph-checks'));
  assert.deepEqual(await estado(), [['Segundo', 'ph-checks', null]]);
  await p.page.clock.runFor(4199);
  assert.deepEqual(await estado(), [['Segundo', 'ph-checks', null]]);
  await p.page.clock.runFor(1);
  assert.deepEqual(await estado(), []);
  await ev(p, () => VelundaUI.toastErro(new VelundaApi.Erro(500, null, null)));
  assert.deepEqual(await estado(), [['A Velunda teve um problema. Tente de novo em instantes.', 'ph-warning-circle', null]]);
  await ev(p, () => VelundaUI.toastErro({}));
  assert.deepEqual(await estado(), [['Não deu certo. Tente de novo.', 'ph-warning-circle', null]]);
  const reg = await ev(p, () => { const r = document.getElementById('toastRegion'); const s = getComputedStyle(r);
    return [r.getAttribute('aria-live'), s.pointerEvents, s.bottom, s.zIndex, getComputedStyle(r.firstElementChild).animationDuration]; });
  assert.deepEqual(reg, ['polite', 'none', '24px', '80', '0.25s']);
  await p.fechar();
});

// Opens a dialog whose callbacks are driven from the test through window.__d.
async function abrirDialogo(p, op) {
  await ev(p, (op) => {
    window.__d = { chamadas: [], fechou: 0, resolver: null, rejeitar: null, modo: op.modo };
    const d = window.__d;
    const onOk = (txt, cur) => {
      d.chamadas.push(['ok', txt, cur]);
      if (d.modo === 'false') return false;
      if (d.modo === 'throw') throw new Error('Campo obrigatório.');
      if (d.modo === 'promise') return new Promise((res, rej) => { d.resolver = res; d.rejeitar = rej; });
      return undefined;
    };
    VelundaUI.dialogo({
      title: 'Pedir informação', label: op.semCampo ? undefined : 'Pergunta', pick: op.pick, cur: op.cur,
      onOk, onPick: op.comPick ? (id) => { d.chamadas.push(['pick', id]); } : undefined,
      aoFechar: () => { d.fechou++; },
    });
  }, op);
}
const dlg = (p) => ev(p, () => {
  const d = document.getElementById('actDlg');
  const erro = d && d.querySelector('.vl-dlg-erro');
  return { aberto: !!(d && d.open), ocupado: d ? d.getAttribute('aria-busy') : null, okDesligado: d ? d.querySelector('[type=submit]')?.disabled ?? null : null,
    erro: erro && !erro.hidden ? erro.textContent : null, txt: d?.querySelector('#dlg-txt')?.value ?? null,
    foco: document.activeElement?.id || document.activeElement?.dataset?.dlgPick || null,
    tipo: VelundaUI.tipoCamada(), fechou: window.__d.fechou, chamadas: window.__d.chamadas,
    sel: d ? [...d.querySelectorAll('[data-dlg-pick]')].map((o) => o.getAttribute('aria-selected')) : [] };
});

test('dialog: false keeps it open, a rejected promise shows the message, Escape while busy', async () => {
  const p = await h.pagina({ url: KIT });
  await abrirDialogo(p, { modo: 'false' });
  let s = await dlg(p);
  assert.deepEqual([s.aberto, s.tipo, s.foco], [true, 'dialogo', 'dlg-txt']);
  await p.page.fill('#dlg-txt', '  Qual o número?  ');
  await p.page.click('#actDlg [type=submit]');
  s = await dlg(p);
  assert.deepEqual([s.aberto, s.chamadas, s.foco], [true, [['ok', 'Qual o número?', null]], 'dlg-txt']);

  await ev(p, () => { window.__d.modo = 'throw'; });
  await p.page.keyboard.press('Control+Enter');
  s = await dlg(p);
  assert.deepEqual([s.aberto, s.erro], [true, 'Campo obrigatório.']);

  await ev(p, () => { window.__d.modo = 'promise'; });
  await p.page.click('#actDlg [type=submit]');
  s = await dlg(p);
  assert.deepEqual([s.ocupado, s.okDesligado, s.erro], ['true', true, null]);
  await p.page.keyboard.press('Escape');
  await p.page.click('#actDlg .vl-dlg-x');
  await p.page.keyboard.press('Meta+Enter');
  s = await dlg(p);
  assert.deepEqual([s.aberto, s.ocupado, s.chamadas.length], [true, 'true', 3], 'busy: no close, no second run');
  await ev(p, () => window.__d.rejeitar(new VelundaApi.Erro(409, 'CONFLITO', null)));
  s = await dlg(p);
  assert.deepEqual([s.aberto, s.ocupado, s.okDesligado, s.erro, s.txt],
    [true, null, false, 'Alguém mudou isso agora há pouco. Atualize e tente de novo.', '  Qual o número?  ']);

  await p.page.click('#actDlg [type=submit]');
  await ev(p, () => window.__d.rejeitar('texto'));
  assert.equal((await dlg(p)).erro, 'Não deu certo. Tente de novo.');

  await p.page.click('#actDlg [type=submit]');
  await ev(p, () => window.__d.resolver(false));
  s = await dlg(p);
  assert.deepEqual([s.aberto, s.ocupado, s.erro], [true, null, null]);

  await p.page.click('#actDlg [type=submit]');
  await ev(p, () => window.__d.resolver({ ok: 1 }));
  s = await dlg(p);
  assert.deepEqual([s.aberto, s.tipo, s.fechou], [false, null, 1]);
  assert.equal(await ev(p, () => document.getElementById('layer').innerHTML), '');
  await p.fechar();
});

test('dialog: Escape and close controls when idle; pick lists', async () => {
  const p = await h.pagina({ url: KIT });
  await abrirDialogo(p, {});
  await p.page.keyboard.press('Escape');
  let s = await dlg(p);
  assert.deepEqual([s.aberto, s.tipo, s.fechou, s.chamadas], [false, null, 1, []]);

  await abrirDialogo(p, {});
  await p.page.click('#actDlg .vl-dlg-foot [data-dlg-close]');
  assert.equal((await dlg(p)).fechou, 1);

  // pick list with a text field: a click selects, submit gets the id (numbers stay numbers)
  const pick = [[1, 'Um', 'primeiro', '<i class="ph ph-number-one"></i>'], [2, 'Dois', '', ''], ['tres', 'Três <b>', null, '']];
  await abrirDialogo(p, { pick, cur: 2 });
  s = await dlg(p);
  assert.deepEqual([s.sel, s.foco], [['false', 'true', 'false'], 'dlg-txt']);
  assert.equal(await ev(p, () => document.querySelectorAll('#actDlg .vl-dlg-opt-ok').length), 1);
  await p.page.click('[data-dlg-pick="tres"]');
  s = await dlg(p);
  assert.deepEqual(s.sel, ['false', 'false', 'true']);
  await p.page.click('[data-dlg-pick="1"]');
  await p.page.click('#actDlg [type=submit]');
  s = await dlg(p);
  assert.deepEqual([s.aberto, s.chamadas], [false, [['ok', '', 1]]]);

  // pick-only with onPick: no submit button, a click runs onPick
  await abrirDialogo(p, { pick, cur: 'tres', semCampo: true, comPick: true });
  s = await dlg(p);
  assert.deepEqual([s.okDesligado, s.foco], [null, 'tres']);
  assert.equal(await ev(p, () => document.querySelector('[data-dlg-pick="tres"] .vl-dlg-opt-l').textContent), 'Três <b>');
  await p.page.click('[data-dlg-pick="2"]');
  s = await dlg(p);
  assert.deepEqual([s.aberto, s.chamadas], [false, [['pick', 2]]]);

  // danger: destructive button without the check icon; default texts
  const d = await ev(p, () => {
    VelundaUI.dialogo({ title: 'Excluir?', danger: true });
    const el = document.getElementById('actDlg');
    const b = el.querySelector('[type=submit]');
    return [el.className, b.className, b.textContent, !!b.querySelector('.ph'), el.querySelector('.vl-dlg-ic .ph').className,
      el.getAttribute('aria-labelledby'), document.getElementById(el.getAttribute('aria-labelledby')).textContent, getComputedStyle(el).width];
  });
  assert.deepEqual(d, ['ci-task-create vl-dialog vl-dialog-danger', 'ci-btn ci-btn-danger vl-dlg-ok', 'Confirmar', false, 'ph ph-question',
    'actDlgTit', 'Excluir?', '460px']);
  await p.fechar();
});

test('popover placement near the edges', async () => {
  const p = await h.pagina({ url: KIT, viewport: { width: 500, height: 400 } });
  const lugar = (css, op = {}) => ev(p, ([css, op]) => {
    document.querySelectorAll('.ancora-teste').forEach((x) => x.remove());
    const a = document.createElement('button');
    a.className = 'ancora-teste';
    a.style.cssText = 'position:fixed;width:40px;height:20px;' + css;
    document.body.appendChild(a);
    const r = a.getBoundingClientRect();
    VelundaUI.popover({ ancora: a, html: '<p>x</p>', ...op });
    const el = document.querySelector('#layer .vl-pop');
    return { left: parseFloat(el.style.left), top: parseFloat(el.style.top), width: el.offsetWidth,
      anchor: { left: r.left, top: r.top, bottom: r.bottom }, rotulo: el.getAttribute('aria-label'), role: el.getAttribute('role'), tipo: VelundaUI.tipoCamada() };
  }, [css, op]);

  let r = await lugar('left:100px;top:50px');
  assert.deepEqual([r.left, r.top, r.width, r.rotulo, r.role, r.tipo], [100, 76, 276, 'Detalhes', 'dialog', 'popover']);
  r = await lugar('right:4px;top:50px');
  assert.equal(r.left, 500 - 276 - 8);
  r = await lugar('left:2px;top:50px');
  assert.equal(r.left, 8);
  r = await lugar('left:100px;bottom:10px');
  assert.equal(r.top, r.anchor.top - 6 - 220);
  r = await lugar('left:100px;top:150px', { altura: 300, largura: 200, rotulo: 'Score' });
  assert.deepEqual([r.top, r.width, r.rotulo], [8, 200, 'Score'], 'above but at least 8 px from the top');
  r = await lugar('left:100px;top:150px', { altura: 100 });
  assert.equal(r.top, 176);

  // a click on the scrim closes it and calls aoFechar
  await ev(p, () => { window.__f = 0; VelundaUI.popover({ ancora: document.querySelector('.ancora-teste'), html: '', aoFechar: () => window.__f++ }); });
  await p.page.mouse.click(480, 390);
  assert.deepEqual(await ev(p, () => [VelundaUI.camadaAberta(), VelundaUI.tipoCamada(), window.__f]), [false, null, 1]);
  await p.fechar();
});

test('the modal layer holds one thing: opening closes the previous content', async () => {
  const p = await h.pagina({ url: KIT });
  const r = await ev(p, () => {
    const log = [];
    const U = VelundaUI;
    const antes = [U.camadaAberta(), U.tipoCamada()];
    U.abrirCamada('<div id="pal">paleta</div>', 'paleta', () => log.push('fechou paleta'));
    const a = [U.camadaAberta(), U.tipoCamada(), !!document.getElementById('pal')];
    U.abrirCamada('<div id="livre"></div>', null, () => log.push('fechou livre'));
    const b = [U.tipoCamada(), !!document.getElementById('pal'), log.slice()];
    const d = U.dialogo({ title: 'x', aoFechar: () => log.push('fechou dialogo') });
    const c = [U.tipoCamada(), log.slice(), d.elemento.open];
    U.fecharCamada();
    U.fecharCamada();
    return { antes, a, b, c, fim: [U.camadaAberta(), U.tipoCamada(), log, d.elemento.open] };
  });
  assert.deepEqual(r.antes, [false, null]);
  assert.deepEqual(r.a, [true, 'paleta', true]);
  assert.deepEqual(r.b, ['camada', false, ['fechou paleta']]);
  assert.deepEqual(r.c, ['dialogo', ['fechou paleta', 'fechou livre'], true]);
  assert.deepEqual(r.fim, [false, null, ['fechou paleta', 'fechou livre', 'fechou dialogo'], false]);
  await p.fechar();
});
