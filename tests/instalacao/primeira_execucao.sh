#!/usr/bin/env bash
# ./dev run's start (ferramentas/rodar.sh) as a newcomer meets it:
#  - without a desktop session (no session bus, no display) the program gets a
#    bus of its own with an unlocked throwaway keyring — no password to choose —
#    and Ctrl+C leaves no bus, keyring, display or service behind, nor the keyring's files;
#  - with a desktop session the person's own bus is used as it is.
#   primeira_execucao.sh <pasta do build de desenvolvimento>
set -uo pipefail
BUILD=$(cd "$1" && pwd)
RAIZ=$(cd "$(dirname "$0")/../.." && pwd)
PROGRAMA=$BUILD/src/velunda
falhas=0
falha() { echo "FALHOU: $*"; falhas=$((falhas + 1)); }
W=$(mktemp -d)
trap 'rm -rf "$W"' EXIT

# Processes that carry this run's mark in their environment.
marcados() {
  grep -lzx "VELUNDA_MARCA_TESTE=$1" /proc/[0-9]*/environ 2>/dev/null | cut -d/ -f3
}
programa_de() {
  local p
  for p in $(marcados "$1"); do [ "$(readlink "/proc/$p/exe")" = "$PROGRAMA" ] && { echo "$p"; return; }; done
}
barramento_de() { tr '\0' '\n' < "/proc/$1/environ" | sed -n 's/^DBUS_SESSION_BUS_ADDRESS=//p'; }
esperar() {
  local fim=$((SECONDS + $1)); shift
  until "$@"; do [ $SECONDS -ge $fim ] && return 1; sleep 0.5; done
}

# ---- no desktop session
marca=sem-sessao-$$
mkdir -p "$W/a/home" "$W/a/run" "$W/a/tmp" && chmod 700 "$W/a/run"
env -u DBUS_SESSION_BUS_ADDRESS -u DISPLAY -u WAYLAND_DISPLAY HOME="$W/a/home" XDG_RUNTIME_DIR="$W/a/run" \
  TMPDIR="$W/a/tmp" VELUNDA_MARCA_TESTE=$marca setsid "$RAIZ/ferramentas/rodar.sh" "$BUILD" > "$W/a/rodar.log" 2>&1 &
sessao=$!
na_tela() { grep -q 'sem tela: Velunda roda' "$W/a/rodar.log"; }
# Ready, or ended: a run that gave up is not waited on for the whole bound.
pronto() { na_tela || ! kill -0 "$sessao" 2>/dev/null; }
if esperar 240 pronto && na_tela; then
  pid=$(programa_de $marca)
  bus=$(barramento_de "$pid")
  [ -n "$bus" ] || falha "sem-sessao: o programa não recebeu um barramento"
  bloqueado=$(dbus-send --bus="$bus" --print-reply --dest=org.freedesktop.secrets /org/freedesktop/secrets/aliases/default \
    org.freedesktop.DBus.Properties.Get string:org.freedesktop.Secret.Collection string:Locked 2>&1 | grep -o 'boolean [a-z]*')
  echo "sem-sessao: chaveiro padrão no barramento próprio: Locked = ${bloqueado:-?}"
  [ "$bloqueado" = "boolean false" ] || falha "sem-sessao: o chaveiro não está destravado"
  grep -q 'barramento próprio e chaveiro descartável' "$W/a/rodar.log" || falha "sem-sessao: rodar.sh não disse que usa um chaveiro descartável"
  echo "sem-sessao: $(marcados $marca | wc -l) processos rodando; Ctrl+C"
else
  falha "sem-sessao: o programa não abriu; log: $(cat "$W/a/rodar.log")"
fi
kill -INT -- -"$sessao" 2>/dev/null
wait "$sessao"
sobrou() { [ -z "$(marcados $marca)" ]; }
if ! esperar 20 sobrou; then
  falha "sem-sessao: processos ficaram: $(for p in $(marcados $marca); do tr '\0' ' ' < /proc/$p/cmdline; echo; done)"
  for p in $(marcados $marca); do kill "$p"; done
fi
[ -z "$(ls -A "$W/a/tmp")" ] || falha "sem-sessao: ficaram arquivos temporários: $(ls -A "$W/a/tmp")"

# ---- a desktop session: its bus is used as it is
marca=com-sessao-$$
mkdir -p "$W/b/home" "$W/b/run" && chmod 700 "$W/b/run"
. "$RAIZ/ferramentas/tela-virtual.sh"
tela_virtual "$W/xvfb.log" || { falha "com-sessao: sem display virtual: $(cat "$W/xvfb.log")"; exit 1; }
xvfb=$TELA_PID numero=$TELA_NUMERO
cat > "$W/b/desktop.sh" <<'FIM'
printf senha | gnome-keyring-daemon --foreground --unlock --components=secrets >/dev/null 2>&1 &
chaveiro=$!
echo "$DBUS_SESSION_BUS_ADDRESS" > "$W/b/bus"
"$@" &
rodar=$!
wait $rodar
kill $chaveiro
wait $chaveiro
FIM
env -u DBUS_SESSION_BUS_ADDRESS -u WAYLAND_DISPLAY HOME="$W/b/home" XDG_RUNTIME_DIR="$W/b/run" DISPLAY=":$numero" W="$W" VELUNDA_MARCA_TESTE=$marca \
  dbus-run-session -- bash "$W/b/desktop.sh" "$RAIZ/ferramentas/rodar.sh" "$BUILD" > "$W/b/rodar.log" 2>&1 &
desktop=$!
aberto() { [ -n "$(programa_de $marca)" ] && DISPLAY=:$numero xwininfo -root -tree 2>/dev/null | grep -q '"Velunda"'; }
if esperar 240 aberto; then
  pid=$(programa_de $marca)
  [ "$(barramento_de "$pid")" = "$(cat "$W/b/bus")" ] || falha "com-sessao: o programa não usa o barramento da pessoa"
  grep -q 'chaveiro descartável' "$W/b/rodar.log" && falha "com-sessao: rodar.sh criou um chaveiro descartável"
  echo "com-sessao: o programa usa o barramento da sessão"
  kill "$pid"
else
  falha "com-sessao: o programa não abriu; log: $(cat "$W/b/rodar.log")"
  for p in $(marcados $marca); do kill "$p"; done
fi
wait "$desktop"
kill "$xvfb" 2>/dev/null
wait "$xvfb" 2>/dev/null
for p in $(marcados $marca); do kill "$p"; done

[ $falhas -eq 0 ] && echo "ok: primeira execução" || echo "$falhas falha(s)"
[ $falhas -eq 0 ]
