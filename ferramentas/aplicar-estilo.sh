#!/usr/bin/env bash
# The code style of the tree: .clang-format for the C++ of the host, the
# service, the tests and the benches; eslint.config.js for the page and the
# page tests. Without arguments it rewrites the files (clang-format -i, eslint
# --fix); with --verificar it only checks (what `./dev lint` runs).
set -euo pipefail
RAIZ=$(cd "$(dirname "$0")/.." && pwd)
cd "$RAIZ"

CLANG_FORMAT=$(command -v clang-format-14 || command -v clang-format)
mapfile -t CPP < <(git ls-files 'src/*.cpp' 'src/*.hpp' 'servico/*.cpp' 'servico/*.hpp' 'tests/*.cpp' \
  'tests/*.hpp' 'bench/*.cpp' 'bench/*.hpp' 'comum/*.hpp')

if [[ "${1:-}" == "--verificar" ]]; then
  "$CLANG_FORMAT" --dry-run --Werror "${CPP[@]}"
  npx --no-install eslint frontend tests/pagina
else
  "$CLANG_FORMAT" -i "${CPP[@]}"
  npx --no-install eslint --fix frontend tests/pagina
fi
