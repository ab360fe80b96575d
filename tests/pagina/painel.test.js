'use strict';
// The dashboard against a scripted request service: the period in the top bar
// and the address, the five figures, the charts' differences from the home,
// the readings, compliance by path and by sector, empty and partial data.
const test = require('node:test');
const assert = require('node:assert/strict');
const { usarHarness } = require('./harness');
const { semViolacoesNosTemas } = require('./axe');
const A = require('./core-apoio');
const F = require('./inicio-apoio');

const h = usarHarness();
const ME = A.me(A.PESSOA_A, { papel: 'atendente', papelRotulo: 'Atendente' });
const ROTULOS = { mes: 'no mês', semana: 'na semana', '30d': 'em 30 dias' };

function servico(patch) {
  const s = new A.Servico();
  s.rota('GET /api/painel', (q) => F.painel(Object.assign({ periodo: { chave: q.periodo, rotulo: ROTULOS[q.periodo] } },
    typeof patch === 'function' ? patch(q) : patch)));
  s.rota('GET /api/inicio', () => F.inicioEquipe());
  return s;
}

function abrir(s, hash) {
  return A.abrir(h, { servico: s, authStatus: { logado: true, me: ME }, hash, pagina: { relogio: A.T0 - 60000, viewport: { width: 1280, height: 900 } } });
}

const ler = (p) => p.page.evaluate(() => {
  const t = (sel) => [...document.querySelectorAll(sel)].map((e) => e.textContent.replace(/\s+/g, ' ').trim());
  return {
    periodos: [...document.querySelectorAll('#topbar [data-act="periodo"]')].map((b) => [b.textContent, b.getAttribute('aria-pressed')]),
    grupo: (document.querySelector('#topbar [role="group"]') || {}).ariaLabel || null,
    kpis: [...document.querySelectorAll('#view .vl-pn-kpis .vl-kpi')].map((k) => [
      k.querySelector('.vl-kpi-rot').textContent, k.querySelector('.vl-kpi-valor').textContent, k.querySelector('.vl-kpi-escopo').textContent]),
    graficos: t('#view .vl-graf-tit'),
    resposta: t('#view .vl-graf-legenda li')[2],
    donutSub: t('#view .vl-graf-status .vl-graf-sub')[0],
    leituras: [...document.querySelectorAll('#view .vl-pn-leitura')].map((l) => [l.tagName, l.textContent.trim(),
      l.getAttribute('data-open') || l.getAttribute('data-cam') || null, !!l.querySelector('.ph-arrow-up-right')]),
    caminhos: [...document.querySelectorAll('#view .vl-pn-caminhos .vl-pn-linha')].map((l) => [l.getAttribute('data-cam'),
      l.querySelector('.vl-pn-nome').textContent, l.querySelector('.vl-pn-n').textContent, l.querySelector('.vl-pn-time').textContent,
      l.querySelector('.vl-pn-trilho span').style.width, l.querySelector('.vl-pn-pct').textContent, l.querySelector('.vl-pn-pct').classList.contains('vl-tom-alerta')]),
    setores: [...document.querySelectorAll('#view .vl-pn-setores .vl-pn-linha')].map((l) => [l.querySelector('.vl-pn-nome').textContent,
      l.querySelector('.vl-pn-n').textContent, l.querySelector('.vl-pn-trilho span').style.width, l.querySelector('.vl-pn-pct').textContent,
      l.querySelector('.vl-pn-pct').classList.contains('vl-tom-alerta')]),
    blocos: t('#view .vl-bloco-tit'),
    vazios: t('#view .vl-bloco-vazio'),
    base: t('#view .vl-pn-base')[0],
  };
});

test('dashboard: the period in the top bar and the address, each cached apart', async () => {
  const s = servico();
  const p = await abrir(s, '#/fila');
  const casos = [
    { hash: '#/painel', per: 'mes', sla: 'SLA do mês', abertos: ['Abertos no mês', '42', '9 esta semana'], nova: true },
    { hash: '#/painel?periodo=semana', per: 'semana', sla: 'SLA da semana', abertos: ['Abertos na semana', '42', '42 no mês'], nova: true },
    { hash: '#/painel?periodo=30d', per: '30d', sla: 'SLA em 30 dias', abertos: ['Abertos em 30 dias', '42', '9 esta semana'], nova: true },
    { hash: '#/painel?periodo=ano', per: 'mes', sla: 'SLA do mês', abertos: ['Abertos no mês', '42', '9 esta semana'], nova: false },
    { hash: '#/painel?periodo=semana', per: 'semana', sla: 'SLA da semana', nova: false },
  ];
  for (const c of casos) {
    const antes = s.vistas('GET /api/painel').length;
    await A.irPara(p, c.hash);
    await A.esperar(p, (per) => !!document.querySelector('#view .vl-painel[data-periodo="' + per + '"] .vl-graf-tit'), c.per);
    const r = await ler(p);
    assert.equal(r.grupo, 'Período');
    assert.deepEqual(r.periodos, [['Mês', String(c.per === 'mes')], ['Semana', String(c.per === 'semana')], ['30 dias', String(c.per === '30d')]], c.hash);
    assert.equal(r.graficos[1], c.sla, c.hash);
    assert.equal(r.donutSub, '20 pedidos ' + ROTULOS[c.per], c.hash);
    if (c.abertos) assert.deepEqual(r.kpis[0], c.abertos, c.hash);
    const vistas = s.vistas('GET /api/painel');
    assert.equal(vistas.length, antes + (c.nova ? 1 : 0), c.hash + (c.nova ? '' : ' comes from memory'));
    if (c.nova) assert.equal(vistas[vistas.length - 1], 'GET /api/painel?periodo=' + c.per);
  }
  // choosing a period replaces the address; "Mês" removes the parameter
  const n = await p.page.evaluate(() => history.length);
  await p.page.click('#topbar [data-act="periodo"][data-id="30d"]');
  await A.esperar(p, () => location.hash === '#/painel?periodo=30d');
  await p.page.click('#topbar [data-act="periodo"][data-id="mes"]');
  await A.esperar(p, () => location.hash === '#/painel');
  assert.equal(await p.page.evaluate(() => history.length), n);
  assert.deepEqual(p.erros, []);
  await p.fechar();
});

test('dashboard: the home and the dashboard share the month reading', async () => {
  const s = servico();
  const p = await abrir(s, '#/inicio');
  await A.esperar(p, () => document.querySelectorAll('#view .vl-graf-tit').length === 3);
  await A.irPara(p, '#/painel');
  await A.esperar(p, () => !!document.querySelector('#view .vl-painel .vl-graf-tit'));
  assert.deepEqual(s.vistas('GET /api/painel'), ['GET /api/painel?periodo=mes']);
  await p.fechar();
});

test('dashboard: figures, readings, compliance by path and by sector, as a table', async () => {
  const casos = [
    {
      nome: 'full month, below-target path, falling compliance',
      patch: {},
      kpis: [['Abertos no mês', '42', '9 esta semana'], ['SLA cumprido', '87%', 'meta 90% · ▼ 3 pts'], ['1ª resposta', '38 min', 'mediana, horas úteis'],
        ['Solução', '5,8 h', 'mediana, horas úteis'], ['Sem dono > 1 dia útil', '2', 'meta: nenhum']],
      resposta: '1ª resposta 38 min',
      leituras: [['BUTTON', '2 pedidos com prazo estourado', 'PED-1040', true], ['BUTTON', 'Infra está no limite de WIP', 'infra', true], ['P', 'Sem alvo', null, false]],
      caminhos: [['suporte', 'Suporte', '1 pedido', 'SUP', '100%', '100%', false], ['infra', 'Infra', '8 pedidos', 'INF', '87%', '87%', true]],
      setores: [['Financeiro', '4 pedidos', '75%', '75%', true], ['Compras', '1 pedido', '100%', '100%', false]],
      blocos: ['Leituras', 'SLA por caminho', 'SLA por setor'],
      base: 'Base: eventos_pedido (só inserção). Abaixo de 90%, só o número muda de cor; a barra continua neutra.',
      foto: 'painel-mes',
    },
    {
      nome: 'empty and partial: nulls as "—", no readings section, empty lists, target missing',
      patch: {
        kpis: { abertosNoPeriodo: 0, abertosNoMes: 0, abertosNaSemana: 0, slaCumpridoPct: null, deltaSlaPts: null, primeiraRespostaMedianaMin: null,
          solucaoMedianaHorasUteis: null, semDonoMaisDeUmDiaUtil: 0 },
        insights: [], slaPorCaminho: [], slaPorSetor: [],
      },
      kpis: [['Abertos no mês', '0', '0 esta semana'], ['SLA cumprido', '—', 'meta 90%'], ['1ª resposta', '—', 'mediana, horas úteis'],
        ['Solução', '—', 'mediana, horas úteis'], ['Sem dono > 1 dia útil', '0', 'meta: nenhum']],
      resposta: '1ª resposta —', leituras: [], caminhos: [], setores: [],
      blocos: ['SLA por caminho', 'SLA por setor'],
      vazios: ['Nenhum pedido resolvido nos últimos 30 dias.', 'Nenhum pedido resolvido no mês.'],
    },
    {
      nome: 'target 80, one point up, an hour of first reply, odd compliance values',
      patch: {
        kpis: { abertosNoPeriodo: 5, abertosNoMes: 5, abertosNaSemana: 1, metaSla: 80, slaCumpridoPct: 81, deltaSlaPts: 1,
          primeiraRespostaMedianaMin: 60, solucaoMedianaHorasUteis: 12, semDonoMaisDeUmDiaUtil: 0 },
        slaPorCaminho: [{ slug: 'x', caminho: 'X', cor: 'red', time: '', pedidos: 2, pct: 130 }, { slug: 'y', caminho: 'Y', cor: '#123456', time: 'Y', pedidos: 0, pct: 'nada' }],
        slaPorSetor: [{ setor: 'RH', pedidos: 3, pct: 79 }],
      },
      kpis: [['Abertos no mês', '5', '1 esta semana'], ['SLA cumprido', '81%', 'meta 80% · ▲ 1 pt'], ['1ª resposta', '1 h', 'mediana, horas úteis'],
        ['Solução', '12 h', 'mediana, horas úteis'], ['Sem dono > 1 dia útil', '0', 'meta: nenhum']],
      resposta: '1ª resposta 1 h',
      caminhos: [['x', 'X', '2 pedidos', '', '100%', '130%', false], ['y', 'Y', '0 pedidos', 'Y', '0%', '—', false]],
      setores: [['RH', '3 pedidos', '79%', '79%', true]],
      base: 'Base: eventos_pedido (só inserção). Abaixo de 80%, só o número muda de cor; a barra continua neutra.',
    },
    { nome: 'no change in compliance', patch: { kpis: Object.assign(F.painel().kpis, { deltaSlaPts: 0, primeiraRespostaMedianaMin: 59, solucaoMedianaHorasUteis: 5.84 }) },
      kpis: [['Abertos no mês', '42', '9 esta semana'], ['SLA cumprido', '87%', 'meta 90% · = 0 pts'], ['1ª resposta', '59 min', 'mediana, horas úteis'],
        ['Solução', '5,8 h', 'mediana, horas úteis'], ['Sem dono > 1 dia útil', '2', 'meta: nenhum']] },
  ];
  for (const c of casos) {
    const s = servico(c.patch);
    const p = await abrir(s, '#/painel');
    await A.esperar(p, () => !!document.querySelector('#view .vl-painel .vl-graf-tit'));
    const r = await ler(p);
    for (const k of ['kpis', 'resposta', 'leituras', 'caminhos', 'setores', 'blocos', 'vazios', 'base']) {
      if (c[k] !== undefined) assert.deepEqual(r[k], c[k], c.nome + ': ' + k);
    }
    if (c.foto) {
      // a path row opens the queue console on that path
      await p.page.click('#view .vl-pn-caminhos [data-cam="infra"]');
      await A.esperar(p, () => location.hash === '#/fila?aba=caminho&caminho=infra');
      await A.irPara(p, '#/painel');
      await A.esperar(p, () => !!document.querySelector('#view .vl-painel .vl-graf-tit'));
      await p.page.clock.resume();
      for (const per of ['mes', 'semana', '30d']) {
        await A.irPara(p, per === 'mes' ? '#/painel' : '#/painel?periodo=' + per);
        await A.esperar(p, (x) => !!document.querySelector('#view .vl-painel[data-periodo="' + x + '"] .vl-graf-tit'), per);
        await F.fotos(h, p, 'painel-' + per);
      }
      await semViolacoesNosTemas(p.page, { semCeu: true });
    }
    assert.deepEqual(p.erros, [], c.nome);
    await p.fechar();
  }
});

test('dashboard: a failed reading shows the error screen; the skeleton holds five figures and three charts', async () => {
  const s = new A.Servico();
  let falhar = true;
  let segurar = null;
  s.rota('GET /api/painel', () => (segurar ? segurar.promessa : falhar ? A.falha(500, 'ERRO', 'O painel não respondeu.') : F.painel()));
  const p = await abrir(s, '#/painel');
  await A.esperarTexto(p, '#view .vl-erro-tela', 'O painel não respondeu.');
  segurar = A.adiado();
  await p.page.click('#view [data-recarregar]');
  await A.esperar(p, () => !!document.querySelector('#view .vl-painel[aria-busy="true"]'));
  assert.deepEqual(await p.page.evaluate(() => [document.querySelectorAll('#view .vl-kpi-esq').length, document.querySelectorAll('#view .vl-cartao-esq').length]), [5, 3]);
  falhar = false;
  segurar.resolver({ status: 200, body: { success: true, data: F.painel() } });
  segurar = null;
  await A.esperar(p, () => !!document.querySelector('#view .vl-painel .vl-graf-tit'));
  assert.deepEqual(p.erros, []);
  await p.fechar();
});
