// "Modelo de decisão", "Notificações" and "Cirrano": which model classifies,
// what it is asked and from which probability it acts; the channels and who
// hears of what; the space's connection to the tracker (key, project,
// webhook, outbox, reconciliation, links). Secrets typed here only go in,
// each through its own small form and write: the page keeps the service's
// answer (stored or not, and the hint), never the value.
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

  // A settings section's write answers with the whole section: it replaces the one on screen.
  function aplicarSecao(chave) {
    return (r, d) => {
      if (!d.config.config) d.config.config = {};
      d.config.config[chave] = r;
    };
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

  // A secret form's submit: the field's text, trimmed; empty says so and gives null.
  function lerSegredo(ctx, id, aviso) {
    if (ctx.evento && ctx.evento.preventDefault) ctx.evento.preventDefault();
    const campo = campoSegredo(id);
    const v = campo ? campo.value.trim() : '';
    C.errosForm(ctx.el, v ? [] : [[id, aviso]]);
    return v || null;
  }

  C.acoes['ia-chave'] = (ctx) => {
    const chave = lerSegredo(ctx, 'cfgIaChave', 'Cole a chave nova antes de salvar.');
    if (!chave) return undefined;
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

  const aplicarNotificacoes = aplicarSecao('notificacoes');

  C.acoes['teams-webhook'] = (ctx) => {
    const url = lerSegredo(ctx, 'cfgTeamsUrl', 'Cole a URL do webhook antes de salvar.');
    if (!url) return undefined;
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

  // ------------------------------------------------------------ Cirrano

  // Cirrano writes its webhook secrets with this prefix.
  const PREFIXO_SEGREDO = 'whsec_';
  const LARGURA_CAMPO = 'width:340px;max-width:100%';
  const TIPOS_OUTBOX = { criar_task: 'criar task', atualizar_task: 'atualizar task', mover_task: 'mover task', ordenar: 'ordenar', comentar: 'comentar' };
  // Pill text, tone, and the actions an entry in that status offers.
  const STATUS_OUTBOX = {
    pendente: ['pendente', 'warning', ['reenviar', 'descartar']],
    enviando: ['enviando', '', []],
    enviado: ['enviado', 'success', []],
    revisao_manual: ['revisão manual', 'warning', ['reenviar', 'descartar']],
    descartado: ['descartado', '', ['reenviar']],
  };
  const STATUS_SYNC = {
    ok: ['em dia', 'success'], pendente: ['envio pendente', 'warning'], conflito: ['conflito', 'warning'],
    perdido: ['task apagada', 'warning'], sem_tempo_real: ['sem tempo real', ''],
  };
  const FILTROS = [['todos', 'Todos'], ['pendente', 'Pendentes'], ['conflito', 'Conflito'], ['perdido', 'Perdidos'], ['sem_tempo_real', 'Sem tempo real']];
  const INTERVALOS = [[5, '5 min'], [10, '10 min'], [30, '30 min'], [60, '1 h']];
  const EVENTOS_WEBHOOK = [['created', 'task.created'], ['updated', 'task.updated'], ['deleted', 'task.deleted'], ['comment', 'comment.created']];
  const VINCULOS_NA_TELA = 20;

  function tem(o, k) { return !!o && Object.prototype.hasOwnProperty.call(o, k); }
  function obj(v) { return v && typeof v === 'object' && !Array.isArray(v) ? v : {}; }
  function qtd(v) { const n = Number(v); return isFinite(n) ? n : 0; }
  function contagem(n, um, varios) { return n + ' ' + (n === 1 ? um : varios); }

  // The live status, or, when it could not be read, the key and webhook the bundle carries.
  function statusDe(data) {
    const x = obj(data && data.extra);
    if (x.status && typeof x.status === 'object') return { vivo: true, st: x.status };
    const i = obj(data && data.config && data.config.integracao);
    return { vivo: false, st: { chave: obj(i.chave), webhook: obj(i.webhook) } };
  }

  // The two lines of "Estado agora", from the live status (null: not read).
  function estadoAgora(st, agora) {
    if (!st || typeof st !== 'object') return ['estado indisponível agora', ''];
    const o = obj(st.outbox);
    const partes = [];
    if (qtd(o.pendentes)) partes.push(contagem(qtd(o.pendentes), 'pendente', 'pendentes'));
    if (qtd(o.enviando)) partes.push(qtd(o.enviando) + ' enviando');
    if (qtd(o.revisaoManual)) partes.push(qtd(o.revisaoManual) + ' em revisão manual');
    const inbox = qtd(obj(st.inbox).naoProcessados);
    const l1 = (partes.length ? 'outbox: ' + partes.join(' · ') : 'outbox vazia') + ' · inbox ' + contagem(inbox, 'pendente', 'pendentes');
    const r = obj(st.reconciliacao);
    const quando = r.ultimaEm ? UI.haQuanto(r.ultimaEm, agora) : '';
    const l2 = (quando ? 'última reconciliação ' + quando : 'reconciliação ainda não rodou') + ' · ' +
      contagem(qtd(obj(st.vinculos).sem_tempo_real), 'vínculo sem tempo real', 'vínculos sem tempo real');
    return [l1, l2];
  }

  // A task's address in Cirrano, when the host reports Cirrano's base address.
  function linkCirrano(code, app) {
    const P = window.VelundaPedido;
    if (code == null || code === '' || !P) return null;
    return P.linkTask({ vinculo: { code: String(code) } }, app === undefined ? V.state.app : app) || null;
  }

  // The state beside the workspace. A missing or expired key names the state
  // even when it is also why the integration paused, so each state can show.
  function estadoConexao(st) {
    const k = obj(st.chave);
    const pausado = !!obj(st.reconciliacao).pausadoMotivo;
    if (!k.configurada) return 'sem chave';
    if (k.vencida) return 'chave vencida';
    if (pausado) return 'pausado';
    return 'conectado';
  }

  function aviso(icone, html) {
    return '<div class="vl-aviso vl-aviso-atencao vl-cir-aviso" role="note"><i class="ph ' + esc(icone) + '" aria-hidden="true"></i><p>' + html + '</p></div>';
  }

  function pilha(cima, baixo) {
    return '<div class="vl-cir-pilha"><span class="vl-cfg-mono">' + esc(cima) + '</span>' +
      (baixo ? '<span class="vl-cfg-quieto">' + esc(baixo) + '</span>' : '') + '</div>';
  }

  function botoes(html) { return '<div class="vl-cir-botoes">' + html + '</div>'; }

  function botaoForm(rotulo, id) {
    const aberto = C.ui.form === id;
    return C.btn(rotulo, 'data-act="abrir-form" data-id="' + esc(id) + '" aria-expanded="' + (aberto ? 'true' : 'false') + '"', 'ph-arrows-clockwise');
  }

  function dataLocal(dias) {
    const d = new Date();
    d.setDate(d.getDate() + dias);
    const dois = (n) => String(n).padStart(2, '0');
    return d.getFullYear() + '-' + dois(d.getMonth() + 1) + '-' + dois(d.getDate());
  }

  function formChave() {
    return '<form class="vl-cfg-convite" data-submit="cirrano-chave" novalidate>' +
      '<div class="vl-cfg-convite-campos">' +
      '<label class="vl-cfg-rotulo"><span>Chave nova</span><input id="cfgCirranoChave" class="ci-settings-input" type="password" autocomplete="off"' +
      ' placeholder="workspace.segredo"></label>' +
      '<label class="vl-cfg-rotulo"><span>Vence em</span><input id="cfgCirranoVence" class="ci-settings-input" type="date" value="' + esc(dataLocal(365)) + '"></label></div>' +
      '<p class="ci-account-help">Crie no Cirrano com o usuário de integração (escopo write). A nova vale na hora; a antiga deixa de ser usada aqui.</p>' +
      '<div class="vl-cfg-convite-botoes">' +
      '<button type="submit" class="ci-inbox-button is-primary"><i class="ph ph-check" aria-hidden="true"></i><span>Salvar chave</span></button>' +
      C.btn('Cancelar', 'data-act="fechar-form"') + '</div></form>';
  }

  function formSegredoWebhook() {
    return '<form class="vl-cfg-convite" data-submit="webhook-segredo" novalidate>' +
      '<div class="vl-cfg-convite-campos">' +
      '<label class="vl-cfg-rotulo"><span>Segredo novo</span><input id="cfgWebhookSegredo" class="ci-settings-input" type="password" autocomplete="off"' +
      ' placeholder="' + esc(PREFIXO_SEGREDO + '…') + '"></label></div>' +
      '<p class="ci-account-help">Ponha o mesmo segredo no webhook do Cirrano. O anterior continua valendo por 24 h.</p>' +
      '<div class="vl-cfg-convite-botoes">' +
      '<button type="submit" class="ci-inbox-button is-primary"><i class="ph ph-check" aria-hidden="true"></i><span>Salvar segredo</span></button>' +
      C.btn('Cancelar', 'data-act="fechar-form"') + '</div></form>';
  }

  function opcoesProjeto(cfg, projetos) {
    const lista = (Array.isArray(projetos) ? projetos : []).filter((p) => p && p.id != null)
      .map((p) => [String(p.id), (p.data && p.data.name) || String(p.id)]);
    const atual = cfg.projetoId == null ? '' : String(cfg.projetoId);
    if (atual && !lista.some((o) => o[0] === atual)) lista.unshift([atual, cfg.projetoNome || atual]);
    return lista.length ? lista : [['', 'Nenhum']];
  }

  function blocoConexao(data, st, cfg) {
    const e = obj(data.config.espaco);
    const k = obj(st.chave);
    const r = obj(st.reconciliacao);
    const estado = estadoConexao(st);
    let h = '';
    if (r.pausadoMotivo) {
      h += aviso('ph-warning', '<b>Integração pausada:</b> ' + esc(r.pausadoMotivo) + '. Nada se perde: os envios esperam na outbox.');
    }
    h += C.row('Workspace', '', C.input('espaco.cirranoWorkspaceId', e.cirranoWorkspaceId,
      { conv: 'nulo', aoSair: true, aria: 'Workspace do Cirrano', style: LARGURA_CAMPO }) +
      '<span class="vl-cir-estado" data-estado="' + esc(estado.replace(' ', '-')) + '"><span class="vl-cir-ponto" aria-hidden="true"></span>' + esc(estado) + '</span>');
    h += C.row('Chave da API v1', 'Escopo write, criada pelo usuário de integração com MFA. Fica só no backend, cifrada.',
      C.input(null, k.configurada ? k.dica : '', { readonly: true, ph: 'Nenhuma chave guardada', aria: 'Chave da API v1 (só o final)', style: LARGURA_CAMPO }) +
      botaoForm(k.configurada ? 'Trocar' : 'Informar', 'cirrano-chave'));
    if (C.ui.form === 'cirrano-chave') h += formChave();
    let vence;
    if (!k.expiraEm) vence = pilha('—', 'sem vencimento informado');
    else if (k.vencida) vence = pilha(C.dataBr(k.expiraEm), 'vencida');
    else vence = pilha(C.dataBr(k.expiraEm), k.diasParaVencer == null ? '' : contagem(qtd(k.diasParaVencer), 'dia', 'dias'));
    h += C.row('Vence em', 'Alerta 30 dias antes. Chave vencida pausa a outbox sem perder nada.', vence);
    if (k.alerta) {
      h += k.vencida
        ? aviso('ph-warning', '<b>A chave venceu.</b> A outbox está pausada até a troca.')
        : aviso('ph-warning', '<b>A chave vence em ' + esc(contagem(qtd(k.diasParaVencer), 'dia', 'dias')) + '.</b> Troque antes para a outbox não pausar.');
    }
    h += C.row('Usuário de integração', 'Conta própria, admin ou membro dos projetos de pedidos. Usuários do tipo agente não podem ter chave.',
      C.input('cfg.cirrano.usuarioIntegracaoNome', cfg.usuarioIntegracaoNome, { conv: 'obrig', aria: 'Usuário de integração' }));
    const atual = cfg.projetoId == null ? '' : String(cfg.projetoId);
    const ops = opcoesProjeto(cfg, obj(data.extra).projetos).map(([v, l]) =>
      '<option value="' + esc(v) + '"' + (v === atual ? ' selected' : '') + '>' + esc(l) + '</option>').join('');
    h += C.row('Projeto dos pedidos', 'Privado: task sem projeto não gera webhook.',
      '<span class="ci-select ci-settings-select"><select class="ci-select-trigger" aria-label="Projeto dos pedidos" data-change="cirrano-projeto">' +
      ops + '</select><i class="ph ph-caret-down" aria-hidden="true"></i></span>');
    h += botoes(C.btn('Testar conexão', 'data-act="cirrano-testar"', 'ph-plugs-connected'));
    return C.block('Conexão', h);
  }

  function blocoWebhooks(st, cfg, agora) {
    const w = obj(st.webhook);
    const r = obj(st.reconciliacao);
    const ev = obj(cfg.eventos);
    let h = C.row('URL de recebimento', 'Confere a assinatura HMAC (t=…,v1=…), tolerância 300 s, descarta id repetido e responde 204 na hora.' +
      (w.urlDoEspaco ? ' Só deste espaço: <code class="vl-cfg-dica">' + esc(w.urlDoEspaco) + '</code>.' : ''),
    C.input(null, w.url || '', { readonly: true, cls: 'is-wide', aria: 'URL de recebimento' }), true);
    h += '<div class="ci-settings-checks vl-cir-eventos">' + EVENTOS_WEBHOOK.map(([k, nome]) =>
      '<label class="ci-settings-check"><input type="checkbox" data-cfg="cfg.cirrano.eventos.' + esc(k) + '" data-conv="check" data-change="cfg"' +
      (ev[k] !== false ? ' checked' : '') + '><span class="vl-cfg-mono">' + esc(nome) + '</span></label>').join('') + '</div>';
    const validoAte = w.anterior && w.anterior.validoAte ? new Date(w.anterior.validoAte) : null;
    const anteriorVale = validoAte && !isNaN(validoAte.getTime()) && validoAte.getTime() > (agora ? new Date(agora).getTime() : Date.now());
    h += C.row('Segredo ' + esc(PREFIXO_SEGREDO) + '…', 'Gira com 24 h de sobreposição.' +
      (anteriorVale ? ' O anterior vale até ' + esc(C.dataBr(w.anterior.validoAte) + ' ' + UI.hora(w.anterior.validoAte)) + '.' : ''),
    (w.configurado ? '<code class="vl-cfg-dica">' + esc(w.dica || '') + '</code>' : '<span class="vl-cfg-quieto">não configurado</span>') +
      botaoForm('Girar segredo', 'webhook-segredo'));
    if (C.ui.form === 'webhook-segredo') h += formSegredoWebhook();
    if (r.ultimoErro) {
      const quando = r.ultimoErroEm ? UI.haQuanto(r.ultimoErroEm, agora) : '';
      h += aviso('ph-warning', esc(r.ultimoErro + (quando ? ' · ' + quando : '')));
    }
    h += botoes(C.btn('Testar webhook', 'data-act="cirrano-webhook-testar"', 'ph-broadcast'));
    return C.block('Webhooks', h);
  }

  function blocoReconciliacao(st, vivo, cfg, agora) {
    const linhas = estadoAgora(vivo ? st : null, agora);
    const horas = cfg.revisaoManualAposHoras == null ? 24 : cfg.revisaoManualAposHoras;
    const h =
      C.row('Reconciliar a cada', 'Lista as tasks pela v1 (100 por página) e corrige o que divergiu. Cobre exclusões e tasks fora do projeto.',
        C.select('cfg.cirrano.reconciliacaoMin', cfg.reconciliacaoMin, INTERVALOS, 'is-compact', { conv: 'int', aria: 'Reconciliar a cada' })) +
      C.row('Novas tentativas da outbox', 'Mesma Idempotency-Key; janela do Cirrano é 24 h.',
        pilha('1 min → 12 h', 'depois de ' + horas + ' h vai para revisão manual')) +
      C.row('Estado agora', '', '<div class="vl-cir-pilha vl-cir-estado-agora"><span>' + esc(linhas[0]) + '</span>' +
        '<span class="vl-cfg-quieto">' + esc(linhas[1]) + '</span></div>') +
      botoes(C.btn('Reconciliar agora', 'data-act="cirrano-reconciliar"', 'ph-arrows-clockwise') +
        C.btn('Atualizar cache', 'data-act="cirrano-cache"', 'ph-database'));
    return C.block('Reconciliação e outbox', h);
  }

  function pedidoLink(numero) {
    return '<button type="button" class="vl-cir-pedido" data-open="' + esc(numero) + '">' + esc(numero) + '</button>';
  }

  function linhaOutbox(o, agora) {
    const id = o.id == null ? '' : String(o.id);
    const tipo = tem(TIPOS_OUTBOX, o.tipo) ? TIPOS_OUTBOX[o.tipo] : String(o.tipo == null ? '' : o.tipo);
    const s = tem(STATUS_OUTBOX, o.status) ? STATUS_OUTBOX[o.status] : [String(o.status == null ? '' : o.status), '', []];
    const n = qtd(o.tentativas);
    let linha = contagem(n, 'tentativa', 'tentativas');
    if (o.erro) linha += ' · ' + o.erro;
    if (o.enviadoEm) linha += ' · enviado ' + UI.haQuanto(o.enviadoEm, agora);
    const numero = o.pedido && o.pedido.numero ? String(o.pedido.numero) : '';
    const acoes = s[2].map((a) => a === 'reenviar'
      ? C.btn('Reenviar', 'data-act="outbox-reenviar" data-id="' + esc(id) + '" aria-label="' + esc('Reenviar ' + id) + '"', 'ph-arrow-clockwise')
      : C.btn('Descartar', 'data-act="outbox-descartar" data-id="' + esc(id) + '" aria-label="' + esc('Descartar ' + id) + '"', 'ph-trash')).join('');
    return '<li class="vl-cir-item" data-id="' + esc(id) + '"><div class="vl-cir-item-texto">' +
      '<div class="vl-cir-item-topo"><span class="vl-cfg-mono">#' + esc(o.seq == null ? '' : o.seq) + '</span>' + (numero ? pedidoLink(numero) : '') + '</div>' +
      '<div class="vl-cfg-quieto">' + esc(tipo + ' · ' + id) + '</div>' +
      '<div class="vl-cfg-quieto vl-cir-item-linha">' + esc(linha) + '</div></div>' +
      '<div class="vl-cir-item-acoes">' + UI.pill(s[0], s[1]) + acoes + '</div></li>';
  }

  function blocoOutbox(outbox, agora) {
    let h;
    if (!Array.isArray(outbox)) h = '<p class="vl-cir-nada">Outbox indisponível agora.</p>';
    else if (!outbox.length) h = '<p class="vl-cir-nada">Nada na outbox ainda.</p>';
    else h = '<ul class="vl-cir-lista" aria-label="Outbox">' + outbox.map((o) => linhaOutbox(obj(o), agora)).join('') + '</ul>';
    const n = Array.isArray(outbox) ? outbox.length : 0;
    h += '<div class="vl-cir-rodape">' + esc((n ? 'Últimos ' + n + ' envios · ' : '') + 'cada nova tentativa usa a mesma Idempotency-Key') + '</div>';
    return C.block('Outbox', h);
  }

  function linhaVinculo(l, app, agora) {
    const code = l.task && l.task.code ? String(l.task.code) : '';
    const p = obj(l.pedido);
    const s = tem(STATUS_SYNC, l.statusSync) ? STATUS_SYNC[l.statusSync] : [String(l.statusSync == null ? '' : l.statusSync), ''];
    let linha = l.ultimoSyncEm ? 'sincronizado ' + UI.haQuanto(l.ultimoSyncEm, agora) : 'ainda não sincronizado';
    if (l.papel && l.papel !== 'principal') linha += ' · ' + l.papel;
    const url = code ? linkCirrano(code, app) : null;
    const abrir = url ? '<button type="button" class="ci-icon-btn" data-link="' + esc(url) + '" aria-label="' + esc('Abrir ' + code + ' no Cirrano') + '"' +
      ' title="Abrir no Cirrano"><i class="ph ph-arrow-square-out" aria-hidden="true"></i></button>' : '';
    return '<li class="vl-cir-item"><div class="vl-cir-item-texto">' +
      '<div class="vl-cir-item-topo"><span class="vl-cfg-mono vl-cir-code">' + esc(code || '—') + '</span>' +
      (p.numero ? pedidoLink(String(p.numero)) : '') + (p.titulo ? '<span class="vl-cfg-quieto vl-cir-titulo">' + esc(p.titulo) + '</span>' : '') + '</div>' +
      '<div class="vl-cfg-quieto vl-cir-item-linha">' + esc(linha) + '</div></div>' +
      '<div class="vl-cir-item-acoes">' + UI.pill(s[0], s[1]) + abrir + '</div></li>';
  }

  function filtroAtual() {
    const f = C.ui.vinculos;
    return FILTROS.some((x) => x[0] === f) ? f : 'todos';
  }

  function blocoVinculos(vinculos, st, vivo, app, agora) {
    const f = filtroAtual();
    const cont = vivo ? obj(st.vinculos) : {};
    const seg = '<div class="ci-settings-segmented vl-cir-filtro" role="radiogroup" aria-label="Filtrar vínculos">' + FILTROS.map(([v, rotulo]) => {
      const k = v === 'todos' ? 'total' : v;
      const n = typeof cont[k] === 'number' ? ' · ' + cont[k] : '';
      return '<button type="button" role="radio" aria-checked="' + (v === f ? 'true' : 'false') + '" data-act="vinculos-filtro" data-v="' + esc(v) + '">' +
        esc(rotulo + n) + '</button>';
    }).join('') + '</div>';
    let h = seg;
    let rodape = '';
    if (!Array.isArray(vinculos)) {
      h += '<p class="vl-cir-nada">Vínculos indisponíveis agora.</p>';
    } else {
      const lista = vinculos.map(obj).filter((l) => f === 'todos' || l.statusSync === f);
      h += lista.length
        ? '<ul class="vl-cir-lista" aria-label="Vínculos">' + lista.slice(0, VINCULOS_NA_TELA).map((l) => linhaVinculo(l, app, agora)).join('') + '</ul>'
        : '<p class="vl-cir-nada">Nenhum vínculo aqui.</p>';
      if (lista.length > VINCULOS_NA_TELA) rodape = 'Mostrando ' + VINCULOS_NA_TELA + ' de ' + lista.length + ' · ';
    }
    h += '<div class="vl-cir-rodape">' + esc(rodape + 'um vínculo por pedido com task no Cirrano') + '</div>';
    return C.block('Vínculos', h);
  }

  const secaoCirrano = {
    render(data, state) {
      const e = obj(data && data.config && data.config.espaco);
      if (e.destino !== 'cirrano') {
        return C.block('Conexão', C.row('Fila interna', 'Este espaço usa a fila interna, sem Cirrano: pedidos não viram tasks e não há webhooks.', ''));
      }
      const { vivo, st } = statusDe(data);
      const cfg = secao(data, 'cirrano');
      const x = obj(data.extra);
      const app = state && state.app;
      return blocoConexao(data, st, cfg) + blocoWebhooks(st, cfg) + blocoReconciliacao(st, vivo, cfg) +
        blocoOutbox(x.outbox) + blocoVinculos(x.vinculos, st, vivo, app);
    },
    // Four reads at once, each failure read as null; nothing for the internal queue.
    extra(bundle) {
      const destino = bundle && bundle.espaco && bundle.espaco.destino;
      if (destino !== 'cirrano') return Promise.resolve({});
      const ler = (caminho, query, lista) => Promise.resolve()
        .then(() => Api.get(caminho, query))
        .then((r) => (lista ? (Array.isArray(r) ? r : null) : (r && typeof r === 'object' ? r : null)), () => null);
      return Promise.all([
        ler('/api/admin/cirrano/status', undefined, false),
        ler('/api/admin/cirrano/outbox', { limite: 20 }, true),
        ler('/api/admin/cirrano/vinculos', { limite: 100 }, true),
        ler('/api/admin/cirrano/cache', { model: 'project' }, true),
      ]).then(([status, outbox, vinculos, projetos]) => ({ status, outbox, vinculos, projetos }));
    },
    estadoAgora,
    linkCirrano,
  };
  C.secoes.cirrano = secaoCirrano;
  C.estadoAgora = estadoAgora;
  C.linkCirrano = linkCirrano;

  function formularioFechado() {
    C.ui.form = null;
  }

  C.acoes['cirrano-chave'] = (ctx) => {
    const chave = lerSegredo(ctx, 'cfgCirranoChave', 'Cole a chave nova antes de salvar.');
    if (!chave) return undefined;
    const data = campoSegredo('cfgCirranoVence');
    const expiraEm = data ? data.value.trim() : '';
    if (!C.errosForm(ctx.el, expiraEm ? [] : [['cfgCirranoVence', 'Informe quando a chave vence.']])) return undefined;
    return C.escrever(C.pedir('put', '/api/admin/cirrano/chave', { chave, expiraEm }), {
      aplicar: () => {
        formularioFechado();
        const f = campoSegredo('cfgCirranoChave');
        if (f) f.value = '';
      },
      toast: (r) => 'Chave do Cirrano trocada · vence em ' + C.dataBr(r && r.expiraEm ? r.expiraEm : expiraEm),
      icone: 'ph-key',
      recarregar: true,
    });
  };

  C.acoes['webhook-segredo'] = (ctx) => {
    const segredo = lerSegredo(ctx, 'cfgWebhookSegredo', 'Cole o segredo novo antes de salvar.');
    if (!segredo) return undefined;
    return C.escrever(C.pedir('put', '/api/admin/cirrano/webhook-segredo', { segredo }), {
      aplicar: () => {
        formularioFechado();
        const f = campoSegredo('cfgWebhookSegredo');
        if (f) f.value = '';
      },
      toast: 'Segredo novo guardado · o anterior vale por 24 h',
      icone: 'ph-arrows-clockwise',
      recarregar: true,
    });
  };

  C.acoes['cirrano-projeto'] = (ctx) => {
    const id = ctx.el ? ctx.el.value : '';
    if (!id) return undefined;
    const projetos = obj(ctx.dados && ctx.dados.extra).projetos;
    const p = (Array.isArray(projetos) ? projetos : []).find((x) => x && String(x.id) === id);
    const projetoNome = (p && p.data && p.data.name) || id;
    return C.escrever(C.pedir('patch', '/api/admin/config/cirrano', { projetoId: id, projetoNome }), {
      aplicar: aplicarSecao('cirrano'),
      reverter: true,
    });
  };

  // A test or a reconciliation may wait on the tracker: the button says it is
  // busy, and a second press while it waits sends nothing.
  const emCurso = {};
  function ocupado(nome, ctx, fazer) {
    if (emCurso[nome]) return undefined;
    emCurso[nome] = true;
    const el = ctx && ctx.el;
    if (el) el.setAttribute('aria-busy', 'true');
    const fim = () => {
      emCurso[nome] = false;
      if (el) el.removeAttribute('aria-busy');
    };
    const p = fazer();
    p.then(fim, fim);
    return p;
  }

  C.acoes['cirrano-testar'] = (ctx) => ocupado('testar', ctx, () => C.escrever(C.pedir('post', '/api/admin/cirrano/testar', {}), {
    toast: (r) => {
      r = obj(r);
      if (!r.ok) return r.erro || 'O Cirrano não respondeu.';
      const times = Array.isArray(r.times) ? r.times.length : 0;
      return 'Conexão ok · ' + contagem(times, 'time', 'times') + ' · ' + r.ms + ' ms';
    },
    icone: 'ph-plugs-connected',
    recarregar: true,
  }));

  C.acoes['cirrano-webhook-testar'] = (ctx) => ocupado('webhook', ctx, () => C.escrever(C.pedir('post', '/api/admin/cirrano/webhook/testar', {}), {
    toast: (r) => {
      r = obj(r);
      return r.assinaturaValida
        ? 'Evento de teste assinado · assinatura válida · ' + r.status + ' em ' + r.ms + ' ms'
        : (r.motivo || 'Assinatura recusada') + ' · ' + r.status;
    },
    icone: 'ph-broadcast',
  }));

  C.acoes['cirrano-reconciliar'] = (ctx) => ocupado('reconciliar', ctx, () => C.escrever(C.pedir('post', '/api/admin/cirrano/reconciliar', {}), {
    toast: 'Reconciliação pedida · o worker confere as tasks agora',
    icone: 'ph-arrows-clockwise',
  }));

  // Resending and discarding change what the tracker receives: each asks first.
  function acaoOutbox(reenviar) {
    return (ctx) => {
      const id = ctx.id;
      if (!id) return undefined;
      const caminho = '/api/admin/cirrano/outbox/' + encodeURIComponent(id) + (reenviar ? '/reenviar' : '/descartar');
      UI.dialogo(Object.assign(reenviar ? {
        icon: 'ph-arrow-clockwise',
        title: 'Reenviar ' + id + '?',
        body: 'Volta à fila de envio com a mesma Idempotency-Key: o Cirrano aplica a mudança uma vez só.',
        confirm: 'Reenviar',
      } : {
        danger: true,
        icon: 'ph-trash',
        title: 'Descartar ' + id + '?',
        body: 'A mudança não vai mais ao Cirrano. Dá para reenviar depois.',
        confirm: 'Descartar',
      }, {
        onOk: () => {
          C.escrever(C.pedir('post', caminho, {}), {
            toast: id + (reenviar ? ' de volta à fila de envio' : ' descartado · dá para reenviar depois'),
            icone: reenviar ? 'ph-arrow-clockwise' : 'ph-trash',
            recarregar: true,
          });
        },
      }));
      return undefined;
    };
  }

  C.acoes['outbox-reenviar'] = acaoOutbox(true);
  C.acoes['outbox-descartar'] = acaoOutbox(false);

  C.acoes['vinculos-filtro'] = (ctx) => {
    const v = ctx.el && ctx.el.getAttribute('data-v');
    if (!FILTROS.some((x) => x[0] === v)) return undefined;
    C.ui.vinculos = v;
    // The keyboard stays on the chosen filter after the redraw.
    C.ui.focar = '.vl-cir-filtro button[data-v="' + v + '"]';
    V.render();
    return undefined;
  };
})();
