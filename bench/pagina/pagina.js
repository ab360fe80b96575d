'use strict';
// Page core benchmark, in Chromium with the real frontend/ files:
//  - navigation to a cached page (drawn from memory) and
//  - a silent refresh that brings equal data,
// each against one bare innerHTML assignment of the same HTML in the same run
// (all three followed by a forced style and layout pass). The page is a queue
// of 200 requests drawn with the kit's pieces. Also counts DOM mutations
// during the equal-data refresh.
//
//   node bench/pagina/pagina.js [rodadas]

const path = require('node:path');
const { Harness } = require(path.join(__dirname, '..', '..', 'tests', 'pagina', 'harness'));
const { mediana, pct } = require(path.join(__dirname, 'estatistica'));

const RODADAS = Number(process.argv[2]) || 40;

// Page-side: a queue view over canned data (no bridge round trip, so the
// figures are the core's own work).
const INIT = `(() => {
  let real;
  Object.defineProperty(window, 'Velunda', {
    configurable: true,
    get() { return real; },
    set(V) {
      real = V;
      const UI = window.VelundaUI;
      const ST = ['triagem', 'fila', 'atendimento', 'aguardando', 'resolvido'];
      const NV = ['P1', 'P2', 'P3', 'P4', null];
      const CAM = [['Suporte', '#3b82f6'], ['Infraestrutura', '#16a34a'], ['Acessos', '#d97706'], ['Compras', '#9333ea']];
      const nomes = ['Ana Souza', 'Bruno Lima', 'Carla Dias', 'Davi Rocha', 'Elisa Prado', 'Fábio Melo'];
      const itens = [];
      for (let i = 0; i < 200; i++) {
        const c = CAM[i % CAM.length];
        itens.push({
          numero: 'PED-' + (1000 + i), titulo: 'Pedido de exemplo número ' + i + ' com um título de tamanho comum',
          status: ST[i % ST.length], prioridade: NV[i % NV.length],
          solicitante: { nome: nomes[i % nomes.length], iniciais: null, cor: '#5f5f5f' },
          responsavel: i % 3 ? { nome: nomes[(i + 2) % nomes.length], cor: '#2563eb' } : null,
          caminho: { nome: c[0], cor: c[1] }, tipo: 'Acesso a sistema',
          sla: { consumo: (i % 10) / 10, estourado: i % 17 === 0, texto: null },
          score: { total: 40 + (i % 50), prioridade: 20, prazo: 10 + (i % 9), idade: 5, bonus: i % 4, ajuste: 0 },
          idadeMin: 30 + i * 7,
        });
      }
      window.__DADOS = { itens, total: itens.length };
      const linha = (p) => '<div class="vl-row" data-open="' + UI.esc(p.numero) + '">' +
        UI.statusDot(p.status) + UI.bars(p.prioridade) +
        '<span class="vl-row-cod">' + UI.esc(p.numero) + '</span>' +
        '<span class="vl-row-tit">' + UI.esc(p.titulo) + '</span>' +
        UI.label(p.caminho.nome, p.caminho.cor) + UI.slaPill(p.sla) + UI.scoreBar(p.numero, p.score, 100) +
        '<span class="vl-row-idade">' + UI.esc(UI.idade(p.idadeMin)) + '</span>' +
        UI.avatar(p.solicitante) + UI.avatar(p.responsavel) + '</div>';
      const render = (d) => '<div class="vl-page">' +
        UI.toolbar([{ id: 'triagem', l: 'Triagem' }, { id: 'fila', l: 'Fila' }], 'triagem', d.total) +
        UI.groupHead('Na fila', d.itens.length, 'var(--status-todo)') +
        UI.groupCard(d.itens.map(linha).join('')) + '</div>';
      window.__renderFila = render;
      V.views.fila = { projetos: true, preCarga: false, carregar: () => Promise.resolve(JSON.parse(JSON.stringify(window.__DADOS))), render };
      V.views.inicio = { preCarga: false, carregar: () => Promise.resolve({}), render: () => '<div class="vl-page"><h1>Início</h1></div>' };
    },
  });
})();`;

async function main() {
  const h = await new Harness().iniciar();
  try {
    const me = { papel: 'triador', gestorDe: [], pessoa: { id: 'p1', nome: 'Bench', iniciais: 'BE', cor: '#123456' }, espacoAtual: { id: 'e', nome: 'TI' }, espacos: [] };
    const p = await h.pagina({
      url: null,
      respostas: {
        app_info: { debug: false },
        auth_status: { logado: true, me },
        atualizacao_status: { estado: 'nenhuma' },
        api_request: { status: 200, body: { success: true, data: { meus: 0, fila: 200 } } },
      },
    });
    await p.page.addInitScript(INIT);
    await p.page.goto(h.origem + '/index.html#/inicio');
    await p.page.waitForFunction(() => window.Velunda && window.Velunda.state.fase === 'app' && window.Velunda.state.dados);

    const r = await p.page.evaluate(async (n) => {
      const V = window.Velunda;
      const view = document.getElementById('view');
      const layout = () => view.offsetHeight + document.body.getBoundingClientRect().height;
      const ir = (hash) => { history.replaceState(null, '', hash); };
      // load the queue once so it is in the screen cache
      ir('#/fila');
      V.navegar();
      await V.carregarTela({});
      const html = window.__renderFila(V.state.dados);
      const nav = [];
      const base = [];
      const refresco = [];
      let mutacoes = 0;
      let escritasView = 0;
      const obs = new MutationObserver((l) => { mutacoes += l.length; });
      for (let i = 0; i < n; i++) {
        // bare assignment of the same HTML
        ir('#/inicio'); V.navegar(); layout();
        let t = performance.now();
        view.innerHTML = html;
        layout();
        base.push(performance.now() - t);

        // cached navigation: inicio → fila drawn from memory
        ir('#/inicio'); V.navegar(); layout();
        // keep the stored queue fresh, so no background request follows
        V._cache.telas().get(V._cache.chaveTela('fila', {})).em = Date.now();
        ir('#/fila');
        t = performance.now();
        V.navegar();
        layout();
        nav.push(performance.now() - t);
        if (V.state.rota.nome !== 'fila' || !view.querySelector('.vl-row')) throw new Error('fila não desenhada');

        // silent refresh with equal data
        obs.observe(document.getElementById('app'), { subtree: true, childList: true, attributes: true, characterData: true });
        const antes = view.firstElementChild;
        t = performance.now();
        await V.carregarTela({ silenciosa: true });
        layout();
        refresco.push(performance.now() - t);
        mutacoes += obs.takeRecords().length;
        obs.disconnect();
        if (view.firstElementChild !== antes) escritasView++;
      }
      // the view's own string building, and a fixed loop to show how fast the machine is right now
      const so = [];
      for (let i = 0; i < 10; i++) { const t = performance.now(); window.__renderFila(V.state.dados); so.push(performance.now() - t); }
      let t = performance.now();
      let x = 0;
      for (let i = 0; i < 1e7; i++) x += i % 7;
      const laco = performance.now() - t + (x < 0 ? 1 : 0);
      return { nav, base, refresco, mutacoes, escritasView, so, laco, bytes: html.length, linhas: view.querySelectorAll('.vl-row').length };
    }, RODADAS);

    const b = mediana(r.base);
    const nv = mediana(r.nav);
    const rf = mediana(r.refresco);
    const f = (x) => x.toFixed(2).padStart(7);
    console.log(`fila com ${r.linhas} pedidos, ${(r.bytes / 1024).toFixed(0)} KiB de HTML, ${RODADAS} rodadas (medianas, com estilo e layout)`);
    console.log(`  innerHTML puro (base)              ${f(b)} ms`);
    console.log(`  navegação para tela guardada       ${f(nv)} ms   razão ${(nv / b).toFixed(2)}x da base  (meta: < 16 ms)`);
    console.log(`  recarga silenciosa, dados iguais   ${f(rf)} ms   razão ${(rf / b).toFixed(2)}x da base`);
    console.log(`  mutações do DOM na recarga igual   ${r.mutacoes} (em ${RODADAS} recargas; reescritas da área: ${r.escritasView})`);
    console.log(`  só o render() da vista (texto)     ${f(mediana(r.so))} ms`);
    console.log(`  calibração: laço fixo de 1e7       ${f(r.laco)} ms   (carga da máquina: ${require('node:os').loadavg()[0].toFixed(1)})`);
    console.log(`  p90: base ${f(pct(r.base, 0.9))}  navegação ${f(pct(r.nav, 0.9))}  recarga ${f(pct(r.refresco, 0.9))}`);
    if (p.erros.length) console.log('erros na página:', p.erros.map(String));
    await p.fechar();
  } finally {
    await h.fechar();
  }
}

main().catch((e) => { console.error(e); process.exit(1); });
