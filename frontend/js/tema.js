// Runs in the head before any style sheet, so the stored theme and sky choice
// are in place for the first paint. Storage may be missing or throw.
(function () {
  const raiz = document.documentElement;
  let tema = null;
  let espaco = null;
  try {
    tema = window.localStorage.getItem('velunda:tema');
    espaco = window.localStorage.getItem('velunda:espaco');
  } catch (e) {
    return;
  }
  if (tema === 'light' || tema === 'dark') raiz.setAttribute('data-theme', tema);
  if (espaco === 'off') raiz.setAttribute('data-espaco', 'off');
})();
