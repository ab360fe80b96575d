'use strict';
// The home page against a scripted request service: both faces by the
// service's `visao`, buttons by role, the dashboard reading arriving late,
// failing or empty, the charts' geometry from given numbers, the actions.
const test = require('node:test');
const assert = require('node:assert/strict');
const { usarHarness } = require('./harness');
const { semViolacoesNosTemas } = require('./axe');
const A = require('./core-apoio');
const F = require('./inicio-apoio');

const h = usarHarness();
const TELA = { width: 1280, height: 900 };

const EQUIPE = (papel) => A.me(A.PESSOA_A, { papel, papelRotulo: papel });
const GESTOR = A.me(A.PESSOA_A, { papel: 'solicitante', gestorDe: [{ id: 's1', nome: 'Financeiro' }] });

function servico(inicio, painel) {
  const s = new A.Servico();
  s.rota('GET /api/inicio', () => (typeof inicio === 'function' ? inicio() : inicio));
  s.rota('GET /api/painel', (q) => (typeof painel === 'function' ? painel(q) : painel));
  return s;
}

function abrir(s, me, op) {
  return A.abrir(h, Object.assign({ servico: s, authStatus: { logado: true, me }, hash: '#/inicio', pagina: { relogio: A.T0 - 60000, viewport: TELA } }, op || {}));
}

const comGraficos = (p) => A.esperar(p, () => document.querySelectorAll('#view .vl-graf-tit').length === 3);

const ler = (p) => p.page.evaluate(() => {
  const t = (sel) => [...document.querySelectorAll(sel)].map((e) => e.textContent.replace(/\s+/g, ' ').trim());
  const face = document.querySelector('#view [data-face]');
  return {
    face: face ? face.getAttribute('data-face') : null,
    data: t('#view .vl-ini-data')[0],
    saudacao: t('#view .vl-ini-saudacao')[0],
    chip: t('#view .vl-ini-chip')[0],
    lado: t('#view .vl-ini-lado > *'),
    botoesLado: [...document.querySelectorAll('#view .vl-ini-lado button')].map((b) => [b.textContent.trim(),
      b.getAttribute('data-act') || 'open', b.classList.contains('ci-btn-primary')]),
    atalhos: t('#view .vl-ini-atalhos button'),
    kpis: [...document.querySelectorAll('#view .vl-ini-kpis .vl-kpi')].map((k) => [
      k.querySelector('.vl-kpi-rot').textContent, k.querySelector('.vl-kpi-valor').textContent, k.querySelector('.vl-kpi-escopo').textContent]),
    graficos: t('#view .vl-ini-graficos .vl-graf-tit'),
    placeholders: document.querySelectorAll('#view .vl-ini-graficos .vl-cartao-esq').length,
    leituras: [...document.querySelectorAll('#view .vl-ini-leitura-btn')].map((b) => [b.textContent.trim(),
      b.getAttribute('data-open') || b.getAttribute('data-cam') || (b.disabled ? 'disabled' : '?')]),
    blocos: t('#view .vl-bloco-tit'),
    vazios: t('#view .vl-bloco-vazio'),
  };
});

test('home: the console face by role, the reading fitted in, both themes', async () => {
  const casos = [
    { papel: 'triador', botoes: [['Aceitar', 'aceitar', true], ['Redirecionar', 'redirecionar', false], ['Detalhes', 'open', false]] },
    { papel: 'admin', botoes: [['Aceitar', 'aceitar', true], ['Redirecionar', 'redirecionar', false], ['Detalhes', 'open', false]] },
    { papel: 'atendente', botoes: [['Detalhes', 'open', true]] },
  ];
  for (const c of casos) {
    const s = servico(F.inicioEquipe({ papel: c.papel }), F.painel());
    const p = await abrir(s, EQUIPE(c.papel));
    await comGraficos(p);
    const r = await ler(p);
    assert.deepEqual(r.botoesLado, c.botoes, c.papel);
    assert.equal(r.face, 'equipe');
    assert.equal(r.saudacao, 'Bom dia, Ana');
    assert.equal(r.data, 'Quinta-feira, 8 de outubro');
    assert.equal(r.chip, '3 na triagem · 10 ativos · 2 com prazo estourado');
    assert.deepEqual(r.atalhos, ['Console da fila', 'Abrir Cirrano', 'Painel']);
    assert.deepEqual(r.lado.slice(0, 3), ['Próximo da triagem', 'VPN caiu', 'PED-1050 · Financeiro → Infra · score 72 · há 2 h']);
    assert.deepEqual(r.kpis, [
      ['Ativos', '10', 'triagem, fila, atendimento'], ['Em triagem', '3', 'esperando aceite do time'],
      ['Prazo estourado', '2', 'solução acima do SLA'], ['Sem dono > 1 dia útil', '1', 'meta: nenhum']]);
    assert.deepEqual(r.graficos, ['Pedidos na semana', 'SLA do mês', 'Pedidos por status']);
    assert.deepEqual(r.blocos, ['Topo da fila', 'Feed', 'Aguardando solicitante', 'Carga por caminho']);
    // one month reading, at the address the dashboard reads too
    assert.deepEqual(s.vistas('GET /api/painel'), ['GET /api/painel?periodo=mes']);
    if (c.papel === 'triador') {
      const b = await p.page.evaluate(() => {
        const t = (sel) => [...document.querySelectorAll(sel)].map((e) => e.textContent.replace(/\s+/g, ' ').trim());
        return {
          topo: [...document.querySelectorAll('#view .vl-ini-linha')].map((l) => [l.getAttribute('data-row'),
            l.querySelector('.vl-linha-tit').getAttribute('title'), l.querySelector('.vl-ini-rota').textContent,
            l.querySelector('.vl-score-total').textContent]),
          feed: [...document.querySelectorAll('#view .vl-ini-evento')].map((e) => [e.tagName, e.getAttribute('data-open'),
            e.querySelector('time').getAttribute('datetime'), e.querySelector('.ph').className]),
          aguardando: [...document.querySelectorAll('#view .vl-ini-aguardando .vl-ini-rail-item')].map((b) => [...b.children].map((x) => x.textContent).join(' | ')),
          total: t('#view .vl-ini-total')[0],
          carga: [...document.querySelectorAll('#view .vl-ini-carga')].map((c) => [c.getAttribute('data-cam'),
            c.querySelector('.vl-ini-carga-trilho span').style.width, c.querySelector('.vl-ini-carga-n').textContent,
            c.querySelector('.vl-ini-carga-n').classList.contains('vl-tom-alerta')]),
        };
      });
      assert.deepEqual(b.topo, [['PED-1050', 'VPN caiu', 'Financeiro → Infra', '72'], ['PED-1041', 'Monitor piscando', 'Sem setor → Suporte', '36']]);
      assert.deepEqual(b.feed, [['BUTTON', 'PED-1041', '2026-10-08T14:50:00Z', 'ph ph-chat-circle'], ['DIV', null, '2026-10-08T13:00:00Z', 'ph ph-circle']]);
      // the avatar's initials come first in the last line
      assert.deepEqual(b.aguardando, ['1033 3 h | Acesso ao ERP | BLBruno Lima · aviso por e-mail', '1034 2 dias | Cadeira | Quem pediu · aviso por e-mail']);
      assert.equal(b.total, '10 pedidos ativos em 3 caminhos');
      assert.deepEqual(b.carga, [['suporte', '50%', '3/6', false], ['infra', '100%', '5/4', true], ['dados', '0%', '2/0', false]]);

      await p.page.clock.resume(); // axe and the screenshots wait for animations to end
      await F.fotos(h, p, 'inicio-equipe');
      await semViolacoesNosTemas(p.page, { semCeu: true });
    }
    assert.deepEqual(p.erros, []);
    await p.fechar();
  }
});

test('home: the face follows the service, not the role; unknown addresses show the home', async () => {
  const casos = [
    // a team member whose home the service gives as portal: the reading started is not used
    { nome: 'team member, portal', me: EQUIPE('atendente'), inicio: F.inicioPortal(), face: 'portal', leituras: 1, graficos: 0 },
    // someone outside the team given the console face: the complement reads the month itself
    { nome: 'requester, console', me: A.me(A.PESSOA_A), inicio: F.inicioEquipe({ papel: 'solicitante' }), face: 'equipe', leituras: 1, graficos: 3 },
    { nome: 'requester, portal', me: A.me(A.PESSOA_A), inicio: F.inicioPortal(), face: 'portal', leituras: 0, graficos: 0, hash: '#/naoexiste?x=1' },
  ];
  for (const c of casos) {
    const s = servico(c.inicio, F.painel());
    const p = await abrir(s, c.me, { hash: c.hash || '#/inicio' });
    await A.esperar(p, (f) => !!document.querySelector('#view [data-face="' + f + '"]'), c.face);
    if (c.graficos) await comGraficos(p);
    await A.assentar(p);
    const r = await ler(p);
    assert.equal(r.graficos.length, c.graficos, c.nome);
    assert.equal(s.vistas('GET /api/painel').length, c.leituras, c.nome);
    if (c.hash) assert.equal(await p.page.evaluate(() => location.hash), c.hash, 'the address keeps what was typed');
    assert.deepEqual(p.erros, [], c.nome);
    await p.fechar();
  }
});

// A fresh reading of the home with another dashboard answer, on the same page:
// the write epoch moves so the shared read asks again.
async function relerCom(p, s, painel) {
  s.rota('GET /api/painel', painel);
  await p.page.evaluate(() => { window.Velunda.invalidar({ caminho: '/api/teste' }); return window.Velunda.recarregar({ forcar: true }); });
}

test('home: the reading late, failing or empty; text readings in its place, no message', async () => {
  const adiado = A.adiado();
  const s = servico(F.inicioEquipe(), () => adiado.promessa);
  const p = await abrir(s, EQUIPE('triador'));
  await A.esperar(p, () => !!document.querySelector('#view [data-face="equipe"]'));
  await A.assentar(p);
  assert.equal((await ler(p)).placeholders, 3, 'placeholder cards while the reading travels');
  assert.equal(await p.page.getAttribute('#view .vl-ini-graficos', 'aria-busy'), 'true');
  adiado.resolver({ status: 200, body: { success: true, data: F.painel() } });
  await comGraficos(p);
  const casos = [
    { nome: 'failing', painel: () => A.falha(500, 'ERRO_INTERNO', 'Falhou.') },
    { nome: 'empty', painel: () => null },
    { nome: 'empty object', painel: () => ({}) },
  ];
  for (const c of casos) {
    const antes = s.vistas('GET /api/painel').length;
    await relerCom(p, s, c.painel);
    await A.esperar(p, () => document.querySelectorAll('#view .vl-ini-leitura-btn').length > 0);
    const r = await ler(p);
    assert.equal(s.vistas('GET /api/painel').length, antes + 1, c.nome);
    assert.deepEqual(r.leituras, [['2 pedidos com prazo estourado', 'PED-1040'], ['Infra está no limite de WIP', 'infra'], ['Sem alvo', 'disabled']], c.nome);
    assert.deepEqual([r.placeholders, r.graficos.length], [0, 0], c.nome);
    assert.equal(await A.toast(p), '', c.nome + ': no message');
    // back to charts, so the next case starts from them
    await relerCom(p, s, () => F.painel());
    await comGraficos(p);
  }
  // the reading's entries open what they name
  await relerCom(p, s, () => A.falha(503, 'FORA', 'Fora.'));
  await A.esperar(p, () => document.querySelectorAll('#view .vl-ini-leitura-btn').length === 3);
  await p.page.click('#view .vl-ini-leitura-btn[data-cam="infra"]');
  await A.esperar(p, () => location.hash === '#/fila?aba=caminho&caminho=infra');
  assert.deepEqual(p.erros, []);
  await p.fechar();
});

// The charts drawn from given numbers. Bars: per cent of the largest count;
// SLA: one point per week from the first known value on, y = 96 − pct × 0.74;
// donut: dash length count ÷ total × 2π·50 and offset minus the lengths before.
test('home: the charts\' geometry from given numbers', async () => {
  const C = 2 * Math.PI * 50;
  const d2 = (v) => v.toFixed(2);
  const casos = [
    {
      nome: 'a week with a peak, nulls before and after values, every status',
      painel: F.painel(),
      barras: [['seg', '3', '50%', false], ['ter', '6', '100%', false], ['qua', '', '0%', true], ['qui', '', '0%', false],
        ['sex', '', '0%', false], ['sáb', '', '0%', false], ['dom', '', '0%', false]],
      total: '9 esta semana',
      pontos: '87.4,36.8 129.1,36.8 170.9,22.0 212.6,29.4 254.3,29.4 296.0,31.6',
      area: 'M87.4,96 L87.4,36.8 L129.1,36.8 L170.9,22.0 L212.6,29.4 L254.3,29.4 L296.0,31.6 L296.0,96 Z',
      ponto: ['296.0', '31.6'], meta: '29.4', selo: '87% · meta 90%',
      legenda: ['Cumprido 87%', 'Meta', '1ª resposta 38 min'],
      // triagem 3, fila 5, atendimento 2, resolvidos 10 of 20
      arcos: [['triagem', d2(3 / 20 * C) + ' ' + d2(C - 3 / 20 * C), '0.00'],
        ['fila', d2(5 / 20 * C) + ' ' + d2(C - 5 / 20 * C), d2(-3 / 20 * C)],
        ['atendimento', d2(2 / 20 * C) + ' ' + d2(C - 2 / 20 * C), d2(-8 / 20 * C)],
        ['resolvido', d2(10 / 20 * C) + ' ' + d2(C - 10 / 20 * C), d2(-10 / 20 * C)]],
      centro: '50%', sub: '20 pedidos no mês',
      donutLegenda: [['Em triagem', '3', '15%'], ['Na fila', '5', '25%'], ['Em atendimento', '2', '10%'],
        ['Aguardando solicitante', '0', '0%'], ['Resolvido', '10', '50%']],
    },
    {
      nome: 'a week of zeros, one week of compliance, nothing resolved, target missing',
      painel: F.painel({
        kpis: { slaCumpridoPct: null, primeiraRespostaMedianaMin: null },
        semana: ['seg', 'ter'].map((dia) => ({ dia, abertos: 0, hoje: dia === 'ter' })),
        semanaTotal: 0,
        slaSerie: [{ pct: 50 }],
        statusAtual: {},
      }),
      barras: [['seg', '', '0%', false], ['ter', '', '0%', true]],
      total: '0 esta semana',
      pontos: '150.0,59.0', area: 'M150.0,96 L150.0,59.0 L150.0,96 Z', ponto: ['150.0', '59.0'], meta: '29.4',
      selo: 'sem resolvidos · meta 90%', legenda: ['Cumprido —', 'Meta', '1ª resposta —'],
      arcos: [], centro: '0%', sub: '0 pedidos no mês',
      donutLegenda: [['Em triagem', '0', '0%'], ['Na fila', '0', '0%'], ['Em atendimento', '0', '0%'],
        ['Aguardando solicitante', '0', '0%'], ['Resolvido', '0', '0%']],
    },
    {
      nome: 'no compliance value at all, target 80, one status only',
      painel: F.painel({
        kpis: { metaSla: 80, slaCumpridoPct: 100, primeiraRespostaMedianaMin: 120 },
        slaSerie: [{ pct: null }, { pct: null }],
        statusAtual: { aguardando: 4 },
      }),
      pontos: null, area: null, ponto: null, meta: '36.8', selo: '100% · meta 80%',
      legenda: ['Cumprido 100%', 'Meta', '1ª resposta 120 min'],
      arcos: [['aguardando', d2(C) + ' 0.00', '0.00']], centro: '0%', sub: '4 pedidos no mês',
    },
  ];
  const s = servico(F.inicioEquipe(), casos[0].painel);
  const p = await abrir(s, EQUIPE('triador'));
  for (const c of casos) {
    if (c !== casos[0]) {
      await relerCom(p, s, () => c.painel);
      await A.esperar(p, (sub) => (document.querySelector('#view .vl-graf-status .vl-graf-sub') || {}).textContent === sub, c.sub);
    }
    await comGraficos(p);
    const r = await p.page.evaluate(() => {
      const q = (sel) => document.querySelector('#view ' + sel);
      const t = (sel) => [...document.querySelectorAll('#view ' + sel)].map((e) => e.textContent.replace(/\s+/g, ' ').trim());
      const poly = q('.vl-sla-linha');
      const dot = q('.vl-sla-ponto');
      const area = q('.vl-sla-area');
      return {
        barras: [...document.querySelectorAll('#view .vl-barra-col')].map((b) => [b.querySelector('.vl-barra-dia').textContent,
          b.querySelector('.vl-barra-val').textContent, b.querySelector('.vl-barra').style.height, b.hasAttribute('data-today')]),
        total: t('.vl-graf-total')[0],
        pontos: poly ? poly.getAttribute('points') : null,
        area: area ? area.getAttribute('d') : null,
        ponto: dot ? [dot.getAttribute('cx'), dot.getAttribute('cy')] : null,
        meta: q('.vl-sla-meta').getAttribute('y1'),
        selo: t('.vl-graf-selo')[0],
        legenda: t('.vl-graf-legenda li'),
        arcos: [...document.querySelectorAll('#view .vl-donut-arco')].map((a) => [a.getAttribute('data-status'),
          a.getAttribute('stroke-dasharray'), a.getAttribute('stroke-dashoffset')]),
        centro: q('.vl-donut-centro b').textContent,
        sub: t('.vl-graf-status .vl-graf-sub')[0],
        donutLegenda: [...document.querySelectorAll('#view .vl-donut-legenda li')].map((l) => [...l.children].slice(1).map((x) => x.textContent)),
        rotulos: [...document.querySelectorAll('#view .vl-ini-graficos [role="img"]')].map((e) => e.getAttribute('aria-label')),
      };
    });
    for (const k of ['barras', 'total', 'pontos', 'area', 'ponto', 'meta', 'selo', 'legenda', 'arcos', 'centro', 'sub', 'donutLegenda']) {
      if (c[k] !== undefined) assert.deepEqual(r[k], c[k], c.nome + ': ' + k);
    }
    // every chart is an image with a text alternative
    assert.equal(r.rotulos.length, 3, c.nome);
    assert.ok(r.rotulos.every((x) => x && x.length > 10), c.nome);
  }
  assert.deepEqual(p.erros, []);
  await p.fechar();
});

test('home: the portal face, its side panel by what waits, its figures and empty lists', async () => {
  const casos = [
    { nome: 'approval, manager with 3 approvals', me: GESTOR, aprovacoes: 3, inicio: F.inicioPortal(),
      botoes: [['Aprovar', 'aprovar', true], ['Negar', 'negar', false], ['Detalhes', 'open', false]],
      atalhos: ['Novo pedido', 'Meus pedidos', 'Aprovações · 3'], chip: '2º na fila · Suporte · há 3 h',
      kpi1: ['Abertos', '2', 'em andamento na Tecnologia'], resolvidos: '1 confirmado por você', foto: true },
    { nome: 'confirm, sector scope, no approvals waiting', me: GESTOR, aprovacoes: 0,
      inicio: F.inicioPortal({ precisaDeVoce: { tipo: 'confirmar', numero: 'PED-1021', titulo: 'Troca de senha', texto: 'foi resolvido', meta: 'confirme ou reabra' },
        kpis: { escopo: 'setor', abertos: 7, naFila: 0, resolvidosNoMes: 0, confirmadosPorMim: 0, tempoMedioSolucaoHorasUteis: null },
        chip: { numero: 'PED-1021', icone: 'ph-eye', posicao: null, statusRotulo: 'Aguardando você', caminho: 'Acessos', detalhe: 'há 1 h' } }),
      botoes: [['Resolvido, obrigado', 'confirmar', true], ['Ainda não', 'reabrir', false]],
      atalhos: ['Novo pedido', 'Meus pedidos', 'Aprovações'], chip: 'Aguardando você · Acessos · há 1 h',
      kpi1: ['Abertos no setor', '7', 'todo o Financeiro · você vê tudo'], resolvidos: '0 confirmados por você', tempo: '—' },
    { nome: 'answer, requester, nothing anywhere', me: A.me(A.PESSOA_A), aprovacoes: 5,
      inicio: F.inicioPortal({ chip: null, precisaDeVoce: { tipo: 'responder', numero: 'PED-1022', titulo: 'Impressora', texto: 'o time precisa de você', meta: 'prazo pausado' },
        espaco: {}, meusAbertos: [], catalogo: [], avisos: [] }),
      botoes: [['Responder', 'open', true]], atalhos: ['Novo pedido', 'Meus pedidos'], chip: undefined,
      kpi1: ['Abertos', '2', 'em andamento na Tecnologia'],
      vazios: ['Você não tem pedidos abertos.', 'Nenhum tipo de pedido aberto para você neste espaço.', 'Nenhum aviso por enquanto.'] },
    { nome: 'nothing pending', me: A.me(A.PESSOA_A), aprovacoes: 0, inicio: F.inicioPortal({ precisaDeVoce: null }), botoes: [],
      lado: ['Precisa de você', 'Nada pendente', 'Quando um pedido for resolvido ou precisar de resposta, aparece aqui.'] },
  ];
  // one page per person; each case swaps the service's answers and reloads
  let s = null;
  let p = null;
  for (const c of casos) {
    if (!p || p.me !== c.me) {
      if (p) await p.fechar();
      s = servico(c.inicio, F.painel());
      s.rota('GET /api/nav/contadores', () => ({ meus: 2, aprovacoes: c.aprovacoes, notificacoesNaoLidas: 0 }));
      p = await abrir(s, c.me);
      p.me = c.me;
    } else {
      s.rota('GET /api/inicio', () => c.inicio);
      s.rota('GET /api/nav/contadores', () => ({ meus: 2, aprovacoes: c.aprovacoes, notificacoesNaoLidas: 0 }));
      await p.page.evaluate(() => window.Velunda.recarregar({ forcar: true }));
    }
    await A.esperar(p, (x) => {
      const st = window.Velunda.state;
      return !!document.querySelector('#view [data-face="portal"]') && !!st.contadores && st.contadores.aprovacoes === x.aprovacoes &&
        !!st.dados && JSON.stringify(st.dados.inicio) === JSON.stringify(x.inicio);
    }, { aprovacoes: c.aprovacoes, inicio: c.inicio });
    const r = await ler(p);
    assert.deepEqual(r.botoesLado, c.botoes, c.nome);
    if (c.atalhos) assert.deepEqual(r.atalhos, c.atalhos, c.nome);
    if ('chip' in c) assert.equal(r.chip, c.chip, c.nome);
    if (c.kpi1) assert.deepEqual(r.kpis[0], c.kpi1, c.nome);
    if (c.resolvidos) assert.equal(r.kpis[2][2], c.resolvidos, c.nome);
    if (c.tempo) assert.equal(r.kpis[3][1], c.tempo, c.nome);
    if (c.lado) assert.deepEqual(r.lado, c.lado, c.nome);
    if (c.vazios) assert.deepEqual(r.vazios, c.vazios, c.nome);
    assert.deepEqual(r.blocos, ['Meus pedidos abertos', 'Abrir um pedido', 'Avisos'], c.nome);
    if (c.foto) {
      const linhas = await p.page.evaluate(() => ({
        meus: [...document.querySelectorAll('#view .vl-ini-meus .vl-linha')].map((l) => [l.getAttribute('data-row'),
          l.querySelector('.vl-linha-cam').textContent, l.querySelector('.vl-linha-info').textContent, l.querySelector('.vl-linha-idade').textContent]),
        tipos: [...document.querySelectorAll('#view .vl-ini-tipo')].map((b) => [b.getAttribute('data-tipo'), b.querySelector('.vl-ini-tipo-ic .ph').className,
          (b.querySelector('.vl-pill') || {}).textContent || null]),
        avisos: [...document.querySelectorAll('#view .vl-ini-avisos .vl-ini-rail-cab')].map((x) => x.textContent),
      }));
      assert.deepEqual(linhas.meus, [['PED-1020', 'Suporte', '2º na fila', 'há 3 h'], ['PED-1021', 'Acessos', 'com Diego', 'há 1 dia útil']]);
      assert.deepEqual(linhas.tipos, [['acesso', 'ph ph-key', 'aprovação'], ['duvida', 'ph ph-file-text', null]]);
      assert.deepEqual(linhas.avisos, ['1021 5 min']);
      // the approvals count follows the menu counter without a new load
      const antes = s.vistas('GET /api/inicio').length;
      await p.page.evaluate(() => window.Velunda.aplicarContadores({ meus: 2, aprovacoes: 0, notificacoesNaoLidas: 0 }));
      await A.esperar(p, () => [...document.querySelectorAll('#view .vl-ini-atalhos button')].pop().textContent === 'Aprovações');
      assert.equal(s.vistas('GET /api/inicio').length, antes);
      await p.page.clock.resume();
      await F.fotos(h, p, 'inicio-portal');
      await semViolacoesNosTemas(p.page, { semCeu: true });
    }
    assert.deepEqual(s.vistas('GET /api/painel'), [], 'no reading for the portal');
    assert.deepEqual(p.erros, [], c.nome);
  }
  await p.fechar();
});

test('home: the skeleton by role, and a home seeded at sign-in opens without a request', async () => {
  for (const [me, lugares] of [[EQUIPE('atendente'), 3], [A.me(A.PESSOA_A), 0]]) {
    const s = servico(() => new Promise(() => {}), () => new Promise(() => {}));
    const p = await abrir(s, me);
    await A.esperar(p, () => !!document.querySelector('#view .vl-page[aria-busy="true"]'));
    const r = await p.page.evaluate(() => ({
      rotulo: document.querySelector('#view .vl-page').getAttribute('aria-label'),
      graficos: document.querySelectorAll('#view .vl-cartao-esq').length,
      kpis: document.querySelectorAll('#view .vl-kpi-esq').length,
      linhas: document.querySelectorAll('#view .vl-esq-linha').length,
    }));
    assert.deepEqual(r, { rotulo: 'Carregando', graficos: lugares, kpis: 4, linhas: 8 });
    await p.fechar();
  }
  // GET /api/me brought the home and the reading along
  const casos = [
    { nome: 'console with reading', me: Object.assign(EQUIPE('triador'), { inicio: F.inicioEquipe(), painel: F.painel() }), graficos: 3, leituras: 0 },
    { nome: 'console without reading', me: Object.assign(EQUIPE('triador'), { inicio: F.inicioEquipe() }), graficos: 3, leituras: 1 },
    { nome: 'portal', me: Object.assign(A.me(A.PESSOA_A), { inicio: F.inicioPortal() }), graficos: 0, leituras: 0 },
  ];
  for (const c of casos) {
    const s = servico(F.inicioEquipe(), F.painel());
    const p = await abrir(s, c.me);
    await A.esperar(p, () => !!document.querySelector('#view [data-face]'));
    if (c.graficos) await comGraficos(p);
    await A.assentar(p);
    assert.equal(s.vistas('GET /api/inicio').length, 0, c.nome);
    assert.equal(s.vistas('GET /api/painel').length, c.leituras, c.nome);
    await p.fechar();
  }
});

test('home: accept, redirect, score, approve, deny, confirm and reopen', async () => {
  const s = servico(F.inicioEquipe(), F.painel());
  const posts = [];
  const ok = (pedido) => (q, args) => { posts.push([args.path, args.body]); return { pedido }; };
  s.rota('POST /api/pedidos/PED-1050/triagem/aceitar', ok({ numero: 'PED-1050', caminho: { slug: 'infra' } }));
  s.rota('POST /api/pedidos/PED-1050/triagem/redirecionar', ok({ numero: 'PED-1050' }));
  const p = await abrir(s, EQUIPE('triador'));
  await comGraficos(p);
  // accept: the toast names the team of the path the answer gives
  await p.page.click('#view [data-act="aceitar"]');
  await A.esperarTexto(p, '#toastRegion', 'PED-1050 aceito');
  assert.equal(await A.toast(p), 'PED-1050 aceito · task movida para o Backlog do time INFAbrir');
  // redirect: options from the path load, the next-in-triage's path marked; the current one writes nothing
  await p.page.click('#view [data-act="redirecionar"]');
  await A.esperar(p, () => !!document.querySelector('#layer [data-dlg-pick]'));
  const opcoes = await p.page.evaluate(() => [...document.querySelectorAll('#layer [data-dlg-pick]')].map((o) => [o.getAttribute('data-dlg-pick'),
    o.querySelector('.vl-dlg-opt-l').textContent, o.querySelector('.vl-dlg-opt-d').textContent, o.getAttribute('aria-selected')]));
  assert.deepEqual(opcoes, [['suporte', 'Suporte', 'time SUP · WIP 3/6', 'false'], ['infra', 'Infraestrutura e redes corporativas', 'time INF · WIP 5/4', 'true'],
    ['dados', 'Dados', 'time DAD · WIP 2/0', 'false']]);
  assert.equal(await p.page.textContent('#layer .vl-dlg-body'), 'Troca o caminho e move a task de time no Cirrano. Quem pediu é avisado.');
  await p.page.click('#layer [data-dlg-pick="infra"]');
  await A.esperar(p, () => !document.querySelector('#layer dialog'));
  assert.equal(posts.length, 1, 'picking the current path writes nothing');
  await p.page.click('#view [data-act="redirecionar"]');
  await p.page.click('#layer [data-dlg-pick="suporte"]');
  await A.esperarTexto(p, '#toastRegion', 'PED-1050 → Suporte');
  assert.equal(await A.toast(p), 'PED-1050 → Suporte · task movida para o time SUPAbrir');
  assert.deepEqual(posts, [['/api/pedidos/PED-1050/triagem/aceitar', {}], ['/api/pedidos/PED-1050/triagem/redirecionar', { caminho: 'suporte' }]]);
  // score: built from the top-of-queue item, no read
  await p.page.click('#view .vl-ini-linha[data-row="PED-1041"] [data-score]');
  await A.esperar(p, () => !!document.querySelector('#layer .vl-pop'));
  const pop = await p.page.evaluate(() => [...document.querySelectorAll('#layer .vl-pop dl > div')].map((d) => d.textContent));
  assert.deepEqual(pop, ['PrioridadeP3 · Média20', 'Prazosem prazo correndo10', 'Idadeaberto há 1 dia útil6', 'Bônussem mesclagem · ajuste -2-2', 'Total36']);
  assert.equal(s.vistas(/score/).length, 0);
  await p.page.keyboard.press('Escape');
  await p.page.evaluate(() => window.VelundaUI.fecharCamada());
  // a failing write: the error toast
  s.rota('POST /api/pedidos/PED-1050/triagem/aceitar', () => A.falha(409, 'CONFLITO', 'Outra pessoa já aceitou.'));
  await p.page.click('#view [data-act="aceitar"]');
  await A.esperarTexto(p, '#toastRegion', 'Outra pessoa já aceitou.');
  await p.fechar();

  // the portal's decisions
  const sp = servico(F.inicioPortal(), F.painel());
  const feitos = [];
  for (const a of ['aprovacao', 'confirmar', 'reabrir']) {
    for (const n of ['PED-1030', 'PED-1021']) sp.rota(`POST /api/pedidos/${n}/${a}`, (q, args) => { feitos.push([args.path, args.body]); return {}; });
  }
  const pp = await abrir(sp, GESTOR);
  await A.esperar(pp, () => !!document.querySelector('#view [data-act="aprovar"]'));
  await pp.page.click('#view [data-act="aprovar"]');
  await A.esperarTexto(pp, '#toastRegion', 'aprovado');
  assert.equal(await A.toast(pp), 'PED-1030 aprovado · criando a task no Cirrano…Abrir');
  await pp.page.click('#view [data-act="negar"]');
  await A.esperar(pp, () => !!document.querySelector('#layer .vl-dlg-body'));
  assert.equal(await pp.page.textContent('#layer .vl-dlg-body'), 'O pedido é cancelado e quem pediu recebe o motivo por e-mail. Dá para abrir de novo depois.');
  await pp.page.evaluate(() => window.VelundaUI.fecharCamada());
  sp.rota('GET /api/inicio', () => F.inicioPortal({ precisaDeVoce: { tipo: 'confirmar', numero: 'PED-1021', titulo: 'Troca de senha', texto: 'foi resolvido', meta: '' } }));
  await pp.page.evaluate(() => window.Velunda.recarregar({ forcar: true }));
  await A.esperar(pp, () => !!document.querySelector('#view [data-act="confirmar"]'));
  await pp.page.click('#view [data-act="confirmar"]');
  await A.esperarTexto(pp, '#toastRegion', 'PED-1021 encerrado. Obrigado por confirmar.');
  await pp.page.click('#view [data-act="reabrir"]');
  await A.esperarTexto(pp, '#toastRegion', 'PED-1021 reaberto · voltou para a triagem');
  assert.deepEqual(feitos, [['/api/pedidos/PED-1030/aprovacao', { decisao: 'aprovar' }], ['/api/pedidos/PED-1021/confirmar', {}], ['/api/pedidos/PED-1021/reabrir', {}]]);
  assert.deepEqual(pp.erros, []);
  await pp.fechar();
});
