/* Dashboard (route `painel`): the service team's figures for a period chosen
 * in the top bar and kept in the route (`#/painel?periodo=semana`). The charts
 * are the home's; the month reading is the same cached read the home makes. */
(function () {
  'use strict';
  const V = window.Velunda;
  const UI = window.VelundaUI;
  const G = window.VelundaGraficos;
  const esc = UI.esc;

  const PERIODOS = [
    { id: 'mes', l: 'Mês', sla: 'SLA do mês' },
    { id: 'semana', l: 'Semana', sla: 'SLA da semana' },
    { id: '30d', l: '30 dias', sla: 'SLA em 30 dias' },
  ];

  function obj(v) { return v && typeof v === 'object' && !Array.isArray(v) ? v : null; }
  const lista = UI.lista;
  const texto = UI.texto;
  function ic(nome) { return '<i class="ph ' + UI.icone(nome) + '" aria-hidden="true"></i>'; }
  function numero(v) {
    if (v === null || v === undefined || v === '') return null;
    const n = Number(v);
    return isFinite(n) ? n : null;
  }

  function periodo(params) {
    const p = params && params.periodo;
    for (let i = 0; i < PERIODOS.length; i++) if (PERIODOS[i].id === p) return PERIODOS[i];
    return PERIODOS[0];
  }

  function pedidos(n) { return n === 1 ? '1 pedido' : texto(n) + ' pedidos'; }

  // ---------------------------------------------------------------- figures

  function delta(pts) {
    const d = numero(pts);
    if (d === null) return '';
    const seta = d > 0 ? '▲ ' : d < 0 ? '▼ ' : '= ';
    const a = Math.abs(d);
    return ' · ' + seta + a + (a === 1 ? ' pt' : ' pts');
  }

  function figuras(d, per) {
    const k = obj(d.kpis) || {};
    const rotulo = texto(obj(d.periodo) ? d.periodo.rotulo : '');
    const escopo = per.id === 'semana' ? texto(k.abertosNoMes) + ' no mês' : texto(k.abertosNaSemana) + ' esta semana';
    return '<section class="vl-kpis vl-pn-kpis" aria-label="Resumo">' +
      UI.kpi('ph-tray', 'Abertos ' + rotulo, texto(k.abertosNoPeriodo), escopo) +
      UI.kpi('ph-shield-check', 'SLA cumprido', UI.pct(k.slaCumpridoPct), 'meta ' + G.meta(d) + '%' + delta(k.deltaSlaPts)) +
      UI.kpi('ph-timer', '1ª resposta', G.minutos(k.primeiraRespostaMedianaMin), 'mediana, horas úteis') +
      UI.kpi('ph-clock', 'Solução', UI.horasUteis(k.solucaoMedianaHorasUteis), 'mediana, horas úteis') +
      UI.kpi('ph-user', 'Sem dono > 1 dia útil', texto(k.semDonoMaisDeUmDiaUtil), 'meta: nenhum') + '</section>';
  }

  function graficos(d, per) {
    const total = G.geometria.fatias(d.statusAtual).total;
    const rotulo = texto(obj(d.periodo) ? d.periodo.rotulo : '');
    return '<section class="vl-ini-graficos" aria-label="Indicadores">' + G.semana(d) +
      G.sla(d, { titulo: per.sla, resposta: G.minutos }) + G.status(d, { subtitulo: total + ' pedidos ' + rotulo }) + '</section>';
  }

  const TOM = { alerta: 'vl-tom-alerta', ok: 'vl-tom-ok' };

  function leituras(d) {
    const l = lista(d.insights).filter(obj);
    if (!l.length) return '';
    return '<section class="vl-bloco vl-pn-leituras"><header class="vl-bloco-cab"><h2 class="vl-bloco-tit">Leituras</h2>' +
      '<span class="vl-bloco-nota">o que os números dizem</span></header><div class="vl-pn-leituras-lista">' + l.map(function (i) {
      const corpo = '<i class="ph ' + UI.icone(i.icone, 'ph-info') + ' ' + (TOM[i.tom] || 'vl-tom-quieto') + '" aria-hidden="true"></i>' +
        '<span class="vl-pn-leitura-txt">' + esc(i.texto) + '</span>';
      const seta = ic('ph-arrow-up-right');
      if (i.numero) return '<button type="button" class="vl-pn-leitura" data-open="' + esc(i.numero) + '">' + corpo + seta + '</button>';
      if (i.caminho) {
        return '<button type="button" class="vl-pn-leitura" data-go="fila" data-aba="caminho" data-cam="' + esc(i.caminho) + '">' + corpo + seta + '</button>';
      }
      return '<p class="vl-pn-leitura">' + corpo + '</p>';
    }).join('') + '</div></section>';
  }

  function barra(pct, meta) {
    const n = numero(pct);
    const cheio = n === null ? 0 : Math.max(0, Math.min(100, n));
    const abaixo = n !== null && n < meta;
    return '<span class="vl-pn-trilho" aria-hidden="true"><span style="width:' + cheio + '%"></span></span>' +
      '<b class="vl-pn-pct' + (abaixo ? ' vl-tom-alerta' : '') + '">' + esc(UI.pct(pct)) + '</b>';
  }

  function porCaminho(d, meta) {
    const l = lista(d.slaPorCaminho).filter(obj).map(function (c) {
      return '<button type="button" class="vl-pn-linha" data-go="fila" data-aba="caminho" data-cam="' + esc(c.slug) + '">' +
        '<span class="vl-pn-nome">' + UI.camDot(c.cor) + '<span>' + esc(c.caminho) + '</span></span>' +
        '<span class="vl-pn-n">' + esc(pedidos(c.pedidos)) + '</span><span class="vl-pn-time vl-mono">' + esc(c.time) + '</span>' +
        barra(c.pct, meta) + '</button>';
    }).join('');
    return '<section class="vl-bloco vl-pn-caminhos"><header class="vl-bloco-cab"><h2 class="vl-bloco-tit">SLA por caminho</h2>' +
      '<span class="vl-bloco-nota">últimos 30 dias</span></header>' +
      (l ? '<div class="vl-group-card vl-pn-tabela">' + l + '</div>' : '<p class="vl-bloco-vazio">Nenhum pedido resolvido nos últimos 30 dias.</p>') +
      '</section>';
  }

  function porSetor(d, meta) {
    const l = lista(d.slaPorSetor).filter(obj).map(function (s) {
      return '<div class="vl-pn-linha"><span class="vl-pn-nome">' + ic('ph-buildings') + '<span>' + esc(s.setor) + '</span></span>' +
        '<span class="vl-pn-n">' + esc(pedidos(s.pedidos)) + '</span><span class="vl-pn-time"></span>' + barra(s.pct, meta) + '</div>';
    }).join('');
    return '<section class="vl-bloco vl-pn-setores"><header class="vl-bloco-cab"><h2 class="vl-bloco-tit">SLA por setor</h2>' +
      '<span class="vl-bloco-nota">quem pede · pedidos no mês</span></header>' +
      (l ? '<div class="vl-group-card vl-pn-tabela">' + l + '</div>' : '<p class="vl-bloco-vazio">Nenhum pedido resolvido no mês.</p>') +
      '</section>';
  }

  // ---------------------------------------------------------------- view

  function render(dados, state, params) {
    const d = obj(dados) || {};
    const per = periodo(params);
    const meta = G.meta(d);
    return '<div class="vl-page vl-painel" data-periodo="' + per.id + '">' + figuras(d, per) + graficos(d, per) + leituras(d) +
      '<div class="vl-pn-colunas">' + porCaminho(d, meta) + porSetor(d, meta) + '</div>' +
      '<p class="vl-pn-base">Base: eventos_pedido (só inserção). Abaixo de ' + esc(meta) + '%, só o número muda de cor; a barra continua neutra.</p></div>';
  }

  function topo(dados, state) {
    const per = periodo(state && state.rota && state.rota.params);
    return '<i class="ph ph-chart-bar ci-top-icon" aria-hidden="true"></i><h1 class="ci-top-title">Painel</h1><div class="ci-tabs vl-pn-periodos" role="group" aria-label="Período">' +
      PERIODOS.map(function (p) {
        return '<button type="button" class="ci-tab" data-act="periodo" data-id="' + p.id + '" aria-pressed="' + (p.id === per.id) + '">' + esc(p.l) + '</button>';
      }).join('') + '</div>';
  }

  function esqueleto() {
    return UI.esqueleto(UI.esqKpis(5) + '<div class="vl-ini-graficos">' + UI.esqCartao() + UI.esqCartao() + UI.esqCartao() + '</div>', 'vl-painel');
  }

  const view = {
    titulo: 'Painel',
    icone: 'ph-chart-bar',
    carregar: function (params) { return V.ler('/api/painel', { periodo: periodo(params).id }); },
    chaveCache: function (params) { return periodo(params).id; },
    esqueleto: esqueleto,
    render: render,
    topo: topo,
    acoes: {
      periodo: function (ctx) {
        const p = periodo({ periodo: ctx.id });
        V.irParams({ periodo: p.id === 'mes' ? null : p.id });
      },
    },
  };

  if (!V.views.painel) V.views.painel = view;
})();
