/* The request page (#/p/PED-<n>): one request for whoever may see it. It reads
 * the record once, offers only what the record's `acoes` lists for this
 * viewer, and reloads after every write. Every variant follows the record's
 * `relacao` (through VelundaPedido), never the viewer's role, except the
 * breadcrumb drawn before the record arrives. */
(function () {
  'use strict';

  const V = window.Velunda;
  const Api = window.VelundaApi;
  const UI = window.VelundaUI;
  const P = window.VelundaPedido;
  const esc = UI.esc;

  // Page state outside the record: drafts per request code, the opening whose
  // title got the focus, and the flag of a message on its way.
  let rascunhos = new Map();
  let focoChave = null;
  let enviando = false;

  V.aoTrocarSessao(() => {
    rascunhos = new Map();
    focoChave = null;
  });

  const obj = (v) => (v && typeof v === 'object' && !Array.isArray(v) ? v : null);
  const lista = UI.lista;
  const ic = (nome, cls) => '<i class="ph ' + UI.icone(nome) + (cls ? ' ' + cls : '') + '" aria-hidden="true"></i>';
  const quieto = (t) => '<span class="vl-quieto">' + esc(t) + '</span>';
  const mono = (t) => '<span class="vl-mono">' + esc(t) + '</span>';
  const SEM_RESPOSTA = 'Sem resposta, encerra sozinho em ';

  // ---------------------------------------------------------------- texts

  // "2026-10-13" → "13/10", from the digits; anything else unchanged.
  function ddmm(v) {
    const m = /^(\d{4})-(\d{2})-(\d{2})/.exec(String(v == null ? '' : v));
    return m ? m[3] + '/' + m[2] : String(v == null ? '' : v);
  }

  const formatoDia = new Intl.DateTimeFormat('en-CA', { timeZone: UI.FUSO, year: 'numeric', month: '2-digit', day: '2-digit' });
  function diaNoFuso(ms) { return formatoDia.format(new Date(ms)); }

  function textoPrevisao(v) {
    const s = String(v);
    const agora = Date.now();
    if (s === diaNoFuso(agora)) return 'hoje';
    if (s === diaNoFuso(agora + 86400000)) return 'amanhã';
    return ddmm(s);
  }

  function textoSprint(s) {
    if (typeof s === 'string') return s;
    const o = obj(s);
    if (!o) return '';
    if (o.inicio && o.fim) {
      const faixa = ddmm(o.inicio) + ' a ' + ddmm(o.fim);
      return o.nome && String(o.nome) !== faixa ? o.nome + ' · ' + faixa : faixa;
    }
    return o.nome ? String(o.nome) : '';
  }

  function horasPrazo(min) {
    const n = Number(min);
    return UI.num(isFinite(n) ? n / 60 : null, 1);
  }

  function nomePessoa(p) { return (obj(p) && p.nome) ? String(p.nome) : ''; }

  // ---------------------------------------------------------------- heading

  function cabecalho(r, state) {
    const eq = P.equipe(r);
    const tipo = obj(r.tipo) || {};
    const cam = obj(r.caminho) || {};
    let h = '<header class="vl-ped-cab">';
    h += '<div class="vl-ped-eyebrow">' + ic(UI.icone(tipo.icone, 'ph-file-text')) +
      (tipo.nome ? '<span>' + esc(tipo.nome) + '</span><span aria-hidden="true">·</span>' : '') + mono(r.numero) + '</div>';
    h += '<h1 id="req-title" class="vl-ped-titulo" tabindex="-1">' + esc(r.titulo) + '</h1>';

    let ctx = '';
    if (eq) {
      ctx += '<a class="vl-ped-link" href="#/fila?aba=caminho&amp;caminho=' + esc(encodeURIComponent(cam.slug || '')) +
        '" data-go="fila" data-aba="caminho" data-cam="' + esc(cam.slug || '') + '">' + UI.camDot(cam.cor) +
        esc(cam.nomeCompleto || '') + ic('ph-arrow-up-right', 'vl-ped-seta') + '</a>';
      const url = P.linkTask(r, state.app);
      const vin = obj(r.vinculo);
      if (url && vin && vin.code) {
        ctx += '<a class="vl-ped-link" href="' + esc(url) + '" data-link="' + esc(url) + '">' + ic('ph-planet') +
          'Cirrano ' + esc(vin.code) + ic('ph-arrow-up-right', 'vl-ped-seta') + '</a>';
      }
    } else {
      ctx += '<span class="vl-ped-cam">' + UI.camDot(cam.cor) + esc(cam.nomeCompleto || '') + '</span>';
    }
    const quem = P.abriu(r, state.me) ? 'você' : nomePessoa(r.solicitante);
    ctx += '<span class="vl-ped-aberto">' + esc('Aberto ' + (r.idadeTexto || '') + ' por ' + quem) + '</span>';
    h += '<div class="vl-ped-ctx">' + ctx + '</div>';

    if (!eq) h += trilha(r);

    const s = P.status(r);
    const dica = P.interno(r) ? 'O estado vem da fila interna do espaço' : 'O estado vem do tipo do estado da task no Cirrano';
    h += '<div class="vl-ped-estado">';
    if (eq && P.pode(r, 'responder')) {
      h += '<button type="button" class="ci-btn ci-btn-ghost ci-btn-sm vl-btn-texto" data-act="sugerir-resposta" data-id="' +
        esc(r.numero) + '">' + ic('ph-sparkle') + 'Sugerir resposta</button>';
    }
    h += '<span class="vl-chip-status" data-status="' + esc(s) + '" title="' + esc(dica) + '">' + UI.statusIcon(s) +
      '<span>' + esc(P.rotuloStatus(r)) + '</span>' +
      // The status comes from the tracker only once its task exists.
      (eq && !P.interno(r) && obj(r.vinculo) && obj(r.vinculo).code ? '<small class="vl-chip-via">via Cirrano</small>' : '') + '</span>';
    h += '</div>';
    if (r.proximoPasso) h += '<p class="vl-ped-proximo">' + esc(r.proximoPasso) + '</p>';
    return h + '</header>';
  }

  function trilha(r) {
    let passos;
    if (P.status(r) === 'cancelado') {
      passos = '<li data-done="false" data-now="true" aria-current="step">' + UI.statusIcon('cancelado', 'var(--icon-sm)') +
        '<span>Cancelado</span></li>';
    } else {
      passos = lista(r.trilha).map((t) => {
        t = obj(t) || {};
        return '<li data-done="' + !!t.feito + '" data-now="' + !!t.atual + '"' + (t.atual ? ' aria-current="step"' : '') + '>' +
          (t.feito ? ic('ph-check') : '') + '<span>' + esc(t.rotulo) + '</span></li>';
      }).join('');
    }
    return '<ol class="vl-trilha" aria-label="Etapas do pedido">' + passos + '</ol>';
  }

  // ---------------------------------------------------------------- description

  function descricao(r, dados) {
    const eq = P.equipe(r);
    let h = '<section class="vl-ped-sec" aria-labelledby="secPedido"><h2 id="secPedido" class="vl-ped-h2">Pedido</h2>';
    h += r.descricao ? '<p class="vl-ped-desc">' + esc(r.descricao) + '</p>' : '<p class="vl-quieto">Sem detalhes.</p>';

    const campos = lista(r.campos).filter((c) => obj(c) && c.valor !== null && c.valor !== undefined && c.valor !== '');
    const imp = obj(r.impacto);
    const urg = obj(r.urgencia);
    if (campos.length || imp || urg) {
      h += '<dl class="vl-ped-campos">' + campos.map((c) => '<div><dt>' + esc(c.rotulo) + '</dt><dd>' + esc(c.valor) + '</dd></div>').join('') +
        (imp ? '<div><dt>Quem é afetado</dt><dd>' + esc(imp.rotulo) + '</dd></div>' : '') +
        (urg ? '<div><dt>Trabalho parado?</dt><dd>' + esc(urg.rotulo) + '</dd></div>' : '') + '</dl>';
    }

    if (eq) h += cartaoSugestao(r, dados);
    h += avisos(r);
    return h + '</section>';
  }

  function cartaoSugestao(r, dados) {
    if (dados.iaVindo) {
      return '<section class="vl-ia vl-ia-esq" aria-label="Carregando a sugestão" aria-busy="true">' +
        UI.esq('38%', { altura: 12 }) + UI.esq('92%') + UI.esq('74%') + '</section>';
    }
    const s = obj(dados.ia);
    if (!s || !obj(s.cartao)) return '';
    const dup = obj(s.duplicata);
    const dif = obj(s.diferencas);
    const nivelPara = dif && obj(dif.nivel) ? dif.nivel.para : null;
    const acoes = lista(s.cartao.acoes).filter((a) => obj(a) && temAcao('ia-' + a.id));
    const cartao = Object.assign({}, s.cartao, { acoes });
    return P.cartaoIa(cartao, {
      destaques: dup && dup.numero ? [dup.numero + ' · ' + (dup.titulo || '')] : [],
      attrs: (a) => {
        const at = { 'data-act': 'ia-' + a.id, 'data-id': r.numero };
        if (a.alvo !== undefined && a.alvo !== null && a.alvo !== '') at['data-alvo'] = a.alvo;
        return at;
      },
      fato: (f) => {
        let v = '';
        if (f.icone) v = ic(f.icone) + ' ';
        else if (f.rotulo === 'Prioridade' && nivelPara) v = UI.bars(nivelPara) + ' ';
        return v + esc(f.valor) + (f.detalhe ? ' ' + quieto(f.detalhe) : '');
      },
    });
  }

  function avisos(r) {
    const s = P.status(r);
    const eq = P.equipe(r);
    let h = '';
    if (s === 'aguardando' && r.quemPediu) {
      h += '<div class="vl-aviso vl-aviso-atencao" role="note">' + ic('ph-eye') + '<p><b>O time precisa de você.</b> ' +
        'Responda abaixo: o prazo fica pausado até lá e volta a correr quando você enviar.</p></div>';
    }
    if (s === 'aguardando' && eq) {
      const int = P.interno(r);
      h += '<div class="vl-aviso vl-aviso-atencao" role="note">' + ic('ph-eye') + '<p><b>' +
        (int ? 'Esperando a resposta de quem pediu.' : 'Label Aguardando solicitante aplicada na task.') + '</b> ' +
        esc(nomePessoa(r.solicitante) + ' recebeu o aviso por e-mail.') + ' ' +
        (int ? 'Quando responder, o prazo volta a correr.' : 'Quando responder, a Velunda tira a label e comenta a resposta na task.') +
        '</p></div>';
    }
    if (s === 'resolvido' && r.quemPediu) {
      const resp = nomePessoa(r.responsavel);
      let t = 'Resolvido' + (resp ? ' por ' + resp : '') + '. ' +
        (P.pode(r, 'reabrir') ? 'Confirme para encerrar, ou reabra se ainda não resolveu.' : 'Confirme para encerrar.');
      const pp = String(r.proximoPasso || '');
      const i = pp.indexOf(SEM_RESPOSTA);
      if (i >= 0) {
        const fim = pp.indexOf('.', i + SEM_RESPOSTA.length);
        t += ' ' + (fim >= 0 ? pp.slice(i, fim + 1) : pp.slice(i));
      }
      h += '<div class="vl-aviso vl-aviso-info" role="note">' + ic('ph-check-circle') + '<p>' + esc(t) + '</p></div>';
    }
    return h;
  }

  // ---------------------------------------------------------------- conversation

  function conversa(r, state) {
    const eq = P.equipe(r);
    const int = P.interno(r);
    const esp = P.espacoNome(r);
    const entradas = [];
    if (r.descricao) {
      const s = obj(r.solicitante) || {};
      entradas.push({ autor: { nome: s.nome, iniciais: s.iniciais, cor: s.cor }, corpo: r.descricao, quando: r.idadeTexto || '', iso: null });
    }
    lista(r.mensagens).forEach((m) => {
      m = obj(m) || {};
      const a = obj(m.autor);
      entradas.push({
        autor: a || { nome: 'Cirrano' },
        cirrano: !a,
        equipe: !!(a && a.equipe),
        interna: m.visibilidade === 'interna',
        corpo: m.corpo,
        quando: UI.haQuanto(m.criadoEm),
        iso: m.criadoEm && !isNaN(new Date(m.criadoEm).getTime()) ? String(m.criadoEm) : null,
      });
    });

    let h = '<section class="vl-ped-sec vl-conversa" aria-labelledby="secConversa">' +
      '<h2 id="secConversa" class="vl-ped-h2">Conversa <span class="vl-ped-n">' + entradas.length + '</span>' +
      (eq && !int ? ' ' + quieto('o que está aqui também é comentário na task') : '') + '</h2>';
    h += '<ol class="vl-msgs">' + entradas.map((e) => {
      const autor = e.cirrano ? '<span class="vl-avatar vl-avatar-cirrano" role="img" aria-label="Cirrano" title="Cirrano">' + ic('ph-planet') + '</span>'
        : UI.avatar({ nome: e.autor.nome, iniciais: e.autor.iniciais, cor: UI.cor(e.autor.cor, '#5f5f5f') }, 26);
      return '<li class="vl-msg"' + (e.interna ? ' data-interna="true"' : '') + '>' + autor +
        '<div class="vl-msg-corpo"><div class="vl-msg-cab"><span class="vl-msg-nome">' + esc(e.autor.nome || '') + '</span>' +
        (e.equipe ? UI.pill(esp, 'info', 'ph-planet') : '') +
        (e.interna ? UI.pill('nota interna', 'warning', 'ph-lock') : '') +
        '<time class="vl-msg-quando"' + (e.iso ? ' datetime="' + esc(e.iso) + '"' : '') + '>' + esc(e.quando) + '</time></div>' +
        '<p class="vl-msg-texto">' + esc(e.corpo) + '</p></div></li>';
    }).join('') + '</ol>';

    const responde = P.pode(r, 'responder');
    const nota = P.pode(r, 'nota_interna');
    if (!responde && !nota) {
      h += '<p class="vl-quieto vl-conversa-fim">' + esc('Pedido ' + P.rotuloStatus(r).toLowerCase() + '. A conversa fica guardada.') + '</p>';
      return h + '</section>';
    }
    return h + compositor(r, state, responde, nota) + '</section>';
  }

  function ajudaCompositor(r, nota) {
    const eq = P.equipe(r);
    const int = P.interno(r);
    const esp = P.espacoNome(r);
    const notaTxt = nota ? ' Nota interna: só a equipe vê.' : '';
    if (eq && int) return 'Vai para quem pediu, com aviso por e-mail.' + notaTxt;
    if (eq) {
      const vin = obj(r.vinculo);
      return 'Vai para quem pediu e vira comentário na task' + (vin && vin.code ? ' ' + vin.code : '') + '.' + notaTxt +
        ' Comentários no Cirrano sem /responder não chegam aqui.';
    }
    return 'A ' + esp + (int ? ' recebe aqui' : ' recebe na task') + ' e você recebe um aviso por e-mail a cada resposta.';
  }

  function compositor(r, state, responde, nota) {
    const eq = P.equipe(r);
    const me = obj(state.me) || {};
    const numero = String(r.numero);
    const ph = eq ? 'Responder a ' + UI.primeiroNome(nomePessoa(r.solicitante)) + '…' : 'Escreva para a ' + P.espacoNome(r) + '…';
    const rotulo = P.status(r) === 'aguardando' && r.quemPediu ? 'Responder e retomar' : 'Responder';
    return '<div class="vl-composer">' + UI.avatar(obj(me.pessoa), 26) +
      '<div class="vl-composer-campo">' +
      '<textarea id="reqMsg" class="ci-input vl-composer-txt" rows="3" data-input="rascunho" data-id="' + esc(numero) +
        '" placeholder="' + esc(ph) + '" aria-label="Mensagem" aria-describedby="reqMsgAjuda">' + esc(rascunhos.get(numero) || '') + '</textarea>' +
      '<div class="vl-composer-pe"><p id="reqMsgAjuda" class="vl-composer-ajuda">' + esc(ajudaCompositor(r, nota)) + '</p>' +
      (nota ? '<button type="button" class="ci-btn ci-btn-ghost ci-btn-sm" data-act="nota" data-id="' + esc(numero) + '">' +
        ic('ph-lock') + 'Nota interna</button>' : '') +
      (responde ? '<button type="button" class="ci-btn ci-btn-primary ci-btn-sm" data-act="msg" data-id="' + esc(numero) + '">' +
        ic('ph-paper-plane-right') + esc(rotulo) + '</button>' : '') +
      '</div></div></div>';
  }

  // ---------------------------------------------------------------- properties

  function prop(icone, rotulo, valor) {
    return '<div class="vl-prop"><dt>' + ic(icone) + esc(rotulo) + '</dt><dd>' + valor + '</dd></div>';
  }

  function propriedades(r) {
    const eq = P.equipe(r);
    const s = P.status(r);
    const cam = obj(r.caminho) || {};
    let h = '';
    if (eq) {
      const nv = P.nivel(r);
      h += prop('ph-flag', 'Prioridade', UI.bars(nv) + ' ' + esc((nv || r.nivel || '—') + (r.nivelRotulo ? ' · ' + r.nivelRotulo : '')) +
        (r.nivelNota ? ' ' + quieto('· ' + r.nivelNota) : ''));
    }
    const resp = obj(r.responsavel);
    let vResp;
    if (resp) vResp = UI.avatar(resp) + ' ' + esc(resp.nome);
    else if (s === 'fila' || s === 'triagem') {
      const nome = String(cam.nomeCompleto || '');
      const t = eq ? (P.timeCaminho(r) || nome) : nome.split(' › ')[0];
      vResp = quieto('alguém do time ' + t + ' assume');
    } else vResp = quieto('ninguém ainda');
    h += prop('ph-user', 'Responsável', vResp);
    if (eq) {
      const sol = obj(r.solicitante);
      h += prop('ph-tray', 'Solicitante', sol ? UI.avatar(sol) + ' ' + esc(sol.nome) + (sol.setor ? ' ' + quieto('· ' + sol.setor) : '') : '—');
    }
    const extras = lista(r.solicitantesExtras).filter(obj);
    if (extras.length) {
      h += prop('ph-users', 'Acompanham', '<span class="vl-avatares">' + extras.map((p) => UI.avatar(p)).join('') + '</span> ' +
        esc(extras.map((p) => UI.primeiroNome(p.nome)).join(', ')));
    }
    const tk = P.timeCaminho(r);
    h += prop('ph-path', eq ? 'Caminho' : 'Time', UI.camDot(cam.cor) + ' ' + esc(cam.nomeCompleto || '') +
      (eq && tk ? ' ' + quieto('· time ' + tk) : ''));
    if (s === 'fila' || s === 'triagem') {
      const pos = r.posicao;
      h += prop('ph-list-numbers', 'Posição', pos !== undefined && pos !== null && pos !== ''
        ? mono(pos + 'º') + ' ' + quieto('de ' + (r.filaTotal !== undefined && r.filaTotal !== null ? r.filaTotal : pos) + ' na fila')
        : quieto('entra na fila após a triagem'));
    }
    const sla = obj(r.sla);
    const prazos = sla && obj(sla.prazos);
    if (prazos) {
      let v = mono(horasPrazo(prazos.resolucaoMin) + ' h úteis');
      if (P.ativo(r) && sla.texto) {
        v += ' ' + (sla.estourado ? '<span class="vl-atencao">' + esc('· ' + sla.texto) + '</span>' : quieto('· ' + sla.texto));
      }
      h += prop('ph-clock', 'Prazo', v);
    } else if (s === 'aprovacao') {
      h += prop('ph-clock', 'Prazo', quieto('começa depois da aprovação'));
    }
    if (r.previsao) h += prop('ph-calendar-dots', 'Previsão', esc(textoPrevisao(r.previsao)) + ' ' + quieto('· data prevista no Cirrano'));
    if (r.sprint) {
      const t = textoSprint(r.sprint);
      if (t) h += prop('ph-repeat', 'Sprint', esc(t) + quieto(' · planejado no Cirrano'));
    }
    if (eq && obj(r.score)) {
      h += '<div class="vl-prop vl-prop-score"><dt>' + ic('ph-gauge') + 'Score</dt><dd>' + UI.scoreBar(r.numero, r.score, r.score.total) + '</dd></div>';
    }
    return '<dl class="vl-props">' + h + '</dl>';
  }

  function caixaCirrano(r) {
    if (!P.equipe(r) || P.interno(r)) return '';
    const vin = obj(r.vinculo);
    let h = '<div class="vl-ped-grupo vl-cirrano" role="group" aria-labelledby="grpCirrano"><h3 id="grpCirrano" class="vl-ped-h3">Cirrano</h3>';
    if (vin && vin.code) {
      const labels = (lista(vin.labels).length ? lista(vin.labels) : lista(r.labels))
        .map((l) => (typeof l === 'string' ? l : obj(l) && l.nome ? String(l.nome) : ''))
        .filter((l) => l);
      const tt = P.timeTask(r);
      const sub = 'Pedidos · ' + P.espacoNome(r) + (tt ? ' · time ' + tt : '') + (labels.length ? ' · labels ' + labels.join(', ') : '');
      h += '<button type="button" class="vl-task" data-act="abrir-task" data-id="' + esc(r.numero) + '">' +
        '<span class="vl-task-l1">' + ic('ph-planet') + mono(vin.code) + '<span class="vl-task-st">' + UI.statusIcon(P.status(r), 'var(--icon-sm)') +
        esc(P.statusInfo(r).l) + '</span></span><span class="vl-task-l2">' + esc(sub) + '</span></button>';
    }
    if (!vin) {
      h += '<p class="vl-sync">' + ic('ph-circle-dashed') + esc(P.status(r) === 'aprovacao' ? 'task após a aprovação' : 'task ainda não criada') + '</p>';
    } else {
      const st = String(vin.statusSync || '');
      const icone = st === 'ok' || st === 'pendente' ? ic('ph-arrows-clockwise', st === 'pendente' ? 'vl-gira' : '') : ic('ph-warning-circle');
      h += '<p class="vl-sync" data-s="' + esc(st) + '">' + icone + esc(vin.statusSyncTexto || '') + '</p>';
    }
    return h + '</div>';
  }

  // ---------------------------------------------------------------- actions boxes

  const temAcao = (act) => typeof view.acoes[act] === 'function';

  function botao(r, act, rotulo, icone, primario) {
    return '<button type="button" class="ci-btn ci-btn-sm' + (primario ? ' ci-btn-primary' : '') + '" data-act="' + act +
      '" data-id="' + esc(r.numero) + '">' + (icone ? ic(icone) : '') + esc(rotulo) + '</button>';
  }
  function elo(r, act, rotulo, icone) {
    return '<button type="button" class="vl-btn-elo" data-act="' + act + '" data-id="' + esc(r.numero) + '">' + ic(icone) + esc(rotulo) + '</button>';
  }
  let grupoN = 0;
  function grupo(titulo, botoes, nota) {
    if (!botoes) return '';
    const id = 'grp' + (++grupoN);
    return '<div class="vl-ped-grupo" role="group"' + (titulo ? ' aria-labelledby="' + id + '"' : ' aria-label="Ações"') + '>' +
      (titulo ? '<h3 id="' + id + '" class="vl-ped-h3">' + esc(titulo) + '</h3>' : '') +
      '<div class="vl-ped-botoes">' + botoes + '</div>' + (nota ? '<p class="vl-ped-nota">' + esc(nota) + '</p>' : '') + '</div>';
  }

  function caixaAprovacao(r) {
    return grupo('Aprovação', (P.pode(r, 'aprovar') ? botao(r, 'aprovar', 'Aprovar', 'ph-check', true) : '') +
      (P.pode(r, 'negar') ? botao(r, 'negar', 'Negar', '', false) : ''));
  }

  function caixas(r) {
    grupoN = 0;
    const s = P.status(r);
    let h = '';
    if (P.equipe(r)) {
      h += caixaAprovacao(r);
      const tri = [['aceitar', 'ph-check', true], ['redirecionar', 'ph-arrow-bend-up-right'], ['prioridade', 'ph-flag'],
        ['mesclar', 'ph-arrows-merge'], ['pedir_info', 'ph-chat-circle']]
        .filter((t) => P.pode(r, t[0]) && temAcao(P.ACOES[t[0]].act))
        .map((t) => botao(r, P.ACOES[t[0]].act, P.ACOES[t[0]].rotulo, t[1], !!t[2])).join('') +
        (P.pode(r, 'recusar') && temAcao('recusar') ? elo(r, 'recusar', 'Recusar', 'ph-x-circle') : '');
      let nota = '';
      if (!P.interno(r)) {
        if (P.pode(r, 'aceitar')) nota = 'Depois do aceite, a prioridade passa a ser do Cirrano.';
        else if (s !== 'aprovacao') nota = 'Estado, responsável e prazo mudam no Cirrano e chegam aqui por webhook.';
      }
      h += grupo(P.pode(r, 'aceitar') || s === 'aprovacao' ? 'Triagem' : 'Console', tri, nota);
      h += grupo('Fila interna', (P.pode(r, 'assumir') ? botao(r, 'assumir', 'Assumir', 'ph-user', true) : '') +
        (P.pode(r, 'resolver') ? botao(r, 'resolver', 'Marcar como resolvido', 'ph-check-circle', !P.pode(r, 'assumir')) : ''),
        'Neste espaço o trabalho acontece aqui na Velunda, sem task no Cirrano.');
    } else {
      if (P.pode(r, 'confirmar')) {
        h += grupo('Confirmação', botao(r, 'confirmar', 'Resolvido, obrigado', 'ph-check', true) +
          (P.pode(r, 'reabrir') ? botao(r, 'reabrir', 'Ainda não', '', false) : ''));
      } else if (P.pode(r, 'reabrir')) {
        h += grupo('', elo(r, 'reabrir', 'Reabrir este pedido', 'ph-arrows-clockwise'));
      }
      if (P.pode(r, 'seguir')) {
        h += grupo('Acompanhar', botao(r, 'seguir', 'Acompanhar este pedido', 'ph-arrows-merge', false),
          'Você recebe os avisos e entra como mais um solicitante: o pedido sobe no score.');
      }
      h += caixaAprovacao(r);
    }
    if (P.pode(r, 'cancelar')) h += grupo('', elo(r, 'cancelar', 'Cancelar este pedido', 'ph-x-circle'));
    return h;
  }

  function historico(r) {
    const itens = lista(r.historico).filter(obj);
    if (!itens.length) return '';
    return '<section class="vl-ped-grupo vl-hist" aria-labelledby="grpHist"><h3 id="grpHist" class="vl-ped-h3">Histórico</h3><ol>' +
      itens.map((e) => {
        const ator = obj(e.ator);
        const texto = Array.isArray(e.trechos) && e.trechos.length
          ? e.trechos.map((t) => (obj(t) && t.negrito ? '<b>' + esc(t.texto) + '</b>' : esc(obj(t) ? t.texto : t))).join('')
          : esc(e.texto);
        const ok = e.criadoEm && !isNaN(new Date(e.criadoEm).getTime());
        return '<li>' + (ator ? UI.avatar(ator) : '<span class="vl-hist-sis" aria-hidden="true">' + ic('ph-planet') + '</span>') +
          '<span class="vl-hist-txt">' + texto + '</span>' +
          '<time' + (ok ? ' datetime="' + esc(e.criadoEm) + '"' : '') + '>' + esc(UI.haQuanto(e.criadoEm)) + '</time></li>';
      }).join('') + '</ol></section>';
  }

  // ---------------------------------------------------------------- page

  function registro(dados) {
    const d = obj(dados);
    return d && obj(d.pedido) ? d.pedido : null;
  }

  function render(dados, state) {
    const r = registro(dados);
    if (!r) return UI.erroTela(null);
    const eq = P.equipe(r);
    return '<div class="vl-page vl-pedido" data-relacao="' + esc(P.relacao(r)) + '">' +
      cabecalho(r, state) +
      '<div class="vl-ped-grade"><div class="vl-ped-principal">' + descricao(r, dados) + conversa(r, state) + '</div>' +
      '<aside class="vl-ped-lado" aria-labelledby="secProps"><h2 id="secProps" class="vl-ped-h2">' + ic('ph-sliders') +
        (eq ? 'Propriedades' : 'Acompanhamento') + '</h2>' +
        propriedades(r) + caixaCirrano(r) + caixas(r) + historico(r) + '</aside></div></div>';
  }

  function esqueleto() {
    const barras = (n) => {
      let h = '';
      for (let i = 0; i < n; i++) h += UI.esq(['92%', '84%', '66%', '78%'][i % 4]);
      return h;
    };
    return UI.esqueleto(
      '<header class="vl-ped-cab">' + UI.esq('22%') + UI.esq('58%', { altura: 22 }) + UI.esq('36%') + '</header>' +
      '<div class="vl-ped-grade"><div class="vl-ped-principal">' +
        '<section class="vl-ped-sec">' + UI.esq('12%', { altura: 12 }) + barras(3) + '</section>' +
        '<section class="vl-ped-sec">' + UI.esq('16%', { altura: 12 }) + barras(4) + '</section></div>' +
        '<aside class="vl-ped-lado">' + UI.esq('40%', { altura: 12 }) + barras(6) + '</aside></div>',
      'vl-pedido');
  }

  function topo(dados, state) {
    const numero = String((state.rota && state.rota.params && state.rota.params.numero) || '');
    const r = registro(dados);
    const atual = r && r.numero === numero ? r : null;
    const me = obj(state.me) || {};
    let meio;
    if (atual && P.equipe(atual)) {
      const cam = obj(atual.caminho) || {};
      meio = '<a href="#/fila?aba=caminho&amp;caminho=' + esc(encodeURIComponent(cam.slug || '')) + '" data-go="fila" data-aba="caminho" data-cam="' +
        esc(cam.slug || '') + '">' + esc(cam.nomeCompleto || 'Console da fila') + '</a>';
    } else if (!atual) {
      meio = V.ehEquipe(me) ? '<a href="#/fila" data-go="fila">Console da fila</a>' : '<a href="#/meus" data-go="meus">Meus pedidos</a>';
    } else {
      const rel = P.relacao(atual);
      const gestor = Array.isArray(me.gestorDe) && me.gestorDe.length > 0;
      if (rel === 'gestor' || (rel === 'aprovador' && gestor)) meio = '<a href="#/setor" data-go="setor">Pedidos do setor</a>';
      else if (rel === 'aprovador') meio = '<a href="#/aprovacoes" data-go="aprovacoes">Aprovações</a>';
      else meio = '<a href="#/meus" data-go="meus">Meus pedidos</a>';
    }
    return '<button type="button" class="ci-icon-btn" data-back title="Voltar" aria-label="Voltar">' + ic('ph-arrow-left') + '</button>' +
      '<nav class="vl-migalhas" aria-label="Migalhas de pão"><ol>' +
      '<li><a href="#/inicio" data-go="inicio">Início</a></li><li>' + meio + '</li>' +
      '<li><span class="vl-mono" aria-current="page">' + esc(numero) + '</span></li></ol></nav>';
  }

  function montar(el, dados, state) {
    const r = registro(dados);
    if (!r) return;
    const chave = r.numero + '|' + state.navegacao;
    if (chave !== focoChave) {
      focoChave = chave;
      const t = el.querySelector('#req-title');
      if (t) t.focus({ preventScroll: true });
    }
    const ta = el.querySelector('#reqMsg');
    if (ta && !ta.__vlAtalho) {
      ta.__vlAtalho = true;
      ta.addEventListener('keydown', (ev) => {
        if (ev.key === 'Enter' && (ev.ctrlKey || ev.metaKey)) {
          ev.preventDefault();
          V.executar('msg', ta, ev);
        }
      });
    }
  }

  // ---------------------------------------------------------------- loading

  function carregar(params) {
    return Api.get(P.rota(params.numero)).then((pedido) => ({
      pedido,
      iaVindo: P.pode(pedido, 'aplicar_ia'),
      ia: null,
    }));
  }

  function complementar(dados, params) {
    if (!dados || !dados.iaVindo) return undefined;
    return V.ler(P.rota(params.numero, '/ia')).then((s) => {
      dados.ia = obj(s);
    }, () => {
      dados.ia = null;
    }).then(() => {
      dados.iaVindo = false;
    });
  }

  // ---------------------------------------------------------------- writes

  // A write refused because the request moved on (409) also reloads the page,
  // so the buttons match the request again; the message still shows.
  function escrever(promessa, o) {
    return V.rodar(promessa, o).catch((e) => {
      if (e && e.status === 409) V.recarregar({ forcar: true }).catch(() => {});
      throw e;
    });
  }

  function atual(ctx) {
    const r = registro(ctx.dados);
    return r && (!ctx.id || ctx.id === r.numero) ? r : null;
  }

  function enviar(ctx, visibilidade) {
    const r = atual(ctx);
    if (!r || enviando) return undefined;
    const numero = r.numero;
    const ta = document.getElementById('reqMsg');
    const texto = ((ta && ta.value) || rascunhos.get(numero) || '').trim();
    if (!texto) {
      if (ta) ta.focus();
      return undefined;
    }
    const vin = obj(r.vinculo);
    const code = vin && vin.code ? String(vin.code) : '';
    let toast;
    if (visibilidade === 'interna') toast = 'Nota interna registrada' + (code ? ' · comentada na task ' + code : '');
    else if (P.status(r) === 'aguardando' && r.quemPediu) toast = 'Resposta enviada · prazo voltou a correr';
    else if (P.equipe(r)) toast = 'Resposta enviada a ' + UI.primeiroNome(nomePessoa(r.solicitante)) + (code ? ' e comentada na task ' + code : '');
    else toast = 'Mensagem enviada à ' + P.espacoNome(r);
    enviando = true;
    const p = Api.post(P.rota(numero, '/mensagens'), { corpo: texto, visibilidade }).then((res) => {
      rascunhos.delete(numero);
      const t = document.getElementById('reqMsg');
      if (t && t.getAttribute('data-id') === numero) t.value = '';
      return res;
    });
    const fim = () => { enviando = false; };
    p.then(fim, fim);
    return escrever(p, { toast, icone: 'ph-paper-plane-right' });
  }

  function simples(sufixo, toast, icone, abrir) {
    return (ctx) => {
      const r = atual(ctx);
      if (!r) return undefined;
      return escrever(Api.post(P.rota(r.numero, '/' + sufixo), {}),
        { toast: toast(r), icone, numero: abrir ? r.numero : undefined });
    };
  }

  // Triage operations, in their request-page form.
  const T = P.triagem;
  function triar(fn) {
    return (ctx) => {
      const r = atual(ctx);
      return r ? fn(r, ctx) : undefined;
    };
  }
  const sugestao = (ctx) => obj(ctx.dados && ctx.dados.ia);

  const acoesTriagem = {
    aceitar: triar((r) => T.aceitar(r.numero, { registro: r })),
    redirecionar: triar((r) => T.redirecionar(r.numero, { registro: r })),
    prioridade: triar((r) => T.prioridade(r.numero, { registro: r })),
    mesclar: triar((r) => T.mesclar(r.numero, { registro: r })),
    pedirinfo: triar((r) => T.pedirInfo(r.numero, { registro: r })),
    recusar: triar((r) => T.recusar(r.numero, { registro: r })),
    'ia-aplicar': triar((r, ctx) => T.aplicarIa(r.numero, sugestao(ctx), { registro: r })),
    'ia-descartar': triar((r, ctx) => T.descartarIa(r.numero, sugestao(ctx), { registro: r })),
    'ia-mesclar': triar((r, ctx) => {
      const alvo = ctx.el && ctx.el.getAttribute('data-alvo');
      return alvo ? T.mesclarEm(r.numero, alvo, { registro: r }) : undefined;
    }),
    score(ctx) {
      const numero = ctx.el && ctx.el.getAttribute('data-score');
      return numero ? T.score(numero, ctx.el) : undefined;
    },
  };

  const acoes = {
    ...acoesTriagem,
    rascunho(ctx) {
      const n = ctx.id;
      if (!n || !ctx.el) return;
      if (ctx.el.value) rascunhos.set(n, ctx.el.value);
      else rascunhos.delete(n);
    },
    msg: (ctx) => enviar(ctx, 'publica'),
    nota: (ctx) => enviar(ctx, 'interna'),
    'sugerir-resposta'(ctx) {
      const r = atual(ctx);
      if (!r) return undefined;
      const numero = r.numero;
      return Api.get(P.rota(numero, '/resposta-sugerida')).then((d) => {
        const texto = d && typeof d.texto === 'string' ? d.texto : '';
        rascunhos.set(numero, texto);
        const ta = document.getElementById('reqMsg');
        if (ta && ta.getAttribute('data-id') === numero) {
          ta.value = texto;
          ta.focus();
        }
      });
    },
    'abrir-task'(ctx) {
      const r = atual(ctx);
      const url = r && P.linkTask(r, ctx.state.app);
      if (!url) return undefined;
      return Api.abrirLink(url);
    },
    aprovar(ctx) {
      const r = atual(ctx);
      if (!r) return undefined;
      return P.aprovar(r.numero, P.destino(r)).catch((e) => {
        if (e && e.status === 409) V.recarregar({ forcar: true }).catch(() => {});
        throw e;
      });
    },
    negar(ctx) {
      const r = atual(ctx);
      if (r) P.negar(r.numero, nomePessoa(r.solicitante) || null);
    },
    confirmar: simples('confirmar', (r) => r.numero + ' encerrado. Obrigado por confirmar.', 'ph-check-circle'),
    reabrir: simples('reabrir', (r) => r.numero + ' reaberto · voltou para a triagem', 'ph-arrows-clockwise', true),
    seguir: simples('seguir', (r) => 'Você acompanha ' + r.numero + ' · +1 solicitante no score', 'ph-arrows-merge'),
    assumir: simples('assumir', (r) => 'Você assumiu ' + r.numero + ' · quem pediu foi avisado', 'ph-user'),
    cancelar(ctx) {
      const r = atual(ctx);
      if (!r) return;
      const tracker = !P.interno(r) && P.status(r) !== 'aprovacao';
      const numero = r.numero;
      UI.dialogo({
        danger: true,
        icon: 'ph-x-circle',
        title: 'Cancelar ' + numero + '?',
        body: tracker
          ? 'A task do Cirrano vai para Cancelado com o seu motivo e o time é avisado. Você pode abrir outro pedido depois.'
          : 'O pedido é cancelado com o seu motivo e o time é avisado. Você pode abrir outro pedido depois.',
        label: 'Motivo',
        optional: true,
        placeholder: 'Ex.: resolvi reiniciando; não precisa mais.',
        confirm: 'Cancelar pedido',
        onOk: (motivo) => escrever(Api.post(P.rota(numero, '/cancelar'), motivo ? { motivo } : {}), {
          toast: numero + ' cancelado' + (tracker ? ' · task movida para Cancelado no Cirrano' : ''),
          icone: 'ph-x-circle',
        }),
      });
    },
    resolver(ctx) {
      const r = atual(ctx);
      if (!r) return;
      const numero = r.numero;
      UI.dialogo({
        icon: 'ph-check-circle',
        title: 'Resolver ' + numero + '?',
        body: 'Quem pediu recebe o aviso para confirmar. Sem resposta, o pedido encerra sozinho.',
        label: 'Nota para quem pediu',
        optional: true,
        placeholder: 'Ex.: troquei o cabo de rede do box 2.',
        confirm: 'Marcar como resolvido',
        onOk: (nota) => escrever(Api.post(P.rota(numero, '/resolver'), nota ? { nota } : {}), {
          toast: numero + ' resolvido · quem pediu vai confirmar',
          icone: 'ph-check-circle',
        }),
      });
    },
  };

  const view = {
    icone: 'ph-file-text',
    pagina: 'task',
    carregar,
    complementar,
    esqueleto,
    render,
    topo,
    montar,
    acoes,
  };

  if (!V.views.pedido) V.views.pedido = view;
})();
