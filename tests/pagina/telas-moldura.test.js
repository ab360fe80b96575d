'use strict';
// Screenshots of the sign-in screen and of the chrome, in both themes, for people to
// look at (saida/, outside the source tree). Each also checks what it shows is there.
const test = require('node:test');
const assert = require('node:assert/strict');
const { usarHarness } = require('./harness');

const h = usarHarness();

const ESPACO = { id: 1, nome: 'Tecnologia' };
const ME = {
  papel: 'admin', gestorDe: [], papelRotulo: 'Admin do espaço', espacoAtual: ESPACO, espacos: [ESPACO],
  pessoa: { id: 3, nome: 'Beatriz Lima', email: 'beatriz.lima@boreal.com.br', iniciais: 'BL', cor: '#7c3aed', setorNome: 'Tecnologia' },
};
const ok = (data) => ({ status: 200, body: { success: true, data } });
const dormir = (ms) => new Promise((r) => setTimeout(r, ms));

async function esperar(p, fn) {
  for (let i = 0; i < 300; i++) {
    if (await p.page.evaluate(fn)) return;
    await dormir(50);
  }
  throw new Error('esperar: ' + fn);
}

for (const tema of ['dark', 'light']) {
  test(`sign-in screen (${tema})`, async () => {
    const p = await h.pagina({
      esquema: tema,
      movimento: 'reduce',
      respostas: {
        app_info: { debug: true, api: 'https://svc', cirrano: 'https://cir' },
        auth_status: { logado: false, aviso: 'Sua sessão terminou. Entre de novo.' },
        auth_solicitar_codigo: { email: 'ma***@boreal.com.br' },
        auth_verificar: () => { throw { status: 401, code: 'CODIGO_INVALIDO', message: 'x' }; },
      },
    });
    await p.page.waitForSelector('#loginEmail');
    await p.page.evaluate(() => document.fonts.ready);
    assert.equal(await p.page.$$eval('[data-act=login-dev]', (b) => b.length), 5);
    await h.screenshot(p.page, `login-email-${tema}`);
    await p.page.fill('#loginEmail', 'marina.duarte@boreal.com.br');
    await p.page.press('#loginEmail', 'Enter');
    await p.page.waitForSelector('#loginCodigo');
    await p.page.type('#loginCodigo', '123456');
    await p.page.waitForSelector('#loginErro');
    await h.screenshot(p.page, `login-codigo-${tema}`);
    await p.fechar();
  });

  test(`chrome: column, menus, bell, palette (${tema})`, async () => {
    const p = await h.pagina({
      esquema: tema,
      movimento: 'reduce',
      respostas: {
        app_info: { debug: true, api: 'https://svc', cirrano: 'https://cir' },
        auth_status: { logado: true, me: ME },
        api_request: (args) => {
          const c = args.path.split('?')[0];
          if (c === '/api/nav/contadores') return ok({ aprovacoes: 3, fila: 12, notificacoesNaoLidas: 150, setor: null });
          if (c === '/api/notificacoes') {
            const t = Date.now();
            return ok({ naoLidas: 150, itens: [
              { id: 'n1', numero: 'PED-1043', icone: 'ph-chat-circle', texto: 'Marina respondeu no PED-1043: a nota fiscal está anexada agora, pode conferir?', criadoEm: new Date(t - 4 * 60000).toISOString(), lida: false, canais: ['email'] },
              { id: 'n2', numero: 'PED-1040', icone: 'ph-check-square', texto: 'Rafael aprovou o PED-1040', criadoEm: new Date(t - 2 * 3600000).toISOString(), lida: false },
              { id: 'n3', texto: 'O caminho Infraestrutura mudou de time', criadoEm: new Date(t - 3 * 86400000).toISOString(), lida: true },
            ] });
          }
          if (c === '/api/busca') {
            return ok({ q: 'no', pedidos: [{ numero: 'PED-1043', titulo: 'Nota fiscal do fornecedor não chegou', icone: 'ph-receipt', dica: 'Em triagem' }],
              tipos: [{ slug: 'nota', nome: 'Nota fiscal', descricao: 'Emissão e correção', icone: 'ph-receipt', selo: 'aprovação' }],
              caminhos: [{ slug: 'infra', nome: 'Infraestrutura', time: 'Time Infra' }], pessoas: [{ nome: 'Noêmia Santos', setor: 'Jurídico' }] });
          }
          return ok({});
        },
      },
    });
    await esperar(p, () => Velunda.state.fase === 'app' && Velunda.state.contadores);
    await p.page.evaluate(() => document.fonts.ready);
    assert.equal(await p.page.$eval('#bellBadge', (e) => e.textContent), '99+');
    await p.page.click('#wsTrigger');
    await h.screenshot(p.page, `moldura-conta-${tema}`);
    await p.page.click('#wsTrigger');
    await p.page.click('#bellBtn');
    await p.page.waitForSelector('#bellPop [data-notif]');
    await h.screenshot(p.page, `moldura-sino-${tema}`);
    await p.page.keyboard.press('Escape');
    await p.page.keyboard.press('[');
    await p.page.click('#avatarBtn');
    await h.screenshot(p.page, `moldura-dobrada-perfil-${tema}`);
    await p.page.keyboard.press('Escape');
    await p.page.keyboard.press('[');
    await p.page.keyboard.press('Control+k');
    await p.page.keyboard.type('no');
    await p.page.waitForFunction(() => document.body.textContent.includes('PED-1043 · Nota'));
    await h.screenshot(p.page, `moldura-paleta-${tema}`);
    await p.fechar();
  });
}
