/* The asking side's request lists: "Meus pedidos" (`meus`, what the viewer
   opened) and "Pedidos do setor" (`setor`, every request of the sector the
   viewer manages). One factory builds both; rows come grouped by status in
   the order a request flows. */
(function () {
  'use strict';
  const V = window.Velunda;
  const UI = window.VelundaUI;
  const Api = window.VelundaApi;
  const P = window.VelundaPedido;
  const esc = UI.esc;

  // The requests waiting on their requester come first, the rest in flow order.
  const ORDEM = ['aguardando'].concat(P.STATUS_ORDEM.filter(function (st) { return st !== 'aguardando'; }));
  const POR_PAGINA = 200;

  const LISTAS = {
    meus: {
      escopo: 'meus',
      titulo: 'Meus pedidos',
      icone: 'ph-tray',
      abas: [{ id: 'abertos', l: 'Abertos' }, { id: 'resolvidos', l: 'Resolvidos' }, { id: 'todos', l: 'Todos' }],
    },
    setor: {
      escopo: 'setor',
      titulo: 'Pedidos do setor',
      icone: 'ph-buildings',
      abas: [{ id: 'abertos', l: 'Abertos' }, { id: 'todos', l: 'Todos' }],
    },
  };

  function contagemTexto(total) {
    return total === 1 ? '1 pedido' : UI.num(total, 0) + ' pedidos';
  }

  function totalDe(d) {
    if (d && typeof d.total === 'number') return d.total;
    return d && Array.isArray(d.itens) ? d.itens.length : 0;
  }

  function nota(nome, state) {
    const me = state && state.me;
    if (nome === 'setor') {
      const setor = (me && me.pessoa && me.pessoa.setorNome) || 'setor';
      return '<p class="vl-lista-nota">Como gestor do ' + esc(setor) + ', você vê os pedidos de todo o setor. Cada pessoa vê só os próprios.</p>';
    }
    if (V.ehEquipe(me)) {
      const debug = !!(state.app && state.app.debug);
      return '<p class="vl-lista-nota">Pedidos que você mesmo abriu.' +
        (debug ? ' Troque a visão em <b>Ver como</b> para enxergar a Velunda como quem pede.' : '') + '</p>';
    }
    return '';
  }

  // An item of an unknown status matches no group, so it is left out.
  function grupos(nome, itens) {
    let h = '';
    ORDEM.forEach(function (st) {
      const doGrupo = itens.filter(function (i) { return i && i.status === st; });
      if (!doGrupo.length) return;
      const s = P.statusInfo({ status: st });
      // "Meus pedidos" is the asking side: its label for the requester's turn
      const rotulo = nome === 'meus' ? s.me : s.l;
      h += '<section class="vl-lista-grupo" aria-label="' + esc(rotulo) + '">' +
        UI.groupHead(rotulo, doGrupo.length, s.color, '<span class="vl-lista-dica">' + esc(s.hint) + '</span>') +
        UI.groupCard(doGrupo.map(P.linha).join('')) + '</section>';
    });
    return h;
  }

  function criar(nome) {
    const cfg = LISTAS[nome];
    const menu = V.MENU && V.MENU[nome];

    function aba(params) {
      const a = params && params.aba;
      for (let i = 0; i < cfg.abas.length; i++) if (cfg.abas[i].id === a) return a;
      return 'abertos';
    }

    return {
      titulo: (menu && menu.l) || cfg.titulo,
      icone: (menu && menu.ic) || cfg.icone,
      projetos: true,
      carregar: function (params) {
        return Api.get('/api/pedidos', { escopo: cfg.escopo, aba: aba(params), pageSize: POR_PAGINA });
      },
      // The tab is the whole key: #/meus and #/meus?aba=abertos are one page.
      chaveCache: function (params) { return aba(params); },
      esqueleto: function (params) {
        return UI.esqueleto(UI.toolbar(cfg.abas, aba(params), null, '<span class="vl-toolbar-n">' + UI.esq(64) + '</span>') +
          UI.groupCard(UI.esqLinhas(6)), 'vl-lista');
      },
      render: function (d, state, params) {
        const itens = d && Array.isArray(d.itens) ? d.itens : [];
        const corpo = grupos(nome, itens);
        return '<div class="vl-page vl-lista">' + UI.toolbar(cfg.abas, aba(params), contagemTexto(totalDe(d))) +
          nota(nome, state) + (corpo || UI.groupCard('', 'Nenhum pedido aqui.')) + '</div>';
      },
      contagem: function (d) { return d ? totalDe(d) : null; },
    };
  }

  ['meus', 'setor'].forEach(function (nome) {
    if (!V.views[nome]) V.views[nome] = criar(nome);
  });
})();
