'use strict';
// The asking side for real: a seeded requester opens requests through the
// "Novo pedido" dialog, finds them under "Meus pedidos", follows a look-alike
// request instead of opening one, and the sector manager decides approvals
// from "Aprovações". The service's database shows what was stored.
const test = require('node:test');
const assert = require('node:assert/strict');
const { usarVivo, VIVO_AUSENTE, PESSOAS } = require('./vivo');

const v = usarVivo();
const OPCOES = { skip: VIVO_AUSENTE, timeout: 300000 };

const MARINA = PESSOAS.solicitante; // Comercial, no role
const PAULO = 'paulo.mendes@boreal.com.br'; // manager of Comercial
const ESPERA = { timeout: 30000 };

function pedido(numero) {
  const r = v.sql(
    'SELECT p.numero, p.status, p.motivo, p.titulo, p.campos, t.slug AS tipo, s.email AS solicitante, c.nome AS caminho, e.slug AS espaco ' +
    'FROM pedidos p JOIN tipos t ON t.id = p.tipo_id JOIN pessoas s ON s.id = p.solicitante_id ' +
    'LEFT JOIN caminhos c ON c.id = p.caminho_id JOIN espacos e ON e.id = p.espaco_id ' +
    `WHERE p.numero = ${Number(String(numero).replace('PED-', ''))}`);
  assert.equal(r.length, 1, `${numero} stored`);
  return r[0];
}

// A real pointer click at the element's centre.
// The dialog may be redrawn by a classification answer: find the box afresh.
async function clicar(p, sel) {
  await p.page.waitForSelector(sel, { state: 'visible', timeout: 30000 });
  for (let i = 0; i < 20; i++) {
    const b = await p.page.locator(sel).first().boundingBox();
    if (b) { await p.page.mouse.click(b.x + b.width / 2, b.y + b.height / 2); return; }
    await new Promise((r) => setTimeout(r, 100));
  }
  throw new Error('no box for ' + sel);
}

// Every toast shown, kept even after it leaves the screen.
async function anotarToasts(p) {
  await p.page.evaluate(() => {
    window.__toasts = [];
    const r = document.getElementById('toastRegion');
    new MutationObserver(() => { if (r.textContent) window.__toasts.push(r.textContent); }).observe(r, { childList: true, subtree: true });
  });
  return p;
}

async function abrirForm(p) {
  await clicar(p, '#topbar [data-act="novo"]');
  await p.page.waitForSelector('#formDlg[open] #f-titulo', ESPERA);
}

async function esperarToast(p, texto) {
  await p.page.waitForFunction((t) => (window.__toasts || []).some((x) => x.includes(t)) ||
    document.getElementById('toastRegion').textContent.includes(t), texto, ESPERA);
}

// Fills the dialog for a type and sends it; resolves with the new code.
async function abrirPedido(p, tipo, titulo, campos = {}) {
  await abrirForm(p);
  await p.page.fill('#f-titulo', titulo);
  // A manual choice after the text: the model does not switch the type.
  await clicar(p, `#ftipo-${tipo}`);
  for (const [k, val] of Object.entries(campos)) {
    const tag = await p.page.evaluate((id) => document.getElementById(id).tagName, 'c-' + k);
    if (tag === 'SELECT') await p.page.selectOption('#c-' + k, val);
    else await p.page.fill('#c-' + k, val);
  }
  // Required text fields the test did not name get a value.
  await p.page.evaluate(() => {
    for (const e of document.querySelectorAll('#formDlg [data-f^="c-"][aria-required="true"]')) {
      if (!e.value) { e.value = 'Preenchido no teste'; e.dispatchEvent(new Event('input', { bubbles: true })); }
    }
  });
  const antes = await p.page.evaluate(() => location.hash);
  await clicar(p, '.vl-novo-ok');
  await p.page.waitForFunction((h) => /^#\/p\/PED-\d+$/.test(location.hash) && location.hash !== h, antes, ESPERA);
  await p.page.waitForFunction(() => !document.getElementById('formDlg'), null, ESPERA);
  return p.page.evaluate(() => location.hash.slice(4));
}

// First, on the fresh seed: the look-alike is one of the seeded requests.
test('a requester follows a look-alike request from the "repetido" card instead of opening a new one', OPCOES, async () => {
  const p = await v.abrir(MARINA, { rota: '#/inicio' });
  await anotarToasts(p);
  try {
    const antes = v.sql('SELECT COUNT(*) AS n FROM pedidos')[0].n;
    await abrirForm(p);
    await p.page.fill('#f-titulo', 'Erro ao emitir nota fiscal no ERP');
    await p.page.fill('#f-desc', 'tributação de outro estado');
    await p.page.waitForSelector('#formDlg [data-ai="acompanhar"]', ESPERA);
    const alvo = await p.page.getAttribute('#formDlg [data-ai="acompanhar"]', 'data-alvo');
    assert.match(alvo, /^PED-\d+$/);
    await p.page.click('#formDlg [data-ai="acompanhar"]');
    await esperarToast(p, `Você acompanha ${alvo} · +1 solicitante no score`);
    await p.page.waitForFunction((n) => location.hash === '#/p/' + n, alvo, ESPERA);
    const seguidores = v.sql(
      'SELECT s.email FROM pedido_seguidores f JOIN pedidos p ON p.id = f.pedido_id JOIN pessoas s ON s.id = f.pessoa_id ' +
      `WHERE p.numero = ${Number(alvo.slice(4))}`).map((x) => x.email);
    assert.ok(seguidores.includes(MARINA), JSON.stringify(seguidores));
    assert.equal(v.sql('SELECT COUNT(*) AS n FROM pedidos')[0].n, antes, 'no new request was opened');
    // The classification that led here was stored with its person.
    const sug = v.sql(`SELECT COUNT(*) AS n FROM sugestoes_ia g JOIN pessoas s ON s.id = g.pessoa_id WHERE s.email = '${MARINA}'`)[0].n;
    assert.ok(sug >= 1);
  } finally {
    await p.fechar();
  }
});

test('a requester opens a request of every type she may open, and finds them under "Meus pedidos"', OPCOES, async () => {
  const catalogo = await v.dados(MARINA, 'GET', '/api/catalogo');
  assert.ok(catalogo.tipos.length >= 5);
  const p = await v.abrir(MARINA, { rota: '#/meus' });
  await anotarToasts(p);
  try {
    const feitos = [];
    for (const t of catalogo.tipos) {
      const numero = await abrirPedido(p, t.slug, `Pedido de teste: ${t.nome}`);
      const r = pedido(numero);
      assert.deepEqual([r.tipo, r.solicitante, r.espaco, r.titulo], [t.slug, MARINA, catalogo.espaco.slug, `Pedido de teste: ${t.nome}`]);
      assert.equal(r.status, t.selos.aprovacaoGestor ? 'aprovacao' : 'triagem', t.slug);
      // The short form's answers were stored by their keys.
      const campos = JSON.parse(r.campos);
      for (const c of t.campos) {
        const guardado = campos.find((x) => x.chave === c.chave);
        if (c.tipo === 'selecao') assert.equal(guardado && guardado.valor, c.opcoes[0], `${t.slug}.${c.chave}`);
        else if (c.obrigatorio) assert.equal(guardado && guardado.valor, 'Preenchido no teste', `${t.slug}.${c.chave}`);
      }
      feitos.push(numero);
    }

    // "Meus pedidos" lists each of them with the path the service decided.
    await p.page.evaluate(() => { location.hash = '#/meus?aba=todos'; });
    await p.page.waitForFunction((n) => n.every((x) => document.querySelector(`#view [data-row="${x}"]`)), feitos, ESPERA);
    for (const numero of feitos) {
      const reg = await v.dados(MARINA, 'GET', '/api/pedidos/' + numero);
      const cam = await p.page.textContent(`#view [data-row="${numero}"] .vl-linha-cam`);
      assert.equal(cam, (reg.caminho && reg.caminho.nomeCompleto) || '', numero);
      if (reg.status === 'aprovacao') assert.ok(reg.prazos || reg.sla === null || reg.sla, numero);
      else assert.ok(reg.sla && reg.sla.prazos && reg.sla.prazos.resolucaoMin > 0, `${numero}: the deadline runs from creation`);
    }
    // A request she follows counts as hers too: she joined it as one more requester. The list is
    // of the workspace in view, like its counter.
    const total = v.sql(`SELECT COUNT(*) AS n FROM pedidos p, pessoas s WHERE s.email = '${MARINA}' AND (p.solicitante_id = s.id
      OR EXISTS (SELECT 1 FROM pedido_seguidores f WHERE f.pedido_id = p.id AND f.pessoa_id = s.id))
      AND p.espaco_id = (SELECT id FROM espacos WHERE slug = '${catalogo.espaco.slug}')`)[0].n;
    assert.equal(await p.page.textContent('#view .vl-toolbar-n'), `${total} pedidos`);
  } finally {
    await p.fechar();
  }
});

test('a request that needs approval reaches the manager, is approved there and reaches the queue; another is denied and shows cancelled', OPCOES, async () => {
  const p = await v.abrir(MARINA, { rota: '#/meus' });
  await anotarToasts(p);
  let aprovar;
  let negar;
  try {
    aprovar = await abrirPedido(p, 'acesso-sistema', 'Acesso ao ERP para o novo analista', { sistema: 'ERP', para_quem: 'Pedro Alves' });
    await esperarToast(p, `${aprovar} aberto · esperando o gestor do Comercial`);
    negar = await abrirPedido(p, 'equipamento', 'Segundo monitor para a mesa 12', { item: 'Monitor' });
    assert.deepEqual(JSON.parse(pedido(aprovar).campos).map((c) => [c.chave, c.valor]), [['sistema', 'ERP'], ['para_quem', 'Pedro Alves']]);
    assert.equal(pedido(negar).status, 'aprovacao');
  } finally {
    await p.fechar();
  }

  const g = await v.abrir(PAULO, { rota: '#/aprovacoes' });
  await anotarToasts(g);
  try {
    await g.page.waitForSelector(`#view [data-act="aprovar"][data-id="${aprovar}"]`, ESPERA);
    const lista = await v.dados(PAULO, 'GET', '/api/pedidos?escopo=aprovacoes&pageSize=200');
    const item = lista.itens.find((i) => i.numero === aprovar);
    const card = await g.page.evaluate((n) => {
      const c = document.querySelector(`#view [data-id="${n}"]`).closest('.vl-aprov');
      return { pills: [...c.querySelectorAll('.vl-pill')].map((x) => x.textContent), quem: c.querySelector('.vl-aprov-quem').textContent };
    }, aprovar);
    const horas = new Intl.NumberFormat('pt-BR', { maximumFractionDigits: 1 }).format(item.prazos.resolucaoMin / 60);
    assert.deepEqual(card.pills, [item.tipo.nome, `vai para ${item.caminho.nomeCompleto}`, `prazo ${horas} h úteis após aprovar`]);
    assert.equal(card.quem, 'Marina Duarte · Comercial');

    // Approve: the toast, the request leaves the list, the menu badge follows.
    const badge = () => g.page.evaluate(() => {
      const b = document.querySelector('#nav [data-go="aprovacoes"] .ci-nav-badge');
      return b ? Number(b.textContent.trim()) : 0;
    });
    const pendentes = (await v.dados(PAULO, 'GET', '/api/nav/contadores')).aprovacoes;
    assert.ok(pendentes >= 2, String(pendentes));
    await g.page.waitForFunction((n) => {
      const b = document.querySelector('#nav [data-go="aprovacoes"] .ci-nav-badge');
      return b && Number(b.textContent.trim()) === n;
    }, pendentes, ESPERA);
    await clicar(g, `#view [data-act="aprovar"][data-id="${aprovar}"]`);
    await esperarToast(g, `${aprovar} aprovado · criando a task no Cirrano…`);
    await g.page.waitForFunction((n) => !document.querySelector(`#view [data-id="${n}"]`), aprovar, ESPERA);
    assert.equal(pedido(aprovar).status, 'triagem');
    await g.page.waitForFunction((n) => {
      const b = document.querySelector('#nav [data-go="aprovacoes"] .ci-nav-badge');
      return (b ? Number(b.textContent.trim()) : 0) === n;
    }, pendentes - 1, ESPERA);
    assert.equal(await badge(), pendentes - 1);
    const fila = await v.dados(PESSOAS.triador, 'GET', '/api/pedidos?escopo=fila&pageSize=200');
    assert.ok(fila.itens.some((i) => i.numero === aprovar), 'the approved request reached the queue');

    // Deny with a reason.
    await clicar(g, `#view [data-act="negar"][data-id="${negar}"]`);
    await g.page.waitForSelector('#actDlg[open] #dlg-txt', ESPERA);
    assert.equal(await g.page.textContent('#actDlgDesc'), 'O pedido é cancelado e Marina Duarte recebe o motivo por e-mail. Dá para abrir de novo depois.');
    await g.page.fill('#dlg-txt', 'Já temos monitores reserva no almoxarifado.');
    await clicar(g, '#actDlg [type="submit"]');
    await esperarToast(g, `${negar} negado. Quem pediu foi avisado.`);
    await g.page.waitForFunction((n) => !document.querySelector(`#view [data-id="${n}"]`), negar, ESPERA);
    const r = pedido(negar);
    assert.deepEqual([r.status, r.motivo], ['cancelado', 'Já temos monitores reserva no almoxarifado.']);
  } finally {
    await g.fechar();
  }

  // The requester sees it under "Cancelado".
  const s = await v.abrir(MARINA, { rota: '#/meus?aba=todos' });
  await anotarToasts(s);
  try {
    await s.page.waitForSelector(`#view [data-row="${negar}"]`, ESPERA);
    const grupo = await s.page.evaluate((n) => {
      const linha = document.querySelector(`#view [data-row="${n}"]`);
      return linha.closest('.vl-lista-grupo').querySelector('.vl-group-rot').textContent;
    }, negar);
    assert.equal(grupo, 'Cancelado');
  } finally {
    await s.fechar();
  }
});
