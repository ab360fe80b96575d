'use strict';
// axe-core in a harness page. The page's policy blocks injected <script>
// elements, but not code the driver evaluates, so the library enters through
// page.evaluate of its own source. Only "serious" and "critical" violations
// fail; the rest is reported by verificarAxe for whoever wants to read it.

const fs = require('node:fs');
const path = require('node:path');
const assert = require('node:assert/strict');
const { NODE_MODULES } = require('./harness');

const IMPACTOS_GRAVES = ['serious', 'critical'];
let fonte = null;

function fonteAxe() {
  if (fonte === null) fonte = fs.readFileSync(path.join(NODE_MODULES, 'axe-core', 'axe.min.js'), 'utf8');
  return fonte;
}

async function injetar(page) {
  const tem = await page.evaluate(() => typeof window.axe === 'object' && typeof window.axe.run === 'function');
  if (!tem) await page.evaluate(fonteAxe());
}

// Theme transitions and entrance animations (fades) would let colour
// contrast be measured half-way: wait for every one that ends (the sky's
// endless ones never do). Asking for the animations flushes styles, so one
// just started is among them; no timer or frame callback is used (a test
// may have paused the clock).
async function semTransicoes(page) {
  await page.evaluate(async () => {
    const t = document.getAnimations().filter((a) => {
      const fim = a.effect && a.effect.getComputedTiming ? a.effect.getComputedTiming().endTime : Infinity;
      return Number.isFinite(fim) && a.playState === 'running';
    });
    await Promise.all(t.map((a) => a.finished.catch(() => {})));
  });
}

// Runs axe and returns every violation as
// {id, impact, help, nodes: [{target, html, resumo}]}.
// op.contexto: a selector or an axe context ({include, exclude}); default the
// whole document. op.regras: axe's runOnly/rules options passed through.
async function verificarAxe(page, op = {}) {
  await injetar(page);
  await semTransicoes(page);
  return page.evaluate(async ({ contexto, opcoes }) => {
    const r = await window.axe.run(contexto || document, { resultTypes: ['violations'], ...opcoes });
    return r.violations.map((v) => ({
      id: v.id,
      impact: v.impact,
      help: v.help,
      nodes: v.nodes.map((n) => ({
        target: n.target.map((t) => (Array.isArray(t) ? t.join(' >>> ') : t)).join(' | '),
        html: n.html.length > 160 ? n.html.slice(0, 157) + '...' : n.html,
        resumo: n.failureSummary || '',
      })),
    }));
  }, { contexto: op.contexto || null, opcoes: op.opcoes || {} });
}

// One line per failing node: "rule (impact): help — target — html".
function descrever(violacoes) {
  const linhas = [];
  for (const v of violacoes) {
    for (const n of v.nodes) linhas.push(`  ${v.id} (${v.impact}): ${v.help}\n    alvo: ${n.target}\n    html: ${n.html}`);
  }
  return linhas.join('\n');
}

// The graves among what verificarAxe finds; op.nome labels the message.
async function violacoesGraves(page, op = {}) {
  const todas = await verificarAxe(page, op);
  return todas.filter((v) => IMPACTOS_GRAVES.includes(v.impact));
}

// Asserts no violation of impact "serious" or "critical".
//   await semViolacoes(p.page);                        // whole document
//   await semViolacoes(p.page, { contexto: '#view', nome: 'home, light' });
async function semViolacoes(page, op = {}) {
  const graves = await violacoesGraves(page, op);
  if (graves.length) {
    assert.fail(`axe${op.nome ? ` [${op.nome}]` : ''}: ${graves.length} serious/critical rule(s) violated\n${descrever(graves)}`);
  }
}

// Puts the page in one theme the way the stored choice does (the root's
// data-theme) and returns the previous value, so a test can go back.
async function porTema(page, tema) {
  return page.evaluate((t) => {
    const raiz = document.documentElement;
    const antes = raiz.getAttribute('data-theme');
    raiz.setAttribute('data-theme', t);
    return antes;
  }, tema);
}

// The sky is its own layer behind a transparent page, which axe takes for
// white; measured over the plain canvas (the sky turned off, as the person's
// own switch does), the page's own colours are what count.
async function comCeuDesligado(page, fn) {
  await page.evaluate(() => document.documentElement.setAttribute('data-espaco', 'off'));
  try {
    return await fn();
  } finally {
    await page.evaluate(() => document.documentElement.removeAttribute('data-espaco'));
  }
}

// semViolacoes in the dark theme and then the light one; the theme in force
// before is restored afterwards. Failures of both themes come in one message.
// op.semCeu: measure with the sky turned off (text drawn straight on the sky).
async function semViolacoesNosTemas(page, op = {}) {
  if (op.semCeu) return comCeuDesligado(page, () => semViolacoesNosTemas(page, { ...op, semCeu: false }));
  const falhas = [];
  let antes = null;
  for (const [i, tema] of ['dark', 'light'].entries()) {
    const a = await porTema(page, tema);
    if (i === 0) antes = a;
    const graves = await violacoesGraves(page, op);
    if (graves.length) falhas.push(`${tema}:\n${descrever(graves)}`);
  }
  await page.evaluate((a) => {
    if (a === null) document.documentElement.removeAttribute('data-theme');
    else document.documentElement.setAttribute('data-theme', a);
  }, antes);
  if (falhas.length) {
    assert.fail(`axe${op.nome ? ` [${op.nome}]` : ''}: serious/critical violations\n${falhas.join('\n')}`);
  }
}

module.exports = { semViolacoes, semViolacoesNosTemas, comCeuDesligado, semTransicoes, verificarAxe, violacoesGraves, descrever, porTema, IMPACTOS_GRAVES };
