'use strict';
// Deadlines, priority and the decision model for real: the space's
// administrator changes them from the page, through the real host commands and
// service, and a request opened afterwards follows; an AI key goes in and only
// its hint ever comes back.
const test = require('node:test');
const assert = require('node:assert/strict');
const { usarVivo, VIVO_AUSENTE } = require('./vivo');

const v = usarVivo();
const OPCOES = { skip: VIVO_AUSENTE, timeout: 300000 };
const ESPERA = { timeout: 30000 };

const BEATRIZ = 'beatriz.lima@boreal.com.br';  // admin of Tecnologia
const LARISSA = 'larissa.teixeira@boreal.com.br';  // requester, Financeiro

async function esperarSalvo(p) {
  await p.page.waitForFunction(() => /Salvo/.test(document.getElementById('cfgSaved').textContent), null, ESPERA);
}

async function esperarToast(p, texto) {
  await p.page.waitForFunction((t) => document.getElementById('toastRegion').textContent.includes(t), texto, ESPERA);
}

let n = 0;
// A "Dúvida sobre ferramenta" answered "one person, can wait".
async function novoPedido() {
  const d = await v.dados(LARISSA, 'POST', '/api/pedidos?espaco=tecnologia', {
    tipo: 'duvida', titulo: 'Como exportar a planilha de custos ' + (++n), impacto: 'pessoa', urgencia: 'esperar', espaco: 'tecnologia',
  });
  return d.pedido;
}

const configDe = () => JSON.parse(v.sql("SELECT config FROM espacos WHERE slug = 'tecnologia'")[0].config);

test('SLA: o admin encurta o prazo de P4 e o pedido novo de P4 já nasce com ele', OPCOES, async () => {
  assert.equal((await novoPedido()).sla.prazos.resolucaoMin, 9600);
  const p = await v.abrir(BEATRIZ, { rota: '#/config/sla' });
  const SOL = 'input[data-cfg="cfg.sla.niveis.P4.resolucaoMin"]';
  await p.page.waitForSelector(SOL, ESPERA);
  assert.equal(await p.page.inputValue(SOL), '160');
  await p.page.fill(SOL, '2,5');
  await esperarSalvo(p);
  assert.equal(configDe().sla.niveis.P4.resolucaoMin, 150);
  const pedido = await novoPedido();
  assert.equal(pedido.nivel, 'P4');
  assert.equal(pedido.sla.prazos.resolucaoMin, 150);
  await v.screenshot(p.page, 'config-vivo-sla');
  await p.fechar();
});

test('Prioridade: o admin muda uma célula da matriz e o pedido novo vem no nível novo', OPCOES, async () => {
  // The seeded rule that caps doubts at P3 would hide the matrix: the admin removes it first.
  const [regra] = v.sql("SELECT id FROM regras WHERE nome = 'Dúvidas nunca são urgentes'");
  await v.dados(BEATRIZ, 'DELETE', '/api/admin/regras/' + regra.id);
  const p = await v.abrir(BEATRIZ, { rota: '#/config/prioridade' });
  const CEL = 'select[data-cfg="cfg.prioridade.matriz.pessoa.esperar"]';
  await p.page.waitForSelector(CEL, ESPERA);
  await p.page.selectOption(CEL, 'P2');
  await esperarSalvo(p);
  assert.equal(configDe().prioridade.matriz.pessoa.esperar, 'P2');
  const pedido = await novoPedido();
  assert.equal(pedido.nivel, 'P2');
  assert.equal(pedido.sla.prazos.resolucaoMin, 960);
  await v.screenshot(p.page, 'config-vivo-prioridade');
  await p.fechar();
});

test('Modelo de decisão: a chave da IA entra uma vez e só a dica volta', OPCOES, async () => {
  const CHAVE = 'sk-orvel-VIVO-nao-volta-4e2b';
  const p = await v.abrir(BEATRIZ, { rota: '#/config/ia' });
  await p.page.waitForSelector('button[data-cfg="cfg.ia.modelo"][data-v="orvel"]', ESPERA);
  await p.page.click('button[data-cfg="cfg.ia.modelo"][data-v="orvel"]');
  await p.page.waitForSelector('#cfgIaChave', ESPERA);
  await p.page.fill('#cfgIaChave', CHAVE);
  await p.page.press('#cfgIaChave', 'Enter');
  await esperarToast(p, 'Chave da IA guardada · …4e2b');
  await p.page.waitForFunction(() => /Guardada: …4e2b\./.test(document.querySelector('#cfgIaChave').closest('.ci-settings-row').textContent), null, ESPERA);
  assert.equal(await p.page.inputValue('#cfgIaChave'), '');
  assert.equal((await p.page.content()).includes('nao-volta'), false);
  // The service keeps it encrypted, with the hint beside it.
  const [linha] = v.sql('SELECT s.valor, s.dica FROM segredos_espaco s JOIN espacos e ON e.id = s.espaco_id ' +
    "WHERE e.slug = 'tecnologia' AND s.nome = 'iaChave'");
  assert.equal(linha.dica, '…4e2b');
  assert.match(linha.valor, /^v1:/);
  assert.equal(linha.valor.includes('nao-volta'), false);
  // Nothing the page can read brings it back.
  const pacote = await v.api(BEATRIZ, 'GET', '/api/admin/config');
  assert.equal(JSON.stringify(pacote.body).includes('nao-volta'), false);
  // The last days' figures come through the host too.
  assert.match(await p.page.textContent('.vl-cfg-metricas'), /^\d+ × \d+/);
  await v.screenshot(p.page, 'config-vivo-ia');
  await p.fechar();
});
