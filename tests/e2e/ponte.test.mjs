// velunda-ponte: JSON lines in and out, callers by "janela"/"url", the same
// registry, gate and argument checks as the window.
import { test } from "node:test";
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import readline from "node:readline";

const BIN = process.env.VELUNDA_PONTE;
const NEGADA = { status: 0, code: "JANELA_NEGADA", message: "Comando disponível só na janela do aplicativo" };

// Sends every line, closes stdin and collects the answers by id.
function rodar(linhas, args = ["--cofre-memoria"]) {
  return new Promise((resolve, reject) => {
    const p = spawn(BIN, args, { stdio: ["pipe", "pipe", "pipe"], env: { ...process.env, HOME: "/nonexistent" } });
    const respostas = [];
    let stderr = "";
    p.stderr.on("data", (d) => { stderr += d; });
    readline.createInterface({ input: p.stdout }).on("line", (l) => respostas.push(JSON.parse(l)));
    p.on("error", reject);
    p.on("close", (codigo) => resolve({ codigo, respostas, stderr }));
    for (const l of linhas) p.stdin.write((typeof l === "string" ? l : JSON.stringify(l)) + "\n");
    p.stdin.end();
  });
}

test("respostas por id, chamadores e textos da ponte", async () => {
  assert.ok(BIN, "VELUNDA_PONTE must name the binary");
  const { codigo, respostas, stderr } = await rodar([
    { id: 1, cmd: "app_info", args: {} },
    { id: 2, cmd: "app_info", janela: "outra" },
    { id: 3, cmd: "app_info", url: "https://exemplo.com/" },
    { id: 4, cmd: "app_info", url: null },
    { id: 5, cmd: "app_info", url: "http://vorta.localhost:1430/index.html" },
    { id: 6, cmd: "api_request", args: { path: "/api/me" } },
    { id: 7, cmd: "nao_existe" },
    "isto não é JSON",
    { id: "texto-8", cmd: "abrir_link", args: { url: 5 } },
    { id: 9, cmd: "auth_sair", janela: "outra" },
  ]);
  assert.equal(codigo, 0, stderr);
  const por = Object.fromEntries(respostas.map((r) => [String(r.id), r]));
  assert.equal(respostas.length, 10);
  assert.deepEqual(Object.keys(por["1"].ok), ["versao", "vorta", "os", "arch", "debug", "api", "cirrano"]);
  assert.equal(por["1"].ok.versao, "0.2.1");
  assert.deepEqual(por["2"].erro, NEGADA);
  assert.deepEqual(por["3"].erro, NEGADA);
  assert.deepEqual(por["4"].erro, NEGADA);
  assert.equal(por["5"].ok.versao, "0.2.1");
  assert.match(por["6"].erro, /^invalid args `method` for command `api_request`/);
  assert.equal(por["7"].erro, "command nao_existe not found");
  assert.deepEqual(por["null"], { id: null, erro: "invalid JSON line" });
  assert.match(por["texto-8"].erro, /invalid args `url` for command `abrir_link`: expected a string/);
  assert.deepEqual(por["9"].erro, NEGADA);
  // No log line for any of this.
  assert.equal(stderr, "");
});

test("mensagem aninhada fundo demais: texto da ponte, nada morre", async () => {
  const fundo = (n) => "[".repeat(n) + "]".repeat(n);
  const { codigo, respostas, stderr } = await rodar([
    `{"id":1,"cmd":"abrir_link","args":{"url":${fundo(100000)}}}`,
    `{"id":2,"cmd":"abrir_link","args":{"url":${fundo(100)}}}`,
    { id: 3, cmd: "app_info", args: {} },
  ]);
  assert.equal(codigo, 0, stderr);
  const por = Object.fromEntries(respostas.map((r) => [String(r.id), r]));
  assert.equal(respostas.length, 3);
  assert.deepEqual(por["null"], { id: null, erro: "invalid args: JSON nested deeper than 128 levels" });
  assert.match(por["2"].erro, /invalid args `url` for command `abrir_link`: expected a string/);
  assert.equal(por["3"].ok.versao, "0.2.1");
});

test("opção desconhecida: uso e código 2", async () => {
  const { codigo, respostas, stderr } = await rodar([], ["--nada"]);
  assert.equal(codigo, 2);
  assert.equal(respostas.length, 0);
  assert.match(stderr, /uso: velunda-ponte/);
});

test("--origem: another service origin, only with the in-memory credential store", async () => {
  const outra = await rodar([{ id: 1, cmd: "app_info", args: {} }], ["--cofre-memoria", "--origem", "https://localhost:9555/"]);
  assert.equal(outra.codigo, 0, outra.stderr);
  assert.equal(outra.respostas[0].ok.api, "https://localhost:9555");
  const casos = [
    { args: ["--origem", "https://localhost:9555/"], texto: /--origem só com --cofre-memoria/ },
    { args: ["--cofre-memoria", "--origem"], texto: /uso: velunda-ponte/ },
    { args: ["--cofre-memoria", "--origem", "http://localhost:9555/"], texto: /./ },
  ];
  for (const c of casos) {
    const r = await rodar([{ id: 1, cmd: "app_info", args: {} }], c.args);
    assert.notEqual(r.codigo, 0, c.args.join(" "));
    assert.equal(r.respostas.length, 0, c.args.join(" "));
    assert.match(r.stderr, c.texto, c.args.join(" "));
  }
});
