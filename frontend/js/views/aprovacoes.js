/* Requests waiting for the sector manager's decision (view `aprovacoes`). The
   deadline starts only after approval; denying cancels the request with a
   reason. Approve and deny are the shared request pieces'. */
(function () {
  'use strict';
  const V = window.Velunda;
  const UI = window.VelundaUI;
  const Api = window.VelundaApi;
  const esc = UI.esc;

  const CATALOGO_MS = 5 * 60 * 1000;
  const FIM_INTRO = ' pelo gestor antes da fila. O prazo começa depois da aprovação; negar cancela o pedido com motivo.';

  const lista = UI.lista;
  const texto = UI.texto;

  function introducao(cat) {
    const nomes = cat && typeof cat === 'object' ? lista(cat.tipos).filter(function (t) {
      return t && t.selos && t.selos.aprovacaoGestor;
    }).map(function (t) { return texto(t.nome); }) : [];
    let inicio;
    if (nomes.length >= 2) inicio = nomes.slice(0, -1).join(', ') + ' e ' + nomes[nomes.length - 1] + ' passam';
    else if (nomes.length === 1) inicio = nomes[0] + ' passa';
    else inicio = 'Alguns tipos de pedido passam';
    return inicio + FIM_INTRO;
  }

  function horas(min) {
    return UI.num(min / 60, 1);
  }

  function oferece(item, acao) {
    return !Array.isArray(item.acoes) || item.acoes.indexOf(acao) >= 0;
  }

  function cartao(i) {
    const numero = texto(i.numero);
    const sol = i.solicitante && typeof i.solicitante === 'object' ? i.solicitante : null;
    const quem = sol ? texto(sol.nome) + (sol.setor ? ' · ' + texto(sol.setor) : '') : '';
    const tipo = i.tipo && typeof i.tipo === 'object' ? i.tipo : null;
    const caminho = i.caminho && i.caminho.nomeCompleto ? texto(i.caminho.nomeCompleto) : '';
    const prazo = i.prazos && typeof i.prazos.resolucaoMin === 'number' && isFinite(i.prazos.resolucaoMin) ? i.prazos.resolucaoMin : null;
    const id = ' data-id="' + esc(numero) + '"';
    return '<article class="vl-aprov" aria-label="' + esc(numero + ' · ' + texto(i.titulo)) + '">' +
      '<div class="vl-aprov-linha" data-row="' + esc(numero) + '">' + UI.statusDot(i.status, i.statusRotulo) +
      '<button type="button" class="vl-aprov-abrir" data-open="' + esc(numero) + '" aria-label="' +
      esc('Abrir pedido ' + numero + ': ' + texto(i.titulo)) + '"><span class="vl-aprov-cod vl-mono">' + esc(numero) + '</span> ' +
      '<span class="vl-aprov-tit">' + esc(i.titulo) + '</span></button>' +
      '<span class="vl-aprov-quem">' + esc(quem) + '</span><span class="vl-aprov-idade">' + esc(i.idadeTexto) + '</span>' +
      UI.avatar(sol) + '</div>' +
      (i.descricaoResumo ? '<p class="vl-aprov-resumo">' + esc(i.descricaoResumo) + '</p>' : '') +
      '<div class="vl-aprov-pe">' +
      (tipo ? UI.pill(texto(tipo.nome), '', UI.icone(tipo.icone, 'ph-file-text')) : '') +
      (caminho ? UI.pill('vai para ' + caminho, '', 'ph-path') : '') +
      (prazo !== null ? UI.pill('prazo ' + horas(prazo) + ' h úteis após aprovar', '', 'ph-clock') : '') +
      '<span class="vl-spacer"></span>' +
      '<button type="button" class="ci-btn ci-btn-ghost ci-btn-sm" data-open="' + esc(numero) + '">Detalhes</button>' +
      (oferece(i, 'negar') ? '<button type="button" class="ci-btn ci-btn-sm" data-act="negar"' + id + '>Negar</button>' : '') +
      (oferece(i, 'aprovar') ? '<button type="button" class="ci-btn ci-btn-primary ci-btn-sm" data-act="aprovar"' + id +
        '><i class="ph ph-check" aria-hidden="true"></i>Aprovar</button>' : '') +
      '</div></article>';
  }

  function pendentes(total) {
    return UI.num(total, 0) + ' pendentes';
  }

  // The destination of the viewer's current workspace (null when unknown).
  function destinoAtual(me) {
    if (!me || !me.espacoAtual) return null;
    const es = lista(me.espacos);
    for (let i = 0; i < es.length; i++) {
      if (es[i] && es[i].id === me.espacoAtual.id) return es[i].destino === undefined ? null : es[i].destino;
    }
    return null;
  }

  const view = {
    titulo: 'Aprovações',
    icone: 'ph-check-square',
    projetos: true,
    carregar: function () {
      const itens = Api.get('/api/pedidos', { escopo: 'aprovacoes', pageSize: 200 });
      const cat = V.ler('/api/catalogo', null, { ref: true, fresco: CATALOGO_MS }).catch(function () { return null; });
      return Promise.all([itens, cat]).then(function (r) {
        const l = r[0] && typeof r[0] === 'object' ? r[0] : {};
        return { lista: l, catalogo: r[1], itens: lista(l.itens) };
      });
    },
    esqueleto: function () {
      const um = '<div class="vl-aprov vl-aprov-esq" aria-hidden="true"><div class="vl-aprov-linha">' +
        UI.esq(14, { altura: 14, cls: 'vl-esq-redondo' }) + UI.esq(58) + UI.esq('40%') + '</div>' +
        '<div class="vl-aprov-resumo">' + UI.esq('70%') + '</div></div>';
      return UI.esqueleto('<div class="vl-aprov-topo">' + UI.esq(220, { altura: 16 }) + UI.esq('60%') + '</div>' + um + um, 'vl-aprovacoes');
    },
    render: function (d) {
      const itens = d && Array.isArray(d.itens) ? d.itens : [];
      const total = d && d.lista && typeof d.lista.total === 'number' ? d.lista.total : itens.length;
      return '<div class="vl-page vl-aprovacoes"><div class="vl-aprov-topo"><div class="vl-aprov-cab">' +
        '<h2 class="vl-aprov-h">Esperando o gestor do setor</h2><span class="vl-aprov-n">' + esc(pendentes(total)) + '</span></div>' +
        '<p class="vl-aprov-intro">' + esc(introducao(d && d.catalogo)) + '</p></div>' +
        (itens.length ? '<div class="vl-aprov-lista">' + itens.map(cartao).join('') + '</div>' : UI.groupCard('', 'Nada esperando aprovação.')) +
        '</div>';
    },
    acoes: {
      aprovar: function (ctx) {
        return window.VelundaPedido.aprovar(ctx.id, destinoAtual(ctx.me));
      },
      negar: function (ctx) {
        const itens = ctx.dados && Array.isArray(ctx.dados.itens) ? ctx.dados.itens : [];
        let nome = null;
        for (let i = 0; i < itens.length; i++) {
          if (itens[i] && itens[i].numero === ctx.id) nome = itens[i].solicitante && itens[i].solicitante.nome || null;
        }
        return window.VelundaPedido.negar(ctx.id, nome);
      },
    },
  };

  if (!V.views.aprovacoes) V.views.aprovacoes = view;
})();
