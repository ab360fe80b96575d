/* Sign-in screen: e-mail → six-digit code, plus the seeded people of development builds.
   The code and the tokens never stay here: the host keeps the session and answers only
   success or failure. */
(function () {
  'use strict';

  const V = window.Velunda;
  const UI = window.VelundaUI;
  const Api = window.VelundaApi;

  // The seeded organisation's domain, for the example address of the e-mail field.
  const DOMINIO = 'boreal.com.br';
  const EMAIL_OK = /^[^\s@]+@[^\s@]+\.[^\s@]+$/;

  const TXT_SEM_CONEXAO = 'Não foi possível falar com a Velunda. Confira a conexão e tente de novo.';
  const TXT_EMAIL = 'Digite um e-mail válido.';
  const TXT_CODIGO = 'O código tem 6 números.';

  function esc(v) { return UI.esc(v); }

  function login() { return V.state.login; }

  // The one door for changes of the screen's record: a patch of only `login` redraws only
  // the overlay.
  function mudar(patch, opcoes) {
    V.setState({ login: Object.assign({}, login(), patch) }, opcoes);
  }

  function mensagemErro(erro, etapa) {
    const status = erro && typeof erro.status === 'number' ? erro.status : 0;
    const msg = erro && typeof erro.message === 'string' && erro.message ? erro.message : '';
    if (status === 0) return msg || TXT_SEM_CONEXAO;
    if (status === 400) return etapa === 'codigo' ? TXT_CODIGO : TXT_EMAIL;
    if (status === 401) return 'Código inválido ou vencido. Confira os números ou peça um novo.';
    if (status === 404 && etapa === 'dev') {
      return 'Essa pessoa não existe no banco local (rode velunda-servico resetar para recriar as pessoas de exemplo)';
    }
    if (status === 429) return 'Muitas tentativas. Espere alguns minutos e tente de novo.';
    if (status >= 500) return 'A Velunda teve um problema agora. Tente de novo em instantes.';
    return msg || 'Não deu certo. Tente de novo.';
  }

  /* ---- drawing ---- */

  function linhaErro(l) {
    if (!l.erro) return '';
    return '<p class="vl-login-erro" id="loginErro" role="alert">' +
      '<i class="ph ph-warning-circle" aria-hidden="true"></i><span>' + esc(l.erro) + '</span></p>';
  }

  function marcaInvalido(l) {
    return l.erro ? ' aria-invalid="true" aria-describedby="loginErro"' : '';
  }

  function botaoEnviar(l, ocupado, pronto) {
    const corpo = l.enviando
      ? '<i class="ph ph-circle-notch vl-gira" aria-hidden="true"></i><span>' + ocupado + '</span>'
      : pronto;
    return '<button type="submit" class="vl-btn vl-btn-primario vl-login-enviar"' +
      (l.enviando ? ' disabled aria-busy="true"' : '') + '>' + corpo + '</button>';
  }

  function etapaEmail(l) {
    return '<form class="vl-login-form" data-submit="login-enviar" novalidate>' +
      '<label class="vl-login-rotulo" for="loginEmail">E-mail corporativo</label>' +
      '<input id="loginEmail" name="email" class="vl-login-campo" type="email" inputmode="email"' +
      ' autocomplete="email" autocapitalize="off" autocorrect="off" spellcheck="false"' +
      ' placeholder="voce@' + esc(DOMINIO) + '" data-input="login-email" value="' + esc(l.email) + '"' +
      marcaInvalido(l) + '>' +
      linhaErro(l) +
      botaoEnviar(l, 'Enviando…',
        '<i class="ph ph-envelope-simple" aria-hidden="true"></i><span>Enviar código por e-mail</span>') +
      '<p class="vl-login-nota"><i class="ph ph-shield-check" aria-hidden="true"></i>' +
      '<span>O código vale por 10 minutos e só pode ser usado uma vez</span></p>' +
      '</form>';
  }

  function etapaCodigo(l) {
    return '<button type="button" class="vl-login-voltar" data-act="login-voltar">' +
      '<i class="ph ph-arrow-left" aria-hidden="true"></i><span>Voltar</span></button>' +
      '<h2 class="vl-login-h2" id="loginCodigoTitulo">Digite o código</h2>' +
      '<p class="vl-login-texto">Enviamos um código de 6 dígitos para ' +
      '<span class="vl-login-mascara vl-mono">' + esc(l.mascara || l.email) + '</span></p>' +
      '<form class="vl-login-form" data-submit="login-verificar" novalidate>' +
      '<input id="loginCodigo" name="codigo" class="vl-login-campo vl-login-otp" type="text"' +
      ' inputmode="numeric" autocomplete="one-time-code" maxlength="6" placeholder="000000"' +
      ' aria-label="Código de 6 dígitos" spellcheck="false" data-input="login-codigo"' +
      ' value="' + esc(l.codigo) + '"' + marcaInvalido(l) + '>' +
      linhaErro(l) +
      botaoEnviar(l, 'Verificando…',
        '<i class="ph ph-sign-in" aria-hidden="true"></i><span>Verificar e entrar</span>') +
      '</form>' +
      '<p class="vl-login-reenviar">Não recebeu? ' +
      '<button type="button" class="vl-login-link" data-act="login-reenviar">Reenviar código</button></p>';
  }

  function listaDev(l) {
    const pessoas = V.PERSONAS_DEV || [];
    if (!pessoas.length) return '';
    const linhas = pessoas.map(function (p) {
      return '<li><button type="button" class="vl-login-pessoa" data-act="login-dev" data-email="' +
        esc(p.email) + '"' + (l.enviando ? ' disabled' : '') + '>' +
        '<span class="vl-login-ini" aria-hidden="true" style="background:' + UI.fundoIniciais(p.cor, '#5f5f5f') + '">' +
        esc(p.iniciais) + '</span>' +
        '<span class="vl-login-pessoa-txt"><span class="vl-login-pessoa-nome">' + esc(p.nome) + '</span>' +
        '<span class="vl-login-pessoa-papel">' + esc(p.papel) + '</span></span>' +
        '<i class="ph ph-arrow-right" aria-hidden="true"></i></button></li>';
    }).join('');
    return '<section class="vl-login-dev" aria-labelledby="loginDevTitulo">' +
      '<h2 class="vl-login-dev-titulo" id="loginDevTitulo">Entrar como · desenvolvimento</h2>' +
      '<ul class="vl-login-dev-lista">' + linhas + '</ul></section>';
  }

  function render(dados, state) {
    const st = state || V.state;
    const l = st.login || {};
    const debug = !!(st.app && st.app.debug === true);
    return '<div class="vl-login">' +
      '<div class="vl-login-col">' +
      '<header class="vl-login-topo">' +
      '<span class="vl-login-marca" aria-hidden="true"><i class="ph ph-planet"></i></span>' +
      '<h1 class="vl-login-titulo">Entrar na Velunda</h1>' +
      '<p class="vl-login-sub">Ticketing &amp; Service Orchestration</p>' +
      '</header>' +
      (l.aviso
        ? '<div class="vl-login-aviso" role="status" aria-live="polite">' +
          '<i class="ph ph-info" aria-hidden="true"></i><span>' + esc(l.aviso) + '</span></div>'
        : '') +
      '<section class="vl-login-card" data-etapa="' + (l.etapa === 'codigo' ? 'codigo' : 'email') + '">' +
      (l.etapa === 'codigo' ? etapaCodigo(l) : etapaEmail(l)) +
      '</section>' +
      (debug ? listaDev(l) : '') +
      '<p class="vl-login-rodape">Não tem acesso? <span>Fale com o admin do espaço.</span></p>' +
      '</div></div>';
  }

  // Caret at the end: resetting the value works for every field type, e-mail fields
  // included, where setSelectionRange is refused.
  function caretNoFim(campo) {
    const v = campo.value;
    try {
      campo.setSelectionRange(v.length, v.length);
    } catch (e) {
      campo.value = '';
      campo.value = v;
    }
  }

  // Pasted codes often come as "123 456" or "12-34-56": the field's maxlength would cut them
  // before the digits are picked out, so a paste is cleaned first and then typed in.
  function aoColar(ev) {
    const campo = ev.currentTarget;
    const dados = ev.clipboardData && ev.clipboardData.getData('text');
    if (typeof dados !== 'string') return;
    ev.preventDefault();
    const ini = campo.selectionStart == null ? campo.value.length : campo.selectionStart;
    const fim = campo.selectionEnd == null ? ini : campo.selectionEnd;
    campo.value = campo.value.slice(0, ini) + dados + campo.value.slice(fim);
    campo.dispatchEvent(new Event('input', { bubbles: true }));
  }

  function montar(el, dados, state) {
    const raiz = el || document.getElementById('login');
    if (!raiz) return;
    const st = state || V.state;
    const l = st.login || {};
    const codigo = raiz.querySelector('#loginCodigo');
    if (codigo) codigo.addEventListener('paste', aoColar);
    if (l.enviando) return;
    const campo = raiz.querySelector(l.etapa === 'codigo' ? '#loginCodigo' : '#loginEmail');
    if (!campo) return;
    campo.focus({ preventScroll: true });
    caretNoFim(campo);
  }

  /* ---- actions ---- */

  // An error shown under the field goes away as soon as the person types, without a redraw
  // (a redraw would move the caret).
  function limparErroNaTela(campo) {
    const l = login();
    if (!l.erro) return;
    l.erro = null;
    const linha = document.getElementById('loginErro');
    if (linha) linha.remove();
    if (campo) {
      campo.removeAttribute('aria-invalid');
      campo.removeAttribute('aria-describedby');
    }
  }

  function enviar() {
    const l = login();
    if (l.enviando) return;
    const email = String(l.email == null ? '' : l.email).trim();
    if (!EMAIL_OK.test(email)) {
      mudar({ erro: TXT_EMAIL, aviso: null });
      return;
    }
    mudar({ email: email, enviando: true, erro: null, aviso: null });
    return Api.auth.solicitarCodigo(email).then(function (r) {
      mudar({ etapa: 'codigo', mascara: (r && r.email) || email, codigo: '', enviando: false, erro: null });
    }, function (e) {
      mudar({ enviando: false, erro: mensagemErro(e, 'email') });
    });
  }

  function verificar() {
    const l = login();
    if (l.enviando) return;
    const codigo = String(l.codigo == null ? '' : l.codigo);
    if (!/^[0-9]{6}$/.test(codigo)) {
      mudar({ erro: TXT_CODIGO });
      return;
    }
    mudar({ enviando: true, erro: null });
    return Api.auth.verificar(l.email, codigo).then(function () {
      // Entering redraws the overlay whatever happens (app, error page, or back here), so the
      // busy card stays until then instead of flashing an empty, enabled form.
      mudar({ enviando: false, codigo: '', aviso: null }, { render: false });
      return V.entrar();
    }, function (e) {
      mudar({ enviando: false, codigo: '', erro: mensagemErro(e, 'codigo') });
    });
  }

  function reenviar() {
    const l = login();
    const email = l.email;
    return Api.auth.solicitarCodigo(email).then(function (r) {
      const mostrado = (r && r.email) || '';
      mudar({ codigo: '', erro: null, mascara: mostrado || login().mascara });
      UI.toast('Enviamos outro código para ' + (mostrado || email), 'ph-envelope-simple');
    }, function (e) {
      mudar({ erro: mensagemErro(e, 'email') });
    });
  }

  function entrarComo(ctx) {
    const email = ctx && ctx.el ? ctx.el.getAttribute('data-email') : '';
    if (!email || login().enviando) return;
    mudar({ enviando: true, erro: null, aviso: null });
    return Api.auth.devEntrar(email).then(function () {
      mudar({ enviando: false }, { render: false });
      return V.entrar();
    }, function (e) {
      mudar({ enviando: false, erro: mensagemErro(e, 'dev') });
    });
  }

  const acoes = {
    'login-email': function (ctx) {
      login().email = ctx.el.value;
      limparErroNaTela(ctx.el);
    },
    'login-enviar': enviar,
    'login-codigo': function (ctx) {
      const campo = ctx.el;
      const digitos = campo.value.replace(/[^0-9]+/g, '').slice(0, 6);
      if (digitos !== campo.value) campo.value = digitos;
      login().codigo = digitos;
      limparErroNaTela(campo);
      if (digitos.length === 6 && !login().enviando) return verificar();
    },
    'login-verificar': verificar,
    'login-voltar': function () {
      mudar({ etapa: 'email', codigo: '', erro: null });
    },
    'login-reenviar': reenviar,
    'login-dev': entrarComo
  };

  V.views.login = {
    titulo: 'Entrar',
    icone: 'ph-sign-in',
    render: render,
    montar: montar,
    acoes: acoes,
    mensagemErro: mensagemErro
  };
})();
