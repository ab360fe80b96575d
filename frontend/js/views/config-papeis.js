// "Papéis": people and their role in the current space, invitations,
// deactivation, and the fixed table of what each role may do.
(function () {
  'use strict';

  const C = window.VelundaConfig;
  const UI = window.VelundaUI;
  const esc = UI.esc;

  const PAPEIS_PADRAO = [
    { valor: 'solicitante', rotulo: 'Solicitante' },
    { valor: 'gestor', rotulo: 'Gestor do setor' },
    { valor: 'triador', rotulo: 'Triador' },
    { valor: 'atendente', rotulo: 'Atendente' },
    { valor: 'admin', rotulo: 'Admin do espaço' },
  ];

  // Ação, Solicitante, Gestor, Triador, Admin.
  const MATRIZ = [
    ['Abrir e acompanhar os próprios', 1, 1, 1, 1],
    ['Aprovar e ver o setor', 0, 1, 0, 1],
    ['Aceitar, redirecionar, mesclar, recusar', 0, 0, 1, 1],
    ['Ajustar prioridade de entrada', 0, 0, 1, 1],
    ['Catálogo, caminhos, regras, SLA, IA', 0, 0, 0, 1],
    ['Chave e webhooks do Cirrano', 0, 0, 0, 1],
  ];

  function papeis(config) {
    const p = config && config.opcoes && config.opcoes.papeis;
    return Array.isArray(p) && p.length ? p : PAPEIS_PADRAO;
  }

  function ativa(p) { return p.ativo !== false; }

  function dominio(state) {
    const email = state && state.me && state.me.pessoa && state.me.pessoa.email;
    const i = typeof email === 'string' ? email.indexOf('@') : -1;
    return i > 0 ? email.slice(i + 1) : 'empresa.com.br';
  }

  function linha(p, opcoes, euId) {
    const nome = String(p.nome || '');
    const setor = p.setor && p.setor.nome ? p.setor.nome : 'Sem setor';
    // white initials need the kit's readable shade of the person's colour
    const av = '<span class="vl-cfg-avatar" style="background:' + esc(UI.fundoIniciais(p.cor, '#5f5f5f')) + '" aria-hidden="true">' + esc(p.iniciais || '') + '</span>';
    const info = '<div class="vl-cfg-pessoa-info"><div class="vl-cfg-pessoa-nome">' + esc(nome) +
      ' <span class="vl-cfg-pessoa-setor">' + esc(setor) + (ativa(p) ? '' : ' · desativada') + '</span></div>' +
      '<div class="vl-cfg-pessoa-email">' + esc(p.email || '') + '</div></div>';
    let acoes;
    if (ativa(p)) {
      const eu = String(p.id) === String(euId);
      acoes = C.select('pessoa.' + p.id + '.papel', p.papel, opcoes.map((o) => [o.valor, o.rotulo]), 'is-compact',
        { aria: 'Papel de ' + nome }) +
        '<button type="button" class="ci-icon-btn vl-cfg-desativar" data-act="pessoa-desativar" data-id="' + esc(String(p.id)) + '"' +
        ' aria-label="' + esc('Desativar ' + nome) + '" title="' + (eu ? 'Você não pode desativar a si mesmo' : 'Desativar') + '"' +
        (eu ? ' disabled' : '') + '><i class="ph ph-x" aria-hidden="true"></i></button>';
    } else {
      acoes = C.btn('Reativar', 'data-act="pessoa-reativar" data-id="' + esc(String(p.id)) + '"', 'ph-arrow-counter-clockwise');
    }
    return '<li class="vl-cfg-pessoa"' + (ativa(p) ? '' : ' data-inactive="true"') + '>' + av + info +
      '<div class="vl-cfg-pessoa-acoes">' + acoes + '</div></li>';
  }

  function formConvite(config, state) {
    const setores = Array.isArray(config.setores) ? config.setores : [];
    const ops = papeis(config);
    return '<form class="vl-cfg-convite" data-submit="convidar" novalidate>' +
      '<div class="vl-cfg-convite-campos">' +
      '<label class="vl-cfg-rotulo"><span>E-mail</span><input id="cfgConviteEmail" class="ci-settings-input" type="email" autocomplete="off"' +
      ' placeholder="' + esc('nome.sobrenome@' + dominio(state)) + '"></label>' +
      '<label class="vl-cfg-rotulo"><span>Nome</span><input id="cfgConviteNome" class="ci-settings-input" type="text" autocomplete="off"' +
      ' placeholder="Nome e sobrenome"></label>' +
      '<label class="vl-cfg-rotulo"><span>Setor</span><span class="ci-select ci-settings-select"><select id="cfgConviteSetor" class="ci-select-trigger">' +
      '<option value="">Sem setor</option>' + setores.map((s) => '<option value="' + esc(String(s.id)) + '">' + esc(s.nome) + '</option>').join('') +
      '</select><i class="ph ph-caret-down" aria-hidden="true"></i></span></label>' +
      '<label class="vl-cfg-rotulo"><span>Papel</span><span class="ci-select ci-settings-select"><select id="cfgConvitePapel" class="ci-select-trigger">' +
      ops.map((o) => '<option value="' + esc(o.valor) + '"' + (o.valor === 'solicitante' ? ' selected' : '') + '>' + esc(o.rotulo) + '</option>').join('') +
      '</select><i class="ph ph-caret-down" aria-hidden="true"></i></span></label></div>' +
      '<p class="ci-account-help">Entra com código por e-mail, no mesmo padrão do Cirrano. Atendentes são ligados ao usuário do Cirrano pelo e-mail.</p>' +
      '<div class="vl-cfg-convite-botoes">' +
      '<button type="submit" class="ci-inbox-button is-primary"><i class="ph ph-envelope" aria-hidden="true"></i><span>Enviar convite</span></button>' +
      C.btn('Cancelar', 'data-act="fechar-form"') + '</div></form>';
  }

  C.secoes.papeis = {
    render(data, state) {
      const c = (data && data.config) || {};
      const pessoas = Array.isArray(c.pessoas) ? c.pessoas : [];
      const ordem = pessoas.filter(ativa).concat(pessoas.filter((p) => !ativa(p)));
      const euId = state && state.me && state.me.pessoa ? state.me.pessoa.id : null;
      const ops = papeis(c);
      const n = pessoas.filter(ativa).length;
      const aberto = C.ui.form === 'convite';
      const lista = '<ul class="vl-cfg-pessoas">' + ordem.map((p) => linha(p, ops, euId)).join('') + '</ul>' +
        '<div class="vl-cfg-pessoas-rodape"><span>' + n + (n === 1 ? ' pessoa' : ' pessoas') +
        ' · atendentes são ligados ao usuário do Cirrano pelo e-mail</span>' +
        C.btn('Convidar', 'data-act="abrir-form" data-id="convite" aria-expanded="' + (aberto ? 'true' : 'false') + '"', 'ph-plus') +
        '</div>' + (aberto ? formConvite(c, state) : '');
      const cab = ['Ação', 'Solicitante', 'Gestor', 'Triador', 'Admin'];
      const matriz = '<table class="vl-cfg-matriz"><thead><tr>' + cab.map((h) => '<th scope="col">' + esc(h) + '</th>').join('') +
        '</tr></thead><tbody>' + MATRIZ.map((l) => '<tr><th scope="row">' + esc(l[0]) + '</th>' + l.slice(1).map((s) =>
          '<td>' + (s ? '<i class="ph ph-check vl-cfg-sim" role="img" aria-label="Sim"></i>' : '<span class="vl-cfg-nao" role="img" aria-label="Não">–</span>') + '</td>'
        ).join('') + '</tr>').join('') + '</tbody></table>';
      return C.block('Pessoas e papéis', lista) + C.block('O que cada papel pode', matriz);
    },
  };

  function pessoaDe(ctx) {
    const c = ctx.dados && ctx.dados.config;
    return c ? C.porId(c.pessoas, ctx.id) : null;
  }

  C.acoes['pessoa-desativar'] = (ctx) => {
    const p = pessoaDe(ctx);
    if (!p) return undefined;
    UI.dialogo({
      danger: true,
      icon: 'ph-user-minus',
      title: 'Desativar ' + p.nome + '?',
      body: 'Sai de todas as sessões e não entra mais na Velunda, em nenhum espaço. Os pedidos continuam como estão.',
      confirm: 'Desativar',
      onOk: () => {
        C.escrever(C.pedir('patch', '/api/admin/pessoas/' + encodeURIComponent(p.id), { ativo: false }),
          { toast: p.nome + ' desativada', icone: 'ph-user-minus', recarregar: true });
      },
    });
    return undefined;
  };

  C.acoes['pessoa-reativar'] = (ctx) => {
    const p = pessoaDe(ctx);
    if (!p) return undefined;
    return C.escrever(C.pedir('patch', '/api/admin/pessoas/' + encodeURIComponent(p.id), { ativo: true }),
      { toast: p.nome + ' pode entrar de novo', icone: 'ph-user-check', recarregar: true });
  };

  C.acoes.convidar = (ctx) => {
    if (ctx.evento && ctx.evento.preventDefault) ctx.evento.preventDefault();
    const valor = (id) => { const el = document.getElementById(id); return el ? el.value : ''; };
    const email = valor('cfgConviteEmail').trim();
    const nome = valor('cfgConviteNome').trim();
    const arroba = email.indexOf('@');
    const erros = [];
    if (!email || arroba <= 0) erros.push(['cfgConviteEmail', 'Informe o e-mail de quem vai entrar.']);
    if (!nome) erros.push(['cfgConviteNome', 'Informe o nome de quem vai entrar.']);
    if (!C.errosForm(ctx.el, erros)) return undefined;
    const corpo = { email, nome, papel: valor('cfgConvitePapel') || 'solicitante' };
    const setor = valor('cfgConviteSetor');
    if (setor) corpo.setorId = setor;
    return C.escrever(C.pedir('post', '/api/admin/convites', corpo), {
      aplicar: () => { C.ui.form = null; },
      toast: (r) => (r && r.convite && r.convite.enviado === false
        ? nome + ' foi criada, mas o e-mail do convite não saiu. Tente reenviar mais tarde.'
        : 'Convite enviado para ' + email),
      icone: 'ph-envelope',
      recarregar: true,
    });
  };
})();
