'use strict';
// Queue console benchmark, in Chromium with the real frontend/ files and the
// real `fila` view over canned data (200 requests):
//  - first draw of the loaded data,
//  - navigation back to the console from memory,
//  - one keystroke of the top-bar text filter,
//  - a switch of tab and a switch of layout,
// each against one bare innerHTML assignment of the same markup in the same
// run (every case followed by a forced style and layout pass). The bare case
// is also measured with the rows' off-screen skipping turned off, to show
// what `content-visibility` saves.
//
//   node bench/pagina/fila.js [rodadas]

const path = require('node:path');
const os = require('node:os');
const { Harness } = require(path.join(__dirname, '..', '..', 'tests', 'pagina', 'harness'));
const { mediana, pct } = require(path.join(__dirname, 'estatistica'));

const RODADAS = Number(process.argv[2]) || 30;

function dados() {
  const ST = ['triagem', 'fila', 'atendimento', 'aguardando'];
  const CAM = [['suporte', 'Suporte', '#3b82f6', 'SUP'], ['infra', 'Infraestrutura', '#16a34a', 'INF'],
    ['erp', 'Sistemas › ERP', '#d97706', 'ERP'], ['dados', 'Dados', '#9333ea', 'DAD']];
  const nomes = ['Ana Souza', 'Bruno Lima', 'Carla Dias', 'Davi Rocha', 'Elisa Prado', 'Fábio Melo'];
  const setores = ['Financeiro', 'Comercial', 'Jurídico', 'Compras'];
  const itens = [];
  for (let i = 0; i < 200; i++) {
    const c = CAM[i % CAM.length];
    itens.push({
      numero: 'PED-' + (1000 + i), titulo: 'Pedido de exemplo número ' + i + ' com um título de tamanho comum',
      status: ST[i % ST.length], statusRotulo: null, nivel: ['P1', 'P2', 'P3', 'P4'][i % 4], confidencial: false,
      solicitante: { nome: nomes[i % nomes.length], setor: setores[i % setores.length] },
      responsavel: i % 3 ? { nome: nomes[(i + 2) % nomes.length], cor: '#2563eb' } : null,
      caminho: { slug: c[0], nome: c[1], nomeCompleto: c[1], cor: c[2], timeKey: c[3] },
      tipo: { slug: 'acesso', nome: 'Acesso a sistema', icone: 'ph-key' }, labels: i % 7 ? [] : ['Aguardando solicitante'],
      vinculo: i % 2 ? { code: c[3] + '-' + i } : null,
      sla: { consumo: (i % 10) / 10, estourado: i % 17 === 0, texto: i % 17 === 0 ? 'estourou há 2 h' : (i % 10) * 10 + '% do prazo' },
      score: { total: 140 - (i % 100) * 0.7, prioridade: 60, prazo: 10 + (i % 9), idade: 5, bonus: i % 4, ajuste: 0 },
      idadeTexto: 'há ' + (1 + (i % 30)) + ' h', acoes: ['aceitar', 'redirecionar', 'prioridade', 'mesclar', 'pedir_info', 'recusar'],
    });
  }
  return {
    '/api/pedidos': { itens, total: 200 },
    '/api/filas': { total: 200, caminhos: CAM.map((c) => ({ caminho: { slug: c[0], nome: c[1], nomeCompleto: c[1], cor: c[2] }, time: { key: c[3] }, wip: { ativos: 50, limite: 60 }, ordemGerenciada: false })) },
    '/api/espaco': { niveis: [], labels: [{ nome: 'Aguardando solicitante', cor: '#d97706' }], config: { sla: { alertaPct: 75 }, score: { bonusSolicitante: 5 } } },
    '/api/setores': setores.map((nome, id) => ({ id, nome })),
    '/api/catalogo': { tipos: [{ slug: 'acesso', nome: 'Acesso a sistema' }] },
    '/api/nav/contadores': { meus: 0, fila: 200 },
  };
}

async function main() {
  const h = await new Harness().iniciar();
  const respostasApi = dados();
  try {
    const me = { papel: 'triador', gestorDe: [], pessoa: { id: 'p1', nome: 'Bench', iniciais: 'BE', cor: '#123456' }, espacoAtual: { id: 'e', nome: 'TI' }, espacos: [] };
    const p = await h.pagina({
      url: null,
      viewport: { width: 1280, height: 800 },
      respostas: {
        app_info: { debug: false },
        auth_status: { logado: true, me },
        atualizacao_status: { estado: 'nenhuma' },
        api_request: (args) => {
          const caminho = String(args.path).split('?')[0];
          const d = respostasApi[caminho];
          return d === undefined ? { status: 404, body: { success: false, error: { code: 'NOT_FOUND', message: 'x' } } }
            : { status: 200, body: { success: true, data: d } };
        },
      },
    });
    // no preloading: only the measured work runs
    await p.page.addInitScript(`(() => { let real; Object.defineProperty(window, 'Velunda', { configurable: true,
      get() { return real; }, set(V) { real = V; V.views.inicio = { preCarga: false, carregar: () => Promise.resolve({}),
      render: () => '<div class="vl-page"><h1>Início</h1></div>' }; } }); })();`);
    await p.page.goto(h.origem + '/index.html#/inicio');
    await p.page.waitForFunction(() => window.Velunda && window.Velunda.state.fase === 'app' && window.Velunda.state.dados);
    // load the console once, with its reference data, so it sits in the screen cache
    await p.page.evaluate(() => { location.hash = '#/fila'; });
    await p.page.waitForFunction(() => document.querySelectorAll('#view .vl-fila-linha').length === 200);

    const r = await p.page.evaluate(async (n) => {
      const V = window.Velunda;
      const view = document.getElementById('view');
      const filtro = document.getElementById('filterInput');
      const layout = () => view.offsetHeight + document.body.getBoundingClientRect().height;
      const ir = (hash) => { history.replaceState(null, '', hash); V.navegar(); };
      const fresco = () => { const t = V._cache.telas().get(V._cache.chaveTela('fila', {})); if (t) t.em = Date.now(); };
      const semPular = document.createElement('style');
      semPular.textContent = '.vl-fila-linha, .vl-fila-grupo, .vl-quadro-card { content-visibility: visible !important; }';
      const medir = (fn) => { const t = performance.now(); fn(); layout(); return performance.now() - t; };
      // bare innerHTML of `html` over what the area held before the case
      // (`antes`), with and without off-screen skipping
      const bare = (html, antes, sem) => {
        if (sem) document.head.appendChild(semPular);
        view.innerHTML = antes;
        layout();
        const d = medir(() => { view.innerHTML = html; });
        if (sem) semPular.remove();
        // the page drawn by the core again, so what it keeps is its own drawing
        V.render();
        layout();
        return d;
      };
      const casos = { primeira: [], navegacao: [], tecla: [], aba: [], layout: [] };
      const bases = { primeira: [], navegacao: [], tecla: [], aba: [], layout: [] };
      const semCv = [];
      const textos = ['exemplo 1', 'exemplo 12'];
      // one case: the area before, the measured action, then the bare
      // assignment of what it drew over the same area before
      const caso = (k, acao) => {
        const antes = view.innerHTML;
        casos[k].push(medir(acao));
        const depois = view.innerHTML;
        bases[k].push(bare(depois, antes));
        return [antes, depois];
      };
      for (let i = 0; i < n; i++) {
        // first draw: the loaded answer arrives on the skeleton
        ir('#/fila'); fresco(); layout();
        const copia = JSON.parse(JSON.stringify(V.state.dados));
        view.innerHTML = V.views.fila.esqueleto({}, V.state); layout();
        const [antes, depois] = caso('primeira', () => V.setState({ dados: copia }));
        semCv.push(bare(depois, antes, true));

        // back to the console from memory
        ir('#/inicio'); layout(); fresco();
        caso('navegacao', () => ir('#/fila'));
        if (view.querySelectorAll('.vl-fila-linha').length !== 200) throw new Error('fila não desenhada');

        // one keystroke of the filter
        filtro.value = textos[i % 2];
        caso('tecla', () => filtro.dispatchEvent(new Event('input', { bubbles: true })));
        filtro.value = '';
        filtro.dispatchEvent(new Event('input', { bubbles: true }));
        layout();

        // a tab switch and a layout switch (both draw the cached answer)
        fresco();
        caso('aba', () => V.irParams({ aba: 'caminho' }));
        fresco();
        caso('layout', () => V.irParams({ aba: 'unica', layout: 'board' }));
        ir('#/fila'); layout();
      }
      // the view's own string building for the whole list
      const so = [];
      for (let i = 0; i < 10; i++) {
        const t0 = performance.now();
        V.views.fila.render(V.state.dados, V.state, { aba: 'unica' });
        so.push(performance.now() - t0);
      }
      let t = performance.now();
      let x = 0;
      for (let i = 0; i < 1e7; i++) x += i % 7;
      const laco = performance.now() - t + (x < 0 ? 1 : 0);
      return { casos, bases, semCv, so, laco, bytes: view.innerHTML.length };
    }, RODADAS);

    const f = (x) => x.toFixed(2).padStart(7);
    console.log(`console da fila, 200 pedidos, ${RODADAS} rodadas (medianas, com estilo e layout; meta: navegação e tecla < 16 ms)`);
    const nomes = { primeira: 'primeiro desenho', navegacao: 'navegação de volta (memória)', tecla: 'uma tecla do filtro', aba: 'troca de aba', layout: 'troca de layout (quadro)' };
    for (const k of Object.keys(nomes)) {
      const c = mediana(r.casos[k]);
      const b = mediana(r.bases[k]);
      console.log(`  ${nomes[k].padEnd(30)} ${f(c)} ms   innerHTML puro ${f(b)} ms   razão ${(c / b).toFixed(2)}x   p90 ${f(pct(r.casos[k], 0.9))} ms`);
    }
    console.log(`  primeiro desenho, innerHTML puro sem content-visibility ${f(mediana(r.semCv))} ms`);
    console.log(`  só o render() da vista (texto, 200 linhas)          ${f(mediana(r.so))} ms`);
    console.log(`  calibração: laço fixo de 1e7 ${f(r.laco)} ms   (carga da máquina: ${os.loadavg()[0].toFixed(1)})`);
    if (p.erros.length) console.log('erros na página:', p.erros.map(String));
    await p.fechar();
  } finally {
    await h.fechar();
  }
}

main().catch((e) => { console.error(e); process.exit(1); });
