// The page's and the page tests' one dialect: const/let, single quotes.
// Arrow functions are not forced: the code uses them where it already does.
'use strict';

module.exports = [
  {
    files: ['frontend/**/*.js', 'tests/pagina/**/*.js'],
    languageOptions: { ecmaVersion: 2022, sourceType: 'script' },
    rules: {
      'no-var': 'error',
      'prefer-const': 'error',
      quotes: ['error', 'single', { avoidEscape: true }],
    },
  },
];
