// VelundaEspaco: the animated sky behind every surface. All motion is CSS
// (transforms and opacity); this script only builds the star tiles once,
// applies the stored choice and pauses the sky while the window is away.
(function () {
  'use strict';

  const raiz = document.documentElement;
  const CHAVE = 'velunda:espaco';

  function gravar(v) {
    try { window.localStorage.setItem(CHAVE, v); } catch (e) { /* storage unavailable */ }
  }

  function ligado() {
    return raiz.getAttribute('data-espaco') !== 'off';
  }

  function aplicar(on) {
    if (on) raiz.removeAttribute('data-espaco');
    else raiz.setAttribute('data-espaco', 'off');
    const itens = document.querySelectorAll('[data-espaco-alternar]');
    for (let i = 0; i < itens.length; i++) itens[i].setAttribute('aria-checked', on ? 'true' : 'false');
  }

  function alternar() {
    const novo = !ligado();
    aplicar(novo);
    gravar(novo ? 'on' : 'off');
    return novo;
  }

  function itemMenu() {
    return '<div class="vl-menu-sep" role="separator"></div>' +
      '<button type="button" class="vl-espaco-item" role="menuitemcheckbox" aria-checked="' +
      (ligado() ? 'true' : 'false') + '" data-espaco-alternar>' +
      '<i class="ph ph-shooting-star" aria-hidden="true"></i>' +
      '<span class="vl-espaco-item-txt">Fundo espacial</span>' +
      '<span class="vl-switch" aria-hidden="true"><span class="vl-switch-knob"></span></span>' +
      '</button>';
  }

  function pausar() {
    const pausa = document.hidden || !document.hasFocus();
    if (pausa) raiz.setAttribute('data-espaco-pausa', '');
    else raiz.removeAttribute('data-espaco-pausa');
    return pausa;
  }

  // Star tiles: fixed pseudo-random fields, the same on every start.
  function sorteio(semente) {
    let s = semente >>> 0;
    return function () {
      s = (s + 0x6d2b79f5) >>> 0;
      let t = s;
      t = Math.imul(t ^ (t >>> 15), t | 1);
      t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
      return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
    };
  }

  function tile(semente, lado, n, rMin, rMax, oMin, oMax) {
    const rnd = sorteio(semente);
    let c = '';
    for (let i = 0; i < n; i++) {
      const r = rMin + rnd() * (rMax - rMin);
      const x = r + rnd() * (lado - 2 * r);
      const y = r + rnd() * (lado - 2 * r);
      const o = oMin + rnd() * (oMax - oMin);
      c += '<circle cx="' + x.toFixed(1) + '" cy="' + y.toFixed(1) + '" r="' + r.toFixed(2) +
        '" fill-opacity="' + o.toFixed(2) + '"/>';
    }
    const svg = '<svg xmlns="http://www.w3.org/2000/svg" width="' + lado + '" height="' + lado + '">' + c + '</svg>';
    return 'url("data:image/svg+xml,' + encodeURIComponent(svg) + '")';
  }

  const CAMADAS = [
    ['vl-espaco-poeira', 11, 619, 170, 0.4, 0.7, 0.37, 0.97],
    ['vl-espaco-medias', 23, 720, 60, 0.6, 0.97, 0.45, 1],
    ['vl-espaco-proximas', 37, 640, 24, 0.7, 1.08, 0.5, 1],
    ['vl-espaco-quentes', 53, 1201, 7, 0.8, 1.15, 0.6, 1]
  ];

  function montarEstrelas() {
    for (let i = 0; i < CAMADAS.length; i++) {
      const c = CAMADAS[i];
      const el = document.querySelector('.' + c[0]);
      if (!el) continue;
      const img = tile(c[1], c[2], c[3], c[4], c[5], c[6], c[7]);
      el.style.setProperty('-webkit-mask-image', img);
      el.style.setProperty('mask-image', img);
    }
  }

  document.addEventListener('click', function (ev) {
    const alvo = ev.target && ev.target.closest ? ev.target.closest('[data-espaco-alternar]') : null;
    if (!alvo) return;
    ev.preventDefault();
    alternar();
  });

  document.addEventListener('visibilitychange', pausar);
  window.addEventListener('blur', pausar);
  window.addEventListener('focus', pausar);
  // Capture phase: the window may gain the focus before this script listens.
  window.addEventListener('pointerdown', pausar, true);
  window.addEventListener('keydown', pausar, true);
  window.addEventListener('load', function () { setTimeout(pausar, 800); });

  let armazenado = null;
  try { armazenado = window.localStorage.getItem(CHAVE); } catch (e) { /* storage unavailable */ }
  montarEstrelas();
  aplicar(armazenado !== 'off');
  pausar();

  window.VelundaEspaco = {
    ligado: ligado,
    aplicar: aplicar,
    alternar: alternar,
    itemMenu: itemMenu,
    pausar: pausar
  };
})();
