// "Regras": the ordered routing rules. A rule's condition is JSONLogic over the
// request's variables and form fields, edited as field · operator · value
// lines; the fixed "senão" rule is always last and only changes its path.
(function () {
  'use strict';

  const C = window.VelundaConfig;
  const UI = window.VelundaUI;
  const V = window.Velunda;
  if (!C || !C.secoes) return;
  const esc = UI.esc;
  const enc = encodeURIComponent;

  const OPS = {
    igual: 'é', diferente: 'não é', um_de: 'é um de', contem: 'contém',
    maior_igual: '≥', menor_igual: '≤', preenchido: 'está preenchido', vazio: 'está vazio',
  };
  const SEM_VALOR = ['preenchido', 'vazio'];
  const IMPACTOS = UI.IMPACTOS.map((o) => [o.valor, o.rotulo]);
  const URGENCIAS = UI.URGENCIAS.map((o) => [o.valor, o.rotulo]);

  // Editor models by rule id, and one pending condition send per rule.
  let modelos = {};
  let esperas = {};

  const porPosicao = (a, b) => (Number(a.posicao) || 0) - (Number(b.posicao) || 0);
  const tiposAtivos = (c) => (Array.isArray(c && c.tipos) ? c.tipos : []).filter((t) => t && t.ativo === true).sort(porPosicao);

  // The variables a condition can test: five of the request, then the form
  // fields of the active types (each key once, the first field's label and
  // kind; a choice field's options merged from every choice field of that key).
  function variaveis(c) {
    const tipos = tiposAtivos(c);
    const r = [
      { id: 'tipo', label: 'Tipo', lista: tipos.map((t) => [t.slug, t.nome]), tipo: 'lista' },
      { id: 'impacto', label: 'Impacto', lista: IMPACTOS, tipo: 'lista' },
      { id: 'urgencia', label: 'Urgência', lista: URGENCIAS, tipo: 'lista' },
      { id: 'setor', label: 'Setor de quem pede', lista: (Array.isArray(c && c.setores) ? c.setores : []).map((s) => [s.nome, s.nome]), tipo: 'lista' },
      { id: 'confidencial', label: 'Confidencial', lista: [[true, 'sim'], [false, 'não']], tipo: 'boolean' },
    ];
    const campos = {};
    const ordem = [];
    for (const t of tipos) {
      const f = C.formDe(String(t.id), t);
      for (const x of (f && Array.isArray(f.campos) ? f.campos : [])) {
        if (!x || !x.chave) continue;
        const id = 'campos.' + x.chave;
        let v = campos[id];
        if (!v) {
          v = campos[id] = { id, label: x.rotulo || x.chave, tipo: x.tipo, lista: x.tipo === 'selecao' ? [] : null, campo: true };
          ordem.push(v);
        }
        if (v.lista && x.tipo === 'selecao') {
          for (const o of (Array.isArray(x.opcoes) ? x.opcoes : [])) if (!v.lista.some((p) => p[0] === o)) v.lista.push([o, o]);
        }
      }
    }
    return r.concat(ordem);
  }

  function acharVar(vars, id) {
    const v = vars.find((x) => x.id === id);
    if (v) return v;
    const campo = typeof id === 'string' && id.indexOf('campos.') === 0;
    return { id, label: id, lista: null, tipo: campo ? 'texto' : 'texto', campo, fora: true };
  }

  function opsDe(v) {
    let ops;
    if (v.tipo === 'boolean') ops = ['igual'];
    else if (v.lista) ops = ['igual', 'diferente', 'um_de'];
    else if (v.tipo === 'numero') ops = ['igual', 'maior_igual', 'menor_igual'];
    else ops = ['igual', 'diferente', 'contem'];
    if (String(v.id).indexOf('campos.') === 0) ops = ops.concat(SEM_VALOR);
    return ops;
  }

  function numero(x) {
    if (typeof x === 'number') return isFinite(x) ? x : '';
    const s = String(x == null ? '' : x).trim().replace(',', '.');
    if (s === '') return '';
    const n = Number(s);
    return isFinite(n) ? n : '';
  }

  function converter(v, x) {
    if (v.tipo === 'boolean') return x === true || x === 'true';
    if (v.tipo === 'numero') return numero(x);
    return String(x == null ? '' : x).trim();
  }

  function primeiroDaLista(v) { return v.lista && v.lista.length ? converter(v, v.lista[0][0]) : ''; }

  // ---- JSONLogic ↔ editor model

  function ref(x) {
    return x && typeof x === 'object' && !Array.isArray(x) && Object.keys(x).length === 1 && typeof x.var === 'string' ? x.var : null;
  }
  function literal(x) { return x === null || ['string', 'number', 'boolean'].indexOf(typeof x) >= 0; }

  function lerClausula(c) {
    if (!c || typeof c !== 'object' || Array.isArray(c)) return null;
    const ks = Object.keys(c);
    if (ks.length !== 1) return null;
    const op = ks[0];
    const a = Array.isArray(c[op]) ? c[op] : [c[op]];
    if ((op === '==' || op === '===' || op === '!=' || op === '!==') && a.length === 2) {
      let campo = ref(a[0]);
      let valor = a[1];
      if (campo === null) { campo = ref(a[1]); valor = a[0]; }
      if (campo === null || !literal(valor)) return null;
      return { campo, op: op[0] === '!' ? 'diferente' : 'igual', valor };
    }
    if (op === 'in' && a.length === 2) {
      if (ref(a[0]) !== null && Array.isArray(a[1]) && a[1].every(literal)) return { campo: ref(a[0]), op: 'um_de', valor: a[1].slice() };
      if (typeof a[0] === 'string' && ref(a[1]) !== null) return { campo: ref(a[1]), op: 'contem', valor: a[0] };
      return null;
    }
    if ((op === '>=' || op === '<=') && a.length === 2 && ref(a[0]) !== null && typeof a[1] === 'number') {
      return { campo: ref(a[0]), op: op === '>=' ? 'maior_igual' : 'menor_igual', valor: a[1] };
    }
    if ((op === '!!' || op === '!') && a.length === 1 && ref(a[0]) !== null) {
      return { campo: ref(a[0]), op: op === '!!' ? 'preenchido' : 'vazio', valor: null };
    }
    return null;
  }

  // The editor model of a stored condition, or null when the editor cannot
  // show it (an advanced condition, kept as it is).
  function lerCondicao(q) {
    if (!q || typeof q !== 'object' || Array.isArray(q)) return null;
    const ks = Object.keys(q);
    let juncao = 'and';
    let lista = [q];
    if (ks.length === 1 && (ks[0] === 'and' || ks[0] === 'or') && Array.isArray(q[ks[0]])) {
      juncao = ks[0];
      lista = q[ks[0]];
    }
    if (!lista.length) return null;
    const clausulas = [];
    for (const c of lista) {
      const x = lerClausula(c);
      if (!x) return null;
      clausulas.push(x);
    }
    return { juncao, clausulas };
  }

  function gerarClausula(c) {
    const v = { var: c.campo };
    switch (c.op) {
      case 'igual': return { '==': [v, c.valor] };
      case 'diferente': return { '!=': [v, c.valor] };
      case 'um_de': return { in: [v, Array.isArray(c.valor) ? c.valor : []] };
      case 'contem': return { in: [c.valor, v] };
      case 'maior_igual': return { '>=': [v, c.valor] };
      case 'menor_igual': return { '<=': [v, c.valor] };
      case 'preenchido': return { '!!': [v] };
      case 'vazio': return { '!': [v] };
      default: return null;
    }
  }

  function gerarCondicao(m) {
    const l = m.clausulas.map(gerarClausula);
    return l.length === 1 ? l[0] : { [m.juncao === 'or' ? 'or' : 'and']: l };
  }

  function completa(m) {
    if (!m || !Array.isArray(m.clausulas) || !m.clausulas.length) return false;
    return m.clausulas.every((c) => {
      if (!c || !c.campo || !OPS[c.op]) return false;
      if (SEM_VALOR.indexOf(c.op) >= 0) return true;
      if (c.op === 'um_de') return Array.isArray(c.valor) && c.valor.length > 0;
      if (c.op === 'maior_igual' || c.op === 'menor_igual') return typeof c.valor === 'number' && isFinite(c.valor);
      return c.valor !== '' && c.valor !== null && c.valor !== undefined;
    });
  }

  function clausulaPadrao(c) {
    const t = tiposAtivos(c)[0];
    return { campo: 'tipo', op: 'igual', valor: t ? t.slug : '' };
  }
  function padrao(c) { return { juncao: 'and', clausulas: [clausulaPadrao(c)] }; }

  // ---- drawing

  function sel(attrs, aria, opcoes) {
    return '<span class="ci-select vl-cfg-cond-sel"><select class="ci-select-trigger" aria-label="' + esc(aria) + '" ' + attrs + '>' + opcoes +
      '</select><i class="ph ph-caret-down" aria-hidden="true"></i></span>';
  }
  function opt(v, label, atual) {
    const s = String(v);
    return '<option value="' + esc(s) + '"' + (s === String(atual) ? ' selected' : '') + '>' + esc(label) + '</option>';
  }

  function linhaClausula(id, i, cl, m, vars) {
    const v = acharVar(vars, cl.campo);
    const base = 'data-id="' + esc(id) + '" data-i="' + i + '"';
    const pedido = vars.filter((x) => !x.campo);
    const form = vars.filter((x) => x.campo);
    let opsCampo = '<optgroup label="Pedido">' + pedido.map((x) => opt(x.id, x.label, cl.campo)).join('') + '</optgroup>';
    if (form.length) opsCampo += '<optgroup label="Formulário">' + form.map((x) => opt(x.id, x.label, cl.campo)).join('') + '</optgroup>';
    if (v.fora) opsCampo += '<optgroup label="Fora do catálogo">' + opt(cl.campo, cl.campo, cl.campo) + '</optgroup>';
    const ops = opsDe(v);
    const opsOp = ops.concat(ops.indexOf(cl.op) < 0 && OPS[cl.op] ? [cl.op] : []).map((o) => opt(o, OPS[o], cl.op)).join('');
    let valor = '';
    if (SEM_VALOR.indexOf(cl.op) >= 0) {
      valor = '';
    } else if (cl.op === 'um_de' && v.lista) {
      const marcados = (Array.isArray(cl.valor) ? cl.valor : []).map(String);
      valor = '<div class="vl-cfg-chips" role="group" aria-label="Valores">' + v.lista.map((p) => {
        const on = marcados.indexOf(String(p[0])) >= 0;
        return '<label class="vl-cfg-chip' + (on ? ' is-on' : '') + '"><input type="checkbox" data-change="cond" ' + base + ' data-k="um" data-v="' +
          esc(String(p[0])) + '"' + (on ? ' checked' : '') + '><span>' + esc(p[1]) + '</span></label>';
      }).join('') + '</div>';
    } else if (v.lista) {
      const atual = cl.valor == null ? '' : String(cl.valor);
      const extra = atual !== '' && !v.lista.some((p) => String(p[0]) === atual) ? opt(atual, atual, atual) : '';
      valor = sel('data-change="cond" ' + base + ' data-k="valor"', 'Valor', extra + v.lista.map((p) => opt(p[0], p[1], atual)).join(''));
    } else {
      const texto = cl.op === 'um_de' ? (Array.isArray(cl.valor) ? cl.valor.join(', ') : '') : (cl.valor == null ? '' : String(cl.valor));
      valor = '<input type="text" class="ci-settings-input vl-cfg-cond-valor" aria-label="Valor" autocomplete="off" placeholder="' +
        (cl.op === 'um_de' ? 'valores separados por vírgula' : 'valor') + '"' + (v.tipo === 'numero' ? ' inputmode="decimal"' : '') +
        ' data-input="cond" ' + base + ' data-k="valor" value="' + esc(texto) + '">';
    }
    const palavra = i === 0 ? 'quando' : (m.juncao === 'or' ? 'ou' : 'e');
    return '<div class="vl-cfg-cond-linha"><span class="vl-cfg-cond-juncao">' + palavra + '</span>' +
      sel('data-change="cond" ' + base + ' data-k="campo"', 'Campo', opsCampo) +
      sel('data-change="cond" ' + base + ' data-k="op"', 'Operador', opsOp) + valor +
      (m.clausulas.length >= 2 ? '<button type="button" class="ci-icon-btn" data-act="cond-del" ' + base +
        ' aria-label="Tirar esta condição" title="Tirar esta condição"><i class="ph ph-x" aria-hidden="true"></i></button>' : '') + '</div>';
  }

  function editor(r, c) {
    const id = String(r.id);
    if (!(id in modelos)) modelos[id] = lerCondicao(r.quando);
    const m = modelos[id];
    if (!m) {
      return '<p class="ci-account-help">Esta condição foi escrita direto em JSONLogic e o editor simples não sabe mostrá-la. Ela continua valendo como está.</p>' +
        '<pre class="vl-cfg-json"><code>' + esc(JSON.stringify(r.quando, null, 2)) + '</code></pre>' +
        C.btn('Recomeçar no editor simples', 'data-act="cond-simples" data-id="' + esc(id) + '"', 'ph-arrow-counter-clockwise');
    }
    const vars = variaveis(c);
    const ok = completa(m);
    return '<div class="vl-cfg-cond">' + m.clausulas.map((cl, i) => linhaClausula(id, i, cl, m, vars)).join('') + '</div>' +
      '<div class="vl-cfg-cond-pe">' + C.btn('Adicionar condição', 'data-act="cond-add" data-id="' + esc(id) + '"', 'ph-plus') +
      (m.clausulas.length >= 2 ? '<div class="ci-settings-segmented" role="radiogroup" aria-label="Como juntar">' +
        [['and', 'Todas valem'], ['or', 'Qualquer uma']].map((o) => '<button type="button" role="radio" aria-checked="' + (m.juncao === o[0] ? 'true' : 'false') +
          '" data-act="cond-juncao" data-id="' + esc(id) + '" data-v="' + o[0] + '">' + esc(o[1]) + '</button>').join('') + '</div>' : '') + '</div>' +
      '<p class="vl-cfg-erro" id="cfgRegraAviso-' + esc(id) + '"' + (ok ? ' hidden' : '') + '>Complete a condição para salvar: cada linha precisa de um valor.</p>' +
      '<code class="vl-cfg-json-linha" id="cfgRegraJson-' + esc(id) + '">' + esc(JSON.stringify(ok ? gerarCondicao(m) : r.quando)) + '</code>';
  }

  function caminhosAtivos(c) { return (Array.isArray(c.caminhos) ? c.caminhos : []).filter((x) => x && x.ativo !== false); }

  function selCaminho(r, c) {
    return C.select('regra.' + r.id + '.caminhoId', r.caminhoId, caminhosAtivos(c).map((x) => [x.id, x.nomeCompleto || x.nome]), 'is-wide',
      { aria: 'Caminho', render: true });
  }

  function painel(r, c) {
    const id = String(r.id);
    const p = 'regra.' + id + '.';
    if (r.fixa) {
      return '<div class="vl-cfg-painel" id="cfgPainel-regra-' + esc(id) + '"><div class="vl-cfg-painel-parte"><h3>Então</h3><div class="ci-settings-block-body">' +
        C.row('Caminho', '', selCaminho(r, c)) + '</div></div>' +
        '<p class="ci-account-help">A regra "senão" recebe o que nenhuma outra pegou. Fica sempre por último e só muda o caminho.</p></div>';
    }
    const entao = C.row('Caminho', '', selCaminho(r, c)) +
      C.row('Labels extras', '', C.tags(p + 'labels', Array.isArray(r.labels) ? r.labels : [], 'Label e Enter'), true) +
      C.row('Piso de prioridade', '', C.select(p + 'prioridadeMinima', r.prioridadeMinima, C.nivelOpcoes(true), '', { conv: 'nulo', aria: 'Piso de prioridade', render: true })) +
      C.row('Teto de prioridade', '', C.select(p + 'prioridadeMaxima', r.prioridadeMaxima, C.nivelOpcoes(true), '', { conv: 'nulo', aria: 'Teto de prioridade', render: true })) +
      C.row('Exige aprovação do gestor', 'Desligado, vale o que o tipo diz.', C.sw(p + 'exigeAprovacao', r.exigeAprovacao === true, 'Aprovação', { conv: 'herda' })) +
      C.row('Aceite automático', 'Pula a triagem. Desligado, vale o que o tipo diz.', C.sw(p + 'aceiteAutomatico', r.aceiteAutomatico === true, 'Aceite automático', { conv: 'herda' }));
    return '<div class="vl-cfg-painel" id="cfgPainel-regra-' + esc(id) + '">' +
      '<div class="vl-cfg-painel-parte"><h3>Quando</h3>' + editor(r, c) + '</div>' +
      '<div class="vl-cfg-painel-parte"><h3>Então</h3><div class="ci-settings-block-body">' + entao + '</div></div>' +
      '<p class="ci-account-help">A condição é um JSONLogic sobre os campos do formulário; a linha mostra em linguagem natural, só para leitura.</p></div>';
  }

  const btnIcone = C.btnIcone;

  function ordenadas(c) {
    return (Array.isArray(c.regras) ? c.regras : []).slice().sort((a, b) => {
      if (!!a.fixa !== !!b.fixa) return a.fixa ? 1 : -1;
      return (Number(a.ordem) || 0) - (Number(b.ordem) || 0);
    });
  }

  function linha(r, i, n, c) {
    const id = String(r.id);
    const aberto = C.ui.aberto === 'regra:' + id;
    const cam = C.porId(caminhosAtivos(c), r.caminhoId) || r.caminho || {};
    const fixa = !!r.fixa;
    const pills = (r.prioridadeMinima ? UI.pill('piso ' + r.prioridadeMinima, '') : '') +
      (r.prioridadeMaxima ? UI.pill('teto ' + r.prioridadeMaxima, '') : '') +
      (r.exigeAprovacao === true ? UI.pill('aprovação', '', 'ph-check-square') : '') +
      (r.aceiteAutomatico === true ? UI.pill('aceite automático', 'success', 'ph-lightning') : '');
    return '<li class="vl-cfg-item' + (aberto ? ' is-open' : '') + '" data-id="' + esc(id) + '"' + (fixa ? ' data-fixa="true"' : '') + '>' +
      '<div class="vl-cfg-item-linha vl-cfg-regra-linha">' + (fixa ? '<span class="vl-cfg-alca-vaga" aria-hidden="true"></span>' : C.alca('regras', id)) + '<span class="vl-cfg-ordem">' +
      btnIcone('ph-caret-up', 'Subir', 'data-act="regra-mover" data-id="' + esc(id) + '" data-d="-1"' + (fixa || i === 0 ? ' disabled' : '')) +
      btnIcone('ph-caret-down', 'Descer', 'data-act="regra-mover" data-id="' + esc(id) + '" data-d="1"' + (fixa || i >= n - 2 ? ' disabled' : '')) + '</span>' +
      '<button type="button" class="vl-cfg-rank" data-act="abrir" data-id="regra:' + esc(id) + '" title="Editar" aria-expanded="' + (aberto ? 'true' : 'false') + '">' + (i + 1) + '</button>' +
      '<button type="button" class="vl-cfg-regra-desc" id="cfgRegraDesc-' + esc(id) + '" data-act="abrir" data-id="regra:' + esc(id) + '" title="Condição (editar no painel)">' +
      esc(fixa ? 'senão' : (r.descricao || '')) + '</button>' +
      '<span class="vl-cfg-item-meta"><i class="ph ph-arrow-right" aria-hidden="true"></i>' + UI.camDot(cam.cor) +
      '<span class="vl-cfg-regra-cam">' + esc(cam.nomeCompleto || cam.nome || '') + '</span>' + pills + '</span>' +
      btnIcone('ph-x', 'Excluir', 'data-act="regra-del" data-id="' + esc(id) + '"' + (fixa ? ' disabled' : '')) +
      '</div>' + (aberto ? painel(r, c) : '') + '</li>';
  }

  const secao = {
    render(data) {
      const c = (data && data.config) || {};
      const rs = ordenadas(c);
      return '<section class="ci-settings-block vl-cfg-lista"><div class="vl-cfg-lista-cab"><div><h2>Roteamento <span class="vl-cfg-conta">' + rs.length + '</span></h2>' +
        '<p class="ci-account-help">Em ordem. A primeira regra que casar define caminho, piso ou teto de prioridade, aprovação e aceite automático. A última ("senão") não sai do lugar.</p></div>' +
        C.btn('Nova regra', 'data-act="regra-add"', 'ph-plus') + '</div>' +
        '<ul class="vl-cfg-itens">' + rs.map((r, i) => linha(r, i, rs.length, c)).join('') + '</ul></section>';
    },
  };

  // ---- actions

  function regraDe(ctx) {
    const c = ctx.dados && ctx.dados.config;
    return c ? C.porId(c.regras, ctx.id) : null;
  }

  function cancelar(id) {
    if (esperas[id]) { clearTimeout(esperas[id]); delete esperas[id]; }
  }

  function enviar(id, quando, digitado) {
    return C.escrever(C.pedir('patch', '/api/admin/regras/' + enc(id), { quando }), {
      aplicar: (r, d) => {
        C.trocar(d.config.regras, r);
        if (digitado) {
          const el = document.getElementById('cfgRegraDesc-' + id);
          if (el && r) el.textContent = r.descricao || '';
        }
      },
      render: !digitado,
      reverter: true,
    }).then((r) => { if (r === undefined) delete modelos[id]; return r; });
  }

  function aplicarModelo(id, digitando) {
    const m = modelos[id];
    if (!m) return undefined;
    const ok = completa(m);
    const aviso = document.getElementById('cfgRegraAviso-' + id);
    if (aviso) aviso.hidden = ok;
    if (!ok) {
      if (!digitando) V.render();
      return undefined;
    }
    const quando = gerarCondicao(m);
    const linhaJson = document.getElementById('cfgRegraJson-' + id);
    if (linhaJson) linhaJson.textContent = JSON.stringify(quando);
    cancelar(id);
    if (digitando) {
      esperas[id] = setTimeout(() => { delete esperas[id]; enviar(id, quando, true); }, C.ESPERA_MS);
      return undefined;
    }
    return enviar(id, quando, false);
  }

  function seletor(el) {
    const a = (n) => el.getAttribute(n);
    const q = (v) => String(v).replace(/["\\]/g, '\\$&');
    let s = '[data-id="' + q(a('data-id')) + '"][data-i="' + q(a('data-i')) + '"][data-k="' + q(a('data-k')) + '"]';
    if (a('data-v') !== null) s += '[data-v="' + q(a('data-v')) + '"]';
    return s;
  }

  C.acoes.cond = (ctx) => {
    const id = String(ctx.id || '');
    const m = modelos[id];
    const el = ctx.el;
    const i = Number(el && el.getAttribute('data-i'));
    const cl = m && m.clausulas[i];
    if (!cl) return undefined;
    const c = (ctx.dados && ctx.dados.config) || {};
    const vars = variaveis(c);
    const k = el.getAttribute('data-k');
    const digitando = !!(ctx.evento && ctx.evento.type === 'input');
    if (k === 'campo') {
      const v = acharVar(vars, el.value);
      cl.campo = v.id;
      cl.op = opsDe(v)[0];
      cl.valor = primeiroDaLista(v);
    } else if (k === 'op') {
      const v = acharVar(vars, cl.campo);
      const antes = cl.op;
      cl.op = el.value;
      if (SEM_VALOR.indexOf(cl.op) >= 0) {
        cl.valor = null;
      } else if (cl.op === 'um_de') {
        if (Array.isArray(cl.valor)) { /* stays */ } else if (cl.valor === '' || cl.valor == null) cl.valor = [];
        else cl.valor = [cl.valor];
      } else if (antes === 'um_de' || SEM_VALOR.indexOf(antes) >= 0) {
        if (Array.isArray(cl.valor) && cl.valor.length) cl.valor = cl.valor[0];
        else cl.valor = primeiroDaLista(v);
      }
      if ((cl.op === 'maior_igual' || cl.op === 'menor_igual') && typeof cl.valor !== 'number') cl.valor = numero(cl.valor);
    } else if (k === 'valor') {
      const v = acharVar(vars, cl.campo);
      if (cl.op === 'um_de') cl.valor = String(el.value).split(',').map((x) => x.trim()).filter(Boolean);
      else if (cl.op === 'maior_igual' || cl.op === 'menor_igual') cl.valor = numero(el.value);
      else cl.valor = converter(v, el.value);
    } else if (k === 'um') {
      const v = acharVar(vars, cl.campo);
      const bruto = el.getAttribute('data-v');
      const lista = (Array.isArray(cl.valor) ? cl.valor : []).filter((x) => String(x) !== String(bruto));
      if (el.checked) {
        const p = v.lista && v.lista.find((x) => String(x[0]) === String(bruto));
        lista.push(converter(v, p ? p[0] : bruto));
      }
      cl.valor = lista;
    } else {
      return undefined;
    }
    if (!digitando) C.ui.focar = seletor(el);
    return aplicarModelo(id, digitando);
  };

  C.acoes['cond-add'] = (ctx) => {
    const id = String(ctx.id || '');
    const m = modelos[id];
    if (!m) return undefined;
    m.clausulas.push(clausulaPadrao((ctx.dados && ctx.dados.config) || {}));
    return aplicarModelo(id, false);
  };

  C.acoes['cond-del'] = (ctx) => {
    const id = String(ctx.id || '');
    const m = modelos[id];
    const i = Number(ctx.el && ctx.el.getAttribute('data-i'));
    if (!m || m.clausulas.length < 2 || !(i >= 0 && i < m.clausulas.length)) return undefined;
    m.clausulas.splice(i, 1);
    return aplicarModelo(id, false);
  };

  C.acoes['cond-juncao'] = (ctx) => {
    const id = String(ctx.id || '');
    const m = modelos[id];
    if (!m) return undefined;
    m.juncao = ctx.el && ctx.el.getAttribute('data-v') === 'or' ? 'or' : 'and';
    return aplicarModelo(id, false);
  };

  C.acoes['cond-simples'] = (ctx) => {
    const id = String(ctx.id || '');
    if (!regraDe(ctx)) return undefined;
    modelos[id] = padrao((ctx.dados && ctx.dados.config) || {});
    return aplicarModelo(id, false);
  };

  C.acoes['regra-add'] = (ctx) => {
    const c = (ctx.dados && ctx.dados.config) || {};
    return C.escrever(C.pedir('post', '/api/admin/regras', { quando: gerarCondicao(padrao(c)) }), {
      aplicar: (r) => { if (r && r.id != null) C.ui.aberto = 'regra:' + r.id; },
      selo: 'Regra criada',
      recarregar: true,
    });
  };

  C.acoes['regra-del'] = (ctx) => {
    const r = regraDe(ctx);
    if (!r || r.fixa) return undefined;
    const id = String(r.id);
    const rank = ordenadas(ctx.dados.config).findIndex((x) => String(x.id) === id) + 1;
    UI.dialogo({
      danger: true,
      icon: 'ph-trash',
      title: 'Excluir a regra ' + rank + '?',
      body: '"' + (r.descricao || '') + '". Pedidos novos deixam de passar por ela; os já roteados não mudam.',
      confirm: 'Excluir regra',
      onOk: () => {
        C.escrever(C.pedir('del', '/api/admin/regras/' + enc(id), {}), {
          aplicar: () => {
            delete modelos[id];
            cancelar(id);
            if (C.ui.aberto === 'regra:' + id) C.ui.aberto = null;
          },
          toast: 'Regra excluída',
          icone: 'ph-trash',
          recarregar: true,
        });
      },
    });
    return undefined;
  };

  C.acoes['regra-mover'] = (ctx) => {
    const c = ctx.dados && ctx.dados.config;
    const r = regraDe(ctx);
    const d = Number(ctx.el && ctx.el.getAttribute('data-d'));
    if (!c || !r || r.fixa || (d !== 1 && d !== -1)) return undefined;
    const ids = ordenadas(c).filter((x) => !x.fixa).map((x) => String(x.id));
    const i = ids.indexOf(String(r.id));
    const j = i + d;
    if (i < 0 || j < 0 || j >= ids.length) return undefined;
    [ids[i], ids[j]] = [ids[j], ids[i]];
    C.ui.focar = 'li[data-id="' + String(r.id).replace(/["\\]/g, '\\$&') + '"] button[data-act="regra-mover"][data-d="' + d + '"]:not([disabled])';
    return enviarOrdem(ids);
  };

  function enviarOrdem(ids) {
    return C.escrever(C.pedir('post', '/api/admin/regras/reordenar', { ids }), { recarregar: true, reverter: true });
  }

  // Dragging moves a rule among the others; "senão" neither moves nor takes
  // anything after it.
  C.arrastavel('regras', {
    lista: (d, id) => {
      const r = C.porId(d.config.regras, id);
      return r && !r.fixa ? ordenadas(d.config).filter((x) => !x.fixa).map((x) => String(x.id)) : null;
    },
    enviar: (d, id, ids) => enviarOrdem(ids),
  });

  if (V && typeof V.aoTrocarSessao === 'function') {
    V.aoTrocarSessao(() => {
      for (const k of Object.keys(esperas)) clearTimeout(esperas[k]);
      esperas = {};
      modelos = {};
    });
  }

  const publico = { variaveis, opsDe, lerCondicao, gerarCondicao, completa, padrao, modelo: (id) => modelos[id] };
  Object.assign(secao, publico);
  C.regras = publico;
  // A section already registered (by a test, say) is kept.
  if (!C.secoes.regras) C.secoes.regras = secao;
})();
