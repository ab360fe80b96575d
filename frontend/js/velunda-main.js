/* Start-up: every view has registered itself by now. */
(function () {
  'use strict';
  window.Velunda.iniciar();
})();
