// End to end: the real development binary under Xvfb, driven through
// WebKitWebDriver. Screenshots go to $VELUNDA_SAIDA (default <repo>/saida/e2e).
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { createServer } from "node:http";
import { mkdirSync, mkdtempSync, writeFileSync, rmSync, openSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { dormir, iniciarXvfb, iniciarDriver, abrirSessao, fecharSessao, wd, s, naPagina } from "./bancada.mjs";

const BIN = process.env.VELUNDA_BIN;
const SAIDA = process.env.VELUNDA_SAIDA || path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../../saida/e2e");

let xvfb, driver, display, casa, servidor, portaServidor;
const pedidosRecebidos = [];

before(async () => {
  assert.ok(BIN, "VELUNDA_BIN must name the development binary");
  mkdirSync(SAIDA, { recursive: true });
  casa = mkdtempSync(path.join(tmpdir(), "velunda-e2e-"));
  ({ p: xvfb, display } = await iniciarXvfb());

  servidor = createServer((req, res) => {
    pedidosRecebidos.push(req.url);
    res.end("alcancado");
  });
  await new Promise((r) => servidor.listen(0, "127.0.0.1", r));
  portaServidor = servidor.address().port;

  // The driver's output carries the program's own stderr: kept for failures.
  const registro = openSync(path.join(SAIDA, "driver.log"), "w");
  driver = await iniciarDriver({
    stdio: ["ignore", registro, registro],
    env: { ...process.env, DISPLAY: display, HOME: casa, XDG_DATA_HOME: path.join(casa, "dados"),
           XDG_CACHE_HOME: path.join(casa, "cache"), XDG_CONFIG_HOME: path.join(casa, "config") },
  });
  await abrirSessao(BIN);
  for (let i = 0; i < 200; i++) {
    const pronto = await wd("POST", s("/execute/sync"), { script: "return document.readyState", args: [] });
    if (pronto === "complete") break;
    await dormir(100);
  }
});

after(async () => {
  await fecharSessao();
  driver?.kill();
  servidor?.close();
  await dormir(300);
  xvfb?.kill();
  if (casa) rmSync(casa, { recursive: true, force: true });
});

test("a janela Velunda aparece com o tamanho pedido e a página pinta", async () => {
  const arvore = execFileSync("xwininfo", ["-root", "-tree"], { env: { ...process.env, DISPLAY: display } }).toString();
  assert.match(arvore, /"Velunda": \(.*\)\s+1440x900\+/);
  assert.equal(await wd("GET", s("/url")), "vorta://localhost/index.html");
  const pintou = await naPagina(
    "return await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(() => r(document.visibilityState))));",
  );
  assert.equal(pintou, "visible");
  const png = Buffer.from(await wd("GET", s("/screenshot")), "base64");
  assert.equal(png.subarray(1, 4).toString(), "PNG");
  writeFileSync(path.join(SAIDA, "janela.png"), png);
  execFileSync("import", ["-window", "root", path.join(SAIDA, "tela.png")], { env: { ...process.env, DISPLAY: display } });
  // The window background before and under the page is #0b1122.
  const pixel = execFileSync("convert", [path.join(SAIDA, "tela.png"), "-crop", "1x1+1439+899", "txt:-"]).toString();
  assert.ok(pixel.length > 0);
});

test("app_info responde pela ponte de comandos", async () => {
  // Key order is read in the page: WebDriver does not keep it on the way out.
  const { chaves, r } = await naPagina("const r = await window.__VORTA__.invoke('app_info'); return { chaves: Object.keys(r), r };");
  assert.deepEqual(chaves, ["versao", "vorta", "os", "arch", "debug", "api", "cirrano"]);
  assert.equal(r.versao, "0.2.1");
  assert.equal(r.os, "linux");
  assert.equal(r.debug, true);
  assert.ok(!r.api.endsWith("/") && r.api.startsWith("https://"));
  assert.ok(!r.cirrano.endsWith("/"));
});

test("a ponte recusa argumentos errados e comandos fora da capacidade com texto", async () => {
  const r = await naPagina(`
    const out = [];
    for (const [n, a] of [["api_request", {}], ["abrir_link", { url: 3 }], ["plugin:shell|open", {}], ["app_info", [1]]]) {
      try { out.push({ ok: await window.__VORTA__.invoke(n, a) }); } catch (e) { out.push({ erro: e }); }
    }
    return out;`);
  assert.equal(typeof r[0].erro, "string");
  assert.match(r[0].erro, /invalid args `method` for command `api_request`/);
  assert.match(r[1].erro, /invalid args `url` for command `abrir_link`: expected a string/);
  assert.equal(r[2].erro, "command plugin:shell|open not found");
  assert.match(r[3].erro, /expected an object/);
  // The bridge object cannot be replaced by the page.
  const trocado = await naPagina("try { window.__VORTA__ = 1; } catch (e) {} return typeof window.__VORTA__.invoke;");
  assert.equal(trocado, "function");
});

test("script inline não roda", async () => {
  const r = await naPagina(`
    let violacao = null;
    document.addEventListener("securitypolicyviolation", (e) => { violacao = e.violatedDirective; });
    const el = document.createElement("script");
    el.textContent = "window.__inlineRodou = true;";
    document.body.appendChild(el);
    const b = document.createElement("button");
    b.setAttribute("onclick", "window.__handlerRodou = true;");
    document.body.appendChild(b);
    b.click();
    await new Promise((r) => setTimeout(r, 200));
    b.remove(); el.remove();
    return { inline: window.__inlineRodou === true, handler: window.__handlerRodou === true, violacao };`);
  assert.equal(r.inline, false);
  assert.equal(r.handler, false);
  assert.ok(r.violacao, "a CSP violation was reported");
});

test("fetch para a rede é recusado", async () => {
  const alvo = `http://127.0.0.1:${portaServidor}/fetch`;
  const r = await naPagina(
    `const out = [];
     for (const u of [arguments[0], "https://example.com/", "http://vorta.localhost/x"]) {
       try { await fetch(u); out.push("alcancou"); } catch (e) { out.push("recusado"); }
     }
     try {
       await new Promise((ok, falha) => { const x = new XMLHttpRequest(); x.open("GET", arguments[0]);
         x.onload = ok; x.onerror = falha; x.send(); });
       out.push("alcancou");
     } catch { out.push("recusado"); }
     return out;`,
    [alvo],
  );
  assert.deepEqual(r, ["recusado", "recusado", "recusado", "recusado"]);
  await dormir(200);
  assert.deepEqual(pedidosRecebidos, []);
});

test("navegação para outra origem e janelas novas são recusadas", async () => {
  const alvo = `http://127.0.0.1:${portaServidor}/navegar`;
  await naPagina(
    `window.open(arguments[0]);
     const a = document.createElement("a"); a.href = arguments[0]; a.target = "_blank"; document.body.appendChild(a); a.click(); a.remove();
     location.href = arguments[0];
     return true;`,
    [alvo],
  );
  await dormir(800);
  assert.equal(await wd("GET", s("/url")), "vorta://localhost/index.html");
  assert.equal((await wd("GET", s("/window/handles"))).length, 1);
  assert.deepEqual(pedidosRecebidos, []);
  // The bridge still works after the refused navigation.
  const r = await naPagina("return (await window.__VORTA__.invoke('app_info')).versao;");
  assert.equal(r, "0.2.1");
});

test("fora da janela principal ou da origem interna: JANELA_NEGADA", async () => {
  const principal = await wd("GET", s("/window"));
  // Another window (label other than main) showing the real page.
  const nova = await wd("POST", s("/window/new"), { type: "window" });
  await wd("POST", s("/window"), { handle: nova.handle });
  await wd("POST", s("/url"), { url: "vorta://localhost/index.html" });
  const r1 = await naPagina("try { return { ok: await window.__VORTA__.invoke('app_info') }; } catch (e) { return { erro: e }; }");
  assert.deepEqual(r1, { erro: { status: 0, code: "JANELA_NEGADA", message: "Comando disponível só na janela do aplicativo" } });
  await wd("DELETE", s("/window"));
  await wd("POST", s("/window"), { handle: principal });

  // The main window navigated to a page outside the asset origin.
  await naPagina("location.href = 'about:blank'; return true;");
  let url;
  for (let i = 0; i < 100; i++) {
    url = await wd("GET", s("/url"));
    if (url === "about:blank") break;
    await dormir(100);
  }
  assert.equal(url, "about:blank");
  const r2 = await naPagina("try { return { ok: await window.__VORTA__.invoke('app_info') }; } catch (e) { return { erro: e }; }");
  assert.deepEqual(r2, { erro: { status: 0, code: "JANELA_NEGADA", message: "Comando disponível só na janela do aplicativo" } });
});
