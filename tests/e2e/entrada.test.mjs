// End to end through the sign-in screen: the development build of velunda, driven by
// WebKitWebDriver under Xvfb, against velunda-servico --dev, with the real Secret Service
// (gnome-keyring inside the dbus-run-session this file runs under). Screenshots of every
// step in both themes go to $VELUNDA_SAIDA.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { mkdirSync, writeFileSync, rmSync } from "node:fs";
import path from "node:path";
import {
  dormir, criarCasa, ambiente as ambienteDe, iniciarXvfb, iniciarChaveiro, iniciarServico, iniciarDriver,
  wd, s, naPagina, esperar, abrirSessao, fecharSessao, BIN, SERVICO, DADOS, PORTA_SERVICO, SAIDA,
} from "./bancada.mjs";

let xvfb, display, casa, servico, driver, chaveiro;
let logServico = "";
const ambiente = () => ambienteDe(display, casa);

// Real key input through WebDriver into the element the selector finds.
async function digitar(seletor, texto) {
  const el = await wd("POST", s("/element"), { using: "css selector", value: seletor });
  const id = el[Object.keys(el)[0]];
  await wd("POST", s(`/element/${id}/value`), { text: texto });
}

async function abrirPrograma() {
  await abrirSessao(BIN);
  await esperar("return document.readyState === 'complete' && !!window.Velunda;");
}

async function fecharPrograma() {
  await fecharSessao();
  await dormir(500);
}

async function foto(nome) {
  for (const tema of ["dark", "light"]) {
    await naPagina(`if (Velunda.state.tema !== arguments[0]) Velunda.alternarTema();
      await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
      return true;`, [tema]);
    const png = Buffer.from(await wd("GET", s("/screenshot")), "base64");
    writeFileSync(path.join(SAIDA, `entrada-${nome}-${tema}.png`), png);
  }
}

const PESSOAS = {
  "marina.duarte@boreal.com.br": ["inicio", "novo", "meus"],
  "rafael.nunes@boreal.com.br": ["inicio", "novo", "meus", "setor", "aprovacoes"],
  "beatriz.lima@boreal.com.br": ["inicio", "novo", "aprovacoes", "fila", "painel", "config"],
  "diego.carvalho@boreal.com.br": ["inicio", "novo", "fila", "painel"],
  "camila.rocha@boreal.com.br": ["inicio", "novo", "fila", "painel"],
};

before(async () => {
  assert.ok(BIN && SERVICO && DADOS, "VELUNDA_BIN, VELUNDA_SERVICO_BIN and VELUNDA_SERVICO_DADOS");
  mkdirSync(SAIDA, { recursive: true });
  casa = criarCasa("velunda-entrada-");
  servico = await iniciarServico(SERVICO, DADOS, PORTA_SERVICO, (t) => { logServico += t; });
  ({ p: xvfb, display } = await iniciarXvfb());
  chaveiro = await iniciarChaveiro(ambiente());
  driver = await iniciarDriver({ stdio: "ignore", env: ambiente() });
});

after(async () => {
  await fecharPrograma();
  driver?.kill();
  chaveiro?.kill();
  servico?.kill();
  await dormir(300);
  xvfb?.kill();
  if (casa) rmSync(casa, { recursive: true, force: true });
});

test("sign in with the mailed code, every seeded role, palette, sign out, and back in from the Secret Service", { timeout: 600000 }, async () => {
  await abrirPrograma();
  await esperar("return Velunda.state.fase === 'login' && !!document.getElementById('loginEmail');");
  assert.equal(await naPagina("return document.querySelectorAll('[data-act=login-dev]').length;"), 5);
  await foto("1-login");

  // the code comes from the development service's log
  const email = "marina.duarte@boreal.com.br";
  const antes = logServico.length;
  await digitar("#loginEmail", email + "\uE007");
  await esperar("return !!document.getElementById('loginCodigo');");
  let codigo = null;
  for (let i = 0; i < 100 && !codigo; i++) {
    const m = /código de acesso (\d{6})/.exec(logServico.slice(antes));
    codigo = m && m[1];
    if (!codigo) await dormir(100);
  }
  assert.ok(codigo, "the service logged the code");
  await foto("2-codigo");
  await digitar("#loginCodigo", codigo);
  await esperar("return Velunda.state.fase === 'app' && !!Velunda.state.contadores;");
  assert.equal(await naPagina("return Velunda.state.me.pessoa.email;"), email);
  await foto("3-app");

  // the navigation fits each seeded person's role
  for (const [quem, itens] of Object.entries(PESSOAS)) {
    // "Ver como" from the account menu. The first person is the one signed in:
    // the state already matches, so the switch's own toast says when it is done.
    await naPagina(`document.getElementById('toastRegion').textContent = '';
      document.getElementById('wsTrigger').click();
      document.querySelector('#wsMenu [data-persona="' + arguments[0] + '"]').click(); return true;`, [quem]);
    await esperar("return document.getElementById('toastRegion').textContent.includes('Vendo como ');");
    await esperar(`return Velunda.state.fase === 'app' && Velunda.state.me.pessoa.email === ${JSON.stringify(quem)} && !!Velunda.state.contadores;`);
    const esperado = itens.slice();
    // approvals show for anyone with approvals waiting
    if (!esperado.includes("aprovacoes") && await naPagina("return (Velunda.state.contadores.aprovacoes || 0) > 0;")) {
      esperado.splice(esperado.indexOf("novo") + 1 + (esperado.includes("meus") ? 1 : 0), 0, "aprovacoes");
    }
    // the column is drawn after the state changes: give it time on a busy machine
    const nomesNav = "[...document.querySelectorAll('#nav [data-go]')].map((b) => b.getAttribute('data-go'))";
    const lerNav = `return ${nomesNav};`;
    await esperar(`return JSON.stringify(${nomesNav}) === ${JSON.stringify(JSON.stringify(esperado))};`, 20000).catch(() => {});
    const nav = await naPagina(lerNav);
    assert.deepEqual(nav, esperado, quem);
    await foto("4-ver-como-" + quem.split("@")[0].split(".")[0]);
  }

  // the palette finds a seeded request
  await naPagina("Velunda.abrirPaleta(); return true;");
  await esperar("const b = Velunda.state.pal.busca; return !!(b && b.pedidos && b.pedidos.length);");
  const numero = await naPagina("return Velunda.state.pal.busca.pedidos[0].numero;");
  await digitar("#palIn", numero);
  await esperar(`return [...document.querySelectorAll('#palList .vl-pal-rot')].some((e) => e.textContent.startsWith(${JSON.stringify(numero + " · ")}));`);
  await foto("5-paleta");
  await naPagina("Velunda.fecharPaleta(); return true;");

  // signing out returns to the sign-in screen with the address kept
  await naPagina("await Velunda.sair(); return true;");
  await esperar("return Velunda.state.fase === 'login';");
  assert.equal(await naPagina("return document.getElementById('loginEmail').value;"), email);
  await foto("6-saiu");

  // in again, then a new start enters directly: the session was kept in the Secret Service
  await naPagina("await VelundaApi.auth.devEntrar(arguments[0]); await Velunda.entrar(); return true;", ["diego.carvalho@boreal.com.br"]);
  await esperar("return Velunda.state.fase === 'app';");
  await fecharPrograma();
  await abrirPrograma();
  await esperar("return Velunda.state.fase === 'app' && !!Velunda.state.me;");
  assert.equal(await naPagina("return Velunda.state.me.pessoa.email;"), "diego.carvalho@boreal.com.br");
  await foto("7-reaberto");
});
