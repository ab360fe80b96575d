'use strict';
// Accessibility (axe-core: no serious or critical violation) and screenshots,
// in both themes, of the new-request dialog in its states and of the request
// lists and approvals pages.
const test = require('node:test');
const assert = require('node:assert/strict');
const { usarHarness } = require('./harness');
const A = require('./core-apoio');
const F = require('./pedidos-apoio');
const { semViolacoesNosTemas, porTema, semTransicoes } = require('./axe');

const h = usarHarness();

async function fotos(p, nome) {
  for (const tema of ['dark', 'light']) {
    await porTema(p.page, tema);
    await semTransicoes(p.page); // colours change with a short transition
    await h.screenshot(p.page, `${nome}-${tema}`);
  }
}

function servico() {
  const s = new A.Servico();
  const ana = F.pessoa('p1', 'Ana Souza', 'Financeiro');
  const rafael = F.pessoa('p2', 'Rafael Nunes', 'Financeiro');
  s.rota('GET /api/catalogo', () => F.catalogo());
  s.rota('POST /api/ia/classificar', () => ({ sugestaoId: 's0' }));
  s.rota('GET /api/pedidos', (q) => {
    if (q.escopo === 'aprovacoes') {
      return {
        total: 2,
        itens: [
          F.item('PED-1042', 'aprovacao', { titulo: 'Acesso ao ERP para a equipe de contas a pagar', solicitante: rafael,
            tipo: { nome: 'Acesso a sistema', icone: 'ph-key' }, caminho: { nomeCompleto: 'Sistemas internos › ERP' },
            descricaoResumo: 'Três pessoas novas começam na segunda.\nPerfil de lançamento, sem aprovação de pagamentos.',
            prazos: { resolucaoMin: 960 }, acoes: ['aprovar', 'negar'] }),
          F.item('PED-1045', 'aprovacao', { titulo: 'Assinatura do Figma para o marketing', solicitante: ana,
            tipo: { nome: 'Novo software', icone: 'ph-package' }, caminho: { nomeCompleto: 'Infraestrutura' }, prazos: { resolucaoMin: 90 }, acoes: ['aprovar'] }),
        ],
      };
    }
    return {
      total: 5,
      itens: [
        F.item('PED-1050', 'aguardando', { titulo: 'Notebook não liga depois da atualização', statusRotulo: q.escopo === 'meus' ? 'Aguardando você' : 'Aguardando solicitante', solicitante: ana }),
        F.item('PED-1049', 'aprovacao', { titulo: 'Acesso ao CRM para estagiário' }),
        F.item('PED-1047', 'fila', { titulo: 'Relatório de vendas por região', posicao: 2, caminho: { nomeCompleto: 'Dados e BI' } }),
        F.item('PED-1046', 'atendimento', { titulo: 'VPN cai a cada 10 minutos', responsavel: F.pessoa('p9', 'Gustavo Pires', 'Tecnologia'), caminho: { nomeCompleto: 'Infraestrutura' } }),
        F.item('PED-1031', 'encerrado', { titulo: 'Troca de senha do e-mail', idadeTexto: 'há 3 dias úteis' }),
      ],
    };
  });
  return s;
}

test('new request dialog: no serious violation in its states, both themes; screenshots', async () => {
  const s = servico();
  const p = await A.abrir(h, { servico: s, pagina: { relogio: A.T0 - 60000, viewport: { width: 1280, height: 900 } } });
  await p.page.clock.resume(); // axe and the classification run on real time here
  const abrir = async () => {
    await p.page.evaluate(() => { window.Velunda.ir('novo'); });
    await A.esperar(p, () => !!document.querySelector('#formDlg[open] #f-titulo'));
  };
  const cartao = async (r) => {
    s.rota('POST /api/ia/classificar', () => r);
    await p.page.fill('#f-titulo', 'Senha do ERP bloqueada de novo ' + r.sugestaoId);
    await A.esperar(p, () => !!document.querySelector('#formDlg .vl-novo-ia'));
  };
  const estados = [
    ['vazio', async () => {}],
    ['erro', async () => {
      await p.page.click('.vl-novo-ok');
      await A.esperar(p, () => !!document.getElementById('f-titulo-erro'));
    }],
    ['repetido', () => cartao({
      sugestaoId: 'r1', acao: { tipo: 'acompanhar', numero: 'PED-1003', titulo: 'Erro ao emitir nota fiscal no ERP' },
      cartao: { tipo: 'repetido', eyebrow: 'Parece que já pediram isso', origem: 'pedidos abertos do espaço', confianca: 'alta', confiancaRotulo: 'confiança alta',
        texto: '82% de chance de ser o mesmo que PED-1003 · Erro ao emitir nota fiscal no ERP. Acompanhar põe você como solicitante.',
        fatos: [{ rotulo: 'Estado', valor: 'Na fila', icone: 'ph-circle-half' }, { rotulo: 'Caminho', valor: 'ERP', icone: 'ph-path' }],
        ajuda: 'Se não for o mesmo problema, siga com o seu pedido.',
        acoes: [{ id: 'acompanhar', rotulo: 'Acompanhar PED-1003', icone: 'ph-arrows-merge', primaria: true, alvo: 'PED-1003' }, { id: 'nao_e_o_mesmo', rotulo: 'Não é o mesmo', icone: 'ph-x' }] },
    })],
    ['classificado', () => cartao({
      sugestaoId: 'c1', acao: { tipo: 'aplicar', tipoSlug: 'relatorio', campos: { fonte: 'ERP' } },
      cartao: { tipo: 'classificado', eyebrow: 'Classificado como Relatório ou dado', origem: 'modelo de decisão', confianca: 'media', confiancaRotulo: 'confiança média',
        texto: 'O texto fala de um relatório novo.',
        distribuicao: [{ rotulo: 'Relatório ou dado', icone: 'ph-chart-bar', pct: 64, top: true }, { rotulo: 'Dúvida sobre ferramenta', icone: 'ph-question', pct: 24 }, { rotulo: 'Acesso a sistema', icone: 'ph-key', pct: 12 }],
        acoes: [{ id: 'manter', rotulo: 'Está certo', icone: 'ph-check', primaria: true }, { id: 'trocar_tipo', rotulo: 'Trocar tipo' }] },
    })],
    ['sugerida', async () => {
      await p.page.click('#ftipo-duvida');
      await p.page.click('#ftipo-acesso');
      await cartao({
        sugestaoId: 'g1', acao: { tipo: 'sugerir', tipoSlug: 'duvida', campos: {} },
        cartao: { tipo: 'sugerida', eyebrow: 'Talvez seja Dúvida sobre ferramenta', origem: 'modelo de decisão', confianca: 'baixa',
          texto: 'Parece uma dúvida de uso.', acoes: [{ id: 'usar', rotulo: 'Usar Dúvida', icone: 'ph-check', primaria: true, alvo: 'duvida' }, { id: 'manter', rotulo: 'Manter Acesso' }] },
      });
    }],
  ];
  for (const [nome, preparar] of estados) {
    await abrir();
    await preparar();
    await A.assentar(p);
    await semViolacoesNosTemas(p.page, { contexto: '#formDlg', nome: 'novo pedido, ' + nome });
    await fotos(p, 'novo-' + nome);
    // Focus stays inside the modal dialog.
    for (let i = 0; i < 40; i++) await p.page.keyboard.press('Tab');
    assert.ok(await p.page.evaluate(() => document.getElementById('formDlg').contains(document.activeElement)), nome);
    // each state starts from an empty form
    await p.page.evaluate(() => window.Velunda.views.novo.descartar());
  }
  await p.fechar();
});

// Text drawn straight on the sky (group heads, the count) is measured with
// the sky off: axe would take the sky for white.
test('request lists and approvals: no serious violation, both themes; screenshots', async () => {
  const me = A.me(A.PESSOA_A, { papel: 'gestor', gestorDe: [{ id: 's1', nome: 'Financeiro' }] });
  const p = await A.abrir(h, { servico: servico(), authStatus: { logado: true, me }, pagina: { relogio: A.T0 - 60000, viewport: { width: 1280, height: 900 } } });
  await p.page.clock.resume();
  for (const [hash, nome, sel] of [['#/meus', 'meus', '.vl-group-head'], ['#/setor?aba=todos', 'setor', '.vl-group-head'], ['#/aprovacoes', 'aprovacoes', '.vl-aprov']]) {
    await A.irPara(p, hash);
    await A.esperar(p, (s) => !!document.querySelector('#view ' + s), sel);
    // The open buttons' visible text (code, a space, title) lies inside their
    // accessible name ("Abrir pedido {numero}: {titulo}"); axe checks it only
    // when asked (the rule is experimental).
    await fotos(p, 'lista-' + nome);
    await semViolacoesNosTemas(p.page, { nome, semCeu: true, opcoes: { rules: { 'label-content-name-mismatch': { enabled: true } } } });
  }
  await p.fechar();
});
