'use strict';
// Screenshots of the kit's pieces and of the sky, both themes, into saida/.
// Also checks that what a person sees uses the shipped faces and icon font.
const test = require('node:test');
const assert = require('node:assert/strict');
const { usarHarness } = require('./harness');

const h = usarHarness();

async function carregar(tema, extra = {}) {
  const p = await h.pagina({ url: '/teste/galeria.html', armazenamento: { 'velunda:tema': tema }, viewport: { width: 1280, height: 900 }, ...extra });
  await p.page.evaluate(() => document.fonts.ready);
  return p;
}

for (const tema of ['dark', 'light']) {
  test(`gallery and sky, ${tema}`, async () => {
    const p = await carregar(tema);
    const { page } = p;
    assert.equal(await page.getAttribute('html', 'data-theme'), tema);

    // fonts: the faces in use are the shipped ones, and icons have glyphs
    const fontes = await page.evaluate(async () => {
      await document.fonts.load('400 13px Onest');
      await document.fonts.load('500 12px "IBM Plex Mono"');
      await document.fonts.load('16px Phosphor');
      const ok = (f) => [...document.fonts].some((x) => x.family.replace(/"/g, '') === f && x.status === 'loaded');
      const ic = document.querySelector('.ph.ph-moon');
      const larg = ic.getBoundingClientRect().width;
      return { onest: ok('Onest'), mono: ok('IBM Plex Mono'), phosphor: ok('Phosphor'), larg,
        glifo: getComputedStyle(ic, '::before').content };
    });
    assert.deepEqual([fontes.onest, fontes.mono, fontes.phosphor], [true, true, true]);
    assert.match(fontes.glifo, /^"[\ue000-\uf8ff]"$/, 'icon maps to a private-use glyph');
    assert.ok(fontes.larg >= 14, 'icon has a glyph width');

    await h.screenshot(page, `galeria-${tema}`, { fullPage: true });

    // the sky alone, then behind the sign-in overlay
    await page.evaluate(() => { document.getElementById('app').style.visibility = 'hidden'; });
    await h.screenshot(page, `ceu-${tema}`);
    if (tema === 'dark') {
      // the shooting star half-way through its pass, frozen
      const achou = await page.evaluate(() => {
        const a = document.getAnimations().find((x) => x.animationName === 'vl-espaco-cadente');
        if (!a) return false;
        a.pause();
        a.currentTime = 23000 + 500;
        return true;
      });
      assert.ok(achou);
      await h.screenshot(page, 'ceu-cadente-dark', { clip: { x: 600, y: 60, width: 420, height: 260 } });
      await page.evaluate(() => document.getAnimations().forEach((x) => x.animationName === 'vl-espaco-cadente' && x.play()));
    }
    await page.evaluate(() => { document.getElementById('login').hidden = false; });
    await h.screenshot(page, `ceu-login-${tema}`);
    await page.evaluate(() => { document.getElementById('login').hidden = true; document.getElementById('app').style.visibility = ''; });

    // layers: a dialog with a pick list and a field, a toast, a popover
    await page.evaluate(() => {
      VelundaUI.toast('Pedido PED-1042 enviado', null, 'PED-1042');
      VelundaUI.dialogo({
        icon: 'ph-arrow-bend-up-right', title: 'Redirecionar pedido', body: 'Escolha o caminho que vai receber o pedido.',
        pick: [['infra', 'Infraestrutura', 'Time de redes e servidores', '<i class="ph ph-hard-drives"></i>'],
          ['acesso', 'Acessos', 'Contas e permissões', '<i class="ph ph-key"></i>']],
        cur: 'infra', label: 'Motivo', optional: true, placeholder: 'Conte por que o pedido muda de caminho',
        help: 'O solicitante vê este texto.', foot: '⌘↩ confirma', confirm: 'Redirecionar',
        onOk: () => Promise.reject(new VelundaApi.Erro(409, 'CONFLITO', 'Alguém mudou isso agora há pouco. Atualize e tente de novo.')),
      });
    });
    await page.fill('#dlg-txt', 'Vai para infraestrutura');
    await page.click('#actDlg button[type=submit]');
    await page.waitForSelector('.vl-dlg-erro:not([hidden])');
    await h.screenshot(page, `dialogo-${tema}`);
    await page.evaluate(() => {
      VelundaUI.fecharCamada();
      VelundaUI.dialogo({ icon: 'ph-trash', title: 'Excluir regra?', body: 'A regra deixa de valer para pedidos novos.', danger: true, confirm: 'Excluir' });
    });
    await h.screenshot(page, `dialogo-perigo-${tema}`);
    await page.evaluate(() => {
      VelundaUI.fecharCamada();
      const a = document.querySelector('.vl-score');
      VelundaUI.popover({ ancora: a, rotulo: 'Score', html: '<strong>Score 42</strong><p style="color:var(--text-secondary)">prioridade 20 · prazo 12 · idade 6 · bônus 4</p>' });
    });
    await h.screenshot(page, `popover-${tema}`);
    assert.deepEqual(p.erros, []);
    assert.deepEqual(p.consola.filter((m) => m.tipo === 'error'), []);
    await p.fechar();
  });
}
