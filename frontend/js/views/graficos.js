/* VelundaGraficos: the dashboard reading's three charts (requests opened per
 * weekday, deadline compliance per week, requests by status), drawn as markup
 * from the design tokens. The home's console face and the dashboard page both
 * draw them; the dashboard passes its differences as options.
 *
 *   meta(painel)                         the compliance target (90 when missing or 0)
 *   minutos(v)                           "38 min", "5,8 h", "—"
 *   semana(painel)                       card "Pedidos na semana"
 *   sla(painel, { titulo, resposta })    card "SLA do mês"; resposta formats the
 *                                        median first reply (default "{m} min")
 *   status(painel, { subtitulo })        card "Pedidos por status"
 *   geometria                            the numbers behind the drawings
 *
 * Every chart is an image with a label; the numbers it shows are also written
 * as text next to it (values, legend), so nothing is only in a drawing. */
(function () {
  'use strict';
  const UI = window.VelundaUI;
  const esc = UI.esc;

  const DONUT_R = 50;
  const CIRC = 2 * Math.PI * DONUT_R;
  const STATUS_DONUT = ['triagem', 'fila', 'atendimento', 'aguardando', 'resolvido'];

  function obj(v) { return v && typeof v === 'object' && !Array.isArray(v) ? v : {}; }
  const lista = UI.lista;
  function contagem(v) {
    const n = typeof v === 'number' ? v : Number(v);
    return isFinite(n) && n > 0 ? n : 0;
  }
  function numeroOuNulo(v) {
    if (v === null || v === undefined || v === '') return null;
    const n = Number(v);
    return isFinite(n) ? n : null;
  }
  function um(v) { return (Math.round(v * 10) / 10).toFixed(1); }
  function dois(v) { return v.toFixed(2); }

  function meta(painel) {
    const m = numeroOuNulo(obj(obj(painel).kpis).metaSla);
    return m === null || m === 0 ? 90 : m;
  }

  function minutos(v) {
    const m = numeroOuNulo(v);
    if (m === null) return '—';
    if (m < 60) return m + ' min';
    return UI.num(m / 60, 1) + ' h';
  }

  // ---------------------------------------------------------------- geometry

  function barras(semana) {
    const dias = lista(semana);
    let escala = 0;
    dias.forEach(function (d) { escala = Math.max(escala, contagem(obj(d).abertos)); });
    if (!escala) escala = 1;
    return {
      escala: escala,
      dias: dias.map(function (d) {
        d = obj(d);
        const n = contagem(d.abertos);
        return { dia: d.dia == null ? '' : String(d.dia), abertos: n, hoje: d.hoje === true, altura: n / escala * 100 };
      }),
    };
  }

  function pontos(serie) {
    const l = lista(serie);
    const n = l.length;
    let ultimo = null;
    const out = [];
    l.forEach(function (s, i) {
      let v = numeroOuNulo(obj(s).pct);
      if (v === null) v = ultimo;
      if (v === null) return;
      ultimo = v;
      out.push({ x: n > 1 ? 4 + i * 292 / (n - 1) : 150, y: 96 - v * 0.74 });
    });
    return out;
  }

  function fatias(statusAtual) {
    const s = obj(statusAtual);
    const contas = STATUS_DONUT.map(function (k) {
      return { status: k, n: contagem(k === 'resolvido' ? s.resolvidosNoPeriodo : s[k]) };
    });
    const total = contas.reduce(function (a, c) { return a + c.n; }, 0);
    let antes = 0;
    contas.forEach(function (c) {
      c.pct = total ? Math.round(c.n / total * 100) : 0;
      c.comprimento = total ? c.n / total * CIRC : 0;
      c.deslocamento = -antes;
      antes += c.comprimento;
    });
    const resolvidos = contas[contas.length - 1].n;
    return { contas: contas, total: total, resolvidosPct: total ? Math.round(resolvidos / total * 100) : 0, circunferencia: CIRC };
  }

  // ---------------------------------------------------------------- cards

  function cartao(cls, titulo, sub, direita, corpo, pe) {
    return '<section class="vl-cartao vl-cartao-grafico ' + cls + '" aria-label="' + esc(titulo) + '">' +
      '<header class="vl-graf-cab"><div class="vl-graf-tits"><h3 class="vl-graf-tit">' + esc(titulo) + '</h3>' +
      '<p class="vl-graf-sub">' + esc(sub) + '</p></div>' + (direita || '') + '</header>' +
      '<div class="vl-cartao-corpo">' + corpo + '</div>' + (pe || '') + '</section>';
  }

  function semana(painel) {
    const p = obj(painel);
    const g = barras(p.semana);
    const total = contagem(p.semanaTotal);
    const colunas = g.dias.map(function (d) {
      return '<div class="vl-barra-col"' + (d.hoje ? ' data-today' : '') + ' title="' + esc(d.dia + ' · ' + d.abertos) + '">' +
        '<span class="vl-barra-val">' + (d.abertos ? d.abertos : '') + '</span>' +
        '<span class="vl-barra-trilho"><span class="vl-barra" style="height:' + +d.altura.toFixed(2) + '%"></span></span>' +
        '<span class="vl-barra-dia">' + esc(d.dia) + '</span></div>';
    }).join('');
    const texto = g.dias.map(function (d) { return d.dia + ': ' + d.abertos; }).join(', ');
    return cartao('vl-graf-semana', 'Pedidos na semana', 'abertos por dia',
      '<p class="vl-graf-total"><b>' + esc(UI.num(total, 0)) + '</b> esta semana</p>',
      '<div class="vl-barras" role="img" aria-label="Pedidos abertos por dia da semana">' + colunas + '</div>' +
      (texto ? '<p class="vl-sr">' + esc(texto) + '</p>' : ''));
  }

  function sla(painel, o) {
    o = o || {};
    const p = obj(painel);
    const k = obj(p.kpis);
    const m = meta(p);
    const pts = pontos(p.slaSerie);
    const cumprido = numeroOuNulo(k.slaCumpridoPct);
    const selo = cumprido === null ? 'sem resolvidos · meta ' + m + '%' : k.slaCumpridoPct + '% · meta ' + m + '%';
    const yMeta = um(96 - m * 0.74);
    let svg = '<svg class="vl-sla-svg" viewBox="0 0 300 104" preserveAspectRatio="none" role="img" aria-label="SLA cumprido nas últimas semanas">' +
      '<line class="vl-sla-grade" x1="4" y1="96" x2="296" y2="96"/>' +
      '<line class="vl-sla-grade vl-sla-grade-meio" x1="4" y1="52" x2="296" y2="52" stroke-dasharray="2 4"/>';
    if (pts.length) {
      const caminho = pts.map(function (q) { return um(q.x) + ',' + um(q.y); });
      svg += '<path class="vl-sla-area" d="M' + um(pts[0].x) + ',96 L' + caminho.join(' L') + ' L' + um(pts[pts.length - 1].x) + ',96 Z"/>';
    }
    svg += '<line class="vl-sla-meta" x1="4" y1="' + yMeta + '" x2="296" y2="' + yMeta + '"/>';
    if (pts.length) {
      const fim = pts[pts.length - 1];
      svg += '<polyline class="vl-sla-linha" points="' + pts.map(function (q) { return um(q.x) + ',' + um(q.y); }).join(' ') + '"/>' +
        '<circle class="vl-sla-ponto" cx="' + um(fim.x) + '" cy="' + um(fim.y) + '" r="2.5"/>';
    }
    svg += '</svg>';
    const resposta = typeof o.resposta === 'function' ? o.resposta(k.primeiraRespostaMedianaMin)
      : (numeroOuNulo(k.primeiraRespostaMedianaMin) === null ? '—' : k.primeiraRespostaMedianaMin + ' min');
    const legenda = '<ul class="vl-graf-legenda">' +
      '<li><span class="vl-leg-traco vl-leg-cumprido" aria-hidden="true"></span>Cumprido <b>' + esc(UI.pct(cumprido)) + '</b></li>' +
      '<li><span class="vl-leg-traco vl-leg-meta" aria-hidden="true"></span>Meta</li>' +
      '<li>1ª resposta ' + esc(resposta) + '</li></ul>';
    return cartao('vl-graf-sla', o.titulo || 'SLA do mês', 'prazo de solução cumprido',
      '<span class="vl-pill vl-graf-selo">' + esc(selo) + '</span>',
      svg + legenda, '<p class="vl-graf-nota">Horas úteis, calendário comercial, pausa em Aguardando solicitante.</p>');
  }

  function status(painel, o) {
    o = o || {};
    const g = fatias(obj(painel).statusAtual);
    const arcos = g.contas.filter(function (c) { return c.n > 0; }).map(function (c) {
      return '<circle class="vl-donut-arco" data-status="' + c.status + '" cx="60" cy="60" r="50" style="stroke:' +
        UI.statusInfo(c.status).color + '" stroke-dasharray="' + dois(c.comprimento) + ' ' + dois(CIRC - c.comprimento) +
        '" stroke-dashoffset="' + dois(c.deslocamento) + '"/>';
    }).join('');
    const resumo = g.contas.map(function (c) { return UI.statusInfo(c.status).l + ' ' + c.n; }).join(', ');
    const legenda = '<ul class="vl-donut-legenda">' + g.contas.map(function (c) {
      const s = UI.statusInfo(c.status);
      return '<li data-status="' + c.status + '"><span class="vl-donut-ponto" aria-hidden="true" style="background:' + s.color + '"></span>' +
        '<span class="vl-donut-rot">' + esc(s.l) + '</span><b class="vl-donut-n">' + c.n + '</b>' +
        '<span class="vl-donut-pct">' + c.pct + '%</span></li>';
    }).join('') + '</ul>';
    const sub = o.subtitulo || g.total + ' pedidos no mês';
    return cartao('vl-graf-status', 'Pedidos por status', sub, '',
      '<div class="vl-donut"><div class="vl-donut-fig">' +
      '<svg class="vl-donut-svg" viewBox="0 0 120 120" role="img" aria-label="' + esc('Pedidos por status: ' + resumo) + '">' +
      '<circle class="vl-donut-trilho" cx="60" cy="60" r="50"/>' + arcos + '</svg>' +
      '<div class="vl-donut-centro" aria-hidden="true"><b>' + g.resolvidosPct + '%</b><span>resolvidos</span></div></div>' +
      legenda + '</div>');
  }

  window.VelundaGraficos = Object.freeze({
    meta: meta,
    minutos: minutos,
    semana: semana,
    sla: sla,
    status: status,
    geometria: Object.freeze({ barras: barras, pontos: pontos, fatias: fatias }),
  });
})();
