'use strict';
// Bridge client: queries, keys, envelopes, error records and events.
const test = require('node:test');
const assert = require('node:assert/strict');
const { usarHarness, KIT } = require('./harness');

const h = usarHarness();

const UUID = /^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/;

// Runs fn(VelundaApi) in the page, recording events and the outcome in order.
function rodar(p, fn, arg) {
  return p.page.evaluate(async ([src, arg]) => {
    const log = [];
    const offs = ['escrita', 'sessao-encerrada'].map((ev) =>
      VelundaApi.on(ev, (d) => log.push({ ev, d: d instanceof Error ? { code: d.code, status: d.status } : d })));
    let r;
    try {
      const v = await (0, eval)(src)(VelundaApi, arg);
      r = { ok: v };
    } catch (e) {
      r = { erro: { nome: e.name, status: e.status, code: e.code, message: e.message, requestId: e.requestId,
        ehErro: e instanceof Error, ehVelunda: e instanceof VelundaApi.Erro } };
    }
    log.push({ fim: true });
    offs.forEach((f) => f());
    return { r, log };
  }, [fn.toString(), arg]);
}

test('comQuery builds the query in insertion order', async () => {
  const p = await h.pagina({ url: KIT });
  const casos = [
    ['/api/busca', { q: 'a', limite: 0, vazio: '', outro: null }, '/api/busca?q=a&limite=0'],
    ['/api/busca', { q: 'nota fiscal', vazio: '' }, '/api/busca?q=nota%20fiscal'],
    ['/api/x', { f: false, u: undefined }, '/api/x?f=false'],
    ['/api/x?a=1', { b: 'c&d=é' }, '/api/x?a=1&b=c%26d%3D%C3%A9'],
    ['/api/x', {}, '/api/x'],
    ['/api/x', { a: '', b: null }, '/api/x'],
    ['/api/x', undefined, '/api/x'],
    ['/api/x', { 'chave com espaço': 1 }, '/api/x?chave%20com%20espa%C3%A7o=1'],
  ];
  for (const [caminho, q, esperado] of casos) {
    assert.equal(await p.page.evaluate(([c, q]) => VelundaApi.comQuery(c, q), [caminho, q]), esperado);
  }
  await p.fechar();
});

test('arguments of api_request: bodies and idempotency keys', async () => {
  const p = await h.pagina({ url: KIT, respostas: { api_request: { status: 200, body: { success: true, data: 1 } } } });
  await p.page.evaluate(async () => {
    await VelundaApi.get('/api/busca', { q: 'a', limite: 0, vazio: '', outro: null });
    await VelundaApi.post('/api/p', { a: 1 });
    await VelundaApi.post('/api/p', { a: 1 });
    await VelundaApi.del('/api/p/1');
    await VelundaApi.patch('/api/p/1', undefined, { chave: 'minha-chave' });
    await VelundaApi.put('/api/p/1', [1]);
    await VelundaApi.requisicao('post', '/api/q');
    await VelundaApi.requisicao(undefined, '/api/r');
  });
  const a = p.chamadasDe('api_request').map((c) => c.args);
  assert.deepEqual(a[0], { method: 'GET', path: '/api/busca?q=a&limite=0', body: null, idempotencyKey: null });
  assert.deepEqual(Object.keys(a[0]), ['method', 'path', 'body', 'idempotencyKey']);
  assert.equal(a[1].method, 'POST');
  assert.deepEqual(a[1].body, { a: 1 });
  assert.match(a[1].idempotencyKey, UUID);
  assert.match(a[2].idempotencyKey, UUID);
  assert.notEqual(a[1].idempotencyKey, a[2].idempotencyKey);
  assert.deepEqual([a[3].method, a[3].body], ['DELETE', {}]);
  assert.match(a[3].idempotencyKey, UUID);
  assert.deepEqual([a[4].method, a[4].body, a[4].idempotencyKey], ['PATCH', {}, 'minha-chave']);
  assert.deepEqual([a[5].method, a[5].body], ['PUT', [1]]);
  assert.deepEqual([a[6].method, a[6].body], ['POST', {}]);
  assert.deepEqual([a[7].method, a[7].body, a[7].idempotencyKey], ['GET', null, null]);
  await p.fechar();
});

test('without randomUUID the key is 32 lower-case hex characters', async () => {
  const p = await h.pagina({ url: KIT, respostas: { api_request: { status: 204 } } });
  await p.page.evaluate(() => {
    Object.defineProperty(window.crypto, 'randomUUID', { value: undefined, configurable: true });
    return VelundaApi.post('/api/x', {});
  });
  assert.match(p.chamadas[0].args.idempotencyKey, /^[0-9a-f]{32}$/);
  await p.fechar();
});

const M = {
  0: 'Não foi possível falar com a Velunda. Confira a conexão e tente de novo.',
  400: 'Confira os dados e tente de novo.',
  409: 'Alguém mudou isso agora há pouco. Atualize e tente de novo.',
  401: 'Sua sessão terminou. Entre de novo.',
  500: 'A Velunda teve um problema. Tente de novo em instantes.',
};

// [name, method, answer of api_request (value or {rejeita}), expected outcome, expected events]
const CASOS = [
  ['200 success unwraps data', 'GET', { status: 200, body: { success: true, data: { a: 1 } } }, { ok: { a: 1 } }, []],
  ['200 success without data is null', 'GET', { status: 200, body: { success: true } }, { ok: null }, []],
  ['204 without body is null', 'GET', { status: 204 }, { ok: null }, []],
  ['200 with null body is null', 'POST', { status: 200, body: null }, { ok: null }, [{ ev: 'escrita', d: { metodo: 'POST', caminho: '/api/x?y=1', status: 200 } }]],
  ['200 success false is RESPOSTA_INVALIDA', 'GET', { status: 200, body: { success: false, data: 1 } },
    { erro: { status: 200, code: 'RESPOSTA_INVALIDA', message: 'A Velunda respondeu algo inesperado. Tente de novo.', requestId: null } }, []],
  ['201 with a bare array is RESPOSTA_INVALIDA', 'GET', { status: 201, body: [1] },
    { erro: { status: 201, code: 'RESPOSTA_INVALIDA' } }, []],
  ['409 write: escrita then the service error', 'POST', { status: 409, body: { success: false, error: { code: 'CONFLITO', message: 'Mudou.', requestId: 'req-9' } } },
    { erro: { status: 409, code: 'CONFLITO', message: 'Mudou.', requestId: 'req-9' } },
    [{ ev: 'escrita', d: { metodo: 'POST', caminho: '/api/x?y=1', status: 409 } }]],
  ['409 write without message takes the default', 'PATCH', { status: 409, body: { success: false } },
    { erro: { status: 409, code: 'HTTP_409', message: M[409], requestId: null } },
    [{ ev: 'escrita', d: { metodo: 'PATCH', caminho: '/api/x?y=1', status: 409 } }]],
  ['401 read: sessao-encerrada only', 'GET', { status: 401, body: { success: false, error: { code: 'NAO_AUTENTICADO' } } },
    { erro: { status: 401, code: 'NAO_AUTENTICADO', message: M[401] } },
    [{ ev: 'sessao-encerrada', d: { code: 'NAO_AUTENTICADO', status: 401 } }]],
  ['401 write: escrita first, then sessao-encerrada', 'DELETE', { status: 401, body: null },
    { erro: { status: 401, code: 'HTTP_401', message: M[401] } },
    [{ ev: 'escrita', d: { metodo: 'DELETE', caminho: '/api/x?y=1', status: 401 } }, { ev: 'sessao-encerrada', d: { code: 'HTTP_401', status: 401 } }]],
  ['418 without error object', 'GET', { status: 418, body: 'bule' }, { erro: { status: 418, code: 'HTTP_418', message: M[400] } }, []],
  ['503 without error object', 'GET', { status: 503 }, { erro: { status: 503, code: 'HTTP_503', message: M[500] } }, []],
  ['302 takes the 400 row', 'GET', { status: 302, body: {} }, { erro: { status: 302, code: 'HTTP_302', message: M[400] } }, []],
  ['answer without a numeric status is status 0', 'POST', { status: '200', body: {} },
    { erro: { status: 0, code: 'SEM_CONEXAO', message: M[0] } }, []],
  ['host failure: no event even for a write', 'POST', { rejeita: { status: 0, code: 'TEMPO_ESGOTADO', message: 'Demorou.' } },
    { erro: { status: 0, code: 'TEMPO_ESGOTADO', message: 'Demorou.', requestId: null } }, []],
  ['host failure with status but no code', 'GET', { rejeita: { status: 502, message: 'Ruim.' } },
    { erro: { status: 502, code: 'HTTP_502', message: 'Ruim.' } }, []],
  ['host failure with only a code', 'GET', { rejeita: { code: 'X_Y' } },
    { erro: { status: 0, code: 'X_Y', message: M[0] } }, []],
  ['bridge text failure is IPC', 'GET', { rejeita: 'invalid args `path`' },
    { erro: { status: 0, code: 'IPC', message: 'invalid args `path`' } }, []],
  ['bridge failure without text is IPC with the default', 'GET', { rejeita: 42 },
    { erro: { status: 0, code: 'IPC', message: M[0] } }, []],
  ['bridge failure with an empty string', 'GET', { rejeita: '' },
    { erro: { status: 0, code: 'IPC', message: M[0] } }, []],
];

test('answers, failures and events (table)', async () => {
  const p = await h.pagina({ url: KIT });
  for (const [nome, metodo, resp, esperado, eventos] of CASOS) {
    p.responder('api_request', () => { if (resp.rejeita !== undefined) throw resp.rejeita; return resp; });
    const { r, log } = await rodar(p, (Api, m) => Api.requisicao(m, '/api/x?y=1', m === 'GET' ? undefined : {}), metodo);
    if (esperado.ok !== undefined) assert.deepEqual(r, esperado, nome);
    else {
      assert.ok(r.erro, nome + ': should reject');
      assert.equal(r.erro.nome, 'VelundaErro', nome);
      assert.ok(r.erro.ehErro && r.erro.ehVelunda, nome + ': a real Error');
      for (const [k, v] of Object.entries(esperado.erro)) assert.deepEqual(r.erro[k], v, `${nome}: ${k}`);
      if (!('requestId' in esperado.erro)) assert.equal(r.erro.requestId, null, nome);
    }
    assert.deepEqual(log, [...eventos, { fim: true }], nome + ': events before the caller');
  }
  await p.fechar();
});

test('a synchronous throw of the bridge becomes a rejection', async () => {
  const p = await h.pagina({ url: null });
  await p.contexto.addInitScript(() => {
    window.__VORTA__ = { invoke() { throw { status: 0, code: 'QUEBROU', message: 'x' }; } };
  });
  await p.page.goto(h.origem + KIT);
  const r = await p.page.evaluate(() => {
    let sync = null;
    let prom;
    try { prom = VelundaApi.appInfo(); } catch (e) { sync = e; }
    return prom.then(() => 'ok', (e) => ({ sync, code: e.code, nome: e.name }));
  });
  assert.deepEqual(r, { sync: null, code: 'QUEBROU', nome: 'VelundaErro' });
  await p.fechar();
});

test('without the bridge every call rejects with SEM_PONTE', async () => {
  const p = await h.pagina({ url: KIT, semPonte: true });
  const r = await p.page.evaluate(async () => {
    const calls = [() => VelundaApi.get('/api/me'), () => VelundaApi.post('/api/x', {}), () => VelundaApi.appInfo(),
      () => VelundaApi.auth.status(), () => VelundaApi.abrirLink('https://x'), () => VelundaApi.atualizacao.status()];
    const out = [];
    for (const c of calls) out.push(await c().then(() => null, (e) => [e.name, e.status, e.code, e.message]));
    return out;
  });
  for (const x of r) assert.deepEqual(x, ['VelundaErro', 0, 'SEM_PONTE', 'Abra a Velunda pelo aplicativo.']);
  await p.fechar();
});

test('host-command wrappers send their command and arguments', async () => {
  const respostas = {};
  for (const c of ['auth_solicitar_codigo', 'auth_verificar', 'auth_dev_entrar', 'auth_sair', 'auth_status',
    'app_info', 'atualizacao_status', 'atualizacao_reiniciar', 'abrir_link']) respostas[c] = (a) => ({ eco: a });
  const p = await h.pagina({ url: KIT, respostas });
  const r = await p.page.evaluate(async () => [
    await VelundaApi.auth.solicitarCodigo('a@b.c'),
    await VelundaApi.auth.verificar('a@b.c', '123456'),
    await VelundaApi.auth.devEntrar('d@b.c'),
    await VelundaApi.auth.sair(),
    await VelundaApi.auth.status(),
    await VelundaApi.appInfo(),
    await VelundaApi.atualizacao.status(),
    await VelundaApi.atualizacao.reiniciar(),
    await VelundaApi.abrirLink('https://x/y'),
  ]);
  assert.deepEqual(p.chamadas.map((c) => [c.nome, c.args]), [
    ['auth_solicitar_codigo', { email: 'a@b.c' }],
    ['auth_verificar', { email: 'a@b.c', codigo: '123456' }],
    ['auth_dev_entrar', { email: 'd@b.c' }],
    ['auth_sair', {}],
    ['auth_status', {}],
    ['app_info', {}],
    ['atualizacao_status', {}],
    ['atualizacao_reiniciar', {}],
    ['abrir_link', { url: 'https://x/y' }],
  ]);
  assert.deepEqual(r[1], { eco: { email: 'a@b.c', codigo: '123456' } });
  await p.fechar();
});

test('listeners: order, copy of the list, exceptions contained, on/off', async () => {
  const p = await h.pagina({ url: KIT, respostas: { api_request: { status: 200, body: { success: true, data: 7 } } } });
  const r = await p.page.evaluate(async () => {
    const log = [];
    const b = () => log.push('b');
    const tarde = () => log.push('tarde');
    const a = () => { log.push('a'); VelundaApi.on('escrita', tarde); VelundaApi.off('escrita', b); };
    VelundaApi.on('escrita', a);
    VelundaApi.on('escrita', () => { throw new Error('ouvinte quebrado'); });
    VelundaApi.on('escrita', b);
    VelundaApi.on('escrita', b);
    const v = await VelundaApi.post('/api/x', {});
    log.push('|');
    VelundaApi.off('escrita', a);
    const rm = VelundaApi.on('escrita', () => log.push('c'));
    rm();
    await VelundaApi.post('/api/x', {});
    return { v, log };
  });
  assert.equal(r.v, 7);
  // b was registered twice: both ran in the first dispatch (copy), both were removed for the second
  assert.deepEqual(r.log, ['a', 'b', 'b', '|', 'tarde']);
  assert.ok(p.consola.some((m) => m.tipo === 'error' && m.texto.includes('escrita')));
  await p.fechar();
});

test('Erro and mensagem', async () => {
  const p = await h.pagina({ url: KIT });
  const r = await p.page.evaluate(() => {
    const e = new VelundaApi.Erro('x', null, '', undefined);
    const f = VelundaApi.Erro(404, 'NAO_ACHEI', 'Sumiu.', 'r1');
    return {
      e: [e.name, e.status, e.code, e.message, e.requestId, e instanceof Error, String(e)],
      f: [f.status, f.code, f.message, f.requestId],
      m: [VelundaApi.mensagem({ status: 429 }), VelundaApi.mensagem({ status: 404, message: 'Própria.' }),
        VelundaApi.mensagem(null), VelundaApi.mensagem({ status: 507 })],
    };
  });
  assert.deepEqual(r.e, ['VelundaErro', 0, 'SEM_CONEXAO', M[0], null, true, 'VelundaErro: ' + M[0]]);
  assert.deepEqual(r.f, [404, 'NAO_ACHEI', 'Sumiu.', 'r1']);
  assert.deepEqual(r.m, ['Muitas tentativas. Espere um pouco e tente de novo.', 'Própria.', M[0], M[500]]);
  await p.fechar();
});
