/* The queue console (#/fila): the workspace's active requests in score order,
 * for the service team. Three tabs ("Fila única", "Por caminho", "Triagem")
 * and two layouts (list, board) draw one cached answer; the five filters live
 * in the route and are applied by the service; the top-bar text filter only
 * narrows what is drawn. The buttons run the triage operations in their
 * console form (VelundaPedido.triagem). */
(function () {
  'use strict';

  const V = window.Velunda;
  const Api = window.VelundaApi;
  const UI = window.VelundaUI;
  const P = window.VelundaPedido;
  const T = P.triagem;
  const esc = UI.esc;

  const REF_MS = 5 * 60 * 1000;
  const POR_PAGINA = 200;
  const ABAS = [{ id: 'unica', l: 'Fila única' }, { id: 'caminho', l: 'Por caminho' }, { id: 'triagem', l: 'Triagem' }];
  const FILTROS = ['caminho', 'setor', 'tipo', 'sla', 'idade'];
  const ROTULOS = { caminho: 'Caminho', setor: 'Setor', tipo: 'Tipo', sla: 'SLA', idade: 'Idade' };
  const COLUNAS = ['triagem', 'fila', 'atendimento', 'aguardando'];
  const TONS_SCORE = ['var(--chart-neutral-4)', 'var(--chart-neutral-3)', 'var(--chart-neutral-2)', 'var(--chart-neutral-1)'];
  const CINZA = '#8a8a8a';
  const NOTA_SCORE = 'score = prioridade + prazo + idade + bônus · recalculado a cada evento e uma vez por minuto. ' +
    'Clique no score para ver as parcelas. Um P3 com prazo estourado passa à frente de um P2 que acabou de chegar.';

  // The navigation whose `q` was last copied into the top filter.
  let qCopiado = null;
  V.aoTrocarSessao(() => { qCopiado = null; });

  const obj = (v) => (v && typeof v === 'object' && !Array.isArray(v) ? v : null);
  const lista = UI.lista;
  const ic = (nome, cls) => '<i class="ph ' + UI.icone(nome) + (cls ? ' ' + cls : '') + '" aria-hidden="true"></i>';
  const vazio = (v) => v === undefined || v === null || v === '';

  function aba(params) {
    const a = params && params.aba;
    return a === 'caminho' || a === 'triagem' ? a : 'unica';
  }
  function layout(params) { return params && params.layout === 'board' ? 'board' : 'list'; }
  function filtrosDe(params) {
    const f = {};
    FILTROS.forEach((k) => { if (params && !vazio(params[k])) f[k] = String(params[k]); });
    return f;
  }

  // ---------------------------------------------------------------- text filter

  function normalizar(t) {
    return String(t == null ? '' : t).normalize('NFD').replace(/[\u0300-\u036f]/g, '').toLowerCase().trim();
  }

  function textoBusca(it) {
    const s = obj(it.solicitante) || {};
    const r = obj(it.responsavel) || {};
    return normalizar([it.titulo, it.numero, s.setor, s.nome, r.nome].map((x) => (x == null ? '' : x)).join(' '));
  }

  // The normalised text of every item is kept beside the data, so a keystroke
  // only compares strings.
  function filtrar(dados, texto) {
    const itens = lista(obj(dados.lista) && dados.lista.itens).filter(obj);
    const q = normalizar(texto);
    if (!q) return itens;
    let idx = dados.__busca;
    if (!idx || idx.itens !== itens) {
      idx = { itens, textos: itens.map(textoBusca) };
      Object.defineProperty(dados, '__busca', { value: idx, configurable: true, writable: true, enumerable: false });
    }
    return itens.filter((it, i) => idx.textos[i].indexOf(q) >= 0);
  }

  // ---------------------------------------------------------------- reference

  function caminhosAtivos(dados) {
    if (obj(dados.filas)) return T.caminhosDeFilas(dados.filas);
    const vistos = new Map();
    lista(obj(dados.lista) && dados.lista.itens).forEach((it) => {
      const c = obj(it && it.caminho);
      if (!c || !c.slug || vistos.has(c.slug)) return;
      vistos.set(c.slug, {
        slug: String(c.slug), nome: String(c.nomeCompleto || c.nome || c.slug), cor: c.cor,
        time: c.timeKey ? String(c.timeKey) : '', ativos: null, limite: null, wip: false, gerenciada: false,
      });
    });
    return Array.from(vistos.values());
  }

  function alertaPct(dados) {
    const e = obj(dados.espaco);
    const sla = e && obj(e.config) && obj(e.config.sla);
    return sla && typeof sla.alertaPct === 'number' ? sla.alertaPct : 75;
  }

  function nomesSetores(dados) {
    const ref = Array.isArray(dados.setores) ? dados.setores : lista(obj(dados.setores) && dados.setores.setores);
    const nomes = new Set();
    ref.forEach((s) => { if (obj(s) && s.nome) nomes.add(String(s.nome)); });
    lista(obj(dados.lista) && dados.lista.itens).forEach((it) => {
      const s = obj(it && it.solicitante);
      if (s && s.setor) nomes.add(String(s.setor));
    });
    return Array.from(nomes).sort((a, b) => a.localeCompare(b, 'pt-BR'));
  }

  function tipos(dados) {
    const out = [];
    const vistos = new Set();
    const por = (slug, nome) => {
      if (!slug || vistos.has(slug)) return;
      vistos.add(slug);
      out.push([String(slug), String(nome || slug)]);
    };
    lista(obj(dados.catalogo) && dados.catalogo.tipos).forEach((t) => { if (obj(t)) por(t.slug, t.nome); });
    lista(obj(dados.lista) && dados.lista.itens).forEach((it) => {
      const t = obj(it && it.tipo);
      if (t) por(t.slug, t.nome);
    });
    return out;
  }

  // Options of each filter: [value, label, icon markup].
  function opcoes(chave, dados) {
    if (chave === 'caminho') return caminhosAtivos(dados).map((c) => [c.slug, c.nome, UI.camDot(c.cor)]);
    if (chave === 'setor') return nomesSetores(dados).map((n) => [n, n]);
    if (chave === 'tipo') return tipos(dados);
    if (chave === 'sla') {
      return [['late', 'Prazo estourado'], ['risk', 'Acima de ' + alertaPct(dados) + '%'], ['ok', 'Dentro do prazo']];
    }
    return [['h', 'Até 1 dia útil'], ['d', '1 a 3 dias úteis'], ['w', 'Mais de 3 dias úteis']];
  }

  function corLabel(dados, nome) {
    const e = obj(dados.espaco);
    const n = String(nome).toLowerCase();
    const l = lista(e && e.labels).filter((x) => obj(x) && x.nome && String(x.nome).toLowerCase() === n)[0];
    return l ? UI.cor(l.cor, CINZA) : CINZA;
  }

  // ---------------------------------------------------------------- pieces

  // A label pill in the label's colour; the text is that colour mixed with
  // the theme's text colour, so a light or grey label still reads.
  function etiqueta(nome, cor) {
    const k = UI.cor(cor, CINZA);
    return '<span class="vl-label" style="color:color-mix(in srgb, ' + k + ' 45%, var(--text-primary));background:' +
      tinta(k, 0.13) + ';border-color:' + tinta(k, 0.28) + '">' + esc(nome) + '</span>';
  }

  function tinta(c, a) {
    const r = UI.rgba(c, a);
    return r !== c ? r : 'color-mix(in srgb, ' + c + ' ' + Math.round(a * 100) + '%, transparent)';
  }

  function labels(it, dados) {
    return lista(it.labels).map((l) => {
      const nome = typeof l === 'string' ? l : obj(l) && l.nome ? String(l.nome) : '';
      return nome ? etiqueta(nome, corLabel(dados, nome)) : '';
    }).join('');
  }

  function nomeCaminho(it) {
    const c = obj(it.caminho);
    return c ? String(c.nomeCompleto || c.nome || '') : '';
  }

  function textoRota(it) {
    const s = obj(it.solicitante);
    return (s && s.setor ? s.setor : 'Sem setor') + ' → ' + nomeCaminho(it);
  }

  function textoSla(it) {
    const sla = obj(it.sla);
    if (!sla || !sla.texto || !P.ativo(it)) return '';
    return '<span class="vl-fila-sla" data-late="' + (sla.estourado === true) + '">' + esc(sla.texto) + '</span>';
  }

  function abrirBtn(it, cls) {
    const n = String(it.numero || '');
    const t = it.titulo == null ? '' : String(it.titulo);
    return '<button type="button" class="' + cls + '" data-open="' + esc(n) + '" aria-label="' + esc('Abrir pedido ' + n + ': ' + t) + '">' +
      '<span class="vl-fila-cod">' + esc(n) + '</span> <span class="vl-fila-tit">' + esc(t) + '</span></button>';
  }

  // One queue row. o: rank (number or null), rota (show the route text), escala.
  function linha(it, dados, o) {
    const rota = o.rota ? textoRota(it) : '';
    return '<div class="vl-fila-linha" data-row="' + esc(it.numero) + '" data-ci-row>' +
      (o.rank ? '<span class="vl-fila-rank">' + o.rank + '</span>' : '') +
      UI.bars(P.nivel(it)) + UI.statusDot(P.status(it), it.statusRotulo) +
      abrirBtn(it, 'vl-fila-abrir') +
      '<span class="vl-fila-labels">' + labels(it, dados) + '</span>' +
      (o.rota ? '<span class="vl-fila-rota" title="' + esc(rota) + '">' + esc(rota) + '</span>' : '') +
      textoSla(it) +
      UI.scoreBar(it.numero, obj(it.score), o.escala) +
      '<span class="vl-fila-idade">' + esc(it.idadeTexto || '') + '</span>' +
      UI.avatar(obj(it.responsavel)) + '</div>';
  }

  function escalaDe(itens) {
    let m = 0;
    itens.forEach((it) => {
      const s = obj(it.score);
      if (s && typeof s.total === 'number' && s.total > m) m = s.total;
    });
    return m;
  }

  function contagemTexto(n) { return n === 1 ? '1 pedido' : UI.num(n, 0) + ' pedidos'; }

  function barraAbas(params, n) {
    const a = aba(params);
    const l = layout(params);
    const vis = [['list', 'Lista', 'ph-rows'], ['board', 'Quadro', 'ph-kanban']].map((x) =>
      '<button type="button" class="ci-tab" data-layout="' + x[0] + '" aria-pressed="' + (x[0] === l) + '">' + ic(x[2]) + esc(x[1]) + '</button>').join('');
    const abas = ABAS.map((x) => '<button type="button" class="ci-tab" data-aba="' + x.id + '" aria-pressed="' + (x.id === a) + '">' +
      esc(x.l) + '</button>').join('');
    return '<div class="vl-toolbar vl-fila-barra"><div class="ci-tabs" role="group" aria-label="Abas da fila">' + abas + '</div>' +
      (n === null ? '<span class="vl-toolbar-n">' + UI.esq(58) + '</span>' : '<span class="vl-toolbar-n">' + esc(contagemTexto(n)) + '</span>') +
      '<span class="vl-spacer"></span><div class="ci-tabs" role="group" aria-label="Visualização">' + vis + '</div></div>';
  }

  function legenda() {
    return '<div class="vl-fila-legenda" role="group" aria-label="Parcelas do score">' + ['prioridade', 'prazo', 'idade', 'bônus'].map((t, i) =>
      '<span><i style="background:' + TONS_SCORE[i] + '" aria-hidden="true"></i>' + esc(t) + '</span>').join('') + '</div>';
  }

  function barraFiltros(params, dados) {
    const f = filtrosDe(params);
    const algum = Object.keys(f).length > 0;
    const botoes = FILTROS.map((k) => {
      let rot = ROTULOS[k];
      if (f[k] !== undefined && dados) {
        const o = opcoes(k, dados).filter((x) => x[0] === f[k])[0];
        rot = o ? o[1] : f[k];
      }
      return '<button type="button" class="ci-btn ci-btn-sm vl-fila-filtro" data-act="filtrar" data-id="' + k + '" data-on="' +
        (f[k] !== undefined) + '"' + (dados ? '' : ' disabled') + ' aria-haspopup="dialog"' +
        (f[k] !== undefined ? ' aria-label="' + esc(ROTULOS[k] + ': ' + rot) + '"' : '') + '>' +
        esc(rot) + ic('ph-caret-down', 'vl-fila-caret') + '</button>';
    }).join('');
    return '<div class="vl-fila-filtros" role="group" aria-label="Filtros">' + ic('ph-funnel', 'vl-fila-funil') + botoes +
      (algum && dados ? '<button type="button" class="ci-btn ci-btn-ghost ci-btn-sm" data-act="limpar-filtros">Limpar</button>' : '') +
      '<span class="vl-spacer"></span>' + legenda() + '</div>';
  }

  // ---------------------------------------------------------------- bodies

  function listaUnica(itens, dados, escala, filtrado) {
    if (!itens.length) return UI.vazio(filtrado ? 'Nenhum pedido com esses filtros.' : 'Fila vazia.');
    return '<div class="vl-group-card vl-fila-card">' +
      itens.map((it, i) => linha(it, dados, { rank: i + 1, rota: true, escala })).join('') + '</div>';
  }

  function porCaminho(itens, dados, escala) {
    if (!itens.length) return UI.vazio('Nenhum pedido.');
    const ativos = caminhosAtivos(dados);
    const ordem = ativos.map((c) => c.slug);
    const info = new Map(ativos.map((c) => [c.slug, c]));
    const grupos = new Map();
    itens.forEach((it) => {
      const c = obj(it.caminho) || {};
      const slug = c.slug ? String(c.slug) : '';
      if (!info.has(slug)) {
        info.set(slug, { slug, nome: nomeCaminho(it), cor: c.cor, time: c.timeKey ? String(c.timeKey) : '', wip: false, gerenciada: false });
        ordem.push(slug);
      }
      if (!grupos.has(slug)) grupos.set(slug, []);
      grupos.get(slug).push(it);
    });
    return ordem.filter((s) => grupos.has(s)).map((s) => {
      const c = info.get(s);
      const g = grupos.get(s);
      const nota = 'Cirrano · time ' + (c.time || '—') +
        (c.wip && c.ativos !== null ? ' · WIP ' + c.ativos + '/' + (c.limite === null ? '—' : c.limite) : '') +
        (c.gerenciada ? ' · ordem gerenciada' : '');
      return '<section class="vl-fila-grupo" aria-label="' + esc(c.nome) + '">' +
        UI.groupHead(c.nome, g.length, UI.cor(c.cor, CINZA), '<span class="vl-fila-grupo-nota">' + esc(nota) + '</span>') +
        '<div class="vl-group-card vl-fila-card">' + g.map((it, i) => linha(it, dados, { rank: i + 1, rota: false, escala })).join('') +
        '</div></section>';
    }).join('');
  }

  function quadro(itens, dados) {
    const escala = escalaDe(itens);
    const cols = COLUNAS.map((st) => {
      const s = UI.statusInfo(st);
      const doStatus = itens.filter((it) => P.status(it) === st);
      return '<section class="vl-quadro-col" aria-label="' + esc(s.l) + '"><header class="vl-quadro-cab">' +
        '<span class="vl-quadro-dot" aria-hidden="true" style="background:' + s.color + '"></span>' +
        '<span class="vl-quadro-rot">' + esc(s.l) + '</span><span class="vl-quadro-n">' + doStatus.length + '</span></header>' +
        '<div class="vl-quadro-cards">' + doStatus.map((it) => {
          const sla = obj(it.sla);
          return '<article class="vl-quadro-card"><div class="vl-quadro-topo"><span class="vl-quadro-cod">' + esc(it.numero) + '</span>' +
            (sla && sla.texto ? '<span class="vl-fila-sla" data-late="' + (sla.estourado === true) + '">' + esc(sla.texto) + '</span>' : '') +
            '<span class="vl-spacer"></span>' + UI.bars(P.nivel(it)) + '</div>' +
            '<button type="button" class="vl-quadro-tit" data-open="' + esc(it.numero) + '" aria-label="' +
              esc('Abrir pedido ' + it.numero + ': ' + (it.titulo == null ? '' : it.titulo)) + '">' + esc(it.titulo) + '</button>' +
            '<div class="vl-quadro-pe">' + labels(it, dados) + '<span class="vl-quadro-cam">' + esc(nomeCaminho(it)) + '</span>' +
            '<span class="vl-quadro-dir">' + UI.scoreBar(it.numero, obj(it.score), escala) + UI.avatar(obj(it.responsavel), 21) + '</span>' +
            '</div></article>';
        }).join('') + '</div></section>';
    }).join('');
    return '<div class="vl-quadro">' + cols + '</div>' +
      '<p class="vl-fila-nota">O estado das colunas vem do Cirrano. Arrastar aqui não muda o estado; use o Cirrano para isso.</p>';
  }

  // The console's AI card: only what this person may do, and never a card
  // that could only be discarded.
  function cartao(it, comp, dados) {
    const s = obj(comp && comp.sugestao);
    const c = s && obj(s.cartao);
    if (!c) return '';
    const acoes = lista(comp.acoes);
    const permitidas = lista(c.acoes).filter((a) => obj(a) && (a.id === 'descartar' ||
      (a.id === 'aplicar' && acoes.indexOf('aplicar_ia') >= 0) || (a.id === 'mesclar' && acoes.indexOf('mesclar') >= 0)));
    if (!permitidas.some((a) => a.id !== 'descartar')) return '';
    const dif = obj(s.diferencas);
    const dup = c.tipo === 'duplicata' ? obj(s.duplicata) : null;
    const paraCam = dif && obj(dif.caminho) && obj(dif.caminho.para) ? dif.caminho.para.slug : null;
    const paraNivel = dif && obj(dif.nivel) ? dif.nivel.para : null;
    const cam = paraCam ? caminhosAtivos(dados).filter((x) => x.slug === paraCam)[0] : null;
    const card = Object.assign({}, c, {
      acoes: permitidas,
      distribuicao: lista(c.distribuicao).map((o, i) => Object.assign({}, o, { top: i === 0 })),
    });
    if (!c.confiancaRotulo) delete card.confianca;
    return P.cartaoIa(card, {
      texto: (t) => {
        let h = esc(t);
        if (!dup) return h;
        const p = Math.round(Number(dup.p) * 100);
        const pct = isFinite(p) ? p + '%' : null;
        if (pct && String(t).indexOf(pct) === 0) h = '<b>' + esc(pct) + '</b>' + esc(String(t).slice(pct.length));
        const alvo = esc(dup.numero + ' · ' + (dup.titulo || ''));
        const i = h.indexOf(alvo);
        return i < 0 ? h : h.slice(0, i) + '<b>' + alvo + '</b>' + h.slice(i + alvo.length);
      },
      attrs: (a) => {
        const at = { 'data-act': 'ia-' + a.id, 'data-id': it.numero };
        if (!vazio(a.alvo)) at['data-alvo'] = a.alvo;
        return at;
      },
      fato: (f) => {
        let v = '';
        if (f.rotulo === 'Caminho' && dif && dif.caminho) v = UI.camDot(cam ? cam.cor : null) + ' ';
        else if (f.rotulo === 'Prioridade' && paraNivel) v = UI.bars(paraNivel) + ' ';
        else if (f.icone) v = ic(f.icone) + ' ';
        return v + esc(f.valor) + (f.detalhe ? ' <span class="vl-quieto">' + esc(f.detalhe) + '</span>' : '');
      },
    });
  }

  function rodape(it) {
    const s = obj(it.solicitante);
    const t = obj(it.tipo);
    const vin = obj(it.vinculo);
    const c = obj(it.caminho) || {};
    const key = c.timeKey ? String(c.timeKey) : '';
    const botao = (acao, act, rotulo, icone) => (P.pode(it, acao)
      ? '<button type="button" class="ci-btn ci-btn-ghost ci-btn-sm vl-btn-texto" data-act="' + act + '" data-id="' + esc(it.numero) + '">' +
        ic(icone) + esc(rotulo) + '</button>' : '');
    let h = '<div class="vl-tri-pe"><span class="vl-tri-quem">' + esc((s && s.nome ? s.nome : 'Quem pediu') + (s && s.setor ? ' · ' + s.setor : '')) + '</span>';
    if (t && t.nome) h += UI.pill(t.nome, '', UI.icone(t.icone, 'ph-file-text'));
    if (vin && vin.code) {
      const k = key || (obj(vin.time) && vin.time.key ? String(vin.time.key) : '');
      h += UI.pill('Cirrano ' + vin.code + ' · Triagem ' + k, '', 'ph-planet');
    } else {
      h += UI.pill('task depois do aceite' + (key ? ' · time ' + key : ''), '', 'ph-planet');
    }
    h += UI.slaPill(obj(it.sla));
    h += '<span class="vl-spacer"></span><span class="vl-tri-botoes">' +
      botao('prioridade', 'prioridade', 'Prioridade', 'ph-flag') + botao('mesclar', 'mesclar', 'Mesclar', 'ph-arrows-merge') +
      botao('pedir_info', 'pedir-info', 'Pedir informação', 'ph-chat-circle') + botao('recusar', 'recusar', 'Recusar', 'ph-x-circle') +
      (P.pode(it, 'redirecionar') ? '<button type="button" class="ci-btn ci-btn-sm" data-act="redirecionar" data-id="' + esc(it.numero) + '">' +
        ic('ph-arrow-bend-up-right') + 'Redirecionar</button>' : '') +
      (P.pode(it, 'aceitar') ? '<button type="button" class="ci-btn ci-btn-primary ci-btn-sm" data-act="aceitar" data-id="' + esc(it.numero) + '">' +
        ic('ph-check') + 'Aceitar</button>' : '') + '</span></div>';
    return h;
  }

  function vistaTriagem(itens, dados, escala) {
    const na = itens.filter((it) => P.status(it) === 'triagem');
    const h = '<div class="vl-aviso vl-aviso-info" role="note">' + ic('ph-info') + '<p>A triagem do dia a dia acontece na Triagem de cada time no ' +
      'Cirrano. Aqui ficam o que o Cirrano não faz: mesclar duplicados, redirecionar entre caminhos, ajustar a prioridade de ' +
      'entrada e ver o score.</p></div>';
    if (!na.length) return h + UI.vazio('Triagem vazia. Tudo que chegou já tem dono.');
    const comp = obj(dados.triagem) || {};
    return h + na.map((it) => {
      const veio = Object.prototype.hasOwnProperty.call(comp, it.numero);
      let ia = '';
      if (!veio && (P.pode(it, 'aplicar_ia') || P.pode(it, 'mesclar'))) {
        ia = '<section class="vl-ia vl-ia-esq" aria-label="Carregando a sugestão" aria-busy="true">' +
          UI.esq('38%', { altura: 12 }) + UI.esq('92%') + UI.esq('74%') + '</section>';
      } else if (veio) {
        ia = cartao(it, comp[it.numero], dados);
      }
      return '<article class="vl-tri-card" aria-label="' + esc(it.numero + ': ' + (it.titulo || '')) + '">' +
        linha(it, dados, { rank: null, rota: true, escala }) + (ia ? '<div class="vl-tri-ia">' + ia + '</div>' : '') + rodape(it) + '</article>';
    }).join('');
  }

  // ---------------------------------------------------------------- page

  function copiarQ(state, params) {
    if (vazio(params.q) || qCopiado === state.navegacao) return;
    qCopiado = state.navegacao;
    const q = String(params.q);
    V.setState({ filtro: q }, { render: false });
    const el = document.getElementById('filterInput');
    if (el) el.value = q;
  }

  function render(dados, state, params) {
    params = params || state.rota.params || {};
    dados = obj(dados);
    if (!dados || !obj(dados.lista)) return UI.erroTela(null);
    copiarQ(state, params);
    const itens = filtrar(dados, state.filtro);
    const escala = escalaDe(itens);
    const l = layout(params);
    const a = aba(params);
    const filtrado = Object.keys(filtrosDe(params)).length > 0 || normalizar(state.filtro) !== '';
    const carregados = lista(dados.lista.itens).length;
    const total = typeof dados.lista.total === 'number' ? dados.lista.total : carregados;
    // The count is of what the tab shows: the triage tab lists only what is in triage, the board its four columns.
    const mostrados = l === 'board' ? itens.filter((i) => COLUNAS.indexOf(P.status(i)) >= 0).length
      : a === 'triagem' ? itens.filter((i) => P.status(i) === 'triagem').length : itens.length;
    let h = '<div class="vl-page vl-fila" data-fila-aba="' + a + '" data-layout="' + l + '">' + barraAbas(params, mostrados) + barraFiltros(params, dados);
    if (total > carregados) {
      h += '<p class="vl-fila-mais" role="note">' + esc('Mostrando os ' + carregados + ' primeiros de ' + total + ', pela ordem do score.') + '</p>';
    }
    if (l === 'board') h += quadro(itens, dados);
    else if (a === 'triagem') h += vistaTriagem(itens, dados, escala);
    else {
      h += a === 'caminho' ? porCaminho(itens, dados, escala) : listaUnica(itens, dados, escala, filtrado);
      h += '<p class="vl-fila-nota">' + esc(NOTA_SCORE) + '</p>';
    }
    return h + '</div>';
  }

  function esqueleto(params) {
    params = params || {};
    let linhas = '';
    for (let i = 0; i < 8; i++) {
      linhas += '<div class="vl-esq-linha" aria-hidden="true">' + UI.esq(14, { altura: 14, cls: 'vl-esq-redondo' }) + UI.esq(58) +
        UI.esq(['46%', '38%', '52%', '31%'][i % 4]) + '<span class="vl-spacer"></span>' + UI.esq(84) + UI.esq(44) + '</div>';
    }
    return '<div class="vl-page vl-fila" aria-busy="true" aria-label="Carregando">' + barraAbas(params, null) + barraFiltros(params, null) +
      '<div class="vl-group-card">' + linhas + '</div></div>';
  }

  function contagem(dados) {
    const d = obj(dados);
    if (!d) return null;
    if (obj(d.filas) && typeof d.filas.total === 'number') return d.filas.total;
    return obj(d.lista) && typeof d.lista.total === 'number' ? d.lista.total : null;
  }

  // ---------------------------------------------------------------- loading

  function carregar(params) {
    const ref = { ref: true, fresco: REF_MS };
    const nada = () => null;
    return Promise.all([
      Api.get('/api/pedidos', Object.assign({ escopo: 'fila', ordem: 'score', pageSize: POR_PAGINA }, filtrosDe(params))),
      V.ler('/api/filas').catch(nada),
      V.ler('/api/espaco', null, ref).catch(nada),
      V.ler('/api/setores', null, ref).catch(nada),
      V.ler('/api/catalogo', null, ref).catch(nada),
    ]).then((r) => ({ lista: r[0], filas: obj(r[1]), espaco: obj(r[2]), setores: r[3], catalogo: obj(r[4]), triagem: {} }));
  }

  // The suggestions of the triage tab, read in parallel and drawn at once.
  function complementar(dados, params) {
    if (!obj(dados) || !obj(dados.lista) || aba(params) !== 'triagem' || layout(params) !== 'list') return undefined;
    const comp = dados.triagem;
    const faltam = lista(dados.lista.itens).filter((it) => obj(it) && P.status(it) === 'triagem' && it.numero &&
      !Object.prototype.hasOwnProperty.call(comp, it.numero));
    if (!faltam.length) return undefined;
    return Promise.all(faltam.map((it) => {
      const acoes = lista(it.acoes).slice();
      if (acoes.indexOf('aplicar_ia') < 0 && acoes.indexOf('mesclar') < 0) return Promise.resolve([it.numero, { acoes, sugestao: null }]);
      return V.ler(P.rota(it.numero, '/ia')).then((s) => [it.numero, { acoes, sugestao: obj(s) }],
        () => [it.numero, { acoes, sugestao: null }]);
    })).then((pares) => { pares.forEach((p) => { comp[p[0]] = p[1]; }); });
  }

  // ---------------------------------------------------------------- actions

  function itemDe(ctx) {
    const d = obj(ctx.dados);
    if (!d || !obj(d.lista) || !ctx.id) return null;
    return lista(d.lista.itens).filter((it) => obj(it) && it.numero === ctx.id)[0] || null;
  }

  function op(fn) {
    return (ctx) => (ctx.id ? fn(ctx.id, itemDe(ctx), obj(ctx.dados) || {}, ctx) : undefined);
  }

  const acoes = {
    filtrar(ctx) {
      const chave = ctx.id;
      const d = obj(ctx.dados);
      if (FILTROS.indexOf(chave) < 0 || !d) return;
      const atual = vazio(ctx.params[chave]) ? '' : String(ctx.params[chave]);
      UI.dialogo({
        icon: 'ph-funnel',
        title: 'Filtrar por ' + ROTULOS[chave].toLowerCase(),
        body: 'Os filtros combinam entre si. A contagem no topo muda junto.',
        pick: [['', 'Todos', '', '']].concat(opcoes(chave, d).map((o) => [o[0], o[1], '', o[2] || ''])),
        cur: atual,
        onPick: (v) => {
          if (v === atual) return;
          const p = {};
          p[chave] = v;
          V.irParams(p);
        },
      });
    },
    'limpar-filtros'() {
      V.irParams({ caminho: '', setor: '', tipo: '', sla: '', idade: '' });
    },
    aceitar: op((n, it) => T.aceitar(n, { lugar: 'fila', registro: it })),
    redirecionar: op((n, it, d) => T.redirecionar(n, { lugar: 'fila', registro: it, caminhos: caminhosAtivos(d) })),
    prioridade: op((n, it, d) => T.prioridade(n, { lugar: 'fila', registro: it, niveis: obj(d.espaco) ? d.espaco.niveis : null })),
    mesclar: op((n, it, d, ctx) => {
      const filtrada = Object.keys(filtrosDe(ctx.params)).length > 0;
      const candidatos = filtrada
        ? Api.get('/api/pedidos', { escopo: 'fila', ordem: 'score', pageSize: POR_PAGINA }).then((r) => lista(obj(r) && r.itens))
        : lista(obj(d.lista) && d.lista.itens);
      const e = obj(d.espaco);
      const cfg = e && obj(e.config) && obj(e.config.score);
      return T.mesclar(n, { lugar: 'fila', registro: it, candidatos, bonus: cfg ? cfg.bonusSolicitante : null });
    }),
    'pedir-info': op((n, it) => T.pedirInfo(n, { lugar: 'fila', registro: it })),
    recusar: op((n, it, d, ctx) => {
      const esp = ctx.me && obj(ctx.me.espacoAtual);
      return T.recusar(n, { lugar: 'fila', registro: it, espacoNome: esp && esp.nome ? esp.nome : null });
    }),
    'ia-aplicar': op((n, it, d) => T.aplicarIa(n, sugestao(d, n), { lugar: 'fila', registro: it })),
    'ia-descartar': op((n, it, d) => T.descartarIa(n, sugestao(d, n), { lugar: 'fila', registro: it })),
    'ia-mesclar': op((n, it, d, ctx) => {
      const alvo = ctx.el && ctx.el.getAttribute('data-alvo');
      return alvo ? T.mesclarEm(n, alvo, { lugar: 'fila', registro: it }) : undefined;
    }),
    score(ctx) {
      const n = ctx.el && ctx.el.getAttribute('data-score');
      return n ? T.score(n, ctx.el) : undefined;
    },
  };

  function sugestao(d, n) {
    const c = obj(d.triagem) && obj(d.triagem[n]);
    return c ? c.sugestao : null;
  }

  const view = {
    titulo: 'Console da fila',
    icone: 'ph-list-dashes',
    projetos: true,
    filtro: true,
    carregar,
    complementar,
    esqueleto,
    chaveCache: (params) => FILTROS.map((k) => (params && !vazio(params[k]) ? String(params[k]) : '')).join('|'),
    render,
    contagem,
    acoes,
  };

  if (!V.views.fila) V.views.fila = view;
})();
