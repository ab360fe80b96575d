'use strict';
// axe-core on the sign-in screen and on the chrome (nothing open, the
// palette, each menu, the bell open), in both themes: no violation of impact
// "serious" or "critical". Screenshots of each state go to saida/.
const test = require('node:test');
const assert = require('node:assert/strict');
const { usarHarness } = require('./harness');
const { semViolacoesNosTemas, porTema } = require('./axe');
const A = require('./core-apoio');

const h = usarHarness();
const DEBUG = { debug: true, api: 'https://svc.test', cirrano: 'https://c.test' };

// The page with a live clock (axe uses timers of its own).
async function abrir(op) {
  const s = op.servico || new A.Servico();
  const p = await h.pagina({
    respostas: Object.assign({
      app_info: DEBUG,
      auth_status: op.authStatus,
      api_request: (args) => s.responder(args),
    }, op.respostas || {}),
  });
  p.servico = s;
  await A.esperarFase(p, op.fase);
  return p;
}

async function fotos(p, nome) {
  for (const tema of ['dark', 'light']) {
    await porTema(p.page, tema);
    await h.screenshot(p.page, `a11y-${nome}-${tema}`);
  }
  await p.page.evaluate(() => document.documentElement.removeAttribute('data-theme'));
}

test('the sign-in screen: e-mail step with the development list, code step, error', async () => {
  const p = await abrir({
    fase: 'login',
    authStatus: { logado: false },
    respostas: { auth_solicitar_codigo: () => ({ mascara: 'a***@boreal.com.br' }) },
  });
  await A.esperar(p, () => !!document.querySelector('#login input'));
  await semViolacoesNosTemas(p.page, { nome: 'login: e-mail' });
  await fotos(p, 'login-email');
  await p.page.fill('#loginEmail', 'ana@boreal.com.br');
  await p.page.keyboard.press('Enter');
  await A.esperar(p, () => Velunda.state.login.etapa === 'codigo');
  await semViolacoesNosTemas(p.page, { nome: 'login: code' });
  await p.page.fill('#loginCodigo', '12');
  await p.page.keyboard.press('Enter');
  await A.esperar(p, () => !!Velunda.state.login.erro);
  await semViolacoesNosTemas(p.page, { nome: 'login: error' });
  await fotos(p, 'login-erro');
  assert.deepEqual(p.erros, []);
  await p.fechar();
});

test('the chrome: nothing open, the palette, each menu, the bell open', async () => {
  const s = new A.Servico();
  s.rota('GET /api/nav/contadores', () => ({ meus: 2, aprovacoes: 1, notificacoesNaoLidas: 3 }));
  s.rota('GET /api/busca', () => ({ q: '', pedidos: [{ numero: 'PED-7', titulo: 'Notebook', icone: 'ph-laptop', dica: 'Em triagem' }] }));
  s.rota('GET /api/notificacoes', () => ({
    itens: [
      { id: 'n1', numero: 'PED-7', icone: 'ph-check-circle', texto: 'Seu pedido PED-7 foi aprovado', criadoEm: '2026-10-08T11:00:00-03:00', lida: false, canais: ['email'] },
      { id: 'n2', numero: null, icone: null, texto: 'Bem-vinda à Velunda', criadoEm: '2026-10-01T09:00:00-03:00', lida: true, canais: [] },
    ],
    naoLidas: 1,
  }));
  const me = A.me(A.PESSOA_A, { papel: 'solicitante', gestorDe: [{ id: 2, nome: 'Financeiro' }], papelRotulo: 'Gestora' });
  const p = await abrir({ fase: 'app', authStatus: { logado: true, me }, servico: s });
  await A.esperar(p, () => !!Velunda.state.contadores && !!document.querySelector('#nav [data-go]'));
  // the page area belongs to each page's own check
  const op = (nome) => ({ nome, contexto: { exclude: [['#view']] } });

  await semViolacoesNosTemas(p.page, op('chrome'));
  await fotos(p, 'moldura');

  await p.page.click('#palBtn');
  await A.esperar(p, () => !!document.querySelector('#palList [data-pi]') && Velunda.state.pal.busca);
  await semViolacoesNosTemas(p.page, op('palette'));
  await fotos(p, 'paleta');
  await p.page.keyboard.press('Escape');

  for (const [botao, nome] of [['#wsTrigger', 'account menu of the column'], ['#avatarBtn', 'account menu of the avatar']]) {
    await p.page.click(botao);
    await A.esperar(p, () => !!Velunda.state.menu);
    await semViolacoesNosTemas(p.page, op(nome));
    await fotos(p, botao === '#wsTrigger' ? 'menu-coluna' : 'menu-avatar');
    await p.page.keyboard.press('Escape');
  }

  await p.page.click('#bellBtn');
  await A.esperar(p, () => !!document.querySelector('#bellPop [data-notif]'));
  await semViolacoesNosTemas(p.page, op('bell'));
  await fotos(p, 'sino');
  await p.page.keyboard.press('Escape');

  // folded column
  await p.page.click('#sbToggle');
  await semViolacoesNosTemas(p.page, op('folded column'));
  await fotos(p, 'coluna-dobrada');
  assert.deepEqual(p.erros, []);
  await p.fechar();
});
