// "Catálogo": the request types in their order, each with its short form,
// flow, default path, SLA policy and who may open it. Types are deactivated,
// never deleted; requests already opened keep pointing to them.
(function () {
  'use strict';

  const C = window.VelundaConfig;
  const UI = window.VelundaUI;
  const V = window.Velunda;
  if (!C || !C.secoes) return;
  const esc = UI.esc;
  const enc = encodeURIComponent;

  const TIPOS_CAMPO = [['texto', 'Texto'], ['selecao', 'Seleção'], ['texto_longo', 'Texto longo'], ['numero', 'Número'], ['data', 'Data']];

  // A stable key made once from a field's label: lower case without accents,
  // runs of other characters as one underscore, a letter first, at most 40
  // characters, and a number after it when another field of the form has it.
  function chaveLivre(rotulo, campos) {
    let base = C.semAcento(rotulo).replace(/[^a-z0-9]+/g, '_').replace(/^_+|_+$/g, '');
    if (!/^[a-z]/.test(base)) base = 'campo_' + base;
    base = base.replace(/_+$/, '').slice(0, 40);
    if (!base) base = 'campo';
    const usadas = new Set((campos || []).map((c) => c && c.chave));
    if (!usadas.has(base)) return base;
    for (let n = 2; ; n++) {
      const k = base.slice(0, 40 - String(n).length - 1) + '_' + n;
      if (!usadas.has(k)) return k;
    }
  }

  const ativo = (t) => t && t.ativo === true;
  const porPosicao = (a, b) => (Number(a.posicao) || 0) - (Number(b.posicao) || 0);

  function contagem(n) {
    const k = Number(n) || 0;
    return k === 1 ? '1 pedido' : k + ' pedidos';
  }

  function iconeDe(t, icones) {
    const ic = t && t.icone;
    return typeof ic === 'string' && /^ph-[a-z0-9-]+$/.test(ic) && (!icones.length || icones.indexOf(ic) >= 0) ? ic : 'ph-question';
  }

  const btnIcone = C.btnIcone;

  function ordem(id, acao, primeiro, ultimo) {
    return '<span class="vl-cfg-ordem">' +
      btnIcone('ph-caret-up', 'Subir', 'data-act="' + acao + '" data-id="' + esc(id) + '" data-d="-1"' + (primeiro ? ' disabled' : '')) +
      btnIcone('ph-caret-down', 'Descer', 'data-act="' + acao + '" data-id="' + esc(id) + '" data-d="1"' + (ultimo ? ' disabled' : '')) +
      '</span>';
  }

  function camposHtml(t) {
    const id = String(t.id);
    const form = C.formDe(id, t) || {};
    const campos = Array.isArray(form.campos) ? form.campos : [];
    const base = 'tipo.' + id + '.formSchema.campos.';
    let h = '';
    if (!campos.length) h += '<p class="ci-account-help">Sem campos extras: só título, detalhes e as duas perguntas da matriz.</p>';
    campos.forEach((f, i) => {
      const p = base + i + '.';
      const rotulo = String((f && f.rotulo) || '');
      h += '<div class="vl-cfg-campo-item"><div class="vl-cfg-campo-linha">' +
        '<span class="vl-cfg-chave" title="' + esc('Nas regras: campos.' + ((f && f.chave) || '')) + '">' + esc((f && f.chave) || '') + '</span>' +
        C.campo(p + 'rotulo', rotulo, { conv: 'obrig', aria: 'Nome do campo' }) +
        C.select(p + 'tipo', f && f.tipo, TIPOS_CAMPO, 'is-compact', { aria: 'Tipo do campo', render: true }) +
        '<span class="vl-cfg-obrig"><span aria-hidden="true">Obrigatório</span>' + C.sw(p + 'obrigatorio', !!(f && f.obrigatorio), 'Obrigatório') + '</span>' +
        '<button type="button" class="ci-icon-btn" data-act="campo-del" data-id="' + esc(id) + '" data-i="' + i + '" title="Remover"' +
        ' aria-label="' + esc('Remover o campo ' + rotulo) + '"><i class="ph ph-x" aria-hidden="true"></i></button></div>';
      if (f && f.tipo === 'selecao') {
        const ops = Array.isArray(f.opcoes) ? f.opcoes : [];
        h += '<div class="vl-cfg-campo-opcoes">' + C.tags(p + 'opcoes', ops, 'Opção e Enter') +
          (ops.length ? '' : '<p class="vl-cfg-erro">Escreva ao menos uma opção: o formulário só é salvo quando a seleção tiver opções.</p>') + '</div>';
      }
      h += '</div>';
    });
    h += '<form class="vl-cfg-novo-campo" data-submit="campo-add" data-id="' + esc(id) + '">' +
      '<input name="rotulo" class="ci-settings-input" autocomplete="off" placeholder="Novo campo e Enter" aria-label="Novo campo">' +
      '<button type="submit" class="ci-inbox-button"><i class="ph ph-plus" aria-hidden="true"></i><span>Adicionar campo</span></button></form>';
    return h;
  }

  function painel(t, c) {
    const id = String(t.id);
    const p = 'tipo.' + id + '.';
    const icones = (c.opcoes && Array.isArray(c.opcoes.icones)) ? c.opcoes.icones : [];
    const caminhos = (Array.isArray(c.caminhos) ? c.caminhos : []).filter((x) => x && x.ativo !== false);
    const politicas = Array.isArray(c.politicasSla) ? c.politicasSla : [];
    const setores = Array.isArray(c.setores) ? c.setores : [];
    const flag = !!C.ui.lista['tipo:' + id];
    const quem = flag ? 'setores' : (t.quemPodeAbrir || 'todos');
    const grade = '<div class="vl-cfg-icones" role="radiogroup" aria-label="Ícone">' + icones.map((ic) =>
      '<button type="button" role="radio" class="vl-cfg-icone-op" aria-checked="' + (ic === t.icone ? 'true' : 'false') + '"' +
      ' aria-label="' + esc(ic) + '" data-act="cfg-seg" data-cfg="' + esc(p + 'icone') + '" data-v="' + esc(ic) + '">' +
      '<i class="ph ' + esc(UI.icone(ic)) + '" aria-hidden="true"></i></button>').join('') + '</div>';
    const topo = '<div class="vl-cfg-painel-duplo">' +
      '<label class="vl-cfg-rotulo"><span>Descrição curta</span>' + C.campo(p + 'descricao', t.descricao, { aria: 'Descrição curta' }) + '</label>' +
      '<div class="vl-cfg-rotulo"><span>Ícone</span>' + grade + '</div></div>';
    const form = '<div class="vl-cfg-painel-parte"><h3>Formulário curto</h3>' +
      '<p class="ci-account-help">Campos além de título, detalhes e as duas perguntas da matriz. Vira o JSON Schema do tipo.</p>' +
      '<div class="vl-cfg-campos">' + camposHtml(t) + '</div></div>';
    const fluxo = C.row('Aprovação do gestor do setor', 'O prazo só começa depois da aprovação.', C.sw(p + 'exigeAprovacao', !!t.exigeAprovacao, 'Aprovação')) +
      C.row('Aceite automático', 'Pula a triagem: já entra na fila do caminho.', C.sw(p + 'aceiteAutomatico', !!t.aceiteAutomatico, 'Aceite automático')) +
      C.row('Confidencial', 'O Cirrano recebe só um título genérico e o link; o conteúdo fica aqui.', C.sw(p + 'confidencial', !!t.confidencial, 'Confidencial')) +
      C.row('Caminho padrão', 'Usado quando nenhuma regra casa.', C.select(p + 'caminhoPadraoId', t.caminhoPadraoId,
        [['', 'Nenhum (vale a regra "senão")']].concat(caminhos.map((x) => [x.id, x.nomeCompleto || x.nome])), '', { conv: 'nulo', aria: 'Caminho padrão' })) +
      C.row('Política de SLA', '', C.select(p + 'politicaSlaId', t.politicaSlaId, politicas.map((x) => [x.id, x.nome]), '', { conv: 'nulo', aria: 'Política de SLA' })) +
      C.row('Quem pode abrir', '', C.seg(p + 'quemPodeAbrir', quem, [['todos', 'Todos'], ['gestores', 'Só gestores'], ['setores', 'Alguns setores']], { aria: 'Quem pode abrir' })) +
      (quem === 'setores' ? C.row('Setores que podem abrir', flag ? 'Marque ao menos um setor; vale a partir do primeiro.' : '',
        C.setoresChecks('tipo:' + id, t.setoresPermitidos, setores), true) : '');
    return '<div class="vl-cfg-painel" id="cfgPainel-tipo-' + esc(id) + '">' + topo + form +
      '<div class="vl-cfg-painel-parte"><h3>Fluxo</h3><div class="ci-settings-block-body">' + fluxo + '</div></div></div>';
  }

  function linha(t, i, n, c) {
    const id = String(t.id);
    const aberto = C.ui.aberto === 'tipo:' + id;
    const icones = (c.opcoes && Array.isArray(c.opcoes.icones)) ? c.opcoes.icones : [];
    const pills = (t.exigeAprovacao ? UI.pill('aprovação', '', 'ph-check-square') : '') +
      (t.aceiteAutomatico ? UI.pill('aceite automático', 'success', 'ph-lightning') : '') +
      (t.confidencial ? UI.pill('confidencial', 'info', 'ph-lock') : '');
    return '<li class="vl-cfg-item' + (aberto ? ' is-open' : '') + '" data-id="' + esc(id) + '"><div class="vl-cfg-item-linha">' +
      C.alca('tipos', id) + ordem(id, 'tipo-mover', i === 0, i === n - 1) +
      '<button type="button" class="vl-cfg-item-icone" data-act="abrir" data-id="tipo:' + esc(id) + '" title="Editar" aria-expanded="' + (aberto ? 'true' : 'false') + '">' +
      '<i class="ph ' + esc(iconeDe(t, icones)) + '" aria-hidden="true"></i></button>' +
      '<span class="vl-cfg-item-nome">' + C.campo('tipo.' + id + '.nome', t.nome, { conv: 'obrig', aria: 'Nome do tipo' }) +
      '<i class="ph ph-pencil-simple" aria-hidden="true"></i></span>' +
      '<span class="vl-cfg-item-meta"><span>' + esc(contagem(t.pedidos)) + '</span>' + pills + '</span>' +
      btnIcone('ph-x', 'Excluir', 'data-act="tipo-del" data-id="' + esc(id) + '"') +
      '</div>' + (aberto ? painel(t, c) : '') + '</li>';
  }

  function cabeca(titulo, n, texto, botao) {
    return '<div class="vl-cfg-lista-cab"><div><h2>' + esc(titulo) + ' <span class="vl-cfg-conta">' + esc(String(n)) + '</span></h2>' +
      '<p class="ci-account-help">' + esc(texto) + '</p></div>' + (botao || '') + '</div>';
  }

  const secao = {
    render(data) {
      const c = (data && data.config) || {};
      const tipos = Array.isArray(c.tipos) ? c.tipos : [];
      const ativos = tipos.filter(ativo).sort(porPosicao);
      const inativos = tipos.filter((t) => !ativo(t));
      let h = '<section class="ci-settings-block vl-cfg-lista">' +
        cabeca('Tipos de pedido', ativos.length, 'Cada tipo tem formulário próprio, aprovação, SLA e caminho padrão. Clique na linha para editar.',
          C.btn('Novo tipo', 'data-act="tipo-add"', 'ph-plus')) +
        '<ul class="vl-cfg-itens">' + ativos.map((t, i) => linha(t, i, ativos.length, c)).join('') + '</ul></section>';
      if (inativos.length) {
        h += '<section class="ci-settings-block vl-cfg-lista">' +
          cabeca('Desativados', inativos.length, 'Pedidos antigos continuam apontando para eles. Reative para voltar ao catálogo.') +
          '<ul class="vl-cfg-itens">' + inativos.map((t) => '<li class="vl-cfg-item" data-inactive="true"><div class="vl-cfg-item-linha">' +
            '<span class="vl-cfg-item-icone" aria-hidden="true"><i class="ph ' + esc(iconeDe(t, (c.opcoes && c.opcoes.icones) || [])) + '"></i></span>' +
            '<span class="vl-cfg-item-nome vl-cfg-item-texto">' + esc(t.nome || '') + '</span>' +
            '<span class="vl-cfg-item-meta"><span>' + esc(contagem(t.pedidos)) + '</span></span>' +
            C.btn('Reativar', 'data-act="tipo-reativar" data-id="' + esc(String(t.id)) + '"', 'ph-arrow-counter-clockwise') +
            '</div></li>').join('') + '</ul></section>';
      }
      return h;
    },
  };

  function tipoDe(ctx) {
    const c = ctx.dados && ctx.dados.config;
    return c ? C.porId(c.tipos, ctx.id) : null;
  }

  C.acoes['tipo-add'] = () => C.escrever(C.pedir('post', '/api/admin/tipos', {}), {
    aplicar: (r, d) => {
      if (!r) return;
      if (r.pedidos == null) r.pedidos = 0;
      if (!Array.isArray(d.config.tipos)) d.config.tipos = [];
      d.config.tipos.push(r);
      C.ui.aberto = 'tipo:' + r.id;
    },
    selo: 'Tipo criado',
    render: true,
  });

  C.acoes['tipo-del'] = (ctx) => {
    const t = tipoDe(ctx);
    if (!t) return undefined;
    const id = String(t.id);
    return C.escrever(C.pedir('del', '/api/admin/tipos/' + enc(id), {}), {
      aplicar: (r, d) => {
        const x = C.porId(d.config.tipos, id);
        if (x) x.ativo = false;
        if (C.ui.aberto === 'tipo:' + id) C.ui.aberto = null;
      },
      toast: t.nome + ' desativado · pedidos antigos continuam com ele',
      icone: 'ph-archive',
      render: true,
    });
  };

  C.acoes['tipo-reativar'] = (ctx) => {
    const t = tipoDe(ctx);
    if (!t) return undefined;
    return C.escrever(C.pedir('patch', '/api/admin/tipos/' + enc(String(t.id)), { ativo: true }), {
      toast: t.nome + ' voltou ao catálogo', icone: 'ph-arrow-counter-clockwise', recarregar: true,
    });
  };

  // The new order of the active types goes whole; the answer brings them back
  // in that order, each keeping the request count it had.
  function enviarOrdem(ids) {
    return C.escrever(C.pedir('post', '/api/admin/tipos/reordenar', { ids }), {
      aplicar: (r, dd) => {
        if (!Array.isArray(r)) return;
        const antes = dd.config.tipos || [];
        const novos = r.map((x) => {
          const velho = C.porId(antes, x.id);
          return Object.assign({}, x, { pedidos: x.pedidos != null ? x.pedidos : (velho && velho.pedidos) || 0 });
        });
        dd.config.tipos = novos.concat(antes.filter((x) => !ativo(x)));
      },
      render: true,
      reverter: true,
    });
  }

  const idsAtivos = (c) => (Array.isArray(c.tipos) ? c.tipos : []).filter(ativo).sort(porPosicao).map((t) => String(t.id));

  C.acoes['tipo-mover'] = (ctx) => {
    const c = ctx.dados && ctx.dados.config;
    if (!c || !Array.isArray(c.tipos)) return undefined;
    const d = Number(ctx.el && ctx.el.getAttribute('data-d'));
    const ids = idsAtivos(c);
    const i = ids.indexOf(String(ctx.id));
    const j = i + d;
    if (i < 0 || (d !== 1 && d !== -1) || j < 0 || j >= ids.length) return undefined;
    [ids[i], ids[j]] = [ids[j], ids[i]];
    // Keyboard users stay on the button of the row they moved.
    C.ui.focar = 'li[data-id="' + String(ctx.id).replace(/["\\]/g, '\\$&') + '"] button[data-act="tipo-mover"][data-d="' + d + '"]:not([disabled])';
    return enviarOrdem(ids);
  };

  // Dragging a type moves it among the active ones only.
  C.arrastavel('tipos', { lista: (d) => idsAtivos(d.config), enviar: (d, id, ids) => enviarOrdem(ids) });

  C.acoes['campo-add'] = (ctx) => {
    if (ctx.evento && ctx.evento.preventDefault) ctx.evento.preventDefault();
    const form = ctx.el;
    const entrada = form && form.querySelector('input[name="rotulo"]');
    const rotulo = entrada ? entrada.value.trim() : '';
    const t = tipoDe(ctx);
    if (!rotulo || !t) return undefined;
    const id = String(t.id);
    const f = C.copia(C.formDe(id, t)) || {};
    const campos = Array.isArray(f.campos) ? f.campos : [];
    campos.push({ chave: chaveLivre(rotulo, campos), rotulo, tipo: 'texto', obrigatorio: false, opcoes: [], placeholder: '' });
    f.campos = campos;
    C.ui.focar = 'form[data-submit="campo-add"][data-id="' + id.replace(/["\\]/g, '\\$&') + '"] input[name="rotulo"]';
    return C.salvar('tipo.' + id + '.formSchema', f, { render: true, dados: ctx.dados });
  };

  C.acoes['campo-del'] = (ctx) => {
    const t = tipoDe(ctx);
    const i = Number(ctx.el && ctx.el.getAttribute('data-i'));
    if (!t) return undefined;
    const id = String(t.id);
    const f = C.copia(C.formDe(id, t)) || {};
    const campos = Array.isArray(f.campos) ? f.campos : [];
    if (!(i >= 0 && i < campos.length)) return undefined;
    campos.splice(i, 1);
    f.campos = campos;
    return C.salvar('tipo.' + id + '.formSchema', f, { render: true, dados: ctx.dados });
  };

  C.chaveLivre = chaveLivre;
  C.TIPOS_CAMPO = TIPOS_CAMPO;
  secao.chaveLivre = chaveLivre;
  secao.TIPOS_CAMPO = TIPOS_CAMPO;
  void V;
  // A section already registered (by a test, say) is kept.
  if (!C.secoes.catalogo) C.secoes.catalogo = secao;
})();
