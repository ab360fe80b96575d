// "SLA", "Prioridade" and "Score": how the service measures time (the business
// calendar, pauses, the deadline of each level, typed in hours and kept in
// business minutes) and orders the queue (the impact × urgency matrix, the
// score's weights and constants).
(function () {
  'use strict';

  const C = window.VelundaConfig;
  const UI = window.VelundaUI;
  const V = window.Velunda;
  if (!C || !C.secoes) return;
  const esc = UI.esc;

  const NIVEIS = [['P1', 'Urgente'], ['P2', 'Alta'], ['P3', 'Média'], ['P4', 'Baixa']];
  const REGIOES = { BR: 'nacionais', 'BR-BA': 'da Bahia', 'BR-BA-SSA': 'de Salvador', 'BR-FACULTATIVOS': 'pontos facultativos' };
  // The matrix heads its columns with the short labels.
  const IMPACTOS = UI.IMPACTOS.map((o) => [o.valor, o.curto]);
  const URGENCIAS = UI.URGENCIAS.map((o) => [o.valor, o.curto]);
  const MODOS = [['comercial', 'Seg–sex'], ['estendido', 'Seg–sáb'], ['24x7', '24 × 7']];
  const DIAS_24X7 = [1, 2, 3, 4, 5, 6, 7];

  function secao(data, key) {
    const c = data && data.config && data.config.config;
    const s = c && c[key];
    return s && typeof s === 'object' ? s : {};
  }

  function calendario(data) {
    const c = data && data.config && data.config.calendario;
    return c && typeof c === 'object' ? c : C.CALENDARIO_PADRAO;
  }

  // `24x7`, `comercial`, `estendido`, or null when no button fits.
  function modoCalendario(cal) {
    const dias = (cal && Array.isArray(cal.diasSemana) ? cal.diasSemana : []).map(Number).sort((a, b) => a - b).join(',');
    if (dias === '1,2,3,4,5,6,7') return cal.inicio === '00:00' && cal.fim === '23:59' ? '24x7' : null;
    if (dias === '1,2,3,4,5') return 'comercial';
    if (dias === '1,2,3,4,5,6') return 'estendido';
    return null;
  }

  // The holiday row's help: what is discounted, or what turning it on gives.
  function textoFeriados(regioes) {
    const lista = Array.isArray(regioes) && regioes.length ? regioes : C.CALENDARIO_PADRAO.feriadosRegioes;
    const palavras = lista.map((r) => (Object.prototype.hasOwnProperty.call(REGIOES, r) ? REGIOES[r] : String(r)));
    let t = palavras.join(', ');
    const i = t.lastIndexOf(', ');
    if (i >= 0) t = t.slice(0, i) + ' e ' + t.slice(i + 2);
    return t.charAt(0).toUpperCase() + t.slice(1) + '.';
  }

  // Business minutes shown as hours, rounded to hundredths, with the decimal
  // comma people type (90 → "1,5", 100 → "1,67").
  function horas(min) {
    const n = Number(min);
    if (min == null || min === '' || !isFinite(n)) return '';
    return String(Math.round((n / 60) * 100) / 100).replace('.', ',');
  }

  function formula(score) {
    const s = score || {};
    const peso = (k) => UI.num(s[k] == null ? 1 : s[k]);
    return 'score = prioridade × ' + peso('pesoPrioridade') + ' + prazo × ' + peso('pesoPrazo') +
      ' + idade × ' + peso('pesoIdade') + ' + bônus';
  }

  // ------------------------------------------------------------ SLA

  function botoesModo(cal) {
    const atual = modoCalendario(cal);
    return '<div class="ci-settings-segmented" role="radiogroup" aria-label="Calendário">' + MODOS.map((m) =>
      '<button type="button" role="radio" aria-checked="' + (m[0] === atual ? 'true' : 'false') + '" data-act="cal-modo" data-v="' +
      esc(m[0]) + '">' + esc(m[1]) + '</button>').join('') + '</div>';
  }

  function interruptorFeriados(on) {
    return '<button type="button" class="ci-account-switch" role="switch" aria-checked="' + (on ? 'true' : 'false') + '"' +
      ' aria-label="Feriados" data-act="cal-feriados"><span class="ci-account-switch-thumb" aria-hidden="true"></span></button>';
  }

  function tabelaNiveis(sla) {
    const niveis = sla.niveis && typeof sla.niveis === 'object' ? sla.niveis : {};
    const linhas = NIVEIS.map(([n, nome]) => {
      const x = niveis[n] || {};
      const base = 'cfg.sla.niveis.' + n + '.';
      return '<tr><th scope="row"><span class="vl-cfg-nivel">' + UI.bars(n) + '<span>' + esc(n + ' · ' + nome) + '</span></span></th>' +
        '<td>' + C.input(base + 'primeiraRespostaMin', horas(x.primeiraRespostaMin),
          { cls: 'is-tiny', conv: 'horas', step: 0.5, min: 0.25, aria: '1ª resposta ' + n, style: '' }) + '</td>' +
        '<td>' + C.input(base + 'resolucaoMin', horas(x.resolucaoMin),
          { cls: 'is-tiny', conv: 'horas', step: 1, min: 1, aria: 'Solução ' + n, style: '' }) + '</td>' +
        '<td>' + C.input(base + 'base', x.base, { type: 'number', cls: 'is-tiny', conv: 'num', step: 5, min: 0, max: 1000, aria: 'Base ' + n }) + '</td>' +
        '<td><span class="vl-cfg-quieto">' + esc(nome) + '</span></td></tr>';
    }).join('');
    return '<div class="vl-cfg-tabela"><table class="vl-cfg-matriz vl-cfg-niveis"><thead><tr>' +
      ['Nível', '1ª resposta', 'Solução', 'Base do score', 'No Cirrano'].map((h) => '<th scope="col">' + esc(h) + '</th>').join('') +
      '</tr></thead><tbody>' + linhas + '</tbody></table></div>' +
      '<p class="ci-account-help vl-cfg-nota">Em horas úteis. Mudar aqui recalcula o score dos pedidos abertos na próxima passada (1 min).</p>';
  }

  C.secoes.sla = {
    render(data) {
      const cal = calendario(data);
      const sla = secao(data, 'sla');
      const pausa = sla.pausa || {};
      const diaInteiro = cal.inicio === '00:00' && cal.fim === '23:59';
      const regioes = Array.isArray(cal.feriadosRegioes) ? cal.feriadosRegioes : [];
      const calendarioUtil =
        C.row('Calendário', 'Horas úteis contam só dentro dele.', botoesModo(cal)) +
        C.row('Horário', diaInteiro ? 'O dia inteiro conta.' : '',
          '<span class="vl-cfg-com-unidade">' +
          C.input('cal.inicio', cal.inicio, { type: 'time', cls: 'is-short', conv: 'hora', aria: 'Início do expediente' }) +
          '<span class="vl-cfg-unidade">às</span>' +
          C.input('cal.fim', cal.fim, { type: 'time', cls: 'is-short', conv: 'hora', aria: 'Fim do expediente' }) + '</span>') +
        C.row('Descontar feriados', esc(textoFeriados(regioes)), interruptorFeriados(regioes.length > 0));
      const relogio =
        C.row('Aguardando solicitante', 'Quando o time aplica a label no Cirrano.',
          C.sw('cfg.sla.pausa.aguardando', pausa.aguardando !== false, 'Pausa em aguardando')) +
        C.row('Em aprovação', 'O prazo só começa depois que o gestor aprova.',
          C.sw('cfg.sla.pausa.aprovacao', pausa.aprovacao !== false, 'Pausa em aprovação')) +
        C.row('Alerta de risco', 'Avisa o triador quando o consumo passa de',
          C.range('cfg.sla.alertaPct', sla.alertaPct == null ? 75 : sla.alertaPct, 50, 95, 5, 'pctInt', 'Alerta de risco'));
      return C.block('Calendário útil', calendarioUtil) + C.block('Relógio pausa em', relogio) +
        C.block('Prazos por nível', tabelaNiveis(sla));
    },
  };

  function escreverCalendario(corpo) {
    return C.escrever(C.pedir('patch', '/api/admin/calendario', corpo), {
      aplicar: (r, d) => { d.config.calendario = r; },
      render: true,
      reverter: true,
    });
  }

  C.acoes['cal-modo'] = (ctx) => {
    const modo = ctx.el && ctx.el.getAttribute('data-v');
    const cal = calendario(ctx.dados);
    let corpo;
    if (modo === '24x7') {
      corpo = { diasSemana: DIAS_24X7.slice(), inicio: '00:00', fim: '23:59' };
    } else if (modo === 'comercial' || modo === 'estendido') {
      corpo = { diasSemana: modo === 'estendido' ? [1, 2, 3, 4, 5, 6] : [1, 2, 3, 4, 5] };
      // Leaving "24 × 7" brings the usual office hours back.
      if (modoCalendario(cal) === '24x7') {
        corpo.inicio = C.CALENDARIO_PADRAO.inicio;
        corpo.fim = C.CALENDARIO_PADRAO.fim;
      }
    } else {
      return undefined;
    }
    return escreverCalendario(corpo);
  };

  C.acoes['cal-feriados'] = (ctx) => {
    const cal = calendario(ctx.dados);
    const tem = Array.isArray(cal.feriadosRegioes) && cal.feriadosRegioes.length > 0;
    return escreverCalendario({ feriadosRegioes: tem ? [] : C.CALENDARIO_PADRAO.feriadosRegioes.slice() });
  };

  // ------------------------------------------------------------ Prioridade

  C.secoes.prioridade = {
    render(data) {
      const p = secao(data, 'prioridade');
      const m = p.matriz && typeof p.matriz === 'object' ? p.matriz : {};
      const linhas = IMPACTOS.map(([imp, rotulo]) => '<tr><th scope="row">' + esc(rotulo) + '</th>' + URGENCIAS.map(([urg, col]) =>
        '<td>' + C.select('cfg.prioridade.matriz.' + imp + '.' + urg, (m[imp] || {})[urg], C.nivelOpcoes(), 'is-compact',
          { aria: rotulo + ' · ' + col }) + '</td>').join('') + '</tr>').join('');
      const matriz = '<div class="vl-cfg-tabela"><table class="vl-cfg-matriz vl-cfg-prio"><thead><tr>' +
        ['Impacto \\ urgência'].concat(URGENCIAS.map((u) => u[1])).map((h) => '<th scope="col">' + esc(h) + '</th>').join('') +
        '</tr></thead><tbody>' + linhas + '</tbody></table></div>' +
        '<p class="ci-account-help vl-cfg-nota">' + esc('O formulário nunca pergunta "qual a urgência?". Faz duas perguntas que dá para ' +
          'verificar e a matriz converte. Regras podem impor piso ou teto por tipo.') + '</p>';
      const ajuste =
        C.row('Triador pode ajustar a prioridade de entrada', 'Vale até o aceite; depois a prioridade é do Cirrano e volta por webhook.',
          C.sw('cfg.prioridade.ajusteAteAceite', p.ajusteAteAceite !== false, 'Ajuste na triagem')) +
        C.row('Registrar no histórico', 'O ajuste e a prioridade original ficam em eventos_pedido.',
          C.sw('cfg.prioridade.registrarAjuste', p.registrarAjuste !== false, 'Registrar'));
      return C.block('Matriz impacto × urgência', matriz) + C.block('Ajuste na triagem', ajuste);
    },
  };

  // ------------------------------------------------------------ Score

  C.secoes.score = {
    render(data) {
      const s = secao(data, 'score');
      const niveis = secao(data, 'sla').niveis || {};
      const bases = NIVEIS.map(([n]) => n + ' ' + ((niveis[n] || {}).base == null ? '—' : (niveis[n] || {}).base)).join(' · ');
      const num = (k, padrao) => (s[k] == null ? padrao : s[k]);
      const formulaHtml =
        '<pre class="vl-cfg-formula" id="cfgFormula">' + esc(formula(s)) + '</pre>' +
        C.row('Peso da prioridade', esc('Base do nível (' + bases + ') × peso.'),
          C.range('cfg.score.pesoPrioridade', num('pesoPrioridade', 1), 0, 2, 0.1, 'dec', 'Peso da prioridade')) +
        C.row('Peso do prazo', esc(UI.num(num('prazoMax', 40)) + ' × consumo do prazo de solução (até 1,0) × peso.'),
          C.range('cfg.score.pesoPrazo', num('pesoPrazo', 1), 0, 2, 0.1, 'dec', 'Peso do prazo')) +
        C.row('Peso da idade', esc(UI.num(num('idadePorDia', 2)) + ' por dia útil, com teto, × peso. Garante que P4 não fica esquecido.'),
          C.range('cfg.score.pesoIdade', num('pesoIdade', 1), 0, 2, 0.1, 'dec', 'Peso da idade'));
      const campo = (k, rotulo, max, padrao) => C.input('cfg.score.' + k, num(k, padrao),
        { type: 'number', cls: 'is-short', min: 0, max, conv: 'num', aria: rotulo });
      const constantes =
        C.row('Extra por prazo estourado', 'Somado uma vez quando o consumo passa de 100%.', campo('estouro', 'Extra por prazo estourado', 50, 20)) +
        C.row('Teto da idade', 'Pontos máximos pela idade.', campo('tetoIdade', 'Teto da idade', 100, 30)) +
        C.row('Bônus por solicitante mesclado', '', campo('bonusSolicitante', 'Bônus por solicitante mesclado', 50, 5)) +
        C.row('Recalcular a cada minuto', 'Além de a cada evento do pedido. O tempo passa mesmo quando nada acontece.',
          C.sw('cfg.score.recalcularMinuto', s.recalcularMinuto !== false, 'Recalcular a cada minuto'));
      const cir = secao(data, 'cirrano');
      const ordem = C.row('Gravar a posição em sortOrder',
        'Por caminho com ordem gerenciada: POST /api/v1/tasks/:id/move só quando a posição muda.',
        C.sw('cfg.cirrano.ordemGerenciada', cir.ordemGerenciada !== false, 'Ordem gerenciada'));
      return C.block('Fórmula', formulaHtml) + C.block('Constantes', constantes) + C.block('Ordem no Cirrano', ordem);
    },
  };

  // The formula follows a weight slider while it moves; the save still waits.
  const cfgGenerico = C.acoes.cfg;
  C.acoes.cfg = (ctx) => {
    const r = cfgGenerico(ctx);
    const el = ctx && ctx.el;
    const path = el && el.getAttribute('data-cfg');
    if (path && path.indexOf('cfg.score.peso') === 0) {
      const caixa = document.getElementById('cfgFormula');
      const bruto = String(el.value == null ? '' : el.value).trim().replace(',', '.');
      const n = Number(bruto);
      if (caixa && bruto !== '' && isFinite(n)) {
        const s = C.copia(secao(ctx.dados, 'score')) || {};
        s[path.split('.')[2]] = n;
        caixa.textContent = formula(s);
      }
    }
    return r;
  };

  C.modoCalendario = modoCalendario;
  C.formula = formula;
  C.horas = horas;
  C.textoFeriados = textoFeriados;
})();
