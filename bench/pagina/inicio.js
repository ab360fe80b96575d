'use strict';
// Home and dashboard benchmark, in Chromium with the real frontend/ files and
// the real `inicio` and `painel` views over canned data (the console face with
// its three charts, the month dashboard):
//  - navigation back to each page from memory,
// against one bare innerHTML assignment of the same markup in the same run
// (every case followed by a forced style and layout pass).
//
//   node bench/pagina/inicio.js [rodadas]

const path = require('node:path');
const os = require('node:os');
const { Harness } = require(path.join(__dirname, '..', '..', 'tests', 'pagina', 'harness'));
const { mediana, pct } = require(path.join(__dirname, 'estatistica'));
const F = require(path.join(__dirname, '..', '..', 'tests', 'pagina', 'inicio-apoio'));

const RODADAS = Number(process.argv[2]) || 40;

// A page to leave from that loads nothing.
const INIT = `(() => {
  let real;
  Object.defineProperty(window, 'Velunda', {
    configurable: true,
    get() { return real; },
    set(V) {
      real = V;
      V.views.fila = { preCarga: false, render: () => '<div class="vl-page"></div>' };
    },
  });
})();`;

async function main() {
  const h = await new Harness().iniciar();
  try {
    const me = { papel: 'triador', gestorDe: [], pessoa: { id: 'p1', nome: 'Bench', iniciais: 'BE', cor: '#123456' }, espacoAtual: { id: 'e', nome: 'TI' }, espacos: [] };
    const dados = { '/api/inicio': F.inicioEquipe(), '/api/painel': F.painel(), '/api/nav/contadores': { meus: 0, fila: 3 } };
    const p = await h.pagina({
      url: null,
      respostas: {
        app_info: { debug: false },
        auth_status: { logado: true, me },
        atualizacao_status: { estado: 'nenhuma' },
        api_request: (a) => ({ status: 200, body: { success: true, data: dados[a.path.split('?')[0]] || null } }),
      },
    });
    await p.page.addInitScript(INIT);
    await p.page.goto(h.origem + '/index.html#/inicio');
    await p.page.waitForFunction(() => document.querySelectorAll('#view .vl-graf-tit').length === 3);

    const r = await p.page.evaluate(async (n) => {
      const V = window.Velunda;
      const view = document.getElementById('view');
      const layout = () => view.offsetHeight + document.body.getBoundingClientRect().height;
      const ir = (hash) => { history.replaceState(null, '', hash); };
      const paginas = { inicio: { hash: '#/inicio', sel: '.vl-inicio .vl-graf-tit' }, painel: { hash: '#/painel', sel: '.vl-painel .vl-graf-tit' } };
      const out = {};
      for (const nome of Object.keys(paginas)) {
        const pg = paginas[nome];
        ir(pg.hash);
        V.navegar();
        await V.carregarTela({});
        await new Promise((res) => setTimeout(res, 50)); // the home's complement
        const html = view.innerHTML;
        const base = [];
        const nav = [];
        for (let i = 0; i < n; i++) {
          ir('#/fila'); V.navegar(); layout();
          let t = performance.now();
          view.innerHTML = html;
          layout();
          base.push(performance.now() - t);

          ir('#/fila'); V.navegar(); layout();
          // keep the stored page fresh, so no background request follows
          V._cache.telas().get(V._cache.chaveTela(nome, {})).em = Date.now();
          ir(pg.hash);
          t = performance.now();
          V.navegar();
          layout();
          nav.push(performance.now() - t);
          if (!view.querySelector(pg.sel)) throw new Error(nome + ' não desenhada da memória');
        }
        out[nome] = { base, nav, bytes: html.length };
      }
      let t = performance.now();
      let x = 0;
      for (let i = 0; i < 1e7; i++) x += i % 7;
      out.laco = performance.now() - t + (x < 0 ? 1 : 0);
      return out;
    }, RODADAS);

    const f = (x) => x.toFixed(2).padStart(7);
    console.log(`início (equipe, com gráficos) e painel (mês), ${RODADAS} rodadas (medianas, com estilo e layout)`);
    for (const nome of ['inicio', 'painel']) {
      const b = mediana(r[nome].base);
      const nv = mediana(r[nome].nav);
      console.log(`  ${nome.padEnd(7)} ${(r[nome].bytes / 1024).toFixed(0).padStart(3)} KiB  innerHTML puro ${f(b)} ms   ` +
        `navegação da memória ${f(nv)} ms   razão ${(nv / b).toFixed(2)}x  (meta: < 16 ms)   p90 ${f(pct(r[nome].nav, 0.9))} ms`);
    }
    console.log(`  calibração: laço fixo de 1e7 ${f(r.laco)} ms   (carga da máquina: ${os.loadavg()[0].toFixed(1)})`);
    if (p.erros.length) console.log('erros na página:', p.erros.map(String));
    await p.fechar();
  } finally {
    await h.fechar();
  }
}

main().catch((e) => { console.error(e); process.exit(1); });
