'use strict';
// Page test harness: serves the real files of frontend/ over local HTTP with the
// host's content security policy, drives Debian's Chromium through
// playwright-core and puts a scripted double (or velunda-ponte) behind
// window.__VORTA__.

const fs = require('node:fs');
const fsp = require('node:fs/promises');
const http = require('node:http');
const os = require('node:os');
const path = require('node:path');
const readline = require('node:readline');
const { spawn } = require('node:child_process');

const RAIZ = path.resolve(__dirname, '..', '..');
const FRONTEND = path.join(RAIZ, 'frontend');
const NODE_MODULES = process.env.VELUNDA_NODE_MODULES || path.join(RAIZ, 'node_modules');
const PAGINAS_TESTE = path.join(__dirname, 'paginas');
const SAIDA = process.env.VELUNDA_SAIDA || path.join(RAIZ, 'saida');
const CHROMIUM = process.env.VELUNDA_CHROMIUM || '/usr/bin/chromium';

// The policy the host sends with every HTML answer, read from vorta.conf.json
// as the build reads it. Nothing here is loosened for the harness: its own
// code enters through addInitScript and bindings, which the page's policy does
// not govern.
const CSP = Object.entries(JSON.parse(fs.readFileSync(path.join(RAIZ, 'vorta.conf.json'), 'utf8')).seguranca.csp)
  .map(([diretiva, fontes]) => [diretiva, ...fontes].join(' '))
  .join('; ');

const MIME = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.woff2': 'font/woff2',
  '.svg': 'image/svg+xml',
  '.png': 'image/png',
  '.json': 'application/json',
};

const ARGS_CHROMIUM = [
  '--headless',
  '--no-sandbox',
  '--disable-gpu',
  '--disable-background-networking',
  '--disable-component-update',
  '--disable-sync',
  '--no-first-run',
];

// A zone far from Bahia, so a formatter that forgets the fixed zone shows it.
const FUSO_MAQUINA = 'Asia/Tokyo';
const KIT = '/teste/kit.html';

function lerFontes() {
  const mapa = new Map();
  const txt = fs.readFileSync(path.join(FRONTEND, 'fontes-npm.txt'), 'utf8');
  for (const linha of txt.split('\n')) {
    const t = linha.trim();
    if (!t || t.startsWith('#')) continue;
    const [ativo, origem] = t.split(/\s+/);
    mapa.set(ativo, path.join(NODE_MODULES, origem));
  }
  return mapa;
}

function dentro(base, alvo) {
  const rel = path.relative(base, alvo);
  return rel && !rel.startsWith('..') && !path.isAbsolute(rel);
}

// Static server: / → frontend/, /fonts/* → node_modules (per fontes-npm.txt),
// /teste/* → tests/pagina/paginas (gallery and fixtures).
function iniciarServidor() {
  const fontes = lerFontes();
  const pedidos = [];
  const servidor = http.createServer(async (req, res) => {
    const url = new URL(req.url, 'http://x');
    let caminho = decodeURIComponent(url.pathname);
    if (caminho === '/') caminho = '/index.html';
    pedidos.push(caminho);
    let arquivo = null;
    if (caminho === '/favicon.ico') {
      // the host serves no icon; answer empty so the console stays quiet
      res.writeHead(204);
      res.end();
      return;
    }
    if (caminho === '/teste/kit.html') {
      // index.html without the core, the views and the start script: the
      // foundation alone, for tests of the bridge client, the kit and the sky.
      const html = (await fsp.readFile(path.join(FRONTEND, 'index.html'), 'utf8'))
        .replace(/^\s*<script src="js\/(velunda-core|velunda-main|views\/[^"]+)\.js"><\/script>\n/gm, '')
        .replace(/(src|href)="(js|css)\//g, '$1="/$2/');
      res.writeHead(200, { 'Content-Type': MIME['.html'], 'Content-Security-Policy': CSP, 'Cache-Control': 'no-store' });
      res.end(html);
      return;
    }
    if (fontes.has(caminho)) arquivo = fontes.get(caminho);
    else if (caminho.startsWith('/teste/')) {
      const a = path.join(PAGINAS_TESTE, caminho.slice('/teste/'.length));
      if (dentro(PAGINAS_TESTE, a)) arquivo = a;
    } else {
      const a = path.join(FRONTEND, caminho);
      if (dentro(FRONTEND, a) && !caminho.startsWith('/fonts/')) arquivo = a;
    }
    try {
      if (!arquivo) throw new Error('fora');
      const corpo = await fsp.readFile(arquivo);
      const tipo = MIME[path.extname(arquivo)] || 'application/octet-stream';
      const cab = { 'Content-Type': tipo, 'Cache-Control': 'no-store' };
      if (tipo.startsWith('text/html')) cab['Content-Security-Policy'] = CSP;
      res.writeHead(200, cab);
      res.end(corpo);
    } catch {
      res.writeHead(404, { 'Content-Type': 'text/plain' });
      res.end('404');
    }
  });
  return new Promise((resolve) => {
    servidor.listen(0, '127.0.0.1', () => {
      const { port } = servidor.address();
      resolve({ servidor, origem: `http://127.0.0.1:${port}`, pedidos });
    });
  });
}

// velunda-ponte: one process, JSON lines in and out, answers matched by id.
class Ponte {
  constructor(binario, { args = ['--cofre-memoria'], env = {} } = {}) {
    this.proc = spawn(binario, args, {
      stdio: ['pipe', 'pipe', 'pipe'],
      env: { ...process.env, ...env },
    });
    this.proximo = 1;
    this.esperando = new Map();
    this.stderr = '';
    this.proc.stderr.on('data', (d) => { this.stderr += d; });
    readline.createInterface({ input: this.proc.stdout }).on('line', (linha) => {
      let msg;
      try { msg = JSON.parse(linha); } catch { return; }
      const w = this.esperando.get(msg.id);
      if (!w) return;
      this.esperando.delete(msg.id);
      w(msg);
    });
    this.proc.on('exit', () => {
      for (const w of this.esperando.values()) {
        w({ erro: { status: 0, code: 'PONTE_ENCERRADA', message: 'velunda-ponte terminou' } });
      }
      this.esperando.clear();
    });
  }

  // Resolves with {ok} or {erro}, exactly as the page double expects.
  chamar(cmd, args, extra = {}) {
    const id = this.proximo++;
    return new Promise((resolve) => {
      this.esperando.set(id, (msg) => resolve('erro' in msg ? { erro: msg.erro } : { ok: msg.ok }));
      this.proc.stdin.write(JSON.stringify({ id, cmd, args: args ?? {}, ...extra }) + '\n');
    });
  }

  fechar() {
    return new Promise((resolve) => {
      if (this.proc.exitCode !== null || this.proc.signalCode !== null) return resolve();
      this.proc.once('exit', () => resolve());
      this.proc.stdin.end();
      setTimeout(() => { if (this.proc.exitCode === null) this.proc.kill('SIGTERM'); }, 2000).unref();
    });
  }
}

function acharPonte() {
  const p = process.env.VELUNDA_PONTE;
  return p && fs.existsSync(p) ? p : null;
}

// Injected before every page script. The page sees window.__VORTA__.invoke;
// answers come from the Node side through the binding __vortaTeste, as
// {ok: value} or {erro: value} so any rejection value survives the trip.
const DUPLO_INIT = `(() => {
  window.__VORTA__ = Object.freeze({
    invoke(nome, args) {
      return window.__vortaTeste(nome, args === undefined ? null : args).then((r) => {
        if (r && Object.prototype.hasOwnProperty.call(r, 'erro')) throw r.erro;
        return r ? r.ok : undefined;
      });
    },
  });
})();`;

const STORAGE_QUEBRADO_INIT = `(() => {
  const quebra = () => { throw new DOMException('storage desligado', 'SecurityError'); };
  Object.defineProperty(window, 'localStorage', { configurable: true, get: quebra });
})();`;

function armazenamentoInit(itens) {
  return `(() => { try { const v = ${JSON.stringify(itens)};
    if (!sessionStorage.getItem('__harness_armazenado')) {
      localStorage.clear();
      for (const [k, x] of Object.entries(v)) localStorage.setItem(k, x);
      sessionStorage.setItem('__harness_armazenado', '1');
    } } catch (e) {} })();`;
}

class Harness {
  constructor() {
    this.browser = null;
    this.srv = null;
    this.contextos = [];
    this.pontes = [];
  }

  async iniciar() {
    const { chromium } = require('playwright-core');
    this.srv = await iniciarServidor();
    // launch() gives every browser a fresh temporary profile directory.
    this.browser = await chromium.launch({
      executablePath: CHROMIUM,
      headless: true,
      args: ARGS_CHROMIUM,
    });
    return this;
  }

  get origem() { return this.srv.origem; }

  // Opens a page. Options:
  //   url          path to open (default "/index.html", the whole app; KIT is
  //                index.html without the core, views and start script; null
  //                opens nothing)
  //   respostas    { nome: value | (args, chamada) => value | Promise } answers of
  //                the double; a thrown value or a rejected promise is the
  //                rejection the page sees; an unscripted command rejects with
  //                the host's NOT_FOUND record
  //   semPonte     no window.__VORTA__ at all
  //   ponte        a Ponte: real host commands behind the bridge
  //   relogio      Date/number/string: install page.clock at that time first
  //   fuso         timezoneId (default Asia/Tokyo)
  //   esquema      'dark' | 'light' (prefers-color-scheme)
  //   movimento    'reduce' | 'no-preference'
  //   armazenamento  { chave: valor } put into localStorage before the first script
  //   armazenamentoQuebrado  localStorage throws on access
  //   viewport     { width, height } (default 1280 × 800)
  async pagina(op = {}) {
    const contexto = await this.browser.newContext({
      viewport: op.viewport || { width: 1280, height: 800 },
      timezoneId: op.fuso || FUSO_MAQUINA,
      locale: 'pt-BR',
      colorScheme: op.esquema || 'dark',
      reducedMotion: op.movimento || 'no-preference',
      deviceScaleFactor: op.escala || 1,
    });
    this.contextos.push(contexto);
    const chamadas = [];
    const respostas = { ...(op.respostas || {}) };
    const erros = [];
    const consola = [];

    if (!op.semPonte) {
      await contexto.exposeBinding('__vortaTeste', async (_fonte, nome, args) => {
        const chamada = { nome, args };
        chamadas.push(chamada);
        if (op.ponte) return op.ponte.chamar(nome, args);
        if (!Object.prototype.hasOwnProperty.call(respostas, nome)) {
          return { erro: { status: 0, code: 'NOT_FOUND', message: `comando ${nome} sem resposta no teste` } };
        }
        const r = respostas[nome];
        try {
          const v = typeof r === 'function' ? await r(args, chamada) : r;
          return { ok: v === undefined ? null : v };
        } catch (e) {
          return { erro: e };
        }
      });
      await contexto.addInitScript(DUPLO_INIT);
    }
    if (op.armazenamentoQuebrado) await contexto.addInitScript(STORAGE_QUEBRADO_INIT);
    else if (op.armazenamento) await contexto.addInitScript(armazenamentoInit(op.armazenamento));

    const page = await contexto.newPage();
    page.on('pageerror', (e) => erros.push(e));
    page.on('console', (m) => consola.push({ tipo: m.type(), texto: m.text() }));
    if (op.relogio !== undefined) await page.clock.install({ time: op.relogio });
    if (op.url !== null) {
      await page.goto(this.origem + (op.url || '/index.html'), { waitUntil: 'load' });
    }
    return {
      page,
      contexto,
      chamadas,
      erros,
      consola,
      // Replace or add a scripted answer for later calls.
      responder(nome, r) { respostas[nome] = r; },
      chamadasDe(nome) { return chamadas.filter((c) => c.nome === nome); },
      fechar: () => contexto.close(),
    };
  }

  async abrirPonte(op = {}) {
    const bin = op.binario || acharPonte();
    if (!bin) throw new Error('velunda-ponte não encontrada (VELUNDA_PONTE)');
    const p = new Ponte(bin, op);
    this.pontes.push(p);
    return p;
  }

  async screenshot(page, nome, op = {}) {
    await fsp.mkdir(SAIDA, { recursive: true });
    const arquivo = path.join(SAIDA, nome.endsWith('.png') ? nome : `${nome}.png`);
    await page.screenshot({ path: arquivo, ...op });
    return arquivo;
  }

  async fechar() {
    for (const c of this.contextos) await c.close().catch(() => {});
    for (const p of this.pontes) await p.fechar().catch(() => {});
    if (this.browser) await this.browser.close().catch(() => {});
    if (this.srv) await new Promise((r) => this.srv.servidor.close(() => r()));
  }
}

// One harness per test file: before() starts it, after() closes it.
function usarHarness(t = require('node:test')) {
  const h = new Harness();
  t.before(() => h.iniciar());
  t.after(() => h.fechar());
  return h;
}

module.exports = {
  Harness, Ponte, usarHarness, acharPonte, iniciarServidor,
  CSP, FUSO_MAQUINA, KIT, RAIZ, FRONTEND, SAIDA, NODE_MODULES,
};
