/* The "Novo pedido" dialog (view `novo`): opened over whatever page is on
   screen from "Novo", the C key, the palette or #/novo. The decision model
   classifies the text while the person types; the service decides path and
   deadline after the request is sent. */
(function () {
  'use strict';
  const V = window.Velunda;
  const UI = window.VelundaUI;
  const Api = window.VelundaApi;
  const esc = UI.esc;

  const MIN_TEXTO = 12;
  const TITULO_MAX = 180;
  const DETALHES_MAX = 20000; // the service refuses longer details
  const CATALOGO_MS = 5 * 60 * 1000;
  const SEM_TIPOS = 'Nenhum tipo de pedido aberto para você neste espaço.';
  const MSG_FALHA = 'Não deu certo. Tente de novo.';
  const MSG_TITULO = 'Dê um título ao pedido para seguir.';
  const CAMADA = 'novo';

  let form = null;       // the open form, null while closed
  let abrindo = false;   // the catalogue is being read for an opening
  let timer = null;      // pending classification
  let seq = 0;           // only the latest classification may land
  let geracao = 0;       // raised at every change of signed-in person
  let focoAntes = null;  // where the focus goes back after closing
  // The form closed without being sent, brought back by the next opening
  // until it is sent, discarded or the person changes.
  let rascunho = null;

  const lista = UI.lista;
  const texto = UI.texto;

  function lerCatalogo() {
    return V.ler('/api/catalogo', null, { ref: true, fresco: CATALOGO_MS, velho: true });
  }

  function tipoPorSlug(slug) {
    if (!form || slug === null || slug === undefined || slug === '') return null;
    const ts = lista(form.catalogo.tipos);
    for (let i = 0; i < ts.length; i++) if (ts[i] && ts[i].slug === slug) return ts[i];
    return null;
  }

  function tipoAtual() { return tipoPorSlug(form && form.tipo); }

  function espacoSlug() {
    const e = form && form.catalogo && form.catalogo.espaco;
    return e && typeof e.slug === 'string' && e.slug ? e.slug : null;
  }

  function primeiraOpcao(p) {
    const o = p && lista(p.opcoes)[0];
    return o && o.valor !== undefined ? o.valor : null;
  }

  // ------------------------------------------------------------------ markup

  function marcador(t) { return '<span class="vl-novo-marca">' + esc(t) + '</span>'; }

  // A field in error: marked, and described by its error line.
  function marcasErro(id, descrito) {
    if (!form.erros[id]) return descrito ? ' aria-describedby="' + descrito + '"' : '';
    return ' aria-invalid="true" aria-describedby="' + (descrito ? descrito + ' ' : '') + esc(id) + '-erro"';
  }

  function htmlTipos() {
    return lista(form.catalogo.tipos).map(function (t) {
      const on = t.slug === form.tipo;
      return '<button type="button" class="vl-novo-tipo" id="ftipo-' + esc(t.slug) + '" data-ftipo="' + esc(t.slug) +
        '" aria-pressed="' + on + '"><i class="ph ' + UI.icone(t.icone, 'ph-file-text') + ' vl-novo-tipo-ic" aria-hidden="true"></i>' +
        '<span class="vl-novo-tipo-txt"><span class="vl-novo-tipo-nome">' + esc(t.nome) + '</span>' +
        (t.descricao ? '<span class="vl-novo-tipo-desc">' + esc(t.descricao) + '</span>' : '') + '</span></button>';
    }).join('');
  }

  function htmlCampo(c) {
    const chave = texto(c.chave);
    const id = 'c-' + chave;
    const tipo = c.tipo;
    const guardado = Object.prototype.hasOwnProperty.call(form.campos, chave) ? texto(form.campos[chave]) : null;
    const valor = guardado === null ? '' : guardado;
    const ph = c.placeholder ? ' placeholder="' + esc(c.placeholder) + '"' : '';
    const erro = form.erros[id];
    const attrs = ' id="' + esc(id) + '" data-f="' + esc(id) + '"' + marcasErro(id);
    const obrig = c.obrigatorio && tipo !== 'selecao';
    const req = obrig ? ' aria-required="true"' : '';
    let ctl;
    if (tipo === 'selecao') {
      const ops = lista(c.opcoes).map(texto);
      const atual = guardado !== null && ops.indexOf(guardado) >= 0 ? guardado : ops[0];
      ctl = '<select class="ci-input vl-novo-input"' + attrs + '>' + ops.map(function (o) {
        return '<option value="' + esc(o) + '"' + (o === atual ? ' selected' : '') + '>' + esc(o) + '</option>';
      }).join('') + '</select>';
    } else if (tipo === 'texto_longo') {
      ctl = '<textarea class="ci-input vl-novo-input vl-novo-area"' + attrs + ph + req + ' autocomplete="off">' + esc(valor) + '</textarea>';
    } else if (tipo === 'numero') {
      ctl = '<input type="text" inputmode="decimal" class="ci-input vl-novo-input"' + attrs + ph + req + ' autocomplete="off" value="' + esc(valor) + '">';
    } else if (tipo === 'data') {
      ctl = '<input type="date" class="ci-input vl-novo-input"' + attrs + req + ' autocomplete="off" value="' + esc(valor) + '">';
    } else {
      ctl = '<input type="text" class="ci-input vl-novo-input"' + attrs + ph + req + ' autocomplete="off" value="' + esc(valor) + '">';
    }
    const larga = tipo === 'texto_longo' ? ' vl-novo-campo-larga' : '';
    return '<div class="vl-novo-campo' + larga + '"><label class="vl-novo-rot" for="' + esc(id) + '">' + esc(c.rotulo) +
      (obrig ? ' ' + marcador('Obrigatório') : '') + '</label>' + ctl + (erro ? UI.erroCampo(id, erro) : '') + '</div>';
  }

  function htmlPergunta(p, chave, icone) {
    if (!p || typeof p !== 'object') return '';
    const atual = chave === 'imp' ? form.impacto : form.urgencia;
    const idp = 'fq-' + chave;
    const botoes = lista(p.opcoes).map(function (o) {
      const on = o.valor === atual;
      return '<button type="button" class="vl-novo-escolha" id="fchoice-' + chave + '-' + esc(o.valor) + '" data-fchoice="' + chave +
        '" data-v="' + esc(o.valor) + '" aria-pressed="' + on + '"><b>' + esc(o.rotulo) + '</b>' +
        (o.ajuda ? '<small>' + esc(o.ajuda) + '</small>' : '') + '</button>';
    }).join('');
    return '<div class="vl-novo-pergunta"><p class="vl-novo-q" id="' + idp + '"><i class="ph ' + icone + '" aria-hidden="true"></i>' +
      esc(p.pergunta) + '</p><div class="vl-novo-escolhas" role="group" aria-labelledby="' + idp + '">' + botoes + '</div></div>';
  }

  // The card that applies to the current form, or null.
  function cartaoVisivel() {
    const s = form.sugestao;
    if (!s || !s.cartao || typeof s.cartao !== 'object' || form.silenciado) return null;
    const a = s.acao && typeof s.acao === 'object' ? s.acao : {};
    const k = s.cartao.tipo;
    if (k === 'repetido') return s.cartao;
    if (k === 'classificado') return form.aplicado && a.tipoSlug === form.tipo ? s.cartao : null;
    if (k === 'sugerida') return a.tipoSlug && a.tipoSlug !== form.tipo ? s.cartao : null;
    return null;
  }

  function htmlCartao() {
    const c = cartaoVisivel();
    const P = window.VelundaPedido;
    if (!c || !P || typeof P.cartaoIa !== 'function') return '';
    const a = form.sugestao.acao && typeof form.sugestao.acao === 'object' ? form.sugestao.acao : {};
    const destaques = a.tipo === 'acompanhar' ? [texto(a.numero) + ' · ' + texto(a.titulo)] : [];
    return '<div class="vl-novo-ia">' + P.cartaoIa(c, {
      destaques: destaques,
      attrs: function (x) {
        const a = { id: 'fai-' + texto(x.id), 'data-ai': texto(x.id) };
        if (x.alvo !== undefined && x.alvo !== null && x.alvo !== '') a['data-alvo'] = texto(x.alvo);
        return a;
      },
    }) + '</div>';
  }

  function htmlForm() {
    const t = tipoAtual() || {};
    const ph = t.placeholders && typeof t.placeholders === 'object' ? t.placeholders : {};
    const perg = form.catalogo.perguntas && typeof form.catalogo.perguntas === 'object' ? form.catalogo.perguntas : {};
    const campos = lista(t.campos).filter(function (c) { return c && typeof c === 'object'; }).map(htmlCampo).join('');
    const erroTitulo = !!form.erros['f-titulo'];
    const ajudaPeso = perg.ajuda ? texto(perg.ajuda) : 'Duas perguntas que dá para verificar. Ninguém precisa dizer "é urgente".';

    return '<form class="vl-novo-form" novalidate>' +
      '<header class="vl-dlg-head"><span class="vl-dlg-ic vl-novo-ic"><i class="ph ph-plus-square" aria-hidden="true"></i></span>' +
      '<div class="vl-dlg-tits"><h2 id="formDlgTit" class="vl-dlg-tit">Novo pedido</h2>' +
      '<p class="vl-dlg-body">Conte o que precisa. A Velunda escolhe o time e a prioridade; você acompanha tudo por aqui.</p></div>' +
      '<button type="button" class="ci-icon-btn vl-dlg-x" data-form-close title="Fechar" aria-label="Fechar"><i class="ph ph-x" aria-hidden="true"></i></button></header>' +
      '<div class="vl-novo-corpo">' +
      '<section class="vl-novo-sec" aria-labelledby="fsec-tipo"><h3 class="vl-novo-h" id="fsec-tipo">Tipo de pedido</h3>' +
      '<div class="vl-novo-tipos">' + htmlTipos() + '</div></section>' +
      '<section class="vl-novo-sec" aria-labelledby="fsec-pedido"><h3 class="vl-novo-h" id="fsec-pedido">' + esc(t.nome) + '</h3>' +
      '<div class="vl-novo-campo vl-novo-campo-larga"><label class="vl-novo-rot" for="f-titulo">Título ' + marcador('Obrigatório') + '</label>' +
      '<input type="text" id="f-titulo" data-f="titulo" class="ci-input vl-novo-input' + (erroTitulo ? ' vl-invalido' : '') + '" maxlength="' + TITULO_MAX +
      '" placeholder="' + esc(ph.titulo || 'Resuma em uma frase') + '" autocomplete="off" aria-required="true" value="' + esc(form.titulo) + '"' +
      marcasErro('f-titulo') + '>' + (erroTitulo ? UI.erroCampo('f-titulo', form.erros['f-titulo']) : '') + '</div>' +
      (campos ? '<div class="vl-novo-campos">' + campos + '</div>' : '') +
      '<div class="vl-novo-campo vl-novo-campo-larga"><label class="vl-novo-rot" for="f-desc">Detalhes ' + marcador('Opcional') + '</label>' +
      '<textarea id="f-desc" data-f="desc" class="ci-input vl-novo-input vl-novo-area" maxlength="' + DETALHES_MAX + '"' +
      (ph.detalhes ? ' placeholder="' + esc(ph.detalhes) + '"' : '') +
      marcasErro('f-desc', (t.ajudaDetalhes ? 'f-desc-ajuda ' : '') + 'f-desc-limite') + '>' + esc(form.desc) + '</textarea>' +
      (t.ajudaDetalhes ? '<p class="vl-novo-ajuda" id="f-desc-ajuda">' + esc(t.ajudaDetalhes) + '</p>' : '') +
      '<p class="vl-novo-ajuda" id="f-desc-limite">Até ' + UI.num(DETALHES_MAX) + ' caracteres.</p></div>' +
      htmlCartao() + '</section>' +
      '<section class="vl-novo-sec" aria-labelledby="fsec-peso"><h3 class="vl-novo-h" id="fsec-peso">Quanto isso pesa</h3>' +
      htmlPergunta(perg.impacto, 'imp', 'ph-users') + htmlPergunta(perg.urgencia, 'urg', 'ph-lightning') +
      '<p class="vl-novo-ajuda">' + esc(ajudaPeso) + '</p></section>' +
      '</div>' +
      // the form's own error stays in sight, outside what scrolls
      (form.erro ? '<div id="formErro" class="vl-novo-erro" role="alert"><i class="ph ph-warning-circle" aria-hidden="true"></i><span>' + esc(form.erro) + '</span></div>' : '') +
      '<footer class="vl-dlg-foot"><span class="vl-dlg-nota"><kbd>' + esc(UI.atalho('Enter')) + '</kbd> para abrir</span><span class="vl-spacer"></span>' +
      '<button type="button" class="ci-btn ci-btn-ghost vl-novo-descartar" data-form-descartar' + (temRascunho(form) ? '' : ' hidden') +
      '><i class="ph ph-trash" aria-hidden="true"></i>Descartar rascunho</button>' +
      '<button type="button" class="ci-btn ci-btn-ghost" data-form-close>Cancelar</button>' +
      '<button type="submit" class="ci-btn ci-btn-primary vl-novo-ok"' + (form.enviando ? ' disabled aria-busy="true"' : '') + '>' +
      '<i class="ph ph-plus" aria-hidden="true"></i>Abrir pedido</button></footer></form>';
  }

  // An answer that changes only the suggestion redraws the card alone: the
  // person is usually still typing in the fields around it.
  function redesenharCartao() {
    const dlg = dialogo();
    if (!dlg) return;
    const velho = dlg.querySelector('.vl-novo-ia');
    const sec = dlg.querySelector('#f-desc') && dlg.querySelector('#f-desc').closest('section');
    if (!sec || (velho && (velho.parentNode !== sec || velho.contains(document.activeElement)))) { redesenhar(); return; }
    const html = htmlCartao();
    if (velho && velho.outerHTML === html) return;
    if (velho) velho.remove();
    if (html) sec.insertAdjacentHTML('beforeend', html);
  }

  function dialogo() {
    const dlg = document.getElementById('formDlg');
    return dlg && form && form.dlg === dlg ? dlg : null;
  }

  // Rebuilds the content from the form state; focus, caret and scroll stay.
  function redesenhar() {
    const dlg = dialogo();
    if (!dlg) return;
    const ativo = document.activeElement;
    const id = ativo && dlg.contains(ativo) && ativo.id ? ativo.id : null;
    let sel = null;
    if (id) {
      try { if (typeof ativo.selectionStart === 'number') sel = [ativo.selectionStart, ativo.selectionEnd, ativo.selectionDirection]; } catch (e) { /* no caret */ }
    }
    const corpo = dlg.querySelector('.vl-novo-corpo');
    const rolagem = corpo ? corpo.scrollTop : 0;
    dlg.innerHTML = htmlForm();
    const novoCorpo = dlg.querySelector('.vl-novo-corpo');
    if (novoCorpo) novoCorpo.scrollTop = rolagem;
    if (id) {
      const el = document.getElementById(id);
      if (el && dlg.contains(el)) {
        try { el.focus({ preventScroll: true }); } catch (e) { /* not focusable */ }
        if (sel) { try { el.setSelectionRange(sel[0], sel[1], sel[2]); } catch (e) { /* type without caret */ } }
      }
    }
  }

  function focarTitulo() {
    const t = document.getElementById('f-titulo');
    if (t && dialogo()) t.focus();
  }

  // The first field in error (in the order they are drawn) takes the focus
  // and comes into view with its error line.
  function mostrarPrimeiroErro() {
    const dlg = dialogo();
    const el = dlg && dlg.querySelector('[aria-invalid="true"]');
    if (!el) return;
    UI.mostrarErro(el);
    // its label too, when it fits
    const bloco = el.closest('.vl-novo-campo');
    if (bloco) bloco.scrollIntoView({ block: 'nearest' });
  }

  function temTexto(f) {
    if (f.titulo.trim() || f.desc.trim()) return true;
    return Object.keys(f.campos).some(function (k) { return texto(f.campos[k]).trim() !== ''; });
  }

  // Something worth keeping: typed text, or a type or answer chosen.
  function temRascunho(f) {
    return temTexto(f) || f.tipo !== f.padrao.tipo || f.impacto !== f.padrao.impacto || f.urgencia !== f.padrao.urgencia;
  }

  function mostrarDescartar() {
    const b = dialogo() && dialogo().querySelector('[data-form-descartar]');
    if (b && b.hidden === temRascunho(form)) b.hidden = !b.hidden;
  }

  // --------------------------------------------------------------- opening

  function criarForm(cat, params) {
    const ts = lista(cat.tipos);
    const perg = cat.perguntas && typeof cat.perguntas === 'object' ? cat.perguntas : {};
    const f = {
      catalogo: cat,
      tipo: ts[0].slug,
      impacto: primeiraOpcao(perg.impacto),
      urgencia: primeiraOpcao(perg.urgencia),
      titulo: '',
      desc: '',
      campos: {},
      silenciado: false,
      aplicado: false,
      sugestao: null,
      erro: null,
      erros: {}, // field id → what is wrong with it
      enviando: false,
      envio: null, // body and idempotency key of the last send attempt
      dlg: null,
      enviado: false,
      padrao: null,
    };
    const pedido = params && params.tipo;
    if (pedido !== undefined && pedido !== null && pedido !== '') {
      for (let i = 0; i < ts.length; i++) if (ts[i] && ts[i].slug === pedido) f.tipo = pedido;
    }
    // what a fresh form holds (a type named by the opening included): the draft is what differs
    f.padrao = { tipo: f.tipo, impacto: f.impacto, urgencia: f.urgencia };
    return f;
  }

  // The kept draft on a fresh catalogue: what it chose stays where the
  // catalogue still offers it; a type asked for by the opening wins.
  function retomar(r, cat, params) {
    const novo = criarForm(cat, params);
    const existe = function (slug) { return lista(cat.tipos).some(function (t) { return t.slug === slug; }); };
    const temOpcao = function (p, v) { return lista(p && p.opcoes).some(function (o) { return o.valor === v; }); };
    const perg = cat.perguntas && typeof cat.perguntas === 'object' ? cat.perguntas : {};
    const pediu = params && params.tipo && existe(params.tipo);
    Object.assign(r, {
      catalogo: cat, dlg: null, enviando: false, enviado: false, padrao: novo.padrao, erro: null, erros: {},
      tipo: pediu ? params.tipo : (existe(r.tipo) ? r.tipo : novo.tipo),
      impacto: temOpcao(perg.impacto, r.impacto) ? r.impacto : novo.impacto,
      urgencia: temOpcao(perg.urgencia, r.urgencia) ? r.urgencia : novo.urgencia,
    });
    return r;
  }

  function abrir(params) {
    if (form || abrindo) return undefined;
    abrindo = true;
    const g = geracao;
    const antes = document.activeElement;
    return lerCatalogo().then(function (cat) {
      if (g !== geracao) return;
      abrindo = false;
      if (form) return;
      const ts = cat && typeof cat === 'object' ? lista(cat.tipos).filter(function (t) { return t && typeof t === 'object'; }) : [];
      if (!cat || typeof cat !== 'object' || cat.podeAbrir === false || !ts.length) {
        UI.toast((cat && texto(cat.motivo)) || SEM_TIPOS, 'ph-lock');
        return;
      }
      cat = Object.assign({}, cat, { tipos: ts });
      const r = rascunho;
      rascunho = null;
      mostrar(r ? retomar(r, cat, params) : criarForm(cat, params), antes);
    }, function (e) {
      if (g !== geracao) return;
      abrindo = false;
      if (e && e.status === 401) return; // the session listener takes over
      // without the service a kept draft still opens, on the catalogue it came with
      if (rascunho && !form) {
        const r = rascunho;
        rascunho = null;
        mostrar(retomar(r, r.catalogo, params), antes);
        return;
      }
      UI.toastErro(e);
    });
  }

  function mostrar(f, antes) {
    form = f;
    focoAntes = antes && antes !== document.body ? antes : null;
    const proprio = f;
    const camada = UI.abrirCamada('<dialog id="formDlg" class="ci-task-create vl-dialog vl-novo" aria-labelledby="formDlgTit"></dialog>',
      CAMADA, function () { aoFechar(proprio); });
    const dlg = camada && camada.querySelector('#formDlg');
    if (!dlg) { form = null; return; }
    f.dlg = dlg;
    dlg.innerHTML = htmlForm();
    ligar(dlg, f);
    dlg.showModal();
    focarTitulo();
  }

  // The layer's closing hook: every way out ends here.
  function aoFechar(f) {
    if (form === f) form = null;
    if (!f.enviado && temRascunho(f)) {
      f.dlg = null;
      f.enviando = false;
      rascunho = f;
    }
    clearTimeout(timer);
    timer = null;
    seq++;
    const volta = focoAntes;
    focoAntes = null;
    if (volta && volta.isConnected && typeof volta.focus === 'function' &&
        (!document.activeElement || document.activeElement === document.body)) {
      try { volta.focus({ preventScroll: true }); } catch (e) { /* gone */ }
    }
  }

  function fechar() {
    if (UI.tipoCamada() === CAMADA) UI.fecharCamada();
    else if (form) aoFechar(form);
  }

  // --------------------------------------------------------------- events

  function ligar(dlg, f) {
    const meu = function () { return form === f && f.dlg === dlg; };

    dlg.addEventListener('click', function (ev) {
      if (!meu()) return;
      const alvo = ev.target && ev.target.nodeType === 1 ? ev.target : ev.target && ev.target.parentElement;
      if (!alvo) return;
      let el;
      if (alvo.closest('[data-form-close]')) { ev.preventDefault(); fechar(); return; }
      if (alvo.closest('[data-form-descartar]')) { ev.preventDefault(); descartar(); return; }
      if ((el = alvo.closest('[data-ftipo]'))) { ev.preventDefault(); escolherTipo(el.getAttribute('data-ftipo')); return; }
      if ((el = alvo.closest('[data-fchoice]'))) {
        ev.preventDefault();
        const v = valorOpcao(el.getAttribute('data-fchoice'), el.getAttribute('data-v'));
        if (el.getAttribute('data-fchoice') === 'imp') f.impacto = v; else f.urgencia = v;
        redesenhar();
        return;
      }
      if ((el = alvo.closest('[data-ai]'))) { ev.preventDefault(); acaoCartao(el.getAttribute('data-ai'), el.getAttribute('data-alvo')); }
    });

    dlg.addEventListener('input', function (ev) {
      if (!meu()) return;
      const el = ev.target;
      const k = el && el.getAttribute && el.getAttribute('data-f');
      if (!k) return;
      // mending a field takes its error away at once, without a redraw
      if (f.erros[el.id]) {
        delete f.erros[el.id];
        UI.limparErro(el);
        el.classList.remove('vl-invalido');
      }
      if (k === 'titulo' || k === 'desc') {
        if (k === 'titulo') f.titulo = el.value; else f.desc = el.value;
        f.silenciado = false;
        f.aplicado = false;
        agendar();
      } else if (k.indexOf('c-') === 0) {
        f.campos[k.slice(2)] = el.value;
      }
      mostrarDescartar();
    });

    dlg.addEventListener('change', function (ev) {
      if (!meu()) return;
      const el = ev.target;
      const k = el && el.getAttribute && el.getAttribute('data-f');
      if (k && k.indexOf('c-') === 0) f.campos[k.slice(2)] = el.value;
    });

    dlg.addEventListener('submit', function (ev) {
      ev.preventDefault();
      if (meu()) enviar();
    });

    dlg.addEventListener('keydown', function (ev) {
      if (ev.key === 'Enter' && (ev.metaKey || ev.ctrlKey)) {
        ev.preventDefault();
        if (meu()) enviar();
      }
    });

    dlg.addEventListener('cancel', function (ev) {
      ev.preventDefault();
      if (meu()) fechar();
    });

    // The platform may close it by itself (a second Escape): keep the layer in step.
    dlg.addEventListener('close', function () {
      if (meu() && UI.tipoCamada() === CAMADA) UI.fecharCamada();
    });
  }

  // Choice values come back as the catalogue's own values (they may be numbers).
  function valorOpcao(q, s) {
    const perg = form.catalogo.perguntas || {};
    const p = q === 'imp' ? perg.impacto : perg.urgencia;
    const ops = lista(p && p.opcoes);
    for (let i = 0; i < ops.length; i++) if (String(ops[i].valor) === s) return ops[i].valor;
    return s;
  }

  function descartar() {
    if (!form || form.enviando) return;
    form.enviado = true; // nothing of it is kept
    rascunho = null;
    fechar();
  }

  function escolherTipo(slug) {
    if (!tipoPorSlug(slug)) return;
    form.tipo = slug;
    form.silenciado = true;
    form.aplicado = false;
    redesenhar();
  }

  function copiarCampos(campos) {
    if (!campos || typeof campos !== 'object') return;
    Object.keys(campos).forEach(function (k) {
      const v = campos[k];
      if (v !== null && v !== undefined) form.campos[k] = String(v);
    });
  }

  function acaoCartao(id, alvo) {
    if (!form) return;
    const a = form.sugestao && form.sugestao.acao && typeof form.sugestao.acao === 'object' ? form.sugestao.acao : {};
    if (id === 'acompanhar') { seguir(alvo); return; }
    if (id === 'usar') {
      if (tipoPorSlug(alvo)) {
        form.tipo = alvo;
        if (a.tipoSlug === alvo) copiarCampos(a.campos);
      }
      form.silenciado = true;
      form.aplicado = true;
      redesenhar();
      const t = tipoAtual();
      UI.toast('Classificado como ' + texto(t && t.nome) + ' · você ainda pode trocar', 'ph-sparkle');
      return;
    }
    form.silenciado = true;
    form.aplicado = false;
    redesenhar();
  }

  // --------------------------------------------------------------- classification

  function agendar() {
    clearTimeout(timer);
    seq++;
    timer = setTimeout(function () { timer = null; classificar(); }, view.atrasoIa);
  }

  function classificar() {
    clearTimeout(timer);
    timer = null;
    if (!form) return Promise.resolve();
    const f = form;
    const titulo = f.titulo.trim();
    const desc = f.desc.trim();
    const meu = ++seq;
    if ((titulo + ' ' + desc).trim().length < MIN_TEXTO) {
      if (f.sugestao) { f.sugestao = null; redesenharCartao(); }
      return Promise.resolve();
    }
    const corpo = { espaco: espacoSlug() || undefined, titulo: titulo.slice(0, TITULO_MAX), descricao: desc, tipo: f.tipo };
    return Api.post('/api/ia/classificar', corpo).then(function (r) {
      if (form !== f || meu !== seq) return;
      f.sugestao = r && typeof r === 'object' && r.sugestaoId ? r : null;
      const a = f.sugestao && f.sugestao.acao && typeof f.sugestao.acao === 'object' ? f.sugestao.acao : null;
      if (a && a.tipo === 'aplicar' && !f.silenciado && !f.aplicado && a.tipoSlug && a.tipoSlug !== f.tipo && tipoPorSlug(a.tipoSlug)) {
        f.tipo = a.tipoSlug;
        copiarCampos(a.campos);
        f.aplicado = true;
        redesenhar();
      } else {
        redesenharCartao();
      }
    }, function () { /* limit reached or model off: the form goes on without a card */ });
  }

  // --------------------------------------------------------------- follow

  function seguir(numero) {
    if (!form || !numero || form.enviando) return Promise.resolve();
    const f = form;
    f.enviando = true;
    redesenhar();
    const P = window.VelundaPedido;
    const caminho = P && typeof P.rota === 'function' ? P.rota(numero, '/seguir') : '/api/pedidos/' + encodeURIComponent(numero) + '/seguir';
    return Api.post(caminho, { ia: true }).then(function () {
      f.enviado = true;
      if (form === f) fechar();
      V.ir('pedido', { numero: numero });
      UI.toast('Você acompanha ' + numero + ' · +1 solicitante no score', 'ph-arrows-merge');
    }, function (e) {
      if (form !== f) return;
      f.enviando = false;
      if (e && e.status === 403) {
        f.enviado = true;
        fechar();
        V.ir('pedido', { numero: numero });
        UI.toast((V.ehEquipe(V.state.me) ? 'Abrindo ' : 'Você já acompanha ') + numero, 'ph-eye');
        return;
      }
      if (e && e.status === 401) return;
      f.erro = (e && e.message) || MSG_FALHA;
      redesenhar();
    });
  }

  // --------------------------------------------------------------- send

  // What is missing before a send: the title, and the required fields of
  // the chosen type (a drop-down always holds one of its options).
  function errosDoForm(f) {
    const e = {};
    if (!f.titulo.trim()) e['f-titulo'] = MSG_TITULO;
    const t = tipoPorSlug(f.tipo) || {};
    lista(t.campos).forEach(function (c) {
      if (!c || typeof c !== 'object' || !c.obrigatorio || c.tipo === 'selecao') return;
      const k = texto(c.chave);
      if (!texto(f.campos[k]).trim()) e['c-' + k] = 'Preencha o campo "' + texto(c.rotulo || k) + '".';
    });
    return e;
  }

  function camposParaEnviar() {
    const t = tipoAtual() || {};
    const out = {};
    lista(t.campos).forEach(function (c) {
      if (!c || typeof c !== 'object') return;
      const k = texto(c.chave);
      let v = Object.prototype.hasOwnProperty.call(form.campos, k) ? texto(form.campos[k]) : '';
      if (c.tipo === 'selecao' && v === '') v = texto(lista(c.opcoes)[0]);
      v = v.trim();
      if (v !== '') out[k] = v;
    });
    return out;
  }

  function novaChave() {
    const c = window.crypto;
    if (c && typeof c.randomUUID === 'function') return c.randomUUID();
    const b = new Uint8Array(16);
    c.getRandomValues(b);
    return Array.prototype.map.call(b, function (x) { return (x < 16 ? '0' : '') + x.toString(16); }).join('');
  }

  function mensagemCriado(r, f) {
    const p = (r && r.pedido) || {};
    const numero = texto(p.numero);
    const caminho = (r && r.rota && r.rota.caminho && r.rota.caminho.nome) || (p.caminho && p.caminho.nome) || '';
    if (p.status === 'aprovacao') {
      const me = V.state.me;
      const setor = (me && me.pessoa && me.pessoa.setorNome) || 'setor';
      return [numero + ' aberto · esperando o gestor do ' + setor, 'ph-check-square'];
    }
    const e = f.catalogo.espaco;
    if (e && e.destino === 'interna') return [numero + ' aberto em ' + caminho, 'ph-check-circle'];
    return [numero + ' aberto em ' + caminho + ' · enviando ao Cirrano…', 'ph-arrows-clockwise'];
  }

  function enviar() {
    if (!form || form.enviando) return Promise.resolve();
    const f = form;
    const titulo = f.titulo.trim();
    f.erros = errosDoForm(f);
    if (Object.keys(f.erros).length) {
      f.erro = null;
      redesenhar();
      mostrarPrimeiroErro();
      return Promise.resolve();
    }
    const corpo = { tipo: f.tipo, titulo: titulo, campos: camposParaEnviar(), impacto: f.impacto, urgencia: f.urgencia };
    const esp = espacoSlug();
    if (esp) corpo.espaco = esp;
    const desc = f.desc.trim();
    if (desc) corpo.descricao = desc;
    if (f.sugestao && f.sugestao.sugestaoId) corpo.iaSugestaoId = f.sugestao.sugestaoId;
    // A retry of the very same form keeps its key, so a send that reached the
    // service before the answer was lost is not created twice.
    const marca = JSON.stringify(corpo);
    if (!f.envio || f.envio.marca !== marca) f.envio = { marca: marca, chave: novaChave() };
    f.enviando = true;
    f.erro = null;
    redesenhar();
    return Api.post('/api/pedidos', corpo, { chave: f.envio.chave }).then(function (r) {
      const p = (r && r.pedido) || {};
      const m = mensagemCriado(r, f);
      f.enviado = true;
      if (rascunho === f) rascunho = null;
      if (form === f) fechar();
      if (p.numero) V.ir('pedido', { numero: p.numero });
      V.recarregar({ forcar: true }).catch(function () { /* counters refresh is best effort */ });
      UI.toast(m[0], m[1], p.numero || null);
    }, function (e) {
      if (form !== f) return;
      f.enviando = false;
      if (e && e.status === 401) return;
      f.erro = (e && e.message) || MSG_FALHA;
      redesenhar();
    });
  }

  // --------------------------------------------------------------- registration

  function preCarregar() {
    return lerCatalogo().then(function () { return undefined; }, function () { return undefined; });
  }

  const view = {
    abrir: abrir,
    preCarregar: preCarregar,
    atrasoIa: 500,
    enviar: enviar,
    fechar: fechar,
    descartar: descartar,
    classificar: classificar,
  };

  // What one person typed never shows for the next.
  V.aoTrocarSessao(function () {
    geracao++;
    abrindo = false;
    if (form) fechar();
    form = null;
    rascunho = null;
    clearTimeout(timer);
    timer = null;
    seq++;
  });

  if (!V.views.novo) V.views.novo = view;
})();
