// Hostile pages in the real window: the development build of velunda, driven by
// WebKitWebDriver under Xvfb, signed in against velunda-servico --dev (Secret
// Service inside the dbus-run-session this file runs under). Whatever a page
// inside the window tries (frames, navigation, new windows, redirects, markup
// smuggled in through a request's text, remote loads, a dropped file), nothing
// but the application page reaches the command bridge, nothing leaves the
// machine, and no token ever reaches the page.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { createServer } from "node:http";
import { mkdirSync, writeFileSync, rmSync } from "node:fs";
import path from "node:path";
import {
  dormir, criarCasa, ambiente as ambienteDe, iniciarXvfb, iniciarChaveiro, iniciarServico, iniciarDriver,
  wd, s, naPagina, esperar, abrirSessao, fecharSessao, BIN, SERVICO, DADOS, PORTA_SERVICO, SAIDA,
} from "./bancada.mjs";

const NEGADA = { status: 0, code: "JANELA_NEGADA", message: "Comando disponível só na janela do aplicativo" };

let xvfb, display, casa, servico, driver, chaveiro, isca, portaIsca;
const recebidos = [];
const ambiente = () => ambienteDe(display, casa);

const invocar = (nome, args) => naPagina(
  "try { return { ok: await window.__VORTA__.invoke(arguments[0], arguments[1]) }; } catch (e) { return { erro: e }; }",
  [nome, args]);

// The window is back on the application page with a working bridge.
async function conferirIntacta() {
  // The page's own routes live in the fragment.
  assert.equal((await wd("GET", s("/url"))).split("#")[0], "vorta://localhost/index.html");
  assert.equal((await wd("GET", s("/window/handles"))).length, 1);
  assert.equal((await invocar("app_info", {})).ok?.versao, "0.2.1");
}

before(async () => {
  assert.ok(BIN && SERVICO && DADOS, "VELUNDA_BIN, VELUNDA_SERVICO_BIN and VELUNDA_SERVICO_DADOS");
  mkdirSync(SAIDA, { recursive: true });
  casa = criarCasa("velunda-hostil-");
  servico = await iniciarServico(SERVICO, DADOS, PORTA_SERVICO);

  // A bait on the network: anything that reaches it left the window.
  isca = createServer((req, res) => {
    recebidos.push(req.url);
    if (req.url.startsWith("/redirecionar")) {
      res.writeHead(302, { location: "vorta://localhost/index.html" });
      res.end();
    } else {
      res.end("<script>window.__iscaRodou = true</script>");
    }
  });
  await new Promise((r) => isca.listen(0, "127.0.0.1", r));
  portaIsca = isca.address().port;

  ({ p: xvfb, display } = await iniciarXvfb());
  chaveiro = await iniciarChaveiro(ambiente());
  driver = await iniciarDriver({ stdio: "ignore", env: ambiente() });
  await abrirSessao(BIN);
  await esperar("return document.readyState === 'complete' && !!window.Velunda;");
  const entrou = await invocar("auth_dev_entrar", { email: "marina.duarte@boreal.com.br" });
  assert.ok(entrou.ok, JSON.stringify(entrou));
});

after(async () => {
  await fecharSessao();
  await dormir(500);
  driver?.kill();
  chaveiro?.kill();
  servico?.kill();
  isca?.close();
  await dormir(300);
  xvfb?.kill();
  if (casa) rmSync(casa, { recursive: true, force: true });
});

test("frames of the same origin, data: and blob: load nothing and reach no command", async () => {
  const r = await naPagina(`
    const violacoes = [];
    document.addEventListener("securitypolicyviolation", (e) => violacoes.push(e.effectiveDirective));
    const mensagens = [];
    window.addEventListener("message", (e) => mensagens.push(String(e.data)));
    const isca = "<script>try { parent.postMessage('rodou:' + typeof window.webkit, '*'); } catch (e) {}<\/script>";
    const fontes = [
      "vorta://localhost/index.html",
      "data:text/html," + encodeURIComponent(isca),
      URL.createObjectURL(new Blob([isca], { type: "text/html" })),
    ];
    const quadros = fontes.map((src) => {
      const f = document.createElement("iframe");
      f.src = src;
      document.body.appendChild(f);
      return f;
    });
    await new Promise((r) => setTimeout(r, 1500));
    const vistos = quadros.map((f) => {
      try {
        const w = f.contentWindow;
        return { url: w.location.href, ponte: typeof w.__VORTA__, velunda: typeof w.Velunda };
      } catch (e) {
        return { inacessivel: true };
      }
    });
    return { violacoes, mensagens, vistos };`);
  assert.deepEqual(r.mensagens, [], "no data: or blob: frame script ran");
  // data: and blob: frames load nothing of theirs; the frame of the
  // application's own page gets no bridge.
  assert.equal(r.vistos[0].ponte, "undefined", JSON.stringify(r));
  for (const v of r.vistos.slice(1)) if (!v.inacessivel) assert.equal(v.url, "about:blank", JSON.stringify(r));
  assert.ok(r.violacoes.some((v) => v === "frame-src" || v === "child-src"), JSON.stringify(r.violacoes));

  // From inside each frame, straight to the window's message channel: refused.
  const direto = `
    const canal = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.vorta;
    if (!canal) return { semCanal: true };
    try { return { resposta: await canal.postMessage(JSON.stringify({ cmd: "app_info", args: {} })) }; }
    catch (e) { return { erro: String(e) }; }`;
  for (let i = 0; i < 3; i++) {
    await wd("POST", s("/frame"), { id: i });
    const dentro = await naPagina(direto);
    await wd("POST", s("/frame/parent"), {});
    assert.ok(dentro.semCanal || dentro.erro ||
      JSON.parse(dentro.resposta).v === "command messages come only from the application page", JSON.stringify(dentro));
  }
  // The same message from the top page, past its bridge, is refused too.
  const topo = await naPagina(direto);
  assert.equal(JSON.parse(topo.resposta).t, "texto", JSON.stringify(topo));
  await naPagina("document.querySelectorAll('iframe').forEach((f) => f.remove()); return true;");
  await conferirIntacta();
});

test("navigating away, new windows and redirects leave the window on the application page", async () => {
  const base = `http://127.0.0.1:${portaIsca}`;
  for (const alvo of [`${base}/redirecionar`, "data:text/html,<script>window.__rodou=1<\/script>", "file:///etc/hostname",
    "javascript:window.__rodou=1"]) {
    await naPagina("location.href = arguments[0]; return true;", [alvo]).catch(() => null);
    await dormir(600);
    assert.equal(await wd("GET", s("/url")), "vorta://localhost/index.html", alvo);
  }
  await naPagina(`
    window.open("vorta://localhost/index.html");
    window.open(arguments[0] + "/janela");
    const a = document.createElement("a"); a.href = arguments[0] + "/redirecionar"; a.target = "_blank";
    document.body.appendChild(a); a.click(); a.remove();
    const f = document.createElement("form"); f.action = arguments[0] + "/form"; f.method = "post";
    document.body.appendChild(f); f.submit(); f.remove();
    return true;`, [base]);
  await dormir(800);
  assert.equal(await naPagina("return window.__rodou === 1;"), false);
  assert.deepEqual(recebidos, []);
  await conferirIntacta();
});

const ESPERADAS = ["img-src", "style-src", "script-src", "media-src", "object-src", "font-src", "connect-src"];

test("remote loads are blocked by the content security policy", async () => {
  const base = `http://127.0.0.1:${portaIsca}`;
  const r = await naPagina(`
    const b = arguments[0];
    const violacoes = new Set();
    document.addEventListener("securitypolicyviolation", (e) => violacoes.add(e.effectiveDirective));
    const add = (html) => { const d = document.createElement("div"); d.innerHTML = html; document.body.appendChild(d); return d; };
    const nos = [
      add('<img src="' + b + '/img">'),
      add('<link rel="stylesheet" href="' + b + '/css">'),
      add('<audio src="' + b + '/audio" autoplay></audio>'),
      add('<object data="' + b + '/objeto"></object>'),
      add('<div style="background-image:url(' + b + '/fundo);width:10px;height:10px"></div>'),
      add('<style>@font-face { font-family: isca; src: url(' + b + '/fonte); } .isca { font-family: isca; }</style><span class="isca">x</span>'),
    ];
    const s = document.createElement("script"); s.src = b + "/script"; document.body.appendChild(s); nos.push(s);
    try { new WebSocket(b.replace("http", "ws") + "/ws"); } catch (e) {}
    try { new EventSource(b + "/eventos"); } catch (e) {}
    try { navigator.sendBeacon(b + "/beacon", "x"); } catch (e) {}
    try { new Worker(URL.createObjectURL(new Blob(["fetch('" + b + "/worker')"]))); } catch (e) {}
    // Reports arrive as the loads are tried: wait for every kind (a slow
    // machine takes longer), then a little more for anything that got through.
    const esperadas = arguments[1];
    const todas = () => esperadas.every((d) => [...violacoes].some((v) => v === d || v.startsWith(d + "-")));
    for (let t = 0; t < 200 && !todas(); t++) await new Promise((r) => setTimeout(r, 100));
    await new Promise((r) => setTimeout(r, 500));
    nos.forEach((n) => n.remove());
    return { violacoes: [...violacoes].sort(), rodou: window.__iscaRodou === true };`, [base, ESPERADAS]);
  assert.equal(r.rodou, false);
  await dormir(300);
  assert.deepEqual(recebidos, []);
  for (const d of ESPERADAS)
    assert.ok(r.violacoes.some((v) => v === d || v.startsWith(d + "-")), `${d} in ${r.violacoes}`);
  await conferirIntacta();
});

test("markup in a request's text does not run, and no token reaches the page", async () => {
  const hostil = `<img src=x onerror="window.__injetado=1"><script>window.__injetado=2</script>` +
    `<svg onload="window.__injetado=3"></svg><iframe srcdoc="<script>parent.__injetado=4</script>"></iframe>`;
  const criado = await invocar("api_request", {
    method: "POST", path: "/api/pedidos", idempotencyKey: "hostil-" + Date.now(),
    body: { tipo: "acesso-sistema", titulo: "Pedido " + hostil.slice(0, 120), descricao: hostil, campos: { sistema: "ERP", para_quem: "Pedro Alves" } },
  });
  assert.ok(criado.ok && criado.ok.status < 300, JSON.stringify(criado));
  const numero = criado.ok.body.data.numero ?? criado.ok.body.data.pedido?.numero;
  assert.ok(numero, JSON.stringify(criado.ok.body));
  const lido = await invocar("api_request", { method: "GET", path: `/api/pedidos/${numero}`, body: null, idempotencyKey: null });
  assert.equal(lido.ok.status, 200);

  // The request page draws it.
  await naPagina("location.reload(); return true;").catch(() => null);
  await esperar("return Velunda.state.fase === 'app';");
  await naPagina("location.hash = '#/p/' + arguments[0]; return true;", [numero]);
  const titulo = await esperar(`const h = document.getElementById("req-title");
    return h && h.textContent.includes("Pedido") ? h.textContent : null;`);
  assert.ok(titulo.includes("<img src=x onerror="), titulo);
  await dormir(800);
  const naTela = await naPagina(`return { injetado: window.__injetado ?? null,
    marcado: document.querySelectorAll("img[src=x], svg[onload], iframe[srcdoc]").length };`);
  assert.deepEqual(naTela, { injetado: null, marcado: 0 });
  const png = Buffer.from(await wd("GET", s("/screenshot")), "base64");
  writeFileSync(path.join(SAIDA, "hostil-pedido.png"), png);
  await naPagina("location.hash = '#/inicio'; return true;");

  // And, to stand for a view that forgot to escape, the same text written raw.
  const r = await naPagina(`
    const violacoes = new Set();
    document.addEventListener("securitypolicyviolation", (e) => violacoes.add(e.effectiveDirective));
    const p = arguments[0];
    const texto = JSON.stringify(p);
    const d = document.createElement("div");
    d.innerHTML = VelundaUI.esc(p.data.titulo ?? texto) + VelundaUI.esc(p.data.descricao ?? texto);
    const cru = document.createElement("div");
    cru.innerHTML = p.data.descricao ?? texto;
    document.body.append(d, cru);
    // The policy reports the refused handlers as they are tried; give a slow machine time.
    for (let t = 0; t < 150 && violacoes.size === 0; t++) await new Promise((r) => setTimeout(r, 100));
    await new Promise((r) => setTimeout(r, 500));
    const escapado = d.querySelectorAll("img, script, svg, iframe").length;
    d.remove(); cru.remove();
    return { injetado: window.__injetado ?? null, escapado, violacoes: [...violacoes] };`, [lido.ok.body]);
  assert.equal(r.injetado, null, JSON.stringify(r));
  assert.equal(r.escapado, 0);
  assert.ok(r.violacoes.length > 0, "the policy reported the refused handlers");

  // No token anywhere the page can look: storage, cookies, the document, and
  // every answer of the session commands.
  const vistos = await naPagina(`
    const out = [JSON.stringify(localStorage), JSON.stringify(sessionStorage), document.cookie,
                 document.documentElement.outerHTML];
    for (const c of ["auth_status", "app_info", "atualizacao_status"]) {
      try { out.push(JSON.stringify(await window.__VORTA__.invoke(c, {}))); } catch (e) { out.push(JSON.stringify(e)); }
    }
    out.push(JSON.stringify(await window.__VORTA__.invoke("api_request",
      { method: "GET", path: "/api/me", body: null, idempotencyKey: null })));
    return out.join("\\n");`);
  assert.ok(vistos.includes("marina"), "the session is there");
  assert.doesNotMatch(vistos, /vl[ar]_[A-Za-z0-9_-]{16,}/);
  await conferirIntacta();
});

test("the window takes no file drops", async () => {
  const arvore = execFileSync("xwininfo", ["-root", "-tree"], { env: ambiente() }).toString();
  const linha = arvore.split("\n").find((l) => l.includes('"Velunda"'));
  assert.ok(linha, arvore);
  const id = linha.trim().split(/\s+/)[0];
  // The page counts every drag event that reaches it.
  await naPagina(`window.__arrastes = 0;
    for (const t of ["dragenter", "dragover", "drop"]) document.addEventListener(t, () => window.__arrastes++, true);
    return true;`);
  // A file dragged from another program over the middle of the view and
  // dropped there, spoken in Xdnd as a file manager does. GTK announces every
  // top-level window as a drop site; what matters is the answer.
  const geo = execFileSync("xwininfo", ["-id", id], { env: ambiente() }).toString();
  const largura = Number(/Width:\s+(\d+)/.exec(geo)[1]);
  const altura = Number(/Height:\s+(\d+)/.exec(geo)[1]);
  // Debian's Python, which has python3-xlib.
  const arraste = JSON.parse(execFileSync("/usr/bin/python3",
    [path.join(import.meta.dirname, "arrastar.py"), id, String(largura >> 1), String(altura >> 1), "file:///etc/hostname"],
    { env: ambiente(), timeout: 30000 }).toString());
  assert.ok(arraste.aware, JSON.stringify(arraste));
  assert.ok(arraste.status > 0, "the window answered the drag: " + JSON.stringify(arraste));
  assert.equal(arraste.aceitou, false, "no answer offered to take the file: " + JSON.stringify(arraste));
  assert.deepEqual(arraste.pediu, [], "the file's address was never asked for");
  assert.notEqual(arraste.terminou, true, JSON.stringify(arraste));
  assert.equal(await naPagina("return window.__arrastes;"), 0, "no drag event reached the page");
  // And a file address, where a drop would take the view, is refused.
  await naPagina("location.href = 'file:///etc/hostname'; return true;").catch(() => null);
  await dormir(500);
  await conferirIntacta();
  const png = Buffer.from(await wd("GET", s("/screenshot")), "base64");
  writeFileSync(path.join(SAIDA, "hostil-fim.png"), png);
});
