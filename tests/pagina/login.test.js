'use strict';
// The sign-in screen in the real page: both steps, local checks, the code field's
// cleaning, error wording, the development people list, and entering the app.
const test = require('node:test');
const assert = require('node:assert/strict');
const { usarHarness } = require('./harness');

const h = usarHarness();

const PESSOA = { id: 7, nome: 'Marina Duarte', email: 'marina.duarte@boreal.com.br', iniciais: 'MD', cor: '#2f7de1', setorNome: 'Comercial' };
const ME = { papel: 'solicitante', gestorDe: [], papelRotulo: 'Solicitante', pessoa: PESSOA, espacoAtual: { id: 1, nome: 'Tecnologia' }, espacos: [] };

function ok(data) { return { status: 200, body: { success: true, data } }; }

// api_request answers for a person who entered: /api/me, counters, anything else empty.
function servico(me = ME) {
  return (args) => {
    const p = args.path.split('?')[0];
    if (p === '/api/me') return ok(me);
    if (p === '/api/nav/contadores') return ok({ meus: 0, aprovacoes: 0, setor: null, notificacoesNaoLidas: 0 });
    return ok({});
  };
}

async function abrir(op = {}) {
  const p = await h.pagina({
    respostas: Object.assign({
      app_info: { debug: false, api: 'https://svc', cirrano: 'https://cir' },
      auth_status: { logado: false },
      api_request: servico(),
    }, op.respostas || {}),
    viewport: op.viewport,
    esquema: op.esquema,
  });
  await p.page.waitForSelector('#loginEmail');
  return p;
}

const loginState = (p) => p.page.evaluate(() => Object.assign({}, Velunda.state.login));
const textoErro = (p) => p.page.$eval('#loginErro', (e) => e.textContent).catch(() => null);

async function irParaCodigo(p, email = 'marina.duarte@boreal.com.br') {
  await p.page.fill('#loginEmail', email);
  await p.page.press('#loginEmail', 'Enter');
  await p.page.waitForSelector('#loginCodigo');
}

test('the e-mail step: labels, example address at the organisation, focus', async () => {
  const p = await abrir();
  const r = await p.page.evaluate(() => {
    const c = document.getElementById('loginEmail');
    return {
      foco: document.activeElement.id,
      tipo: c.type, modo: c.inputMode, auto: c.autocomplete, spell: c.spellcheck,
      ph: c.placeholder,
      rotulo: document.querySelector('label[for=loginEmail]').textContent,
      botao: document.querySelector('.vl-login-card button[type=submit]').textContent,
      titulo: document.querySelector('#login h1').textContent,
      validar: c.form.noValidate,
      dev: !!document.querySelector('[data-act=login-dev]'),
      inerte: document.getElementById('app').inert,
      rodape: document.querySelector('.vl-login-rodape').textContent,
    };
  });
  assert.deepEqual(r, {
    foco: 'loginEmail', tipo: 'email', modo: 'email', auto: 'email', spell: false,
    ph: 'voce@boreal.com.br', rotulo: 'E-mail corporativo', botao: 'Enviar código por e-mail',
    titulo: 'Entrar na Velunda', validar: true, dev: false, inerte: true,
    rodape: 'Não tem acesso? Fale com o admin do espaço.',
  });
  await p.fechar();
});

test('malformed addresses are refused locally, without a host call', async () => {
  const p = await abrir({ respostas: { auth_status: { logado: false, aviso: 'Aviso qualquer' } } });
  assert.equal(await p.page.$eval('.vl-login-aviso', (e) => e.getAttribute('role')), 'status');
  for (const email of ['ana@boreal', 'ana silva@boreal.com.br', 'ana@@boreal.com.br', 'ana@b@oreal.com', '', '   ', '@boreal.com.br']) {
    await p.page.fill('#loginEmail', email);
    await p.page.click('.vl-login-card button[type=submit]');
    assert.equal(await textoErro(p), 'Digite um e-mail válido.', email);
    assert.equal(await p.page.$eval('#loginEmail', (e) => e.getAttribute('aria-invalid')), 'true');
    assert.equal(await p.page.$('.vl-login-aviso'), null, 'the notice is cleared');
  }
  assert.equal(p.chamadasDe('auth_solicitar_codigo').length, 0);
  await p.fechar();
});

test('the address is trimmed; without a masked form the code step shows it', async () => {
  let solta;
  const p = await abrir({ respostas: { auth_solicitar_codigo: () => new Promise((r) => { solta = r; }) } });
  await p.page.fill('#loginEmail', '  marina.duarte@boreal.com.br  ');
  await p.page.press('#loginEmail', 'Enter');
  await p.page.waitForSelector('.vl-login-enviar[disabled][aria-busy=true]');
  assert.equal(await p.page.$eval('.vl-login-enviar', (e) => e.textContent), 'Enviando…');
  // a second submit while sending is refused
  await p.page.evaluate(() => document.querySelector('form[data-submit]').requestSubmit());
  assert.equal(p.chamadasDe('auth_solicitar_codigo').length, 1);
  assert.deepEqual(p.chamadasDe('auth_solicitar_codigo')[0].args, { email: 'marina.duarte@boreal.com.br' });
  solta({});
  await p.page.waitForSelector('#loginCodigo');
  assert.equal(await p.page.$eval('.vl-login-mascara', (e) => e.textContent), 'marina.duarte@boreal.com.br');
  const campo = await p.page.evaluate(() => {
    const c = document.getElementById('loginCodigo');
    return { foco: document.activeElement.id, modo: c.inputMode, auto: c.autocomplete, max: c.maxLength, ph: c.placeholder, nome: c.getAttribute('aria-label') };
  });
  assert.deepEqual(campo, { foco: 'loginCodigo', modo: 'numeric', auto: 'one-time-code', max: 6, ph: '000000', nome: 'Código de 6 dígitos' });
  await p.fechar();
});

test('the masked address the host returns is what the code step shows', async () => {
  const p = await abrir({ respostas: { auth_solicitar_codigo: { email: 'ma***@boreal.com.br' } } });
  await irParaCodigo(p);
  assert.equal(await p.page.$eval('.vl-login-mascara', (e) => e.textContent), 'ma***@boreal.com.br');
  assert.equal((await loginState(p)).mascara, 'ma***@boreal.com.br');
  await p.fechar();
});

test('pasting a code with spaces or dashes keeps the digits and verifies once', async () => {
  const p = await abrir({
    respostas: {
      auth_solicitar_codigo: {},
      auth_verificar: () => { throw { status: 401, code: 'CODIGO_INVALIDO', message: 'x' }; },
    },
  });
  await p.contexto.grantPermissions(['clipboard-read', 'clipboard-write'], { origin: h.origem });
  await irParaCodigo(p);
  const colados = ['12 34 56', '12-34-56', ' 123-456 ', '1234567'];
  for (const [i, colado] of colados.entries()) {
    // a real paste: the field's maxlength would cut "12 34 56" to "12 34 " on its own
    await p.page.evaluate((t) => navigator.clipboard.writeText(t), colado);
    await p.page.focus('#loginCodigo');
    await p.page.keyboard.press('Control+V');
    await esperarErro(p, i + 1);
    const v = p.chamadasDe('auth_verificar');
    assert.equal(v.length, i + 1, colado);
    assert.deepEqual(v[i].args, { email: 'marina.duarte@boreal.com.br', codigo: '123456' }, colado);
  }
  await p.fechar();
});

// Waits for the n-th verification's failure to be drawn (the field is emptied each time).
async function esperarErro(p, n) {
  for (let i = 0; i < 300; i++) {
    if (p.chamadasDe('auth_verificar').length >= n &&
        await p.page.evaluate(() => !!document.getElementById('loginErro') && !Velunda.state.login.enviando)) return;
    await new Promise((r) => setTimeout(r, 30));
  }
  throw new Error('verificação não terminou');
}

test('typing keeps digits only, a seventh is dropped, a short code is refused', async () => {
  const p = await abrir({ respostas: { auth_solicitar_codigo: {}, auth_verificar: () => new Promise(() => {}) } });
  await irParaCodigo(p);
  await p.page.type('#loginCodigo', '1a2-3');
  assert.equal(await p.page.$eval('#loginCodigo', (e) => e.value), '123');
  await p.page.press('#loginCodigo', 'Enter');
  assert.equal(await textoErro(p), 'O código tem 6 números.');
  assert.equal(p.chamadasDe('auth_verificar').length, 0);
  // more than six characters set at once (autofill): cut to six, verified once
  await p.page.evaluate(() => {
    const c = document.getElementById('loginCodigo');
    c.value = '9876543';
    c.dispatchEvent(new Event('input', { bubbles: true }));
  });
  await p.page.waitForSelector('.vl-login-enviar[disabled]');
  assert.equal(await p.page.$eval('#loginCodigo', (e) => e.value), '987654');
  assert.deepEqual(p.chamadasDe('auth_verificar').map((c) => c.args.codigo), ['987654']);
  await p.fechar();
});

test('a wrong code empties the field; typing again removes the message without a redraw', async () => {
  const p = await abrir({
    respostas: {
      auth_solicitar_codigo: {},
      auth_verificar: () => { throw { status: 401, code: 'CODIGO_INVALIDO', message: 'Código inválido.' }; },
    },
  });
  await irParaCodigo(p);
  await p.page.type('#loginCodigo', '111111');
  await p.page.waitForSelector('#loginErro');
  assert.equal(await textoErro(p), 'Código inválido ou vencido. Confira os números ou peça um novo.');
  assert.equal(await p.page.$eval('#loginCodigo', (e) => e.value), '');
  assert.equal(await p.page.evaluate(() => document.activeElement.id), 'loginCodigo');
  await p.page.evaluate(() => { document.querySelector('.vl-login-card').__marca = 1; });
  await p.page.keyboard.type('2');
  const r = await p.page.evaluate(() => ({
    mesmoCartao: document.querySelector('.vl-login-card').__marca === 1,
    erro: !!document.getElementById('loginErro'),
    invalido: document.getElementById('loginCodigo').getAttribute('aria-invalid'),
    registro: Velunda.state.login.erro,
    valor: document.getElementById('loginCodigo').value,
  }));
  assert.deepEqual(r, { mesmoCartao: true, erro: false, invalido: null, registro: null, valor: '2' });
  await p.fechar();
});

test('"Reenviar código" keeps the code step, empties the field and shows the toast', async () => {
  const respostas = [{ email: 'ma***@boreal.com.br' }, { email: 'm****@boreal.com.br' }, {}];
  const p = await abrir({ respostas: { auth_solicitar_codigo: () => respostas.shift() } });
  await irParaCodigo(p);
  await p.page.type('#loginCodigo', '12');
  await p.page.click('[data-act=login-reenviar]');
  await p.page.waitForSelector('.vl-toast');
  assert.equal(await p.page.$eval('.vl-toast-msg', (e) => e.textContent), 'Enviamos outro código para m****@boreal.com.br');
  assert.ok(await p.page.$('.vl-toast .ph-envelope-simple'));
  assert.equal(await p.page.$eval('#loginCodigo', (e) => e.value), '');
  assert.equal(await p.page.$eval('.vl-login-mascara', (e) => e.textContent), 'm****@boreal.com.br');
  // without a masked form the previous mask stays and the toast names the typed address
  await p.page.click('[data-act=login-reenviar]');
  await p.page.waitForFunction(() => document.querySelector('.vl-toast-msg').textContent.endsWith('marina.duarte@boreal.com.br'));
  assert.equal(await p.page.$eval('.vl-login-mascara', (e) => e.textContent), 'm****@boreal.com.br');
  assert.equal((await loginState(p)).etapa, 'codigo');
  // a refusal uses the e-mail step's wording
  p.responder('auth_solicitar_codigo', () => { throw { status: 429, code: 'LIMITE', message: 'x' }; });
  await p.page.click('[data-act=login-reenviar]');
  await p.page.waitForSelector('#loginErro');
  assert.equal(await textoErro(p), 'Muitas tentativas. Espere alguns minutos e tente de novo.');
  await p.fechar();
});

test('after "Voltar" the address is in the field with the caret at its end', async () => {
  const p = await abrir({ respostas: { auth_solicitar_codigo: {} } });
  await irParaCodigo(p, 'rafael.nunes@boreal.com.br');
  await p.page.type('#loginCodigo', '12');
  await p.page.click('[data-act=login-voltar]');
  await p.page.waitForSelector('#loginEmail');
  assert.equal(await p.page.evaluate(() => document.activeElement.id), 'loginEmail');
  // e-mail fields hide their selection: typing shows where the caret is
  await p.page.keyboard.type('x');
  assert.equal(await p.page.$eval('#loginEmail', (e) => e.value), 'rafael.nunes@boreal.com.brx');
  const l = await loginState(p);
  assert.equal(l.codigo, '');
  assert.equal(l.etapa, 'email');
  assert.equal(l.email, 'rafael.nunes@boreal.com.brx');
  await p.fechar();
});

test('error wording by status and step', async () => {
  const p = await abrir();
  const casos = [
    [0, null, 'email', 'Não foi possível falar com a Velunda. Confira a conexão e tente de novo.'],
    [0, 'Tempo esgotado.', 'codigo', 'Tempo esgotado.'],
    [400, 'x', 'codigo', 'O código tem 6 números.'],
    [400, 'x', 'email', 'Digite um e-mail válido.'],
    [400, 'x', 'dev', 'Digite um e-mail válido.'],
    [401, 'x', 'email', 'Código inválido ou vencido. Confira os números ou peça um novo.'],
    [404, 'x', 'dev', 'Essa pessoa não existe no banco local (rode velunda-servico resetar para recriar as pessoas de exemplo)'],
    [404, 'Não achei.', 'email', 'Não achei.'],
    [429, 'x', 'codigo', 'Muitas tentativas. Espere alguns minutos e tente de novo.'],
    [500, 'x', 'email', 'A Velunda teve um problema agora. Tente de novo em instantes.'],
    [503, 'x', 'dev', 'A Velunda teve um problema agora. Tente de novo em instantes.'],
    [403, 'Sem acesso.', 'email', 'Sem acesso.'],
  ];
  const r = await p.page.evaluate((cs) => cs.map(([s, m, etapa]) => {
    const e = new VelundaApi.Erro(s, 'X', m);
    return Velunda.views.login.mensagemErro(e, etapa);
  }), casos);
  assert.deepEqual(r, casos.map((c) => c[3]));
  // the fallback when an error carries no message at all
  assert.equal(await p.page.evaluate(() => Velunda.views.login.mensagemErro({ status: 418 }, 'email')), 'Não deu certo. Tente de novo.');
  await p.fechar();
});

test('a failed send shows the wording under the field and ends the sending state', async () => {
  const p = await abrir({ respostas: { auth_solicitar_codigo: () => { throw { status: 0, code: 'SEM_CONEXAO', message: '' }; } } });
  await p.page.fill('#loginEmail', 'marina.duarte@boreal.com.br');
  await p.page.press('#loginEmail', 'Enter');
  await p.page.waitForSelector('#loginErro');
  assert.equal(await textoErro(p), 'Não foi possível falar com a Velunda. Confira a conexão e tente de novo.');
  const l = await loginState(p);
  assert.equal(l.enviando, false);
  assert.equal(l.etapa, 'email');
  assert.equal(await p.page.$eval('.vl-login-enviar', (e) => e.disabled), false);
  // typing clears it in place
  await p.page.type('#loginEmail', 'x');
  assert.equal(await p.page.$('#loginErro'), null);
  assert.equal(await p.page.$eval('#loginEmail', (e) => e.hasAttribute('aria-invalid')), false);
  await p.fechar();
});

test('a verified code enters the app; a 401 on /api/me comes back with the notice', async () => {
  const p = await abrir({ respostas: { auth_solicitar_codigo: {}, auth_verificar: {} } });
  await irParaCodigo(p);
  await p.page.type('#loginCodigo', '123456');
  await p.page.waitForFunction(() => Velunda.state.fase === 'app');
  assert.equal(await p.page.evaluate(() => document.getElementById('login').hidden), true);
  assert.deepEqual(p.chamadasDe('auth_verificar')[0].args, { email: 'marina.duarte@boreal.com.br', codigo: '123456' });
  assert.ok(p.chamadasDe('api_request').some((c) => c.args.path.startsWith('/api/me')));
  assert.equal((await loginState(p)).codigo, '');
  await p.fechar();

  const q = await abrir({
    respostas: {
      auth_solicitar_codigo: {}, auth_verificar: {},
      api_request: () => ({ status: 401, body: { success: false, error: { code: 'NAO_AUTENTICADO', message: 'x' } } }),
    },
  });
  await irParaCodigo(q);
  await q.page.type('#loginCodigo', '123456');
  await q.page.waitForSelector('.vl-login-aviso');
  assert.equal(await q.page.$eval('.vl-login-aviso', (e) => e.textContent), 'Sua sessão terminou. Entre de novo.');
  const l = await loginState(q);
  assert.equal(l.etapa, 'email');
  assert.equal(l.email, 'marina.duarte@boreal.com.br');
  assert.equal(await q.page.$eval('#loginEmail', (e) => e.value), 'marina.duarte@boreal.com.br');
  await q.fechar();
});

test('the development list shows only in a debug build and enters as that person', async () => {
  const rel = await abrir();
  assert.equal(await rel.page.$('.vl-login-dev'), null);
  await rel.fechar();
  const falhou = await abrir({ respostas: { app_info: () => { throw { status: 0, code: 'X', message: 'x' }; } } });
  assert.equal(await falhou.page.$('.vl-login-dev'), null);
  await falhou.fechar();

  const p = await abrir({
    respostas: {
      app_info: { debug: true, api: 'https://svc', cirrano: 'https://cir' },
      auth_dev_entrar: () => { throw { status: 404, code: 'NAO_ENCONTRADO', message: 'x' }; },
    },
  });
  const linhas = await p.page.$$eval('[data-act=login-dev]', (bs) => bs.map((b) => ({
    email: b.getAttribute('data-email'),
    ini: b.querySelector('.vl-login-ini').textContent,
    nome: b.querySelector('.vl-login-pessoa-nome').textContent,
  })));
  const esperadas = await p.page.evaluate(() => Velunda.PERSONAS_DEV.map((x) => ({ email: x.email, ini: x.iniciais, nome: x.nome })));
  assert.equal(linhas.length, 5);
  assert.deepEqual(linhas, esperadas);
  assert.equal(await p.page.$eval('.vl-login-dev-titulo', (e) => e.textContent), 'Entrar como · desenvolvimento');
  await p.page.click(`[data-email="${linhas[1].email}"]`);
  await p.page.waitForSelector('#loginErro');
  assert.match(await textoErro(p), /^Essa pessoa não existe no banco local \(.*velunda-servico resetar.*\)$/);
  assert.deepEqual(p.chamadasDe('auth_dev_entrar')[0].args, { email: linhas[1].email });
  assert.equal((await loginState(p)).enviando, false);

  p.responder('auth_dev_entrar', {});
  await p.page.click(`[data-email="${linhas[0].email}"]`);
  await p.page.waitForFunction(() => Velunda.state.fase === 'app');
  await p.fechar();
});
