// "Caminhos": the tree of paths (queues), each with its colour, WIP limit,
// managed order and destination in Cirrano, chosen from the service's cache
// of Cirrano. The general triage path stays at the root and never goes.
(function () {
  'use strict';

  const C = window.VelundaConfig;
  const UI = window.VelundaUI;
  const Api = window.VelundaApi;
  if (!C || !C.secoes) return;
  const esc = UI.esc;
  const enc = encodeURIComponent;
  const FORA = ' · fora do cache do Cirrano';

  // For every path of the tree: its place among its siblings, how many they
  // are, and all its descendants.
  function mapaArvore(arvore) {
    const mapa = {};
    function descer(nos) {
      const lista = Array.isArray(nos) ? nos : [];
      const todos = [];
      lista.forEach((n, i) => {
        if (!n) return;
        const abaixo = descer(n.filhos);
        mapa[String(n.id)] = { pos: i, irmaos: lista.length, descendentes: abaixo };
        todos.push(String(n.id));
        todos.push(...abaixo);
      });
      return todos;
    }
    descer(arvore);
    return mapa;
  }

  // The ids of the whole tree in pre-order after swapping the path with its
  // sibling in direction d (its subtree moves with it); null without a swap.
  function ordemComTroca(arvore, id, d) {
    const irmaos = irmaosDe(arvore, id);
    const i = irmaos ? irmaos.indexOf(String(id)) : -1;
    const j = i + d;
    if (i < 0 || j < 0 || j >= irmaos.length) return null;
    [irmaos[i], irmaos[j]] = [irmaos[j], irmaos[i]];
    return ordemComIrmaos(arvore, irmaos);
  }

  // The ids of the whole tree in pre-order with one sibling list put in the
  // given order (the same ids, another order); null when no sibling list of
  // the tree holds exactly those ids. Parents never change.
  function ordemComIrmaos(arvore, irmaos) {
    const quer = (irmaos || []).map(String);
    let achou = false;
    function ordenar(nos) {
      let lista = (Array.isArray(nos) ? nos : []).filter(Boolean);
      const ids = lista.map((n) => String(n.id));
      if (!achou && ids.length === quer.length && quer.every((x) => ids.indexOf(x) >= 0)) {
        achou = true;
        lista = quer.map((x) => lista[ids.indexOf(x)]);
      }
      const r = [];
      for (const n of lista) {
        r.push(String(n.id));
        r.push(...ordenar(n.filhos));
      }
      return r;
    }
    const ids = ordenar(arvore);
    return achou ? ids : null;
  }

  // The ids of the siblings of a path (itself included), in their order.
  function irmaosDe(arvore, id) {
    function achar(nos) {
      const lista = (Array.isArray(nos) ? nos : []).filter(Boolean);
      if (lista.some((n) => String(n.id) === String(id))) return lista.map((n) => String(n.id));
      for (const n of lista) {
        const r = achar(n.filhos);
        if (r) return r;
      }
      return null;
    }
    return achar(arvore);
  }

  const btnIcone = C.btnIcone;

  function quadrado(cor) {
    return '<span class="vl-cfg-cor" aria-hidden="true" style="background:' + esc(UI.cor(cor, '#5f5f5f')) + '"></span>';
  }

  function nomeCompleto(c) { return (c && (c.nomeCompleto || c.nome)) || ''; }

  function opcoesCache(lista, atual, rotulo, foraRotulo) {
    const ops = [];
    const tem = atual != null && atual !== '' && lista.some((x) => String(x.id) === String(atual));
    if (atual != null && atual !== '' && !tem) ops.push([atual, foraRotulo + FORA]);
    if (atual == null || atual === '') ops.push(['', 'Nenhum']);
    return ops.concat(lista.map((x) => [x.id, rotulo(x)]));
  }

  function painel(m, c, cache, mapa) {
    const id = String(m.id);
    const p = 'cam.' + id + '.';
    const cores = (c.opcoes && Array.isArray(c.opcoes.cores)) ? c.opcoes.cores : [];
    const fora = new Set([id].concat((mapa[id] && mapa[id].descendentes) || []));
    const pais = (Array.isArray(c.caminhos) ? c.caminhos : []).filter((x) => x && x.ativo !== false && !fora.has(String(x.id)));
    const geral = !!m.triagemGeral;
    const cor = '<div class="vl-cfg-painel-parte"><h3>Cor</h3><div class="vl-cfg-cores" role="radiogroup" aria-label="Cor">' +
      cores.map((k) => '<button type="button" role="radio" class="vl-cfg-cor-op" aria-checked="' + (k === m.cor ? 'true' : 'false') + '"' +
        ' aria-label="' + esc(k) + '" data-act="cfg-seg" data-cfg="' + esc(p + 'cor') + '" data-v="' + esc(k) + '">' + quadrado(k) + '</button>').join('') +
      '</div></div>';
    const lugar = '<div class="vl-cfg-painel-parte"><h3>Lugar na árvore</h3>' +
      C.row('Fica dentro de', geral ? 'A triagem geral fica na raiz: recebe o que nenhuma regra pegou.'
        : 'Sub-caminhos aparecem como "Sistemas › ERP"; subir e descer valem entre irmãos.',
      C.select(p + 'paiId', m.paiId, [['', 'Raiz (caminho principal)']].concat(pais.map((x) => [x.id, nomeCompleto(x)])), '',
        { conv: 'nulo', aria: 'Fica dentro de', disabled: geral })) + '</div>';
    const cir = m.cirrano || {};
    let destino;
    const estado = C.seg(p + 'estadoEntrada', m.estadoEntrada || 'triage', [['triage', 'Triagem'], ['backlog', 'Backlog']], { aria: 'Estado de entrada' });
    const labels = C.tags(p + 'labels', Array.isArray(m.labels) ? m.labels : [], 'Label e Enter', cache && cache.label.length ? 'list="cfgLabelsCirrano"' : '');
    const times = cache ? cache.team : [];
    const projetos = cache ? cache.project : [];
    const time = C.select(p + 'cirranoTeamId', cir.teamId, opcoesCache(times, cir.teamId,
      (x) => { const dd = x.data || {}; return dd.key ? dd.key + ' · ' + (dd.name || x.id) : (dd.name || x.id); },
      cir.teamKey || cir.teamId), 'is-wide', { conv: 'nulo', aria: 'Time no Cirrano' });
    const projeto = C.select(p + 'cirranoProjectId', cir.projectId, opcoesCache(projetos, cir.projectId,
      (x) => (x.data && x.data.name) || x.id, cir.projectId), '', { conv: 'nulo', aria: 'Projeto no Cirrano' });
    destino = C.row('Time', '', time) + C.row('Projeto', '', projeto) + C.row('Estado de entrada', '', estado) +
      C.row('Labels na task', '', labels, true) +
      '<p class="ci-account-help">Sub-caminhos ficam no mesmo time e se diferenciam pelas labels. Criar times e labels exige admin no Cirrano.</p>';
    if (!cache) {
      destino += '<div class="vl-cfg-sem-cache"><p class="ci-account-help">Sem o cache do Cirrano aqui: atualize para escolher entre os times e projetos de lá.</p>' +
        C.btn('Atualizar cache do Cirrano', 'data-act="cirrano-cache"', 'ph-arrows-clockwise') + '</div>';
    }
    return '<div class="vl-cfg-painel" id="cfgPainel-cam-' + esc(id) + '">' + cor + lugar +
      '<div class="vl-cfg-painel-parte"><h3>Destino no Cirrano</h3><div class="ci-settings-block-body">' + destino + '</div></div></div>';
  }

  function linha(m, c, cache, mapa) {
    const id = String(m.id);
    const aberto = C.ui.aberto === 'cam:' + id;
    const lugar = mapa[id];
    const prof = Number(m.profundidade) || 0;
    const geral = !!m.triagemGeral;
    const semLugar = !lugar;
    const ordem = '<span class="vl-cfg-ordem">' +
      btnIcone('ph-caret-up', 'Subir', 'data-act="cam-mover" data-id="' + esc(id) + '" data-d="-1"' + (semLugar || lugar.pos === 0 ? ' disabled' : '')) +
      btnIcone('ph-caret-down', 'Descer', 'data-act="cam-mover" data-id="' + esc(id) + '" data-d="1"' + (semLugar || lugar.pos === lugar.irmaos - 1 ? ' disabled' : '')) +
      '</span>';
    const del = geral
      ? btnIcone('ph-x', 'A triagem geral recebe o que nenhuma regra pegou', 'data-act="cam-del" data-id="' + esc(id) + '" disabled')
      : btnIcone('ph-x', 'Excluir', 'data-act="cam-del" data-id="' + esc(id) + '"');
    return '<li class="vl-cfg-item' + (aberto ? ' is-open' : '') + '" data-id="' + esc(id) + '"' + (prof > 0 ? ' data-depth="' + prof + '"' : '') + '>' +
      '<div class="vl-cfg-item-linha">' + (semLugar ? '' : C.alca('caminhos', id)) + ordem +
      '<button type="button" class="vl-cfg-item-icone" data-act="abrir" data-id="cam:' + esc(id) + '" title="Cor e destino" aria-expanded="' + (aberto ? 'true' : 'false') + '">' +
      quadrado(m.cor) + '</button>' +
      '<span class="vl-cfg-item-nome" style="padding-left:calc(' + prof + ' * var(--space-4))">' +
      (prof > 0 ? '<i class="ph ph-arrow-elbow-down-right vl-cfg-cotovelo" aria-hidden="true"></i>' : '') +
      C.campo('cam.' + id + '.nome', m.nome, { conv: 'obrig', aria: 'Nome do caminho' }) + '<i class="ph ph-pencil-simple" aria-hidden="true"></i></span>' +
      '<span class="vl-cfg-item-meta"><span>' + esc(String(Number(m.pedidosAbertos) || 0)) + ' ativos</span>' +
      '<label class="vl-cfg-wip"><span>WIP</span>' + C.input('cam.' + id + '.limiteWip', m.limiteWip,
        { type: 'number', cls: 'is-tiny', min: 1, max: 50, conv: 'int', aria: 'Limite de WIP' }) + '</label>' +
      '<span class="vl-cfg-gerenciada"><span aria-hidden="true">Ordem gerenciada</span>' + C.sw('cam.' + id + '.ordemGerenciada', m.ordemGerenciada !== false, 'Ordem gerenciada') + '</span></span>' +
      del + '</div>' + (aberto ? painel(m, c, cache, mapa) : '') + '</li>';
  }

  const secao = {
    render(data) {
      const c = (data && data.config) || {};
      const cache = (data && data.extra && data.extra.cache) || null;
      const ativos = (Array.isArray(c.caminhos) ? c.caminhos : []).filter((x) => x && x.ativo !== false);
      const inativos = Array.isArray(c.caminhosInativos) ? c.caminhosInativos : [];
      const mapa = mapaArvore(c.arvore);
      let h = '<section class="ci-settings-block vl-cfg-lista"><div class="vl-cfg-lista-cab"><div><h2>Caminhos <span class="vl-cfg-conta">' + ativos.length + '</span></h2>' +
        '<p class="ci-account-help">Cada caminho aponta para um time, um projeto e labels no Cirrano. Um admin cria essas peças lá; a Velunda só lê.</p></div>' +
        C.btn('Novo caminho', 'data-act="cam-add"', 'ph-plus') + '</div>' +
        '<ul class="vl-cfg-itens">' + ativos.map((m) => linha(m, c, cache, mapa)).join('') + '</ul></section>';
      if (inativos.length) {
        h += '<section class="ci-settings-block vl-cfg-lista"><div class="vl-cfg-lista-cab"><div><h2>Desativados <span class="vl-cfg-conta">' + inativos.length + '</span></h2>' +
          '<p class="ci-account-help">Não recebem pedidos novos. Reative para voltar à árvore.</p></div></div><ul class="vl-cfg-itens">' +
          inativos.map((m) => '<li class="vl-cfg-item" data-inactive="true"><div class="vl-cfg-item-linha">' + quadrado(m.cor) +
            '<span class="vl-cfg-item-nome vl-cfg-item-texto">' + esc(nomeCompleto(m)) + '</span>' +
            C.btn('Reativar', 'data-act="cam-reativar" data-id="' + esc(String(m.id)) + '"', 'ph-arrow-counter-clockwise') + '</div></li>').join('') +
          '</ul></section>';
      }
      if (cache && cache.label.length) {
        h += '<datalist id="cfgLabelsCirrano">' + cache.label.map((l) => '<option value="' + esc((l.data && l.data.name) || l.id) + '"></option>').join('') + '</datalist>';
      }
      return h;
    },
    extra(bundle) {
      const destino = bundle && bundle.espaco && bundle.espaco.destino;
      if (destino !== 'cirrano') return Promise.resolve({ cache: null });
      const ler = (model) => Api.get('/api/admin/cirrano/cache', { model }).then((r) => (Array.isArray(r) ? r : null), () => null);
      return Promise.all([ler('team'), ler('project'), ler('label')]).then(([team, project, label]) => ({
        cache: team && team.length ? { team, project: project || [], label: label || [] } : null,
      }));
    },
  };

  function caminhoDe(ctx) {
    const c = ctx.dados && ctx.dados.config;
    return c ? (C.porId(c.caminhos, ctx.id) || C.porId(c.caminhosInativos, ctx.id)) : null;
  }

  C.acoes['cam-add'] = () => C.escrever(C.pedir('post', '/api/admin/caminhos', {}), {
    aplicar: (r) => { if (r && r.id != null) C.ui.aberto = 'cam:' + r.id; },
    selo: 'Caminho criado',
    recarregar: true,
  });

  C.acoes['cam-del'] = (ctx) => {
    const m = caminhoDe(ctx);
    if (!m || m.triagemGeral) return undefined;
    const id = String(m.id);
    return C.escrever(C.pedir('del', '/api/admin/caminhos/' + enc(id), {}), {
      aplicar: () => { if (C.ui.aberto === 'cam:' + id) C.ui.aberto = null; },
      toast: m.nome + ' desativado · não recebe pedidos novos',
      icone: 'ph-archive',
      recarregar: true,
    });
  };

  C.acoes['cam-reativar'] = (ctx) => {
    const m = caminhoDe(ctx);
    if (!m) return undefined;
    return C.escrever(C.pedir('patch', '/api/admin/caminhos/' + enc(String(m.id)), { ativo: true }), {
      toast: m.nome + ' voltou à árvore', icone: 'ph-arrow-counter-clockwise', recarregar: true,
    });
  };

  C.acoes['cam-mover'] = (ctx) => {
    const c = ctx.dados && ctx.dados.config;
    const d = Number(ctx.el && ctx.el.getAttribute('data-d'));
    if (!c || (d !== 1 && d !== -1)) return undefined;
    const ids = ordemComTroca(c.arvore, ctx.id, d);
    if (!ids) return undefined;
    C.ui.focar = 'li[data-id="' + String(ctx.id).replace(/["\\]/g, '\\$&') + '"] button[data-act="cam-mover"][data-d="' + d + '"]:not([disabled])';
    return enviarOrdem(ids);
  };

  function enviarOrdem(ids) {
    return C.escrever(C.pedir('post', '/api/admin/caminhos/reordenar', { ids }), { recarregar: true, reverter: true });
  }

  // Dragging a path moves it, with its sub-paths, among its siblings only.
  C.arrastavel('caminhos', {
    lista: (d, id) => irmaosDe(d.config.arvore, id),
    enviar: (d, id, irmaos) => {
      const ids = ordemComIrmaos(d.config.arvore, irmaos);
      return ids ? enviarOrdem(ids) : undefined;
    },
  });

  C.acoes['cirrano-cache'] = () => C.escrever(C.pedir('post', '/api/admin/cirrano/cache/atualizar', {}), {
    toast: 'Atualização do cache do Cirrano pedida · recarregue em instantes', icone: 'ph-arrows-clockwise',
  });

  C.mapaArvore = mapaArvore;
  C.ordemComTroca = ordemComTroca;
  C.ordemComIrmaos = ordemComIrmaos;
  secao.mapaArvore = mapaArvore;
  secao.ordemComTroca = ordemComTroca;
  // A section already registered (by a test, say) is kept.
  if (!C.secoes.caminhos) C.secoes.caminhos = secao;
})();
