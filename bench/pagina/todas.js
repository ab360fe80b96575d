'use strict';
// Every page from memory, in Chromium with the real frontend/ files, the
// host's real command layer (velunda-ponte) and velunda-servico --dev with its
// seed behind it: the seven menu pages, a request, each configuration section,
// and the queue console with its seeded rows copied up to 200 and 1,000 (its
// tab and layout switches too). Each page is loaded once; then going to it
// from another page (drawn from memory, kept fresh so no request follows; the
// settings, which keep no screen, from the section before) is timed against
// one bare innerHTML of the same markup over that same other page, both
// followed by a forced style and layout pass.
//
//   node bench/pagina/todas.js [rodadas]
// (needs VELUNDA_PONTE, VELUNDA_SERVICO_BIN and VELUNDA_SERVICO_DADOS, as the
// live page tests; the bench_pagina_todas target sets them)

const path = require('node:path');
const os = require('node:os');
const { iniciarVivo, pedidosDaFila, PESSOAS } = require(path.join(__dirname, 'vivo-apoio'));
const { mediana, pct } = require(path.join(__dirname, 'estatistica'));

const RODADAS = Number(process.argv[2]) || 30;
const AQUECER = 3;

// Page-side: loads `alvo` through the real service, then times both ways.
async function medir(page, casos, n) {
  return page.evaluate(async ({ casos, n, aquecer }) => {
    const V = window.Velunda;
    const view = document.getElementById('view');
    const layout = () => view.offsetHeight + document.body.getBoundingClientRect().height;
    const fresco = () => { for (const t of V._cache.telas().values()) t.em = Date.now(); };
    const ir = (hash) => { fresco(); history.replaceState(null, '', hash); V.navegar(); };
    const dormir = (ms) => new Promise((r) => setTimeout(r, ms));
    // a turn of the event loop without a timer's clamping
    const ceder = () => new Promise((r) => { const m = new MessageChannel(); m.port1.onmessage = () => r(); m.port2.postMessage(0); });
    const pronto = async () => {
      for (let i = 0; i < 1200 && (V.state.carregando || V.state.dados == null) && !V.state.erro; i++) await dormir(50);
      await dormir(400); // complements
    };
    const out = {};
    for (const c of casos) {
      ir(c.de);
      await pronto();
      ir(c.hash);
      await pronto();
      if (V.state.erro) { out[c.nome] = { erro: V.state.erro.status + ' ' + V.state.erro.message }; continue; }
      const html = view.innerHTML;
      const nos = view.getElementsByTagName('*').length;
      const nav = [];
      const base = [];
      for (let i = 0; i < n + aquecer; i++) {
        ir(c.de); layout();
        let t = performance.now();
        view.innerHTML = html;
        layout();
        const b = performance.now() - t;

        ir(c.de);
        if (c.secao) await pronto();
        layout();
        fresco();
        let d;
        if (c.secao) {
          // the settings keep their package while moving between sections
          t = performance.now();
          V.views.config.acoes.secao({ id: c.secao });
          // (the address changes through the hash-change event)
          while (V.state.rota.params.secao !== c.secao || V.state.dados == null || V.state.carregando) await ceder();
          layout();
          d = performance.now() - t;
        } else {
          history.replaceState(null, '', c.hash);
          t = performance.now();
          V.navegar();
          layout();
          d = performance.now() - t;
        }
        if (V.state.dados == null || V.state.erro) throw new Error(c.nome + ': não desenhada da memória');
        if (i >= aquecer) { nav.push(d); base.push(b); }
      }
      out[c.nome] = { nav, base, kib: html.length / 1024, nos };
    }
    return out;
  }, { casos, n, aquecer: AQUECER });
}

// Page-side: the stored queue with its seeded rows copied up to `linhas`.
function escalarFila(page, linhas) {
  return page.evaluate((n) => {
    const V = window.Velunda;
    const chave = V._cache.chaveTela('fila', {});
    const t = V._cache.telas().get(chave);
    if (!window.__filaSemente) window.__filaSemente = JSON.stringify(t.dados);
    const d = JSON.parse(window.__filaSemente);
    const semente = d.lista.itens;
    if (!semente.length) throw new Error('a semente não tem pedidos na fila');
    d.lista.itens = [];
    for (let i = 0; i < n; i++) {
      const it = JSON.parse(JSON.stringify(semente[i % semente.length]));
      it.numero = 'PED-' + (90000 + i);
      d.lista.itens.push(it);
    }
    d.lista.total = n;
    V._cache.telas().set(chave, { dados: d, em: Date.now() });
    return semente.length;
  }, linhas);
}

async function main() {
  const v = await iniciarVivo('bench_pagina_todas');
  try {
    const numero = (await pedidosDaFila(v, 1))[0].numero;
    const resultados = [];
    // the admin sees every page but the manager's two
    const p = await v.abrir(PESSOAS.admin, { rota: '#/inicio', viewport: { width: 1280, height: 800 } });
    const secoes = await p.page.evaluate(() => window.VelundaConfig.GRUPOS.flatMap((g) => g.items.map((it) => it[0])));
    const casos = [
      { nome: 'início', hash: '#/inicio', de: '#/meus' },
      { nome: 'meus pedidos', hash: '#/meus', de: '#/inicio' },
      { nome: 'fila (semente)', hash: '#/fila', de: '#/inicio' },
      { nome: 'painel', hash: '#/painel', de: '#/inicio' },
      { nome: 'pedido ' + numero, hash: '#/p/' + numero, de: '#/inicio' },
      // the settings are never kept as a screen: each section is timed as
      // the move to it from the one before
      ...secoes.map((s, i) => ({ nome: 'config ' + s + ' (troca de seção)', hash: '#/config/' + s, secao: s,
        de: '#/config/' + secoes[(i + secoes.length - 1) % secoes.length] })),
    ];
    Object.assign(resultados, await medir(p.page, casos, RODADAS));
    // the queue at size: from memory, and its tab and layout switches
    for (const linhas of [200, 1000]) {
      const semente = await escalarFila(p.page, linhas);
      const r = await medir(p.page, [
        { nome: `fila ${linhas} (de ${semente})`, hash: '#/fila', de: '#/inicio' },
        { nome: `fila ${linhas}: aba por caminho`, hash: '#/fila?aba=caminho', de: '#/fila' },
        { nome: `fila ${linhas}: volta à lista`, hash: '#/fila', de: '#/fila?aba=caminho' },
        { nome: `fila ${linhas}: quadro`, hash: '#/fila?layout=board', de: '#/fila' },
      ], RODADAS);
      Object.assign(resultados, r);
    }
    if (p.erros.length) console.log('erros na página:', p.erros.map(String));
    await p.fechar();

    const g = await v.abrir(PESSOAS.gestor, { rota: '#/inicio', viewport: { width: 1280, height: 800 } });
    Object.assign(resultados, await medir(g.page, [
      { nome: 'setor (gestor)', hash: '#/setor', de: '#/inicio' },
      { nome: 'aprovações (gestor)', hash: '#/aprovacoes', de: '#/inicio' },
    ], RODADAS));
    if (g.erros.length) console.log('erros na página:', g.erros.map(String));
    await g.fechar();

    const f = (x) => x.toFixed(2).padStart(7);
    console.log(`todas as páginas da memória, semente do serviço, ${RODADAS} rodadas (com estilo e layout; meta: p90 ≤ 16 ms)`);
    console.log(`  ${'página'.padEnd(34)}  KiB    nós     p50      p90   innerHTML p50  razão p50`);
    for (const [nome, r] of Object.entries(resultados)) {
      if (r.erro) { console.log(`  ${nome.padEnd(34)}  erro: ${r.erro}`); continue; }
      const nv = mediana(r.nav);
      const b = mediana(r.base);
      console.log(`  ${nome.padEnd(34)} ${r.kib.toFixed(0).padStart(4)} ${String(r.nos).padStart(6)} ${f(nv)}  ${f(pct(r.nav, 0.9))}  ${f(b)}        ${(nv / b).toFixed(2)}x`);
    }
    console.log(`  (carga da máquina: ${os.loadavg()[0].toFixed(1)})`);
  } finally {
    await v.fechar();
  }
}

main().catch((e) => { console.error(e); process.exit(1); });
