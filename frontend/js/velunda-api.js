// VelundaApi: the page's only door to the host. Every service call goes
// through the host command api_request; every failure becomes a VelundaErro.
(function () {
  'use strict';

  const MENSAGENS = {
    0: 'Não foi possível falar com a Velunda. Confira a conexão e tente de novo.',
    400: 'Confira os dados e tente de novo.',
    401: 'Sua sessão terminou. Entre de novo.',
    403: 'Você não tem acesso a isso.',
    404: 'Não encontramos o que você procurou.',
    409: 'Alguém mudou isso agora há pouco. Atualize e tente de novo.',
    429: 'Muitas tentativas. Espere um pouco e tente de novo.',
    500: 'A Velunda teve um problema. Tente de novo em instantes.'
  };
  const MSG_SEM_PONTE = 'Abra a Velunda pelo aplicativo.';
  const MSG_RESPOSTA_INVALIDA = 'A Velunda respondeu algo inesperado. Tente de novo.';
  const ESCRITAS = ['POST', 'PUT', 'PATCH', 'DELETE'];
  // The host's codes for a call that got no HTTP answer for want of a
  // connection: no route, refused, TLS, interrupted (SEM_CONEXAO), time-out.
  const SEM_REDE = ['SEM_CONEXAO', 'TEMPO_ESGOTADO'];

  function semRede(e) {
    return !!e && e.status === 0 && SEM_REDE.indexOf(e.code) >= 0;
  }

  function mensagemPadrao(status) {
    if (Object.prototype.hasOwnProperty.call(MENSAGENS, status)) return MENSAGENS[status];
    if (status >= 500) return MENSAGENS[500];
    return MENSAGENS[400];
  }

  function texto(v) {
    return typeof v === 'string' && v !== '' ? v : null;
  }

  function VelundaErro(status, code, message, requestId) {
    const st = typeof status === 'number' && isFinite(status) ? status : 0;
    const erro = new Error(texto(message) || mensagemPadrao(st));
    Object.setPrototypeOf(erro, VelundaErro.prototype);
    erro.name = 'VelundaErro';
    erro.status = st;
    erro.code = texto(code) || (st !== 0 ? 'HTTP_' + st : 'SEM_CONEXAO');
    erro.requestId = texto(requestId);
    return erro;
  }
  VelundaErro.prototype = Object.create(Error.prototype, {
    constructor: { value: VelundaErro, writable: true, configurable: true },
    name: { value: 'VelundaErro', writable: true, configurable: true }
  });

  // What the command bridge rejected with → VelundaErro.
  function paraErro(e) {
    if (e instanceof VelundaErro) return e;
    if (e && typeof e === 'object' && ('code' in e || 'message' in e)) {
      return VelundaErro(e.status || 0, e.code, e.message, null);
    }
    return VelundaErro(0, 'IPC', texto(e) || mensagemPadrao(0), null);
  }

  // --- events ---------------------------------------------------------------
  const ouvintes = {};

  function on(evento, fn) {
    (ouvintes[evento] = ouvintes[evento] || []).push(fn);
    return function () { off(evento, fn); };
  }

  function off(evento, fn) {
    const l = ouvintes[evento];
    if (!l) return;
    ouvintes[evento] = l.filter(function (f) { return f !== fn; });
  }

  function emitir(evento, dado) {
    const l = (ouvintes[evento] || []).slice();
    for (let i = 0; i < l.length; i++) {
      try {
        l[i](dado);
      } catch (e) {
        console.error('[velunda] ouvinte de ' + evento + ' falhou:', e);
      }
    }
  }

  // --- host commands ----------------------------------------------------------
  function invocar(nome, args) {
    const ponte = window.__VORTA__;
    const fn = ponte && ponte.invoke;
    if (typeof fn !== 'function') {
      return Promise.reject(VelundaErro(0, 'SEM_PONTE', MSG_SEM_PONTE, null));
    }
    try {
      return Promise.resolve(fn.call(ponte, nome, args || {})).catch(function (e) {
        throw paraErro(e);
      });
    } catch (e) {
      return Promise.reject(paraErro(e));
    }
  }

  function novaChave() {
    const c = window.crypto;
    if (c && typeof c.randomUUID === 'function') return c.randomUUID();
    const b = new Uint8Array(16);
    c.getRandomValues(b);
    let s = '';
    for (let i = 0; i < b.length; i++) s += (b[i] < 16 ? '0' : '') + b[i].toString(16);
    return s;
  }

  function comQuery(caminho, query) {
    if (!query) return caminho;
    const pares = [];
    Object.keys(query).forEach(function (k) {
      const v = query[k];
      if (v === undefined || v === null || v === '') return;
      pares.push(encodeURIComponent(k) + '=' + encodeURIComponent(String(v)));
    });
    if (!pares.length) return caminho;
    return caminho + (caminho.indexOf('?') >= 0 ? '&' : '?') + pares.join('&');
  }

  function requisicao(metodo, caminho, corpo, opcoes) {
    const m = metodo ? String(metodo).toUpperCase() : 'GET';
    const escrita = ESCRITAS.indexOf(m) >= 0;
    const args = {
      method: m,
      path: caminho,
      body: escrita ? (corpo === undefined ? {} : corpo) : null,
      idempotencyKey: escrita ? ((opcoes && opcoes.chave) || novaChave()) : null
    };
    return invocar('api_request', args).then(function (r) {
      const status = r && typeof r.status === 'number' ? r.status : 0;
      if (status !== 0) emitir('conexao', { ok: true });
      const body = r && r.body !== undefined ? r.body : null;
      if (escrita && status !== 0) emitir('escrita', { metodo: m, caminho: caminho, status: status });
      if (status >= 200 && status <= 299) {
        if (body && typeof body === 'object' && body.success === true) {
          return body.data === undefined ? null : body.data;
        }
        if (status === 204 || body === null) return null;
        throw VelundaErro(status, 'RESPOSTA_INVALIDA', MSG_RESPOSTA_INVALIDA, null);
      }
      const e = (body && typeof body === 'object' && body.error && typeof body.error === 'object') ? body.error : {};
      const erro = VelundaErro(status, e.code, e.message, e.requestId);
      if (status === 401) emitir('sessao-encerrada', erro);
      throw erro;
    }, function (e) {
      if (semRede(e)) emitir('conexao', { ok: false, erro: e });
      throw e;
    });
  }

  function mensagem(erro) {
    if (erro && texto(erro.message)) return erro.message;
    return mensagemPadrao(erro && typeof erro.status === 'number' ? erro.status : 0);
  }

  window.VelundaApi = {
    Erro: VelundaErro,
    MENSAGENS: MENSAGENS,
    ESCRITAS: ESCRITAS,
    mensagem: mensagem,
    semRede: semRede,
    on: on,
    off: off,
    comQuery: comQuery,
    requisicao: requisicao,
    get: function (caminho, query) { return requisicao('GET', comQuery(caminho, query)); },
    post: function (caminho, corpo, opcoes) { return requisicao('POST', caminho, corpo, opcoes); },
    patch: function (caminho, corpo, opcoes) { return requisicao('PATCH', caminho, corpo, opcoes); },
    put: function (caminho, corpo, opcoes) { return requisicao('PUT', caminho, corpo, opcoes); },
    del: function (caminho, opcoes) { return requisicao('DELETE', caminho, {}, opcoes); },
    auth: {
      solicitarCodigo: function (email) { return invocar('auth_solicitar_codigo', { email: email }); },
      verificar: function (email, codigo) { return invocar('auth_verificar', { email: email, codigo: codigo }); },
      devEntrar: function (email) { return invocar('auth_dev_entrar', { email: email }); },
      sair: function () { return invocar('auth_sair', {}); },
      status: function () { return invocar('auth_status', {}); }
    },
    appInfo: function () { return invocar('app_info', {}); },
    atualizacao: {
      status: function () { return invocar('atualizacao_status', {}); },
      reiniciar: function () { return invocar('atualizacao_reiniciar', {}); }
    },
    abrirLink: function (url) { return invocar('abrir_link', { url: url }); }
  };
})();
