'use strict';
// The three registers for real, through the page, the real host commands and
// the service: a field added to a type's short form reaches "Novo pedido", a
// rule made on screen routes the next matching request, and a deactivated
// type leaves the catalogue while its old requests still open. One service
// and one browser for the whole file.
const test = require('node:test');
const assert = require('node:assert/strict');
const { usarVivo, VIVO_AUSENTE, PESSOAS, ate } = require('./vivo');
const { semViolacoes, comCeuDesligado } = require('./axe');

const v = usarVivo();
const OPCOES = { skip: VIVO_AUSENTE, timeout: 300000 };
const ESPERA = { timeout: 30000 };

const BEATRIZ = PESSOAS.admin;  // admin of Tecnologia
const MARINA = PESSOAS.solicitante;  // Comercial, no role

async function esperarToast(p, texto) {
  await p.page.waitForFunction((t) => document.getElementById('toastRegion').textContent.includes(t), texto, ESPERA);
}
const id = (sql) => String(v.sql(sql)[0].id);

test('um campo novo no formulário curto aparece para quem pede em "Novo pedido"', OPCOES, async () => {
  const tipo = id("SELECT t.id FROM tipos t JOIN espacos e ON e.id = t.espaco_id WHERE e.slug = 'tecnologia' AND t.slug = 'relatorio'");
  const p = await v.abrir(BEATRIZ, { rota: '#/config/catalogo' });
  await p.page.click(`li[data-id="${tipo}"] .vl-cfg-item-icone`);
  const entrada = `form[data-submit="campo-add"][data-id="${tipo}"] input[name="rotulo"]`;
  await p.page.waitForSelector(entrada, ESPERA);
  await p.page.fill(entrada, 'Período do relatório');
  await p.page.press(entrada, 'Enter');
  await p.page.waitForSelector(`input[data-cfg="tipo.${tipo}.formSchema.campos.0.rotulo"]`, ESPERA);
  // Waits on the stored type, not on its "Salvo": on a loaded machine the
  // badge's few seconds may be over before the test looks.
  const guardado = () => JSON.parse(v.sql(`SELECT form_schema FROM tipos WHERE id = ${Number(tipo)}`)[0].form_schema);
  await ate(() => guardado().campos.length === 1, 'o campo novo guardado', 30000);
  // Made required, from the page too.
  await p.page.click(`button[data-cfg="tipo.${tipo}.formSchema.campos.0.obrigatorio"]`);
  await p.page.waitForFunction((s) => document.querySelector(s).getAttribute('aria-checked') === 'true',
    `button[data-cfg="tipo.${tipo}.formSchema.campos.0.obrigatorio"]`, ESPERA);
  await ate(() => guardado().campos.some((c) => c.obrigatorio), 'o campo obrigatório guardado', 30000);
  assert.deepEqual(guardado().campos, [{ chave: 'periodo_do_relatorio', rotulo: 'Período do relatório', tipo: 'texto', obrigatorio: true, opcoes: [], placeholder: '' }]);
  await comCeuDesligado(p.page, () => semViolacoes(p.page, { contexto: '#view', nome: 'config-catalogo-vivo' })); // text on the sky: see axe.js
  await v.screenshot(p.page, 'config-vivo-catalogo');
  await p.fechar();

  const q = await v.abrir(MARINA, { rota: '#/inicio' });
  await q.page.click('#topbar [data-act="novo"]');
  await q.page.waitForSelector('#formDlg[open] #f-titulo', ESPERA);
  await q.page.fill('#f-titulo', 'Relatório de vendas por região');
  await q.page.click('#ftipo-relatorio');
  await q.page.waitForSelector('#c-periodo_do_relatorio', ESPERA);
  assert.match(await q.page.textContent('#formDlg'), /Período do relatório/);
  await q.page.fill('#c-periodo_do_relatorio', 'Janeiro a março');
  await q.page.click('.vl-novo-ok');
  await q.page.waitForFunction(() => /^#\/p\/PED-\d+$/.test(location.hash), null, ESPERA);
  const numero = await q.page.evaluate(() => Number(location.hash.slice(8)));
  assert.deepEqual(JSON.parse(v.sql(`SELECT campos FROM pedidos WHERE numero = ${numero}`)[0].campos).map((c) => [c.chave, c.valor]),
    [['periodo_do_relatorio', 'Janeiro a março']]);
  await q.fechar();
});

test('uma regra feita na tela manda o próximo pedido que casa para o sub-caminho, com o piso', OPCOES, async () => {
  const p = await v.abrir(BEATRIZ, { rota: '#/config/regras' });
  await p.page.waitForSelector('[data-act="regra-add"]', ESPERA);
  const antes = v.sql('SELECT COUNT(*) AS n FROM regras')[0].n;
  await p.page.click('[data-act="regra-add"]');
  await p.page.waitForFunction((n) => document.querySelectorAll('.vl-cfg-item').length > 0 && document.querySelector('.vl-cfg-painel [data-k="campo"]'), antes, ESPERA);
  const regra = id('SELECT id FROM regras ORDER BY id DESC LIMIT 1');
  // The new rule stands just above "senão".
  const ordem = await p.page.$$eval('.vl-cfg-item', (l) => l.map((x) => x.dataset.id));
  assert.equal(ordem[ordem.length - 2], regra);
  // Tipo é "Relatório ou dado"
  await p.page.selectOption(`select[data-id="${regra}"][data-i="0"][data-k="valor"]`, 'relatorio');
  await p.page.waitForFunction((r) => /Relatório ou dado/.test(document.getElementById('cfgRegraDesc-' + r).textContent), regra, ESPERA);
  const erp = id("SELECT c.id FROM caminhos c JOIN espacos e ON e.id = c.espaco_id WHERE e.slug = 'tecnologia' AND c.slug = 'erp'");
  const opcoes = await p.page.$$eval(`select[data-cfg="regra.${regra}.caminhoId"] option`, (l) => l.map((o) => o.textContent));
  assert.ok(opcoes.includes('Sistemas internos › ERP'), JSON.stringify(opcoes));
  await p.page.selectOption(`select[data-cfg="regra.${regra}.caminhoId"]`, erp);
  await p.page.waitForFunction((r) => /ERP/.test(document.querySelector(`li[data-id="${r}"] .vl-cfg-regra-cam`).textContent), regra, ESPERA);
  await p.page.selectOption(`select[data-cfg="regra.${regra}.prioridadeMinima"]`, 'P1');
  await p.page.waitForFunction((r) => /piso P1/.test(document.querySelector(`li[data-id="${r}"] .vl-cfg-item-meta`).textContent), regra, ESPERA);
  assert.deepEqual(v.sql(`SELECT condicao, caminho_id, prioridade_minima FROM regras WHERE id = ${Number(regra)}`),
    [{ condicao: '{"==":[{"var":"tipo"},"relatorio"]}', caminho_id: Number(erp), prioridade_minima: 'P1' }]);
  await comCeuDesligado(p.page, () => semViolacoes(p.page, { contexto: '#view', nome: 'config-regras-vivo' })); // text on the sky: see axe.js
  await v.screenshot(p.page, 'config-vivo-regras');
  await p.fechar();

  const r = await v.dados(MARINA, 'POST', '/api/pedidos', {
    espaco: 'tecnologia', tipo: 'relatorio', titulo: 'Extração de notas do trimestre', impacto: 'pessoa', urgencia: 'esperar',
    campos: { periodo_do_relatorio: 'Trimestre' },
  });
  assert.equal(r.rota.origem, 'regra');
  const n = Number(r.pedido.numero.slice(4));
  assert.deepEqual(v.sql(`SELECT c.slug AS caminho, p.nivel FROM pedidos p JOIN caminhos c ON c.id = p.caminho_id WHERE p.numero = ${n}`),
    [{ caminho: 'erp', nivel: 'P1' }]);
});

test('um tipo desativado sai do catálogo e os pedidos antigos dele continuam abrindo', OPCOES, async () => {
  const tipo = id("SELECT t.id FROM tipos t JOIN espacos e ON e.id = t.espaco_id WHERE e.slug = 'tecnologia' AND t.slug = 'duvida'");
  const p = await v.abrir(BEATRIZ, { rota: '#/config/catalogo' });
  await p.page.click(`li[data-id="${tipo}"] [data-act="tipo-del"]`);
  await esperarToast(p, 'Dúvida sobre ferramenta desativado · pedidos antigos continuam com ele');
  await p.page.waitForSelector(`[data-act="tipo-reativar"][data-id="${tipo}"]`, ESPERA);
  assert.equal(v.sql(`SELECT ativo FROM tipos WHERE id = ${Number(tipo)}`)[0].ativo, 0);
  await v.screenshot(p.page, 'config-vivo-desativado');
  await p.fechar();

  const cat = await v.dados(MARINA, 'GET', '/api/catalogo?espaco=tecnologia');
  assert.ok(!cat.tipos.some((t) => t.slug === 'duvida'));
  // PED-1006 is Marina's own question about a tool.
  const q = await v.abrir(MARINA, { rota: '#/p/PED-1006' });
  await q.page.waitForFunction(() => /Como exportar os contatos do CRM/.test(document.getElementById('view').textContent), null, ESPERA);
  assert.match(await q.page.textContent('#view'), /Dúvida sobre ferramenta/);
  await q.fechar();
});
