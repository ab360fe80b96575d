/* Home page (route `inicio`), the model view: `carregar` returns the data,
 * `render` returns markup, `acoes` handles the buttons by `data-act`;
 * `esqueleto`, `complementar` and `semear` are the optional members.
 *
 * Two faces, chosen by the service's `visao`: the console face for the
 * service team (`equipe`) and the portal face for everyone else. The console
 * face also draws the month's dashboard reading, which travels next to the
 * home record and is fitted in by `complementar` when it arrives.
 *
 * Page data: { inicio: home record, painel: VINDO | dashboard record | null }. */
(function () {
  'use strict';
  const V = window.Velunda;
  const UI = window.VelundaUI;
  const Api = window.VelundaApi;
  const G = window.VelundaGraficos;
  const esc = UI.esc;

  // The panel slot before the reading arrived. A plain value, so the cache's
  // JSON comparison of two loads sees it.
  const VINDO = 'vindo';
  const MES = { periodo: 'mes' };
  const PODE_TRIAR = ['admin', 'triador'];

  function obj(v) { return v && typeof v === 'object' && !Array.isArray(v) ? v : null; }
  const lista = UI.lista;
  const texto = UI.texto;
  function n0(v) { return typeof v === 'number' && isFinite(v) ? v : 0; }
  function ic(nome) { return '<i class="ph ' + UI.icone(nome) + '" aria-hidden="true"></i>'; }
  function semPrefixo(t, prefixo) {
    t = texto(t);
    return t.indexOf(prefixo) === 0 ? t.slice(prefixo.length) : t;
  }

  // ---------------------------------------------------------------- data

  function lerPainel() { return V.ler('/api/painel', MES); }

  // A reading worth drawing: an object with something in it.
  function painelValido(d) { return !!obj(d) && Object.keys(d).length > 0; }

  function montarDados(rec, leitura) {
    rec = obj(rec) || {};
    const dados = { inicio: rec, painel: rec.visao === 'equipe' ? VINDO : null };
    if (leitura && dados.painel === VINDO) {
      // hidden from the cache's JSON comparison: two loads with the same record are equal
      Object.defineProperty(dados, 'lendoPainel', { value: leitura, enumerable: false, configurable: true });
    }
    return dados;
  }

  function carregar(params, ctx) {
    let leitura = null;
    if (V.ehEquipe(ctx && ctx.me)) {
      leitura = lerPainel();
      leitura.catch(function () { /* the complement reads it as "none" */ });
    }
    return Api.get('/api/inicio').then(function (rec) { return montarDados(rec, leitura); });
  }

  function complementar(dados) {
    if (!dados || dados.painel !== VINDO) return null;
    const leitura = dados.lendoPainel || lerPainel();
    return leitura.then(function (d) {
      dados.painel = painelValido(d) ? d : null;
    }, function () {
      dados.painel = null;
    });
  }

  function semear(pacote) {
    const rec = obj(pacote && pacote.inicio);
    if (!rec) return undefined;
    const dados = montarDados(rec, null);
    if (dados.painel === VINDO && painelValido(pacote.painel)) dados.painel = pacote.painel;
    return dados;
  }

  // ---------------------------------------------------------------- pieces

  function bloco(cls, titulo, nota, corpo, extra) {
    return '<section class="vl-bloco ' + cls + '"><header class="vl-bloco-cab"><h2 class="vl-bloco-tit">' + esc(titulo) + '</h2>' +
      (nota ? '<span class="vl-bloco-nota">' + esc(nota) + '</span>' : '') + '<span class="vl-spacer"></span>' + (extra || '') +
      '</header>' + corpo + '</section>';
  }

  function vazioBloco(msg) { return '<p class="vl-bloco-vazio">' + esc(msg) + '</p>'; }

  function botao(rotulo, attrs, o) {
    o = o || {};
    return '<button type="button" class="ci-btn' + (o.primario ? ' ci-btn-primary' : '') + (o.cls ? ' ' + o.cls : '') + '"' + attrs + '>' +
      (o.icone ? ic(o.icone) : '') + esc(rotulo) + (o.depois || '') + '</button>';
  }

  function intro(rec, chip, botoes) {
    const s = obj(rec.saudacao) || {};
    return '<div class="vl-ini-intro"><time class="vl-ini-data" datetime="' + esc(s.dataIso) + '">' + esc(s.data) + '</time>' +
      '<h1 class="vl-ini-saudacao">' + esc(s.texto) + '</h1>' + chip +
      '<div class="vl-ini-atalhos" role="group" aria-label="Atalhos">' + botoes + '</div></div>';
  }

  function lado(titulo, corpo) {
    return '<aside class="vl-ini-lado" aria-label="' + esc(titulo) + '"><h2 class="vl-ini-lado-tit">' + esc(titulo) + '</h2>' + corpo + '</aside>';
  }

  function ladoVazio(titulo, linha) {
    return '<p class="vl-ini-lado-h">' + esc(titulo) + '</p><p class="vl-ini-lado-meta">' + esc(linha) + '</p>';
  }

  // ---------------------------------------------------------------- console face

  function podeTriar(rec) { return PODE_TRIAR.indexOf(rec.papel) >= 0; }

  function cabecalhoEquipe(rec) {
    const c = obj(rec.chip) || {};
    const chip = '<button type="button" class="vl-ini-chip" data-go="fila" data-aba="triagem"><b>' + esc(n0(c.triagem) + ' na triagem') +
      '</b> · ' + esc(n0(c.ativos)) + ' ativos <em>· ' + esc(n0(c.prazoEstourado)) + ' com prazo estourado</em></button>';
    const atalhos = botao('Console da fila', ' data-go="fila"', { primario: true, icone: 'ph-list-dashes' }) +
      botao('Abrir Cirrano', ' data-act="abrir-cirrano"', { icone: 'ph-planet' }) +
      botao('Painel', ' data-go="painel"', { icone: 'ph-chart-bar' });
    const p = obj(rec.proximoDaTriagem);
    let corpo;
    if (p) {
      const id = ' data-id="' + esc(p.numero) + '"';
      const triar = podeTriar(rec);
      const score = typeof p.score === 'number' && isFinite(p.score) ? Math.round(p.score) : texto(p.score);
      corpo = '<p class="vl-ini-lado-h">' + esc(p.titulo) + '</p><p class="vl-ini-lado-meta"><span class="vl-mono">' + esc(p.numero) +
        '</span> · ' + esc(p.rota) + ' · score ' + esc(score) + ' · ' + esc(obj(p.idade) ? p.idade.texto : '') + '</p>' +
        '<div class="vl-ini-lado-botoes">' +
        (triar ? botao('Aceitar', ' data-act="aceitar"' + id, { primario: true, icone: 'ph-check' }) +
          botao('Redirecionar', ' data-act="redirecionar"' + id) : '') +
        botao('Detalhes', ' data-open="' + esc(p.numero) + '"', { primario: !triar }) + '</div>';
    } else {
      corpo = ladoVazio('Triagem vazia', 'Tudo que chegou já tem dono.');
    }
    return '<header class="vl-ini-cab">' + intro(rec, chip, atalhos) + lado('Próximo da triagem', corpo) + '</header>';
  }

  function kpisEquipe(rec) {
    const k = obj(rec.kpis) || {};
    return '<section class="vl-kpis vl-ini-kpis" aria-label="Resumo">' +
      UI.kpi('ph-tray', 'Ativos', n0(k.ativos), 'triagem, fila, atendimento') +
      UI.kpi('ph-circle-dashed', 'Em triagem', n0(k.emTriagem), 'esperando aceite do time') +
      UI.kpi('ph-clock', 'Prazo estourado', n0(k.prazoEstourado), 'solução acima do SLA') +
      UI.kpi('ph-user', 'Sem dono > 1 dia útil', n0(k.semDonoMaisDeUmDiaUtil), 'meta: nenhum') + '</section>';
  }

  const TOM = { alerta: 'vl-tom-alerta', ok: 'vl-tom-ok' };

  function leitura(i) {
    i = obj(i) || {};
    let alvo = '';
    if (i.numero) alvo = ' data-open="' + esc(i.numero) + '"';
    else if (i.caminho) alvo = ' data-go="fila" data-aba="caminho" data-cam="' + esc(i.caminho) + '"';
    return '<div class="vl-cartao vl-ini-leitura"><button type="button" class="vl-ini-leitura-btn"' + (alvo || ' disabled') + '>' +
      '<i class="ph ' + UI.icone(i.icone, 'ph-info') + ' ' + (TOM[i.tom] || 'vl-tom-quieto') + '" aria-hidden="true"></i>' +
      '<span>' + esc(i.texto) + '</span></button></div>';
  }

  function indicadores(rec, painel) {
    let corpo;
    if (painel === VINDO) corpo = UI.esqCartao() + UI.esqCartao() + UI.esqCartao();
    else if (painel) corpo = G.semana(painel) + G.sla(painel) + G.status(painel);
    else corpo = lista(rec.insights).map(leitura).join('');
    return '<section class="vl-ini-graficos' + (painel && painel !== VINDO ? '' : ' vl-ini-leituras') + '" aria-label="Indicadores"' +
      (painel === VINDO ? ' aria-busy="true"' : '') + '>' + corpo + '</section>';
  }

  function topoDaFila(rec) {
    const t = obj(rec.topoDaFila) || {};
    const linhas = lista(t.itens).map(function (i) {
      i = obj(i) || {};
      const setor = i.setor ? texto(i.setor) : 'Sem setor';
      return '<div class="vl-ini-linha" data-row="' + esc(i.numero) + '">' + UI.statusDot(i.status, i.statusRotulo) +
        '<button type="button" class="vl-linha-abrir" data-open="' + esc(i.numero) + '">' +
        '<span class="vl-linha-cod">' + esc(i.numero) + '</span><span class="vl-linha-tit" title="' + esc(i.titulo) + '">' + esc(i.titulo) + '</span></button>' +
        '<span class="vl-ini-rota">' + esc(setor + ' → ' + texto(i.caminho)) + '</span>' + UI.scoreBar(i.numero, obj(i.score), t.scoreMax) + '</div>';
    }).join('');
    return bloco('vl-ini-topo', 'Topo da fila', 'ordem por score · todos os caminhos',
      linhas ? '<div class="vl-group-card">' + linhas + '</div>' : vazioBloco('Fila vazia.'),
      '<a class="vl-bloco-link" href="#/fila" data-go="fila">Console</a>');
  }

  function feed(rec) {
    const itens = lista(rec.feed).map(function (e) {
      e = obj(e) || {};
      const corpo = '<span class="vl-ini-evento-ic" aria-hidden="true">' + ic(e.icone) + '</span>' +
        '<span class="vl-ini-evento-txt"><span class="vl-ini-evento-cab"><span class="vl-ini-evento-tipo">' + esc(e.tipo) + '</span>' +
        '<time datetime="' + esc(e.em) + '">' + esc(e.ha) + '</time></span><b>' + esc(e.texto) + '</b>' +
        '<span class="vl-ini-evento-meta">' + esc(e.meta) + '</span></span>';
      return e.numero ? '<button type="button" class="vl-ini-evento" data-open="' + esc(e.numero) + '">' + corpo + '</button>'
        : '<div class="vl-ini-evento">' + corpo + '</div>';
    }).join('');
    return bloco('vl-ini-feed', 'Feed', 'webhooks do Cirrano e mensagens de quem pede',
      itens ? '<div class="vl-ini-eventos">' + itens + '</div>' : vazioBloco('Nada aconteceu por aqui ainda.'));
  }

  function aguardando(rec) {
    const itens = lista(rec.aguardandoSolicitante).map(function (a) {
      a = obj(a) || {};
      const quem = obj(a.solicitante);
      return '<button type="button" class="vl-ini-rail-item" data-open="' + esc(a.numero) + '">' +
        '<span class="vl-ini-rail-cab"><b>' + esc(semPrefixo(a.numero, 'PED-')) + '</b> ' + esc(semPrefixo(obj(a.idade) ? a.idade.texto : '', 'há ')) + '</span>' +
        '<span class="vl-ini-rail-tit">' + esc(a.titulo) + '</span>' +
        '<span class="vl-ini-rail-meta">' + UI.avatar(quem, 20) + esc((quem && quem.nome ? quem.nome : 'Quem pediu') + ' · aviso por e-mail') + '</span></button>';
    }).join('');
    return bloco('vl-ini-aguardando', 'Aguardando solicitante', 'prazo pausado',
      itens ? '<div class="vl-ini-rail-lista">' + itens + '</div>' : vazioBloco('Ninguém devendo resposta.'));
  }

  function carga(rec) {
    const cs = lista(rec.cargaPorCaminho);
    const linhas = cs.map(function (c) {
      c = obj(c) || {};
      const wip = n0(c.wip);
      const ativos = n0(c.ativos);
      const cheio = wip > 0 ? Math.min(100, ativos / wip * 100) : 0;
      return '<button type="button" class="vl-ini-carga" data-go="fila" data-aba="caminho" data-cam="' + esc(c.slug) + '">' +
        '<span class="vl-ini-carga-nome">' + UI.camDot(c.cor) + '<span>' + esc(c.caminho) + '</span></span>' +
        '<span class="vl-ini-carga-trilho" aria-hidden="true"><span style="width:' + +cheio.toFixed(2) + '%"></span></span>' +
        '<span class="vl-ini-carga-n vl-mono' + (c.noLimite === true ? ' vl-tom-alerta' : '') + '">' + esc(ativos + '/' + wip) + '</span></button>';
    }).join('');
    return bloco('vl-ini-cargas', 'Carga por caminho', 'limite de WIP',
      '<p class="vl-ini-total"><b>' + esc(n0(rec.totalAtivos)) + '</b> pedidos ativos em ' + cs.length + ' caminhos</p>' +
      '<div class="vl-ini-carga-lista">' + linhas + '</div>' +
      '<p class="vl-bloco-pe">Acima do limite, só o número muda de cor. A ordem gerenciada grava a posição em sortOrder no Cirrano.</p>');
  }

  function faceEquipe(rec, painel) {
    return '<div class="vl-page vl-inicio" data-face="equipe">' + cabecalhoEquipe(rec) + kpisEquipe(rec) + indicadores(rec, painel) +
      '<div class="vl-ini-grade"><div class="vl-ini-principal">' + topoDaFila(rec) + feed(rec) + '</div>' +
      '<div class="vl-ini-rail">' + aguardando(rec) + carga(rec) + '</div></div></div>';
  }

  // ---------------------------------------------------------------- portal face

  function cabecalhoPortal(rec, state) {
    const me = state.me || {};
    const c = obj(rec.chip);
    let chip = '';
    if (c) {
      const temPos = c.posicao !== null && c.posicao !== undefined && c.posicao !== '';
      chip = '<button type="button" class="vl-ini-chip" data-open="' + esc(c.numero) + '">' + ic(UI.icone(c.icone, 'ph-tray')) +
        '<b>' + esc(temPos ? c.posicao + 'º na fila' : c.statusRotulo) + '</b> · ' + esc(c.caminho) + ' <em>· ' + esc(c.detalhe) + '</em></button>';
    }
    let botoes = botao('Novo pedido', ' data-act="novo"', { primario: true, icone: 'ph-plus' }) +
      botao('Meus pedidos', ' data-go="meus"', { icone: 'ph-tray' });
    if (lista(me.gestorDe).length) {
      const n = state.contadores && typeof state.contadores.aprovacoes === 'number' ? state.contadores.aprovacoes : 0;
      botoes += botao('Aprovações', ' data-go="aprovacoes"', { icone: 'ph-check-square', depois: n > 0 ? ' · ' + esc(n) : '' });
    }
    const p = obj(rec.precisaDeVoce);
    let corpo;
    if (p) {
      const id = ' data-id="' + esc(p.numero) + '"';
      let acoes;
      if (p.tipo === 'aprovacao') {
        acoes = botao('Aprovar', ' data-act="aprovar"' + id, { primario: true, icone: 'ph-check' }) + botao('Negar', ' data-act="negar"' + id) +
          botao('Detalhes', ' data-open="' + esc(p.numero) + '"');
      } else if (p.tipo === 'confirmar') {
        acoes = botao('Resolvido, obrigado', ' data-act="confirmar"' + id, { primario: true, icone: 'ph-check' }) +
          botao('Ainda não', ' data-act="reabrir"' + id);
      } else {
        acoes = botao('Responder', ' data-open="' + esc(p.numero) + '"', { primario: true, icone: 'ph-chat-circle' });
      }
      corpo = '<p class="vl-ini-lado-h">' + esc(p.titulo) + '</p><p class="vl-ini-lado-meta"><span class="vl-mono">' + esc(p.numero) + '</span> · ' +
        esc(p.texto) + ' · ' + esc(p.meta) + '</p><div class="vl-ini-lado-botoes">' + acoes + '</div>';
    } else {
      corpo = ladoVazio('Nada pendente', 'Quando um pedido for resolvido ou precisar de resposta, aparece aqui.');
    }
    return '<header class="vl-ini-cab">' + intro(rec, chip, botoes) + lado('Precisa de você', corpo) + '</header>';
  }

  function kpisPortal(rec, state) {
    const k = obj(rec.kpis) || {};
    const pessoa = (state.me && state.me.pessoa) || {};
    const esp = obj(rec.espaco) || {};
    const primeiro = k.escopo === 'setor'
      ? UI.kpi('ph-buildings', 'Abertos no setor', n0(k.abertos), 'todo o ' + (pessoa.setorNome || 'setor') + ' · você vê tudo')
      : UI.kpi('ph-tray', 'Abertos', n0(k.abertos), 'em andamento na ' + (esp.nome || 'Tecnologia'));
    const conf = n0(k.confirmadosPorMim);
    return '<section class="vl-kpis vl-ini-kpis" aria-label="Resumo">' + primeiro +
      UI.kpi('ph-circle', 'Na fila', n0(k.naFila), 'posição atualiza a cada mudança') +
      UI.kpi('ph-check-circle', 'Resolvidos no mês', n0(k.resolvidosNoMes), conf === 1 ? '1 confirmado por você' : conf + ' confirmados por você') +
      UI.kpi('ph-clock', 'Tempo médio', UI.horasUteis(k.tempoMedioSolucaoHorasUteis), 'até a solução, horas úteis') + '</section>';
  }

  function meusAbertos(rec) {
    const itens = lista(rec.meusAbertos);
    const linhas = itens.map(function (i) {
      i = obj(i) || {};
      return '<div class="vl-linha" data-row="' + esc(i.numero) + '" data-ci-row>' + UI.statusDot(i.status, i.statusRotulo) +
        '<button type="button" class="vl-linha-abrir" data-open="' + esc(i.numero) + '">' +
        '<span class="vl-linha-cod">' + esc(i.numero) + '</span><span class="vl-linha-tit">' + esc(i.titulo) + '</span></button>' +
        '<span class="vl-linha-cam">' + esc(i.caminho) + '</span><span class="vl-linha-info">' + esc(i.info) + '</span>' +
        '<span class="vl-linha-idade">' + esc(obj(i.idade) ? i.idade.texto : '') + '</span>' + UI.avatar(obj(i.responsavel)) + '</div>';
    }).join('');
    return bloco('vl-ini-meus', 'Meus pedidos abertos', String(itens.length),
      linhas ? '<div class="vl-group-card">' + linhas + '</div>' : vazioBloco('Você não tem pedidos abertos.'),
      '<a class="vl-bloco-link" href="#/meus" data-go="meus">Ver todos</a>');
  }

  function catalogo(rec) {
    const cards = lista(rec.catalogo).map(function (t) {
      t = obj(t) || {};
      return '<button type="button" class="vl-ini-tipo" data-act="novo" data-tipo="' + esc(t.slug) + '">' +
        '<span class="vl-ini-tipo-cab"><span class="vl-ini-tipo-ic">' + ic(UI.icone(t.icone, 'ph-file-text')) + '</span>' +
        (t.selo ? UI.pill(t.selo) : '') + '<span class="vl-spacer"></span>' + ic('ph-arrow-up-right') + '</span>' +
        '<span class="vl-ini-tipo-nome">' + esc(t.nome) + '</span><span class="vl-ini-tipo-desc">' + esc(t.descricao) + '</span></button>';
    }).join('');
    return bloco('vl-ini-catalogo', 'Abrir um pedido', 'escolha o tipo, a Velunda encontra o time certo',
      cards ? '<div class="vl-ini-tipos">' + cards + '</div>' : vazioBloco('Nenhum tipo de pedido aberto para você neste espaço.'));
  }

  function avisos(rec) {
    const itens = lista(rec.avisos).map(function (a) {
      a = obj(a) || {};
      return '<button type="button" class="vl-ini-rail-item" data-open="' + esc(a.numero) + '">' +
        '<span class="vl-ini-rail-cab"><b>' + esc(semPrefixo(a.numero, 'PED-')) + '</b> ' + esc(semPrefixo(a.ha, 'há ')) + '</span>' +
        '<span class="vl-ini-rail-tit">' + esc(a.texto) + '</span><span class="vl-ini-rail-meta">' + esc(a.titulo) + '</span></button>';
    }).join('');
    return bloco('vl-ini-avisos', 'Avisos', 'por e-mail a cada mudança',
      itens ? '<div class="vl-ini-rail-lista">' + itens + '</div>' : vazioBloco('Nenhum aviso por enquanto.'));
  }

  function facePortal(rec, state) {
    return '<div class="vl-page vl-inicio" data-face="portal">' + cabecalhoPortal(rec, state) + kpisPortal(rec, state) +
      '<div class="vl-ini-grade"><div class="vl-ini-principal">' + meusAbertos(rec) + catalogo(rec) + '</div>' +
      '<div class="vl-ini-rail">' + avisos(rec) + '</div></div></div>';
  }

  function render(dados, state) {
    const d = obj(dados) || {};
    const rec = obj(d.inicio) || {};
    return rec.visao === 'equipe' ? faceEquipe(rec, d.painel === undefined ? null : d.painel) : facePortal(rec, state || {});
  }

  // ---------------------------------------------------------------- skeleton

  function esqueleto(params, state) {
    const equipe = V.ehEquipe(state && state.me);
    const botoes = UI.esq(128, { altura: 30 }) + UI.esq(112, { altura: 30 }) + UI.esq(84, { altura: 30 });
    const cab = '<header class="vl-ini-cab"><div class="vl-ini-intro">' + UI.esq(150) + UI.esq('46%', { altura: 26 }) + UI.esq('58%', { altura: 14 }) +
      '<div class="vl-ini-atalhos">' + botoes + '</div></div>' +
      '<div class="vl-ini-lado">' + UI.esq('52%', { altura: 12 }) + UI.esq('80%') + UI.esq('64%') +
      '<div class="vl-ini-lado-botoes">' + UI.esq(76, { altura: 30 }) + UI.esq(96, { altura: 30 }) + UI.esq(76, { altura: 30 }) + '</div></div></header>';
    const graficos = equipe ? '<div class="vl-ini-graficos">' + UI.esqCartao() + UI.esqCartao() + UI.esqCartao() + '</div>' : '';
    return UI.esqueleto(cab + UI.esqKpis(4) + graficos + '<div class="vl-ini-grade"><div class="vl-ini-principal">' +
      UI.groupCard(UI.esqLinhas(5)) + '</div><div class="vl-ini-rail">' + UI.groupCard(UI.esqLinhas(3)) + '</div></div>', 'vl-inicio');
  }

  // ---------------------------------------------------------------- actions

  function registroDe(ctx) { return obj(ctx.dados && ctx.dados.inicio) || {}; }

  function rota(numero, sufixo) { return '/api/pedidos/' + encodeURIComponent(texto(numero)) + sufixo; }

  // What the home hands the shared triage operations: its path-load list, and
  // the current path only for the next request in triage.
  function opcoesTriagem(ctx) {
    const rec = registroDe(ctx);
    const prox = obj(rec.proximoDaTriagem);
    return { lugar: 'inicio', carga: lista(rec.cargaPorCaminho), atual: prox && prox.numero === ctx.id ? prox.caminhoSlug || null : null };
  }

  function aceitar(ctx) {
    return ctx.id ? window.VelundaPedido.triagem.aceitar(ctx.id, opcoesTriagem(ctx)) : undefined;
  }

  function redirecionar(ctx) {
    return ctx.id ? window.VelundaPedido.triagem.redirecionar(ctx.id, opcoesTriagem(ctx)) : undefined;
  }

  // The breakdown comes from the top-of-queue item itself: no read.
  function score(ctx) {
    const numero = ctx.el && ctx.el.getAttribute('data-score');
    const t = obj(registroDe(ctx).topoDaFila);
    const item = lista(t && t.itens).filter(function (i) { return obj(i) && i.numero === numero; })[0];
    if (!item || !obj(item.score)) return undefined;
    return window.VelundaPedido.triagem.score(numero, ctx.el, { lugar: 'inicio', item: item });
  }

  function aprovar(ctx) {
    // the home's toast names the tracker whatever the destination
    return ctx.id ? window.VelundaPedido.aprovar(ctx.id, null) : undefined;
  }

  function negar(ctx) {
    if (ctx.id) window.VelundaPedido.negar(ctx.id, null);
  }

  function simples(sufixo, toast, icone, abrir) {
    return function (ctx) {
      const numero = ctx.id;
      if (!numero) return undefined;
      return V.rodar(Api.post(rota(numero, '/' + sufixo), {}), { toast: toast(numero), icone: icone, numero: abrir ? numero : undefined });
    };
  }

  const view = {
    titulo: 'Início',
    icone: 'ph-house',
    pagina: 'dashboard',
    usaContadores: true,
    carregar: carregar,
    complementar: complementar,
    semear: semear,
    esqueleto: esqueleto,
    render: render,
    acoes: {
      aceitar: aceitar,
      redirecionar: redirecionar,
      score: score,
      aprovar: aprovar,
      negar: negar,
      confirmar: simples('confirmar', function (n) { return n + ' encerrado. Obrigado por confirmar.'; }, 'ph-check-circle'),
      reabrir: simples('reabrir', function (n) { return n + ' reaberto · voltou para a triagem'; }, 'ph-arrows-clockwise', true),
    },
  };

  if (!V.views.inicio) V.views.inicio = view;
})();
