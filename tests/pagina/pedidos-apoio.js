'use strict';
// Fixtures of the asking side's page tests: a requester catalogue with every
// field kind of a short form, and list items in every status.

const CATALOGO = {
  podeAbrir: true,
  motivo: null,
  espaco: { slug: 'tecnologia', nome: 'Tecnologia', destino: 'cirrano' },
  perguntas: {
    impacto: {
      pergunta: 'Quem é afetado?',
      opcoes: [
        { valor: 'pessoa', rotulo: 'Uma pessoa', ajuda: 'só você ou alguém' },
        { valor: 'setor', rotulo: 'Um setor', ajuda: 'uma equipe inteira' },
        { valor: 'empresa', rotulo: 'Empresa toda', ajuda: 'todo mundo sente' },
      ],
    },
    urgencia: {
      pergunta: 'O trabalho está parado?',
      opcoes: [
        { valor: 'esperar', rotulo: 'Pode esperar', ajuda: 'dá para seguir normalmente' },
        { valor: 'contorno', rotulo: 'Atrapalha, tem contorno', ajuda: 'dá para seguir de outro jeito' },
        { valor: 'parado', rotulo: 'Parado agora', ajuda: 'nada anda sem isso' },
      ],
    },
    ajuda: null,
  },
  tipos: [
    {
      slug: 'acesso', nome: 'Acesso a sistema', descricao: 'Liberar, mudar ou remover acesso.', icone: 'ph-key',
      campos: [
        { chave: 'sistema', rotulo: 'Sistema', tipo: 'selecao', obrigatorio: true, opcoes: ['CRM', 'ERP', 'BI'], placeholder: '' },
        { chave: 'para_quem', rotulo: 'Para quem', tipo: 'texto', obrigatorio: true, opcoes: [], placeholder: 'Nome da pessoa' },
        { chave: 'porque', rotulo: 'Por quê', tipo: 'texto_longo', obrigatorio: false, opcoes: [], placeholder: 'O que muda com o acesso' },
        { chave: 'qtd', rotulo: 'Licenças', tipo: 'numero', obrigatorio: false, opcoes: [], placeholder: '1' },
        { chave: 'desde', rotulo: 'A partir de', tipo: 'data', obrigatorio: false, opcoes: [], placeholder: '' },
        { chave: 'cor', rotulo: 'Centro de custo', tipo: 'cor_nova', obrigatorio: false, opcoes: [], placeholder: 'CC-000' },
      ],
      placeholders: { titulo: 'Ex.: acesso ao CRM para a Ana', detalhes: 'O que aconteceu, desde quando' },
      ajudaDetalhes: 'Diga o perfil de acesso, se souber.',
      selos: { aprovacaoGestor: true },
    },
    {
      slug: 'duvida', nome: 'Dúvida sobre ferramenta', descricao: 'Como fazer algo em um sistema.', icone: 'ph-question',
      campos: [], placeholders: { titulo: 'Resuma em uma frase', detalhes: '' }, ajudaDetalhes: null, selos: { aprovacaoGestor: false },
    },
    {
      slug: 'relatorio', nome: 'Relatório ou dado', descricao: 'Um relatório novo ou um painel.', icone: 'nao é ícone',
      campos: [{ chave: 'fonte', rotulo: 'Fonte', tipo: 'texto', obrigatorio: false, opcoes: [], placeholder: 'ERP, CRM…' }],
      selos: { aprovacaoGestor: true },
    },
  ],
};

function catalogo(patch) {
  return Object.assign(JSON.parse(JSON.stringify(CATALOGO)), patch || {});
}

// Cards of the decision model as the service sends them.
function cartao(tipo, eyebrow, acoes) {
  return {
    tipo, eyebrow, origem: 'modelo de decisão', confianca: 'alta', confiancaRotulo: 'confiança alta',
    texto: eyebrow + ': texto do cartão', acoes: acoes || [{ id: 'manter', rotulo: 'Está certo', icone: 'ph-check', primaria: true }],
  };
}

const pessoa = (id, nome, setor) => ({ id, nome, iniciais: nome.split(' ').map((x) => x[0]).join(''), cor: '#1d4ed8', setor });

function item(numero, status, extra) {
  return Object.assign({
    numero, titulo: 'Pedido ' + numero, status,
    statusRotulo: { aprovacao: 'Em aprovação', triagem: 'Em triagem', fila: 'Na fila', atendimento: 'Em atendimento',
      aguardando: 'Aguardando solicitante', resolvido: 'Resolvido', encerrado: 'Encerrado', cancelado: 'Cancelado' }[status] || status,
    caminho: { slug: 'suporte', nome: 'Suporte', nomeCompleto: 'Suporte', cor: '#2563eb' },
    solicitante: pessoa('p1', 'Ana Souza', 'Financeiro'),
    responsavel: null,
    idadeTexto: 'há 2 h',
    acoes: [],
  }, extra || {});
}

module.exports = { CATALOGO, catalogo, cartao, item, pessoa };
