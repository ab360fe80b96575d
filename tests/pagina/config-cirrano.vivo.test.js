'use strict';
// The tracker integration for real: the space's administrator works the
// "Cirrano" section through the real host commands and the development
// service, whose simulated tracker answers, signs and drifts like the real
// one. Each road checks what the service did, not only what the page shows.
// The roads run in order on one service: the key goes in first, a request of
// this file's own gets its task, and that task later drifts.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const https = require('node:https');
const { usarVivo, VIVO_AUSENTE, ate } = require('./vivo');
const { semViolacoesNosTemas } = require('./axe');

const v = usarVivo();
const OPCOES = { skip: VIVO_AUSENTE, timeout: 300000 };
const ESPERA = { timeout: 30000 };

const BEATRIZ = 'beatriz.lima@boreal.com.br';  // admin of Tecnologia, which sends to Cirrano
const LARISSA = 'larissa.teixeira@boreal.com.br';  // requester, Financeiro

const status = () => v.dados(BEATRIZ, 'GET', '/api/admin/cirrano/status');
const outbox = () => v.dados(BEATRIZ, 'GET', '/api/admin/cirrano/outbox?limite=200');
const vinculos = () => v.dados(BEATRIZ, 'GET', '/api/admin/cirrano/vinculos?limite=500');

// The development switches of the simulated tracker are not for the program
// (the host refuses /api/dev/ paths): the test calls the service itself.
let tokenDev = null;
function direto(metodo, caminho, corpo, token) {
  return new Promise((resolve, reject) => {
    const dados = corpo === undefined ? null : JSON.stringify(corpo);
    const req = https.request(new URL(caminho, v.origem), {
      method: metodo,
      ca: fs.readFileSync(path.join(v.pastaDados, 'ca.pem')),
      headers: Object.assign({ 'Content-Type': 'application/json' }, token ? { Authorization: 'Bearer ' + token } : {}),
    }, (res) => {
      let t = '';
      res.on('data', (d) => { t += d; });
      res.on('end', () => {
        const b = t ? JSON.parse(t) : {};
        if (!b.success) reject(new Error(`${metodo} ${caminho}: ${res.statusCode} ${t}`));
        else resolve(b.data);
      });
    });
    req.on('error', reject);
    req.end(dados);
  });
}
async function dev(metodo, caminho, corpo) {
  if (!tokenDev) tokenDev = (await direto('POST', '/api/dev/entrar', { email: BEATRIZ })).tokens.accessToken;
  return direto(metodo, caminho, corpo, tokenDev);
}

async function esperarToast(p, re) {
  await p.page.waitForFunction((fonte) => new RegExp(fonte).test(document.getElementById('toastRegion').textContent), re.source, ESPERA);
  return p.page.textContent('#toastRegion');
}

async function abrirCirrano() {
  const p = await v.abrir(BEATRIZ, { rota: '#/config/cirrano', viewport: { width: 1280, height: 3200 } });
  await p.page.waitForSelector('.ci-settings-page[data-section="cirrano"] .vl-cir-estado', ESPERA);
  return p;
}

// The section read again, as moving through the menu does.
async function reler(p) {
  await p.page.click('button[data-act="secao"][data-id="notificacoes"]');
  await p.page.waitForSelector('.ci-settings-page[data-section="notificacoes"]', ESPERA);
  await p.page.click('button[data-act="secao"][data-id="cirrano"]');
  await p.page.waitForSelector('.ci-settings-page[data-section="cirrano"] .vl-cir-estado', ESPERA);
}

const estado = (p) => p.page.textContent('.vl-cir-estado');
const estadoAgora = (p) => p.page.textContent('.vl-cir-estado-agora');

test('o admin informa a chave da API e testa a conexão', OPCOES, async () => {
  const CHAVE = 'boreal.cir_v1_VIVO-nao-volta-71c0';
  // The seed stores a key; taking it away gives the state a space starts in.
  await v.dados(BEATRIZ, 'PUT', '/api/admin/cirrano/chave', { chave: null });
  const p = await abrirCirrano();
  const antes = await status();
  assert.equal(antes.chave.configurada, false);
  assert.equal(antes.reconciliacao.pausadoMotivo, 'Sem chave da API');
  assert.equal(await estado(p), 'sem chave');
  assert.equal(await p.page.inputValue('input[data-cfg="espaco.cirranoWorkspaceId"]'), 'boreal', 'the seeded workspace');
  assert.equal(await p.page.textContent('button[data-act="abrir-form"][data-id="cirrano-chave"]'), 'Informar');
  assert.match(await p.page.textContent('.ci-settings-page[data-section="cirrano"]'), /—sem vencimento informado/);
  await p.page.click('button[data-act="abrir-form"][data-id="cirrano-chave"]');
  await p.page.waitForSelector('#cfgCirranoChave', ESPERA);
  const vence = await p.page.inputValue('#cfgCirranoVence');
  assert.match(vence, /^\d{4}-\d\d-\d\d$/);
  await p.page.fill('#cfgCirranoChave', CHAVE);
  await p.page.press('#cfgCirranoChave', 'Enter');
  const [a, m, d] = vence.split('-');
  await esperarToast(p, new RegExp(`^Chave do Cirrano trocada · vence em ${d}/${m}/${a}$`));
  await p.page.waitForFunction(() => !document.getElementById('cfgCirranoChave') &&
    document.querySelector('.vl-cir-estado').textContent === 'conectado', null, ESPERA);
  const st = await status();
  assert.equal(st.chave.configurada, true);
  assert.equal(st.chave.expiraEm, vence);
  assert.equal(await p.page.inputValue('input[aria-label="Chave da API v1 (só o final)"]'), st.chave.dica);
  assert.match(await p.page.evaluate(() => [...document.querySelectorAll('.ci-settings-row')]
    .find((r) => r.querySelector('.ci-account-setting-label').textContent === 'Vence em')
    .querySelector('.ci-settings-row-control').textContent), new RegExp(`^${d}/${m}/${a}36[456] dias$`));
  // Stored encrypted, never shown again.
  assert.equal((await p.page.content()).includes('nao-volta'), false);
  assert.equal(JSON.stringify(st).includes('nao-volta'), false);
  const [guardada] = v.sql('SELECT s.valor FROM segredos_espaco s JOIN espacos e ON e.id = s.espaco_id ' +
    "WHERE e.slug = 'tecnologia' AND s.nome = 'cirranoChave'");
  assert.equal(guardada.valor.includes('nao-volta'), false);

  await p.page.click('button[data-act="cirrano-testar"]');
  const t = await esperarToast(p, /^Conexão ok · \d+ times? · \d+ ms$/);
  const r = await v.dados(BEATRIZ, 'POST', '/api/admin/cirrano/testar', {});
  assert.equal(r.ok, true);
  assert.equal(Number(/· (\d+) times? ·/.exec(t)[1]), r.times.length, 'the teams the tracker listed');
  await semViolacoesNosTemas(p.page, { nome: 'cirrano vivo', contexto: '#view', semCeu: true });
  await v.screenshot(p.page, 'config-cirrano-vivo', { fullPage: true });
  await p.fechar();
});

test('o admin gira o segredo do webhook e manda um evento de teste, que chega à contagem da inbox', OPCOES, async () => {
  const SEGREDO = 'whsec_VIVO-nao-volta-5d2e8a';
  const p = await abrirCirrano();
  await p.page.click('button[data-act="abrir-form"][data-id="webhook-segredo"]');
  await p.page.waitForSelector('#cfgWebhookSegredo', ESPERA);
  await p.page.fill('#cfgWebhookSegredo', SEGREDO);
  await p.page.press('#cfgWebhookSegredo', 'Enter');
  await esperarToast(p, /^Segredo novo guardado · o anterior vale por 24 h$/);
  await p.page.waitForFunction(() => !document.getElementById('cfgWebhookSegredo'), null, ESPERA);
  const st = await status();
  assert.equal(st.webhook.configurado, true);
  const linha = () => p.page.evaluate(() => {
    const row = document.querySelector('button[data-id="webhook-segredo"]').closest('.ci-settings-row');
    return { ajuda: row.querySelector('.ci-account-help').textContent, controle: row.querySelector('.ci-settings-row-control').textContent };
  });
  // Only the hint comes back; a secret stored before stays accepted for 24 h.
  const l = await linha();
  assert.equal(l.controle, st.webhook.dica + 'Girar segredo');
  if (st.webhook.anterior) assert.match(l.ajuda, / O anterior vale até \d\d\/\d\d\/\d{4} \d+h(\d\d)?\.$/);
  assert.equal((await p.page.content()).includes('nao-volta'), false);
  assert.equal(JSON.stringify(await v.dados(BEATRIZ, 'GET', '/api/admin/config')).includes('nao-volta'), false);

  // While the integration is paused the inbox keeps what arrives unprocessed,
  // so the test event shows in the count.
  await dev('PUT', '/api/dev/cirrano/falhas', { pausado: true });
  try {
    await reler(p);
    assert.equal(await estado(p), 'pausado');
    assert.match(await p.page.textContent('.vl-cir-aviso'), /^Integração pausada: Pausada pelo interruptor de desenvolvimento\. Nada se perde/);
    const n0 = (await status()).inbox.naoProcessados;
    assert.match(await estadoAgora(p), new RegExp(' · inbox ' + n0 + ' pendentes?'));
    await p.page.click('button[data-act="cirrano-webhook-testar"]');
    await esperarToast(p, /^Evento de teste assinado · assinatura válida · 204 em \d+ ms$/);
    const [ev] = v.sql("SELECT COUNT(*) AS n FROM cirrano_inbox WHERE tipo = 'webhook.test' AND processado_em IS NULL");
    assert.equal(ev.n, 1, 'the signed test event is in the inbox');
    await reler(p);
    assert.match(await estadoAgora(p), new RegExp(' · inbox ' + (n0 + 1) + (n0 + 1 === 1 ? ' pendente' : ' pendentes')));
  } finally {
    await dev('PUT', '/api/dev/cirrano/falhas', { pausado: false });
  }
  // Running again, the worker takes it.
  await ate(() => v.sql('SELECT COUNT(*) AS n FROM cirrano_inbox WHERE processado_em IS NULL')[0].n === 0, 'inbox processada');
  await reler(p);
  assert.equal(await estado(p), 'conectado');
  assert.match(await estadoAgora(p), / · inbox 0 pendentes/);
  await p.fechar();
});

let pedido = null;  // this file's request with a task, for the two roads below

test('o admin reconcilia e vê listado o conflito de uma task mudada por fora', OPCOES, async () => {
  const d = await v.dados(LARISSA, 'POST', '/api/pedidos?espaco=tecnologia', {
    tipo: 'duvida', titulo: 'Planilha de custos que não exporta', impacto: 'pessoa', urgencia: 'esperar', espaco: 'tecnologia',
  });
  pedido = d.pedido.numero;
  // Its task is created through the outbox.
  const link = await ate(async () => (await vinculos()).find((l) => l.pedido.numero === pedido && l.task.code &&
    (l.statusSync === 'ok' || l.statusSync === 'sem_tempo_real')), 'task de ' + pedido);
  const code = link.task.code;
  // Somebody changes the task's labels in Cirrano and no webhook comes.
  await dev('POST', '/api/dev/cirrano/tasks/' + encodeURIComponent(code), { labels: ['mexida-por-fora'] });
  const p = await abrirCirrano();
  await p.page.click('button[data-act="cirrano-reconciliar"]');
  await esperarToast(p, /^Reconciliação pedida · o worker confere as tasks agora$/);
  await ate(async () => (await vinculos()).some((l) => l.task.code === code && l.statusSync === 'conflito'), 'conflito em ' + code);
  await reler(p);
  assert.match(await p.page.textContent('.vl-cir-filtro button[data-v="conflito"]'), /^Conflito · [1-9]\d*$/);
  await p.page.click('.vl-cir-filtro button[data-v="conflito"]');
  const linha = await p.page.waitForFunction((c) => {
    const li = [...document.querySelectorAll('.vl-cir-item')].find((x) => x.querySelector('.vl-cir-code') && x.querySelector('.vl-cir-code').textContent === c);
    return li ? li.textContent : null;
  }, code, ESPERA);
  const texto = await linha.jsonValue();
  assert.match(texto, new RegExp('^' + code + pedido));
  assert.match(texto, /conflito$/);
  // The last reconciliation is now.
  assert.match(await estadoAgora(p), /última reconciliação (agora|há \d+ min)/);
  await p.fechar();
});

test('o admin reenvia a entrada da outbox que ficou em revisão e a vê entregue', OPCOES, async () => {
  assert.ok(pedido, 'the road before made a conflict');
  const parada = await ate(async () => (await outbox()).find((o) => o.pedido && o.pedido.numero === pedido && o.status === 'revisao_manual'),
    'entrada em revisão de ' + pedido);
  const p = await abrirCirrano();
  const LINHA = `.vl-cir-item[data-id="${parada.id}"]`;
  await p.page.waitForSelector(LINHA, ESPERA);
  assert.equal(await p.page.textContent(LINHA + ' .vl-pill'), 'revisão manual');
  assert.match(await p.page.textContent(LINHA + ' .vl-cir-item-linha'), / · A task mudou no Cirrano/);
  await p.page.click(`${LINHA} button[data-act="outbox-reenviar"]`);
  await p.page.waitForSelector('#actDlg', ESPERA);
  assert.equal(await p.page.textContent('#actDlgTit'), `Reenviar ${parada.id}?`);
  await p.page.click('#actDlg button[type="submit"]');
  await esperarToast(p, new RegExp('^' + parada.id + ' de volta à fila de envio$'));
  // The worker delivers it, and the link is in sync again.
  const entregue = await ate(async () => (await outbox()).find((o) => o.id === parada.id && o.status === 'enviado'), 'entrega de ' + parada.id);
  assert.ok(entregue.enviadoEm);
  await ate(async () => (await vinculos()).some((l) => l.pedido.numero === pedido && (l.statusSync === 'ok' || l.statusSync === 'sem_tempo_real')),
    'vínculo de ' + pedido + ' em dia');
  await reler(p);
  await p.page.waitForSelector(LINHA, ESPERA);
  assert.equal(await p.page.textContent(LINHA + ' .vl-pill'), 'enviado');
  assert.match(await p.page.textContent(LINHA + ' .vl-cir-item-linha'), / · enviado (agora|há \d+ min)$/);
  assert.equal(await p.page.$(LINHA + ' button[data-act]'), null, 'a delivered entry has no buttons');
  await p.fechar();
});

// Last on purpose: the integration's clock only moves forward.
test('a chave vence: o admin vê "chave vencida", a data vencida é recusada e a chave nova volta a conectar', OPCOES, async () => {
  const antes = await status();
  assert.equal(antes.chave.configurada, true, 'the first road stored a key');
  await dev('POST', '/api/dev/cirrano/relogio', { avancarSeg: (antes.chave.diasParaVencer + 2) * 86400 });
  const st = await status();
  assert.equal(st.chave.vencida, true);
  const p = await abrirCirrano();
  assert.equal(await estado(p), 'chave vencida');
  assert.deepEqual(await p.page.$$eval('.vl-cir-aviso', (l) => l.map((x) => x.textContent)), [
    'Integração pausada: A chave da API venceu. Nada se perde: os envios esperam na outbox.',
    'A chave venceu. A outbox está pausada até a troca.',
  ]);
  await p.page.click('button[data-act="abrir-form"][data-id="cirrano-chave"]');
  await p.page.waitForSelector('#cfgCirranoChave', ESPERA);
  await p.page.fill('#cfgCirranoChave', 'boreal.cir_v1_VIVO-2-nao-volta-e41f');
  // The preset date is a year from the machine's today, already past on the moved clock.
  await p.page.press('#cfgCirranoChave', 'Enter');
  await esperarToast(p, /^A data de vencimento já passou\.$/);
  assert.equal(await p.page.inputValue('#cfgCirranoChave'), 'boreal.cir_v1_VIVO-2-nao-volta-e41f', 'a refused key stays typed');
  // The integration's today is the stored expiry plus the days past it; a year after that.
  const hoje = new Date(Date.parse(st.chave.expiraEm + 'T00:00:00Z') - st.chave.diasParaVencer * 86400000);
  const nova = new Date(hoje.getTime() + 365 * 86400000).toISOString().slice(0, 10);
  await p.page.fill('#cfgCirranoVence', nova);
  await p.page.press('#cfgCirranoChave', 'Enter');
  const [a, m, d] = nova.split('-');
  await esperarToast(p, new RegExp(`^Chave do Cirrano trocada · vence em ${d}/${m}/${a}$`));
  await p.page.waitForFunction(() => document.querySelector('.vl-cir-estado').textContent === 'conectado' &&
    !document.querySelector('.vl-cir-aviso'), null, ESPERA);
  assert.equal((await status()).chave.vencida, false);
  await p.fechar();
});

test('um time novo no Cirrano: o admin atualiza o cache e escolhe o time no editor do caminho', OPCOES, async () => {
  await dev('POST', '/api/dev/cirrano/times', { id: 'team-jur', key: 'JUR', name: 'Jurídico' });
  const times = async () => (await v.dados(BEATRIZ, 'GET', '/api/admin/cirrano/cache?model=team')).map((x) => x.id);
  assert.equal((await times()).includes('team-jur'), false, 'the cache is read only when asked');
  const p = await abrirCirrano();
  await p.page.click('button[data-act="cirrano-cache"]');
  await esperarToast(p, /^Atualização do cache do Cirrano pedida · recarregue em instantes$/);
  // The service's own worker reads the tracker again on its next cycle.
  await ate(async () => (await times()).includes('team-jur'), 'o time novo no cache');

  const [{ id }] = v.sql("SELECT c.id FROM caminhos c JOIN espacos e ON e.id = c.espaco_id WHERE e.slug = 'tecnologia' AND c.slug = 'dados'");
  await p.page.evaluate(() => { location.hash = '#/config/caminhos'; });
  await p.page.waitForSelector(`li[data-id="${id}"] .vl-cfg-item-icone`, ESPERA);
  await p.page.click(`li[data-id="${id}"] .vl-cfg-item-icone`);
  const sel = `select[data-cfg="cam.${id}.cirranoTeamId"]`;
  await p.page.waitForSelector(sel, ESPERA);
  assert.ok((await p.page.$$eval(sel + ' option', (l) => l.map((o) => o.textContent))).includes('JUR · Jurídico'));
  await p.page.selectOption(sel, 'team-jur');
  await ate(() => v.sql(`SELECT cirrano_team_id AS t FROM caminhos WHERE id = ${Number(id)}`)[0].t === 'team-jur', 'o caminho no time novo');
  await p.fechar();
});
