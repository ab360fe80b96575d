'use strict';
// Typing benchmark, in Chromium with the real frontend/ files, the host's real
// command layer and velunda-servico --dev with its seed: key by key into the
// new-request form (title and description), the request's composer and a
// configuration field, at a typist's pace. For each key: the page's script
// time (the browser's own ScriptDuration, minus the same wait without a key;
// and, narrower, from the key-down's first handler to the end of the last
// input handler) and whether anything outside the typed field changed in the document
// (a MutationObserver over the whole document). After the last key, a pause
// lets the delayed work run (classification, saving) and is watched too.
//
//   node bench/pagina/digitar.js [teclas por campo]
// (needs VELUNDA_PONTE, VELUNDA_SERVICO_BIN and VELUNDA_SERVICO_DADOS; the
// bench_pagina_digitar target sets them)

const path = require('node:path');
const os = require('node:os');
const { iniciarVivo, pedidosDaFila, PESSOAS } = require(path.join(__dirname, 'vivo-apoio'));
const { mediana, pct } = require(path.join(__dirname, 'estatistica'));

const TECLAS = Number(process.argv[2]) || 40;
const RITMO_MS = 120; // between keys: about 8 keys a second
const PAUSA_MS = 2500;
const TEXTO = 'Preciso de acesso ao sistema financeiro para fechar o mês de dezembro ';

// Page-side: watches the document; a record counts unless it is the typed
// field itself or inside it.
const VIGIA = `(() => {
  window.__dig = { fora: [], obs: null, campo: null, t0: 0, teclas: [] };
  // from the key's first handler to the end of the last input handler
  window.addEventListener('keydown', () => { window.__dig.t0 = performance.now(); }, true);
  window.addEventListener('input', () => { const d = window.__dig; if (d.t0) d.teclas.push(performance.now() - d.t0); d.t0 = 0; });
  const dentro = (r) => { const c = window.__dig.campo; return !!c && (r.target === c || c.contains(r.target)); };
  window.__digVigiar = (sel) => {
    const d = window.__dig;
    d.campo = document.querySelector(sel);
    if (d.obs) d.obs.disconnect();
    d.fora = [];
    d.teclas = [];
    d.obs = new MutationObserver((l) => { for (const r of l) if (!dentro(r)) d.fora.push(r); });
    d.obs.observe(document, { subtree: true, childList: true, attributes: true, characterData: true });
  };
  const nome = (n) => n.nodeType !== 1 ? n.nodeName : n.tagName.toLowerCase() + (n.id ? '#' + n.id : '') +
    (n.classList.length ? '.' + [...n.classList].slice(0, 2).join('.') : '');
  window.__digFora = () => {
    const d = window.__dig;
    if (d.obs) d.fora.push(...d.obs.takeRecords().filter((r) => !dentro(r)));
    const l = d.fora.map((r) => r.type + ' ' + nome(r.target) + (r.attributeName ? '[' + r.attributeName + ']' : ''));
    d.fora = [];
    return l;
  };
})();`;

const quadro = () => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));

async function scriptMs(cdp) {
  const m = await cdp.send('Performance.getMetrics');
  return m.metrics.find((x) => x.name === 'ScriptDuration').value * 1000;
}

// Types TECLAS keys into the focused field `sel`.
async function digitar(p, cdp, sel) {
  await p.page.evaluate((s) => window.__digVigiar(s), sel);
  const scripts = [];
  const vazios = [];
  let teclasComFora = 0;
  const fora = new Map();
  for (let i = 0; i < TECLAS; i++) {
    // the same wait without a key, to subtract what measuring itself costs
    let t = await scriptMs(cdp);
    await p.page.evaluate(quadro);
    vazios.push((await scriptMs(cdp)) - t);

    t = await scriptMs(cdp);
    await p.page.keyboard.type(TEXTO[i % TEXTO.length]);
    await p.page.evaluate(quadro);
    scripts.push((await scriptMs(cdp)) - t);
    const l = await p.page.evaluate(() => window.__digFora());
    if (l.length) teclasComFora++;
    for (const x of l) fora.set(x, (fora.get(x) || 0) + 1);
    await new Promise((r) => setTimeout(r, RITMO_MS));
  }
  const noCampo = (s) => !!document.activeElement && document.activeElement === document.querySelector(s);
  const focado = await p.page.evaluate(noCampo, sel);
  await new Promise((r) => setTimeout(r, PAUSA_MS));
  const pausa = await p.page.evaluate(() => window.__digFora());
  const focadoDepois = await p.page.evaluate(noCampo, sel);
  const base = mediana(vazios);
  const liq = scripts.map((x) => Math.max(0, x - base));
  const ev = await p.page.evaluate(() => window.__dig.teclas);
  return { p50: mediana(liq), p90: pct(liq, 0.9), base, ev50: mediana(ev), ev90: pct(ev, 0.9), nEv: ev.length,
    teclasComFora, fora, pausa, focado: focado && focadoDepois };
}

async function focarCampo(p, sel) {
  await p.page.waitForSelector(sel, { state: 'visible', timeout: 60000 });
  await p.page.focus(sel);
  await p.page.keyboard.press('End');
}

async function main() {
  const v = await iniciarVivo('bench_pagina_digitar');
  const res = {};
  try {
    const numero = (await pedidosDaFila(v, 1))[0].numero;
    const p = await v.abrir(PESSOAS.admin, { rota: '#/inicio', viewport: { width: 1280, height: 800 } });
    await p.page.evaluate(VIGIA);
    const cdp = await p.page.context().newCDPSession(p.page);
    await cdp.send('Performance.enable');

    await p.page.evaluate(() => window.Velunda.ir('novo'));
    await focarCampo(p, '#f-titulo');
    res['novo pedido: título'] = await digitar(p, cdp, '#f-titulo');
    await focarCampo(p, '#f-desc');
    res['novo pedido: descrição'] = await digitar(p, cdp, '#f-desc');
    await p.page.keyboard.press('Escape');
    await p.page.waitForFunction(() => !window.VelundaUI.camadaAberta());

    await p.page.evaluate((n) => { location.hash = '#/p/' + n; }, numero);
    await focarCampo(p, '#reqMsg');
    res['pedido: mensagem'] = await digitar(p, cdp, '#reqMsg');

    await p.page.evaluate(() => { location.hash = '#/config/geral'; });
    const sel = '#view input[type="text"][data-input="cfg"]';
    await focarCampo(p, sel);
    const nome = await p.page.$eval(sel, (e) => e.getAttribute('data-cfg'));
    res['configuração: ' + nome] = await digitar(p, cdp, sel);
    if (p.erros.length) console.log('erros na página:', p.erros.map(String));
    await p.fechar();
  } finally {
    await v.fechar();
  }
  const f = (x) => x.toFixed(2).padStart(6);
  console.log(`digitação, ${TECLAS} teclas por campo a cada ${RITMO_MS} ms (script por tecla; meta: p90 ≤ 2 ms, nada reescrito fora do campo)`);
  for (const [nome, r] of Object.entries(res)) {
    console.log(`  ${nome.padEnd(30)} script p50 ${f(r.p50)} ms  p90 ${f(r.p90)} ms  (medida vazia ${r.base.toFixed(2)} ms)`);
    console.log(`  ${''.padEnd(30)} keydown→fim do input p50 ${f(r.ev50)} ms  p90 ${f(r.ev90)} ms  (${r.nEv} teclas)  ` +
      `teclas com mudança fora do campo: ${r.teclasComFora}/${TECLAS}  foco mantido: ${r.focado ? 'sim' : 'NÃO'}`);
    for (const [x, c] of r.fora) console.log(`      ${c}× ${x}`);
    if (r.pausa.length) {
      const resumo = new Map();
      for (const x of r.pausa) resumo.set(x, (resumo.get(x) || 0) + 1);
      console.log(`      na pausa depois: ${[...resumo].map(([x, c]) => c + '× ' + x).join(', ')}`);
    }
  }
  console.log(`  (carga da máquina: ${os.loadavg()[0].toFixed(1)})`);
}

main().catch((e) => { console.error(e); process.exit(1); });
