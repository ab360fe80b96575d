/* Home page (route `inicio`). Registered with an empty contract until the page is
   built: the core shows its "not available" page for a view without render. */
(function () {
  'use strict';
  var V = window.Velunda;
  if (!V.views.inicio) V.views.inicio = {};
})();
