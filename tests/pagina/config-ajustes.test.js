'use strict';
// "SLA", "Prioridade", "Score", "Modelo de decisão" and "Notificações" with a
// scripted service and a paused clock: hours and business minutes, the
// validations as tables (what is marked, what the service receives), the
// calendar buttons, the live formula, the secret forms (sent once, emptied,
// never drawn again, the hint shown), restoring, and axe with screenshots.
const test = require('node:test');
const assert = require('node:assert/strict');
const { usarHarness } = require('./harness');
const A = require('./core-apoio');
const { EU, ME, andar, clicar, abrirArea } = require('./config-apoio');
const { semViolacoesNosTemas } = require('./axe');

const h = usarHarness();

function pacote() {
  const linha = (s, g, t, a) => ({ solicitante: s, gestor: g, triador: t, atendente: a });
  return {
    espaco: { id: '1', slug: 'tecnologia', nome: 'Tecnologia', destino: 'cirrano', quemPodeAbrir: 'todos', setoresPermitidos: [] },
    calendario: { diasSemana: [1, 2, 3, 4, 5, 6, 7], inicio: '08:00', fim: '18:00', feriadosRegioes: ['BR'] },
    config: {
      sla: {
        pausa: { aguardando: true, aprovacao: false }, alertaPct: 75,
        niveis: {
          P1: { primeiraRespostaMin: 45, resolucaoMin: 100, base: 100 }, P2: { primeiraRespostaMin: 120, resolucaoMin: 960, base: 60 },
          P3: { primeiraRespostaMin: 240, resolucaoMin: 2400, base: 30 }, P4: { primeiraRespostaMin: 480, resolucaoMin: 9600, base: 10 },
        },
      },
      prioridade: {
        matriz: { empresa: { parado: 'P1', contorno: 'P2', esperar: 'P3' }, setor: { parado: 'P2', contorno: 'P3', esperar: 'P3' },
          pessoa: { parado: 'P3', contorno: 'P4', esperar: 'P4' } },
        ajusteAteAceite: true, registrarAjuste: true,
      },
      score: { pesoPrioridade: 1, pesoPrazo: 1, pesoIdade: 1, prazoMax: 40, idadePorDia: 2.5, estouro: 20, tetoIdade: 30, bonusSolicitante: 5, recalcularMinuto: true },
      ia: { modelo: 'heuristica', endpoint: null, perguntas: { tipo: true, caminho: true, parado: true, duplicata: false },
        limiarAuto: 0.85, limiarSugerir: 0.5, limiarDuplicata: 0.55, autoAplicar: false, calibracao: 'semanal' },
      cirrano: { ordemGerenciada: true },
      notificacoes: {
        canais: { email: true, teams: false, portal: true }, teamsWebhookConfigurado: false, teamsWebhookDica: '',
        matriz: { aberto: linha(true, true, false, false), triagem: linha(true, false, true, false), fila: linha(true, false, false, true),
          aguardando: linha(true, false, false, true), resolvido: linha(true, false, false, false), sla: linha(false, false, true, true) },
      },
    },
    tipos: [{ id: '1', nome: 'A', ativo: true }, { id: '2', nome: 'B', ativo: true }, { id: '3', nome: 'C' }, { id: '4', nome: 'D', ativo: false }],
    caminhos: [{ id: '1', slug: 'triagem', nome: 'Triagem geral' }, { id: '2', slug: 'suporte', nome: 'Suporte' }, { id: '3', slug: 'erp', nome: 'ERP' }],
    caminhosInativos: [], arvore: [], regras: [], setores: [], pessoas: [], politicasSla: [],
    opcoes: { icones: [], cores: [], papeis: [] }, integracao: {},
  };
}

function mesclar(base, patch) {
  for (const [k, v] of Object.entries(patch)) {
    if (v && typeof v === 'object' && !Array.isArray(v) && base[k] && typeof base[k] === 'object') mesclar(base[k], v);
    else base[k] = v;
  }
  return base;
}

// The service as the area sees it: every write recorded; `falhas` fails the next writes.
function servico() {
  const s = new A.Servico();
  s.dados = pacote();
  s.corpos = [];
  s.falhas = [];
  s.metricas = { dias: 30, resumo: '12 × 3', detalhe: '80% aceitas de 15 decididas' };
  s.rota('GET /api/admin/config', () => JSON.parse(JSON.stringify(s.dados)));
  s.rota('GET /api/admin/ia/metricas', () => (s.metricas ? s.metricas : A.falha(503, 'INDISPONIVEL', 'Agora não.')));
  const escrita = (aplicar) => (q, args) => {
    s.corpos.push(`${args.method} ${args.path} ${JSON.stringify(args.body)}`);
    const f = s.falhas.shift();
    return f ? A.falha(f[0], 'RECUSADO', f[1]) : aplicar(args);
  };
  s.rota('PATCH /api/admin/calendario', escrita((a) => Object.assign(s.dados.calendario, a.body)));
  for (const sec of ['sla', 'prioridade', 'score', 'ia', 'cirrano']) {
    s.rota('PATCH /api/admin/config/' + sec, escrita((a) => mesclar(s.dados.config[sec], a.body)));
    s.rota('POST /api/admin/config/' + sec + '/restaurar', escrita(() => s.dados.config[sec]));
  }
  s.rota('POST /api/admin/config/notificacoes/restaurar', escrita(() => s.dados.config.notificacoes));
  s.rota('PATCH /api/admin/config/notificacoes', escrita((a) => {
    const n = s.dados.config.notificacoes;
    const b = Object.assign({}, a.body);
    if ('teamsWebhookUrl' in b) {
      const url = b.teamsWebhookUrl;
      delete b.teamsWebhookUrl;
      n.teamsWebhookConfigurado = !!url;
      n.teamsWebhookDica = url ? '…' + url.slice(-4) : '';
    }
    return mesclar(n, b);
  }));
  s.rota('PUT /api/admin/ia/chave', escrita((a) => (a.body.chave ? { configurada: true, dica: '…' + a.body.chave.slice(-4) } : { configurada: false, dica: null })));
  return s;
}

const abrirConfig = (hash, op = {}) => abrirArea(h, servico, hash, '.ci-settings-page[data-section]', op);

const corpos = (p) => p.servico.corpos.slice();
const invalido = (p, sel) => p.page.getAttribute(sel, 'aria-invalid');
const valor = (p, sel) => p.page.inputValue(sel);
const ajuda = (p, rotulo) => p.page.evaluate((r) => {
  for (const row of document.querySelectorAll('.ci-settings-row')) {
    if (row.querySelector('.ci-account-setting-label').textContent === r) {
      const a = row.querySelector('.ci-account-help');
      return a ? a.textContent : '';
    }
  }
  return null;
}, rotulo);
const rotulos = (p, bloco) => p.page.evaluate((b) => {
  const sec = [...document.querySelectorAll('.ci-settings-block')].find((x) => x.querySelector('h2').textContent === b);
  return [...sec.querySelectorAll('.ci-settings-row .ci-account-setting-label')].map((x) => x.textContent);
}, bloco);

test('SLA: horas ↔ minutos úteis e as validações dos campos, em tabela', async () => {
  const p = await abrirConfig('#/config/sla');
  const P1R = 'input[data-cfg="cfg.sla.niveis.P1.primeiraRespostaMin"]';
  const P1S = 'input[data-cfg="cfg.sla.niveis.P1.resolucaoMin"]';
  const P2B = 'input[data-cfg="cfg.sla.niveis.P2.base"]';
  // 45 minutes show as 0.75 h; 100 as 1.67 h.
  assert.equal(await valor(p, P1R), '0,75');
  assert.equal(await valor(p, P1S), '1,67');
  assert.equal(await valor(p, 'input[data-cfg="cfg.sla.niveis.P4.resolucaoMin"]'), '160');
  assert.equal(await p.page.getAttribute(P1R, 'aria-label'), '1ª resposta P1');
  assert.equal(await p.page.getAttribute(P1S, 'aria-label'), 'Solução P1');
  const PS = 'PATCH /api/admin/config/sla ';
  const casos = [
    [P1R, '0,2', null], [P1R, '0', null], [P1R, '-1', null], [P1R, 'meia', null], [P1R, '0,5', '{"niveis":{"P1":{"primeiraRespostaMin":30}}}'],
    [P1S, '0,5', null], [P1S, '1,67', '{"niveis":{"P1":{"resolucaoMin":100}}}'], [P1S, '1.5', '{"niveis":{"P1":{"resolucaoMin":90}}}'],
    [P1S, '1,2345', '{"niveis":{"P1":{"resolucaoMin":74}}}'],
    [P2B, '1001', null], [P2B, '-5', null], [P2B, '', null], [P2B, '250', '{"niveis":{"P2":{"base":250}}}'],
  ];
  for (const [sel, texto, corpo] of casos) {
    const antes = corpos(p).length;
    await p.page.fill(sel, texto);
    await A.assentar(p);
    assert.equal(await invalido(p, sel), corpo ? null : 'true', `${sel} ${texto}`);
    await andar(p, 400);
    assert.deepEqual(corpos(p).slice(antes), corpo ? [PS + corpo] : [], `${sel} ${texto}`);
  }
  // A typed value is never redrawn away by the screen: it stays while it saves.
  assert.equal(await valor(p, P2B), '250');
  // Switches save at once; the slider 400 ms after it rests.
  await clicar(p, 'button[data-cfg="cfg.sla.pausa.aprovacao"]');
  assert.equal(corpos(p).at(-1), PS + '{"pausa":{"aprovacao":true}}');
  await p.page.evaluate(() => {
    const r = document.querySelector('input[data-cfg="cfg.sla.alertaPct"]');
    r.value = '85';
    r.dispatchEvent(new Event('input', { bubbles: true }));
  });
  assert.equal(await p.page.textContent('[id="cfgv-cfg.sla.alertaPct"]'), '85%');
  await andar(p, 400);
  assert.equal(corpos(p).at(-1), PS + '{"alertaPct":85}');
  await p.fechar();
});

test('SLA: os botões do calendário e os feriados', async () => {
  const p = await abrirConfig('#/config/sla');
  const marcado = () => p.page.$$eval('button[data-act="cal-modo"][aria-checked="true"]', (l) => l.map((b) => b.textContent));
  const PC = 'PATCH /api/admin/calendario ';
  // Monday to Sunday, 08:00 to 18:00: no button fits.
  assert.deepEqual(await marcado(), []);
  assert.equal(await ajuda(p, 'Horário'), '');
  const passos = [
    ['comercial', PC + '{"diasSemana":[1,2,3,4,5]}', ['Seg–sex'], '08:00'],
    ['24x7', PC + '{"diasSemana":[1,2,3,4,5,6,7],"inicio":"00:00","fim":"23:59"}', ['24 × 7'], '00:00'],
    ['estendido', PC + '{"diasSemana":[1,2,3,4,5,6],"inicio":"08:00","fim":"18:00"}', ['Seg–sáb'], '08:00'],
  ];
  for (const [modo, corpo, botoes, inicio] of passos) {
    await clicar(p, `button[data-act="cal-modo"][data-v="${modo}"]`);
    await A.esperar(p, (b) => document.querySelector('button[data-act="cal-modo"][aria-checked="true"]')?.textContent === b, botoes[0]);
    assert.equal(corpos(p).at(-1), corpo);
    assert.deepEqual(await marcado(), botoes);
    assert.equal(await valor(p, 'input[data-cfg="cal.inicio"]'), inicio);
    if (modo === '24x7') assert.equal(await ajuda(p, 'Horário'), 'O dia inteiro conta.');
  }
  // Holidays: "BR" alone reads "Nacionais."; off sends an empty list and tells what on gives.
  assert.equal(await ajuda(p, 'Descontar feriados'), 'Nacionais.');
  await clicar(p, 'button[data-act="cal-feriados"]');
  assert.equal(corpos(p).at(-1), PC + '{"feriadosRegioes":[]}');
  await A.esperar(p, () => document.querySelector('button[data-act="cal-feriados"]').getAttribute('aria-checked') === 'false');
  assert.equal(await ajuda(p, 'Descontar feriados'), 'Nacionais, da Bahia e de Salvador.');
  await clicar(p, 'button[data-act="cal-feriados"]');
  assert.equal(corpos(p).at(-1), PC + '{"feriadosRegioes":["BR","BR-BA","BR-BA-SSA"]}');
  // The texts of other region lists.
  const textos = await p.page.evaluate(() => [['BR-BA'], ['BR', 'BR-FACULTATIVOS'], ['BR', 'XX', 'BR-BA-SSA']].map((r) => VelundaConfig.textoFeriados(r)));
  assert.deepEqual(textos, ['Da Bahia.', 'Nacionais e pontos facultativos.', 'Nacionais, XX e de Salvador.']);
  // A refused write shows the service's message and reads the stored calendar again.
  p.servico.falhas.push([400, 'Escolha ao menos um dia útil.']);
  const lidas = p.servico.vistas('GET /api/admin/config').length;
  await clicar(p, 'button[data-act="cal-modo"][data-v="comercial"]');
  await A.esperarTexto(p, '#toastRegion', 'Escolha ao menos um dia útil.');
  await A.esperar(p, (n) => true, lidas);
  await andar(p, 0);
  assert.ok(p.servico.vistas('GET /api/admin/config').length > lidas);
  await p.fechar();
});

test('Prioridade: cada célula da matriz envia só ela; Score: a fórmula acompanha o peso e as constantes validam', async () => {
  const p = await abrirConfig('#/config/prioridade');
  const CEL = 'select[data-cfg="cfg.prioridade.matriz.setor.contorno"]';
  assert.equal(await p.page.getAttribute(CEL, 'aria-label'), 'Um setor · Tem contorno');
  assert.deepEqual(await p.page.$$eval('.vl-cfg-prio thead th', (l) => l.map((x) => x.textContent)),
    ['Impacto \\ urgência', 'Parado agora', 'Tem contorno', 'Pode esperar']);
  await p.page.selectOption(CEL, 'P1');
  await andar(p, 0);
  assert.deepEqual(corpos(p), ['PATCH /api/admin/config/prioridade {"matriz":{"setor":{"contorno":"P1"}}}']);

  await clicar(p, 'button[data-act="secao"][data-id="score"]');
  await A.esperarTexto(p, '.ci-settings-head h1', 'Score');
  assert.equal(await p.page.textContent('#cfgFormula'), 'score = prioridade × 1 + prazo × 1 + idade × 1 + bônus');
  assert.equal(await ajuda(p, 'Peso da prioridade'), 'Base do nível (P1 100 · P2 60 · P3 30 · P4 10) × peso.');
  assert.equal(await ajuda(p, 'Peso do prazo'), '40 × consumo do prazo de solução (até 1,0) × peso.');
  assert.equal(await ajuda(p, 'Peso da idade'), '2,5 por dia útil, com teto, × peso. Garante que P4 não fica esquecido.');
  const antes = corpos(p).length;
  await p.page.evaluate(() => {
    const r = document.querySelector('input[data-cfg="cfg.score.pesoPrazo"]');
    r.value = '1.2';
    r.dispatchEvent(new Event('input', { bubbles: true }));
  });
  assert.equal(await p.page.textContent('#cfgFormula'), 'score = prioridade × 1 + prazo × 1,2 + idade × 1 + bônus');
  assert.equal(await p.page.textContent('[id="cfgv-cfg.score.pesoPrazo"]'), '1,2');
  await andar(p, 399);
  assert.equal(corpos(p).length, antes);
  await andar(p, 1);
  assert.deepEqual(corpos(p).slice(antes), ['PATCH /api/admin/config/score {"pesoPrazo":1.2}']);

  const PS = 'PATCH /api/admin/config/score ';
  const casos = [
    ['estouro', '51', null], ['estouro', '-1', null], ['estouro', '12.5', '{"estouro":12.5}'],
    ['tetoIdade', '101', null], ['tetoIdade', '100', '{"tetoIdade":100}'],
    ['bonusSolicitante', '50.5', null], ['bonusSolicitante', '0', '{"bonusSolicitante":0}'],
  ];
  for (const [k, texto, corpo] of casos) {
    const sel = `input[data-cfg="cfg.score.${k}"]`;
    const n = corpos(p).length;
    await p.page.fill(sel, texto);
    await andar(p, 400);
    assert.equal(await invalido(p, sel), corpo ? null : 'true', `${k} ${texto}`);
    assert.deepEqual(corpos(p).slice(n), corpo ? [PS + corpo] : [], `${k} ${texto}`);
  }
  await clicar(p, 'button[data-cfg="cfg.cirrano.ordemGerenciada"]');
  assert.equal(corpos(p).at(-1), 'PATCH /api/admin/config/cirrano {"ordemGerenciada":false}');
  await p.fechar();
});

test('restaurar: Score só restaura a seção; Notificações também', async () => {
  for (const [secao, rotulo] of [['score', 'Score'], ['notificacoes', 'Notificações']]) {
    const p = await abrirConfig('#/config/' + secao);
    await clicar(p, 'button[data-act="restaurar"]');
    await A.esperarTexto(p, '#actDlg', `Restaurar os padrões de "${rotulo}"?`);
    await p.page.click('#actDlg button[type="submit"]');
    await andar(p, 0);
    await A.esperarTexto(p, '#cfgSaved', 'Padrões restaurados');
    assert.deepEqual(corpos(p), [`POST /api/admin/config/${secao}/restaurar {}`]);
    await p.fechar();
  }
});

test('Modelo de decisão: linhas por modelo, perguntas, endereço e o formulário da chave', async () => {
  const p = await abrirConfig('#/config/ia');
  const PI = 'PATCH /api/admin/config/ia ';
  const modelos = [
    ['heuristica', ['Em uso', 'Heurística local']], ['off', ['Em uso']], ['tamsa', ['Em uso', 'Endpoint', 'Checkpoint']],
    ['orvel', ['Em uso', 'Endpoint', 'Chave da API', 'Checkpoint']],
  ];
  for (const [modelo, linhas] of modelos) {
    if (modelo !== 'heuristica') {
      await clicar(p, `button[data-cfg="cfg.ia.modelo"][data-v="${modelo}"]`);
      assert.equal(corpos(p).at(-1), PI + `{"modelo":"${modelo}"}`);
      await A.esperar(p, (m) => document.querySelector(`button[data-v="${m}"]`).getAttribute('aria-checked') === 'true', modelo);
    }
    assert.deepEqual(await rotulos(p, 'Modelo'), linhas, modelo);
  }
  // No checkpoint stored reads as the multilingual one.
  assert.equal(await p.page.$eval('select[data-cfg="cfg.ia.checkpoint"]', (s) => s.selectedOptions[0].textContent), 'Multilíngue · 678 MB · 1024 tokens');
  assert.equal(await p.page.getAttribute('input[data-cfg="cfg.ia.endpoint"]', 'aria-label'), 'Endpoint da API');

  // The address saves when left, never while typing; a bad one is marked; empty sends null.
  const END = 'input[data-cfg="cfg.ia.endpoint"]';
  for (const [texto, corpo] of [['ftp://x', null], ['https://u@h', null], ['', PI + '{"endpoint":null}'], ['https://api.orvel.example/v1', PI + '{"endpoint":"https://api.orvel.example/v1"}']]) {
    const n = corpos(p).length;
    await p.page.fill(END, texto);
    await andar(p, 1000);
    assert.equal(corpos(p).length, n, 'nothing while typing: ' + texto + ' ' + corpos(p).slice(n).join(' | '));
    // Leaving the field is what saves it.
    await p.page.$eval(END, (e) => e.blur());
    await andar(p, 0);
    assert.deepEqual(corpos(p).slice(n), corpo ? [corpo] : [], texto);
    if (!corpo) assert.equal(await invalido(p, END), 'true', texto);
  }

  // The key: unknown status first; empty is refused; a key goes once and is never drawn again.
  await A.esperar(p, () => !!document.getElementById('cfgIaChave'));
  assert.match(await ajuda(p, 'Chave da API'), / Para trocar, cole a nova\.$/);
  assert.equal(await p.page.getAttribute('#cfgIaChave', 'type'), 'password');
  assert.equal(await p.page.getAttribute('#cfgIaChave', 'autocomplete'), 'off');
  const n = corpos(p).length;
  await clicar(p, 'form[data-submit="ia-chave"] button[type="submit"]');
  await A.esperarTexto(p, '#cfgIaChave-erro', 'Cole a chave nova antes de salvar.');
  assert.deepEqual(await p.page.evaluate(() => [document.activeElement.id, document.getElementById('cfgIaChave').getAttribute('aria-invalid')]), ['cfgIaChave', 'true']);
  assert.equal(corpos(p).length, n);
  const SEGREDO = 'sk-orvel-NAO-MOSTRAR-9f3a';
  p.servico.falhas.push([502, 'O provedor não respondeu.']);
  await p.page.fill('#cfgIaChave', SEGREDO);
  await p.page.press('#cfgIaChave', 'Enter');
  await A.esperarTexto(p, '#toastRegion', 'O provedor não respondeu.');
  assert.equal(await valor(p, '#cfgIaChave'), SEGREDO, 'a refused secret stays in its field');
  await p.page.press('#cfgIaChave', 'Enter');
  await A.esperarTexto(p, '#toastRegion', 'Chave da IA guardada · …9f3a');
  assert.deepEqual(corpos(p).slice(n), [`PUT /api/admin/ia/chave {"chave":"${SEGREDO}"}`, `PUT /api/admin/ia/chave {"chave":"${SEGREDO}"}`]);
  await A.esperar(p, () => / Guardada: …9f3a\.$/.test(document.querySelector('#cfgIaChave').closest('.ci-settings-row').querySelector('.ci-account-help').textContent));
  assert.equal(await valor(p, '#cfgIaChave'), '');
  const rastro = await p.page.evaluate(() => document.documentElement.outerHTML + JSON.stringify(VelundaConfig.ui) +
    JSON.stringify(Velunda.state.dados) + JSON.stringify(localStorage));
  assert.equal(rastro.includes('NAO-MOSTRAR'), false);
  await clicar(p, 'button[data-act="ia-chave-remover"]');
  await A.esperarTexto(p, '#toastRegion', 'Chave da IA removida');
  assert.equal(corpos(p).at(-1), 'PUT /api/admin/ia/chave {"chave":null}');
  await A.esperar(p, () => / Nenhuma chave guardada\.$/.test(document.querySelector('#cfgIaChave').closest('.ci-settings-row').querySelector('.ci-account-help').textContent));

  // Questions: counts of active types and of paths other than the general triage; a box sends its key.
  assert.deepEqual(await p.page.$$eval('.vl-cfg-pergunta .vl-cfg-quieto', (l) => l.map((x) => x.textContent)),
    ['choice · 3 tipos + outro', 'choice · 2 caminhos + triagem geral', 'score · 4 níveis', 'noul · por candidato']);
  await clicar(p, 'input[data-cfg="cfg.ia.perguntas.duplicata"]');
  assert.equal(corpos(p).at(-1), PI + '{"perguntas":{"duplicata":true}}');
  // Thresholds show whole percentages; the metrics read.
  assert.equal(await p.page.textContent('[id="cfgv-cfg.ia.limiarAuto"]'), '85%');
  assert.match(await p.page.textContent('.vl-cfg-metricas'), /12 × 3\s*80% aceitas de 15 decididas/);
  assert.equal(await p.page.$eval('button[aria-label="Nunca automático"]', (b) => b.disabled && b.getAttribute('aria-checked')), 'true');
  await p.fechar();

  // Without metrics the section still works.
  const s = servico();
  s.metricas = null;
  const q = await abrirConfig('#/config/ia', { servico: s });
  assert.match(await q.page.textContent('.vl-cfg-metricas'), /—\s*métricas indisponíveis agora/);
  await q.fechar();
});

test('Notificações: o webhook só entra, a dica aparece, a matriz envia uma célula', async () => {
  const p = await abrirConfig('#/config/notificacoes');
  const PN = 'PATCH /api/admin/config/notificacoes ';
  assert.deepEqual(await rotulos(p, 'Canais'), ['E-mail', 'Microsoft Teams', 'Aviso no portal']);
  await clicar(p, 'button[data-cfg="cfg.notificacoes.canais.teams"]');
  assert.equal(corpos(p).at(-1), PN + '{"canais":{"teams":true}}');
  await A.esperar(p, () => !!document.getElementById('cfgTeamsUrl'));
  assert.equal(await ajuda(p, 'Webhook do canal'), 'Cole a URL do webhook de entrada do canal do Teams.');
  assert.equal(await p.page.getAttribute('#cfgTeamsUrl', 'placeholder'), 'https://…');
  assert.equal(await p.page.$('button[data-act="teams-remover"]'), null);
  const n = corpos(p).length;
  await clicar(p, 'form[data-submit="teams-webhook"] button[type="submit"]');
  await A.esperarTexto(p, '#cfgTeamsUrl-erro', 'Cole a URL do webhook antes de salvar.');
  assert.equal(corpos(p).length, n);
  const URL_SECRETA = 'https://boreal.webhook.office.com/webhookb2/CANAL-SECRETO/77aa';
  await p.page.fill('#cfgTeamsUrl', '  ' + URL_SECRETA + ' ');
  await clicar(p, 'form[data-submit="teams-webhook"] button[type="submit"]');
  await A.esperarTexto(p, '#toastRegion', 'Webhook do Teams guardado · …77aa');
  assert.deepEqual(corpos(p).slice(n), [PN + JSON.stringify({ teamsWebhookUrl: URL_SECRETA })]);
  await A.esperar(p, () => !!document.querySelector('button[data-act="teams-remover"]'));
  assert.equal(await ajuda(p, 'Webhook do canal'), 'Guardado no servidor, cifrado: …77aa.');
  assert.equal(await p.page.getAttribute('#cfgTeamsUrl', 'placeholder'), 'Trocar a URL');
  assert.equal(await valor(p, '#cfgTeamsUrl'), '');
  const rastro = await p.page.evaluate(() => document.documentElement.outerHTML + JSON.stringify(Velunda.state.dados));
  assert.equal(rastro.includes('CANAL-SECRETO'), false);
  // Teams off with an address stored: the row stays, with the hint and "Remover".
  await clicar(p, 'button[data-cfg="cfg.notificacoes.canais.teams"]');
  await A.esperar(p, () => document.querySelector('button[data-cfg="cfg.notificacoes.canais.teams"]').getAttribute('aria-checked') === 'false');
  assert.equal(await ajuda(p, 'Webhook do canal'), 'Guardado no servidor, cifrado: …77aa.');
  await clicar(p, 'button[data-act="teams-remover"]');
  await A.esperarTexto(p, '#toastRegion', 'Webhook do Teams removido');
  assert.equal(corpos(p).at(-1), PN + '{"teamsWebhookUrl":null}');
  await A.esperar(p, () => !document.getElementById('cfgTeamsUrl'));

  // An event missing from the matrix has four empty boxes; ticking one sends that cell only.
  const caixas = await p.page.$$eval('input[data-cfg^="cfg.notificacoes.matriz.atendimento."]', (l) => l.map((c) => c.checked));
  assert.deepEqual(caixas, [false, false, false, false]);
  const GESTOR = 'input[data-cfg="cfg.notificacoes.matriz.atendimento.gestor"]';
  assert.equal(await p.page.getAttribute(GESTOR, 'aria-label'), 'Alguém assumiu · Gestor');
  await clicar(p, GESTOR);
  assert.equal(corpos(p).at(-1), PN + '{"matriz":{"atendimento":{"gestor":true}}}');
  await p.fechar();
});

for (const tema of ['dark', 'light']) {
  test(`as cinco seções sem violações de acessibilidade, com telas (${tema})`, async () => {
    for (const secao of ['sla', 'prioridade', 'score', 'ia', 'notificacoes']) {
      const s = servico();
      s.dados.config.ia.modelo = 'orvel';
      s.dados.config.notificacoes.canais.teams = true;
      s.dados.config.notificacoes.teamsWebhookConfigurado = true;
      s.dados.config.notificacoes.teamsWebhookDica = '…77aa';
      const p = await abrirConfig('#/config/' + secao, { servico: s, pagina: { armazenamento: { 'velunda:tema': tema }, viewport: { width: 1280, height: 1700 } } });
      await p.page.clock.resume();
      await h.screenshot(p.page, `config-${secao}-${tema}`, { timeout: 120000, fullPage: true });
      await semViolacoesNosTemas(p.page, { nome: 'config-' + secao, contexto: { include: [['#view'], ['.ci-settings-nav']] } });
      await p.fechar();
    }
  });
}
