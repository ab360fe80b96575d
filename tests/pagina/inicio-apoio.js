'use strict';
// Fixtures of the home and dashboard page tests: a home record for each face
// and a dashboard reading, as the request service sends them.

const pessoa = (id, nome, setor) => ({ id, nome, iniciais: nome.split(' ').map((x) => x[0]).join(''), cor: '#1d4ed8', setor });

function painel(patch) {
  return Object.assign({
    periodo: { chave: 'mes', rotulo: 'no mês' },
    kpis: {
      abertosNoPeriodo: 42, abertosNoMes: 42, abertosNaSemana: 9, metaSla: 90, slaCumpridoPct: 87, deltaSlaPts: -3,
      primeiraRespostaMedianaMin: 38, solucaoMedianaHorasUteis: 5.8, semDonoMaisDeUmDiaUtil: 2,
    },
    semana: [
      { dia: 'seg', abertos: 3, hoje: false }, { dia: 'ter', abertos: 6, hoje: false }, { dia: 'qua', abertos: 0, hoje: true },
      { dia: 'qui', abertos: 0, hoje: false }, { dia: 'sex', abertos: 0, hoje: false }, { dia: 'sáb', abertos: 0, hoje: false },
      { dia: 'dom', abertos: 0, hoje: false },
    ],
    semanaTotal: 9,
    slaSerie: [null, null, 80, null, 100, 90, null, 87].map((pct) => ({ pct })),
    statusAtual: { triagem: 3, fila: 5, atendimento: 2, aguardando: 0, resolvidosNoPeriodo: 10 },
    insights: [
      { tom: 'alerta', icone: 'ph-clock', texto: '2 pedidos com prazo estourado', numero: 'PED-1040' },
      { tom: 'alerta', icone: 'ph-gauge', texto: 'Infra está no limite de WIP', caminho: 'infra' },
      { tom: 'neutro', texto: 'Sem alvo' },
    ],
    slaPorCaminho: [
      { slug: 'suporte', caminho: 'Suporte', cor: '#2563eb', time: 'SUP', pedidos: 1, pct: 100 },
      { slug: 'infra', caminho: 'Infra', cor: '#16a34a', time: 'INF', pedidos: 8, pct: 87 },
    ],
    slaPorSetor: [{ setor: 'Financeiro', pedidos: 4, pct: 75 }, { setor: 'Compras', pedidos: 1, pct: 100 }],
  }, patch || {});
}

function inicioEquipe(patch) {
  return Object.assign({
    visao: 'equipe',
    saudacao: { data: 'Quinta-feira, 8 de outubro', dataIso: '2026-10-08', texto: 'Bom dia, Ana' },
    papel: 'triador',
    chip: { triagem: 3, ativos: 10, prazoEstourado: 2 },
    kpis: { ativos: 10, emTriagem: 3, prazoEstourado: 2, semDonoMaisDeUmDiaUtil: 1 },
    proximoDaTriagem: { numero: 'PED-1050', titulo: 'VPN caiu', rota: 'Financeiro → Infra', score: 71.6, idade: { texto: 'há 2 h' }, caminhoSlug: 'infra' },
    insights: painel().insights,
    topoDaFila: {
      itens: [
        { numero: 'PED-1050', titulo: 'VPN caiu', status: 'triagem', statusRotulo: 'Em triagem', setor: 'Financeiro', caminho: 'Infra',
          score: { total: 71.6, prioridade: 40, prazo: 20, idade: 9.1, bonus: 2.5, ajuste: 0 }, nivel: 'P2', sla: { texto: '40% do prazo' }, idade: { texto: 'há 2 h' } },
        { numero: 'PED-1041', titulo: 'Monitor piscando', status: 'fila', statusRotulo: 'Na fila', setor: '', caminho: 'Suporte',
          score: { total: 35.8, prioridade: 20, prazo: 10, idade: 5.8, bonus: 0, ajuste: -2 }, nivel: 'P3', sla: null, idade: { texto: 'há 1 dia útil' } },
      ],
      scoreMax: 80,
    },
    feed: [
      { numero: 'PED-1041', icone: 'ph-chat-circle', tipo: 'Mensagem', em: '2026-10-08T14:50:00Z', ha: 'há 10 min', texto: 'Ana respondeu', meta: 'Monitor piscando' },
      { icone: 'nada', tipo: 'Cirrano', em: '2026-10-08T13:00:00Z', ha: 'há 2 h', texto: 'Webhook recebido', meta: 'sem pedido' },
    ],
    aguardandoSolicitante: [
      { numero: 'PED-1033', titulo: 'Acesso ao ERP', idade: { texto: 'há 3 h' }, solicitante: pessoa('p2', 'Bruno Lima', 'Compras') },
      { numero: 'PED-1034', titulo: 'Cadeira', idade: { texto: '2 dias' }, solicitante: null },
    ],
    cargaPorCaminho: [
      { slug: 'suporte', caminho: 'Suporte', cor: '#2563eb', time: 'SUP', ativos: 3, wip: 6, noLimite: false },
      { slug: 'infra', caminho: 'Infraestrutura e redes corporativas', cor: '#16a34a', time: 'INF', ativos: 5, wip: 4, noLimite: true },
      { slug: 'dados', caminho: 'Dados', cor: '#9333ea', time: 'DAD', ativos: 2, wip: 0, noLimite: false },
    ],
    totalAtivos: 10,
  }, patch || {});
}

function inicioPortal(patch) {
  return Object.assign({
    visao: 'portal',
    saudacao: { data: 'Quinta-feira, 8 de outubro', dataIso: '2026-10-08', texto: 'Boa tarde, Ana' },
    chip: { numero: 'PED-1020', icone: 'ph-tray', posicao: 2, statusRotulo: 'Na fila', caminho: 'Suporte', detalhe: 'há 3 h' },
    precisaDeVoce: { tipo: 'aprovacao', numero: 'PED-1030', titulo: 'Licença do BI', texto: 'espera sua aprovação', meta: 'Bruno Lima' },
    kpis: { escopo: 'meus', abertos: 2, naFila: 1, resolvidosNoMes: 4, confirmadosPorMim: 1, tempoMedioSolucaoHorasUteis: 6.4 },
    espaco: { nome: 'Tecnologia' },
    meusAbertos: [
      { numero: 'PED-1020', titulo: 'Notebook lento', status: 'fila', statusRotulo: 'Na fila', caminho: 'Suporte', info: '2º na fila',
        idade: { texto: 'há 3 h' }, responsavel: null },
      { numero: 'PED-1021', titulo: 'Troca de senha', status: 'atendimento', statusRotulo: 'Em atendimento', caminho: 'Acessos', info: 'com Diego',
        idade: { texto: 'há 1 dia útil' }, responsavel: pessoa('p9', 'Diego Carvalho', 'Tecnologia') },
    ],
    catalogo: [
      { slug: 'acesso', nome: 'Acesso a sistema', descricao: 'Liberar, mudar ou remover acesso.', icone: 'ph-key', selo: 'aprovação' },
      { slug: 'duvida', nome: 'Dúvida', descricao: 'Como fazer algo.', icone: 'x' },
    ],
    avisos: [{ numero: 'PED-1021', ha: 'há 5 min', texto: 'Diego assumiu seu pedido', titulo: 'Troca de senha' }],
  }, patch || {});
}

module.exports = { pessoa, painel, inicioEquipe, inicioPortal };

// Screenshots of what the view shows in both themes, after the colour
// transitions ended (the page's clock must be running), on a tall window so
// the whole page shows.
async function fotos(h, p, nome) {
  await p.page.setViewportSize({ width: 1280, height: 1500 });
  for (const tema of ['dark', 'light']) {
    await p.page.evaluate((t) => document.documentElement.setAttribute('data-theme', t), tema);
    await p.page.evaluate(async () => {
      const fim = (a) => (a.effect && a.effect.getComputedTiming ? a.effect.getComputedTiming().endTime : Infinity);
      await Promise.all(document.getAnimations().filter((a) => Number.isFinite(fim(a)) && a.playState === 'running').map((a) => a.finished.catch(() => {})));
    });
    await h.screenshot(p.page, nome + '-' + tema);
  }
  await p.page.evaluate(() => document.documentElement.removeAttribute('data-theme'));
  await p.page.setViewportSize({ width: 1280, height: 900 });
}

module.exports.fotos = fotos;
