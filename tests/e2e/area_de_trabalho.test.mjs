// The window among the desktop's things: one program per session and
// request addresses, desktop notifications through a real notification
// daemon (notification-daemon) on this file's own session bus, the launcher
// badge's signal and the window's place across a restart. One service, one
// window; everything the desktop receives is read off the bus by dbus-monitor.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { spawn, execFileSync } from "node:child_process";
import { mkdirSync, writeFileSync, rmSync, readFileSync, existsSync } from "node:fs";
import readline from "node:readline";
import path from "node:path";
import {
  dormir, criarCasa, ambiente as ambienteDe, iniciarXvfb, iniciarChaveiro, iniciarServico, iniciarDriver,
  wd, s, naPagina, esperar, abrirSessao, fecharSessao, BIN, SERVICO, DADOS, PORTA_SERVICO, SAIDA,
} from "./bancada.mjs";

const PONTE = process.env.VELUNDA_PONTE;
const APP_ID = "br.com.velunda.desktop";
const MARINA = "marina.duarte@boreal.com.br";

let xvfb, display, casa, servico, driver, chaveiro, daemon, monitor;
let barramento = "";
const ambiente = () => ambienteDe(display, casa);

// ---- what the desktop receives

// dbus-monitor prints one message per block: a header line, then its
// arguments indented.
function mensagens() {
  const blocos = [];
  for (const linha of barramento.split("\n")) {
    if (/^(method call|signal|method return|error) /.test(linha)) blocos.push({ cabecalho: linha, corpo: [] });
    else if (blocos.length) blocos[blocos.length - 1].corpo.push(linha.trim());
  }
  return blocos;
}

function notificacoes() {
  return mensagens().filter((m) => m.cabecalho.includes("member=Notify")).map((m) => {
    const textos = m.corpo.filter((l) => l.startsWith('string "')).map((l) => JSON.parse(l.slice(7)));
    return { titulo: textos[2], corpo: textos[3], acoes: textos.slice(4, 6) };
  });
}

function distintivos() {
  return mensagens().filter((m) => m.cabecalho.includes("interface=com.canonical.Unity.LauncherEntry; member=Update"))
    .map((m) => {
      const t = m.corpo.join("\n");
      return {
        app: JSON.parse(m.corpo.find((l) => l.startsWith('string "')).slice(7)),
        contagem: Number(/"count"\s*variant\s+int64 (-?\d+)/.exec(t)?.[1]),
        visivel: /"count-visible"\s*variant\s+boolean (\w+)/.exec(t)?.[1] === "true",
      };
    });
}

async function ate(fn, ms = 30000, o = "condição") {
  const fim = Date.now() + ms;
  for (;;) {
    const v = fn();
    if (v) return v;
    if (Date.now() > fim) throw new Error(`esperou demais: ${o}\n${barramento.slice(-3000)}`);
    await dormir(200);
  }
}

// ---- another person, through the host's own command layer

function ponte() {
  const p = spawn(PONTE, ["--cofre-memoria"], { stdio: ["pipe", "pipe", "ignore"], env: ambiente() });
  const espera = new Map();
  let n = 0;
  readline.createInterface({ input: p.stdout }).on("line", (l) => {
    const r = JSON.parse(l);
    espera.get(r.id)?.(r);
    espera.delete(r.id);
  });
  const pedir = (cmd, args) => new Promise((resolve) => {
    const id = ++n;
    espera.set(id, resolve);
    p.stdin.write(JSON.stringify({ id, cmd, args }) + "\n");
  });
  return {
    entrar: (email) => pedir("auth_dev_entrar", { email }),
    api: async (method, caminho, body = null) => {
      const r = await pedir("api_request", { method, path: caminho, body, idempotencyKey: method === "GET" ? null : crypto.randomUUID() });
      assert.ok(r.ok && r.ok.status === 200, `${method} ${caminho}: ${JSON.stringify(r)}`);
      return r.ok.body.data;
    },
    fechar: () => p.stdin.end(),
  };
}

// ---- the program from the command line, as a desktop would start it

function lancar(args) {
  return new Promise((resolve) => {
    const p = spawn(BIN, args, { env: ambiente(), stdio: ["ignore", "pipe", "pipe"] });
    let saida = "", erro = "";
    p.stdout.on("data", (d) => { saida += d; });
    p.stderr.on("data", (d) => { erro += d; });
    const t = setTimeout(() => p.kill("SIGKILL"), 30000);
    p.on("exit", (codigo) => { clearTimeout(t); resolve({ codigo, saida, erro }); });
  });
}

const x = (prog, args) => execFileSync(prog, args, { env: ambiente() }).toString();

function janelasVelunda() {
  return x("xwininfo", ["-root", "-tree"]).split("\n").filter((l) => /"Velunda"/.test(l) && /\d+x\d+\+/.test(l));
}

// The window loses the focus to another program's window (there is no
// window manager to ask).
let outra, outraJanela;
async function desfocar() {
  x("xdotool", ["windowfocus", outraJanela]);
  await esperar("return !document.hasFocus();", 10000);
}

function dono(nome) {
  return x("dbus-send", ["--session", "--print-reply", "--dest=org.freedesktop.DBus", "/org/freedesktop/DBus",
    "org.freedesktop.DBus.NameHasOwner", `string:${nome}`]).includes("boolean true");
}

async function foto(nome) {
  writeFileSync(path.join(SAIDA, `area-de-trabalho-${nome}.png`), Buffer.from(await wd("GET", s("/screenshot")), "base64"));
}

async function abrirPrograma(args = ["--automacao"]) {
  await abrirSessao(BIN, args);
  await esperar("return document.readyState === 'complete' && !!window.Velunda;");
}

before(async () => {
  assert.ok(BIN && PONTE && SERVICO && DADOS, "VELUNDA_BIN, VELUNDA_PONTE, VELUNDA_SERVICO_BIN, VELUNDA_SERVICO_DADOS");
  assert.ok(process.env.DBUS_SESSION_BUS_ADDRESS, "runs inside dbus-run-session");
  mkdirSync(SAIDA, { recursive: true });
  casa = criarCasa("velunda-desktop-");
  servico = await iniciarServico(SERVICO, DADOS, PORTA_SERVICO);
  ({ p: xvfb, display } = await iniciarXvfb());
  chaveiro = await iniciarChaveiro(ambiente());
  monitor = spawn("dbus-monitor", ["--session",
    "type='method_call',interface='org.freedesktop.Notifications',member='Notify'",
    "type='signal',interface='com.canonical.Unity.LauncherEntry'"], { stdio: ["ignore", "pipe", "ignore"] });
  monitor.stdout.on("data", (d) => { barramento += d; });
  daemon = spawn("/usr/lib/notification-daemon/notification-daemon", ["--replace"], { env: ambiente(), stdio: "ignore" });
  for (let i = 0; i < 100 && !dono("org.freedesktop.Notifications"); i++) await dormir(100);
  outra = spawn("xmessage", ["-geometry", "240x60+1340+920", "outra janela"], { env: ambiente(), stdio: "ignore" });
  outraJanela = await ate(() => {
    try { return x("xdotool", ["search", "--class", "xmessage"]).trim().split("\n")[0]; } catch { return ""; }
  }, 10000, "xmessage");
  driver = await iniciarDriver({ stdio: "ignore", env: ambiente() });
  await abrirPrograma();
  await naPagina("await window.__VORTA__.invoke('auth_dev_entrar', { email: arguments[0] }); location.reload(); return true;", [MARINA]);
  await esperar("return window.Velunda && Velunda.state.fase === 'app' && !!Velunda.state.contadores;");
});

after(async () => {
  await fecharSessao();
  driver?.kill();
  daemon?.kill();
  outra?.kill();
  monitor?.kill();
  chaveiro?.kill();
  servico?.kill();
  await dormir(300);
  xvfb?.kill();
  if (casa) rmSync(casa, { recursive: true, force: true });
});

test("outro argumento ou endereço malformado: código 2, uma linha, nada muda", async () => {
  const antes = await naPagina("return location.hash;");
  for (const args of [["--x"], ["velunda://pedido/1;alert(1)"], ["velunda://pedido/PED-1", "velunda://pedido/PED-2"]]) {
    const r = await lancar(args);
    assert.equal(r.codigo, 2, args.join(" "));
    assert.equal(r.saida, "");
    assert.match(r.erro, /^\[velunda\] [^\n]+\n$/, r.erro);
  }
  await dormir(500);
  assert.equal(await naPagina("return location.hash;"), antes);
  assert.equal(janelasVelunda().length, 1);
});

test("uma resposta de outra pessoa com a janela longe vira um aviso na área de trabalho; o clique abre o pedido", async () => {
  const diego = ponte();
  try {
    await diego.entrar("diego.carvalho@boreal.com.br");
    await desfocar();
    // What was there at sign-in (Marina has unread notifications) never becomes a desktop notification.
    await naPagina("await Velunda._avisos.tique(); return true;");
    await dormir(500);
    assert.deepEqual(notificacoes(), []);

    await diego.api("POST", "/api/pedidos/PED-1004/mensagens", { corpo: "Já estamos vendo o seu pedido.", visibilidade: "publica" });
    // Marina's own reply on her request tells nobody but the team.
    await naPagina("await VelundaApi.post('/api/pedidos/PED-1006/mensagens', { corpo: 'Segue o anexo.', visibilidade: 'publica' }); return true;");
    await naPagina("await Velunda._avisos.tique(); return true;");
    await ate(() => notificacoes().length >= 1, 15000, "Notify");
    // once per notification: a second round with nothing new shows nothing
    await naPagina("await Velunda._avisos.tique(); return true;");
    await dormir(1000);
    assert.deepEqual(notificacoes(), [
      { titulo: "Velunda", corpo: "PED-1004: nova resposta de Diego Carvalho", acoes: ["default", ""] },
    ]);
    // the page area did not move while away
    assert.equal(await naPagina("return document.hasFocus();"), false);

    // The badge carries the unread count (the requester has no queue).
    const unread = await naPagina("return Velunda.state.contadores.notificacoesNaoLidas;");
    assert.ok(unread >= 3);
    await ate(() => distintivos().some((d) => d.contagem === unread), 10000, "badge");
    const ultimo = distintivos().at(-1);
    assert.deepEqual(ultimo, { app: `application://${APP_ID}.desktop`, contagem: unread, visivel: true });

    // A click on the notification's bubble: the daemon sends ActionInvoked "default".
    const bolha = (await ate(() => {
      try { return x("xdotool", ["search", "--onlyvisible", "--class", "notification-daemon"]).trim().split("\n")[0]; } catch { return ""; }
    }, 10000, "bolha")).trim();
    x("xdotool", ["mousemove", "--window", bolha, "20", "20", "click", "1"]);
    await esperar("return location.hash === '#/p/PED-1004' && document.hasFocus() && Velunda.state.rota.params.numero === 'PED-1004';", 15000);
    await foto("aviso-aberto");

    // With the portal channel off, nothing reaches the bell, so nothing the desktop.
    const beatriz = ponte();
    try {
      await beatriz.entrar("beatriz.lima@boreal.com.br");
      await beatriz.api("PATCH", "/api/admin/config/notificacoes", { canais: { portal: false } });
      await desfocar();
      await naPagina("await Velunda._avisos.tique(); return true;");
      await diego.api("POST", "/api/pedidos/PED-1004/mensagens", { corpo: "Mais uma coisa.", visibilidade: "publica" });
      await naPagina("await Velunda._avisos.tique(); return true;");
      await dormir(1000);
      assert.equal(notificacoes().length, 1);
      await beatriz.api("POST", "/api/admin/config/notificacoes/restaurar", {});
    } finally {
      beatriz.fechar();
    }
  } finally {
    diego.fechar();
  }
});

test("um segundo velunda com um endereço traz a janela aberta para o pedido e sai com 0", async () => {
  await desfocar();
  const r = await lancar(["velunda://pedido/PED-1006"]);
  // (GTK may warn about the accessibility bus; the program itself says nothing)
  assert.equal(r.codigo, 0, r.erro);
  assert.equal(r.saida, "");
  assert.doesNotMatch(r.erro, /\[velunda\]/);
  await esperar("return location.hash === '#/p/PED-1006' && Velunda.state.rota.params.numero === 'PED-1006' && document.hasFocus();", 15000);
  assert.equal(janelasVelunda().length, 1);
  // without an address it only comes forward
  await desfocar();
  assert.equal((await lancar([])).codigo, 0);
  await esperar("return document.hasFocus();", 15000);
  assert.equal(await naPagina("return location.hash;"), "#/p/PED-1006");
  await foto("segundo-lancamento");
});

test("a janela volta com o tamanho e o lugar de antes; o primeiro lançamento com endereço abre o pedido depois de entrar", async () => {
  await wd("POST", s("/window/rect"), { x: 90, y: 40, width: 1100, height: 720 });
  await dormir(1500);
  await fecharSessao();
  // the program is gone from the bus, so the next launch is a first one
  await ate(() => !dono(APP_ID), 15000, "fim do programa");
  const arquivo = path.join(casa, ".local", "state", "velunda", "janela.json");
  assert.ok(existsSync(arquivo));
  const guardado = JSON.parse(readFileSync(arquivo, "utf8"));
  assert.deepEqual(guardado, { x: 90, y: 40, largura: 1100, altura: 720, maximizada: false });

  // Nothing runs now: the address starts the program, which signs in from the keyring first.
  await abrirPrograma(["--automacao", "velunda://pedido/PED-1004"]);
  await esperar("return Velunda.state.fase === 'app' && Velunda.state.rota.params.numero === 'PED-1004';", 30000);
  const linha = janelasVelunda()[0] || "";
  assert.match(linha, /1100x720\+90\+40/, linha);
  await foto("restaurada");
});
