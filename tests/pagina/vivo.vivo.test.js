'use strict';
// The live mode itself: the page signs in for real through velunda-ponte, its
// reads come from the seeded service, and a write lands in the service's database.
const test = require('node:test');
const assert = require('node:assert/strict');
const { usarVivo, VIVO_AUSENTE, PESSOAS } = require('./vivo');

const v = usarVivo();

test('the real page reaches the seeded service as a persona', { skip: VIVO_AUSENTE, timeout: 120000 }, async () => {
  const p = await v.abrir(PESSOAS.solicitante);
  const me = await p.page.evaluate(() => Velunda.state.me.pessoa.email);
  assert.equal(me, PESSOAS.solicitante);
  // the page's own call goes through the real host to the service
  const daPagina = await p.page.evaluate(() => VelundaApi.get('/api/nav/contadores'));
  assert.ok(p.chamadasDe('api_request').length > 0);
  const direto = await v.dados(PESSOAS.solicitante, 'GET', '/api/nav/contadores');
  assert.deepEqual(daPagina, direto);
  await p.fechar();

  // the seed is fresh: the stored rows and the service's own answer agree
  const [{ n }] = v.sql("SELECT count(*) AS n FROM pessoas WHERE email = 'marina.duarte@boreal.com.br'");
  assert.equal(n, 1);
  const eu = await v.dados(PESSOAS.gestor, 'GET', '/api/me');
  assert.equal(eu.pessoa.email, PESSOAS.gestor);

  // a write through api() is stored
  const naoLidas = 'SELECT count(*) AS n FROM notificacoes n JOIN pessoas p ON p.id = n.pessoa_id ' +
    "WHERE p.email = 'marina.duarte@boreal.com.br' AND n.lida = 0";
  assert.ok(v.sql(naoLidas)[0].n > 0, 'the seed has unread notifications');
  const d = await v.dados(PESSOAS.solicitante, 'POST', '/api/notificacoes/marcar-lidas');
  assert.equal(d.naoLidas, 0);
  assert.equal(v.sql(naoLidas)[0].n, 0);
  // a refused call comes back with its status
  const r = await v.api(PESSOAS.solicitante, 'GET', '/api/pedidos/PED-999999');
  assert.equal(r.status, 404);
  assert.equal(r.body.success, false);
});

test('velunda-ponte speaks HTTP/2 to the service', { skip: VIVO_AUSENTE, timeout: 120000 }, async () => {
  // The service logs each connection's protocol at its first request; a new
  // ponte is a new process, so its call opens a connection of its own.
  const h2 = () => (v.logServico.match(/conexão \d+: HTTP\/2$/gm) || []).length;
  const antes = h2();
  const ponte = await v.ponteDe(PESSOAS.solicitante);
  const r = await ponte.chamar('api_request', { method: 'GET', path: '/api/me', body: null, idempotencyKey: null });
  assert.equal(r.ok.status, 200);
  assert.ok(h2() > antes, `nenhuma conexão HTTP/2 nova no log do serviço:\n${v.logServico.slice(-2000)}`);
});
