'use strict';
// The configuration area for real: the space's administrator changes the
// space's name and who may open requests, invites a person and changes a role
// from the page, through the real host commands and service; the service's
// records show each change, and a requester's catalogue follows.
const test = require('node:test');
const assert = require('node:assert/strict');
const { usarVivo, VIVO_AUSENTE } = require('./vivo');

const v = usarVivo();
const OPCOES = { skip: VIVO_AUSENTE, timeout: 300000 };

const BEATRIZ = 'beatriz.lima@boreal.com.br';  // admin of Tecnologia
const LARISSA = 'larissa.teixeira@boreal.com.br';  // requester, Financeiro

async function esperarToast(p, texto) {
  await p.page.waitForFunction((t) => document.getElementById('toastRegion').textContent.includes(t), texto, { timeout: 30000 });
}

async function esperarSalvo(p) {
  await p.page.waitForFunction(() => /Salvo/.test(document.getElementById('cfgSaved').textContent), null, { timeout: 30000 });
}

test('geral: o nome e quem pode abrir chegam ao serviço e ao catálogo de quem pede', OPCOES, async () => {
  const p = await v.abrir(BEATRIZ, { rota: '#/config/geral' });
  await p.page.waitForSelector('input[data-cfg="espaco.nome"]', { timeout: 30000 });
  await p.page.fill('input[data-cfg="espaco.nome"]', 'Tecnologia e Dados');
  await esperarSalvo(p);
  assert.deepEqual(v.sql("SELECT nome FROM espacos WHERE slug = 'tecnologia'"), [{ nome: 'Tecnologia e Dados' }]);

  assert.equal((await v.dados(LARISSA, 'GET', '/api/catalogo?espaco=tecnologia')).podeAbrir, true);
  await p.page.click('button[data-cfg="espaco.quemPodeAbrir"][data-v="gestores"]');
  await p.page.waitForFunction(() => document.querySelector('button[data-v="gestores"]').getAttribute('aria-checked') === 'true', null, { timeout: 30000 });
  await esperarSalvo(p);
  assert.deepEqual(v.sql("SELECT quem_pode_abrir FROM espacos WHERE slug = 'tecnologia'"), [{ quem_pode_abrir: 'gestores' }]);
  const cat = await v.dados(LARISSA, 'GET', '/api/catalogo?espaco=tecnologia');
  assert.equal(cat.podeAbrir, false);
  assert.equal(cat.motivo, 'Neste espaço, só gestores de setor abrem pedidos.');
  await v.screenshot(p.page, 'config-vivo-geral');
  await p.fechar();
});

test('papéis: convidar uma pessoa e mudar um papel', OPCOES, async () => {
  const p = await v.abrir(BEATRIZ, { rota: '#/config/papeis' });
  await p.page.waitForSelector('button[data-act="abrir-form"][data-id="convite"]', { timeout: 30000 });
  await p.page.click('button[data-act="abrir-form"][data-id="convite"]');
  await p.page.fill('#cfgConviteEmail', 'ana.reis@boreal.com.br');
  await p.page.fill('#cfgConviteNome', 'Ana Reis');
  await p.page.selectOption('#cfgConvitePapel', 'atendente');
  await p.page.click('.vl-cfg-convite button[type="submit"]');
  await esperarToast(p, 'Convite enviado para ana.reis@boreal.com.br');
  assert.deepEqual(v.sql(
    'SELECT p.nome, m.papel FROM pessoas p JOIN membros m ON m.pessoa_id = p.id JOIN espacos e ON e.id = m.espaco_id ' +
    "WHERE p.email = 'ana.reis@boreal.com.br' AND e.slug = 'tecnologia'"), [{ nome: 'Ana Reis', papel: 'atendente' }]);
  assert.equal(v.sql("SELECT COUNT(*) AS n FROM correio_dev WHERE para = 'ana.reis@boreal.com.br'")[0].n, 1);
  // The list is read again and shows her.
  await p.page.waitForFunction(() => document.querySelector('#view').textContent.includes('ana.reis@boreal.com.br'), null, { timeout: 30000 });

  const id = String(v.sql("SELECT id FROM pessoas WHERE email = 'diego.carvalho@boreal.com.br'")[0].id);
  await p.page.selectOption(`select[data-cfg="pessoa.${id}.papel"]`, 'atendente');
  await esperarSalvo(p);
  assert.deepEqual(v.sql(`SELECT papel FROM membros WHERE pessoa_id = ${Number(id)} AND espaco_id = (SELECT id FROM espacos WHERE slug = 'tecnologia')`),
    [{ papel: 'atendente' }]);
  await v.screenshot(p.page, 'config-vivo-papeis');
  await p.fechar();
});
