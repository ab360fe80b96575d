#!/usr/bin/env bash
# Builds and runs the libFuzzer targets of tests/fuzz/alvos.
#   rodar.sh construir                      configure and build the `fuzz` preset
#   rodar.sh curto ALVO SEGUNDOS            CI: from the committed seeds, into a throwaway corpus
#   rodar.sh longo [ALVO] [SEGUNDOS] [--execucoes N]
#                                           grows build/fuzz/corpus/ALVO; all targets when none is named
# A crash leaves its input under build/fuzz/achados/ and fails the run.
set -euo pipefail
RAIZ=$(cd "$(dirname "$0")/../.." && pwd)
BIN=$RAIZ/build/fuzz/tests/fuzz
SEMENTES=$RAIZ/tests/fuzz/corpus
ACHADOS=$RAIZ/build/fuzz/achados

construir() {
  cd "$RAIZ"
  cmake --preset fuzz >/dev/null
  cmake --build --preset fuzz -j"$(nproc)"
}

alvos() {
  local f
  for f in "$RAIZ"/tests/fuzz/alvos/*.cpp; do basename "$f" .cpp; done
}

# rodar ALVO CORPUS [opções do libFuzzer...]
rodar() {
  local alvo=$1 corpus=$2
  shift 2
  [ -x "$BIN/$alvo" ] || { echo "fuzz: $alvo não foi construído (rodar.sh construir)" >&2; return 1; }
  mkdir -p "$corpus" "$ACHADOS/$alvo"
  local extra=()
  [ -f "$SEMENTES/$alvo.dict" ] && extra+=("-dict=$SEMENTES/$alvo.dict")
  # Leaks are findings too; 2 GB and 10 s per input are far above anything sane.
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    "$BIN/$alvo" -rss_limit_mb=2048 -timeout=10 -print_final_stats=1 \
    -artifact_prefix="$ACHADOS/$alvo/" "${extra[@]}" "$@" "$corpus" "$SEMENTES/$alvo"
}

case "${1:-}" in
  construir)
    construir
    ;;
  curto)
    alvo=${2:?alvo}
    segundos=${3:-5}
    tmp=$(mktemp -d)
    trap 'rm -rf "$tmp"' EXIT
    rodar "$alvo" "$tmp" -max_total_time="$segundos"
    ;;
  longo)
    shift
    lista=()
    segundos=60
    execucoes=""
    while [ $# -gt 0 ]; do
      case "$1" in
        --execucoes) execucoes=$2; shift 2 ;;
        [0-9]*) segundos=$1; shift ;;
        *) lista+=("$1"); shift ;;
      esac
    done
    [ ${#lista[@]} -gt 0 ] || mapfile -t lista < <(alvos)
    construir
    for alvo in "${lista[@]}"; do
      echo "== $alvo"
      if [ -n "$execucoes" ]; then
        rodar "$alvo" "$RAIZ/build/fuzz/corpus/$alvo" -runs="$execucoes"
      else
        rodar "$alvo" "$RAIZ/build/fuzz/corpus/$alvo" -max_total_time="$segundos"
      fi
    done
    ;;
  alvos)
    alvos
    ;;
  *)
    echo "uso: rodar.sh construir | curto ALVO [SEGUNDOS] | longo [ALVO...] [SEGUNDOS] [--execucoes N] | alvos" >&2
    exit 2
    ;;
esac
