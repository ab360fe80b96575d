'use strict';
// For each development persona, through the real host layer and service: the
// home's figures equal the lengths of the lists the person opens from them.
const test = require('node:test');
const assert = require('node:assert/strict');
const { usarVivo, VIVO_AUSENTE, PESSOAS } = require('./vivo');

const v = usarVivo();
const OPCOES = { skip: VIVO_AUSENTE, timeout: 300000 };
const ESPERA = { timeout: 60000 };

async function kpis(p) {
  await p.page.waitForSelector('#view .vl-ini-kpis .vl-kpi:not(.vl-kpi-esq)', ESPERA);
  return p.page.$$eval('#view .vl-ini-kpis .vl-kpi', (l) => Object.fromEntries(l.map((k) =>
    [k.querySelector('.vl-kpi-rot').textContent.trim(), k.querySelector('.vl-kpi-valor').textContent.trim()])));
}

async function ir(p, rota, pronto) {
  await p.page.evaluate((r) => { location.hash = r; }, rota);
  await p.page.waitForFunction(([r, s]) => location.hash === r && !!document.querySelector(s), [rota, pronto], ESPERA);
}

// Rows of a request list page, whatever group they are drawn in.
const linhasDaLista = (p) => p.page.$$eval('#view .vl-lista [data-row]', (l) => new Set(l.map((e) => e.getAttribute('data-row'))).size);

for (const [papel, email] of Object.entries(PESSOAS)) {
  test(`${papel}: the home's figures are the lengths of the lists behind them`, OPCOES, async () => {
    const p = await v.abrir(email, { rota: '#/inicio', viewport: { width: 1280, height: 1000 } });
    try {
      const k = await kpis(p);
      const equipe = await p.page.evaluate(() => Velunda.ehEquipe(Velunda.state.me));
      if (equipe) {
        await ir(p, '#/fila', '#view .vl-fila:not([aria-busy])');
        assert.equal(await p.page.textContent('#view .vl-toolbar-n'), k['Ativos'] === '1' ? '1 pedido' : `${k['Ativos']} pedidos`);
        await ir(p, '#/fila?aba=triagem', '#view .vl-fila[data-fila-aba="triagem"]');
        assert.equal(await p.page.$$eval('#view .vl-tri-card', (l) => l.length), Number(k['Em triagem']));
        const n = k['Em triagem'];
        assert.equal(await p.page.textContent('#view .vl-toolbar-n'), n === '1' ? '1 pedido' : `${n} pedidos`);
      } else {
        const setor = 'Abertos no setor' in k;
        const meusNaHome = await p.page.$$eval('#view .vl-ini-meus [data-row]', (l) => l.length);
        await ir(p, '#/meus', '#view .vl-lista:not([aria-busy])');
        assert.equal(await linhasDaLista(p), meusNaHome, 'Meus pedidos abertos × Meus pedidos');
        if (!setor) assert.equal(await linhasDaLista(p), Number(k['Abertos']), 'Abertos × Meus pedidos');
        else {
          await ir(p, '#/setor', '#view .vl-lista:not([aria-busy])');
          assert.equal(await linhasDaLista(p), Number(k['Abertos no setor']), 'Abertos no setor × Pedidos do setor');
        }
      }
      assert.deepEqual(p.erros, []);
    } finally {
      await p.fechar();
    }
  });
}
