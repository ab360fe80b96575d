'use strict';
// Live roads with the real host and service: the next person after a
// sign-out starts on the home; the service stopped and started again under a
// signed-in page (the status line comes and goes, a reply typed during the
// outage is kept and sent once after).
const test = require('node:test');
const assert = require('node:assert/strict');
const { usarVivo, VIVO_AUSENTE, PESSOAS } = require('./vivo');
const { semViolacoesNosTemas } = require('./axe');

const v = usarVivo();
const OPCOES = { skip: VIVO_AUSENTE, timeout: 600000 };

test('Rafael, after Marina signed out on a request of hers, lands on his home with nothing of her session', OPCOES, async () => {
  const p = await v.abrir(PESSOAS.solicitante, { rota: '#/p/PED-1006' });
  try {
    await p.page.waitForSelector('#view .vl-pedido', { timeout: 60000 });
    await p.page.click('#wsTrigger');
    await p.page.click('[data-sair]');
    await p.page.waitForFunction(() => Velunda.state.fase === 'login', null, { timeout: 30000 });
    await p.page.click(`[data-act="login-dev"][data-email="${PESSOAS.gestor}"]`);
    await p.page.waitForFunction(() => Velunda.state.fase === 'app' && Velunda.state.dados, null, { timeout: 60000 });
    const r = await p.page.evaluate(() => ({
      hash: location.hash, rota: Velunda.state.rota.nome, quem: Velunda.state.me.pessoa.email,
      view: document.getElementById('view').textContent, toast: document.getElementById('toastRegion').textContent.trim(),
      titulo: document.title, camada: VelundaUI.tipoCamada(),
    }));
    assert.deepEqual([r.hash, r.rota, r.quem, r.titulo, r.camada], ['#/inicio', 'inicio', PESSOAS.gestor, 'Início · Velunda', null]);
    assert.ok(!/Nada para ver aqui|PED-1006/.test(r.view), r.view.slice(0, 200));
    assert.ok(!/Você saiu da Velunda/.test(r.toast), r.toast);
    await v.screenshot(p.page, 'vivo-rafael-depois-de-marina');
  } finally {
    await p.fechar();
  }
});

const linha = (p) => p.page.evaluate(() => {
  const l = document.getElementById('linhaConexao');
  return l && !l.hidden ? l.textContent.replace(/\s+/g, ' ').trim() : null;
});

async function pararServico() {
  const s = v.servico;
  const fim = new Promise((r) => s.once('exit', r));
  s.kill('SIGTERM');
  await fim;
}

test('the service stopped and started under a signed-in page: the line comes and goes, the reply goes once', OPCOES, async () => {
  const p = await v.abrir(PESSOAS.solicitante, { rota: '#/p/PED-1006' });
  const RESPOSTA = 'Segue o relatório em CSV, obrigada!';
  try {
    await p.page.waitForSelector('#reqMsg', { timeout: 60000 });
    await pararServico();
    await p.page.fill('#reqMsg', RESPOSTA);
    const t0 = Date.now();
    await p.page.click('[data-act="msg"]');
    // the write shows at once (the button is busy until its answer comes)
    const ocupado = await p.page.evaluate(() => document.querySelector('[data-act="msg"]').getAttribute('aria-busy'));
    await p.page.waitForFunction(() => !document.getElementById('linhaConexao').hidden, null, { timeout: 90000 });
    const apareceu = Date.now() - t0;
    assert.match(await linha(p), /^Sem conexão com a Velunda\. Esta tela foi atualizada (há \d+ min|agora há pouco)\./);
    assert.equal(await p.page.inputValue('#reqMsg'), RESPOSTA, 'what was typed stays');
    console.log(`# aria-busy right after the click: ${ocupado}; status line after ${apareceu} ms`);
    await v.screenshot(p.page, 'vivo-sem-servico');
    await semViolacoesNosTemas(p.page, { contexto: '#linhaConexao', nome: 'linha de conexão' });

    // back: the line goes by itself (the page keeps trying), then the reply goes once
    if (!(await v.abrirServico())) throw new Error('o serviço não voltou na mesma porta');
    await p.page.waitForFunction(() => document.getElementById('linhaConexao').hidden, null, { timeout: 120000 });
    assert.equal(await p.page.inputValue('#reqMsg'), RESPOSTA);
    await p.page.click('[data-act="msg"]');
    await p.page.waitForFunction(() => /Resposta enviada/.test(document.getElementById('toastRegion').textContent), null, { timeout: 60000 });
    const n = v.sql('SELECT count(*) AS n FROM pedido_mensagens m JOIN pedidos p ON p.id = m.pedido_id WHERE p.numero = 1006 ' +
      `AND m.corpo = '${RESPOSTA}'`)[0].n;
    assert.equal(n, 1);
    await v.screenshot(p.page, 'vivo-servico-voltou');
  } finally {
    await p.fechar();
  }
});
