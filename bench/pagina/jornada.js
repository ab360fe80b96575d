'use strict';
// A working day, in Chromium with the real frontend/ files, the host's real
// command layer and velunda-servico --dev with its seed. After every page has
// been seen once (the start), 1,000 navigations go round every page with the
// background refresh on (the page's clock moves 30 s every ten navigations,
// so the periodic refresh runs), then an hour passes idle (the clock moves the
// hour in 30-second steps, each refresh's answers let in). At the start, after
// the navigations and after the hour, with a garbage collection first: the
// page process's PSS, the JavaScript heap, and the DOM node and event listener
// counts of the page (Chromium's own counters, detached nodes included).
//
//   node bench/pagina/jornada.js [navegações]
// (needs VELUNDA_PONTE, VELUNDA_SERVICO_BIN and VELUNDA_SERVICO_DADOS; the
// bench_pagina_jornada target sets them)

const fs = require('node:fs');
const path = require('node:path');
const os = require('node:os');
const { iniciarVivo, pedidosDaFila, PESSOAS } = require(path.join(__dirname, 'vivo-apoio'));

const NAVEGACOES = Number(process.argv[2]) || 1000;
const PASSO_MS = 30000;

const dormir = (ms) => new Promise((r) => setTimeout(r, ms));

function pssKiB(pid) {
  try {
    const m = /^Pss:\s+(\d+) kB/m.exec(fs.readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8'));
    return m ? Number(m[1]) : 0;
  } catch {
    return 0;
  }
}

// The page is quiet: no load under way, no bridge call pending.
async function assentar(p) {
  for (let i = 0; i < 400; i++) {
    const ok = await p.page.evaluate(() => !window.Velunda.state.carregando);
    if (ok) break;
    await dormir(25);
  }
  await dormir(30);
}

async function medir(p, cdp, navegador) {
  await cdp.send('HeapProfiler.collectGarbage');
  await cdp.send('HeapProfiler.collectGarbage');
  const c = await cdp.send('Memory.getDOMCounters');
  const heap = await cdp.send('Runtime.getHeapUsage');
  const info = await navegador.send('SystemInfo.getProcessInfo');
  const renderizadores = info.processInfo.filter((x) => x.type === 'renderer').map((x) => x.id);
  const pss = renderizadores.reduce((s, pid) => s + pssKiB(pid), 0);
  const todos = info.processInfo.reduce((s, x) => s + pssKiB(x.id), 0);
  return { nos: c.nodes, ouvintes: c.jsEventListeners, documentos: c.documents, heap: heap.usedSize, pss, todos };
}

async function main() {
  const v = await iniciarVivo('bench_pagina_jornada');
  try {
    const itens = await pedidosDaFila(v, 5);
    const agora = Date.now();
    const p = await v.abrir(PESSOAS.admin, { rota: '#/inicio', relogio: agora, viewport: { width: 1280, height: 800 } });
    const cdp = await p.page.context().newCDPSession(p.page);
    const navegador = await v.h.browser.newBrowserCDPSession();
    const secoes = await p.page.evaluate(() => window.VelundaConfig.GRUPOS.flatMap((g) => g.items.map((it) => it[0])));
    const rotas = ['#/inicio', '#/meus', '#/fila', '#/fila?aba=caminho', '#/fila?layout=board', '#/painel', '#/setor', '#/aprovacoes',
      ...itens.map((it) => '#/p/' + it.numero), ...secoes.map((s) => '#/config/' + s)];
    const ir = async (h) => {
      await p.page.evaluate((hh) => { location.hash = hh; }, h);
      await assentar(p);
    };
    // every page once, so its screen (and drawn page) is stored
    for (const h of rotas) await ir(h);
    await ir('#/inicio');
    const inicio = await medir(p, cdp, navegador);

    const t0 = Date.now();
    for (let i = 0; i < NAVEGACOES; i++) {
      await ir(rotas[i % rotas.length]);
      if (i % 10 === 9) {
        await p.page.clock.runFor(PASSO_MS);
        await assentar(p);
      }
    }
    await ir('#/inicio');
    const depoisNav = await medir(p, cdp, navegador);
    const tNav = Date.now() - t0;

    for (let i = 0; i < 3600000 / PASSO_MS; i++) {
      await p.page.clock.runFor(PASSO_MS);
      await assentar(p);
    }
    const depoisHora = await medir(p, cdp, navegador);
    const chamadas = p.chamadas ? p.chamadas.length : null;
    if (p.erros.length) console.log('erros na página:', p.erros.slice(0, 5).map(String));
    await p.fechar();

    const linha = (nome, m) => `  ${nome.padEnd(26)} ${String(m.nos).padStart(7)} ${String(m.ouvintes).padStart(8)} ` +
      `${(m.heap / 1048576).toFixed(1).padStart(8)} ${(m.pss / 1024).toFixed(1).padStart(9)} ${(m.todos / 1024).toFixed(1).padStart(10)}`;
    const pct = (a, b) => ((b / a - 1) * 100).toFixed(1) + ' %';
    console.log(`jornada: ${rotas.length} páginas, ${NAVEGACOES} navegações em ${(tNav / 1000).toFixed(0)} s, depois 1 h parada (relógio da página)`);
    console.log(`  ${''.padEnd(26)} ${'nós DOM'.padStart(7)} ${'ouvintes'.padStart(8)} ${'heap MiB'.padStart(8)} ${'PSS página'.padStart(9)} ${'PSS total'.padStart(10)}`);
    console.log(linha('início (tudo visto 1×)', inicio));
    console.log(linha('depois das navegações', depoisNav));
    console.log(linha('depois de 1 h parada', depoisHora));
    console.log(`  crescimento do PSS da página: ${pct(inicio.pss, depoisNav.pss)} nas navegações, ${pct(inicio.pss, depoisHora.pss)} ao fim (meta ≤ 10 %)`);
    console.log(`  nós DOM ${inicio.nos} → ${depoisNav.nos} → ${depoisHora.nos}; ouvintes ${inicio.ouvintes} → ${depoisNav.ouvintes} → ${depoisHora.ouvintes} (meta: de volta ao início)`);
    if (chamadas !== null) console.log(`  chamadas à ponte: ${chamadas}`);
    console.log(`  (carga da máquina: ${os.loadavg()[0].toFixed(1)})`);
  } finally {
    await v.fechar();
  }
}

main().catch((e) => { console.error(e); process.exit(1); });
