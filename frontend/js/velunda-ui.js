// VelundaUI: the request vocabulary, pt-BR formatting in the organisation's
// zone, HTML builders (pure: they return text, every value escaped) and the
// kit's own layers: the toast region and the single modal layer.
(function () {
  'use strict';

  const FUSO = 'America/Bahia';

  const STATUS = {
    aprovacao: { l: 'Em aprovação', me: 'Em aprovação', icon: 'ph-circle-dashed', color: 'var(--status-backlog)', hint: 'gestor do setor' },
    triagem: { l: 'Em triagem', me: 'Em triagem', icon: 'ph-circle-dashed', color: 'var(--status-backlog)', hint: 'o prazo começa' },
    fila: { l: 'Na fila', me: 'Na fila', icon: 'ph-circle', color: 'var(--status-todo)', hint: 'posição visível' },
    atendimento: { l: 'Em atendimento', me: 'Em atendimento', icon: 'ph-circle-half', color: 'var(--status-in-progress)', hint: 'responsável visível' },
    aguardando: { l: 'Aguardando solicitante', me: 'Aguardando você', icon: 'ph-eye', color: 'var(--status-in-review)', hint: 'prazo pausado' },
    resolvido: { l: 'Resolvido', me: 'Resolvido', icon: 'ph-check-circle', color: 'var(--status-done)', hint: 'fecha em 5 dias' },
    encerrado: { l: 'Encerrado', me: 'Encerrado', icon: 'ph-check-circle', color: 'var(--status-done)', hint: 'pode reabrir' },
    cancelado: { l: 'Cancelado', me: 'Cancelado', icon: 'ph-x-circle', color: 'var(--status-canceled)', hint: 'com motivo' }
  };

  const NIVEL = {
    P1: { l: 'Urgente', n: 4, cir: 'Urgente' },
    P2: { l: 'Alta', n: 3, cir: 'Alta' },
    P3: { l: 'Média', n: 2, cir: 'Média' },
    P4: { l: 'Baixa', n: 1, cir: 'Baixa' }
  };

  // The answers to the two weight questions, the one table of their labels:
  // `rotulo` as the requester and the rules read them, `curto` as the priority
  // matrix heads its columns.
  const IMPACTOS = [
    { valor: 'empresa', rotulo: 'Empresa toda', curto: 'Empresa toda' },
    { valor: 'setor', rotulo: 'Um setor', curto: 'Um setor' },
    { valor: 'pessoa', rotulo: 'Uma pessoa', curto: 'Uma pessoa' }
  ];
  const URGENCIAS = [
    { valor: 'parado', rotulo: 'Parado agora', curto: 'Parado agora' },
    { valor: 'contorno', rotulo: 'Atrapalha, tem contorno', curto: 'Tem contorno' },
    { valor: 'esperar', rotulo: 'Pode esperar', curto: 'Pode esperar' }
  ];

  const ATIVOS = ['triagem', 'fila', 'atendimento', 'aguardando'];
  const FINAIS = ['resolvido', 'encerrado', 'cancelado'];

  // What a page reads from an answer it cannot trust the shape of: a list, or
  // text (null and undefined read as empty).
  function lista(v) { return Array.isArray(v) ? v : []; }
  function texto(v) { return v === null || v === undefined ? '' : String(v); }

  // Shortcut hints follow the platform: ⌘ on macOS, Ctrl elsewhere (the
  // key handling takes both everywhere).
  const MAC = /^(Mac|iPhone|iPad|iPod)/.test((typeof navigator !== 'undefined' && navigator.platform) || '');

  function atalho(tecla) { return (MAC ? '⌘' : 'Ctrl+') + tecla; }

  const MSG_FALHA = 'Não deu certo. Tente de novo.';
  const TOAST_MS = 4200;

  // --- text ------------------------------------------------------------------
  function esc(v) {
    if (v === null || v === undefined) return '';
    return String(v)
      .replace(/&/g, '&amp;')
      .replace(/</g, '&lt;')
      .replace(/>/g, '&gt;')
      .replace(/"/g, '&quot;')
      .replace(/'/g, '&#39;');
  }

  function rgba(c, a) {
    const m = typeof c === 'string' && /^#([0-9a-f]{2})([0-9a-f]{2})([0-9a-f]{2})$/i.exec(c);
    if (!m) return c;
    return 'rgba(' + parseInt(m[1], 16) + ',' + parseInt(m[2], 16) + ',' + parseInt(m[3], 16) + ',' + a + ')';
  }

  function cor(c, padrao) {
    if (typeof c === 'string' && (/^#[0-9a-fA-F]{3,8}$/.test(c) || /^var\(--[A-Za-z0-9_-]+\)$/.test(c))) return c;
    return padrao === undefined ? 'var(--ui-quiet)' : padrao;
  }

  // A background for white initials: the colour as given when white text
  // reads on it at 4.5:1, else the same hue darkened until it does. Forms
  // other than #rgb and #rrggbb (design tokens) pass as cor() lets them.
  function fundoIniciais(c, padrao) {
    let v = cor(c, padrao === undefined ? '#5f5f5f' : padrao);
    let m = /^#([0-9a-f])([0-9a-f])([0-9a-f])$/i.exec(v);
    if (m) v = '#' + m[1] + m[1] + m[2] + m[2] + m[3] + m[3];
    m = /^#([0-9a-f]{2})([0-9a-f]{2})([0-9a-f]{2})$/i.exec(v);
    if (!m) return v;
    const rgb = [parseInt(m[1], 16), parseInt(m[2], 16), parseInt(m[3], 16)];
    const lin = function (k) { const x = k / 255; return x <= 0.03928 ? x / 12.92 : Math.pow((x + 0.055) / 1.055, 2.4); };
    const lum = function (q) { return 0.2126 * lin(q[0]) + 0.7152 * lin(q[1]) + 0.0722 * lin(q[2]); };
    if (1.05 / (lum(rgb) + 0.05) >= 4.5) return v;
    for (let f = 0.96; f > 0; f -= 0.04) {
      const q = rgb.map(function (k) { return Math.round(k * f); });
      if (1.05 / (lum(q) + 0.05) >= 4.5) {
        return '#' + q.map(function (k) { return (k < 16 ? '0' : '') + k.toString(16); }).join('');
      }
    }
    return '#000000';
  }

  function icone(nome, padrao) {
    if (typeof nome === 'string' && /^ph-[a-z0-9-]+$/.test(nome)) return nome;
    return padrao === undefined ? 'ph-circle' : padrao;
  }

  // A translucent form of a colour that cor() let through: rgba() for #rrggbb,
  // color-mix() for the short hex and var() forms rgba() cannot take apart.
  function tinta(c, a) {
    const r = rgba(c, a);
    if (r !== c) return r;
    return 'color-mix(in srgb, ' + c + ' ' + Math.round(a * 100) + '%, transparent)';
  }

  function numero(v) {
    if (typeof v === 'number') return isFinite(v) ? v : null;
    if (typeof v === 'string' && v.trim() !== '') {
      const n = Number(v);
      return isFinite(n) ? n : null;
    }
    return null;
  }

  const formatos = {};
  function formatoNum(dec) {
    if (!formatos[dec]) formatos[dec] = new Intl.NumberFormat('pt-BR', { maximumFractionDigits: dec, minimumFractionDigits: 0 });
    return formatos[dec];
  }

  function num(v, dec) {
    const n = numero(v);
    if (n === null) return '—';
    const d = dec === undefined || dec === null ? 1 : Math.max(0, Math.min(20, Math.floor(dec) || 0));
    return formatoNum(d).format(n);
  }

  function pct(v) {
    if (v === null || v === undefined) return '—';
    const n = numero(v);
    if (n === null) return '—';
    return Math.round(n) + '%';
  }

  function horasUteis(h) {
    if (h === null || h === undefined) return '—';
    return num(h) + ' h';
  }

  function idade(minutos, dia) {
    let m = numero(minutos);
    if (m === null || m < 0) m = 0;
    let d = numero(dia);
    if (d === null || d <= 0) d = 600;
    if (m < 60) return 'há ' + Math.round(m) + ' min';
    if (m < d) return 'há ' + num(m / 60) + ' h';
    const dias = m / d;
    return 'há ' + num(dias) + (dias <= 1.05 ? ' dia útil' : ' dias úteis');
  }

  function paraData(v) {
    if (v === null || v === undefined || v === '') return null;
    const d = v instanceof Date ? new Date(v.getTime()) : new Date(v);
    return isNaN(d.getTime()) ? null : d;
  }

  function haQuanto(data, agora) {
    const d = paraData(data);
    if (!d) return '';
    const ref = paraData(agora);
    const diff = (ref ? ref.getTime() : Date.now()) - d.getTime();
    if (diff < 60000) return 'agora';
    const min = Math.round(diff / 60000);
    if (min < 60) return 'há ' + min + ' min';
    const h = Math.floor(min / 60);
    if (h < 24) return 'há ' + h + ' h';
    const dias = Math.floor(h / 24);
    return 'há ' + dias + (dias === 1 ? ' dia' : ' dias');
  }

  const formatosData = {};
  function partes(data, zona, opcoes, chave) {
    const d = paraData(data);
    if (!d) return null;
    const z = zona || FUSO;
    const k = chave + '|' + z;
    if (!formatosData[k]) {
      const o = { timeZone: z };
      for (const p in opcoes) o[p] = opcoes[p];
      formatosData[k] = new Intl.DateTimeFormat('pt-BR', o);
    }
    const r = {};
    formatosData[k].formatToParts(d).forEach(function (x) { r[x.type] = x.value; });
    return r;
  }

  function dataExtenso(data, zona) {
    const p = partes(data, zona, { weekday: 'long', day: 'numeric', month: 'long' }, 'ext');
    if (!p) return '';
    const dia = p.weekday.charAt(0).toUpperCase() + p.weekday.slice(1);
    return dia + ', ' + Number(p.day) + ' de ' + p.month;
  }

  function hora(data, zona) {
    const p = partes(data, zona, { hour: '2-digit', minute: '2-digit', hourCycle: 'h23' }, 'hora');
    if (!p) return '';
    return Number(p.hour) + 'h' + (p.minute === '00' ? '' : p.minute);
  }

  function dataCurta(data, zona) {
    const p = partes(data, zona, { day: '2-digit', month: '2-digit' }, 'curta');
    if (!p) return '';
    return p.day + '/' + p.month;
  }

  function primeiroNome(nome) {
    if (nome === null || nome === undefined) return '';
    const t = String(nome).trim();
    return t ? t.split(/\s+/)[0] : '';
  }

  // --- pieces ------------------------------------------------------------------
  function statusInfo(chave) {
    return Object.prototype.hasOwnProperty.call(STATUS, chave) ? STATUS[chave] : STATUS.triagem;
  }

  function tamanho(v, padrao) {
    if (typeof v === 'number' && isFinite(v) && v > 0) return v + 'px';
    if (typeof v === 'string' && /^(\d+(\.\d+)?(px|rem|em)|var\(--[A-Za-z0-9_-]+\))$/.test(v)) return v;
    return padrao;
  }

  function bars(nivel) {
    const info = Object.prototype.hasOwnProperty.call(NIVEL, nivel) ? NIVEL[nivel] : null;
    if (!info) {
      return '<span class="vl-bars vl-bars-nenhum" role="img" title="Sem prioridade" aria-label="Sem prioridade"><i></i><i></i><i></i></span>';
    }
    const dica = nivel + ' · ' + info.cir;
    const tom = info.n === 4 ? ' vl-bars-urgente' : '';
    let h = '';
    for (let i = 1; i <= 3; i++) h += i <= info.n ? '<i class="on"></i>' : '<i></i>';
    return '<span class="vl-bars' + tom + '" data-nivel="' + esc(nivel) + '" role="img" title="' + esc(dica) +
      '" aria-label="' + esc(dica) + '">' + h + '</span>';
  }

  function statusIcon(chave, tam) {
    const s = statusInfo(chave);
    return '<i class="ph ' + s.icon + ' vl-status-icon" aria-hidden="true" style="color:' + s.color +
      ';font-size:' + tamanho(tam, 'var(--icon-md)') + '"></i>';
  }

  function statusDot(chave, rotulo) {
    const s = statusInfo(chave);
    const dica = (rotulo ? String(rotulo) : s.l) + ' · estado vem do Cirrano';
    return '<span class="ci-icon-btn vl-status-dot" role="img" title="' + esc(dica) + '" aria-label="' + esc(dica) + '">' +
      statusIcon(chave) + '</span>';
  }

  const SEM_RESP = '<svg class="vl-avatar-vazio-ic" width="12.6" height="12.6" viewBox="0 0 14 14" fill="none" ' +
    'stroke="currentColor" stroke-width="1.2" stroke-dasharray="1.6 1.4" stroke-linecap="round" aria-hidden="true">' +
    '<circle cx="7" cy="4.6" r="2.6"/><path d="M2 13c.4-2.8 2.5-4.4 5-4.4s4.6 1.6 5 4.4"/></svg>';

  function avatar(p, tam) {
    const px = typeof tam === 'number' && tam > 0 ? tam : 18;
    const base = 'width:' + px + 'px;height:' + px + 'px;';
    if (!p) {
      return '<span class="vl-avatar vl-avatar-vazio" style="' + base + '" title="Sem responsável" role="img" aria-label="Sem responsável">' +
        SEM_RESP + '</span>';
    }
    const ini = p.iniciais ? String(p.iniciais) : primeiroNome(p.nome).slice(0, 2).toUpperCase();
    const nome = p.nome ? String(p.nome) : '';
    return '<span class="vl-avatar" style="' + base + 'background:' + fundoIniciais(p.cor, '#5f5f5f') + ';font-size:' +
      Math.max(7, Math.round(px * 0.42)) + 'px" title="' + esc(nome) + '" role="img" aria-label="' + esc(nome) + '">' +
      esc(ini) + '</span>';
  }

  function label(nome, c) {
    if (nome === null || nome === undefined || nome === '') return '';
    const k = cor(c, '#8a8a8a');
    return '<span class="vl-label" style="color:' + k + ';background:' + tinta(k, 0.13) + ';border-color:' + tinta(k, 0.28) + '">' +
      esc(nome) + '</span>';
  }

  function camDot(c) {
    return '<span class="vl-cam-dot" aria-hidden="true" style="background:' + cor(c, '#8a8a8a') + '"></span>';
  }

  const TONS = { warning: 1, success: 1, info: 1, danger: 1 };

  function pill(txt, tom, ic) {
    const cls = 'vl-pill' + (TONS[tom] ? ' vl-pill-' + tom : '');
    const i = ic ? '<i class="ph ' + icone(ic) + '" aria-hidden="true"></i>' : '';
    return '<span class="' + cls + '">' + i + esc(txt) + '</span>';
  }

  function slaPill(r) {
    if (!r) return '';
    if (r.estourado === true) return pill('Prazo estourado', 'warning', 'ph-clock');
    const c = numero(r.consumo);
    const txt = r.texto ? String(r.texto) : pct(c === null ? null : c * 100) + ' do prazo';
    return pill(txt, c !== null && c >= 0.75 ? 'warning' : '', 'ph-clock');
  }

  const TONS_SCORE = ['var(--chart-neutral-4)', 'var(--chart-neutral-3)', 'var(--chart-neutral-2)', 'var(--chart-neutral-1)'];

  function scoreBar(codigo, s, max) {
    if (!s) return '';
    const m = numero(max);
    const v = function (x) { const n = numero(x); return n === null || n < 0 ? 0 : n; };
    const segs = [v(s.prioridade), v(s.prazo), v(s.idade)];
    const extra = (numero(s.bonus) || 0) + (numero(s.ajuste) || 0);
    if (extra > 0) segs.push(extra);
    let h = '';
    for (let i = 0; i < segs.length; i++) {
      const w = m && m > 0 ? (segs[i] / m) * 100 : 0;
      h += '<i style="width:' + w.toFixed(1) + '%;background:' + TONS_SCORE[i] + '"></i>';
    }
    const total = numero(s.total);
    return '<button type="button" class="vl-score" data-score="' + esc(codigo) + '" title="Ver detalhamento do score">' +
      '<span class="vl-score-rot">score</span><span class="vl-score-barra" aria-hidden="true">' + h + '</span>' +
      '<span class="vl-score-total">' + (total === null ? '—' : Math.round(total)) + '</span></button>';
  }

  function kpi(ic, rotulo, valor, escopo) {
    return '<div class="vl-kpi"><div class="vl-kpi-top"><i class="ph ' + icone(ic) + '" aria-hidden="true"></i>' +
      '<span class="vl-kpi-rot">' + esc(rotulo) + '</span></div><div class="vl-kpi-valor">' + esc(valor) + '</div>' +
      '<div class="vl-kpi-escopo">' + esc(escopo) + '</div></div>';
  }

  function vazio(msg) {
    return '<div class="vl-vazio"><i class="ph ph-tray" aria-hidden="true"></i><p>' + esc(msg || 'Nada por aqui.') + '</p></div>';
  }

  function groupCard(linhas, msgVazio) {
    if (!linhas) return vazio(msgVazio);
    return '<div class="vl-group-card">' + linhas + '</div>';
  }

  function groupHead(rotulo, n, c, extra) {
    return '<div class="vl-group-head"><span class="vl-group-dot" aria-hidden="true" style="background:' + cor(c) + '"></span>' +
      '<span class="vl-group-rot">' + esc(rotulo) + '</span>' +
      (n === null || n === undefined ? '' : '<span class="vl-group-n">' + esc(n) + '</span>') +
      '<span class="vl-spacer"></span>' + (extra || '') + '</div>';
  }

  function toolbar(abas, atual, n, extra) {
    const b = (abas || []).map(function (a) {
      const on = a.id === atual;
      return '<button type="button" class="ci-tab" data-aba="' + esc(a.id) + '" aria-pressed="' + on + '">' + esc(a.l) + '</button>';
    }).join('');
    return '<div class="vl-toolbar"><div class="ci-tabs" role="group" aria-label="Filtrar">' + b + '</div>' +
      (n === null || n === undefined ? '' : '<span class="vl-toolbar-n">' + esc(n) + '</span>') + (extra || '') + '</div>';
  }

  function carregando() {
    return '<div class="vl-carregando" role="status" aria-busy="true" aria-label="Carregando"><span class="vl-spinner" aria-hidden="true"></span></div>';
  }

  function erroTela(e) {
    const st = e && e.status;
    const msg = e && e.message ? e.message : 'Tente de novo em instantes.';
    if (st === 403 || st === 404) {
      return '<div class="vl-erro-tela" role="alert"><i class="ph ph-lock vl-erro-ic" aria-hidden="true"></i>' +
        '<h2>Nada para ver aqui</h2><p>' + esc(msg) + '</p>' +
        '<button type="button" class="ci-btn" data-go="inicio">Ir para o início</button></div>';
    }
    return '<div class="vl-erro-tela" role="alert"><i class="ph ph-warning vl-erro-ic" aria-hidden="true"></i>' +
      '<h2>Não deu para carregar</h2><p>' + esc(msg) + '</p>' +
      '<button type="button" class="ci-btn ci-btn-primary" data-recarregar>Tentar de novo</button></div>';
  }

  // --- skeletons -----------------------------------------------------------------
  const LARGURAS = ['46%', '38%', '52%', '31%', '44%', '36%', '49%', '41%'];

  function esq(larg, op) {
    op = op || {};
    const w = tamanhoLivre(larg, '60%');
    const h = tamanhoLivre(op.altura, '10px');
    const cls = typeof op.cls === 'string' && /^[A-Za-z0-9_ -]+$/.test(op.cls) ? ' ' + op.cls : '';
    return '<span class="vl-esq' + cls + '" aria-hidden="true" style="width:' + w + ';height:' + h + '"></span>';
  }

  function tamanhoLivre(v, padrao) {
    if (typeof v === 'number' && isFinite(v) && v >= 0) return v + 'px';
    if (typeof v === 'string' && /^\d+(\.\d+)?(px|%|rem|em)$/.test(v)) return v;
    return padrao;
  }

  function esqLinhas(n) {
    let h = '';
    for (let i = 0; i < (n || 0); i++) {
      h += '<div class="vl-esq-linha" aria-hidden="true">' + esq(14, { altura: 14, cls: 'vl-esq-redondo' }) + esq(58) +
        esq(LARGURAS[i % LARGURAS.length]) + '<span class="vl-spacer"></span>' + esq(84) + esq(44) + '</div>';
    }
    return h;
  }

  function esqKpis(n) {
    let h = '';
    for (let i = 0; i < (n || 0); i++) {
      h += '<div class="vl-kpi vl-kpi-esq" aria-hidden="true"><div class="vl-kpi-top">' + esq('62%') + '</div>' +
        '<div class="vl-kpi-valor">' + esq(46, { altura: 22 }) + '</div><div class="vl-kpi-escopo">' + esq('78%') + '</div></div>';
    }
    return '<div class="vl-kpis">' + h + '</div>';
  }

  function esqCartao() {
    return '<div class="vl-cartao vl-cartao-grafico vl-cartao-esq" aria-hidden="true"><div class="vl-cartao-head">' +
      esq('34%', { altura: 12 }) + '</div>' + '<div class="vl-cartao-corpo">' + esq('100%', { altura: 150, cls: 'vl-esq-grafico' }) +
      '</div>' + esq('52%') + '</div>';
  }

  function esqueleto(corpo, cls) {
    const c = typeof cls === 'string' && /^[A-Za-z0-9_ -]+$/.test(cls) ? ' ' + cls : '';
    return '<div class="vl-page' + c + '" aria-busy="true" aria-label="Carregando">' +
      (corpo || groupCard(esqLinhas(6))) + '</div>';
  }

  // --- toast -------------------------------------------------------------------------
  let timerToast = null;

  function toast(msg, ic, codigo) {
    const r = document.getElementById('toastRegion');
    if (!r) return;
    clearTimeout(timerToast);
    r.innerHTML = '<div class="vl-toast"><i class="ph ' + icone(ic, 'ph-check-circle') + ' vl-toast-ic" aria-hidden="true"></i>' +
      '<span class="vl-toast-msg">' + esc(msg) + '</span>' +
      (codigo ? '<button type="button" class="vl-toast-abrir" data-open="' + esc(codigo) + '">Abrir</button>' : '') + '</div>';
    timerToast = setTimeout(function () {
      timerToast = null;
      r.innerHTML = '';
    }, TOAST_MS);
  }

  function toastErro(e) {
    toast(e && e.message ? e.message : MSG_FALHA, 'ph-warning-circle');
  }

  // --- field errors ------------------------------------------------------------------
  // A field's error is a line right under the field, naming what is wrong; the
  // field carries aria-invalid and is described by the line.
  function erroCampo(idCampo, msg) {
    return '<p class="vl-campo-erro" id="' + esc(idCampo) + '-erro" role="alert"><i class="ph ph-warning-circle" aria-hidden="true"></i>' +
      '<span>' + esc(msg) + '</span></p>';
  }

  function descritoPor(campo, id, com) {
    const ids = (campo.getAttribute('aria-describedby') || '').split(/\s+/).filter(function (x) { return x && x !== id; });
    if (com) ids.push(id);
    if (ids.length) campo.setAttribute('aria-describedby', ids.join(' '));
    else campo.removeAttribute('aria-describedby');
  }

  // Puts (or rewrites) the error line after `depois` (the field itself by
  // default) and marks the field; the field needs an id.
  function marcarErro(campo, msg, depois) {
    if (!campo || !campo.id) return null;
    const id = campo.id + '-erro';
    let linha = document.getElementById(id);
    if (!linha) {
      const t = document.createElement('template');
      t.innerHTML = erroCampo(campo.id, msg);
      linha = t.content.firstChild;
      (depois || campo).insertAdjacentElement('afterend', linha);
    } else {
      linha.querySelector('span').textContent = msg;
    }
    campo.setAttribute('aria-invalid', 'true');
    descritoPor(campo, id, true);
    return linha;
  }

  function limparErro(campo) {
    if (!campo || !campo.id) return;
    const linha = document.getElementById(campo.id + '-erro');
    if (linha && linha.parentNode) linha.parentNode.removeChild(linha);
    campo.removeAttribute('aria-invalid');
    descritoPor(campo, campo.id + '-erro', false);
  }

  // The focus goes to the field in error and both it and its error line are
  // brought into the visible part of whatever scrolls around them.
  function mostrarErro(campo) {
    if (!campo) return;
    try { campo.focus({ preventScroll: true }); } catch (e) { /* not focusable */ }
    const linha = campo.id ? document.getElementById(campo.id + '-erro') : null;
    if (linha && linha.scrollIntoView) linha.scrollIntoView({ block: 'nearest' });
    if (campo.scrollIntoView) campo.scrollIntoView({ block: 'nearest' });
  }

  // --- the modal layer -----------------------------------------------------------
  const camada = { tipo: null, aoFechar: null, marca: 0 };

  function elCamada() { return document.getElementById('layer'); }

  function fecharCamada() {
    const el = elCamada();
    const f = camada.aoFechar;
    const tinha = camada.tipo !== null;
    camada.tipo = null;
    camada.aoFechar = null;
    camada.marca++;
    if (el) {
      const dlg = el.querySelector('dialog');
      if (dlg && dlg.open) {
        dlg.__fechandoPelaCamada = true;
        dlg.close();
      }
      el.innerHTML = '';
    }
    if (tinha && typeof f === 'function') {
      try { f(); } catch (e) { console.error('[velunda] fechamento da camada falhou:', e); }
    }
  }

  function ocupar(html, tipo, aoFechar) {
    fecharCamada();
    const el = elCamada();
    if (el) el.innerHTML = html;
    camada.tipo = tipo || 'camada';
    camada.aoFechar = aoFechar || null;
    return camada.marca;
  }

  function abrirCamada(html, tipo, aoFechar) {
    ocupar(html, tipo, aoFechar);
    return elCamada();
  }

  function camadaAberta() { return camada.tipo !== null; }
  function tipoCamada() { return camada.tipo; }

  // --- dialog ------------------------------------------------------------------------
  function dialogo(op) {
    op = op || {};
    const pick = Array.isArray(op.pick) ? op.pick : null;
    // any of the field's options asks for the field, as does campo: true
    const dado = function (v) { return v !== undefined && v !== null && v !== false; };
    const temCampo = !!op.campo || dado(op.label) || dado(op.placeholder) || dado(op.help) || !!op.optional;
    let cur = op.cur === undefined ? null : op.cur;
    const perigo = !!op.danger;

    let h = '<dialog id="actDlg" class="ci-task-create vl-dialog' + (perigo ? ' vl-dialog-danger' : '') +
      '" aria-labelledby="actDlgTit"' + (op.body ? ' aria-describedby="actDlgDesc"' : '') + '>' +
      '<form class="vl-dlg-form" novalidate>' +
      '<header class="vl-dlg-head"><span class="vl-dlg-ic"><i class="ph ' + icone(op.icon, 'ph-question') + '" aria-hidden="true"></i></span>' +
      '<div class="vl-dlg-tits"><h2 id="actDlgTit" class="vl-dlg-tit">' + esc(op.title) + '</h2>' +
      (op.body ? '<p id="actDlgDesc" class="vl-dlg-body">' + esc(op.body) + '</p>' : '') + '</div>' +
      '<button type="button" class="ci-icon-btn vl-dlg-x" data-dlg-close title="Fechar" aria-label="Fechar"><i class="ph ph-x" aria-hidden="true"></i></button></header>';

    let corpo = '';
    if (pick) {
      corpo += '<div class="vl-dlg-pick" role="listbox" aria-labelledby="actDlgTit">' + pick.map(function (p) {
        const id = p[0];
        const sel = id === cur;
        return '<button type="button" role="option" class="vl-dlg-opt" data-dlg-pick="' + esc(id) + '" aria-selected="' + sel + '">' +
          '<span class="vl-dlg-opt-ic">' + (p[3] || '') + '</span>' +
          '<span class="vl-dlg-opt-txt"><span class="vl-dlg-opt-l">' + esc(p[1]) + '</span>' +
          (p[2] ? '<span class="vl-dlg-opt-d">' + esc(p[2]) + '</span>' : '') + '</span>' +
          (sel ? '<i class="ph ph-check vl-dlg-opt-ok" aria-hidden="true"></i>' : '') + '</button>';
      }).join('') + '</div>';
    }
    if (temCampo) {
      corpo += '<div class="vl-dlg-campo">' +
        (op.label ? '<label class="vl-dlg-rot" for="dlg-txt">' + esc(op.label) +
          (op.optional ? ' <span class="vl-dlg-opcional">Opcional</span>' : '') + '</label>' : '') +
        '<textarea id="dlg-txt" class="ci-input vl-dlg-txt"' + (op.placeholder ? ' placeholder="' + esc(op.placeholder) + '"' : '') +
        (op.label ? '' : ' aria-labelledby="actDlgTit"') + (op.help ? ' aria-describedby="dlg-help"' : '') + '></textarea>' +
        (op.help ? '<p id="dlg-help" class="vl-dlg-help">' + esc(op.help) + '</p>' : '') +
        // the field's error line sits under it
        '<p class="vl-dlg-erro" id="dlg-txt-erro" role="alert" hidden></p></div>';
    }
    if (corpo) h += '<div class="vl-dlg-main">' + corpo + '</div>';
    if (!temCampo) h += '<p class="vl-dlg-erro" role="alert" hidden></p>';
    const botao = pick && !temCampo ? '' :
      '<button type="submit" class="ci-btn ' + (perigo ? 'ci-btn-danger' : 'ci-btn-primary') + ' vl-dlg-ok">' +
      (perigo ? '' : '<i class="ph ph-check" aria-hidden="true"></i>') + esc(op.confirm || 'Confirmar') + '</button>';
    h += '<footer class="vl-dlg-foot">' + (op.foot ? '<span class="vl-dlg-nota">' + esc(op.foot) + '</span>' : '') +
      '<span class="vl-spacer"></span><button type="button" class="ci-btn ci-btn-ghost" data-dlg-close>Cancelar</button>' +
      botao + '</footer></form></dialog>';

    const marca = ocupar(h, 'dialogo', op.aoFechar);
    const el = elCamada();
    const dlg = el.querySelector('dialog');
    const form = dlg.querySelector('form');
    const txt = dlg.querySelector('#dlg-txt');
    const linhaErro = dlg.querySelector('.vl-dlg-erro');
    const ok = dlg.querySelector('.vl-dlg-ok');
    let ocupado = false;

    function minha() { return camada.marca === marca; }
    function fechar() { if (minha()) fecharCamada(); }

    // With a text field the error is that field's: under it, marking it,
    // focus on it; otherwise the line below the choices, in view.
    function mostrarErroDlg(m) {
      linhaErro.textContent = m || MSG_FALHA;
      linhaErro.hidden = false;
      if (txt) {
        txt.setAttribute('aria-invalid', 'true');
        descritoPor(txt, 'dlg-txt-erro', true);
        mostrarErro(txt);
      } else if (linhaErro.scrollIntoView) {
        linhaErro.scrollIntoView({ block: 'nearest' });
      }
    }

    function limparErroDlg() {
      linhaErro.hidden = true;
      linhaErro.textContent = '';
      if (txt) {
        txt.removeAttribute('aria-invalid');
        descritoPor(txt, 'dlg-txt-erro', false);
      }
    }

    function marcarOcupado(b) {
      ocupado = b;
      if (b) dlg.setAttribute('aria-busy', 'true');
      else dlg.removeAttribute('aria-busy');
      if (ok) ok.disabled = b;
    }

    function rodar(fn, args) {
      if (ocupado) return;
      limparErroDlg();
      let r;
      try {
        r = fn.apply(null, args);
      } catch (e) {
        mostrarErroDlg(e && e.message);
        return;
      }
      if (r === false) {
        if (txt) txt.focus();
        return;
      }
      if (r && typeof r.then === 'function') {
        marcarOcupado(true);
        r.then(function (v) {
          if (!minha()) return;
          marcarOcupado(false);
          if (v !== false) fechar();
        }, function (e) {
          if (!minha()) return;
          marcarOcupado(false);
          mostrarErroDlg(e && e.message);
        });
        return;
      }
      fechar();
    }

    form.addEventListener('submit', function (ev) {
      ev.preventDefault();
      if (ocupado) return;
      if (typeof op.onOk !== 'function') return fechar();
      rodar(op.onOk, [txt ? txt.value.trim() : '', cur]);
    });

    dlg.addEventListener('click', function (ev) {
      const t = ev.target;
      if (t.closest('[data-dlg-close]')) {
        ev.preventDefault();
        if (!ocupado) fechar();
        return;
      }
      const o = t.closest('[data-dlg-pick]');
      if (!o) return;
      const id = pickId(o.getAttribute('data-dlg-pick'));
      if (pick && !temCampo && typeof op.onPick === 'function') {
        rodar(op.onPick, [id]);
        return;
      }
      cur = id;
      const opts = dlg.querySelectorAll('[data-dlg-pick]');
      for (let i = 0; i < opts.length; i++) opts[i].setAttribute('aria-selected', String(opts[i] === o));
    });

    // Choice ids may be numbers: give back the caller's own value.
    function pickId(s) {
      for (let i = 0; i < pick.length; i++) if (String(pick[i][0]) === s) return pick[i][0];
      return s;
    }

    // mending the text takes the error away
    if (txt) txt.addEventListener('input', function () { if (txt.hasAttribute('aria-invalid')) limparErroDlg(); });

    dlg.addEventListener('keydown', function (ev) {
      if (ev.key === 'Enter' && (ev.metaKey || ev.ctrlKey)) {
        ev.preventDefault();
        form.requestSubmit();
      }
    });

    dlg.addEventListener('cancel', function (ev) {
      ev.preventDefault();
      if (!ocupado) fechar();
    });

    // The platform may still close it on its own (repeated Escape): keep the
    // layer in step, or reopen while a callback runs.
    dlg.addEventListener('close', function () {
      if (dlg.__fechandoPelaCamada || !minha()) return;
      if (ocupado) dlg.showModal();
      else fechar();
    });

    dlg.showModal();
    const foco = txt || dlg.querySelector('[data-dlg-pick][aria-selected="true"]') || dlg.querySelector('[data-dlg-pick]');
    if (foco) foco.focus();

    return { fechar: fechar, elemento: dlg };
  }

  // --- popover -------------------------------------------------------------------------
  function popover(op) {
    op = op || {};
    fecharCamada();
    const larg = typeof op.largura === 'number' && op.largura > 0 ? op.largura : 276;
    const alt = typeof op.altura === 'number' && op.altura > 0 ? op.altura : 220;
    const r = op.ancora && op.ancora.getBoundingClientRect ? op.ancora.getBoundingClientRect() : { left: 8, top: 8, bottom: 8 };
    const vw = window.innerWidth;
    const vh = window.innerHeight;
    const left = Math.max(8, Math.min(r.left, vw - larg - 8));
    let top = r.bottom + 6;
    if (top + alt > vh) top = Math.max(8, r.top - 6 - alt);
    const h = '<div class="vl-pop-scrim" data-pop-scrim></div>' +
      '<div class="vl-pop" role="dialog" aria-label="' + esc(op.rotulo || 'Detalhes') + '" style="left:' + Math.round(left) +
      'px;top:' + Math.round(top) + 'px;width:' + larg + 'px">' + (op.html || '') + '</div>';
    const marca = ocupar(h, 'popover', op.aoFechar);
    const el = elCamada();
    function fechar() { if (camada.marca === marca) fecharCamada(); }
    const scrim = el && el.querySelector('[data-pop-scrim]');
    if (scrim) scrim.addEventListener('click', fechar);
    return { fechar: fechar };
  }

  window.VelundaUI = {
    FUSO: FUSO,
    STATUS: STATUS,
    NIVEL: NIVEL,
    IMPACTOS: IMPACTOS,
    URGENCIAS: URGENCIAS,
    ATIVOS: ATIVOS,
    FINAIS: FINAIS,
    esc: esc,
    lista: lista,
    texto: texto,
    atalho: atalho,
    rgba: rgba,
    cor: cor,
    fundoIniciais: fundoIniciais,
    icone: icone,
    num: num,
    pct: pct,
    horasUteis: horasUteis,
    idade: idade,
    haQuanto: haQuanto,
    dataExtenso: dataExtenso,
    hora: hora,
    dataCurta: dataCurta,
    primeiroNome: primeiroNome,
    bars: bars,
    statusInfo: statusInfo,
    statusDot: statusDot,
    statusIcon: statusIcon,
    avatar: avatar,
    label: label,
    camDot: camDot,
    pill: pill,
    slaPill: slaPill,
    scoreBar: scoreBar,
    kpi: kpi,
    vazio: vazio,
    groupCard: groupCard,
    groupHead: groupHead,
    toolbar: toolbar,
    carregando: carregando,
    erroTela: erroTela,
    esq: esq,
    esqLinhas: esqLinhas,
    esqKpis: esqKpis,
    esqCartao: esqCartao,
    esqueleto: esqueleto,
    toast: toast,
    toastErro: toastErro,
    dialogo: dialogo,
    erroCampo: erroCampo,
    marcarErro: marcarErro,
    limparErro: limparErro,
    mostrarErro: mostrarErro,
    popover: popover,
    abrirCamada: abrirCamada,
    fecharCamada: fecharCamada,
    camadaAberta: camadaAberta,
    tipoCamada: tipoCamada
  };
})();
