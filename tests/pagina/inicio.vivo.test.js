'use strict';
// The home and the dashboard live: each persona signs in and lands on the
// face the service gives them with the service's own figures; a triage person
// accepts from the home and the chip follows; the dashboard shows what the
// service computes for each period.
const test = require('node:test');
const assert = require('node:assert/strict');
const { usarVivo, VIVO_AUSENTE, PESSOAS } = require('./vivo');

const v = usarVivo();
const LIMITE = { timeout: 90000 };

const texto = (p, sel) => p.page.evaluate((s) => [...document.querySelectorAll(s)].map((e) => e.textContent.replace(/\s+/g, ' ').trim()), sel);
const valores = (p, sel) => p.page.evaluate((s) => [...document.querySelectorAll(s + ' .vl-kpi-valor')].map((e) => e.textContent), sel);

test('home: every persona lands on the face and the figures the service gives them', { skip: VIVO_AUSENTE, timeout: 240000 }, async () => {
  for (const [nome, email] of Object.entries(PESSOAS)) {
    const rec = await v.dados(email, 'GET', '/api/inicio');
    const p = await v.abrir(email, { rota: '#/inicio' });
    await p.page.waitForSelector('#view [data-face="' + (rec.visao === 'equipe' ? 'equipe' : 'portal') + '"]', LIMITE);
    assert.equal((await texto(p, '#view .vl-ini-saudacao'))[0], rec.saudacao.texto, nome);
    if (rec.visao === 'equipe') {
      assert.deepEqual(await valores(p, '#view .vl-ini-kpis'),
        [rec.kpis.ativos, rec.kpis.emTriagem, rec.kpis.prazoEstourado, rec.kpis.semDonoMaisDeUmDiaUtil].map(String), nome);
      assert.equal((await texto(p, '#view .vl-ini-chip b'))[0], rec.chip.triagem + ' na triagem', nome);
      // the month reading fitted in: the week's total is the service's
      await p.page.waitForSelector('#view .vl-graf-total', LIMITE);
      const mes = await v.dados(email, 'GET', '/api/painel?periodo=mes');
      assert.equal((await texto(p, '#view .vl-graf-total b'))[0], String(mes.semanaTotal), nome);
      assert.equal(await p.page.locator('#view .vl-ini-linha').count(), rec.topoDaFila.itens.length, nome);
      const podeTriar = ['admin', 'triador'].includes(rec.papel) && rec.proximoDaTriagem;
      assert.equal(await p.page.locator('#view .vl-ini-lado [data-act="aceitar"]').count(), podeTriar ? 1 : 0, nome);
    } else {
      assert.deepEqual(await valores(p, '#view .vl-ini-kpis').then((l) => l.slice(0, 3)),
        [rec.kpis.abertos, rec.kpis.naFila, rec.kpis.resolvidosNoMes].map(String), nome);
      assert.equal(await p.page.locator('#view .vl-ini-meus .vl-linha').count(), rec.meusAbertos.length, nome);
      assert.equal(await p.page.locator('#view .vl-ini-tipo').count(), rec.catalogo.length, nome);
      assert.equal(await p.page.locator('#view .vl-ini-lado [data-act="aprovar"]').count(),
        rec.precisaDeVoce && rec.precisaDeVoce.tipo === 'aprovacao' ? 1 : 0, nome);
    }
    await v.screenshot(p.page, 'vivo-inicio-' + nome);
    assert.deepEqual(p.erros, [], nome);
    await p.fechar();
  }
});

test('home: a triage person accepts from the home and the chip follows', { skip: VIVO_AUSENTE, timeout: 120000 }, async () => {
  const antes = await v.dados(PESSOAS.triador, 'GET', '/api/inicio');
  assert.ok(antes.proximoDaTriagem, 'the seed has a request in triage');
  const numero = antes.proximoDaTriagem.numero;
  const p = await v.abrir(PESSOAS.triador, { rota: '#/inicio' });
  await p.page.waitForSelector('#view .vl-ini-lado [data-act="aceitar"][data-id="' + numero + '"]', LIMITE);
  await p.page.click('#view .vl-ini-lado [data-act="aceitar"]');
  await p.page.waitForFunction((n) => document.getElementById('toastRegion').textContent.includes(n + ' aceito'), numero, LIMITE);
  // the forced reload after the write redraws the chip with the new count
  await p.page.waitForFunction((n) => {
    const b = document.querySelector('#view .vl-ini-chip b');
    return b && b.textContent === n + ' na triagem';
  }, antes.chip.triagem - 1, LIMITE);
  const [{ status }] = v.sql('SELECT status FROM pedidos WHERE numero = ' + Number(numero.slice(4)));
  assert.equal(status, 'fila');
  assert.deepEqual(p.erros, []);
  await p.fechar();
});

test('dashboard: the figures of each period are the service\'s', { skip: VIVO_AUSENTE, timeout: 120000 }, async () => {
  const p = await v.abrir(PESSOAS.admin, { rota: '#/painel' });
  for (const per of ['mes', 'semana', '30d']) {
    if (per !== 'mes') await p.page.click('#topbar [data-act="periodo"][data-id="' + per + '"]');
    await p.page.waitForSelector('#view .vl-painel[data-periodo="' + per + '"] .vl-graf-tit', LIMITE);
    const d = await v.dados(PESSOAS.admin, 'GET', '/api/painel?periodo=' + per);
    const k = d.kpis;
    const pct = (x) => (x === null ? '—' : Math.round(x) + '%');
    const vals = await valores(p, '#view .vl-pn-kpis');
    assert.deepEqual([vals[0], vals[1], vals[4]], [String(k.abertosNoPeriodo), pct(k.slaCumpridoPct), String(k.semDonoMaisDeUmDiaUtil)], per);
    assert.equal(await p.page.locator('#view .vl-pn-caminhos .vl-pn-linha').count(), d.slaPorCaminho.length, per);
    await v.screenshot(p.page, 'vivo-painel-' + per);
  }
  assert.deepEqual(p.erros, []);
  await p.fechar();
});
