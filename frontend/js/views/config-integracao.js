// "Modelo de decisão" and "Notificações" (the tracker's own section joins this
// module later): which model classifies, what it is asked and from which
// probability it acts; the channels and who hears of what. Secrets typed here
// only go in, each through its own small form and write: the page keeps the
// service's answer (stored or not, and the hint), never the value.
(function () {
  'use strict';

  const C = window.VelundaConfig;
  const UI = window.VelundaUI;
  const V = window.Velunda;
  const Api = window.VelundaApi;
  if (!C || !C.secoes) return;
  const esc = UI.esc;

  const MODELOS = [['heuristica', 'Heurística'], ['tamsa', 'Tamsa · local'], ['orvel', 'Orvel · API'], ['off', 'Desligado']];
  const CHECKPOINTS = [['multilingual', 'Multilíngue · 678 MB · 1024 tokens'], ['english', 'Inglês · 846 MB · 512 tokens'],
    ['typed', 'Typed decisions · suporte e incidentes']];
  const CALIBRACAO = [['semanal', 'Semanal'], ['mensal', 'Mensal'], ['manual', 'Manual']];
  const EVENTOS = [['aberto', 'Pedido aberto'], ['triagem', 'Entrou na triagem'], ['fila', 'Entrou na fila · posição mudou'],
    ['atendimento', 'Alguém assumiu'], ['aguardando', 'Pedido de informação'], ['resolvido', 'Resolvido · confirmar'],
    ['sla', 'Prazo em risco ou estourado']];
  const PAPEIS = [['solicitante', 'Solicitante'], ['gestor', 'Gestor'], ['triador', 'Triador'], ['atendente', 'Atendente']];
  const TRIAGEM_GERAL = 'triagem';
  // Beside the row's text a percentage width has nothing to resolve against.
  const LARGURA_ENDERECO = 'width:360px;max-width:100%';

  function secao(data, key) {
    const c = data && data.config && data.config.config;
    const s = c && c[key];
    return s && typeof s === 'object' ? s : {};
  }

  function dica(texto) { return '<code class="vl-cfg-dica">' + esc(texto || '') + '</code>'; }

  // The small form of one secret: a password field, its button, maybe a second button.
  function formSegredo(acao, id, ph, aria, rotulo, extra) {
    return '<form class="vl-segredo" data-submit="' + esc(acao) + '" novalidate>' +
      '<input id="' + esc(id) + '" class="ci-settings-input" type="password" autocomplete="off"' +
      ' placeholder="' + esc(ph) + '" aria-label="' + esc(aria) + '">' +
      '<button type="submit" class="ci-inbox-button is-primary"><span>' + esc(rotulo) + '</span></button>' +
      (extra || '') + '</form>';
  }

  // ------------------------------------------------------------ Modelo de decisão

  function textoChave() {
    const k = C.ui.iaChave;
    if (k && k.configurada) return ' Guardada: ' + dica(k.dica) + '.';
    if (k) return ' Nenhuma chave guardada.';
    return ' Para trocar, cole a nova.';
  }

  function blocoModelo(ia) {
    const modelo = ia.modelo || 'heuristica';
    let h = C.row('Em uso', 'Modelos de decisão respondem perguntas fechadas com probabilidades; não geram texto.',
      C.seg('cfg.ia.modelo', modelo, MODELOS, { aria: 'Em uso' }));
    if (modelo === 'heuristica') {
      h += C.row('Heurística local', 'Compara o texto com listas fixas, aqui no servidor. Não precisa de modelo nem de chave.', '');
    }
    if (modelo === 'tamsa') {
      h += C.row('Endpoint', 'Servidor da Velunda. Primeira chamada carrega o modelo (10–20 s); depois, menos de 1 s em CPU.',
        C.input('cfg.ia.endpoint', ia.endpoint, { cls: 'is-wide', conv: 'url', aoSair: true, ph: 'http://tamsa.interno:8888',
          aria: 'Endpoint do modelo', style: LARGURA_ENDERECO }));
    }
    if (modelo === 'orvel') {
      h += C.row('Endpoint', 'API do provedor, com https. Trocar o endereço apaga a chave guardada.',
        C.input('cfg.ia.endpoint', ia.endpoint, { cls: 'is-wide', conv: 'url', aoSair: true, ph: 'https://…', aria: 'Endpoint da API', style: LARGURA_ENDERECO }));
      h += C.row('Chave da API', 'Fica só no servidor, cifrada; ~0,4 s por caso.' + textoChave(),
        formSegredo('ia-chave', 'cfgIaChave', 'Cole a chave nova', 'Chave nova da API de IA', 'Salvar chave',
          C.btn('Remover', 'data-act="ia-chave-remover"')));
    }
    if (modelo === 'tamsa' || modelo === 'orvel') {
      h += C.row('Checkpoint', '', C.select('cfg.ia.checkpoint', ia.checkpoint || 'multilingual', CHECKPOINTS, '', { aria: 'Checkpoint' }));
    }
    return C.block('Modelo', h);
  }

  function blocoPerguntas(ia, config) {
    const p = ia.perguntas || {};
    const tipos = (Array.isArray(config.tipos) ? config.tipos : []).filter((t) => t && t.ativo !== false).length;
    const caminhos = (Array.isArray(config.caminhos) ? config.caminhos : [])
      .filter((c) => c && c.ativo !== false && c.slug !== TRIAGEM_GERAL).length;
    const perguntas = [
      ['tipo', 'Tipo de pedido', 'choice · ' + tipos + ' tipos + outro'],
      ['caminho', 'Caminho', 'choice · ' + caminhos + ' caminhos + triagem geral'],
      ['parado', 'O trabalho está parado?', 'score · 4 níveis'],
      ['duplicata', 'É o mesmo assunto?', 'noul · por candidato'],
    ];
    const lista = '<div class="vl-cfg-perguntas">' + perguntas.map(([k, titulo, linha]) =>
      '<label class="vl-cfg-pergunta"><input type="checkbox" data-cfg="cfg.ia.perguntas.' + esc(k) + '" data-conv="check" data-change="cfg"' +
      (p[k] !== false ? ' checked' : '') + '><span class="vl-cfg-pergunta-texto"><span>' + esc(titulo) + '</span>' +
      '<span class="vl-cfg-quieto">' + esc(linha) + '</span></span></label>').join('') + '</div>' +
      '<p class="ci-account-help vl-cfg-nota">' + esc('"Outro / nenhum" é a opção de abstenção: sem ela, um Choice é obrigado a escolher ' +
        'a menos errada. Até 255 opções por pergunta.') + '</p>';
    return C.block('Perguntas declaradas', lista);
  }

  function blocoLimiares(ia) {
    const v = (k, padrao) => (ia[k] == null ? padrao : ia[k]);
    return C.block('Limiares',
      C.row('Preenche sozinho a partir de', 'No formulário, o tipo já vem marcado e a pessoa pode trocar.',
        C.range('cfg.ia.limiarAuto', v('limiarAuto', 0.85), 0.5, 0.99, 0.01, 'pct', 'Preenche sozinho a partir de')) +
      C.row('Sugere a partir de', 'Mostra o card com a distribuição; aplicar é um clique. Abaixo disso, silêncio.',
        C.range('cfg.ia.limiarSugerir', v('limiarSugerir', 0.5), 0.3, 0.95, 0.01, 'pct', 'Sugere a partir de')) +
      C.row('Aponta duplicata a partir de', 'Probabilidade do sim/não por candidato, só os 5 mais parecidos.',
        C.range('cfg.ia.limiarDuplicata', v('limiarDuplicata', 0.55), 0.3, 0.95, 0.01, 'pct', 'Aponta duplicata a partir de')) +
      C.row('Permitir preencher sozinho', 'Desligado, o modelo só sugere, nunca marca.',
        C.sw('cfg.ia.autoAplicar', !!ia.autoAplicar, 'Preencher sozinho')));
  }

  function blocoGuarda(ia, extra) {
    const m = extra && extra.metricas;
    const metricas = m && m.resumo != null
      ? '<div class="vl-cfg-metricas"><span class="vl-cfg-mono">' + esc(m.resumo) + '</span><span class="vl-cfg-quieto">' + esc(m.detalhe || '') + '</span></div>'
      : '<div class="vl-cfg-metricas"><span class="vl-cfg-mono">—</span><span class="vl-cfg-quieto">métricas indisponíveis agora</span></div>';
    return C.block('Guarda-corpos',
      C.row('Nunca automático', 'Mesclar, recusar e redirecionar sempre pedem confirmação de uma pessoa.',
        C.sw(null, true, 'Nunca automático', { disabled: true })) +
      C.row('Texto do pedido é dado', 'Nunca entra como instrução; só como estado da pergunta.',
        C.sw(null, true, 'Texto do pedido é dado', { disabled: true })) +
      C.row('Recalibrar', 'Compara as probabilidades com o que a triagem decidiu de fato.',
        C.seg('cfg.ia.calibracao', ia.calibracao || 'semanal', CALIBRACAO, { aria: 'Recalibrar' })) +
      C.row('Últimos 30 dias', 'Sugestões aceitas × descartadas.', metricas));
  }

  C.secoes.ia = {
    render(data) {
      const ia = secao(data, 'ia');
      const config = (data && data.config) || {};
      return blocoModelo(ia) + blocoPerguntas(ia, config) + blocoLimiares(ia) + blocoGuarda(ia, data && data.extra);
    },
    extra() {
      return Promise.resolve()
        .then(() => Api.get('/api/admin/ia/metricas', { dias: 30 }))
        .then((m) => ({ metricas: m || null }), () => ({ metricas: null }));
    },
  };

  function campoSegredo(id) { return document.getElementById(id); }

  C.acoes['ia-chave'] = (ctx) => {
    if (ctx.evento && ctx.evento.preventDefault) ctx.evento.preventDefault();
    const campo = campoSegredo('cfgIaChave');
    const chave = campo ? campo.value.trim() : '';
    if (!chave) { UI.toast('Cole a chave nova antes de salvar.', 'ph-warning-circle'); return undefined; }
    return C.escrever(C.pedir('put', '/api/admin/ia/chave', { chave }), {
      toast: (r) => 'Chave da IA guardada · ' + ((r && r.dica) || ''),
      icone: 'ph-key',
    }).then((r) => {
      if (!r) return;
      C.ui.iaChave = { configurada: !!r.configurada, dica: r.dica || '' };
      const f = campoSegredo('cfgIaChave');
      if (f) f.value = '';
      V.render();
    });
  };

  C.acoes['ia-chave-remover'] = () => C.escrever(C.pedir('put', '/api/admin/ia/chave', { chave: null }), {
    toast: 'Chave da IA removida',
    icone: 'ph-key',
  }).then((r) => {
    if (!r) return;
    C.ui.iaChave = { configurada: !!r.configurada, dica: r.dica || '' };
    V.render();
  });

  // ------------------------------------------------------------ Notificações

  C.secoes.notificacoes = {
    render(data) {
      const n = secao(data, 'notificacoes');
      const canais = n.canais || {};
      const guardado = !!n.teamsWebhookConfigurado;
      let canaisHtml =
        C.row('E-mail', 'Pelo mesmo provedor do Cirrano. Entrada com código por e-mail.',
          C.sw('cfg.notificacoes.canais.email', !!canais.email, 'E-mail')) +
        C.row('Microsoft Teams', '', C.sw('cfg.notificacoes.canais.teams', !!canais.teams, 'Teams'));
      if (canais.teams || guardado) {
        canaisHtml += C.row('Webhook do canal',
          guardado ? 'Guardado no servidor, cifrado: ' + dica(n.teamsWebhookDica) + '.' : 'Cole a URL do webhook de entrada do canal do Teams.',
          formSegredo('teams-webhook', 'cfgTeamsUrl', guardado ? 'Trocar a URL' : 'https://…', 'URL do webhook do Teams', 'Salvar',
            guardado ? C.btn('Remover', 'data-act="teams-remover"') : ''));
      }
      canaisHtml += C.row('Aviso no portal', 'Sino e feed.', C.sw('cfg.notificacoes.canais.portal', !!canais.portal, 'Portal'));
      const m = n.matriz && typeof n.matriz === 'object' ? n.matriz : {};
      const linhas = EVENTOS.map(([ev, rotulo]) => '<tr><th scope="row">' + esc(rotulo) + '</th>' + PAPEIS.map(([papel, nome]) =>
        '<td><input type="checkbox" data-cfg="cfg.notificacoes.matriz.' + esc(ev) + '.' + esc(papel) + '" data-conv="check" data-change="cfg"' +
        ' aria-label="' + esc(rotulo + ' · ' + nome) + '"' + ((m[ev] || {})[papel] === true ? ' checked' : '') + '></td>').join('') + '</tr>').join('');
      const quem = '<div class="vl-cfg-tabela"><table class="vl-cfg-matriz vl-cfg-avisos"><thead><tr>' +
        ['Evento'].concat(PAPEIS.map((p) => p[1])).map((h) => '<th scope="col">' + esc(h) + '</th>').join('') +
        '</tr></thead><tbody>' + linhas + '</tbody></table></div>' +
        '<p class="ci-account-help vl-cfg-nota">Quem pediu recebe aviso a cada mudança de status. O triador recebe só o que precisa de ação.</p>';
      return C.block('Canais', canaisHtml) + C.block('Quem é avisado', quem);
    },
  };

  function aplicarNotificacoes(r, d) {
    if (!d.config.config) d.config.config = {};
    d.config.config.notificacoes = r;
  }

  C.acoes['teams-webhook'] = (ctx) => {
    if (ctx.evento && ctx.evento.preventDefault) ctx.evento.preventDefault();
    const campo = campoSegredo('cfgTeamsUrl');
    const url = campo ? campo.value.trim() : '';
    if (!url) { UI.toast('Cole a URL do webhook antes de salvar.', 'ph-warning-circle'); return undefined; }
    return C.escrever(C.pedir('patch', '/api/admin/config/notificacoes', { teamsWebhookUrl: url }), {
      aplicar: aplicarNotificacoes,
      toast: (r) => 'Webhook do Teams guardado · ' + ((r && r.teamsWebhookDica) || ''),
      icone: 'ph-check-circle',
    }).then((r) => {
      if (!r) return;
      const f = campoSegredo('cfgTeamsUrl');
      if (f) f.value = '';
      V.render();
    });
  };

  C.acoes['teams-remover'] = () => C.escrever(C.pedir('patch', '/api/admin/config/notificacoes', { teamsWebhookUrl: null }), {
    aplicar: aplicarNotificacoes,
    toast: 'Webhook do Teams removido',
    icone: 'ph-trash',
    render: true,
  });

  // The tracker's section is built apart; until then it says so.
  if (!C.secoes.cirrano) C.secoes.cirrano = { render: () => UI.vazio('Esta tela ainda não está disponível.') };
})();
