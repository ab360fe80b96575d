'use strict';
// Live mode of the page harness: the real page in Chromium, velunda-ponte (the
// host's real command layer) behind window.__VORTA__, and velunda-servico --dev
// behind that, reset to its seed once per test file.
//
// The ponte is built to trust the development CA kept in the build's service
// data folder (VELUNDA_SERVICO_DADOS). Each file runs its own service on a free
// port with a data folder of its own that holds a copy of that CA, and points
// its pontes at that port (velunda-ponte --origem), so live files run side by
// side with each other and with the end-to-end tests, which use the build's
// own port and folder.
//
//   const { usarVivo, VIVO_AUSENTE } = require('./vivo');
//   const v = usarVivo();
//   test('x', { skip: VIVO_AUSENTE }, async () => {
//     const p = await v.abrir('marina.duarte@boreal.com.br', { rota: '#/p/PED-1' });
//     const r = await v.api('rafael.nunes@boreal.com.br', 'GET', '/api/pedidos/PED-1'); // {status, body}
//     const d = await v.dados(PESSOAS.gestor, 'GET', '/api/pedidos/PED-1');     // body.data or throws
//     const linhas = v.sql("SELECT status FROM pedidos WHERE numero = 1");
//   });

const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const net = require('node:net');
const path = require('node:path');
const crypto = require('node:crypto');
const { spawn, execFileSync } = require('node:child_process');
const { Harness, acharPonte } = require('./harness');

const SERVICO = process.env.VELUNDA_SERVICO_BIN;
const DADOS = process.env.VELUNDA_SERVICO_DADOS;
const ARQUIVOS_CA = ['ca.pem', 'ca-chave.pem'];

function motivoAusente() {
  if (!acharPonte()) return 'velunda-ponte ausente (VELUNDA_PONTE)';
  if (!SERVICO || !fs.existsSync(SERVICO)) return 'velunda-servico ausente (VELUNDA_SERVICO_BIN)';
  if (!DADOS) return 'pasta da CA de desenvolvimento ausente (VELUNDA_SERVICO_DADOS)';
  try {
    execFileSync('sqlite3', ['-version'], { stdio: 'ignore' });
  } catch {
    return 'sqlite3 ausente';
  }
  return false;
}

// false when everything is there; otherwise the reason, ready for { skip }.
const VIVO_AUSENTE = motivoAusente();

const dormir = (ms) => new Promise((r) => setTimeout(r, ms));

function portaLivre() {
  return new Promise((resolve, reject) => {
    const s = net.createServer();
    s.on('error', reject);
    s.listen(0, '127.0.0.1', () => { const { port } = s.address(); s.close(() => resolve(port)); });
  });
}

function portaAberta(porta) {
  return new Promise((resolve) => {
    const c = net.connect(porta, '127.0.0.1');
    c.on('connect', () => { c.destroy(); resolve(true); });
    c.on('error', () => resolve(false));
  });
}

class Vivo {
  constructor() {
    this.h = new Harness();
    this.servico = null;
    this.pasta = null; // this file's data folder
    this.portaServico = 0;
    this.logServico = '';
    this.pessoas = new Map(); // email → signed-in Ponte for api()
  }

  get porta() { return this.portaServico; }
  get pastaDados() { return this.pasta; }
  get banco() { return path.join(this.pasta, 'velunda.db'); }
  get origem() { return `https://localhost:${this.portaServico}/`; }

  async iniciar() {
    // The CA the ponte trusts; the build's test set-up makes it, a file run
    // on its own makes it here.
    if (!ARQUIVOS_CA.every((a) => fs.existsSync(path.join(DADOS, a)))) {
      fs.mkdirSync(DADOS, { recursive: true });
      execFileSync(SERVICO, ['resetar', '--dados', DADOS], { stdio: 'ignore' });
    }
    this.pasta = fs.mkdtempSync(path.join(os.tmpdir(), 'velunda-vivo-'));
    for (const a of ARQUIVOS_CA) fs.copyFileSync(path.join(DADOS, a), path.join(this.pasta, a));
    execFileSync(SERVICO, ['resetar', '--dados', this.pasta], { stdio: 'ignore' });
    // A port just seen free can be taken before the service binds it: try again.
    for (let tentativa = 0; ; tentativa++) {
      this.portaServico = await portaLivre();
      if (await this.abrirServico()) break;
      if (tentativa === 4) throw new Error(`velunda-servico não abriu uma porta:\n${this.logServico}`);
    }
    await this.h.iniciar();
  }

  // Starts the service on this.portaServico; false when it could not listen there.
  async abrirServico() {
    const porta = this.portaServico;
    this.logServico = '';
    this.servico = spawn(SERVICO, ['--dev', '--dados', this.pasta, '--porta', String(porta)], {
      stdio: ['ignore', 'ignore', 'pipe'],
    });
    this.servico.stderr.on('data', (d) => { this.logServico += d; });
    const saiu = new Promise((resolve) => this.servico.once('exit', (c) => resolve(c)));
    for (let i = 0; i < 300; i++) {
      if (/pronto em https:/.test(this.logServico) && await portaAberta(porta)) return true;
      const fim = await Promise.race([saiu, dormir(100).then(() => undefined)]);
      if (fim !== undefined) return false;
    }
    throw new Error(`velunda-servico não abriu a porta ${porta}:\n${this.logServico}`);
  }

  // A velunda-ponte pointed at this file's service, with an in-memory session.
  abrirPonte() {
    return this.h.abrirPonte({ args: ['--cofre-memoria', '--origem', this.origem] });
  }

  async fechar() {
    await this.h.fechar();
    this.pessoas.clear();
    if (this.servico && this.servico.exitCode === null) {
      const fim = new Promise((r) => this.servico.once('exit', r));
      this.servico.kill('SIGTERM');
      await Promise.race([fim, dormir(5000)]);
      if (this.servico.exitCode === null) this.servico.kill('SIGKILL');
    }
    if (this.pasta) fs.rmSync(this.pasta, { recursive: true, force: true });
  }

  // A new velunda-ponte signed in as `email` through the development sign-in.
  async ponteDe(email) {
    const ponte = await this.abrirPonte();
    const r = await ponte.chamar('auth_dev_entrar', { email });
    if ('erro' in r) throw new Error(`entrar como ${email}: ${JSON.stringify(r.erro)}`);
    return ponte;
  }

  // The whole page, signed in as `email` (null: signed out), open at `rota`
  // (e.g. '#/p/PED-3'). Every other option goes to Harness.pagina. Resolves once
  // the core has reached the app (or the sign-in screen).
  async abrir(email, op = {}) {
    const { rota, ...resto } = op;
    const ponte = email ? await this.ponteDe(email) : await this.abrirPonte();
    const p = await this.h.pagina({ ...resto, ponte, url: '/index.html' + (rota || '') });
    await p.page.waitForFunction(
      (fase) => window.Velunda && window.Velunda.state && window.Velunda.state.fase === fase,
      email ? 'app' : 'login', { timeout: 90000 });
    p.ponte = ponte;
    return p;
  }

  // api_request through the real host as `email`: resolves with {status, body}
  // whatever the status; rejects with the host's error record.
  async api(email, metodo, caminho, corpo) {
    let ponte = this.pessoas.get(email);
    if (!ponte) {
      ponte = await this.ponteDe(email);
      this.pessoas.set(email, ponte);
    }
    const leitura = metodo === 'GET';
    const r = await ponte.chamar('api_request', {
      method: metodo,
      path: caminho,
      body: leitura ? null : (corpo ?? {}),
      idempotencyKey: leitura ? null : crypto.randomUUID(),
    });
    if ('erro' in r) throw Object.assign(new Error(r.erro.message || 'erro'), r.erro);
    return r.ok;
  }

  // Same, unwrapped: the envelope's data, or throws when success is false.
  async dados(email, metodo, caminho, corpo) {
    const r = await this.api(email, metodo, caminho, corpo);
    if (!r.body || r.body.success !== true) {
      const e = (r.body && r.body.error) || {};
      throw Object.assign(new Error(`${metodo} ${caminho}: ${r.status} ${e.code || ''} ${e.message || ''}`), { status: r.status, ...e });
    }
    return r.body.data;
  }

  // What the service stored: rows of a read-only query on its database, as
  // objects. Values must be written into the query by the test itself.
  sql(consulta) {
    const saida = execFileSync('sqlite3', ['-readonly', '-json', this.banco, consulta], { encoding: 'utf8' });
    return saida.trim() ? JSON.parse(saida) : [];
  }

  screenshot(page, nome, op) { return this.h.screenshot(page, nome, op); }
}

// One live setting per test file: before() resets the seed and starts the
// service and the browser, after() stops them. Does nothing when VIVO_AUSENTE.
function usarVivo(t = require('node:test')) {
  const v = new Vivo();
  if (!VIVO_AUSENTE) {
    t.before(() => v.iniciar(), { timeout: 120000 });
    t.after(() => v.fechar());
  }
  return v;
}

// The development personas and their seeded roles.
const PESSOAS = Object.freeze({
  solicitante: 'marina.duarte@boreal.com.br', // Comercial, no role
  gestor: 'rafael.nunes@boreal.com.br', // manager of Financeiro
  admin: 'beatriz.lima@boreal.com.br', // admin of Tecnologia
  triador: 'diego.carvalho@boreal.com.br', // triador of Tecnologia
  atendente: 'camila.rocha@boreal.com.br', // atendente of Serviços Gerais
});

// Polls until `fn` (the service's database, say) gives something truthy. A
// live road waits on the state it changed, not on a badge that shows for a
// few seconds and may be gone by the time a loaded machine looks.
async function ate(fn, rotulo, ms = 60000) {
  const fim = Date.now() + ms;
  for (;;) {
    const r = await fn();
    if (r) return r;
    if (Date.now() > fim) assert.fail('esperei demais: ' + rotulo);
    await new Promise((res) => setTimeout(res, 250));
  }
}

module.exports = { usarVivo, Vivo, VIVO_AUSENTE, PESSOAS, ate };
