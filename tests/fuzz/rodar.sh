#!/usr/bin/env bash
# Builds and runs the libFuzzer targets of tests/fuzz/alvos.
#   rodar.sh construir [ALVO...]            configure and build the `fuzz` preset (or just those targets)
#   rodar.sh curto ALVO SEGUNDOS            CI: from the committed seeds, into a throwaway corpus
#   rodar.sh longo [ALVO...] [SEGUNDOS] [--execucoes N]
#                                           grows build/fuzz/corpus/ALVO; all targets when none is
#                                           named; stops at whichever bound comes first (60 s default)
# A crash leaves its input under build/fuzz/achados/ and fails the run.
set -euo pipefail
RAIZ=$(cd "$(dirname "$0")/../.." && pwd)
BIN=$RAIZ/build/fuzz/tests/fuzz
SEMENTES=$RAIZ/tests/fuzz/corpus
ACHADOS=$RAIZ/build/fuzz/achados

# construir [ALVO...]: the named targets, or all of them.
construir() {
  cd "$RAIZ"
  cmake --preset fuzz >/dev/null
  if [ $# -gt 0 ]; then
    cmake --build build/fuzz --target "$@" -j"$(nproc)"
  else
    cmake --build --preset fuzz -j"$(nproc)"
  fi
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
    shift
    construir "$@"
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
    segundos=""
    execucoes=""
    while [ $# -gt 0 ]; do
      case "$1" in
        --execucoes) execucoes=$2; shift 2 ;;
        [0-9]*) segundos=$1; shift ;;
        *) lista+=("$1"); shift ;;
      esac
    done
    if [ ${#lista[@]} -gt 0 ]; then construir "${lista[@]}"; else construir; mapfile -t lista < <(alvos); fi
    # Whichever bound comes first; 60 s when neither is given.
    limites=()
    [ -n "$execucoes" ] && limites+=(-runs="$execucoes")
    [ -n "$segundos" ] && limites+=(-max_total_time="$segundos")
    [ ${#limites[@]} -gt 0 ] || limites=(-max_total_time=60)
    # A finding in one target does not stop the others; the run fails at the end.
    achados=()
    for alvo in "${lista[@]}"; do
      echo "== $alvo"
      rodar "$alvo" "$RAIZ/build/fuzz/corpus/$alvo" "${limites[@]}" || achados+=("$alvo")
    done
    if [ ${#achados[@]} -gt 0 ]; then
      echo "fuzz: achados em ${achados[*]} (entradas em $ACHADOS)" >&2
      exit 1
    fi
    ;;
  alvos)
    alvos
    ;;
  *)
    echo "uso: rodar.sh construir [ALVO...] | curto ALVO [SEGUNDOS] | longo [ALVO...] [SEGUNDOS] [--execucoes N] | alvos" >&2
    exit 2
    ;;
esac
