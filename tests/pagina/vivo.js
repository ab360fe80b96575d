'use strict';
// Live mode of the page harness: the real page in Chromium, velunda-ponte (the
// host's real command layer) behind window.__VORTA__, and velunda-servico --dev
// behind that, reset to its seed once per test file.
//
// The ponte is built with the service origin and the development CA fixed in,
// so the service must listen on that port and keep its CA in that folder. CTest
// passes both (suite.cmake) and holds a lock on the port, so live files never run
// at the same time as each other or as the end-to-end sign-in test.
//
//   const { usarVivo, VIVO_AUSENTE } = require('./vivo');
//   const v = usarVivo();
//   test('x', { skip: VIVO_AUSENTE }, async () => {
//     const p = await v.abrir('marina.duarte@boreal.com.br', { rota: '#/p/PED-1' });
//     const r = await v.api('rafael.nunes@boreal.com.br', 'GET', '/api/pedidos/PED-1'); // {status, body}
//     const d = await v.dados(PESSOAS.gestor, 'GET', '/api/pedidos/PED-1');     // body.data or throws
//     const linhas = v.sql("SELECT status FROM pedidos WHERE numero = 1");
//   });

const fs = require('node:fs');
const net = require('node:net');
const path = require('node:path');
const crypto = require('node:crypto');
const { spawn, execFileSync } = require('node:child_process');
const { Harness, acharPonte } = require('./harness');

const SERVICO = process.env.VELUNDA_SERVICO_BIN;
const DADOS = process.env.VELUNDA_SERVICO_DADOS;
const PORTA = Number(process.env.VELUNDA_SERVICO_PORTA || 0);

function motivoAusente() {
  if (!acharPonte()) return 'velunda-ponte ausente (VELUNDA_PONTE)';
  if (!SERVICO || !fs.existsSync(SERVICO)) return 'velunda-servico ausente (VELUNDA_SERVICO_BIN)';
  if (!DADOS) return 'pasta de dados do serviço ausente (VELUNDA_SERVICO_DADOS)';
  if (!PORTA) return 'porta do serviço ausente (VELUNDA_SERVICO_PORTA)';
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
    this.logServico = '';
    this.pessoas = new Map(); // email → signed-in Ponte for api()
  }

  get porta() { return PORTA; }
  get pastaDados() { return DADOS; }
  get banco() { return path.join(DADOS, 'velunda.db'); }

  async iniciar() {
    if (await portaAberta(PORTA)) {
      throw new Error(`a porta ${PORTA} já está em uso: outro serviço ficou aberto?`);
    }
    fs.mkdirSync(DADOS, { recursive: true });
    execFileSync(SERVICO, ['resetar', '--dados', DADOS], { stdio: 'ignore' });
    this.servico = spawn(SERVICO, ['--dev', '--dados', DADOS, '--porta', String(PORTA)], {
      stdio: ['ignore', 'ignore', 'pipe'],
    });
    this.servico.stderr.on('data', (d) => { this.logServico += d; });
    const saiu = new Promise((resolve) => this.servico.once('exit', (c) => resolve(c)));
    for (let i = 0; i < 300; i++) {
      if (/pronto em https:/.test(this.logServico) && await portaAberta(PORTA)) break;
      const fim = await Promise.race([saiu, dormir(100).then(() => undefined)]);
      if (fim !== undefined) throw new Error(`velunda-servico terminou (${fim}):\n${this.logServico}`);
    }
    if (!(await portaAberta(PORTA))) throw new Error(`velunda-servico não abriu a porta ${PORTA}`);
    await this.h.iniciar();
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
  }

  // A new velunda-ponte signed in as `email` through the development sign-in.
  async ponteDe(email) {
    const ponte = await this.h.abrirPonte();
    const r = await ponte.chamar('auth_dev_entrar', { email });
    if ('erro' in r) throw new Error(`entrar como ${email}: ${JSON.stringify(r.erro)}`);
    return ponte;
  }

  // The whole page, signed in as `email` (null: signed out), open at `rota`
  // (e.g. '#/p/PED-3'). Every other option goes to Harness.pagina. Resolves once
  // the core has reached the app (or the sign-in screen).
  async abrir(email, op = {}) {
    const { rota, ...resto } = op;
    const ponte = email ? await this.ponteDe(email) : await this.h.abrirPonte();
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

module.exports = { usarVivo, Vivo, VIVO_AUSENTE, PESSOAS };
