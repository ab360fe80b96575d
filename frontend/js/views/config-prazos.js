/* Configuration sections: Deadlines, priority and score.
   Until they are built, each registers a body that says so; without the
   configuration view there is nothing to join. */
(function () {
  'use strict';
  var C = window.VelundaConfig;
  var UI = window.VelundaUI;
  if (!C || !C.secoes) return;
  ['sla', 'prioridade', 'score'].forEach(function (k) {
    if (!C.secoes[k]) C.secoes[k] = { render: function () { return UI.vazio('Esta tela ainda não está disponível.'); } };
  });
})();
