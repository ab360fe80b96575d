// A gallery of the kit's pieces, for screenshots in both themes.
(function () {
  'use strict';
  const UI = window.VelundaUI;
  const h = [];
  function sec(t, corpo) { h.push('<section class="gal-sec"><h2>' + UI.esc(t) + '</h2>' + corpo + '</section>'); }
  function item(a, b) { return '<span class="gal-item">' + a + (b ? '<span>' + UI.esc(b) + '</span>' : '') + '</span>'; }

  sec('Texto', '<div class="gal-textos"><span class="t1">Texto principal</span><span class="t2">Texto secundário</span>' +
    '<span class="t3">Texto discreto</span><span class="t4">Acento</span></div>' +
    '<div class="gal-linha"><span class="vl-mono">PED-1042 · IBM Plex Mono</span><span>Onest: ação, atenção, Ç É Ã õ — “aspas” → ▲</span></div>');

  sec('Estados', '<div class="gal-linha">' + Object.keys(UI.STATUS).map(function (k) {
    return item(UI.statusDot(k), UI.STATUS[k].l);
  }).join('') + '</div>');

  sec('Prioridade, pessoas, rótulos', '<div class="gal-linha">' +
    ['P1', 'P2', 'P3', 'P4', null].map(function (n) { return item(UI.bars(n), n || 'sem'); }).join('') +
    item(UI.avatar({ nome: 'Ana Lima', cor: '#3f7fd8' })) + item(UI.avatar({ nome: 'bruno souza', cor: '#b0558f' }, 28)) +
    item(UI.avatar(null)) + item(UI.camDot('#4fbf86'), 'Infra') + item(UI.camDot('var(--accent)'), 'Acesso') +
    UI.label('Financeiro', '#e39a4f') + UI.label('RH', '#9b8cff') + UI.label('Padrão') + '</div>');

  sec('Marcas', '<div class="gal-linha">' + UI.pill('Neutro') + UI.pill('Aviso', 'warning', 'ph-warning') +
    UI.pill('Feito', 'success', 'ph-check') + UI.pill('Info', 'info', 'ph-info') + UI.pill('Erro', 'danger', 'ph-x') +
    UI.slaPill({ consumo: 0.42 }) + UI.slaPill({ consumo: 0.8 }) + UI.slaPill({ estourado: true, consumo: 1.3 }) +
    UI.slaPill({ consumo: 0.3, texto: 'vence em 3,5 h' }) +
    UI.scoreBar('PED-7', { total: 41.6, prioridade: 20, prazo: 12, idade: 6, bonus: 5, ajuste: -1.4 }, 60) + '</div>');

  const linhas = [
    ['PED-1042', 'Acesso ao sistema financeiro', 'atendimento', 'P1', { nome: 'Ana Lima', cor: '#3f7fd8' }, { consumo: 0.81 }],
    ['PED-1039', 'Troca de notebook da recepção', 'fila', 'P3', null, { consumo: 0.2 }],
    ['PED-1031', 'Reembolso de viagem <urgente>', 'aguardando', 'P2', { nome: 'Caio Reis', cor: '#2f9e6e' }, { estourado: true }],
    ['PED-1020', 'Nova conta de e-mail', 'resolvido', 'P4', { nome: 'Duda', cor: '#b0558f' }, null]
  ].map(function (r) {
    return '<div class="gal-row">' + UI.statusIcon(r[2]) + '<span class="gal-code">' + UI.esc(r[0]) + '</span>' +
      '<span class="gal-tit">' + UI.esc(r[1]) + '</span>' + UI.slaPill(r[5]) + UI.bars(r[3]) + UI.avatar(r[4]) + '</div>';
  }).join('');
  sec('Lista', UI.toolbar([{ id: 'abertos', l: 'Abertos' }, { id: 'todos', l: 'Todos' }, { id: 'meus', l: 'Meus' }], 'abertos', 4,
    '<span class="vl-spacer"></span><button type="button" class="ci-btn ci-btn-sm"><i class="ph ph-funnel"></i>Filtros</button>') +
    UI.groupHead('Em atendimento', 4, UI.STATUS.atendimento.color, UI.pill('2 vencendo', 'warning')) + UI.groupCard(linhas) +
    UI.groupCard('', 'Nenhum pedido no setor.'));

  sec('Números', UI.esqKpis(0).replace('</div>', '') +
    UI.kpi('ph-tray', 'Abertos', UI.num(1234.56), 'no espaço') + UI.kpi('ph-clock', 'Tempo médio', UI.horasUteis(6.4), 'últimos 30 dias') +
    UI.kpi('ph-check-circle', 'No prazo', UI.pct(92.4), 'resolvidos') + UI.kpi('ph-hourglass', 'Mais antigo', UI.idade(660), 'em triagem') + '</div>');

  sec('Botões e menu', '<div class="gal-linha"><button type="button" class="ci-btn ci-btn-primary"><i class="ph ph-check"></i>Primário</button>' +
    '<button type="button" class="ci-btn">Secundário</button><button type="button" class="ci-btn ci-btn-ghost">Fantasma</button>' +
    '<button type="button" class="ci-btn ci-btn-danger">Excluir</button><button type="button" class="ci-btn ci-btn-primary" disabled>Desligado</button>' +
    '<button type="button" class="ci-icon-btn" aria-label="Tema"><i class="ph ph-moon"></i></button>' +
    '<input class="ci-input" style="width:220px" placeholder="Campo de texto"></div>' +
    '<div class="gal-menu" role="menu"><button type="button" class="vl-menu-item"><i class="ph ph-user-circle"></i>Perfil</button>' +
    window.VelundaEspaco.itemMenu() + '<div class="vl-menu-sep"></div><button type="button" class="vl-menu-item"><i class="ph ph-sign-out"></i>Sair</button></div>' +
    '<div class="vl-aviso-info"><i class="ph ph-info"></i><span>Um aviso de informação dentro da página.</span></div>');

  sec('Esqueleto e vazio', '<div class="gal-grade">' + UI.esqCartao() + UI.groupCard(UI.esqLinhas(4)) + '</div>' + UI.esqKpis(3) + UI.vazio());

  sec('Erros', '<div class="gal-grade"><div class="vl-cartao">' + UI.erroTela({ status: 404, message: 'Não encontramos o que você procurou.' }) +
    '</div><div class="vl-cartao">' + UI.erroTela({ status: 500 }) + '</div></div>');

  document.getElementById('galeria').innerHTML = h.join('');
})();
