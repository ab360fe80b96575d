/* VelundaPedido: the request record as every request view reads it, and the
 * pieces several request views share. Loaded right after the core, before
 * every view that draws a request.
 *
 * The service decides statuses, transitions, relations and permissions; the
 * views ask this module instead of looking at raw fields, so none of them
 * computes a status or a permission of its own.
 *
 * Record (a request record or a list item of GET /api/pedidos):
 *   STATUS_ORDEM            the eight statuses in flow order
 *   status(r)               r.status when known, else 'triagem'
 *   statusInfo(r)           the kit's entry: l, me, icon, color, hint
 *   rotuloStatus(r)         statusRotulo as the service sent it, else the kit's label
 *   ativo(r) / final(r)     the status is in the active / final set
 *   NIVEIS, nivel(r)        'P1'..'P4', or null when the record has none
 *   RELACOES, relacao(r)    'equipe' | 'solicitante' | 'gestor' | 'aprovador' | ''
 *   equipe(r)               a team viewer (relacao 'equipe'; never the role)
 *   ACOES                   action vocabulary: value → { rotulo, act, icone }
 *   pode(r, acao)           acao is listed in r.acoes (a missing list: nothing)
 *   interno(r)              internal queue (espaco.destino 'interna'); else tracker
 *   destino(r)              espaco.destino or null
 *   espacoNome(r)           espaco.nome, else 'Tecnologia'
 *   abriu(r, me)            the viewer opened it (relacao 'solicitante' or same id)
 *   timeCaminho(r)          caminho.timeKey, else vinculo.time.key
 *   timeTask(r)             vinculo.time.key, else timeCaminho(r)
 *   linkTask(r, app)        the task's address: app.cirrano + '/issue/' + code, else vinculo.url, else null
 *
 * Shared pieces:
 *   rota(numero, sufixo)              '/api/pedidos/' + encoded code + suffix
 *   info(item)                        the position text of a row
 *   linha(item)                       the asking side's request row (markup)
 *   aprovar(numero, destino)          approve through rodar → promise
 *   negar(numero, nome)               opens the deny dialog
 *   distribuicao(opcoes)              the decision model's distribution (markup)
 *   cartaoIa(cartao, { destaques, attrs, fato, texto })   the AI card (markup);
 *                                     texto(t) returns the text's own markup
 */
(function () {
  'use strict';

  const UI = window.VelundaUI;
  const Api = window.VelundaApi;
  const V = () => window.Velunda;
  const esc = UI.esc;

  // ---------------------------------------------------------------- record

  const STATUS_ORDEM = ['aprovacao', 'triagem', 'fila', 'atendimento', 'aguardando', 'resolvido', 'encerrado', 'cancelado'];
  const NIVEIS = ['P1', 'P2', 'P3', 'P4'];
  const RELACOES = ['equipe', 'solicitante', 'gestor', 'aprovador'];

  const ACOES = Object.freeze({
    aprovar: { rotulo: 'Aprovar', act: 'aprovar', icone: 'ph-check' },
    negar: { rotulo: 'Negar', act: 'negar', icone: 'ph-x' },
    aceitar: { rotulo: 'Aceitar na fila', act: 'aceitar', icone: 'ph-check' },
    redirecionar: { rotulo: 'Redirecionar', act: 'redirecionar', icone: 'ph-arrow-bend-up-right' },
    prioridade: { rotulo: 'Ajustar prioridade', act: 'prioridade', icone: 'ph-flag' },
    mesclar: { rotulo: 'Mesclar com outro', act: 'mesclar', icone: 'ph-arrows-merge' },
    pedir_info: { rotulo: 'Pedir informação', act: 'pedirinfo', icone: 'ph-chat-circle' },
    recusar: { rotulo: 'Recusar', act: 'recusar', icone: 'ph-x-circle' },
    aplicar_ia: { rotulo: 'Aplicar sugestão', act: 'ia-aplicar', icone: 'ph-sparkle' },
    assumir: { rotulo: 'Assumir', act: 'assumir', icone: 'ph-user' },
    resolver: { rotulo: 'Marcar como resolvido', act: 'resolver', icone: 'ph-check-circle' },
    confirmar: { rotulo: 'Resolvido, obrigado', act: 'confirmar', icone: 'ph-check' },
    reabrir: { rotulo: 'Reabrir este pedido', act: 'reabrir', icone: 'ph-arrows-clockwise' },
    cancelar: { rotulo: 'Cancelar este pedido', act: 'cancelar', icone: 'ph-x-circle' },
    seguir: { rotulo: 'Acompanhar este pedido', act: 'seguir', icone: 'ph-arrows-merge' },
    responder: { rotulo: 'Responder', act: 'msg', icone: 'ph-paper-plane-right' },
    nota_interna: { rotulo: 'Nota interna', act: 'nota', icone: 'ph-lock' },
  });

  const temChave = (o, k) => Object.prototype.hasOwnProperty.call(o, k);
  const objeto = (v) => (v && typeof v === 'object' && !Array.isArray(v) ? v : null);

  function status(r) {
    const s = r && r.status;
    return typeof s === 'string' && temChave(UI.STATUS, s) ? s : 'triagem';
  }
  function statusInfo(r) { return UI.statusInfo(status(r)); }
  function rotuloStatus(r) {
    if (r && typeof r.statusRotulo === 'string' && r.statusRotulo) return r.statusRotulo;
    const i = statusInfo(r);
    return r && r.quemPediu ? i.me : i.l;
  }
  function ativo(r) { return UI.ATIVOS.indexOf(status(r)) >= 0; }
  function final(r) { return UI.FINAIS.indexOf(status(r)) >= 0; }
  function nivel(r) { return r && NIVEIS.indexOf(r.nivel) >= 0 ? r.nivel : null; }
  function relacao(r) { return r && RELACOES.indexOf(r.relacao) >= 0 ? r.relacao : ''; }
  function equipe(r) { return relacao(r) === 'equipe'; }
  function pode(r, acao) { return !!(r && Array.isArray(r.acoes) && r.acoes.indexOf(acao) >= 0); }
  function destino(r) {
    const e = objeto(r && r.espaco);
    return e && typeof e.destino === 'string' ? e.destino : null;
  }
  function interno(r) { return destino(r) === 'interna'; }
  function espacoNome(r) {
    const e = objeto(r && r.espaco);
    return e && e.nome ? String(e.nome) : 'Tecnologia';
  }
  function abriu(r, me) {
    if (relacao(r) === 'solicitante') return true;
    const eu = me && me.pessoa && me.pessoa.id;
    const s = objeto(r && r.solicitante);
    return eu !== undefined && eu !== null && !!s && s.id === eu;
  }
  function timeCaminho(r) {
    const c = objeto(r && r.caminho);
    if (c && c.timeKey) return String(c.timeKey);
    const v = objeto(r && r.vinculo);
    const t = v && objeto(v.time);
    return t && t.key ? String(t.key) : '';
  }
  function timeTask(r) {
    const v = objeto(r && r.vinculo);
    const t = v && objeto(v.time);
    return t && t.key ? String(t.key) : timeCaminho(r);
  }
  function linkTask(r, app) {
    const v = objeto(r && r.vinculo);
    if (!v || !v.code) return v && typeof v.url === 'string' && v.url ? v.url : null;
    const base = app && typeof app.cirrano === 'string' ? app.cirrano.replace(/\/+$/, '') : '';
    if (base) return base + '/issue/' + encodeURIComponent(String(v.code));
    return typeof v.url === 'string' && v.url ? v.url : null;
  }

  // ---------------------------------------------------------------- pieces

  function rota(numero, sufixo) {
    return '/api/pedidos/' + encodeURIComponent(String(numero == null ? '' : numero)) + (sufixo || '');
  }

  function info(it) {
    const s = status(it);
    const resp = objeto(it && it.responsavel);
    if (s === 'fila' && it.posicao != null && it.posicao !== '') return it.posicao + 'º na fila';
    if (s === 'atendimento' && resp && UI.primeiroNome(resp.nome)) return 'com ' + UI.primeiroNome(resp.nome);
    if (s === 'aguardando') {
      if (it.statusRotulo === UI.STATUS.aguardando.me) return 'aguardando você';
      const sol = objeto(it.solicitante);
      return ('aguardando ' + UI.primeiroNome(sol && sol.nome)).trim();
    }
    return UI.statusInfo(s).l;
  }

  function linha(it) {
    it = it || {};
    const numero = String(it.numero || '');
    const titulo = it.titulo == null ? '' : String(it.titulo);
    const cam = objeto(it.caminho);
    return '<div class="vl-linha" data-row="' + esc(numero) + '" data-ci-row>' +
      UI.statusDot(status(it), it.statusRotulo) +
      '<button type="button" class="vl-linha-abrir" data-open="' + esc(numero) + '" aria-label="' +
        esc('Abrir pedido ' + numero + ': ' + titulo) + '">' +
        '<span class="vl-linha-cod">' + esc(numero) + '</span> <span class="vl-linha-tit">' + esc(titulo) + '</span></button>' +
      '<span class="vl-linha-cam">' + esc(cam && cam.nomeCompleto ? cam.nomeCompleto : '') + '</span>' +
      '<span class="vl-linha-info">' + esc(info(it)) + '</span>' +
      '<span class="vl-linha-idade">' + esc(it.idadeTexto || '') + '</span>' +
      UI.avatar(objeto(it.responsavel)) +
      '</div>';
  }

  function aprovar(numero, dest) {
    const toast = numero + ' aprovado' + (dest === 'interna' ? '' : ' · criando a task no Cirrano…');
    return V().rodar(Api.post(rota(numero, '/aprovacao'), { decisao: 'aprovar' }),
      { toast, icone: 'ph-arrows-clockwise', numero });
  }

  function negar(numero, nome) {
    const quem = nome ? String(nome) : 'quem pediu';
    UI.dialogo({
      danger: true,
      icon: 'ph-x-circle',
      title: 'Negar ' + numero + '?',
      body: 'O pedido é cancelado e ' + quem + ' recebe o motivo por e-mail. Dá para abrir de novo depois.',
      label: 'Motivo',
      placeholder: 'Ex.: já temos esse relatório no BI; use o painel de devoluções.',
      confirm: 'Negar pedido',
      onOk: (motivo) => {
        const corpo = motivo ? { decisao: 'negar', motivo } : { decisao: 'negar' };
        return V().rodar(Api.post(rota(numero, '/aprovacao'), corpo),
          { toast: numero + ' negado. Quem pediu foi avisado.', icone: 'ph-x-circle' });
      },
    });
  }

  function pctDe(v) {
    const n = typeof v === 'number' ? v : (typeof v === 'string' && v.trim() !== '' ? Number(v) : NaN);
    if (!isFinite(n)) return 0;
    return Math.max(0, Math.min(100, Math.round(n)));
  }

  function distribuicao(opcoes) {
    const l = Array.isArray(opcoes) ? opcoes : [];
    return '<div class="vl-dist" role="img" aria-label="Distribuição do modelo de decisão">' + l.map((o) => {
      o = objeto(o) || {};
      const p = pctDe(o.pct);
      return '<div class="vl-dist-linha" data-top="' + (o.top ? 'true' : 'false') + '">' +
        '<span class="vl-dist-rot"><i class="ph ' + UI.icone(o.icone, 'ph-question') + ' vl-dist-ic" aria-hidden="true"></i>' +
          esc(o.rotulo) + '</span>' +
        '<span class="vl-dist-trilho"><span class="vl-dist-barra" style="width:' + p + '%"></span></span>' +
        '<b class="vl-dist-pct">' + p + '%</b></div>';
    }).join('') + '</div>';
  }

  // Escaped text with each highlight in bold, and a leading percentage too.
  function realcar(texto, destaques) {
    let h = esc(texto);
    (Array.isArray(destaques) ? destaques : []).forEach((d) => {
      const e = esc(d);
      if (e) h = h.split(e).join('<b>' + e + '</b>');
    });
    return h.replace(/^(\d{1,3}%)/, '<b>$1</b>');
  }

  function atributos(a) {
    if (!a || typeof a !== 'object') return '';
    return Object.keys(a).filter((k) => /^[a-z][a-z0-9-]*$/.test(k) && a[k] !== undefined && a[k] !== null && a[k] !== false)
      .map((k) => ' ' + k + '="' + esc(a[k] === true ? 'true' : a[k]) + '"').join('');
  }

  function cartaoIa(c, o) {
    c = objeto(c) || {};
    o = o || {};
    let h = '<section class="vl-ia" aria-label="' + esc(c.eyebrow || 'Sugestão') + '"' +
      (c.tipo ? ' data-tipo="' + esc(c.tipo) + '"' : '') + '>';
    h += '<div class="vl-ia-head"><i class="ph ph-sparkle vl-ia-brilho" aria-hidden="true"></i>' +
      '<span class="vl-ia-eyebrow">' + esc(c.eyebrow) + '</span>' +
      (c.origem ? '<span class="vl-ia-origem"> · ' + esc(c.origem) + '</span>' : '') +
      (c.confianca ? '<span class="vl-ia-conf" data-conf="' + esc(c.confianca) + '">' +
        esc(c.confiancaRotulo || 'confiança ' + c.confianca) + '</span>' : '') +
      '</div>';
    if (c.texto) {
      h += '<p class="vl-ia-texto">' + (typeof o.texto === 'function' ? o.texto(c.texto) : realcar(c.texto, o.destaques)) + '</p>';
    }
    if (Array.isArray(c.distribuicao) && c.distribuicao.length) h += distribuicao(c.distribuicao);
    if (Array.isArray(c.fatos) && c.fatos.length) {
      h += '<dl class="vl-ia-fatos">' + c.fatos.map((f) => {
        f = objeto(f) || {};
        let v;
        if (typeof o.fato === 'function') v = o.fato(f);
        else {
          v = (f.icone ? '<i class="ph ' + UI.icone(f.icone) + '" aria-hidden="true"></i> ' : '') + esc(f.valor) +
            (f.detalhe ? ' <span class="vl-quieto">' + esc(f.detalhe) + '</span>' : '');
        }
        return '<div class="vl-ia-fato"><dt>' + esc(f.rotulo) + '</dt><dd>' + v + '</dd></div>';
      }).join('') + '</dl>';
    }
    const acoes = Array.isArray(c.acoes) ? c.acoes : [];
    if (c.ajuda || acoes.length) {
      h += '<div class="vl-ia-acoes">' + (c.ajuda ? '<p class="vl-ia-ajuda">' + esc(c.ajuda) + '</p>' : '');
      h += '<div class="vl-ia-botoes">' + acoes.map((a) => {
        a = objeto(a) || {};
        const attrs = atributos(typeof o.attrs === 'function' ? o.attrs(a) : null);
        const ic = a.icone ? '<i class="ph ' + UI.icone(a.icone) + '" aria-hidden="true"></i>' : '';
        return a.primaria
          ? '<button type="button" class="ci-btn ci-btn-primary ci-btn-sm"' + attrs + '>' + ic + esc(a.rotulo) + '</button>'
          : '<button type="button" class="ci-btn ci-btn-ghost ci-btn-sm vl-btn-texto"' + attrs + '>' + esc(a.rotulo) + '</button>';
      }).join('') + '</div></div>';
    }
    return h + '</section>';
  }

  window.VelundaPedido = Object.freeze({
    // record
    STATUS_ORDEM: Object.freeze(STATUS_ORDEM.slice()),
    NIVEIS: Object.freeze(NIVEIS.slice()),
    RELACOES: Object.freeze(RELACOES.slice()),
    ACOES,
    status,
    statusInfo,
    rotuloStatus,
    ativo,
    final,
    nivel,
    relacao,
    equipe,
    pode,
    destino,
    interno,
    espacoNome,
    abriu,
    timeCaminho,
    timeTask,
    linkTask,
    // shared pieces
    rota,
    info,
    linha,
    aprovar,
    negar,
    distribuicao,
    cartaoIa,
  });
})();
