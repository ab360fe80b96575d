// The configuration area: section menu with search, the bundle load, the
// autosave pieces and the one write queue every section writes through, and
// the "Geral" section. Section scripts register in VelundaConfig.secoes.
(function () {
  'use strict';

  const V = window.Velunda;
  const UI = window.VelundaUI;
  const Api = window.VelundaApi;
  const esc = UI.esc;

  const GRUPOS = [
    { id: 'espaco', label: 'Espaço', items: [
      ['geral', 'Geral', 'ph-buildings', 'Nome, setor que atende e quem pode abrir pedidos.'],
      ['catalogo', 'Catálogo', 'ph-tag', 'Tipos de pedido: formulário próprio, aprovação, SLA e caminho padrão.'],
      ['caminhos', 'Caminhos', 'ph-path', 'A árvore de filas e para onde cada uma aponta no Cirrano.'],
      ['regras', 'Regras', 'ph-list-numbers', 'Roteamento em ordem: a primeira que casar decide.'],
    ] },
    { id: 'prazos', label: 'Prazos', items: [
      ['sla', 'SLA', 'ph-clock', 'Calendário útil, prazos por nível e quando o relógio pausa.'],
      ['prioridade', 'Prioridade', 'ph-flag', 'A matriz impacto × urgência que vira P1–P4.'],
      ['score', 'Score', 'ph-gauge', 'Pesos da ordem dentro da fila.'],
    ] },
    { id: 'ia', label: 'Inteligência', items: [
      ['ia', 'Modelo de decisão', 'ph-sparkle', 'Classificação por probabilidade, limiares e calibração.'],
    ] },
    { id: 'integ', label: 'Integração', items: [
      ['cirrano', 'Cirrano', 'ph-planet', 'Chave, projeto, webhooks, reconciliação e outbox.'],
      ['notificacoes', 'Notificações', 'ph-bell', 'Canais e quem é avisado a cada mudança.'],
    ] },
    { id: 'pessoas', label: 'Pessoas', items: [
      ['papeis', 'Papéis', 'ph-users', 'Quem pede, quem aprova, quem triagem e quem administra.'],
    ] },
  ];
  const RESTAURAVEIS = ['sla', 'prioridade', 'score', 'ia', 'cirrano', 'notificacoes'];
  const CALENDARIO_PADRAO = { diasSemana: [1, 2, 3, 4, 5], inicio: '08:00', fim: '18:00', feriadosRegioes: ['BR', 'BR-BA', 'BR-BA-SSA'] };
  const ESPERA_MS = 400;
  const SELO_MS = 2400;
  const HOST_PADRAO = 'pedidos.velunda.app';

  // Sections registered before this script (by their own scripts) are kept.
  const secoes = Object.assign({}, window.VelundaConfig && window.VelundaConfig.secoes);
  const acoes = {};
  const ui = {};

  // Kept outside the screen state: the bundle, drafts, timers and the queue.
  let guardado = null;
  let reusar = false;
  let rascunhos = {};
  let rascunhosForm = {};
  // Values a field refused, by autosave path → the reason in words. The typed
  // text stays (as the path's draft) with the reason under the field until it
  // is mended or the person leaves the section.
  let recusas = {};
  let secaoRecusas = null;
  let timers = {};
  let seqs = {};
  let timerSelo = null;
  let fila = Promise.resolve();
  let epocaSessao = 0;

  function limparUi() {
    Object.assign(ui, { q: '', aberto: null, form: null, salvo: '', focar: null, lista: {}, iaChave: null, vinculos: null });
  }
  limparUi();

  // ------------------------------------------------------------ lookups

  function porId(lista, id) {
    if (!Array.isArray(lista)) return null;
    for (const x of lista) if (x && String(x.id) === String(id)) return x;
    return null;
  }

  function achar(key) {
    for (const g of GRUPOS) for (const it of g.items) if (it[0] === key) return { item: it, grupo: g };
    return null;
  }

  function semAcento(s) {
    return String(s == null ? '' : s).normalize('NFD').replace(/[\u0300-\u036f]/g, '').toLowerCase();
  }

  function visiveis(q) {
    const alvo = semAcento(String(q == null ? ui.q : q).trim());
    const r = [];
    for (const g of GRUPOS) {
      for (const it of g.items) {
        if (!alvo || semAcento(it[1] + ' ' + it[3] + ' ' + g.label).indexOf(alvo) >= 0) r.push({ item: it, grupo: g });
      }
    }
    return r;
  }

  function secaoAtual() {
    const s = V.state.rota && V.state.rota.params && V.state.rota.params.secao;
    return achar(s) ? s : 'geral';
  }

  function copia(x) { return x === undefined ? undefined : JSON.parse(JSON.stringify(x)); }

  function trocar(lista, novo) {
    if (!Array.isArray(lista) || !novo) return false;
    for (let i = 0; i < lista.length; i++) {
      if (lista[i] && String(lista[i].id) === String(novo.id)) { lista[i] = novo; return true; }
    }
    return false;
  }

  function dataBr(iso) {
    // A bare date is a day of the calendar, not an instant: no zone moves it.
    const dia = /^(\d{4})-(\d{2})-(\d{2})$/.exec(typeof iso === 'string' ? iso : '');
    if (dia) return dia[3] + '/' + dia[2] + '/' + dia[1];
    const d = new Date(iso);
    if (!iso || isNaN(d.getTime())) return '';
    const p = new Intl.DateTimeFormat('pt-BR', { timeZone: UI.FUSO, day: '2-digit', month: '2-digit', year: 'numeric' }).formatToParts(d);
    const v = (t) => (p.find((x) => x.type === t) || {}).value || '';
    return v('day') + '/' + v('month') + '/' + v('year');
  }

  function partes(path) { return String(path).split('.'); }

  function caminhar(obj, chaves) {
    let o = obj;
    for (const k of chaves) {
      if (o == null || typeof o !== 'object') return undefined;
      o = o[k];
    }
    return o;
  }

  function aninhar(chaves, valor) {
    const raiz = {};
    let o = raiz;
    chaves.forEach((k, i) => {
      if (i === chaves.length - 1) o[k] = valor;
      else { o[k] = {}; o = o[k]; }
    });
    return raiz;
  }

  function formDe(id, tipo) {
    if (rascunhosForm[id] !== undefined) return rascunhosForm[id];
    return tipo ? tipo.formSchema : undefined;
  }

  // Reads the current value of an autosave path from the screen data.
  function ler(path, data) {
    const c = data && data.config;
    if (!c) return undefined;
    const p = partes(path);
    const raiz = p[0];
    if (raiz === 'espaco') return caminhar(c.espaco, p.slice(1));
    if (raiz === 'cal') return caminhar(c.calendario, p.slice(1));
    if (raiz === 'cfg') return caminhar(c.config, p.slice(1));
    if (raiz === 'tipo') {
      const t = porId(c.tipos, p[1]);
      if (!t) return undefined;
      if (p[2] === 'formSchema') return caminhar(formDe(p[1], t), p.slice(3));
      return caminhar(t, p.slice(2));
    }
    if (raiz === 'cam') {
      const m = porId(c.caminhos, p[1]) || porId(c.caminhosInativos, p[1]);
      if (!m) return undefined;
      const cir = m.cirrano || null;
      if (p[2] === 'cirranoTeamId') return cir ? cir.teamId : null;
      if (p[2] === 'cirranoProjectId') return cir ? cir.projectId : null;
      if (p[2] === 'cirranoLabelIds') return cir && Array.isArray(cir.labelIds) ? cir.labelIds : [];
      return caminhar(m, p.slice(2));
    }
    if (raiz === 'regra') return caminhar(porId(c.regras, p[1]), p.slice(2));
    return undefined;
  }

  // ------------------------------------------------------------ the write queue

  function erroSessao() {
    return new Api.Erro(401, 'SESSAO_TROCOU', 'A sessão mudou antes de salvar.');
  }

  function enfileirar(fn) {
    const ep = epocaSessao;
    const p = fila.then(() => {
      if (ep !== epocaSessao) throw erroSessao();
      return fn();
    });
    fila = p.then(() => undefined, () => undefined);
    return p;
  }

  function pedir(metodo, caminho, corpo) {
    const m = { post: 'POST', patch: 'PATCH', put: 'PUT', del: 'DELETE' }[metodo] || metodo;
    return () => Api.requisicao(m, caminho, corpo === undefined ? {} : corpo);
  }

  function flash(texto) {
    ui.salvo = texto || 'Salvo';
    desenharSelo();
    clearTimeout(timerSelo);
    timerSelo = setTimeout(() => { ui.salvo = ''; timerSelo = null; desenharSelo(); }, SELO_MS);
  }

  function seloHtml() {
    return ui.salvo ? '<i class="ph ph-check" aria-hidden="true"></i><span>' + esc(ui.salvo) + '</span>' : '';
  }

  function desenharSelo() {
    // saves while typing keep an unchanged badge as it is (nothing is
    // rewritten beside the field, nor announced again)
    const el = document.getElementById('cfgSaved');
    const html = seloHtml();
    if (el && el.innerHTML !== html) el.innerHTML = html;
  }

  function recarregarView() {
    return Promise.resolve(V.recarregar({ forcar: true })).catch((e) => console.error('[velunda] recarga:', e));
  }

  function escrever(escrita, o) {
    o = o || {};
    const p = typeof escrita === 'function' ? enfileirar(escrita) : Promise.resolve(escrita);
    return p.then((r) => {
      const d = V.state.dados;
      if (typeof o.aplicar === 'function' && d && d.config) o.aplicar(r, d);
      if (o.toast) {
        const t = typeof o.toast === 'function' ? o.toast(r) : o.toast;
        if (t) UI.toast(t, o.icone);
      } else if (o.selo !== false) {
        flash(typeof o.selo === 'string' ? o.selo : 'Salvo');
      }
      if (o.recarregar) recarregarView();
      else if (o.render) V.render();
      return r;
    }, (e) => {
      if (e && e.status === 401) return undefined;
      UI.toastErro(e);
      if (o.reverter) recarregarView();
      return undefined;
    });
  }

  // Turns an autosave path and a value into one request (see the table of paths).
  function planejar(path, valor, data) {
    const p = partes(path);
    const raiz = p[0];
    const enc = encodeURIComponent;
    if (raiz === 'espaco' && p.length > 1) {
      return { escrita: pedir('patch', '/api/admin/espaco', aninhar(p.slice(1), valor)),
        aplicar: (r, d) => { d.config.espaco = r; } };
    }
    if (raiz === 'cal' && p.length > 1) {
      return { escrita: pedir('patch', '/api/admin/calendario', aninhar(p.slice(1), valor)),
        aplicar: (r, d) => { d.config.calendario = r; } };
    }
    if (raiz === 'cfg' && p.length > 2) {
      const secao = p[1];
      return { escrita: pedir('patch', '/api/admin/config/' + enc(secao), aninhar(p.slice(2), valor)),
        aplicar: (r, d) => { if (!d.config.config) d.config.config = {}; d.config.config[secao] = r; } };
    }
    if (raiz === 'tipo' && p.length > 2) {
      const tipos = data && data.config && data.config.tipos;
      const t = porId(tipos, p[1]);
      if (!t) return null;
      const campo = p[2];
      let corpo;
      if (campo === 'formSchema') return planejarForm(p, valor, t);
      if (p.length === 3) {
        corpo = { [campo]: valor };
      } else {
        const base = copia(campo === 'formSchema' ? formDe(p[1], t) : t[campo]) || {};
        let o = base;
        const resto = p.slice(3);
        resto.forEach((k, i) => {
          if (i === resto.length - 1) o[k] = valor;
          else { if (o[k] == null || typeof o[k] !== 'object') o[k] = {}; o = o[k]; }
        });
        corpo = { [campo]: base };
      }
      return { escrita: pedir('patch', '/api/admin/tipos/' + enc(p[1]), corpo),
        aplicar: (r, d) => { trocar(d.config.tipos, r); },
        recarregar: campo === 'ativo' };
    }
    if (raiz === 'cam' && p.length === 3) {
      const id = p[1];
      const campo = p[2];
      return { escrita: pedir('patch', '/api/admin/caminhos/' + enc(id), { [campo]: valor }),
        aplicar: (r, d) => {
          const velho = porId(d.config.caminhos, id);
          if (r && velho && r.pedidosAbertos === undefined) r.pedidosAbertos = velho.pedidosAbertos;
          if (trocar(d.config.caminhos, r)) trocarNo(d.config.arvore, r);
          if (campo === 'nome') releitura();
        },
        recarregar: campo === 'paiId' || campo === 'ativo' };
    }
    if (raiz === 'regra' && p.length === 3) {
      return { escrita: pedir('patch', '/api/admin/regras/' + enc(p[1]), { [p[2]]: valor }),
        aplicar: (r, d) => { trocar(d.config.regras, r); } };
    }
    if (raiz === 'pessoa' && p.length === 3) {
      if (p[2] === 'papel') {
        return { escrita: pedir('patch', '/api/admin/pessoas/' + enc(p[1]) + '/papel', { papel: valor }), recarregar: true };
      }
      return { escrita: pedir('patch', '/api/admin/pessoas/' + enc(p[1]), { [p[2]]: valor }), recarregar: true };
    }
    return null;
  }

  // A type's short form goes whole. A form that is not valid yet (a choice
  // field without options) becomes the type's draft and nothing is sent.
  function formValido(f) {
    const campos = f && Array.isArray(f.campos) ? f.campos : [];
    return campos.every((c) => !c || c.tipo !== 'selecao' || (Array.isArray(c.opcoes) && c.opcoes.length > 0));
  }

  function planejarForm(p, valor, t) {
    const id = p[1];
    let form;
    if (p.length === 3) {
      form = copia(valor);
    } else {
      form = copia(formDe(id, t)) || {};
      let o = form;
      const resto = p.slice(3);
      resto.forEach((k, i) => {
        if (i === resto.length - 1) o[k] = valor;
        else { if (o[k] == null || typeof o[k] !== 'object') o[k] = {}; o = o[k]; }
      });
    }
    if (!form || typeof form !== 'object') form = { campos: [] };
    if (!Array.isArray(form.campos)) form.campos = [];
    if (!formValido(form)) {
      rascunhosForm[id] = form;
      return null;
    }
    delete rascunhosForm[id];
    return { escrita: pedir('patch', '/api/admin/tipos/' + encodeURIComponent(id), { formSchema: form }),
      aplicar: (r, d) => { trocar(d.config.tipos, r); } };
  }

  function trocarNo(nos, novo) {
    if (!Array.isArray(nos)) return false;
    for (let i = 0; i < nos.length; i++) {
      const n = nos[i];
      if (n && String(n.id) === String(novo.id)) {
        nos[i] = Object.assign({}, novo, { filhos: n.filhos });
        return true;
      }
      if (n && trocarNo(n.filhos, novo)) return true;
    }
    return false;
  }

  // After a path's name changed the full names of its sub-paths change too.
  function releitura() {
    const velho = guardado;
    Api.get('/api/admin/config').then((novo) => {
      const d = V.state.dados;
      if (d && d.config && d.config === velho) d.config = novo;
      if (guardado === velho) guardado = novo;
    }, () => { /* a failed re-read leaves everything as it was */ });
  }

  function salvar(path, valor, o) {
    o = o || {};
    const plano = planejar(path, valor, o.dados || V.state.dados);
    if (!plano) {
      if (o.render) V.render();
      return Promise.resolve(undefined);
    }
    return escrever(plano.escrita, { reverter: true, aplicar: plano.aplicar, recarregar: !!plano.recarregar,
      render: !!o.render, selo: o.selo });
  }

  // ------------------------------------------------------------ conversion

  const RE_HORA = /^([01][0-9]|2[0-3]):[0-5][0-9]$/;
  const RE_SLUG = /^[a-z0-9][a-z0-9-]{0,40}$/;
  const RE_URL = /^https?:\/\/[^\s/?#@]+([/?#]\S*)?$/i;

  function lerNum(t) {
    const s = String(t == null ? '' : t).trim().replace(',', '.');
    if (s === '' || !/^[-+]?(\d+\.?\d*|\.\d+)([eE][-+]?\d+)?$/.test(s)) return null;
    const n = Number(s);
    return isFinite(n) ? n : null;
  }

  // { ok, valor } for a raw value and a conversion name.
  function converterValor(bruto, conv, lim) {
    const t = typeof bruto === 'string' ? bruto.trim() : bruto;
    let r;
    switch (conv || 'texto') {
      case 'texto': r = { ok: true, valor: String(t == null ? '' : t) }; break;
      case 'obrig': r = { ok: String(t == null ? '' : t) !== '', valor: String(t == null ? '' : t) }; break;
      case 'nulo': r = { ok: true, valor: t === '' || t == null ? null : String(t) }; break;
      case 'int': {
        const n = lerNum(t);
        r = { ok: n !== null && Number.isInteger(n) && /^[-+]?\d+$/.test(String(t)), valor: n };
        break;
      }
      case 'num': { const n = lerNum(t); r = { ok: n !== null, valor: n }; break; }
      case 'horas': {
        const n = lerNum(t);
        r = { ok: n !== null && n > 0, valor: n === null ? null : Math.round(n * 60) };
        if (r.ok && !dentro(n, lim)) r.ok = false;
        return r;
      }
      case 'hora': r = { ok: RE_HORA.test(String(t)), valor: String(t) }; break;
      case 'slug': r = { ok: RE_SLUG.test(String(t)), valor: String(t) }; break;
      case 'url': r = { ok: t === '' || RE_URL.test(String(t)), valor: t === '' ? null : String(t) }; break;
      case 'bool': r = { ok: true, valor: bruto === true || bruto === 'true' }; break;
      case 'check': r = { ok: true, valor: !!bruto }; break;
      case 'herda': r = { ok: true, valor: bruto === true || bruto === 'true' ? true : null }; break;
      default: r = { ok: true, valor: t };
    }
    if (r.ok && typeof r.valor === 'number' && !dentro(lerNum(t), lim)) r.ok = false;
    return r;
  }

  function numTexto(v) { return UI.num(lerNum(v), 2); }

  function faixa(lim) {
    const min = lim && lim.min != null && lim.min !== '' && lerNum(lim.min) !== null ? numTexto(lim.min) : null;
    const max = lim && lim.max != null && lim.max !== '' && lerNum(lim.max) !== null ? numTexto(lim.max) : null;
    if (min !== null && max !== null) return ' de ' + min + ' a ' + max;
    if (min !== null) return ' a partir de ' + min;
    if (max !== null) return ' até ' + max;
    return '';
  }

  // Why a conversion refused a value, said to the person.
  function motivoRecusa(conv, lim) {
    switch (conv) {
      case 'obrig': return 'Este campo não pode ficar vazio.';
      case 'int': return 'Use um número inteiro' + faixa(lim) + '.';
      case 'num': return 'Use um número' + faixa(lim) + '.';
      case 'horas': return lim && lim.min != null && lim.min !== '' ? 'Use um número de horas' + faixa(lim) + '.' : 'Use um número de horas maior que zero.';
      case 'hora': return 'Use a hora no formato HH:MM, como 08:00.';
      case 'slug': return 'Use de 1 a 41 letras minúsculas, números e hífens, começando por letra ou número.';
      case 'url': return 'Use um endereço que comece com http:// ou https://.';
      default: return 'Este valor não serve aqui.';
    }
  }

  function idCampo(path) { return 'cfgc-' + path; }

  // The marks of a field whose value was refused, and its reason under it.
  function marcasRecusa(path, o) {
    if (!path || recusas[path] === undefined) return { attrs: '', linha: '' };
    const id = (o && o.id) || idCampo(path);
    return {
      attrs: (o && o.id ? '' : attr('id', id)) + ' aria-invalid="true"' + attr('aria-describedby', id + '-erro'),
      linha: UI.erroCampo(id, recusas[path]),
    };
  }

  // The fields of an inline form (invitation, secrets): `erros` is a list of
  // [field id, reason]. Earlier marks in the form go; each field in error gets
  // its reason under it (after its label) and the first takes the focus.
  // True when there is nothing to say.
  function errosForm(form, erros) {
    if (form) for (const el of form.querySelectorAll('[aria-invalid="true"]')) UI.limparErro(el);
    let primeiro = null;
    for (const [id, motivo] of erros) {
      const el = document.getElementById(id);
      if (!el) continue;
      UI.marcarErro(el, motivo, el.closest('label') || el);
      primeiro = primeiro || el;
    }
    if (primeiro) UI.mostrarErro(primeiro);
    return !primeiro;
  }

  function soltarRecusas() {
    for (const p of Object.keys(recusas)) delete rascunhos[p];
    recusas = {};
    secaoRecusas = null;
  }

  function dentro(n, lim) {
    if (!lim) return true;
    if (lim.min != null && lim.min !== '' && lerNum(lim.min) !== null && n < lerNum(lim.min)) return false;
    if (lim.max != null && lim.max !== '' && lerNum(lim.max) !== null && n > lerNum(lim.max)) return false;
    return true;
  }

  function converter(el) {
    const conv = el.getAttribute('data-conv') || (el.type === 'range' ? 'num' : 'texto');
    const bruto = conv === 'check' || el.type === 'checkbox' ? el.checked : el.value;
    return converterValor(bruto, conv, { min: el.getAttribute('min'), max: el.getAttribute('max') });
  }

  function fmtFaixa(v, fmt) {
    const n = Number(v);
    if (fmt === 'pct') return Math.round(n * 100) + '%';
    if (fmt === 'pctInt') return n + '%';
    if (fmt === 'dec') return n.toFixed(1).replace('.', ',');
    return String(v);
  }

  // ------------------------------------------------------------ pieces

  function attr(nome, v) { return v == null || v === false ? '' : ' ' + nome + '="' + esc(String(v)) + '"'; }

  function valorCampo(path, v) {
    if (path && rascunhos[path] !== undefined) return rascunhos[path];
    return v == null ? '' : v;
  }

  function row(label, help, control, stacked) {
    return '<div class="ci-settings-row' + (stacked ? ' is-stacked' : '') + '"><div class="ci-settings-row-text">' +
      '<div class="ci-account-setting-label">' + label + '</div>' +
      (help ? '<p class="ci-account-help">' + help + '</p>' : '') + '</div>' +
      '<div class="ci-settings-row-control">' + control + '</div></div>';
  }

  function block(title, body) {
    return '<section class="ci-settings-block"><h2>' + title + '</h2><div class="ci-settings-block-body">' + body + '</div></section>';
  }

  function input(path, value, o) {
    o = o || {};
    const tipo = o.type || 'text';
    const cls = 'ci-settings-input' + (o.cls ? ' ' + o.cls : '');
    let estilo = o.style;
    if (estilo === undefined) {
      if (/(^|\s)is-wide(\s|$)/.test(o.cls || '')) estilo = 'width:min(100%,520px)';
      else if (tipo === 'time') estilo = 'width:132px';
      else estilo = '';
    }
    const salva = path && !o.readonly;
    const r = marcasRecusa(path, o);
    return '<input class="' + esc(cls) + '" type="' + esc(tipo) + '"' + attr('id', o.id) + r.attrs +
      ' value="' + esc(String(valorCampo(path, value))) + '"' +
      attr('placeholder', o.ph) + attr('min', o.min) + attr('max', o.max) + attr('step', o.step) +
      attr('aria-label', o.aria) + attr('autocomplete', o.autocomplete) + (estilo ? attr('style', estilo) : '') +
      (o.readonly ? ' readonly' : '') +
      (salva ? attr('data-cfg', path) + attr('data-conv', o.conv) + (o.aoSair ? ' data-change="cfg"' : ' data-input="cfg"') : '') + '>' + r.linha;
  }

  function campo(path, value, o) {
    o = o || {};
    const salva = path && !o.readonly;
    const r = marcasRecusa(path, o);
    return '<input type="text" class="vl-cfg-campo"' + attr('id', o.id) + r.attrs + ' value="' + esc(String(valorCampo(path, value))) + '"' +
      attr('placeholder', o.ph) + attr('aria-label', o.aria) + (o.style ? attr('style', o.style) : '') +
      (o.readonly ? ' readonly' : '') +
      (salva ? attr('data-cfg', path) + attr('data-conv', o.conv) + ' data-input="cfg"' : '') + '>' + r.linha;
  }

  function select(path, value, opcoes, cls, o) {
    o = o || {};
    const atual = value == null ? '' : String(value);
    const opts = (opcoes || []).map((op) => {
      const v = op[0] == null ? '' : String(op[0]);
      return '<option value="' + esc(v) + '"' + (v === atual ? ' selected' : '') + '>' + esc(op[1]) + '</option>';
    }).join('');
    return '<span class="ci-select ci-settings-select' + (cls ? ' ' + esc(cls) : '') + '">' +
      '<select class="ci-select-trigger"' + attr('aria-label', o.aria) + (o.disabled ? ' disabled' : '') +
      (path ? attr('data-cfg', path) + attr('data-conv', o.conv) + ' data-change="cfg"' : '') +
      (o.render ? ' data-render="sim"' : '') + '>' + opts + '</select>' +
      '<i class="ph ph-caret-down" aria-hidden="true"></i></span>';
  }

  function sw(path, on, aria, o) {
    o = o || {};
    return '<button type="button" class="ci-account-switch" role="switch" aria-checked="' + (on ? 'true' : 'false') + '"' +
      attr('aria-label', aria || path) + (o.disabled ? ' disabled' : '') +
      (path ? ' data-act="cfg-switch"' + attr('data-cfg', path) + attr('data-conv', o.conv) : '') +
      '><span class="ci-account-switch-thumb" aria-hidden="true"></span></button>';
  }

  function seg(path, value, opcoes, o) {
    o = o || {};
    const atual = value == null ? '' : String(value);
    return '<div class="ci-settings-segmented" role="radiogroup"' + attr('aria-label', o.aria) + '>' +
      (opcoes || []).map((op) => {
        const v = String(op[0]);
        const sel = v === atual;
        return '<button type="button" role="radio" aria-checked="' + (sel ? 'true' : 'false') + '"' +
          ' data-act="cfg-seg"' + attr('data-cfg', path) + attr('data-v', v) + attr('data-conv', o.conv) + '>' + esc(op[1]) + '</button>';
      }).join('') + '</div>';
  }

  function range(path, value, min, max, step, fmt, aria) {
    const id = 'cfgv-' + path;
    return '<span class="vl-cfg-faixa"><input type="range" class="vl-cfg-range" style="width:160px"' +
      attr('min', min) + attr('max', max) + attr('step', step) + ' value="' + esc(String(valorCampo(path, value))) + '"' +
      attr('aria-label', aria) + attr('data-cfg', path) + ' data-conv="num"' + attr('data-fmt', fmt) + ' data-input="cfg">' +
      '<output class="vl-cfg-faixa-v" id="' + esc(id) + '">' + esc(fmtFaixa(valorCampo(path, value), fmt)) + '</output></span>';
  }

  function tags(path, lista, ph, extra) {
    const itens = Array.isArray(lista) ? lista : [];
    return '<form class="ci-settings-tags" data-submit="tag-add"' + attr('data-cfg', path) + '>' +
      itens.map((t, i) => '<span class="ci-settings-tag">' + esc(t) +
        '<button type="button" data-act="tag-del"' + attr('data-cfg', path) + ' data-i="' + i + '"' +
        attr('aria-label', 'Remover ' + t) + '><i class="ph ph-x" aria-hidden="true"></i></button></span>').join('') +
      '<input name="tag" class="ci-settings-tag-input" autocomplete="off"' + attr('placeholder', ph || 'Adicionar e Enter') +
      attr('aria-label', ph || 'Adicionar') + (extra ? ' ' + extra : '') + '></form>';
  }

  function btn(label, attrs, glyph, primary) {
    return '<button type="button" class="ci-inbox-button' + (primary ? ' is-primary' : '') + '" ' + (attrs || '') + '>' +
      (glyph ? '<i class="ph ' + esc(UI.icone(glyph)) + '" aria-hidden="true"></i>' : '') + '<span>' + esc(label) + '</span></button>';
  }

  // An icon-only button whose label is both its name and its tooltip.
  function btnIcone(glyph, label, attrs) {
    return '<button type="button" class="ci-icon-btn" aria-label="' + esc(label) + '" title="' + esc(label) + '" ' + (attrs || '') + '>' +
      '<i class="ph ' + esc(UI.icone(glyph)) + '" aria-hidden="true"></i></button>';
  }

  function setoresChecks(alvo, escolhidos, setores) {
    const sel = (escolhidos || []).map(String);
    return '<div class="ci-settings-checks">' + (setores || []).map((s) =>
      '<label class="ci-settings-check"><input type="checkbox" data-change="setores"' + attr('data-id', alvo) +
      ' value="' + esc(String(s.id)) + '"' + (sel.indexOf(String(s.id)) >= 0 ? ' checked' : '') + '><span>' + esc(s.nome) + '</span></label>'
    ).join('') + '</div>';
  }

  function nivelOpcoes(nenhum) {
    const r = [['P1', 'P1 · Urgente'], ['P2', 'P2 · Alta'], ['P3', 'P3 · Média'], ['P4', 'P4 · Baixa']];
    return nenhum ? [['', 'Nenhum']].concat(r) : r;
  }

  // ------------------------------------------------------------ actions

  function cancelarTimer(path) {
    if (timers[path]) { clearTimeout(timers[path]); delete timers[path]; }
  }

  acoes.cfg = (ctx) => {
    const el = ctx.el;
    const path = el && el.getAttribute('data-cfg');
    if (!path) return undefined;
    const c = converter(el);
    const digitando = ctx.evento && ctx.evento.type === 'input';
    if (!c.ok) {
      // What is stored stays: a valid value typed before this one is not sent
      // either. What was typed stays on screen, with the reason under it.
      if (digitando) cancelarTimer(path);
      recusar(el, path);
      return undefined;
    }
    if (recusas[path] !== undefined) {
      delete recusas[path];
      UI.limparErro(el);
    }
    el.removeAttribute('aria-invalid');
    if (el.type === 'range') {
      const out = document.getElementById('cfgv-' + path);
      if (out) out.textContent = fmtFaixa(c.valor, el.getAttribute('data-fmt'));
    }
    if (digitando) {
      rascunhos[path] = el.value;
      cancelarTimer(path);
      const dados = ctx.dados;
      const n = (seqs[path] = (seqs[path] || 0) + 1);
      const ep = epocaSessao;
      timers[path] = setTimeout(() => {
        delete timers[path];
        if (ep !== epocaSessao) return;
        salvar(path, c.valor, { dados }).then(() => {
          if (seqs[path] === n && !timers[path]) delete rascunhos[path];
        });
      }, ESPERA_MS);
      return undefined;
    }
    return salvar(path, c.valor, { render: el.getAttribute('data-render') === 'sim', dados: ctx.dados });
  };

  function recusar(el, path) {
    const conv = el.getAttribute('data-conv') || (el.type === 'range' ? 'num' : 'texto');
    const motivo = motivoRecusa(conv, { min: el.getAttribute('min'), max: el.getAttribute('max') });
    rascunhos[path] = el.value;
    recusas[path] = motivo;
    secaoRecusas = secaoAtual();
    if (!el.id) el.id = idCampo(path);
    UI.marcarErro(el, motivo);
  }

  acoes['cfg-switch'] = (ctx) => {
    const el = ctx.el;
    const path = el && el.getAttribute('data-cfg');
    if (!path || el.disabled) return undefined;
    const on = el.getAttribute('aria-checked') !== 'true';
    el.setAttribute('aria-checked', on ? 'true' : 'false');
    const conv = el.getAttribute('data-conv') || 'check';
    const c = converterValor(conv === 'check' ? on : String(on), conv);
    return salvar(path, c.valor, { render: true, dados: ctx.dados });
  };

  function alvoLista(path) {
    if (path === 'espaco.quemPodeAbrir') return { alvo: 'espaco', modo: 'lista' };
    const m = /^tipo\.([^.]+)\.quemPodeAbrir$/.exec(path || '');
    return m ? { alvo: 'tipo:' + m[1], modo: 'setores' } : null;
  }

  function setoresDoAlvo(alvo, data) {
    const c = data && data.config;
    if (!c) return [];
    if (alvo === 'espaco') return (c.espaco && c.espaco.setoresPermitidos) || [];
    const t = porId(c.tipos, alvo.slice(5));
    return (t && t.setoresPermitidos) || [];
  }

  acoes['cfg-seg'] = (ctx) => {
    const el = ctx.el;
    const path = el && el.getAttribute('data-cfg');
    if (!path) return undefined;
    const c = converterValor(el.getAttribute('data-v'), el.getAttribute('data-conv') || 'texto');
    if (!c.ok) return undefined;
    const l = alvoLista(path);
    if (l) {
      if (c.valor === l.modo && !setoresDoAlvo(l.alvo, ctx.dados).length) {
        ui.lista[l.alvo] = true;
        V.render();
        return undefined;
      }
      delete ui.lista[l.alvo];
    }
    return salvar(path, c.valor, { render: true, dados: ctx.dados });
  };

  acoes.setores = (ctx) => {
    const el = ctx.el;
    const alvo = ctx.id;
    if (!alvo) return undefined;
    const id = el.value;
    const lista = setoresDoAlvo(alvo, ctx.dados).map(String).filter((x) => x !== String(id));
    if (el.checked) lista.push(String(id));
    if (!lista.length) {
      UI.toast('Escolha ao menos um setor que pode abrir', 'ph-warning-circle');
      el.checked = true;
      return undefined;
    }
    delete ui.lista[alvo];
    let escrita;
    let aplicar;
    if (alvo === 'espaco') {
      escrita = pedir('patch', '/api/admin/espaco', { quemPodeAbrir: 'lista', setoresPermitidos: lista });
      aplicar = (r, d) => { d.config.espaco = r; };
    } else {
      const tid = alvo.slice(5);
      escrita = pedir('patch', '/api/admin/tipos/' + encodeURIComponent(tid), { quemPodeAbrir: 'setores', setoresPermitidos: lista });
      aplicar = (r, d) => { trocar(d.config.tipos, r); };
    }
    return escrever(escrita, { aplicar, render: true, reverter: true });
  };

  function listaDoForm(form, data) {
    const path = form.getAttribute('data-cfg');
    const v = ler(path, data);
    return { path, lista: Array.isArray(v) ? v.slice() : [] };
  }

  acoes['tag-add'] = (ctx) => {
    if (ctx.evento && ctx.evento.preventDefault) ctx.evento.preventDefault();
    const form = ctx.el;
    const campoTag = form.querySelector('input[name="tag"]');
    const t = campoTag ? campoTag.value.trim() : '';
    if (!t) return undefined;
    const { path, lista } = listaDoForm(form, ctx.dados);
    if (lista.indexOf(t) >= 0) { campoTag.value = ''; return undefined; }
    lista.push(t);
    ui.focar = 'form[data-cfg="' + path + '"] input[name="tag"]';
    return salvar(path, lista, { render: true, dados: ctx.dados });
  };

  acoes['tag-del'] = (ctx) => {
    const el = ctx.el;
    const path = el.getAttribute('data-cfg');
    const i = Number(el.getAttribute('data-i'));
    const v = ler(path, ctx.dados);
    const lista = Array.isArray(v) ? v.slice() : [];
    if (!(i >= 0 && i < lista.length)) return undefined;
    lista.splice(i, 1);
    return salvar(path, lista, { render: true, dados: ctx.dados });
  };

  acoes.abrir = (ctx) => { ui.aberto = ui.aberto === ctx.id ? null : ctx.id; V.render(); };
  acoes['abrir-form'] = (ctx) => { ui.form = ui.form === ctx.id ? null : ctx.id; V.render(); };
  acoes['fechar-form'] = () => { ui.form = null; V.render(); };

  function irSecao(key) {
    if (!achar(key)) return;
    soltarRecusas();
    ui.aberto = null;
    ui.form = null;
    ui.lista = {};
    reusar = true;
    V.ir('config', { secao: key });
  }

  acoes.secao = (ctx) => irSecao(ctx.id);
  acoes['secao-select'] = (ctx) => irSecao(ctx.el && ctx.el.value);

  acoes.buscar = (ctx) => {
    ui.q = ctx.el ? ctx.el.value : '';
    const nav = document.getElementById('cfgNavGroups');
    if (nav) nav.innerHTML = gruposHtml();
  };

  acoes['buscar-ir'] = (ctx) => {
    if (ctx.evento && ctx.evento.preventDefault) ctx.evento.preventDefault();
    const v = visiveis();
    if (v.length) irSecao(v[0].item[0]);
  };

  acoes.restaurar = (ctx) => {
    const secao = secaoAtual();
    if (RESTAURAVEIS.indexOf(secao) < 0) return undefined;
    const a = achar(secao);
    UI.dialogo({
      icon: 'ph-arrows-clockwise',
      title: 'Restaurar os padrões de "' + a.item[1] + '"?',
      body: 'Volta aos valores iniciais desta seção. Pedidos abertos não mudam.',
      confirm: 'Restaurar padrões',
      onOk: () => {
        const escrita = () => pedir('post', '/api/admin/config/' + encodeURIComponent(secao) + '/restaurar', {})()
          .then((r) => {
            if (secao !== 'sla') return r;
            return pedir('patch', '/api/admin/calendario', copia(CALENDARIO_PADRAO))().then(() => r);
          });
        escrever(escrita, {
          aplicar: (r, d) => { if (!d.config.config) d.config.config = {}; d.config.config[secao] = r; },
          selo: 'Padrões restaurados',
          recarregar: true,
        });
      },
    });
    return undefined;
  };

  // ------------------------------------------------------------ drag to reorder

  // A row's handle is marked draggable. For the dragged item its section says
  // which rows it may land among, in their order (`lista`), and sends the new
  // order of those rows (`enviar`) with the same write as its "Subir" and
  // "Descer" buttons, which stay the keyboard's way to move.
  const TIPO_ARRASTE = 'application/x-velunda-ordem';
  const arrastaveis = {};
  let arrasto = null;

  function arrastavel(grupo, def) { arrastaveis[grupo] = def; }

  function alca(grupo, id) {
    return '<span class="vl-cfg-alca" draggable="true" data-arraste="' + esc(grupo) + '" data-id="' + esc(String(id)) + '"' +
      ' title="Arraste para mudar a ordem" aria-hidden="true"><i class="ph ph-dots-six-vertical"></i></span>';
  }

  function linhaDoItem(el, ul) {
    const li = el && el.nodeType === 1 ? el.closest('li.vl-cfg-item[data-id]') : null;
    return li && li.parentElement === ul ? li : null;
  }

  function novaOrdem(a, alvo, depois) {
    const ids = a.ids.filter((x) => x !== a.id);
    const k = ids.indexOf(alvo);
    if (k < 0) return null;
    ids.splice(depois ? k + 1 : k, 0, a.id);
    return ids.join('\u0000') === a.ids.join('\u0000') ? null : ids;
  }

  function marcarAlvo(li, depois) {
    if (!arrasto) return;
    const velho = arrasto.marcado;
    if (velho && (velho !== li || velho.getAttribute('data-solta') !== (depois ? 'depois' : 'antes'))) velho.removeAttribute('data-solta');
    if (li) li.setAttribute('data-solta', depois ? 'depois' : 'antes');
    arrasto.marcado = li;
  }

  function fimArraste() {
    if (!arrasto) return;
    marcarAlvo(null);
    if (arrasto.li) arrasto.li.classList.remove('is-arrastando');
    arrasto = null;
  }

  function aoComecarArraste(ev) {
    const el = ev.target && ev.target.nodeType === 1 ? ev.target.closest('[data-arraste][draggable="true"]') : null;
    if (!el) return;
    fimArraste();
    const def = arrastaveis[el.getAttribute('data-arraste')];
    const li = el.closest('li.vl-cfg-item[data-id]');
    const id = el.getAttribute('data-id');
    const d = V.state.dados;
    const ids = def && li && d && d.config ? (def.lista(d, id) || []).map(String) : [];
    if (ids.length < 2 || ids.indexOf(String(id)) < 0) { ev.preventDefault(); return; }
    arrasto = { def, id: String(id), ids, li, ul: li.parentElement, marcado: null, solta: null };
    if (ev.dataTransfer) {
      ev.dataTransfer.effectAllowed = 'move';
      ev.dataTransfer.setData(TIPO_ARRASTE, String(id));
      if (typeof ev.dataTransfer.setDragImage === 'function') ev.dataTransfer.setDragImage(li, 12, 12);
    }
    li.classList.add('is-arrastando');
    el.addEventListener('dragend', fimArraste, { once: true });
  }

  function aoPassarArraste(ev) {
    if (!arrasto) return;
    const li = linhaDoItem(ev.target, arrasto.ul);
    const alvo = li && li.getAttribute('data-id');
    let ordem = null;
    let depois = false;
    if (li && alvo !== arrasto.id && arrasto.ids.indexOf(alvo) >= 0) {
      const caixa = (li.querySelector('.vl-cfg-item-linha') || li).getBoundingClientRect();
      depois = ev.clientY > caixa.top + caixa.height / 2;
      ordem = novaOrdem(arrasto, alvo, depois);
    }
    arrasto.solta = ordem;
    if (!ordem) { marcarAlvo(null); return; }
    ev.preventDefault();
    if (ev.dataTransfer) ev.dataTransfer.dropEffect = 'move';
    marcarAlvo(li, depois);
  }

  function aoSoltarArraste(ev) {
    if (!arrasto) return;
    ev.preventDefault();
    const a = arrasto;
    fimArraste();
    if (!a.solta) return;
    const d = V.state.dados;
    if (!d || !d.config) return;
    // Keyboard users land on the moved row's order buttons, as after "Subir".
    ui.focar = 'li[data-id="' + a.id.replace(/["\\]/g, '\\$&') + '"] .vl-cfg-ordem button:not([disabled])';
    a.def.enviar(d, a.id, a.solta);
  }

  document.addEventListener('dragstart', aoComecarArraste);
  document.addEventListener('dragover', aoPassarArraste);
  document.addEventListener('drop', aoSoltarArraste);

  // ------------------------------------------------------------ view

  function gruposHtml() {
    const atual = secaoAtual();
    const vis = visiveis();
    if (!vis.length) return '<p class="vl-cfg-nada">Nenhuma configuração encontrada.</p>';
    let h = '';
    for (const g of GRUPOS) {
      const itens = vis.filter((x) => x.grupo === g);
      if (!itens.length) continue;
      h += '<div class="ci-settings-nav-group"><div class="ci-settings-nav-title">' + esc(g.label) + '</div>' +
        itens.map((x) => {
          const it = x.item;
          return '<button type="button" class="ci-settings-nav-item" data-ci-nav data-act="secao" data-id="' + esc(it[0]) + '"' +
            ' title="' + esc(it[1]) + '"' + (it[0] === atual ? ' aria-current="page"' : '') + '>' +
            '<i class="ph ' + esc(it[2]) + '" aria-hidden="true"></i><span>' + esc(it[1]) + '</span></button>';
        }).join('') + '</div>';
    }
    return h;
  }

  function sidebar(data, state) {
    if (!state || !state.me || state.me.papel !== 'admin') return '';
    return '<div class="ci-settings-nav">' +
      '<button type="button" class="ci-settings-back" data-go="inicio" title="Voltar ao app">' +
      '<i class="ph ph-arrow-left" aria-hidden="true"></i><span>Voltar ao app</span></button>' +
      '<form class="ci-settings-search" role="search" data-submit="buscar-ir">' +
      '<i class="ph ph-magnifying-glass" aria-hidden="true"></i>' +
      '<input id="cfgSearch" type="search" data-input="buscar" placeholder="Buscar configuração" aria-label="Buscar configuração"' +
      ' autocomplete="off" value="' + esc(ui.q) + '"></form>' +
      '<nav id="cfgNavGroups" aria-label="Seções das configurações">' + gruposHtml() + '</nav></div>';
  }

  // The same words as the registrations of sections not built yet.
  function placeholder() { return UI.vazio('Esta tela ainda não está disponível.'); }

  function render(data, state) {
    if (!data || !data.config) return '';
    const key = achar(data.secao) ? data.secao : 'geral';
    const a = achar(key);
    const mod = secoes[key];
    let corpo = '';
    if (mod && typeof mod.render === 'function') corpo = mod.render(data, state) || '';
    else corpo = placeholder();
    const opcoes = [];
    for (const g of GRUPOS) for (const it of g.items) {
      opcoes.push('<option value="' + esc(it[0]) + '"' + (it[0] === key ? ' selected' : '') + '>' + esc(g.label + ' · ' + it[1]) + '</option>');
    }
    return '<div class="ci-page ci-settings-page" data-section="' + esc(key) + '">' +
      '<div class="vl-cfg-estreita">' +
      '<button type="button" class="ci-icon-btn" data-go="inicio" title="Voltar ao app" aria-label="Voltar ao app"><i class="ph ph-arrow-left" aria-hidden="true"></i></button>' +
      '<span class="ci-select vl-cfg-estreita-sel"><select class="ci-select-trigger" aria-label="Seção" data-change="secao-select">' + opcoes.join('') +
      '</select><i class="ph ph-caret-down" aria-hidden="true"></i></span></div>' +
      '<header class="ci-settings-head"><div class="ci-settings-head-text">' +
      '<div class="ci-settings-eyebrow">' + esc(a.grupo.label) + '</div>' +
      '<h1>' + esc(a.item[1]) + '</h1><p>' + esc(a.item[3]) + '</p></div>' +
      '<div class="ci-settings-head-side"><span id="cfgSaved" class="ci-settings-saved" role="status" aria-live="polite">' + seloHtml() + '</span>' +
      (RESTAURAVEIS.indexOf(key) >= 0 ? btn('Restaurar padrões', 'data-act="restaurar"', 'ph-arrows-clockwise') : '') +
      '</div></header>' +
      '<div class="ci-settings-body">' + corpo + '</div></div>';
  }

  function esqueleto() {
    const b = () => '<div class="ci-settings-block">' + UI.esq('140px', { altura: '14px' }) +
      UI.esq('86%') + UI.esq('72%') + UI.esq('64%') + '</div>';
    return '<div class="ci-page ci-settings-page" aria-busy="true"><header class="ci-settings-head"><div class="ci-settings-head-text">' +
      UI.esq('90px') + UI.esq('220px', { altura: '22px' }) + UI.esq('60%') + '</div></header>' + b() + b() + '</div>';
  }

  // Leaving a field whose value was refused never hands the focus to a
  // destructive control beside it (a Tab from an emptied name onto the
  // type's ✕): the focus stays in the field.
  const DESTRUTIVO = '[data-act$="-del"], [data-act*="desativar"], [data-act="remover"], .ci-btn-danger';

  function aoSairCampo(ev) {
    const de = ev.target;
    const para = ev.relatedTarget;
    if (!de || !para || !de.getAttribute || de.getAttribute('aria-invalid') !== 'true' || !de.hasAttribute('data-cfg')) return;
    if (!para.matches || !para.matches(DESTRUTIVO)) return;
    setTimeout(() => { if (de.isConnected && document.activeElement === para) de.focus(); }, 0);
  }

  function montar(raiz) {
    const pagina = raiz && raiz.querySelector && raiz.querySelector('.ci-settings-page');
    if (pagina && !pagina.__vlSaida) {
      pagina.__vlSaida = true;
      pagina.addEventListener('focusout', aoSairCampo);
    }
    if (!ui.focar) return;
    const sel = ui.focar;
    ui.focar = null;
    let el = null;
    try { el = document.querySelector(sel); } catch (e) { el = null; }
    if (el && typeof el.focus === 'function') el.focus();
  }

  function destinoDoMe() {
    const me = V.state.me;
    if (!me || !me.espacoAtual || !Array.isArray(me.espacos)) return null;
    const e = me.espacos.find((x) => x && String(x.id) === String(me.espacoAtual.id));
    return e && e.destino ? e.destino : null;
  }

  function carregar(params) {
    const secao = params && achar(params.secao) ? params.secao : 'geral';
    const mod = secoes[secao];
    const temExtra = !!(mod && typeof mod.extra === 'function');
    const pacote = reusar && guardado ? Promise.resolve(guardado) : Api.get('/api/admin/config');
    reusar = false;
    const destino = temExtra ? destinoDoMe() : null;
    const cedo = destino ? Promise.resolve(mod.extra({ espaco: { destino } })) : null;
    return pacote.then((config) => {
      guardado = config;
      let extra;
      if (cedo && config && config.espaco && config.espaco.destino === destino) extra = cedo;
      else if (temExtra) extra = Promise.resolve(mod.extra(config));
      else extra = Promise.resolve({});
      return extra.then((x) => ({ config, extra: x || {}, secao }));
    });
  }

  // Every session change forgets everything and stops what has not been sent.
  function reiniciar() {
    epocaSessao++;
    for (const k of Object.keys(timers)) clearTimeout(timers[k]);
    clearTimeout(timerSelo);
    timerSelo = null;
    timers = {};
    seqs = {};
    rascunhos = {};
    rascunhosForm = {};
    recusas = {};
    secaoRecusas = null;
    guardado = null;
    reusar = false;
    limparUi();
  }

  if (typeof V.aoTrocarSessao === 'function') V.aoTrocarSessao(reiniciar);
  if (typeof V.subscribe === 'function') {
    V.subscribe((state) => {
      if (state && state.rota && state.rota.nome !== 'config') { guardado = null; reusar = false; }
      // refused text belongs to the section it was typed in
      if (secaoRecusas !== null && state && state.rota && (state.rota.nome !== 'config' || secaoAtual() !== secaoRecusas)) soltarRecusas();
    });
  }

  // ------------------------------------------------------------ "Geral"

  function hostDoPortal(state) {
    const api = state && state.app && typeof state.app.api === 'string' ? state.app.api : '';
    const m = /^https?:\/\/([^/?#]+)/i.exec(api);
    return m ? m[1] : HOST_PADRAO;
  }

  secoes.geral = {
    render(data, state) {
      const c = (data && data.config) || {};
      const e = c.espaco || {};
      const setores = Array.isArray(c.setores) ? c.setores : [];
      const emLista = e.quemPodeAbrir === 'lista' || !!ui.lista.espaco;
      const identidade =
        row('Nome do espaço', 'Aparece para quem pede e nos e-mails.',
          input('espaco.nome', e.nome, { conv: 'obrig', aria: 'Nome do espaço', cls: 'is-wide' })) +
        row('Setor que atende', 'Fonte do time; o Cirrano recebe só nome e setor de quem pede.',
          select('espaco.setorId', e.setorId, [['', 'Nenhum']].concat(setores.map((s) => [s.id, s.nome])), '',
            { conv: 'nulo', aria: 'Setor que atende' })) +
        row('Endereço do portal', 'Só letras minúsculas, números e hífen.',
          '<span class="vl-cfg-portal"><span class="vl-cfg-portal-host">' + esc(hostDoPortal(state)) + '/</span>' +
          input('espaco.slug', e.slug, { conv: 'slug', aria: 'Endereço do portal', aoSair: true }) + '</span>');
      const quem =
        row('Solicitantes', 'Pessoas de qualquer setor, ou só os gestores.',
          seg('espaco.quemPodeAbrir', ui.lista.espaco ? 'lista' : e.quemPodeAbrir,
            [['todos', 'Todos os setores'], ['gestores', 'Só gestores'], ['lista', 'Lista']], { aria: 'Solicitantes' })) +
        (emLista ? row('Setores da lista', ui.lista.espaco ? 'Marque ao menos um setor; a lista vale a partir do primeiro.'
          : 'Só quem é desses setores abre pedidos aqui.', setoresChecks('espaco', e.setoresPermitidos, setores), true) : '') +
        row('Gestor do setor vê o setor inteiro', 'Cada pessoa vê os próprios pedidos; o gestor vê todos do setor.',
          sw('espaco.gestorVeSetor', !!e.gestorVeSetor, 'Gestor vê setor'));
      const ciclo =
        row('Criar a task no Cirrano', 'Ao rotear cria na Triagem do time; depois da triagem só cria quando o triador aceita.',
          seg('espaco.criarTask', e.criarTask, [['ao_rotear', 'Ao rotear'], ['depois_da_triagem', 'Depois da triagem']],
            { aria: 'Criar a task no Cirrano' })) +
        row('Resolvido encerra sozinho em', 'Dias úteis sem resposta de quem pediu.',
          '<span class="vl-cfg-com-unidade">' + input('espaco.resolvidoFechaDias', e.resolvidoFechaDias,
            { type: 'number', cls: 'is-short', min: 1, max: 30, conv: 'int', aria: 'Dias para encerrar' }) +
          '<span class="vl-cfg-unidade">dias úteis</span></span>') +
        row('Permitir reabrir encerrados', 'Quem pediu pode reabrir; volta para a triagem com aviso ao time.',
          sw('espaco.permiteReabrir', !!e.permiteReabrir, 'Reabrir')) +
        row('Todo pedido é confidencial', 'O Cirrano recebe só um título genérico e o link; o conteúdo fica aqui.',
          sw('espaco.confidencialPadrao', !!e.confidencialPadrao, 'Confidencial por padrão'));
      return block('Identidade', identidade) + block('Quem pode abrir', quem) + block('Ciclo de vida', ciclo);
    },
  };

  if (!V.views.config) V.views.config = {
    titulo: 'Configuração',
    icone: 'ph-sliders-horizontal',
    recarregar: false,
    cache: false,
    carregar,
    esqueleto,
    render,
    montar,
    sidebar,
    acoes,
  };

  window.VelundaConfig = {
    GRUPOS, RESTAURAVEIS, CALENDARIO_PADRAO, ESPERA_MS,
    secoes, acoes, ui,
    row, block, input, campo, select, sw, seg, range, tags, btn, btnIcone, setoresChecks, nivelOpcoes,
    alca, arrastavel,
    porId, dataBr, formDe, ler, achar, visiveis, secaoAtual, semAcento,
    flash, escrever, pedir, salvar, planejar, copia, trocar, errosForm,
    irSecao,
    reiniciar,
    converterValor,
    rascunhosForm: () => rascunhosForm,
  };
})();
