/* Triage operations, shared by every place that takes requests in: accept,
 * redirect, entry priority, merge, ask for information, refuse, the AI
 * suggestion's buttons and the score breakdown. Loaded right after
 * pedido-comum; published as VelundaPedido.triagem.
 *
 * Each place registers the operations among its own view actions and passes
 * what it already holds. The texts differ a little per place, so every call
 * names its place in `lugar`:
 *   'pedido'  the request page (the default): reads what it needs, goes back
 *             in history after a merge or a refusal;
 *   'fila'    the queue console: uses the data read with the page, stays;
 *   'inicio'  the team's home: paths from its path-load list (`carga`).
 *
 * Options every operation takes (all optional):
 *   registro  the request record or list item (texts, current path/level)
 *   onFeito   called with the service's answer after a successful write
 *
 *   aceitar(codigo, o)            o.carga (home) → promise of the write
 *   redirecionar(codigo, o)       o.caminhos (normalised, see caminhosDeFilas),
 *                                 o.carga (home), o.atual (current slug)
 *   prioridade(codigo, o)         o.niveis (workspace levels)
 *   mesclar(codigo, o)            o.candidatos (list items, or their promise), o.bonus
 *   mesclarEm(codigo, alvo, o)    direct merge from an AI card (viaIa)
 *   pedirInfo(codigo, o)
 *   recusar(codigo, o)            o.espacoNome (the console's workspace)
 *   aplicarIa(codigo, sugestao, o) / descartarIa(codigo, sugestao, o)
 *   score(codigo, ancora, o)      o.item: build the rows from the item (home)
 *
 * The dialog operations return a promise that settles once the dialog is
 * open (or rejects when the read behind it failed: the action's error toast);
 * the button operations return the write's promise.
 */
(function () {
  'use strict';

  const UI = window.VelundaUI;
  const Api = window.VelundaApi;
  const P = window.VelundaPedido;
  const V = () => window.Velunda;
  const esc = UI.esc;

  const REF_MS = 5 * 60 * 1000;
  const BONUS_PADRAO = 5;

  const NIVEIS_PADRAO = Object.freeze([
    Object.freeze({ nivel: 'P1', rotulo: 'Urgente', base: 100, resolucaoHoras: 4 }),
    Object.freeze({ nivel: 'P2', rotulo: 'Alta', base: 60, resolucaoHoras: 16 }),
    Object.freeze({ nivel: 'P3', rotulo: 'Média', base: 30, resolucaoHoras: 40 }),
    Object.freeze({ nivel: 'P4', rotulo: 'Baixa', base: 10, resolucaoHoras: 160 }),
  ]);

  const TXT_REDIR_TRACKER = 'Troca o caminho e move a task de time no Cirrano. Quem pediu é avisado.';
  const TXT_REDIR_INTERNO = 'Troca o caminho do pedido. Quem pediu é avisado.';
  const TXT_INFO_TRACKER = 'Aplica a label Aguardando solicitante na task, pausa o SLA e avisa por e-mail. ' +
    'Quando a pessoa responder, a label sai e o prazo volta.';
  const TXT_INFO_INTERNO = 'Pausa o SLA e avisa por e-mail. Quando a pessoa responder, o prazo volta.';
  const SEM_CANDIDATOS = 'Nenhum outro pedido ativo para mesclar.';

  const obj = (v) => (v && typeof v === 'object' && !Array.isArray(v) ? v : null);
  const lista = UI.lista;
  const numero = (v) => (typeof v === 'number' && isFinite(v) ? v : null);
  const texto = UI.texto;

  function lugarDe(o) {
    if (o.lugar === 'fila' || o.lugar === 'inicio' || o.lugar === 'pedido') return o.lugar;
    return Array.isArray(o.carga) ? 'inicio' : 'pedido';
  }

  function espacoQuery(r) {
    const e = obj(r && r.espaco);
    return e && e.slug ? { espaco: String(e.slug) } : null;
  }

  function nomeSolicitante(r) {
    const s = obj(r && r.solicitante);
    return s && s.nome ? String(s.nome) : '';
  }

  // A write: the toast and reload of `rodar`; a request that moved on (409)
  // reloads the page as well, so its buttons follow the fresh `acoes`.
  function escrever(promessa, o, fim) {
    return V().rodar(promessa, o).then((res) => {
      if (typeof fim === 'function') fim(res);
      return res;
    }, (e) => {
      if (e && e.status === 409) V().recarregar({ forcar: true }).catch(() => {});
      throw e;
    });
  }

  function feito(o, res) {
    if (typeof o.onFeito !== 'function') return;
    try { o.onFeito(res); } catch (e) { console.error('[velunda] onFeito:', e); }
  }

  // ------------------------------------------------------------ reference data

  // The active paths of a GET /api/filas answer: slug, nome, cor, time (key),
  // ativos, limite, gerenciada.
  function caminhosDeFilas(filas) {
    const f = obj(filas);
    return lista(f && f.caminhos).filter((e) => obj(e) && obj(e.caminho) && e.caminho.ativo !== false && e.caminho.slug)
      .map((e) => {
        const c = e.caminho;
        const t = obj(e.time);
        const w = obj(e.wip);
        return {
          slug: String(c.slug),
          nome: texto(c.nomeCompleto || c.nome || c.slug),
          cor: c.cor,
          time: t && t.key ? String(t.key) : '',
          ativos: w ? numero(w.ativos) : null,
          limite: w ? numero(w.limite) : null,
          wip: !!w,
          gerenciada: !!e.ordemGerenciada,
        };
      });
  }

  // The home's path-load list (`cargaPorCaminho`) in the same shape.
  function caminhosDaCarga(carga) {
    return lista(carga).filter((e) => obj(e) && e.slug).map((e) => ({
      slug: String(e.slug),
      nome: texto(e.caminho || e.slug),
      cor: e.cor,
      time: e.time ? String(e.time) : '',
      ativos: numero(e.ativos),
      limite: numero(e.wip),
      wip: true,
      gerenciada: false,
    }));
  }

  // Levels of a GET /api/espaco answer, or the defaults.
  function niveisDe(espaco) {
    const l = lista(obj(espaco) && espaco.niveis).filter((n) => obj(n) && P.NIVEIS.indexOf(n.nivel) >= 0);
    return l.length ? l : NIVEIS_PADRAO.slice();
  }

  function bonusDe(v) {
    return numero(v) === null ? BONUS_PADRAO : v;
  }

  function lerCaminhos(r) {
    return V().ler('/api/filas', espacoQuery(r)).then(caminhosDeFilas);
  }

  function lerEspaco(r) {
    return V().ler('/api/espaco', espacoQuery(r), { ref: true, fresco: REF_MS });
  }

  // ------------------------------------------------------------ accept

  function aceitar(codigo, o) {
    o = o || {};
    const lugar = lugarDe(o);
    const r = obj(o.registro);
    const toast = (res) => {
      const base = codigo + ' aceito · ';
      if (lugar === 'pedido') {
        if (P.interno(r)) return base + 'entrou na fila';
        const k = P.timeCaminho(r);
        return base + 'task movida para o Backlog' + (k ? ' do time ' + k : '');
      }
      if (lugar === 'fila') {
        const c = obj(r && r.caminho);
        return base + 'task movida para o Backlog' + (c && c.timeKey ? ' do time ' + c.timeKey : '');
      }
      const ped = obj(res && res.pedido);
      const slug = ped && obj(ped.caminho) ? ped.caminho.slug : null;
      const e = caminhosDaCarga(o.carga).filter((c) => c.slug === slug)[0];
      return base + 'task movida para o Backlog' + (e && e.time ? ' do time ' + e.time : '');
    };
    return escrever(Api.post(P.rota(codigo, '/triagem/aceitar'), {}),
      { toast, icone: 'ph-check-circle', numero: codigo }, (res) => feito(o, res));
  }

  // ------------------------------------------------------------ redirect

  function descCaminho(c, lugar) {
    if (lugar === 'fila') {
      return 'time ' + (c.time || '—') + (c.wip && c.ativos !== null && c.limite !== null ? ' · WIP ' + c.ativos + '/' + c.limite : '');
    }
    if (lugar === 'inicio') {
      return 'time ' + c.time + ' · WIP ' + (c.ativos === null ? 0 : c.ativos) + '/' + (c.limite === null ? '—' : c.limite);
    }
    return (c.time ? 'time ' + c.time + ' · ' : '') + 'WIP ' + (c.ativos === null ? 0 : c.ativos) +
      (c.limite !== null ? '/' + c.limite : '');
  }

  function redirecionar(codigo, o) {
    o = o || {};
    const lugar = lugarDe(o);
    const r = obj(o.registro);
    let fonte;
    if (lugar === 'inicio') fonte = Promise.resolve(caminhosDaCarga(o.carga));
    else if (Array.isArray(o.caminhos)) fonte = Promise.resolve(o.caminhos);
    else fonte = lerCaminhos(r);
    return fonte.then((caminhos) => {
      const tracker = lugar !== 'pedido' || !P.interno(r);
      let atual = o.atual;
      if (atual === undefined) atual = lugar === 'inicio' ? null : (obj(r && r.caminho) ? r.caminho.slug : null);
      UI.dialogo({
        icon: 'ph-arrow-bend-up-right',
        title: 'Redirecionar ' + codigo,
        body: tracker ? TXT_REDIR_TRACKER : TXT_REDIR_INTERNO,
        pick: caminhos.map((c) => [c.slug, c.nome, descCaminho(c, lugar), UI.camDot(c.cor)]),
        cur: atual === undefined ? null : atual,
        onPick: (slug) => {
          if (slug === atual) return undefined;
          const e = caminhos.filter((c) => c.slug === slug)[0];
          let toast;
          if (lugar === 'pedido') {
            toast = codigo + ' → ' + (e ? e.nome : slug) + (e && e.time && tracker ? ' · task movida para o time ' + e.time : '');
          } else if (!e) {
            toast = codigo + ' → novo caminho';
          } else {
            toast = codigo + ' → ' + e.nome + (e.time ? ' · task movida para o time ' + e.time : '');
          }
          return escrever(Api.post(P.rota(codigo, '/triagem/redirecionar'), { caminho: slug }),
            { toast, icone: 'ph-arrow-bend-up-right', numero: codigo }, (res) => feito(o, res));
        },
      });
    });
  }

  // ------------------------------------------------------------ entry priority

  function prioridade(codigo, o) {
    o = o || {};
    const lugar = lugarDe(o);
    const r = obj(o.registro);
    const fonte = lugar === 'pedido' && !Array.isArray(o.niveis)
      ? lerEspaco(r).then(niveisDe)
      : Promise.resolve(Array.isArray(o.niveis) && o.niveis.length ? niveisDe({ niveis: o.niveis }) : NIVEIS_PADRAO.slice());
    return fonte.then((niveis) => {
      const atual = P.nivel(r);
      const cir = (n) => (UI.NIVEL[n] ? UI.NIVEL[n].cir : n);
      const rotulo = (n) => (lugar === 'pedido' ? texto(n.rotulo) : cir(n.nivel));
      UI.dialogo({
        icon: 'ph-flag',
        title: 'Prioridade de entrada',
        body: 'Vale até o aceite; depois a prioridade passa a ser do Cirrano. O ajuste fica no histórico.',
        pick: niveis.map((n) => [n.nivel, n.nivel + ' · ' + rotulo(n),
          lugar === 'pedido'
            ? 'base ' + UI.num(n.base, 1) + ' · solução em ' + UI.num(n.resolucaoHoras, 1) + ' h úteis'
            : 'base ' + texto(n.base),
          UI.bars(n.nivel)]),
        cur: atual,
        onPick: (nivel) => {
          if (nivel === atual) return undefined;
          const n = niveis.filter((x) => x.nivel === nivel)[0];
          return escrever(Api.post(P.rota(codigo, '/triagem/prioridade'), { nivel }),
            { toast: codigo + ' agora é ' + nivel + ' · ' + rotulo(n), icone: 'ph-flag', numero: codigo }, (res) => feito(o, res));
        },
      });
    });
  }

  // ------------------------------------------------------------ merge

  function mesclarEm(codigo, alvo, o, viaIa) {
    o = o || {};
    const lugar = lugarDe(o);
    if (!alvo) return undefined;
    const corpo = viaIa ? { alvo: String(alvo), viaIa: true } : { alvo: String(alvo) };
    const toast = (res) => {
      const a = obj(res && res.alvo);
      const s = a ? numero(a.score) : null;
      return codigo + ' mesclado em ' + alvo + (s !== null ? ' · score de ' + alvo + ' subiu para ' + Math.round(s) : '');
    };
    return escrever(Api.post(P.rota(codigo, '/triagem/mesclar'), corpo),
      { toast, icone: 'ph-arrows-merge', numero: String(alvo) }, (res) => {
        // the request became a duplicate: its page has nothing left to do
        if (lugar === 'pedido') V().voltar();
        feito(o, res);
      });
  }

  function mesclar(codigo, o) {
    o = o || {};
    const lugar = lugarDe(o);
    const r = obj(o.registro);
    const fonte = o.candidatos
      ? Promise.resolve(o.candidatos).then(lista)
      : Api.get('/api/pedidos', Object.assign({ escopo: 'fila' }, espacoQuery(r) || {}, { ordem: 'score', pageSize: 200 }))
        .then((d) => lista(obj(d) && d.itens));
    return fonte.then((itens) => {
      // a confidential request never receives a merge: the merged request's
      // requester would start to see it
      const cands = itens.filter((i) => obj(i) && i.numero && i.numero !== codigo && !i.confidencial &&
        (lugar === 'pedido' || P.ativo(i)));
      if (!cands.length && lugar === 'pedido') {
        UI.toast(SEM_CANDIDATOS, 'ph-info');
        return;
      }
      let bonus;
      if (lugar === 'pedido') {
        const sc = obj(r && r.score);
        const cfg = sc && obj(sc.config);
        bonus = UI.num(bonusDe(cfg && cfg.bonusSolicitante), 2);
      } else {
        bonus = String(bonusDe(o.bonus)).replace('.', ',');
      }
      const semSetor = lugar === 'pedido' ? 'sem setor' : 'Sem setor';
      UI.dialogo({
        icon: 'ph-arrows-merge',
        title: 'Mesclar ' + codigo + ' em…',
        body: 'O pedido vira duplicata do escolhido: mesma task, +' + bonus +
          ' no score por solicitante e os dois recebem as mesmas atualizações.',
        pick: cands.map((i) => {
          const c = obj(i.caminho);
          const s = obj(i.solicitante);
          return [String(i.numero), i.numero + ' · ' + texto(i.titulo),
            texto(c && (c.nomeCompleto || c.nome)) + ' · ' + (s && s.setor ? s.setor : semSetor),
            UI.statusIcon(P.status(i))];
        }),
        onPick: (alvo) => mesclarEm(codigo, alvo, o, false),
      });
    });
  }

  // ------------------------------------------------------------ ask for information

  function pedirInfo(codigo, o) {
    o = o || {};
    const lugar = lugarDe(o);
    const r = obj(o.registro);
    const nome = nomeSolicitante(r);
    const interno = lugar === 'pedido' && P.interno(r);
    UI.dialogo({
      icon: 'ph-chat-circle',
      title: 'Pedir informação a ' + (nome ? UI.primeiroNome(nome) : 'quem pediu'),
      body: interno ? TXT_INFO_INTERNO : TXT_INFO_TRACKER,
      label: 'O que você precisa saber?',
      placeholder: 'Ex.: qual o número de um pedido que deu erro e o horário?',
      confirm: 'Enviar e pausar o prazo',
      onOk: (t) => {
        if (!t) return false;
        return escrever(Api.post(P.rota(codigo, '/triagem/pedir-info'), { texto: t }),
          { toast: 'Pergunta enviada a ' + (nome || 'quem pediu') + ' · SLA pausado', icone: 'ph-eye', numero: codigo }, (res) => feito(o, res));
      },
    });
    return Promise.resolve();
  }

  // ------------------------------------------------------------ refuse

  function recusar(codigo, o) {
    o = o || {};
    const lugar = lugarDe(o);
    const r = obj(o.registro);
    let comTask;
    let nome;
    let espaco;
    if (lugar === 'pedido') {
      const vin = obj(r && r.vinculo);
      comTask = !P.interno(r) && !!vin && !!(vin.code || vin.url);
      nome = nomeSolicitante(r) || 'Quem pediu';
      espaco = P.espacoNome(r);
    } else {
      comTask = true;
      nome = nomeSolicitante(r) || 'Quem pediu';
      espaco = o.espacoNome ? String(o.espacoNome) : 'Tecnologia';
    }
    UI.dialogo({
      danger: true,
      icon: 'ph-x-circle',
      title: 'Recusar ' + codigo + '?',
      body: (comTask ? 'Cancela o pedido e a task no Cirrano. ' : 'Cancela o pedido. ') + nome +
        ' recebe o motivo. Use para o que não é da ' + espaco + ' ou já foi resolvido.',
      label: 'Motivo',
      placeholder: 'Ex.: isso é com o Facilities; abra pelo espaço deles.',
      confirm: 'Recusar pedido',
      onOk: (motivo) => {
        if (!motivo) return false;
        return escrever(Api.post(P.rota(codigo, '/triagem/recusar'), { motivo }),
          { toast: codigo + ' recusado' + (comTask ? ' · task cancelada no Cirrano' : ''), icone: 'ph-x-circle' }, (res) => {
            if (lugar === 'pedido') V().voltar();
            feito(o, res);
          });
      },
    });
    return Promise.resolve();
  }

  // ------------------------------------------------------------ the AI suggestion

  function idSugestao(s) {
    const x = obj(s);
    return x && x.sugestaoId ? String(x.sugestaoId) : '';
  }

  function aplicarIa(codigo, sugestao, o) {
    o = o || {};
    const id = idSugestao(sugestao);
    if (!id) return undefined;
    return escrever(Api.post(P.rota(codigo, '/triagem/aplicar-ia'), { sugestaoId: id }),
      { toast: 'Sugestão aplicada em ' + codigo + ' · registrada no histórico', icone: 'ph-sparkle', numero: codigo },
      (res) => feito(o, res));
  }

  function descartarIa(codigo, sugestao, o) {
    o = o || {};
    const id = idSugestao(sugestao);
    if (!id) return undefined;
    return escrever(Api.post(P.rota(codigo, '/ia/descartar'), { sugestaoId: id }), {}, (res) => feito(o, res));
  }

  // ------------------------------------------------------------ score breakdown

  function sinal(n) { return (n > 0 ? '+' : '') + UI.num(n, 1); }

  // The rows from a list item's own score (the home shows its top item so).
  function parcelasDoItem(it) {
    const s = obj(it && it.score) || {};
    const nv = P.nivel(it);
    const sla = obj(it && it.sla);
    const idade = obj(it && it.idade);
    const bonus = numero(s.bonus) || 0;
    const ajuste = numero(s.ajuste) || 0;
    return [
      { rotulo: 'Prioridade', texto: nv ? nv + ' · ' + UI.NIVEL[nv].cir : '—', valor: s.prioridade },
      { rotulo: 'Prazo', texto: sla && sla.texto ? String(sla.texto) : 'sem prazo correndo', valor: s.prazo },
      { rotulo: 'Idade', texto: 'aberto ' + texto(idade && idade.texto ? idade.texto : it && it.idadeTexto), valor: s.idade },
      { rotulo: 'Bônus', texto: (bonus ? 'solicitantes a mais' : 'sem mesclagem') + (ajuste ? ' · ajuste ' + sinal(ajuste) : ''), valor: bonus + ajuste },
    ];
  }

  function htmlScore(codigo, parcelas, total) {
    const v = (x) => {
      const n = typeof x === 'number' ? x : Number(x);
      return isFinite(n) ? String(Math.round(n)) : '—';
    };
    return '<div class="vl-score-pop"><h2 class="vl-score-pop-tit">' + esc('Score de ' + codigo) + '</h2><dl>' +
      lista(parcelas).filter(obj).map((p) => '<div class="vl-score-pop-linha"><dt><span>' + esc(p.rotulo) + '</span>' +
        (p.texto ? '<small>' + esc(p.texto) + '</small>' : '') + '</dt><dd>' + esc(v(p.valor)) + '</dd></div>').join('') +
      '<div class="vl-score-pop-linha vl-score-pop-total"><dt><span>Total</span></dt><dd>' + esc(v(total)) + '</dd></div></dl></div>';
  }

  function score(codigo, ancora, o) {
    o = o || {};
    const fonte = obj(o.item)
      ? Promise.resolve({ numero: codigo, parcelas: parcelasDoItem(o.item), total: obj(o.item.score) ? o.item.score.total : null })
      : Api.get(P.rota(codigo, '/score'));
    return fonte.then((d) => {
      d = obj(d) || {};
      UI.popover({ ancora, rotulo: 'Detalhamento do score', html: htmlScore(codigo, d.parcelas, d.total), altura: 250 });
    });
  }

  const triagem = Object.freeze({
    NIVEIS_PADRAO,
    caminhosDeFilas,
    caminhosDaCarga,
    niveisDe,
    aceitar,
    redirecionar,
    prioridade,
    mesclar,
    mesclarEm: (codigo, alvo, o) => mesclarEm(codigo, alvo, o, true),
    pedirInfo,
    recusar,
    aplicarIa,
    descartarIa,
    score,
    parcelasDoItem,
  });

  // One global per script stays true: the shared request pieces gain `triagem`.
  window.VelundaPedido = Object.freeze(Object.assign({}, P, { triagem }));
})();
