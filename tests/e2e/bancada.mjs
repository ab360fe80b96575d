// What the end-to-end tests of the real window share: a private display
// (Xvfb), a private home, the Secret Service, the development service, and a
// small WebDriver client for the one WebKitWebDriver and session a test file
// drives at a time. Each test file runs in its own process, so the client's
// state (port, session) is this module's.
import { spawn, execFileSync } from "node:child_process";
import { mkdtempSync, mkdirSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import net from "node:net";

// What ctest hands a test: the programs, the service's data and port, and
// where screenshots go. DADOS is the folder of the CA the build trusts: the
// service keeps its CA and data there.
export const BIN = process.env.VELUNDA_BIN;
export const SERVICO = process.env.VELUNDA_SERVICO_BIN;
export const DADOS = process.env.VELUNDA_SERVICO_DADOS;
export const PORTA_SERVICO = Number(process.env.VELUNDA_SERVICO_PORTA || 8443);
export const SAIDA = process.env.VELUNDA_SAIDA || path.resolve(process.cwd(), "saida/e2e");

export const dormir = (ms) => new Promise((r) => setTimeout(r, ms));

export function portaLivre() {
  return new Promise((resolve) => {
    const s = net.createServer();
    s.listen(0, "127.0.0.1", () => { const p = s.address().port; s.close(() => resolve(p)); });
  });
}

export function aberta(p) {
  return new Promise((resolve) => {
    const c = net.connect(p, "127.0.0.1");
    c.on("connect", () => { c.destroy(); resolve(true); });
    c.on("error", () => resolve(false));
  });
}

// A home of its own (data, cache, configuration, runtime), so nothing of the
// person running the tests is read or written.
export function criarCasa(prefixo) {
  const casa = mkdtempSync(path.join(tmpdir(), prefixo));
  for (const d of ["dados", "cache", "config", "run"]) mkdirSync(path.join(casa, d), { recursive: true, mode: 0o700 });
  return casa;
}

export function ambiente(display, casa) {
  return { ...process.env, DISPLAY: display, HOME: casa, XDG_DATA_HOME: path.join(casa, "dados"),
    XDG_CACHE_HOME: path.join(casa, "cache"), XDG_CONFIG_HOME: path.join(casa, "config"),
    XDG_RUNTIME_DIR: path.join(casa, "run") };
}

// A virtual screen; resolves with the process and its display name once the
// display answers a client. A server that gives up is replaced, up to three
// times; then the error carries what Xvfb said.
function umXvfb() {
  return new Promise((resolve) => {
    const p = spawn("Xvfb", ["-displayfd", "1", "-screen", "0", "1600x1000x24", "-nolisten", "tcp"],
      { stdio: ["ignore", "pipe", "pipe"] });
    let t = "", log = "";
    p.stderr.on("data", (d) => { log += d; });
    p.stdout.on("data", (d) => { t += d; if (t.includes("\n")) resolve({ p, display: ":" + t.trim(), log: () => log }); });
    p.on("exit", (c) => resolve({ p: null, log: () => log + `(Xvfb saiu: ${c})\n` }));
  });
}

function atende(display) {
  try {
    execFileSync("xwininfo", ["-root"], { env: { ...process.env, DISPLAY: display }, stdio: "ignore" });
    return true;
  } catch {
    return false;
  }
}

export async function iniciarXvfb() {
  let relato = "";
  for (let tentativa = 1; tentativa <= 3; tentativa++) {
    const x = await umXvfb();
    if (x.p) {
      for (let i = 0; i < 100 && x.p.exitCode === null; i++) {
        if (atende(x.display)) return { p: x.p, display: x.display };
        await dormir(100);
      }
      x.p.kill();
    }
    relato += `tentativa ${tentativa}:\n${x.log()}`;
  }
  throw new Error("Xvfb não abriu uma tela que atendesse\n" + relato);
}

// An unlocked login keyring for the program's stored session.
export async function iniciarChaveiro(env) {
  const p = spawn("gnome-keyring-daemon", ["--unlock", "--components=secrets", "--foreground"],
    { env, stdio: ["pipe", "ignore", "ignore"] });
  p.stdin.end("senha");
  await dormir(1500);
  return p;
}

// The development service from its seed, on `porta`, keeping its CA in `dados`
// (where the build trusts it). `aoLog` receives what it writes to stderr.
export async function iniciarServico(bin, dados, porta, aoLog) {
  if (await aberta(porta)) throw new Error(`port ${porta} is taken`);
  mkdirSync(dados, { recursive: true });
  execFileSync(bin, ["resetar", "--dados", dados], { stdio: "ignore" });
  const p = spawn(bin, ["--dev", "--dados", dados, "--porta", String(porta)],
    { stdio: ["ignore", "ignore", aoLog ? "pipe" : "ignore"] });
  if (aoLog) p.stderr.on("data", (d) => aoLog(String(d)));
  for (let i = 0; i < 300 && !(await aberta(porta)); i++) await dormir(100);
  return p;
}

// ---- WebDriver ----

const conexao = { porta: 0, sessao: null };

export async function wd(metodo, caminho, corpo) {
  const r = await fetch(`http://127.0.0.1:${conexao.porta}${caminho}`, {
    method: metodo, headers: { "content-type": "application/json" },
    body: corpo === undefined ? undefined : JSON.stringify(corpo),
  });
  const j = await r.json();
  if (!r.ok) throw new Error(`${metodo} ${caminho}: ${JSON.stringify(j.value)}`);
  return j.value;
}

// A path under the open session.
export const s = (c) => `/session/${conexao.sessao}${c}`;

// Runs `corpo` (the body of an async function) in the page and returns its value.
export const naPagina = (corpo, args = []) => wd("POST", s("/execute/async"), {
  script: `const feito = arguments[arguments.length - 1];
           (async () => { ${corpo} })().then(feito, (e) => feito({ excecao: String(e) }));`,
  args,
});

// Until `corpo` returns something truthy in the page without throwing.
export async function esperar(corpo, ms = 60000) {
  const fim = Date.now() + ms;
  for (;;) {
    const v = await naPagina(corpo).catch(() => null);
    if (v && !v.excecao) return v;
    if (Date.now() > fim) throw new Error("esperar: " + corpo);
    await dormir(200);
  }
}

// WebKitWebDriver on a free port, answering; `opcoes` go to spawn.
export async function iniciarDriver(opcoes) {
  conexao.porta = await portaLivre();
  const p = spawn("WebKitWebDriver", [`--port=${conexao.porta}`], opcoes);
  for (let i = 0; i < 100; i++) {
    try { await wd("GET", "/status"); break; } catch { await dormir(100); }
  }
  return p;
}

// A session that starts `bin` with `args`.
export async function abrirSessao(bin, args = ["--automacao"]) {
  const r = await wd("POST", "/session", {
    capabilities: { alwaysMatch: { "webkitgtk:browserOptions": { binary: bin, args } } },
  });
  conexao.sessao = r.sessionId;
  return r.sessionId;
}

// Ends the open session, if any (the program with it).
export async function fecharSessao() {
  if (conexao.sessao) await wd("DELETE", s("")).catch(() => {});
  conexao.sessao = null;
}
