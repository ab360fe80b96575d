/* Velunda: the page's core, its data cache and its shell chrome, in three
 * parts with explicit interfaces:
 *
 *   core   state record, hash router, view registry and contract, drawing of
 *          the sign-in overlay and the page area, actions and the
 *          document-level delegation, session transitions;
 *   cache  screen store, shared reads, loads and background refresh, behind
 *          one internal object (`cache`) the core calls;
 *   chrome navigation, top bar, menus, palette, shortcuts and the update
 *          notice, which registers one hook object (`chrome`) the core checks
 *          for completeness at start-up.
 *
 * Only `Velunda` is published; what the parts hand each other never goes
 * through it, so a view cannot replace a hook by assigning to it. */
(function () {
  'use strict';

  const Api = window.VelundaApi;
  const UI = window.VelundaUI;

  // ================================================================ shared

  const EQUIPE = ['admin', 'triador', 'atendente'];
  const ROTAS = ['inicio', 'novo', 'meus', 'setor', 'aprovacoes', 'fila', 'painel', 'config', 'pedido'];
  const SO_SHELL = ['contadores', 'me', 'sidebar', 'menu', 'notificacoes', 'app', 'tema', 'pal'];

  const RECARGA_MS = 30000;
  const RECENTE_MS = 10000;
  const FOCO_MIN_MS = 5000;
  const FRESCO_MS = 5000;
  const PRE_CARGA_MS = 600;
  const PASSAR_MS = 80;
  const TELAS_MAX = 60;
  const LEITURAS_MAX = 200;
  // While the window is unfocused or hidden only the counters are read, this often.
  const DESFOCADO_MS = 60000;

  const MENU = {
    inicio: { l: 'Início', ic: 'ph-house' },
    novo: { l: 'Novo pedido', ic: 'ph-plus-square', modal: true },
    meus: { l: 'Meus pedidos', ic: 'ph-tray' },
    setor: { l: 'Pedidos do setor', ic: 'ph-buildings' },
    aprovacoes: { l: 'Aprovações', ic: 'ph-check-square' },
    fila: { l: 'Console da fila', ic: 'ph-list-dashes' },
    painel: { l: 'Painel', ic: 'ph-chart-bar' },
    config: { l: 'Configuração', ic: 'ph-sliders-horizontal' },
  };

  const MSG_SESSAO = 'Sua sessão terminou. Entre de novo.';
  const MSG_SEM_TELA = 'Esta tela ainda não está disponível.';

  const $ = (id) => document.getElementById(id);
  const agora = () => Date.now();
  const texto = (v) => (v == null ? '' : String(v));
  const lista = (v) => (Array.isArray(v) ? v : []);
  const vazioParam = (v) => v === undefined || v === null || v === '';

  function palFechada() { return { aberto: false, q: '', idx: 0, busca: null }; }
  function loginInicial(email, aviso) {
    return { etapa: 'email', email: email || '', codigo: '', mascara: '', erro: null, enviando: false, aviso: aviso || null };
  }

  function ehEquipe(me) { return !!me && EQUIPE.indexOf(me.papel) >= 0; }
  function ehGestor(me) { return !!me && Array.isArray(me.gestorDe) && me.gestorDe.length > 0; }

  // Menu items a person sees, in the menu's order.
  function menuPara(me, contadores) {
    if (!me) return ['inicio'];
    const equipe = ehEquipe(me);
    const gestor = ehGestor(me);
    const c = contadores && typeof contadores === 'object' ? contadores : null;
    const itens = ['inicio', 'novo'];
    if (!equipe) itens.push('meus');
    if (!equipe && (c ? c.setor != null : gestor)) itens.push('setor');
    if (gestor || me.papel === 'admin' || (c && typeof c.aprovacoes === 'number' && c.aprovacoes > 0)) itens.push('aprovacoes');
    if (equipe) itens.push('fila', 'painel');
    if (me.papel === 'admin') itens.push('config');
    return itens;
  }

  // The layout name and the title of a route, from its view or the menu.
  function paginaDe(v, nome) {
    return (v && v.pagina) || (nome === 'inicio' ? 'dashboard' : nome === 'pedido' ? 'task' : nome);
  }
  function tituloDe(v, rota) {
    return (v && v.titulo) || (MENU[rota.nome] && MENU[rota.nome].l) || (rota.nome === 'pedido' ? texto(rota.params.numero) : '');
  }

  function iguais(a, b) {
    try { return JSON.stringify(a) === JSON.stringify(b); } catch (e) { return false; }
  }

  function elementoDe(alvo) {
    if (!alvo) return null;
    return alvo.nodeType === 1 ? alvo : alvo.parentElement;
  }

  const NAO_CAMPO = ['button', 'submit', 'reset', 'checkbox', 'radio', 'range', 'color', 'file', 'image'];

  // A place where a key types text rather than acting as a shortcut.
  function emCampo(el) {
    if (!el || el.nodeType !== 1) return false;
    if (el.isContentEditable) return true;
    if (el.tagName === 'TEXTAREA' || el.tagName === 'SELECT') return true;
    return el.tagName === 'INPUT' && NAO_CAMPO.indexOf((el.type || '').toLowerCase()) < 0;
  }

  function lerArmazenado(k) {
    try { return window.localStorage.getItem(k); } catch (e) { return null; }
  }
  function gravarArmazenado(k, v) {
    try { window.localStorage.setItem(k, v); } catch (e) { /* storage unavailable */ }
  }

  function chamarSeguro(fn, args, rotulo) {
    try { return fn.apply(null, args); } catch (e) { console.error(rotulo || '[velunda]', e); return undefined; }
  }

  function erroZero(code, message) { return new Api.Erro(0, code, message); }

  // One assignment, keeping the focused element (by id) and its text selection.
  // `antes` runs first (it may take the old nodes away); `nos`, when given, are
  // nodes already drawn from this same HTML and go in instead of parsing it.
  function escrever(el, html, antes, nos) {
    const ativo = document.activeElement;
    let id = null;
    let sel = null;
    if (ativo && ativo !== el && ativo.id && el.contains(ativo)) {
      id = ativo.id;
      try {
        if (typeof ativo.selectionStart === 'number') sel = [ativo.selectionStart, ativo.selectionEnd, ativo.selectionDirection || 'none'];
      } catch (e) { sel = null; }
    }
    if (antes) antes();
    if (nos) {
      el.textContent = '';
      el.appendChild(nos);
    } else {
      el.innerHTML = html;
    }
    if (id) focarDeNovo(el, id, sel);
  }

  // Form controls back to what their markup says, as a fresh parse would
  // give them.
  function reporCampos(raiz) {
    for (const c of raiz.querySelectorAll('input, textarea, select')) {
      if (c.tagName === 'SELECT') {
        for (const o of c.options) if (o.selected !== o.defaultSelected) o.selected = o.defaultSelected;
        if (!c.multiple && c.selectedIndex < 0 && c.options.length) c.selectedIndex = 0;
      } else if (c.type === 'checkbox' || c.type === 'radio') {
        if (c.checked !== c.defaultChecked) c.checked = c.defaultChecked;
      } else if (c.type !== 'file' && c.value !== c.defaultValue) {
        c.value = c.defaultValue;
      }
    }
  }

  function focarDeNovo(dentro, id, sel) {
    const novo = document.getElementById(id);
    if (!novo || !dentro.contains(novo)) return;
    try { novo.focus({ preventScroll: true }); } catch (e) { /* not focusable */ }
    if (sel && typeof novo.setSelectionRange === 'function') {
      try { novo.setSelectionRange(sel[0], sel[1], sel[2]); } catch (e) { /* type without selection */ }
    }
  }

  // ================================================================ core

  const state = {
    fase: 'iniciando',
    app: null,
    me: null,
    contadores: null,
    rota: { nome: 'inicio', params: {} },
    navegacao: 0,
    dados: null,
    carregando: false,
    erro: null,
    carregadoEm: 0,
    filtro: '',
    sidebar: true,
    tema: 'dark',
    menu: null,
    notificacoes: null,
    pal: palFechada(),
    login: loginInicial(),
  };

  const views = {};
  const acoes = {};
  const assinantes = [];
  const ouvintesSessao = [];

  let ultimoHtml = null;
  let iniciado = false;

  // What the page area holds when it was drawn from a page's data: its place
  // (screen key and address), its HTML, and whether anything other than the
  // core changed it since (seen by `vigia`). Only such a page may be kept
  // for its next visit.
  let desenhado = null;
  let vigia = null;

  // The other two parts, set once below: `cache` by the cache part, `chrome`
  // by the chrome part through registrarChrome.
  let cache = null;
  let chrome = null;
  let avisos = null;

  // What the chrome must provide; start-up refuses to run with a gap.
  const GANCHOS_CHROME = [
    'desenhar', 'limpar', 'teclado', 'abrirMenu', 'fecharMenus', 'abrirPaleta', 'fecharPaleta', 'digitarPaleta',
    'executarItemPaleta', 'cancelarBusca', 'verComo', 'marcarLidas', 'abrirNotificacao', 'iniciarAtualizacao',
    'conferirAtualizacao', 'dispensarAtualizacao', 'tentarConexao', 'focoConexao',
  ];

  function registrarChrome(ganchos) {
    chrome = Object.freeze(Object.assign({}, ganchos));
  }

  function conferirChrome() {
    const faltam = GANCHOS_CHROME.filter((k) => !chrome || typeof chrome[k] !== 'function');
    if (faltam.length) throw new Error('[velunda] chrome incompleto: ' + faltam.join(', '));
  }

  // ---------------------------------------------------------------- setState

  function setState(patch, opcoes) {
    patch = patch || {};
    opcoes = opcoes || {};
    Object.assign(state, patch);
    const chaves = Object.keys(patch);
    if (opcoes.render !== false) {
      if (chaves.length && chaves.every((k) => SO_SHELL.indexOf(k) >= 0)) {
        if (state.fase === 'app') desenharChrome();
      } else if (chaves.length === 1 && chaves[0] === 'login') {
        desenharLogin();
      } else {
        render({ soSeMudou: !!opcoes.soSeMudou });
      }
    }
    for (const fn of assinantes.slice()) {
      try { fn(state, patch); } catch (e) { console.error('[velunda] assinante:', e); }
    }
  }

  function subscribe(fn) {
    assinantes.push(fn);
    return () => { const i = assinantes.indexOf(fn); if (i >= 0) assinantes.splice(i, 1); };
  }

  function aoTrocarSessao(fn) {
    ouvintesSessao.push(fn);
    return () => { const i = ouvintesSessao.indexOf(fn); if (i >= 0) ouvintesSessao.splice(i, 1); };
  }

  function papel() { return (state.me && state.me.papel) || null; }

  // ---------------------------------------------------------------- router

  function definir(obj, k, v) {
    Object.defineProperty(obj, k, { value: v, enumerable: true, writable: true, configurable: true });
  }

  function lerHash(hash) {
    let s = String(hash == null ? '' : hash);
    if (s.charAt(0) === '#') s = s.slice(1);
    if (s.charAt(0) === '/') s = s.slice(1);
    const q = s.indexOf('?');
    const caminho = q < 0 ? s : s.slice(0, q);
    const query = q < 0 ? '' : s.slice(q + 1);
    const params = {};
    for (const peca of query.split('&')) {
      if (!peca) continue;
      const i = peca.indexOf('=');
      const k = i < 0 ? peca : peca.slice(0, i);
      const v = i < 0 ? '' : peca.slice(i + 1);
      try {
        definir(params, decodeURIComponent(k), decodeURIComponent(v.replace(/\+/g, ' ')));
      } catch (e) { /* undecodable piece: skipped */ }
    }
    const segs = caminho.split('/').filter((x) => x !== '');
    const nome = segs.length ? segs[0] : 'inicio';
    if (nome === 'p') {
      let codigo = (segs[1] || '').toUpperCase();
      if (/^[0-9]+$/.test(codigo)) codigo = 'PED-' + codigo;
      if (!/^PED-[0-9]{1,9}$/.test(codigo)) return { nome: 'inicio', params: {} };
      params.numero = codigo;
      return { nome: 'pedido', params };
    }
    if (ROTAS.indexOf(nome) < 0) return { nome: 'inicio', params: {} };
    if (nome === 'config' && segs.length > 1) params.secao = segs[1];
    return { nome, params };
  }

  function montarHash(nome, params) {
    const resto = Object.assign({}, params || {});
    let base;
    if (nome === 'pedido') {
      base = '#/p/' + encodeURIComponent(vazioParam(resto.numero) ? '' : String(resto.numero));
      delete resto.numero;
    } else if (nome === 'config' && !vazioParam(resto.secao)) {
      base = '#/config/' + encodeURIComponent(String(resto.secao));
      delete resto.secao;
    } else {
      base = '#/' + (ROTAS.indexOf(nome) >= 0 ? nome : 'inicio');
    }
    const pares = Object.keys(resto)
      .filter((k) => !vazioParam(resto[k]))
      .sort()
      .map((k) => encodeURIComponent(k) + '=' + encodeURIComponent(String(resto[k])));
    return pares.length ? base + '?' + pares.join('&') : base;
  }

  function abrirNovo(params) {
    const v = views.novo;
    if (!v || typeof v.abrir !== 'function') {
      // a build without the form says so rather than ignoring the click
      UI.toast(MSG_SEM_TELA, 'ph-info');
      return undefined;
    }
    return v.abrir(params || {}, contexto(null, null));
  }

  function ir(nome, params, opcoes) {
    params = params || {};
    opcoes = opcoes || {};
    if (nome === 'novo') return abrirNovo(params);
    const h = montarHash(nome, params);
    if (opcoes.substituir) {
      history.replaceState(history.state, '', h);
      navegar();
    } else if (h === location.hash) {
      navegar();
    } else {
      location.hash = h;
    }
    return undefined;
  }

  function irParams(patch) {
    const p = Object.assign({}, state.rota.params, patch || {});
    for (const k of Object.keys(p)) if (vazioParam(p[k])) delete p[k];
    ir(state.rota.nome, p, { substituir: true });
  }

  function voltar() {
    if (history.length > 1) history.back();
    else ir('inicio');
  }

  function fecharCamada() {
    if (UI.camadaAberta()) UI.fecharCamada();
  }

  function navegar() {
    if (state.fase !== 'app') return;
    let rota = lerHash(location.hash);
    const eraNovo = rota.nome === 'novo';
    if (eraNovo) {
      rota = { nome: 'inicio', params: {} };
      history.replaceState(history.state, '', '#/inicio');
    }
    fecharCamada();
    const filtro = $('filterInput');
    if (filtro) filtro.value = '';
    setState({ rota, navegacao: state.navegacao + 1, filtro: '', menu: null }, { render: false });
    cache.carregarTela({ navegacao: true });
    const v = $('view');
    if (v) v.scrollTop = 0;
    if (eraNovo) {
      try { abrirNovo({}); } catch (e) { UI.toastErro(e); }
    }
  }

  // ---------------------------------------------------------------- drawing

  function viewAtual() { return views[state.rota.nome] || null; }

  function render(o) {
    o = o || {};
    desenharLogin();
    if (state.fase !== 'app') return;
    desenharChrome();
    if (!o.soChrome) renderView({ soSeMudou: !!o.soSeMudou });
  }

  function desenharChrome() {
    chamarSeguro(chrome.desenhar, [], '[velunda] chrome:');
  }

  function marca() {
    return '<span class="vl-login-marca" aria-hidden="true"><i class="ph ph-planet"></i></span>';
  }

  function desenharLogin() {
    const el = $('login');
    const app = $('app');
    if (!el) return;
    if (state.fase === 'app') {
      if (!el.hidden) el.hidden = true;
      if (el.firstChild) el.innerHTML = '';
      if (app && app.hasAttribute('inert')) app.removeAttribute('inert');
      return;
    }
    if (app && !app.hasAttribute('inert')) app.setAttribute('inert', '');
    if (el.hidden) el.hidden = false;
    if (state.fase === 'login') {
      const v = views.login;
      let html;
      if (v && typeof v.render === 'function') {
        try {
          const h = v.render(null, state);
          html = h == null ? '' : String(h);
        }
        catch (e) {
          console.error('[velunda] render:', e);
          html = quadroLogin(UI.erroTela(erroZero('RENDER', 'Esta tela teve um problema para aparecer.')));
        }
      } else {
        html = quadroLogin('');
      }
      escrever(el, html);
      if (v && typeof v.montar === 'function') chamarSeguro(v.montar, [el, null, state], '[velunda] montar:');
    } else if (state.fase === 'erro') {
      let e = state.erro || erroZero();
      // Outside the app "Ir para o início" leads nowhere: offer the retry instead.
      if (e.status === 403 || e.status === 404) e = new Api.Erro(0, e.code, e.message, e.requestId);
      escrever(el, quadroLogin(UI.erroTela(e)));
    } else {
      escrever(el, '<div class="vl-login vl-login-iniciando" aria-busy="true" aria-label="Carregando">' + marca() + '</div>');
    }
  }

  function quadroLogin(corpo) {
    return '<div class="vl-login"><div class="vl-login-col"><header class="vl-login-topo">' + marca() + '</header>' + corpo + '</div></div>';
  }

  function esqueletoDe(v) {
    if (v && typeof v.esqueleto === 'function') {
      try {
        const h = v.esqueleto(state.rota.params, state);
        if (h != null) return String(h);
      } catch (e) { console.error('[velunda] esqueleto:', e); }
    }
    return UI.esqueleto();
  }

  function semView() {
    return '<div class="vl-page">' + UI.vazio(MSG_SEM_TELA) + '</div>';
  }

  function renderView(o) {
    o = o || {};
    const el = $('view');
    if (!el) return;
    const v = viewAtual();
    const proj = v && v.projetos ? 'true' : 'false';
    if (el.getAttribute('data-ci-projects') !== proj) el.setAttribute('data-ci-projects', proj);
    let html;
    let lugar = null;
    if (state.erro && state.dados == null) {
      html = UI.erroTela(state.erro);
    } else if (state.dados == null && (state.carregando || (v && typeof v.carregar === 'function'))) {
      html = esqueletoDe(v);
    } else if (!v || typeof v.render !== 'function') {
      html = semView();
    } else {
      try {
        const h = v.render(state.dados, state, state.rota.params);
        html = h == null ? '' : String(h);
        lugar = lugarAtual();
      } catch (e) {
        console.error('[velunda] render:', e);
        html = UI.erroTela(erroZero('RENDER', 'Esta tela teve um problema para aparecer.'));
      }
    }
    if (o.soSeMudou && html === ultimoHtml) return;
    vigiar(el);
    // Leaving a page for another: its nodes are kept, and the next page's
    // are put back when they were drawn from this very HTML.
    const trocaDeLugar = !lugar || !desenhado || desenhado.lugar.end !== lugar.end;
    const nos = trocaDeLugar && lugar ? cache.tirarDesenho(lugar, html) : null;
    escrever(el, html, trocaDeLugar ? () => guardarDesenhado(el) : null, nos);
    ultimoHtml = html;
    desenhado = lugar ? { lugar, html, mexido: false } : null;
    if (v && typeof v.montar === 'function' && state.dados != null) {
      chamarSeguro(v.montar.bind(v), [el, state.dados, state], '[velunda] montar:');
    }
    // what the core and the view's montar just did is the drawing itself
    vigia.takeRecords();
  }

  // The place of the page being drawn: its screen key (no key, no keeping)
  // and its address, which tells apart the tabs and layouts of one screen.
  function lugarAtual() {
    const chave = cache.chaveTela(state.rota.nome, state.rota.params);
    return chave ? { chave, end: chave + ' ' + montarHash(state.rota.nome, state.rota.params) } : null;
  }

  function vigiar(el) {
    if (vigia) return;
    vigia = new MutationObserver((regs) => { if (desenhado && mexeu(regs, el)) desenhado.mexido = true; });
    vigia.observe(el, { subtree: true, childList: true, attributes: true, characterData: true });
  }

  // The area's own attributes (its layout flag) are not the page's, nor is a
  // clicked control's tooltip put aside (ocultarDica; given back on keeping).
  const ATRIBUTOS_DICA = ['title', 'data-vl-dica', 'aria-label'];
  function mexeu(regs, el) {
    return regs.some((r) => {
      if (r.type !== 'attributes') return true;
      if (r.target === el) return false;
      return !(ATRIBUTOS_DICA.indexOf(r.attributeName) >= 0 && r.target.matches('button, a, [role="button"]'));
    });
  }

  // Takes the drawn page out of the area into the store, when it is still
  // exactly as drawn.
  function guardarDesenhado(el) {
    const d = desenhado;
    desenhado = null;
    if (d && mexeu(vigia.takeRecords(), el)) d.mexido = true;
    if (!d || d.mexido || !el.firstChild) return;
    const nos = document.createDocumentFragment();
    while (el.firstChild) nos.appendChild(el.firstChild);
    reporCampos(nos);
    for (const b of nos.querySelectorAll('[data-vl-dica]')) {
      b.setAttribute('title', b.getAttribute('data-vl-dica'));
      b.removeAttribute('data-vl-dica');
    }
    cache.guardarDesenho(d.lugar, d.html, nos);
  }

  // ---------------------------------------------------------------- actions

  function contexto(el, evento, params) {
    return {
      el: el || null,
      id: el && el.getAttribute ? el.getAttribute('data-id') : null,
      dados: state.dados,
      params: params || state.rota.params,
      state,
      evento: evento || null,
      me: state.me,
      ir,
      recarregar: () => cache.recarregar({ forcar: true }),
      render,
    };
  }

  function mostrarFalha(e) {
    if (e && e.status === 401) return; // the session listener takes over
    UI.toastErro(e);
  }

  function executar(nome, el, evento) {
    const login = state.fase === 'login';
    const v = login ? views.login : viewAtual();
    let fn = v && v.acoes && typeof v.acoes[nome] === 'function' ? v.acoes[nome] : null;
    if (!fn && !login && typeof acoes[nome] === 'function') fn = acoes[nome];
    if (!fn) {
      console.warn('[velunda] ação sem dono:', nome);
      return undefined;
    }
    const botao = botaoDe(el);
    let r;
    try {
      r = fn(contexto(el, evento));
    } catch (e) {
      mostrarFalha(e);
      return undefined;
    }
    if (r && typeof r.then === 'function') {
      ocupar(botao, r);
      r.then(null, mostrarFalha);
    }
    return r;
  }

  // The button that carried an action (a form's own submit button).
  function botaoDe(el) {
    if (!el || !el.tagName) return null;
    if (el.tagName === 'BUTTON') return el;
    if (el.tagName === 'FORM') return el.querySelector('button[type="submit"], button:not([type])');
    return null;
  }

  // A write on its way shows at once on the button that sent it, however
  // long the service takes to answer.
  function ocupar(botao, promessa) {
    if (!botao) return;
    botao.setAttribute('aria-busy', 'true');
    const fim = () => { if (botao.getAttribute('aria-busy') === 'true') botao.removeAttribute('aria-busy'); };
    promessa.then(fim, fim);
  }

  function rodar(promessa, o) {
    o = o || {};
    return Promise.resolve(promessa).then((r) => {
      if (o.toast) {
        const t = typeof o.toast === 'function' ? o.toast(r) : o.toast;
        if (t) UI.toast(t, o.icone, o.numero);
      }
      if (o.recarregar !== false) cache.recarregar({ forcar: true }).catch((e) => console.error('[velunda] recarga:', e));
      return r;
    });
  }

  acoes.novo = (ctx) => {
    const tipo = ctx.el && ctx.el.getAttribute ? ctx.el.getAttribute('data-tipo') : null;
    return abrirNovo(tipo ? { tipo } : {});
  };
  acoes['abrir-cirrano'] = () => {
    const base = state.app && state.app.cirrano;
    if (!base) return undefined;
    return Api.abrirLink(base + '/');
  };

  // ---------------------------------------------------------------- delegation

  const ALVO_CLIQUE = 'button, a, [data-pi], [data-palclose], [data-bell-close], [data-ws-close]';
  const MENUS_ID = { bellBtn: 'sino', avatarBtn: 'perfil', wsTrigger: 'ws' };

  function abrirLinkComAviso(url) {
    Api.abrirLink(url).catch((e) => UI.toastErro(e));
  }

  function aoClicar(ev) {
    const alvo = elementoDe(ev.target);
    const el = alvo && alvo.closest(ALVO_CLIQUE);
    if (!el) return;
    const tem = (a) => el.hasAttribute(a);
    const at = (a) => el.getAttribute(a);

    if (tem('data-palclose')) { if (ev.target === el) chrome.fecharPaleta(); return; }
    if (tem('data-pi')) { chrome.executarItemPaleta(Number(at('data-pi'))); return; }
    if (tem('data-bell-close') || tem('data-ws-close')) { chrome.fecharMenus(true); return; }
    if (tem('data-atualizar-app')) {
      Api.atualizacao.reiniciar().catch((e) => UI.toastErro(e));
      return;
    }
    if (tem('data-atualizar-depois')) { chrome.dispensarAtualizacao(); return; }
    if (el.id === 'sbToggle') { alternarSidebar(); return; }
    if (el.id === 'themeBtn') { alternarTema(); return; }
    if (el.id === 'palBtn') { chrome.abrirPaleta(el); return; }
    if (MENUS_ID[el.id]) { chrome.abrirMenu(MENUS_ID[el.id]); return; }
    if (tem('data-persona')) { chrome.verComo(at('data-persona')); return; }
    if (tem('data-sair')) {
      if (state.menu) setState({ menu: null });
      sair();
      return;
    }
    if (tem('data-bell-read')) { chrome.marcarLidas(); return; }
    if (tem('data-notif')) { chrome.abrirNotificacao(at('data-notif'), at('data-numero')); return; }
    if (tem('data-conexao-tentar')) { chrome.tentarConexao(); return; }
    if (tem('data-recarregar')) {
      if (state.fase === 'erro') iniciarSessao();
      else if (state.fase === 'app') cache.carregarTela({});
      return;
    }
    // from here on the browser's own handling of the click is cancelled
    if (tem('data-back')) { ev.preventDefault(); voltar(); return; }
    if (tem('data-link')) { ev.preventDefault(); abrirLinkComAviso(at('data-link')); return; }
    if (tem('data-go')) {
      ev.preventDefault();
      chrome.fecharMenus(false);
      const p = {};
      if (tem('data-aba')) p.aba = at('data-aba');
      if (tem('data-cam')) p.caminho = at('data-cam');
      ir(at('data-go'), p);
      return;
    }
    if (tem('data-aba')) { ev.preventDefault(); irParams({ aba: at('data-aba') }); return; }
    if (tem('data-layout')) { ev.preventDefault(); irParams({ layout: at('data-layout') }); return; }
    if (tem('data-score')) { ev.preventDefault(); executar('score', el, ev); return; }
    if (tem('data-open')) {
      ev.preventDefault();
      chrome.fecharMenus(false);
      ir('pedido', { numero: at('data-open') });
      return;
    }
    if (tem('data-act')) { ev.preventDefault(); executar(at('data-act'), el, ev); return; }
    if (el.tagName === 'A' && /^https?:/i.test(at('href') || '')) {
      ev.preventDefault();
      abrirLinkComAviso(at('href'));
    }
  }

  function aoSubmeter(ev) {
    const f = ev.target;
    if (!f || f.tagName !== 'FORM' || !f.hasAttribute('data-submit')) return;
    ev.preventDefault();
    executar(f.getAttribute('data-submit'), f, ev);
  }

  function aoDigitar(ev) {
    const el = elementoDe(ev.target);
    if (!el) return;
    if (el.id === 'palIn') { chrome.digitarPaleta(el.value); return; }
    if (el.id === 'filterInput') {
      setState({ filtro: el.value }, { render: false });
      const v = viewAtual();
      if (state.fase === 'app' && v && v.filtro) renderView();
      return;
    }
    if (el.hasAttribute('data-input')) executar(el.getAttribute('data-input'), el, ev);
  }

  function aoMudar(ev) {
    const el = elementoDe(ev.target);
    if (el && el.hasAttribute('data-change')) executar(el.getAttribute('data-change'), el, ev);
  }

  // Files, text or links dragged onto the window are refused and a drop never
  // navigates. Only a drag that started here, on an element a page marked
  // draggable, is left to the page's own handlers (reordering rows, say); a
  // drag carrying files is refused even then.
  let arrasteInterno = false;

  function aoComecarArraste(ev) {
    const el = ev.target;
    if (!el || el.nodeType !== 1 || el.getAttribute('draggable') !== 'true') return;
    arrasteInterno = true;
    // on the element itself: it still hears its end when a redraw took it out
    el.addEventListener('dragend', () => { arrasteInterno = false; }, { once: true });
  }

  function eInterno(ev) {
    if (!arrasteInterno) return false;
    const tipos = ev.dataTransfer && ev.dataTransfer.types ? Array.from(ev.dataTransfer.types) : [];
    return tipos.indexOf('Files') < 0;
  }

  function aoArrastar(ev) {
    if (eInterno(ev)) return;
    ev.preventDefault();
    if (ev.dataTransfer) ev.dataTransfer.dropEffect = 'none';
  }

  function aoSoltar(ev) {
    const interno = eInterno(ev);
    ev.preventDefault();
    if (interno) { arrasteInterno = false; return; }
    if (ev.dataTransfer) ev.dataTransfer.dropEffect = 'none';
  }

  function aoTeclar(ev) {
    chamarSeguro(chrome.teclado, [ev], '[velunda] teclado:');
  }

  // A dialog of the layer that the platform closed by itself (not through
  // the layer) leaves the layer with it, so refreshes and shortcuts are not
  // held back by a layer nobody sees. The check runs after the dialog's own
  // listeners, which may reopen a busy one.
  function aoFecharDialogo(ev) {
    const d = ev.target;
    const camada = $('layer');
    if (!d || d.tagName !== 'DIALOG' || !camada || !camada.contains(d)) return;
    d.addEventListener('close', () => {
      if (!d.open && camada.contains(d) && UI.camadaAberta()) UI.fecharCamada();
    }, { once: true });
  }

  function aoFocar() {
    chrome.focoConexao();
    cache.aoVoltar();
    cache.recarregar({ minimo: FOCO_MIN_MS });
    if (state.app && !state.app.debug) chrome.conferirAtualizacao();
  }

  function aoMudarVisibilidade() {
    if (document.visibilityState === 'visible') {
      chrome.focoConexao();
      cache.aoVoltar();
      cache.recarregar({ minimo: FOCO_MIN_MS });
    } else {
      avisos.aoSair();
    }
  }

  // A clicked control's tooltip would cover what the click opened (a menu,
  // a popover): it stays hidden until the pointer leaves the control. The
  // title also names a control without other text, so that name is kept.
  function ocultarDica(el) {
    if (!el || !el.hasAttribute('title')) return;
    const t = el.getAttribute('title');
    if (!el.hasAttribute('aria-label') && !el.hasAttribute('aria-labelledby') && !el.textContent.trim()) el.setAttribute('aria-label', t);
    el.setAttribute('data-vl-dica', t);
    el.removeAttribute('title');
    el.addEventListener('pointerleave', () => {
      if (!el.hasAttribute('data-vl-dica')) return;
      el.setAttribute('title', el.getAttribute('data-vl-dica'));
      el.removeAttribute('data-vl-dica');
    }, { once: true });
  }

  function aoClicarDica(ev) {
    const el = elementoDe(ev.target);
    ocultarDica(el && el.closest('button[title], a[title], [role="button"][title]'));
  }

  function ligarEventos() {
    document.addEventListener('click', aoClicarDica, true);
    document.addEventListener('click', aoClicar);
    document.addEventListener('submit', aoSubmeter);
    document.addEventListener('input', aoDigitar);
    document.addEventListener('change', aoMudar);
    document.addEventListener('keydown', aoTeclar);
    document.addEventListener('close', aoFecharDialogo, true);
    document.addEventListener('dragstart', aoComecarArraste, true);
    document.addEventListener('dragover', aoArrastar);
    document.addEventListener('drop', aoSoltar);
    document.addEventListener('mouseover', cache.aoPassar);
    document.addEventListener('visibilitychange', aoMudarVisibilidade);
    window.addEventListener('hashchange', navegar);
    window.addEventListener('focus', aoFocar);
    window.addEventListener('blur', () => avisos.aoSair());
  }

  // ---------------------------------------------------------------- theme and column

  function iconeTema(t) { return 'ph ' + (t === 'light' ? 'ph-sun' : 'ph-moon'); }

  function aplicarTema(t) {
    document.documentElement.setAttribute('data-theme', t);
    const i = $('themeBtn') && $('themeBtn').querySelector('i.ph');
    if (i && i.className !== iconeTema(t)) i.className = iconeTema(t);
  }

  function temaInicial() {
    const s = lerArmazenado('velunda:tema');
    if (s === 'light' || s === 'dark') return s;
    try {
      if (window.matchMedia && window.matchMedia('(prefers-color-scheme: light)').matches) return 'light';
    } catch (e) { /* no media queries */ }
    return 'dark';
  }

  function alternarTema() {
    const t = state.tema === 'dark' ? 'light' : 'dark';
    aplicarTema(t);
    gravarArmazenado('velunda:tema', t);
    setState({ tema: t });
    return t;
  }

  function alternarSidebar() {
    const s = !state.sidebar;
    gravarArmazenado('velunda:sidebar', s ? '1' : '0');
    setState({ sidebar: s });
  }

  // ---------------------------------------------------------------- sessions

  function trocarSessao(motivo) {
    fecharCamada();
    chrome.cancelarBusca();
    state.notificacoes = null;
    cache.esquecerTudo();
    avisos.esquecer();
    ultimoHtml = null;
    desenhado = null;
    // the previous person's page, toasts and window title go with them
    const v = $('view');
    if (v) v.innerHTML = '';
    limparToasts();
    document.title = 'Velunda';
    chamarSeguro(chrome.limpar, [], '[velunda] sessão:');
    for (const fn of ouvintesSessao.slice()) {
      try { fn(motivo); } catch (e) { console.error('[velunda] sessão:', e); }
    }
  }

  // Who went to the sign-in screen last: the next person starts on the home,
  // unless the same person comes back from an ended session to their page.
  let saiu = null;

  function limparToasts() {
    const t = $('toastRegion');
    if (t) t.innerHTML = '';
  }

  function irParaLogin(aviso) {
    const quem = state.me && state.me.pessoa;
    if (quem) saiu = { id: texto(quem.id), volta: aviso === MSG_SESSAO };
    trocarSessao('login');
    const email = (state.login && state.login.email) || '';
    setState({
      me: null, contadores: null, dados: null, erro: null, menu: null, carregando: false, carregadoEm: 0,
      pal: palFechada(), fase: 'login', login: loginInicial(email, aviso),
    });
  }

  function entrar(status) {
    const ses = cache.sessao();
    const faseAntes = state.fase;
    let leitura;
    if (status && status.me && status.me.pessoa) {
      leitura = Promise.resolve(JSON.parse(JSON.stringify(status.me)));
    } else {
      leitura = Api.get('/api/me', { incluir: 'contadores,inicio,painel' });
    }
    return leitura.then((rec) => {
      if (ses !== cache.sessao()) return; // another session change came first
      rec = rec && typeof rec === 'object' ? rec : {};
      const pacote = {};
      for (const k of ['contadores', 'inicio', 'painel']) {
        if (Object.prototype.hasOwnProperty.call(rec, k)) { pacote[k] = rec[k]; delete rec[k]; }
      }
      const cont = pacote.contadores && typeof pacote.contadores === 'object' ? pacote.contadores : null;
      cache.notarContadores(cont);
      setState({ me: rec, fase: 'app', erro: null, contadores: cont }, { render: false });
      avisos.aoEntrar(cont);
      const inicio = views.inicio;
      if (pacote.inicio != null && inicio && typeof inicio.semear === 'function') {
        try {
          const d = inicio.semear(pacote);
          cache.semear('inicio', {}, d === undefined ? null : d);
        } catch (e) { console.error('[velunda] semear:', e); }
      }
      if (saiu) {
        const pessoa = rec.pessoa && rec.pessoa.id != null ? texto(rec.pessoa.id) : null;
        if (!(saiu.volta && saiu.id === pessoa) && location.hash !== '#/inicio') history.replaceState(history.state, '', '#/inicio');
        saiu = null;
      }
      // what the sign-in screen said ("Você saiu da Velunda.") was for the one who left
      if (faseAntes !== 'app') limparToasts();
      desenharLogin();
      desenharChrome();
      navegar();
      if (!cont) cache.carregarContadores();
      cache.agendarPreCarga();
    }, (e) => {
      if (ses !== cache.sessao()) return;
      if (e && e.status === 401) {
        // from the app, the sessao-encerrada listener already went to the sign-in screen
        if (faseAntes !== 'app' || state.fase === 'app') irParaLogin(MSG_SESSAO);
      } else {
        setState({ fase: 'erro', erro: e || erroZero() });
      }
    });
  }

  function sair() {
    return Promise.resolve()
      .then(() => Api.auth.sair())
      .catch(() => { /* the host forgets the session anyway */ })
      .then(() => {
        irParaLogin();
        UI.toast('Você saiu da Velunda.', 'ph-sign-out');
      });
  }

  function aoEncerrarSessao() {
    if (state.fase === 'app') irParaLogin(MSG_SESSAO);
  }

  function iniciarSessao() {
    setState({ fase: 'iniciando', erro: null });
    return Api.auth.status().then((st) => {
      if (st && st.logado === true) return entrar(st);
      irParaLogin(st && st.aviso);
      return undefined;
    }, (e) => {
      setState({ fase: 'erro', erro: e || erroZero() });
    });
  }

  function iniciar() {
    if (iniciado) return Promise.resolve();
    conferirChrome();
    iniciado = true;
    const tema = temaInicial();
    aplicarTema(tema);
    state.tema = tema;
    state.sidebar = lerArmazenado('velunda:sidebar') !== '0';
    desenharLogin(); // the brand mark at once, before the host answers
    ligarEventos();
    setInterval(() => { cache.recarregar({ minimo: RECENTE_MS }); }, RECARGA_MS);
    setInterval(() => { avisos.tique(); }, DESFOCADO_MS);
    Api.on('sessao-encerrada', aoEncerrarSessao);
    return Api.appInfo().then((a) => a, () => null).then((a) => {
      const app = a && typeof a === 'object' ? a : { debug: false };
      setState({ app });
      if (!app.debug) chrome.iniciarAtualizacao();
      return iniciarSessao();
    });
  }

  // What the cache and the chrome may use of the core.
  const nucleo = {
    state, views, setState, render, renderView, viewAtual, contexto, montarHash, lerHash, ir, voltar,
    entrar, trocarSessao, alternarSidebar, fecharCamada, escrever, focarDeNovo,
  };

  // ================================================================ cache

  cache = (function (n) {
    const st = n.state;
    const views = n.views;

    let telas = new Map();
    let buscas = new Map();
    let leituras = new Map();
    let lendo = new Map();
    let complementos = new WeakMap();
    let epoca = 0;
    let epocaRef = 0;
    let sessaoCache = 0;
    let contadoresEm = 0;
    let seqCarga = 0;
    let timerPreCarga = null;
    let timerPassar = null;
    let alvoPassar = null;
    // Drawn pages kept out of the document: address → screen key, HTML and
    // nodes. They live no longer than their screen, and as many as screens.
    let desenhos = new Map();

    function idPessoa() {
      const p = st.me && st.me.pessoa;
      return p && p.id != null ? String(p.id) : '';
    }

    // ------------------------------------------------------------ screen keys and storing

    function chaveTela(nome, params) {
      const v = views[nome];
      if (!v || v.cache === false || typeof v.carregar !== 'function') return null;
      params = params || {};
      if (typeof v.chaveCache === 'function') {
        try { return idPessoa() + '|' + nome + '?' + String(v.chaveCache(params)); }
        catch (e) { console.error('[velunda] chaveCache:', e); return null; }
      }
      return idPessoa() + '|' + n.montarHash(nome, params);
    }

    function guardarTela(chave, dados, epocaNotada) {
      telas.delete(chave);
      telas.set(chave, { dados, em: epocaNotada === epoca ? agora() : 0 });
      while (telas.size > TELAS_MAX) soltarTela(telas.keys().next().value);
    }

    function soltarTela(chave) {
      telas.delete(chave);
      for (const [end, d] of desenhos) if (d.chave === chave) desenhos.delete(end);
    }

    // ------------------------------------------------------------ drawn pages

    function guardarDesenho(lugar, html, nos) {
      if (!telas.has(lugar.chave)) return;
      desenhos.delete(lugar.end);
      desenhos.set(lugar.end, { chave: lugar.chave, html, nos });
      while (desenhos.size > TELAS_MAX) desenhos.delete(desenhos.keys().next().value);
    }

    // The kept nodes of that place, only when drawn from the same HTML; they
    // leave the store either way.
    function tirarDesenho(lugar, html) {
      const d = desenhos.get(lugar.end);
      if (!d) return null;
      desenhos.delete(lugar.end);
      return d.html === html && telas.has(d.chave) ? d.nos : null;
    }

    // Data built without a request (the home page from what /api/me brought).
    function semear(nome, params, dados) {
      const chave = chaveTela(nome, params);
      if (chave) guardarTela(chave, dados, epoca);
    }

    // ------------------------------------------------------------ loading

    // One load per key at a time; a load begun before a write or a session
    // change is not shared with later callers.
    function carregarDados(v, params, chave) {
      if (chave) {
        const b = buscas.get(chave);
        if (b && b.epoca === epoca && b.sessao === sessaoCache) return b.promessa;
      }
      const ep = epoca;
      const ses = sessaoCache;
      const promessa = new Promise((res) => { res(v.carregar(params, n.contexto(null, null, params))); })
        .then((d) => {
          const dados = d === undefined ? null : d;
          if (chave && ses === sessaoCache) guardarTela(chave, dados, ep);
          return dados;
        });
      if (chave) {
        const reg = { promessa, epoca: ep, sessao: ses };
        buscas.set(chave, reg);
        const limpar = () => { if (buscas.get(chave) === reg) buscas.delete(chave); };
        promessa.then(limpar, limpar);
      }
      return promessa;
    }

    function textoParams(params) {
      const p = params || {};
      return JSON.stringify(Object.keys(p).sort().map((k) => [k, p[k]]));
    }

    function complementar(dados, v, params) {
      if (dados == null || typeof dados !== 'object' || !v || typeof v.complementar !== 'function') return null;
      let porParams = complementos.get(dados);
      if (!porParams) { porParams = new Map(); complementos.set(dados, porParams); }
      const k = textoParams(params);
      if (porParams.has(k)) return porParams.get(k);
      let r;
      try { r = v.complementar(dados, params); } catch (e) { console.error('[velunda] complementar:', e); return null; }
      if (!r || typeof r.then !== 'function') return null;
      const mapa = porParams;
      const p = Promise.resolve(r).then(() => undefined, () => undefined);
      mapa.set(k, p);
      p.then(() => { if (mapa.get(k) === p) mapa.delete(k); });
      return p;
    }

    function complementarTela(dados, v, params) {
      const p = complementar(dados, v, params);
      if (!p) return;
      p.then(() => {
        if (st.fase === 'app' && st.dados === dados && n.viewAtual() === v) n.renderView({ soSeMudou: true });
      });
    }

    function trocarDados(novos, chave, reescrever) {
      const t = agora();
      let fica = false;
      if (st.dados != null && iguais(novos, st.dados)) {
        fica = true;
        const e = chave && telas.get(chave);
        if (e && e.dados === novos) e.dados = st.dados;
      }
      if (fica && !reescrever) {
        n.setState({ carregadoEm: t }, { render: false });
        if (st.fase === 'app') n.renderView({ soSeMudou: true });
        return;
      }
      n.setState({ carregadoEm: t, dados: fica ? st.dados : novos, carregando: false, erro: null }, { soSeMudou: !reescrever });
    }

    function carregarTela(opcoes) {
      opcoes = opcoes || {};
      const seq = ++seqCarga;
      const ses = sessaoCache;
      const rota = st.rota;
      const v = views[rota.nome];
      if (!v || typeof v.carregar !== 'function') {
        const silenciosa = !!opcoes.silenciosa && !opcoes.reescrever;
        const dados = silenciosa && st.dados != null ? st.dados : {};
        n.setState({ dados, carregando: false, erro: null, carregadoEm: agora() }, { soSeMudou: silenciosa });
        return Promise.resolve();
      }
      const params = rota.params;
      const chave = chaveTela(rota.nome, params);
      let silenciosa = !!opcoes.silenciosa;
      const guardada = chave ? telas.get(chave) : null;
      if (!silenciosa && opcoes.navegacao && guardada) {
        n.setState({ carregadoEm: guardada.em, dados: guardada.dados, carregando: false, erro: null });
        complementarTela(guardada.dados, v, params);
        if (guardada.em && agora() - guardada.em < FRESCO_MS) return Promise.resolve();
        silenciosa = true;
      } else if (!silenciosa) {
        n.setState({ carregando: true, erro: null, dados: null });
      }
      const vale = () => seq === seqCarga && ses === sessaoCache;
      return carregarDados(v, params, chave).then((dados) => {
        if (!vale()) return undefined;
        if (silenciosa && st.dados != null) {
          const c = complementar(dados, v, params) || Promise.resolve();
          return c.then(() => { if (vale()) trocarDados(dados, chave, !!opcoes.reescrever); });
        }
        n.setState({ carregadoEm: agora(), dados, carregando: false, erro: null });
        complementarTela(dados, v, params);
        return undefined;
      }, (e) => {
        if (!vale()) return;
        if (e && e.status === 401) return;
        if (silenciosa && st.dados != null) return;
        n.setState({ carregando: false, erro: e || erroZero(), dados: null });
      });
    }

    function ler(caminho, query, o) {
      o = o || {};
      const end = Api.comQuery(caminho, query);
      const validade = typeof o.fresco === 'number' ? o.fresco : FRESCO_MS;
      const ref = !!o.ref;
      const valida = (e) => (ref ? e.epocaRef === epocaRef : e.epoca === epoca);
      const guardada = leituras.get(end);
      if (guardada && valida(guardada) && agora() - guardada.em < validade) return Promise.resolve(guardada.dados);
      let voo = lendo.get(end);
      if (!(voo && valida(voo) && voo.sessao === sessaoCache)) {
        const ep = epoca;
        const epr = epocaRef;
        const ses = sessaoCache;
        const promessa = Api.get(end).then((d) => {
          if (ses === sessaoCache) {
            leituras.delete(end);
            leituras.set(end, { dados: d, em: agora(), epoca: ep, epocaRef: epr });
            while (leituras.size > LEITURAS_MAX) leituras.delete(leituras.keys().next().value);
          }
          return d;
        });
        const reg = { promessa, epoca: ep, epocaRef: epr, sessao: ses };
        voo = reg;
        lendo.set(end, reg);
        const limpar = () => { if (lendo.get(end) === reg) lendo.delete(end); };
        promessa.then(limpar, limpar);
      }
      if (o.velho && guardada && valida(guardada)) {
        voo.promessa.catch(() => { /* the stored answer was served */ });
        return Promise.resolve(guardada.dados);
      }
      return voo.promessa;
    }

    // ------------------------------------------------------------ forgetting

    const RE_PEDIDO = /^\/api\/pedidos\/(PED-[0-9]+)(?:\/|$)/;

    function invalidar(p) {
      const caminho = String((p && p.caminho) || '').split('?')[0];
      if (caminho === '/api/ia/classificar' || caminho.indexOf('/api/notificacoes/') === 0) return;
      epoca++;
      if (caminho.indexOf('/api/admin/') === 0) epocaRef++;
      const m = RE_PEDIDO.exec(caminho);
      const fim = m ? '|#/p/' + m[1] : null;
      for (const [k, t] of telas) {
        if (fim && k.slice(-fim.length) === fim) soltarTela(k);
        else t.em = 0;
      }
    }

    function esquecerTudo() {
      telas = new Map();
      desenhos = new Map();
      buscas = new Map();
      leituras = new Map();
      lendo = new Map();
      complementos = new WeakMap();
      sessaoCache++;
      epoca++;
      epocaRef++;
      seqCarga++; // a page load under way belongs to the previous person
      contadoresEm = 0;
      clearTimeout(timerPreCarga);
      timerPreCarga = null;
      clearTimeout(timerPassar);
      timerPassar = null;
      alvoPassar = null;
    }

    // ------------------------------------------------------------ counters

    function notarContadores(c) { contadoresEm = c ? agora() : 0; }

    // `o.semPagina`: read while the window is away, so only the chrome
    // follows now and the page area waits for the window to come back.
    let paginaAdiada = false;

    function aplicarContadores(c, o) {
      if (iguais(c, st.contadores)) return;
      n.setState({ contadores: c });
      const v = n.viewAtual();
      if (st.fase === 'app' && st.dados != null && v && v.usaContadores) {
        if (o && o.semPagina) paginaAdiada = true;
        else n.renderView({ soSeMudou: true });
      }
    }

    function carregarContadores(o) {
      const ses = sessaoCache;
      return Api.get('/api/nav/contadores').then((c) => {
        if (ses !== sessaoCache) return;
        contadoresEm = agora();
        aplicarContadores(c, o);
      }, () => { /* badges stay as they are */ });
    }

    // The window is back: counters that arrived meanwhile reach the page.
    function aoVoltar() {
      if (!paginaAdiada) return;
      paginaAdiada = false;
      const v = n.viewAtual();
      if (st.fase === 'app' && st.dados != null && v && v.usaContadores) n.renderView({ soSeMudou: true });
    }

    // ------------------------------------------------------------ preloads

    function agendarPreCarga() {
      clearTimeout(timerPreCarga);
      timerPreCarga = setTimeout(preCarregarMenu, PRE_CARGA_MS);
    }

    function preCarregarMenu() {
      timerPreCarga = null;
      if (st.fase !== 'app') return;
      if (st.carregando) { agendarPreCarga(); return; }
      for (const nome of menuPara(st.me, st.contadores)) {
        if (nome !== st.rota.nome) preCarregar(nome, {});
      }
      const novo = views.novo;
      if (novo && typeof novo.preCarregar === 'function') {
        try { Promise.resolve(novo.preCarregar()).catch(() => {}); } catch (e) { /* best effort */ }
      }
    }

    function preCarregar(nome, params) {
      const v = views[nome];
      if (!v || v.preCarga === false || st.fase !== 'app') return null;
      params = params || {};
      const chave = chaveTela(nome, params);
      if (!chave) return null;
      const t = telas.get(chave);
      if (t && t.em && agora() - t.em < FRESCO_MS) return null;
      return carregarDados(v, params, chave)
        .then((d) => complementar(d, v, params) || undefined)
        .then(() => undefined, () => undefined);
    }

    function alvoDe(el) {
      if (el.hasAttribute('data-open')) return 'p:' + el.getAttribute('data-open');
      if (el.hasAttribute('data-go')) {
        return 'g:' + el.getAttribute('data-go') + '|' + (el.getAttribute('data-aba') || '') + '|' + (el.getAttribute('data-cam') || '');
      }
      return 'a:' + el.getAttribute('data-aba');
    }

    function aoPassar(ev) {
      const base = elementoDe(ev.target);
      const el = base && base.closest('[data-open],[data-go],[data-aba]');
      const alvo = el ? alvoDe(el) : null;
      if (alvo === alvoPassar) return;
      alvoPassar = alvo;
      clearTimeout(timerPassar);
      timerPassar = null;
      if (alvo && st.fase === 'app') {
        timerPassar = setTimeout(() => { timerPassar = null; preCarregarAlvo(el); }, PASSAR_MS);
      }
    }

    function preCarregarAlvo(el) {
      if (el.hasAttribute('data-open')) {
        const r = n.lerHash('#/p/' + String(el.getAttribute('data-open')).split('?')[0]);
        if (r.nome === 'pedido') preCarregar('pedido', { numero: r.params.numero });
      } else if (el.hasAttribute('data-go')) {
        const p = {};
        if (el.getAttribute('data-aba')) p.aba = el.getAttribute('data-aba');
        if (el.getAttribute('data-cam')) p.caminho = el.getAttribute('data-cam');
        preCarregar(el.getAttribute('data-go'), p);
      } else {
        preCarregar(st.rota.nome, Object.assign({}, st.rota.params, { aba: el.getAttribute('data-aba') }));
      }
    }

    // ------------------------------------------------------------ background refresh

    function podeRecarregar() {
      if (st.fase !== 'app') return false;
      if (document.visibilityState !== 'visible') return false;
      if (!document.hasFocus()) return false;
      if (UI.camadaAberta()) return false;
      if (st.pal && st.pal.aberto) return false;
      if (st.menu) return false;
      const a = document.activeElement;
      const area = $('view');
      if (a && area && area.contains(a) && (a.tagName === 'INPUT' || a.tagName === 'TEXTAREA' || a.tagName === 'SELECT')) return false;
      const v = n.viewAtual();
      if (v && v.recarregar === false) return false;
      return true;
    }

    function recarregar(o) {
      o = o || {};
      if (st.fase !== 'app') return Promise.resolve(false);
      if (!o.forcar && !podeRecarregar()) return Promise.resolve(false);
      const minimo = o.forcar ? 0 : (o.minimo || 0);
      const t = agora();
      const tarefas = [];
      if (t - contadoresEm >= minimo) tarefas.push(carregarContadores());
      if (t - st.carregadoEm >= minimo) tarefas.push(carregarTela({ silenciosa: true, reescrever: !!o.forcar }));
      return Promise.all(tarefas).then(() => true);
    }

    return {
      // screen keys and storing
      chaveTela, semear,
      // drawn pages kept for their next visit
      guardarDesenho, tirarDesenho,
      // loading
      carregarTela, ler, preCarregar, agendarPreCarga, aoPassar, recarregar,
      carregarContadores, aplicarContadores, notarContadores, aoVoltar,
      // forgetting
      invalidar, esquecerTudo,
      // the current session's generation, for answers that arrive late
      sessao: () => sessaoCache,
      // development builds and tests look inside through Velunda._cache
      olhar: {
        telas: () => telas,
        desenhos: () => desenhos,
        leituras: () => leituras,
        contadores: () => ({ epoca, epocaRef, sessaoCache, contadoresEm, seqCarga }),
        chaveTela,
      },
    };
  })(nucleo);

  // ================================================================ desktop notifications

  // What reaches the person while the window is elsewhere: every 60 s the
  // counters, and when the unread count grew, the bell's list; each unread
  // notification not seen before becomes one desktop notification. Those
  // there before (at sign-in, or when the window was left) never do. The
  // host shows them through the desktop and opens the request on a click.
  avisos = (function (n) {
    const st = n.state;
    const RE_NUMERO = /^PED-[0-9]{1,9}$/;
    let conhecidas = new Set();
    let base = null; // unread count when the list was last read; null: not read yet
    let geracao = 0;
    let lendo = null;

    function desfocado() { return document.visibilityState !== 'visible' || !document.hasFocus(); }

    function naoLidasAgora() {
      const c = st.contadores;
      return c && typeof c.notificacoesNaoLidas === 'number' ? c.notificacoesNaoLidas : null;
    }

    function esquecer() {
      conhecidas = new Set();
      base = null;
      lendo = null;
      geracao++;
    }

    // Nothing unread at sign-in: every unread one from now on is new.
    function aoEntrar(contadores) {
      esquecer();
      if (contadores && contadores.notificacoesNaoLidas === 0) base = 0;
    }

    function conhecer(itens) {
      for (const it of lista(itens)) if (it && it.id != null) conhecidas.add(String(it.id));
    }

    function permitido() {
      return typeof window.Notification === 'function' && window.Notification.permission === 'granted';
    }

    function pedirPermissao() {
      const N = window.Notification;
      if (typeof N !== 'function' || N.permission !== 'default' || typeof N.requestPermission !== 'function') return;
      try {
        const p = N.requestPermission();
        if (p && typeof p.catch === 'function') p.catch(() => { /* stays off */ });
      } catch (e) { /* stays off */ }
    }

    function mostrar(it) {
      const numero = RE_NUMERO.test(texto(it.numero)) ? texto(it.numero) : '';
      const t = texto(it.texto);
      const corpo = numero && t.indexOf(numero) < 0 ? numero + ' · ' + t : t;
      try {
        // tag: the notification's id and the request a click opens
        new window.Notification('Velunda', { body: corpo, tag: numero ? it.id + '|' + numero : String(it.id) });
      } catch (e) { console.error('[velunda] aviso:', e); }
    }

    function lerLista(avisar) {
      if (lendo) return lendo;
      const g = geracao;
      lendo = Api.get('/api/notificacoes', { limite: 20 }).then((r) => {
        if (g !== geracao) return;
        const itens = lista(r && r.itens);
        if (avisar && permitido()) {
          for (const it of itens) {
            if (it && it.id != null && it.lida !== true && !conhecidas.has(String(it.id))) mostrar(it);
          }
        }
        conhecer(itens);
        base = r && typeof r.naoLidas === 'number' ? r.naoLidas : naoLidasAgora();
      }, () => { /* the next round asks again */ }).then(() => {
        if (g === geracao) lendo = null;
      });
      return lendo;
    }

    // The window was left: what is unread now is not news later. Nothing
    // unread needs no list; unknown counters wait for the first round.
    function aoSair() {
      if (st.fase !== 'app') return;
      pedirPermissao();
      const num = naoLidasAgora();
      if (num === null) return;
      if (base === null && num === 0) base = 0;
      else if (base === null || num > base) lerLista(false);
    }

    function tique() {
      if (st.fase !== 'app' || !desfocado()) return undefined;
      const g = geracao;
      return cache.carregarContadores({ semPagina: true }).then(() => {
        if (g !== geracao || st.fase !== 'app') return undefined;
        const num = naoLidasAgora();
        if (num === null) return undefined;
        if (base === null && num === 0) base = 0;
        if (base === null) return lerLista(false);
        if (num > base) return lerLista(true);
        base = num; // read elsewhere: growth counts from here
        return undefined;
      });
    }

    return { aoEntrar, aoSair, tique, conhecer, esquecer };
  })(nucleo);

  // ================================================================ chrome

  // Navigation column, top bar, account and notifications menus, command
  // palette, keyboard shortcuts and the update notice. Reaches the core
  // through `nucleo`, the cache through `cache`, and hands the core its hooks.
  const chromePublico = (function (n, registrar) {
    const st = n.state;
    const esc = UI.esc;

    // Seeded people of the development service (debug builds only).
    const PERSONAS_DEV = [
      { email: 'marina.duarte@boreal.com.br', nome: 'Marina · Comercial', papel: 'Solicitante · abre e acompanha pedidos', iniciais: 'MD', cor: '#2f7de1' },
      { email: 'rafael.nunes@boreal.com.br', nome: 'Rafael · Financeiro', papel: 'Gestor do Financeiro · aprova pedidos do setor', iniciais: 'RN', cor: '#c2410c' },
      { email: 'beatriz.lima@boreal.com.br', nome: 'Beatriz · Tecnologia', papel: 'Triagem e administração do espaço Tecnologia', iniciais: 'BL', cor: '#7c3aed' },
      { email: 'diego.carvalho@boreal.com.br', nome: 'Diego · Tecnologia', papel: 'Triagem · console da fila da Tecnologia', iniciais: 'DC', cor: '#0f766e' },
      { email: 'camila.rocha@boreal.com.br', nome: 'Camila · Administrativo', papel: 'Atendimento · fila interna de Serviços Gerais', iniciais: 'CR', cor: '#be185d' },
    ];

    const BADGES = { meus: true, setor: true, aprovacoes: true, fila: true };
    const BUSCA_MS = 150;
    const ATUALIZACAO_MS = 300000;
    const PAL_MAX = 20;
    // the element that opens each menu, where the focus goes back to
    const BOTAO_MENU = { ws: 'wsTrigger', perfil: 'avatarBtn', sino: 'bellBtn' };
    const ITEM_MENU = '[role="menuitem"], [role="menuitemradio"], [role="menuitemcheckbox"]';

    const debug = () => !!(st.app && st.app.debug === true);

    // Writes a container only when its HTML changed, so hover and focus
    // survive redraws; a rewrite keeps the focused element by id.
    function escreverSeMudou(el, html) {
      if (!el || el.__vlHtml === html) return false;
      n.escrever(el, html);
      el.__vlHtml = html;
      return true;
    }

    function atributo(el, nome, valor) {
      if (!el) return;
      // a tooltip hidden after a click comes back with its newest text
      if (nome === 'title' && valor !== null && el.hasAttribute('data-vl-dica')) nome = 'data-vl-dica';
      if (valor === null) {
        if (el.hasAttribute(nome)) el.removeAttribute(nome);
      } else if (el.getAttribute(nome) !== valor) {
        el.setAttribute(nome, valor);
      }
    }

    function focar(el) {
      if (el && typeof el.focus === 'function') {
        try { el.focus({ preventScroll: true }); } catch (e) { /* not focusable */ }
      }
    }

    // ---------------------------------------------------------------- person

    function subtitulo(me) {
      if (!me) return '';
      const espaco = (me.espacoAtual && me.espacoAtual.nome) || 'Velunda';
      if (ehEquipe(me)) return espaco + ' · atende';
      const setor = (me.pessoa && me.pessoa.setorNome) || espaco;
      return setor + (ehGestor(me) ? ' · gestor' : ' · pede');
    }

    function emailAtual() {
      const p = st.me && st.me.pessoa;
      return p && p.email ? String(p.email).toLowerCase() : '';
    }

    // ---------------------------------------------------------------- drawing

    function desenharNav() {
      const itens = menuPara(st.me, st.contadores);
      const c = st.contadores && typeof st.contadores === 'object' ? st.contadores : {};
      const atual = st.rota.nome;
      const html = itens.map((k) => {
        const m = MENU[k];
        const num = BADGES[k] ? c[k] : null;
        const tem = typeof num === 'number' && num > 0;
        // the count is part of the name, as it is of what is shown
        const badge = tem ? '<span class="ci-nav-badge">' + esc(num) + '</span>' : '';
        return '<button type="button" data-ci-nav data-go="' + k + '" title="' + esc(m.l) + '" aria-label="' + esc(tem ? m.l + ': ' + num : m.l) + '"' +
          (k === atual ? ' aria-current="page"' : '') + '><i class="ph ' + m.ic + '" aria-hidden="true"></i>' +
          // the space keeps label and count two words for whoever reads the text
          '<span class="ci-nav-label">' + esc(m.l) + (tem ? ' ' : '') + '</span>' + badge + '</button>';
      }).join('');
      escreverSeMudou($('nav'), html);
      const sub = $('wsSub');
      const s = subtitulo(st.me);
      if (sub && sub.textContent !== s) sub.textContent = s;
    }

    function desenharAvatar() {
      const btn = $('avatarBtn');
      const ini = $('avatarIni');
      const p = st.me && st.me.pessoa;
      const iniciais = p ? texto(p.iniciais) : '';
      if (ini && ini.textContent !== iniciais) ini.textContent = iniciais;
      if (btn) {
        // the person's colour; the initials sit on a shade of it that white text reads on
        const cor = p ? UI.cor(p.cor, '#5f5f5f') : '#5f5f5f';
        const fundo = p ? UI.fundoIniciais(p.cor, '#5f5f5f') : '#5f5f5f';
        if (btn.style.getPropertyValue('--ci-avatar-bg') !== cor) btn.style.setProperty('--ci-avatar-bg', cor);
        if (btn.style.getPropertyValue('--vl-avatar-fundo') !== fundo) btn.style.setProperty('--vl-avatar-fundo', fundo);
        atributo(btn, 'title', p && p.nome ? texto(p.nome) : 'Perfil');
        // the visible initials are part of the name (voice control says what it sees)
        atributo(btn, 'aria-label', p ? 'Perfil: ' + iniciais + (p.nome ? ' · ' + texto(p.nome) : '') : 'Perfil');
      }
    }

    function desenharSino() {
      const b = $('bellBadge');
      const btn = $('bellBtn');
      if (!b) return;
      const num = st.contadores && typeof st.contadores.notificacoesNaoLidas === 'number' ? st.contadores.notificacoesNaoLidas : 0;
      const t = num > 99 ? '99+' : String(num);
      if (num > 0) {
        if (b.textContent !== t) b.textContent = t;
        if (b.hidden) b.hidden = false;
      } else {
        if (!b.hidden) b.hidden = true;
        if (b.textContent) b.textContent = '';
      }
      // the count shown is part of the button's name
      atributo(btn, 'aria-label', num > 0 ? 'Notificações: ' + t + (num === 1 ? ' não lida' : ' não lidas') : 'Notificações');
    }

    function chamarView(v, nome, args) {
      try { return v[nome].apply(v, args); } catch (e) { console.error('[velunda] ' + nome + ':', e); return undefined; }
    }

    function desenharTopo(v) {
      const nome = st.rota.nome;
      const topbar = $('topbar');
      const lead = $('topLeading');
      let html;
      if (v && typeof v.topo === 'function') {
        html = texto(chamarView(v, 'topo', [st.dados, st]));
        atributo(topbar, 'data-ci-breadcrumbs', nome === 'pedido' ? 'true' : 'false');
      } else {
        atributo(topbar, 'data-ci-breadcrumbs', 'false');
        const ic = UI.icone((v && v.icone) || (MENU[nome] && MENU[nome].ic), 'ph-house');
        let conta = '';
        if (v && typeof v.contagem === 'function' && st.dados != null) {
          const c = chamarView(v, 'contagem', [st.dados, st]);
          if (c !== null && c !== undefined && c !== '') conta = '<span class="ci-top-count">' + esc(c) + '</span>';
        }
        html = '<i class="ph ' + ic + ' ci-top-icon" aria-hidden="true"></i><h1 class="ci-top-title">' + esc(tituloDe(v, st.rota)) + '</h1>' + conta;
      }
      escreverSeMudou(lead, html);
      const filtro = $('topFilter');
      const comFiltro = !!(v && v.filtro);
      if (filtro && filtro.hidden === comFiltro) filtro.hidden = !comFiltro;

      atributo($('app'), 'data-ci-page', paginaDe(v, nome));
      const t = tituloDe(v, st.rota);
      const titulo = t ? t + ' · Velunda' : 'Velunda';
      if (document.title !== titulo) document.title = titulo;
    }

    function desenharColuna(v) {
      const col = $('ci-app-sidebar');
      if (!col) return;
      atributo(col, 'data-collapsed', st.sidebar ? 'false' : 'true');
      const tg = $('sbToggle');
      if (tg) {
        const r = st.sidebar ? 'Recolher navegação' : 'Expandir navegação';
        atributo(tg, 'aria-expanded', st.sidebar ? 'true' : 'false');
        atributo(tg, 'title', r);
        atributo(tg, 'aria-label', r);
      }
      // The view's extra navigation; nothing, or the empty text, means none.
      let extra = null;
      if (v && typeof v.sidebar === 'function') {
        const h = chamarView(v, 'sidebar', [st.dados, st]);
        extra = h == null || h === '' ? null : String(h);
      }
      const velha = col.querySelector('.ci-settings-nav');
      if (extra !== null) {
        if (!velha || col.__vlExtra !== extra) trocarExtra(col, velha, extra);
        atributo(col, 'data-settings', 'true');
      } else {
        if (velha) velha.remove();
        col.__vlExtra = null;
        atributo(col, 'data-settings', 'false');
      }
    }

    // Replaces the extra navigation, keeping the focused field (the menu's
    // search types there) and its selection.
    function trocarExtra(col, velha, extra) {
      const ativo = document.activeElement;
      let id = null;
      let sel = null;
      if (velha && ativo && ativo.id && velha.contains(ativo)) {
        id = ativo.id;
        try {
          if (typeof ativo.selectionStart === 'number') sel = [ativo.selectionStart, ativo.selectionEnd, ativo.selectionDirection || 'none'];
        } catch (e) { sel = null; }
      }
      if (velha) velha.remove();
      col.insertAdjacentHTML('beforeend', extra);
      col.__vlExtra = extra;
      if (id) n.focarDeNovo(col, id, sel);
    }

    function desenharTema() {
      const i = $('themeBtn') && $('themeBtn').querySelector('i.ph');
      const c = iconeTema(st.tema);
      if (i && i.className !== c) i.className = c;
    }

    // ---------------------------------------------------------------- menus

    function conteudoConta(coluna) {
      const me = st.me;
      const p = me && me.pessoa;
      let h = '';
      if (p) {
        const linha = texto(p.email) + (me.papelRotulo ? ' · ' + texto(me.papelRotulo) : '');
        // the picture repeats the name beside it; a menu holds no image
        h += '<div class="vl-conta-topo" role="presentation"><span class="vl-conta-foto" aria-hidden="true">' + UI.avatar(p, 28) + '</span><div class="vl-conta-txt">' +
          '<div class="vl-conta-nome">' + esc(p.nome) + '</div><div class="vl-conta-linha">' + esc(linha) + '</div></div></div>';
      }
      if (debug()) {
        const eu = emailAtual();
        h += '<div class="vl-menu-sep" role="separator"></div><div class="vl-conta-rotulo" aria-hidden="true">Ver como</div>';
        h += '<div role="group" aria-label="Ver como">' + PERSONAS_DEV.map((x) => {
          const sou = x.email.toLowerCase() === eu;
          return '<button type="button" class="vl-menu-item vl-conta-persona" data-persona="' + esc(x.email) + '" tabindex="-1"' +
            (coluna ? ' role="menuitemradio" aria-checked="' + (sou ? 'true' : 'false') + '"' : ' role="menuitem"') + '>' +
            '<span class="vl-conta-ini" aria-hidden="true" style="background:' + UI.fundoIniciais(x.cor, '#5f5f5f') + '">' + esc(x.iniciais) + '</span>' +
            '<span class="vl-conta-persona-txt"><span class="vl-conta-persona-nome">' + esc(x.nome) + '</span>' +
            '<span class="vl-conta-persona-papel">' + esc(x.papel) + '</span></span>' +
            (sou ? '<i class="ph ph-check vl-conta-check" aria-hidden="true"></i>' : '') + '</button>';
        }).join('') + '</div>';
      }
      if (window.VelundaEspaco && typeof window.VelundaEspaco.itemMenu === 'function') h += window.VelundaEspaco.itemMenu();
      h += '<div class="vl-menu-sep" role="separator"></div>' +
        '<button type="button" class="vl-menu-item" data-sair role="menuitem" tabindex="-1"><i class="ph ph-sign-out" aria-hidden="true"></i><span>Sair</span></button>';
      return h;
    }

    function linhaNotificacao(x) {
      const eq = ehEquipe(st.me);
      let idade = UI.haQuanto(x.criadoEm);
      if (!eq && lista(x.canais).indexOf('email') >= 0) idade += ' · também por e-mail';
      return '<button type="button" class="vl-notif' + (x.lida ? '' : ' vl-notif-nova') + '" data-notif="' + esc(x.id) + '"' +
        (x.numero ? ' data-numero="' + esc(x.numero) + '"' : '') + '>' +
        '<span class="vl-notif-ic" aria-hidden="true"><i class="ph ' + UI.icone(x.icone, 'ph-bell') + '"></i></span>' +
        '<span class="vl-notif-txt"><span class="vl-notif-texto">' + esc(x.texto) + '</span>' +
        '<span class="vl-notif-idade">' + esc(idade) + '</span></span>' +
        (x.lida ? '' : '<span class="vl-notif-ponto" aria-hidden="true"></span><span class="vl-sr">Não lida</span>') + '</button>';
    }

    function painelSino() {
      const itens = st.notificacoes;
      let corpo;
      if (itens == null) corpo = '<div class="vl-sino-carregando" aria-busy="true" aria-label="Carregando"><i class="ph ph-circle-notch vl-gira" aria-hidden="true"></i></div>';
      else if (!itens.length) corpo = '<p class="vl-sino-vazio">Nenhuma notificação por enquanto.</p>';
      else corpo = itens.map(linhaNotificacao).join('');
      return '<button type="button" class="vl-menu-fundo" data-bell-close aria-label="Fechar" tabindex="-1"></button>' +
        '<div class="vl-menu vl-sino" id="bellPanel" role="dialog" aria-label="Notificações" tabindex="-1">' +
        '<div class="vl-sino-topo"><h2 class="vl-sino-titulo">Notificações</h2>' +
        '<button type="button" class="vl-sino-ler" data-bell-read><i class="ph ph-checks" aria-hidden="true"></i><span>Marcar lidas</span></button></div>' +
        '<div class="vl-sino-lista">' + corpo + '</div></div>';
    }

    function desenharMenus() {
      const m = st.menu;
      const ws = $('wsMenu');
      if (ws) {
        const html = m === 'ws'
          ? '<button type="button" class="vl-menu-fundo" data-ws-close aria-label="Fechar" tabindex="-1"></button>' +
            '<div class="vl-menu vl-menu-conta vl-menu-coluna" role="menu" aria-label="Conta">' + conteudoConta(true) + '</div>'
          : '';
        escreverSeMudou(ws, html);
        if (ws.hidden === (m === 'ws')) ws.hidden = m !== 'ws';
      }
      const pop = $('bellPop');
      if (pop) {
        let html = '';
        let tipo = null;
        if (m === 'sino') { html = painelSino(); tipo = 'bell'; }
        else if (m === 'perfil') {
          tipo = 'persona';
          html = '<button type="button" class="vl-menu-fundo" data-bell-close aria-label="Fechar" tabindex="-1"></button>' +
            '<div class="vl-menu vl-menu-conta vl-menu-perfil" role="menu" aria-label="Conta">' + conteudoConta(false) + '</div>';
        }
        escreverSeMudou(pop, html);
        if (tipo) atributo(pop, 'data-kind', tipo);
        else if (pop.hasAttribute('data-kind')) pop.removeAttribute('data-kind');
        if (pop.hidden === !!tipo) pop.hidden = !tipo;
      }
      atributo($('wsTrigger'), 'aria-expanded', m === 'ws' ? 'true' : 'false');
      atributo($('bellBtn'), 'aria-expanded', m === 'sino' ? 'true' : 'false');
      atributo($('avatarBtn'), 'aria-expanded', m === 'perfil' ? 'true' : 'false');
    }

    function desenhar() {
      const v = n.viewAtual();
      const pal = 'Buscar e comandos (' + UI.atalho('K') + ')';
      atributo($('palBtn'), 'title', pal);
      atributo($('palBtn'), 'aria-label', pal);
      desenharNav();
      desenharAvatar();
      desenharSino();
      desenharTopo(v);
      desenharColuna(v);
      desenharTema();
      desenharMenus();
    }

    // ---------------------------------------------------------------- menu behaviour

    let seqSino = 0;

    function elMenu() {
      if (st.menu === 'ws') return document.querySelector('#wsMenu [role="menu"]');
      if (st.menu === 'perfil') return document.querySelector('#bellPop [role="menu"]');
      if (st.menu === 'sino') return $('bellPanel');
      return null;
    }

    function itensMenu() {
      const el = elMenu();
      return el && st.menu !== 'sino' ? Array.prototype.slice.call(el.querySelectorAll(ITEM_MENU)) : [];
    }

    // The focus enters an opened menu: its first item, or the bell's panel.
    function focarMenu() {
      if (st.menu === 'sino') { focar($('bellPanel')); return; }
      const itens = itensMenu();
      if (itens.length) focar(itens[0]);
    }

    // Closes the open menu; `devolver` gives the focus back to its button.
    function fecharMenus(devolver) {
      const qual = st.menu;
      if (!qual) return;
      n.setState({ menu: null });
      if (devolver) focar($(BOTAO_MENU[qual]));
    }

    function naoLidas(num) {
      if (!st.contadores || typeof st.contadores !== 'object') return;
      cache.aplicarContadores(Object.assign({}, st.contadores, { notificacoesNaoLidas: num }));
    }

    function abrirMenu(qual) {
      n.fecharCamada();
      const novo = st.menu === qual ? null : qual;
      if (novo !== 'sino') {
        n.setState({ menu: novo });
        if (novo) focarMenu();
        return;
      }
      const seq = ++seqSino;
      const me = st.me;
      n.setState({ menu: 'sino', notificacoes: null });
      focarMenu();
      Api.get('/api/notificacoes', { limite: 20 }).then((r) => {
        if (seq !== seqSino || st.menu !== 'sino' || st.me !== me) return;
        n.setState({ notificacoes: lista(r && r.itens) });
        avisos.conhecer(r && r.itens);
        if (r && typeof r.naoLidas === 'number') naoLidas(r.naoLidas);
      }, (e) => {
        if (seq !== seqSino || st.menu !== 'sino' || st.me !== me) return;
        n.setState({ menu: null, notificacoes: null });
        if (!e || e.status !== 401) UI.toastErro(e);
      });
    }

    // Arrow keys, Home and End move among a menu's items; Tab leaves it closed.
    function teclaMenu(ev) {
      const k = ev.key;
      if (k === 'Tab') {
        if (st.menu !== 'sino') { ev.preventDefault(); fecharMenus(true); }
        return true;
      }
      const itens = itensMenu();
      if (!itens.length || ['ArrowDown', 'ArrowUp', 'Home', 'End'].indexOf(k) < 0) return false;
      ev.preventDefault();
      const i = itens.indexOf(document.activeElement);
      let j;
      if (k === 'Home') j = 0;
      else if (k === 'End') j = itens.length - 1;
      else if (i < 0) j = k === 'ArrowDown' ? 0 : itens.length - 1;
      else j = (i + (k === 'ArrowDown' ? 1 : -1) + itens.length) % itens.length;
      focar(itens[j]);
      return true;
    }

    function marcarLidas() {
      const me = st.me;
      return Api.post('/api/notificacoes/marcar-lidas', {}).then((r) => {
        if (st.me !== me) return;
        if (st.menu) fecharMenus(true);
        naoLidas(r && typeof r.naoLidas === 'number' ? r.naoLidas : 0);
        UI.toast('Notificações marcadas como lidas', 'ph-checks');
      }, (e) => {
        if (!e || e.status !== 401) UI.toastErro(e);
      });
    }

    function abrirNotificacao(id, numero) {
      const me = st.me;
      if (st.menu) fecharMenus(!numero);
      Api.post('/api/notificacoes/' + encodeURIComponent(texto(id)) + '/lida', {}).then((r) => {
        if (st.me === me && r && typeof r.naoLidas === 'number') naoLidas(r.naoLidas);
      }, () => { /* marking one read is best effort */ });
      if (numero) n.ir('pedido', { numero });
    }

    function verComo(email) {
      if (st.menu) n.setState({ menu: null });
      return Api.auth.devEntrar(email).then(() => {
        n.trocarSessao('ver-como');
        // nothing of the previous person stays on screen or live while the
        // next one loads: the overlay's busy mark covers the inert app
        n.setState({ fase: 'iniciando', dados: null, erro: null, carregando: false, carregadoEm: 0, menu: null, pal: palFechada() });
        history.replaceState(history.state, '', '#/inicio');
        return n.entrar().then(() => {
          const p = st.fase === 'app' && st.me && st.me.pessoa;
          if (!p) return;
          UI.toast('Vendo como ' + texto(p.nome) + (p.setorNome ? ' · ' + texto(p.setorNome) : ''), 'ph-user-circle');
        });
      }, (e) => {
        UI.toastErro(e);
      });
    }

    // ---------------------------------------------------------------- palette

    const palAberta = () => !!(st.pal && st.pal.aberto);

    // Lower case without accents: "Configuração" matches "configuracao".
    function normalizar(t) {
      return texto(t).normalize('NFD').replace(/[\u0300-\u036f]/g, '').toLowerCase();
    }

    let timerBusca = null;
    let seqBusca = 0;
    let focoAntesPaleta = null;

    function cancelarBusca() {
      clearTimeout(timerBusca);
      timerBusca = null;
      seqBusca++;
    }

    function buscar() {
      clearTimeout(timerBusca);
      const seq = ++seqBusca;
      timerBusca = setTimeout(() => {
        timerBusca = null;
        const q = texto(st.pal.q).trim();
        Api.get('/api/busca', q ? { q } : undefined).then((r) => {
          if (seq !== seqBusca || !palAberta()) return;
          st.pal.busca = Object.assign({ q }, r && typeof r === 'object' ? r : {});
          desenharPaleta();
        }, () => { /* the local rows stay */ });
      }, BUSCA_MS);
    }

    function itensPaleta() {
      const pal = st.pal || palFechada();
      const digitado = normalizar(texto(pal.q).trim());
      const casa = (t) => !digitado || normalizar(t).indexOf(digitado) >= 0;
      const itens = [];
      const por = (grupo, rotulo, icone, dica, correr) => itens.push({ grupo, rotulo, icone, dica: dica == null ? '' : texto(dica), rodar: correr });

      if (casa('Novo pedido')) por('Ações', 'Novo pedido', 'ph-plus-square', 'C', () => n.ir('novo'));
      for (const k of menuPara(st.me, st.contadores)) {
        const m = MENU[k];
        if (!m || m.modal || !casa(m.l)) continue;
        por('Ir para', m.l, m.ic, '', () => n.ir(k));
      }
      if (debug()) {
        const eu = emailAtual();
        for (const x of PERSONAS_DEV) {
          if (x.email.toLowerCase() === eu || !casa(x.nome)) continue;
          por('Ver como', x.nome, 'ph-user-circle', '', () => verComo(x.email));
        }
      }
      const b = pal.busca;
      if (b && typeof b === 'object') {
        const velha = normalizar(texto(b.q).trim()) !== digitado;
        const fica = (t) => !velha || casa(t);
        for (const x of lista(b.pedidos)) {
          const r = texto(x.numero) + ' · ' + texto(x.titulo);
          if (fica(r)) por('Pedidos', r, UI.icone(x.icone, 'ph-file-text'), x.dica, () => n.ir('pedido', { numero: x.numero }));
        }
        if (digitado) {
          for (const x of lista(b.tipos)) {
            if (!fica(texto(x.nome) + ' ' + texto(x.descricao))) continue;
            por('Tipos', x.texto || 'Novo pedido de ' + texto(x.nome), UI.icone(x.icone, 'ph-plus-square'), x.selo,
              () => n.ir('novo', { tipo: x.slug }));
          }
        }
        for (const x of lista(b.caminhos)) {
          if (fica(texto(x.nome) + ' ' + texto(x.time))) {
            por('Caminhos', texto(x.nome), 'ph-path', x.time, () => n.ir('fila', { aba: 'caminho', caminho: x.slug }));
          }
        }
        for (const x of lista(b.pessoas)) {
          if (fica(texto(x.nome) + ' ' + texto(x.setor))) {
            por('Pessoas', texto(x.nome), 'ph-user', x.setor, () => n.ir('fila', { q: x.nome }));
          }
        }
      }
      return itens.slice(0, PAL_MAX);
    }

    function desenharPaleta() {
      const el = $('palList');
      if (!el || !palAberta()) return;
      const itens = itensPaleta();
      const pal = st.pal;
      if (!(pal.idx >= 0 && pal.idx < itens.length)) pal.idx = 0;
      let html = '';
      let grupo = null;
      itens.forEach((it, i) => {
        if (it.grupo !== grupo) {
          grupo = it.grupo;
          html += '<div class="vl-pal-grupo" role="presentation">' + esc(grupo) + '</div>';
        }
        const sel = i === pal.idx;
        html += '<div class="vl-pal-item" role="option" id="palOpt' + i + '" data-pi="' + i + '" aria-selected="' + (sel ? 'true' : 'false') + '">' +
          '<i class="ph ' + UI.icone(it.icone) + '" aria-hidden="true"></i>' +
          '<span class="vl-pal-rot">' + esc(it.rotulo) + '</span>' +
          (it.dica ? '<span class="vl-pal-dica">' + esc(it.dica) + '</span>' : '') + '</div>';
      });
      if (!itens.length) html = '<div class="vl-pal-vazio" role="presentation">Nenhum resultado.</div>';
      el.innerHTML = html;
      const entrada = $('palIn');
      if (entrada) {
        if (itens.length) entrada.setAttribute('aria-activedescendant', 'palOpt' + pal.idx);
        else entrada.removeAttribute('aria-activedescendant');
      }
      const s = itens.length ? $('palOpt' + pal.idx) : null;
      if (s && s.scrollIntoView) s.scrollIntoView({ block: 'nearest' });
    }

    // `origem`: the control that opened it, where the focus goes back to;
    // else the element that had the focus.
    function abrirPaleta(origem) {
      if (st.fase !== 'app') return;
      const ativo = document.activeElement;
      const antes = origem && origem.nodeType === 1 ? origem : (ativo && ativo !== document.body ? ativo : null);
      const html = '<div class="vl-pal-fundo" data-palclose>' +
        '<div class="vl-pal" role="dialog" aria-modal="true" aria-label="Buscar e comandos">' +
        '<div class="vl-pal-busca"><i class="ph ph-magnifying-glass" aria-hidden="true"></i>' +
        '<input id="palIn" type="text" placeholder="Buscar pedidos, telas, ações…" autocomplete="off" autocorrect="off"' +
        ' spellcheck="false" aria-label="Buscar pedidos, telas, ações…" role="combobox" aria-expanded="true"' +
        ' aria-controls="palList" aria-autocomplete="list">' +
        '<kbd class="vl-pal-kbd" aria-hidden="true">esc</kbd></div>' +
        '<div id="palList" class="vl-pal-lista" role="listbox" aria-label="Resultados"></div>' +
        '</div></div>';
      UI.abrirCamada(html, 'paleta', () => {
        clearTimeout(timerBusca);
        timerBusca = null;
        n.setState({ pal: palFechada() });
        const volta = focoAntesPaleta;
        focoAntesPaleta = null;
        const a = document.activeElement;
        if (volta && volta.isConnected && (!a || a === document.body)) focar(volta);
      });
      focoAntesPaleta = antes;
      n.setState({ menu: null, pal: { aberto: true, q: '', idx: 0, busca: null } });
      desenharPaleta();
      buscar();
      focar($('palIn'));
    }

    function fecharPaleta() {
      if (UI.tipoCamada() === 'paleta') UI.fecharCamada();
      else if (palAberta()) n.setState({ pal: palFechada() });
    }

    function digitarPaleta(valor) {
      if (!palAberta()) return;
      st.pal.q = texto(valor);
      st.pal.idx = 0;
      desenharPaleta();
      buscar();
    }

    function executarItemPaleta(i) {
      const it = itensPaleta()[i];
      if (!it) return;
      fecharPaleta();
      try {
        const r = it.rodar();
        if (r && typeof r.then === 'function') r.then(null, (e) => { if (!e || e.status !== 401) UI.toastErro(e); });
      } catch (e) {
        UI.toastErro(e);
      }
    }

    function moverPaleta(passo) {
      const total = itensPaleta().length;
      if (!total) return;
      st.pal.idx = ((st.pal.idx + passo) % total + total) % total;
      desenharPaleta();
    }

    // ---------------------------------------------------------------- keyboard

    // A dialog or the new-request form holds the layer (the palette aside):
    // shortcuts that would open another layer over it do nothing.
    function outraCamada() {
      if (UI.camadaAberta() && UI.tipoCamada() !== 'paleta') return true;
      return !!document.querySelector('dialog[open]');
    }

    function teclado(ev) {
      if (ev.isComposing) return;
      const k = ev.key;
      const alvo = ev.target && ev.target.nodeType === 1 ? ev.target : null;

      if ((ev.metaKey || ev.ctrlKey) && !ev.altKey && (k === 'k' || k === 'K')) {
        if (st.fase !== 'app') return;
        ev.preventDefault();
        if (palAberta()) fecharPaleta();
        else if (!outraCamada()) abrirPaleta();
        return;
      }

      if (k === 'Escape') {
        // a dialog element closes itself, even when the focus has left it
        // (a busy dialog's disabled button drops the focus to the body)
        if ((alvo && alvo.closest('dialog')) || document.querySelector('dialog[open]')) return;
        if (palAberta()) { ev.preventDefault(); fecharPaleta(); return; }
        if (UI.camadaAberta()) { ev.preventDefault(); UI.fecharCamada(); return; }
        if (st.menu) { ev.preventDefault(); fecharMenus(true); return; }
        // going back from a field would throw away what is being typed
        if (st.fase === 'app' && st.rota.nome === 'pedido' && !emCampo(document.activeElement)) n.voltar();
        return;
      }

      if (palAberta()) {
        if (k === 'ArrowDown' || k === 'ArrowUp') {
          ev.preventDefault();
          moverPaleta(k === 'ArrowDown' ? 1 : -1);
        } else if (k === 'Enter') {
          ev.preventDefault();
          if (itensPaleta().length) executarItemPaleta(st.pal.idx);
        } else if (k === 'Tab') {
          // modal: the focus stays in its one field
          ev.preventDefault();
          focar($('palIn'));
        }
        return;
      }

      if (st.menu && alvo && elMenu() && elMenu().contains(alvo) && teclaMenu(ev)) return;

      if (st.fase !== 'app' || ev.metaKey || ev.ctrlKey || ev.altKey) return;
      if (outraCamada() || emCampo(document.activeElement)) return;
      if (k === 'c' || k === 'C') {
        ev.preventDefault();
        n.ir('novo');
      } else if (k === '[') {
        ev.preventDefault();
        n.alternarSidebar();
      }
    }

    // ---------------------------------------------------------------- update notice

    let timerAtualizacao = null;

    function desenharAviso() {
      const el = $('avisoAtualizacao');
      if (!el) return;
      const a = st.atualizacao;
      if (!a || a.dispensada) {
        el.hidden = true;
        el.innerHTML = '';
        return;
      }
      el.setAttribute('role', 'status');
      el.innerHTML = '<i class="ph ph-arrow-up" aria-hidden="true"></i>' +
        '<span class="vl-aviso-atualizacao-txt">Nova versão <strong>' + esc(a.versao) + '</strong> pronta</span>' +
        '<button type="button" class="ci-btn ci-btn-primary ci-btn-sm" data-atualizar-app>Reiniciar</button>' +
        '<button type="button" class="ci-btn ci-btn-ghost ci-btn-sm" data-atualizar-depois>Depois</button>';
      el.hidden = false;
    }

    function conferirAtualizacao() {
      return Api.atualizacao.status().then((r) => {
        if (!r || r.estado !== 'pronta') return;
        const versao = texto(r.versao);
        const a = st.atualizacao;
        if (a && a.versao === versao) {
          // dismissed for this version, or already on screen
          if (a.dispensada || ($('avisoAtualizacao') && !$('avisoAtualizacao').hidden)) return;
        }
        n.setState({ atualizacao: { versao, dispensada: false } }, { render: false });
        desenharAviso();
      }, () => { /* a failed check is silent */ });
    }

    function dispensarAtualizacao() {
      const a = st.atualizacao;
      if (a) n.setState({ atualizacao: { versao: a.versao, dispensada: true } }, { render: false });
      desenharAviso();
    }

    function iniciarAtualizacao() {
      if (timerAtualizacao) return;
      timerAtualizacao = setInterval(conferirAtualizacao, ATUALIZACAO_MS);
    }

    // ---------------------------------------------------------------- the service's absence

    // When a call fails for want of a connection, a line under the top bar
    // says so and how old the page on screen is, until the service answers
    // again. Meanwhile the counters are asked again after growing waits, only
    // while the window has the focus (an unfocused window waits for it).
    const ESPERAS_MS = [2000, 4000, 8000, 15000, 30000, 60000];
    const IDADE_MS = 15000;
    let fora = null; // { desde, n, timer, parado, relogio }

    function idadeTela() {
      const em = st.carregadoEm || (fora && fora.desde) || agora();
      const h = UI.haQuanto(new Date(em), new Date(agora()));
      return h === 'agora' || !h ? 'agora há pouco' : h;
    }

    function desenharConexao() {
      const el = $('linhaConexao');
      if (!el) return;
      if (!fora) {
        if (!el.hidden) el.hidden = true;
        escreverSeMudou(el, '');
        return;
      }
      const tentando = fora.parado ? 'Tentamos de novo quando a janela voltar ao foco.' : 'Tentando de novo…';
      escreverSeMudou(el, '<i class="ph ph-wifi-slash" aria-hidden="true"></i><span class="vl-conexao-txt"><b>Sem conexão com a Velunda.</b> ' +
        esc('Esta tela foi atualizada ' + idadeTela() + '. ' + tentando) + '</span>' +
        '<button type="button" class="ci-btn ci-btn-ghost ci-btn-sm" data-conexao-tentar>Tentar agora</button>');
      if (el.hidden) el.hidden = false;
    }

    function agendarTentativa() {
      clearTimeout(fora.timer);
      const ms = ESPERAS_MS[Math.min(fora.n, ESPERAS_MS.length - 1)];
      fora.timer = setTimeout(tentarConexao, ms);
    }

    // The probe is the counters' read: its answer (any HTTP answer) or its
    // failure comes back through the bridge's "conexao" event.
    function tentarConexao() {
      if (!fora) return;
      clearTimeout(fora.timer);
      fora.timer = null;
      fora.parado = document.visibilityState !== 'visible' || !document.hasFocus();
      desenharConexao();
      if (fora.parado) return;
      cache.carregarContadores();
    }

    function focoConexao() {
      if (fora && fora.parado) tentarConexao();
    }

    function aoConexao(ev) {
      if (ev && ev.ok) {
        if (!fora) return;
        pararConexao();
        // the page on screen is brought up to date (not under a person typing)
        cache.recarregar({ minimo: 0 });
        return;
      }
      if (st.fase !== 'app') return;
      if (!fora) {
        fora = { desde: agora(), n: 0, timer: null, parado: false, relogio: setInterval(desenharConexao, IDADE_MS) };
        agendarTentativa();
      } else if (!fora.timer && !fora.parado) {
        fora.n++; // the probe failed: wait longer
        agendarTentativa();
      }
      desenharConexao();
    }

    function pararConexao() {
      if (fora) {
        clearTimeout(fora.timer);
        clearInterval(fora.relogio);
      }
      fora = null;
      desenharConexao();
    }

    Api.on('conexao', aoConexao);

    // The previous person's menus, notifications and names leave the DOM with the session.
    function limpar() {
      pararConexao();
      for (const id of ['nav', 'wsMenu', 'bellPop', 'topLeading']) {
        const el = $(id);
        if (el) { el.innerHTML = ''; el.__vlHtml = ''; }
      }
      for (const id of ['wsMenu', 'bellPop']) if ($(id)) $(id).hidden = true;
      if ($('wsSub')) $('wsSub').textContent = '';
      if ($('avatarIni')) $('avatarIni').textContent = '';
      if ($('avatarBtn')) {
        $('avatarBtn').style.setProperty('--ci-avatar-bg', '#5f5f5f');
        $('avatarBtn').style.setProperty('--vl-avatar-fundo', '#5f5f5f');
        $('avatarBtn').setAttribute('title', 'Perfil');
        $('avatarBtn').setAttribute('aria-label', 'Perfil');
      }
      if ($('bellBadge')) { $('bellBadge').hidden = true; $('bellBadge').textContent = ''; }
      atributo($('bellBtn'), 'aria-label', 'Notificações');
      const col = $('ci-app-sidebar');
      const extra = col && col.querySelector('.ci-settings-nav');
      if (extra) extra.remove();
      if (col) { col.__vlExtra = null; atributo(col, 'data-settings', 'false'); }
      seqSino++;
    }

    registrar({
      desenhar, limpar, teclado, abrirMenu, fecharMenus, abrirPaleta, fecharPaleta, digitarPaleta,
      executarItemPaleta, cancelarBusca, verComo, marcarLidas, abrirNotificacao, iniciarAtualizacao,
      conferirAtualizacao, dispensarAtualizacao, tentarConexao, focoConexao,
    });

    // What pages and tests read of the chrome.
    return {
      PERSONAS_DEV, subtitulo, verComo, abrirPaleta, fecharPaleta, digitarPaleta, executarItemPaleta, itensPaleta,
      abrirMenu, marcarLidas, abrirNotificacao, cancelarBusca, conferirAtualizacao, dispensarAtualizacao, iniciarAtualizacao,
      desenharChrome: desenhar, teclado,
    };
  })(nucleo, registrarChrome);

  // ================================================================ publish

  const Velunda = {
    state,
    setState,
    subscribe,
    views,
    acoes,
    iniciar,
    entrar,
    sair,
    aoTrocarSessao,
    ir,
    irParams,
    voltar,
    navegar,
    lerHash,
    montarHash,
    ehEquipe,
    papel,
    executar,
    rodar,
    render,
    renderView,
    irParaLogin,
    trocarSessao,
    alternarTema,
    alternarSidebar,
    menuPara,
    MENU,
    EQUIPE,
    ROTAS,
    SO_SHELL,
    // cache
    ler: cache.ler,
    carregarTela: cache.carregarTela,
    recarregar: cache.recarregar,
    preCarregar: cache.preCarregar,
    invalidar: cache.invalidar,
    carregarContadores: cache.carregarContadores,
    aplicarContadores: cache.aplicarContadores,
    RECARGA_MS, RECENTE_MS, FOCO_MIN_MS, FRESCO_MS, PRE_CARGA_MS, PASSAR_MS, TELAS_MAX, LEITURAS_MAX, DESFOCADO_MS,
  };
  // chrome
  Object.assign(Velunda, chromePublico);

  // Development builds and tests look inside the cache through this.
  Object.defineProperty(Velunda, '_cache', { enumerable: false, value: cache.olhar });
  // ... and run the away-from-the-window round without waiting for its timer.
  Object.defineProperty(Velunda, '_avisos', { enumerable: false, value: Object.freeze({ tique: avisos.tique }) });

  window.Velunda = Velunda;

  // Writes make what is stored stale from the very first one, before start-up.
  Api.on('escrita', cache.invalidar);
})();
