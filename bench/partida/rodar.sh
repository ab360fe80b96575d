#!/usr/bin/env bash
# Start-up benchmark: process start -> first paint of the page, and total PSS of
# the process and its WebKit processes at that moment; Velunda against a bare
# WebKitGTK window showing the same index.html, alternating runs in one
# virtual display. Prints medians and the ratios, then each process's PSS.
# PSS splits a shared page among every process that maps it, so other WebKit
# processes on the machine (a test run, say) lower both figures, and not
# alike: measure on a quiet machine.
#   bench/partida/rodar.sh [pasta do build (padrão build/release)] [execuções (padrão 9)]
set -euo pipefail
# A desktop always has a session bus; without one, libraries that look for it
# (the credential store) would spawn dbus-launch inside the measured tree.
if [ -z "${DBUS_SESSION_BUS_ADDRESS:-}" ] && command -v dbus-run-session >/dev/null; then
  exec dbus-run-session -- "$0" "$@"
fi
RAIZ=$(cd "$(dirname "$0")/../.." && pwd)
BUILD=$(cd "${1:-$RAIZ/build/release}" && pwd)
N=${2:-9}
VELUNDA=$BUILD/src/velunda
BASE=$BUILD/bench/partida-base
MEDIR=$BUILD/bench/partida-medir
for b in "$VELUNDA" "$BASE" "$MEDIR"; do
  [ -x "$b" ] || { echo "falta $b (cmake --build $BUILD --target velunda partida-base partida-medir)" >&2; exit 1; }
done

TMP=$(mktemp -d)
xpid=
trap '[ -n "$xpid" ] && kill $xpid 2>/dev/null; rm -rf "$TMP"' EXIT

# The same files the program embeds, unpacked on disk for the baseline.
mkdir -p "$TMP/pagina"
cp -r "$RAIZ/frontend/." "$TMP/pagina/"
if [ -f "$RAIZ/frontend/fontes-npm.txt" ]; then
  while read -r destino origem; do
    [ -n "${destino:-}" ] && [ "${destino#\#}" = "$destino" ] || continue
    mkdir -p "$(dirname "$TMP/pagina$destino")"
    cp "$RAIZ/node_modules/$origem" "$TMP/pagina$destino"
  done < "$RAIZ/frontend/fontes-npm.txt"
fi

# ...and an unlocked keyring, so the session preload reads the credential store
# as it would on a desktop instead of waiting for a keyring to be started.
if command -v gnome-keyring-daemon >/dev/null; then
  mkdir -p "$TMP/chaveiro"
  eval "$(echo -n senha | HOME=$TMP/chaveiro gnome-keyring-daemon --unlock --components=secrets)"
fi

. "$RAIZ/ferramentas/tela-virtual.sh"
tela_virtual "$TMP/xvfb.log" || { echo "sem display virtual:"; cat "$TMP/xvfb.log"; exit 1; }
xpid=$TELA_PID
export DISPLAY=:$TELA_NUMERO
# Both run with the same renderer settings: the program turns the DMABUF
# renderer off when there is no GPU, and so does the baseline.

medir() {  # $1 = name, rest = command
  local nome=$1
  shift
  local casa="$TMP/casa-$nome-$RANDOM"
  mkdir -p "$casa"
  if ! HOME=$casa XDG_DATA_HOME=$casa/dados XDG_CACHE_HOME=$casa/cache XDG_CONFIG_HOME=$casa/config \
    "$MEDIR" "$@" >> "$TMP/$nome.txt" 2>> "$TMP/$nome.err"; then
    grep -v '^pss ' "$TMP/$nome.err" >&2
    exit 1
  fi
  rm -rf "$casa"
  sleep 0.5
}

# One warm-up of each (disk cache), not counted.
medir aquecimento "$BASE" "$TMP/pagina/index.html"
medir aquecimento "$VELUNDA"
for i in $(seq "$N"); do
  medir base "$BASE" "$TMP/pagina/index.html"
  medir velunda "$VELUNDA"
done

mediana() { sort -n | awk '{a[NR]=$1} END {if (NR%2) print a[(NR+1)/2]; else print (a[NR/2]+a[NR/2+1])/2}'; }
bt=$(cut -d' ' -f1 "$TMP/base.txt" | mediana)
bp=$(cut -d' ' -f2 "$TMP/base.txt" | mediana)
vt=$(cut -d' ' -f1 "$TMP/velunda.txt" | mediana)
vp=$(cut -d' ' -f2 "$TMP/velunda.txt" | mediana)
bj=$(cut -d' ' -f3 "$TMP/base.txt" | mediana)
vj=$(cut -d' ' -f3 "$TMP/velunda.txt" | mediana)
echo "execuções: $N de cada ($BUILD)"
echo "janela na tela (ms): nua $bj, Velunda $vj"
printf "%-26s %12s %12s\n" "" "pintura (ms)" "PSS (MiB)"
printf "%-26s %12.0f %12.1f\n" "janela WebKitGTK nua" "$bt" "$(echo "$bp / 1024" | bc -l)"
printf "%-26s %12.0f %12.1f\n" "Velunda" "$vt" "$(echo "$vp / 1024" | bc -l)"
printf "razão tempo: %.3f   razão PSS: %.3f   (meta: ≤ 1.10)\n" "$(echo "$vt / $bt" | bc -l)" "$(echo "$vp / $bp" | bc -l)"
# Where the memory is: each process's median PSS, side by side.
echo
printf "%-26s %12s %12s\n" "PSS por processo (MiB)" "nua" "Velunda"
for p in "(programa)" $(cat "$TMP/base.err" "$TMP/velunda.err" | awk '$1 == "pss" && $2 != "(programa)" {print $2}' | sort -u); do
  b=$(awk -v p="$p" '$1 == "pss" && $2 == p {print $3}' "$TMP/base.err" | mediana)
  v=$(awk -v p="$p" '$1 == "pss" && $2 == p {print $3}' "$TMP/velunda.err" | mediana)
  printf "%-26s %12.1f %12.1f\n" "$p" "$(echo "${b:-0} / 1024" | bc -l)" "$(echo "${v:-0} / 1024" | bc -l)"
done
