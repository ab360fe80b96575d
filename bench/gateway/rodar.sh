#!/usr/bin/env bash
# Gateway benchmark, several runs: each run opens its own connections, and on
# these machines a connection's round trip can sit 20% above or below another's
# for its whole life, so one run's ratio swings. Prints every run's main
# figures, then the median of each ratio over the runs. Arguments after the
# first two go to bench_gateway (e.g. --servidor httplib).
#   bench/gateway/rodar.sh [pasta do build (padrão build/release)] [execuções (padrão 9)] [argumentos do bench...]
set -euo pipefail
RAIZ=$(cd "$(dirname "$0")/../.." && pwd)
BUILD=$(cd "${1:-$RAIZ/build/release}" && pwd)
N=${2:-9}
shift $(( $# < 2 ? $# : 2 ))
BIN=$BUILD/bench/bench_gateway
[ -x "$BIN" ] || { echo "falta $BIN (cmake --build $BUILD --target bench_gateway)" >&2; exit 1; }

TMP=$(mktemp -d)
trap 'rm -rf "$TMP"' EXIT
for i in $(seq "$N"); do
  "$BIN" "$@" >"$TMP/$i.txt" || { cat "$TMP/$i.txt"; echo "execução $i falhou" >&2; exit 1; }
  printf 'run %d: %s\n       %s\n' "$i" "$(grep -E '^p50 api_request' "$TMP/$i.txt")" \
    "$(grep -E '^p50 shared HTTP client alone' "$TMP/$i.txt")"
done
echo
uptime
echo
echo "last run in full:"
cat "$TMP/$N.txt"
echo
echo "medians over $N runs:"
# Every line that prints a ratio, matched across runs by its text before the numbers.
cat "$TMP"/*.txt | grep -E 'ratio [0-9.]+' | awk '
  {
    r = $0; sub(/.*ratio /, "", r); sub(/[^0-9.].*/, "", r)
    k = $0; gsub(/[-+]?[0-9]+\.[0-9]+/, "#", k)
    n[k]++; v[k, n[k]] = r + 0
    if (!(k in ordem)) { ordem[k] = ++m; chave[m] = k }
  }
  END {
    for (i = 1; i <= m; i++) {
      k = chave[i]; c = n[k]
      for (a = 1; a <= c; a++) for (b = a + 1; b <= c; b++) if (v[k, b] < v[k, a]) { t = v[k, a]; v[k, a] = v[k, b]; v[k, b] = t }
      med = (c % 2) ? v[k, (c + 1) / 2] : (v[k, c / 2] + v[k, c / 2 + 1]) / 2
      printf "  %.3f (%.3f–%.3f)  %s\n", med, v[k, 1], v[k, c], k
    }
  }'
