#!/usr/bin/env bash
# ./dev run, after the build: the development service (once built), then
# Velunda against it. Without a display, a virtual one: the program runs there
# and a screenshot is saved. Without a desktop session, a session bus and a
# throwaway keyring of its own.
set -euo pipefail
BUILD=$(cd "${1:?uso: ferramentas/rodar.sh <pasta do build>}" && pwd)
SERVICO=$BUILD/servico/velunda-servico
PROGRAMA=$BUILD/src/velunda

# Without a session bus, D-Bus would start a keyring that asks a newcomer for a
# new keyring password before the first sign-in, and leave it and the bus
# running afterwards. Here the program gets a bus of its own that ends with it.
barramento_da_sessao() {
  [ -n "${DBUS_SESSION_BUS_ADDRESS:-}" ] || [ -S "${XDG_RUNTIME_DIR:-/run/user/$(id -u)}/bus" ]
}
if [ -z "${VELUNDA_BARRAMENTO_PROPRIO:-}" ] && ! barramento_da_sessao; then
  exec dbus-run-session -- env VELUNDA_BARRAMENTO_PROPRIO=1 "$0" "$@"
fi

pids=()
temporarias=()
encerrar() {
  local i
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do kill "${pids[$i]}" 2>/dev/null || true; done
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do wait "${pids[$i]}" 2>/dev/null || true; done
  for d in "${temporarias[@]+"${temporarias[@]}"}"; do rm -rf "$d"; done
}
trap encerrar EXIT
trap 'exit 130' INT TERM

if [ -n "${VELUNDA_BARRAMENTO_PROPRIO:-}" ]; then
  # A keyring unlocked with a random password, in a folder deleted at the end:
  # nothing of it survives the run, and the person's own keyrings are not touched.
  chaveiro=$(mktemp -d)
  temporarias+=("$chaveiro")
  mkdir -m 700 "$chaveiro/dados" "$chaveiro/run"
  head -c 24 /dev/urandom | base64 | tr -d '\n' |
    XDG_DATA_HOME=$chaveiro/dados XDG_RUNTIME_DIR=$chaveiro/run \
    gnome-keyring-daemon --foreground --unlock --components=secrets >/dev/null 2>&1 &
  pids+=($!)
  for _ in $(seq 100); do
    if dbus-send --session --print-reply --dest=org.freedesktop.DBus / org.freedesktop.DBus.NameHasOwner \
         string:org.freedesktop.secrets 2>/dev/null | grep -q true; then break; fi
    sleep 0.1
  done
  echo "[dev] sem sessão de desktop: barramento próprio e chaveiro descartável (a sessão da Velunda não fica guardada)"
fi

# The service listens where this build looks for it.
PORTA=$(sed -n 's|^VELUNDA_ORIGEM_SERVICO:[A-Z]*=https://localhost:\([0-9][0-9]*\)/$|\1|p' "$BUILD/CMakeCache.txt" 2>/dev/null)
PORTA=${PORTA:-8443}

if [ -x "$SERVICO" ]; then
  "$SERVICO" --dev --dados "$BUILD/servico-dados" --porta "$PORTA" ${VELUNDA_DOWNLOADS:+--downloads "$VELUNDA_DOWNLOADS"} &
  pids+=($!)
  for _ in $(seq 100); do
    if (exec 3<>/dev/tcp/127.0.0.1/"$PORTA") 2>/dev/null; then break; fi
    sleep 0.1
  done
  echo "[dev] velunda-servico em https://localhost:$PORTA/ (dados em $BUILD/servico-dados)"
else
  echo "[dev] velunda-servico ainda não foi construído: abrindo só o programa"
fi

if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  "$PROGRAMA" &
  programa=$!
  pids+=($programa)
  wait "$programa"
  exit $?
fi

# No display: a virtual one.
. "$(dirname "$0")/tela-virtual.sh"
tela=$(mktemp -d)
temporarias+=("$tela")
if ! tela_virtual "$tela/xvfb.log"; then
  echo "[dev] não foi possível criar um display virtual (Xvfb):" >&2
  cat "$tela/xvfb.log" >&2
  exit 1
fi
pids+=("$TELA_PID")
export DISPLAY=:$TELA_NUMERO
"$PROGRAMA" &
programa=$!
pids+=($programa)
mkdir -p "$BUILD/saida"
TELA=$BUILD/saida/velunda-tela.png
# Wait for the window, then give the page a moment to paint.
for _ in $(seq 600); do
  if xwininfo -root -tree 2>/dev/null | grep -q '"Velunda"'; then break; fi
  kill -0 "$programa" 2>/dev/null || break
  sleep 0.1
done
# Painted once the screen holds more than the black root and the window's
# plain background (a development build with sanitizers can take a while).
for _ in $(seq 60); do
  kill -0 "$programa" 2>/dev/null || break
  import -window root "$TELA"
  [ "$(convert "$TELA" -format %k info: 2>/dev/null || echo 0)" -gt 2 ] && break
  sleep 1
done
if kill -0 "$programa" 2>/dev/null; then
  echo "[dev] sem tela: Velunda roda no display virtual $DISPLAY"
  echo "[dev] captura da janela salva em $TELA"
  echo "[dev] para ver ao vivo: x11vnc -display $DISPLAY (ou outra captura: DISPLAY=$DISPLAY import -window root arquivo.png)"
  echo "[dev] Ctrl+C encerra"
fi
rc=0
wait "$programa" || rc=$?
# A program that could not use the screen: what the virtual display said.
if [ "$rc" -ne 0 ] && [ "$rc" -lt 128 ] && [ -s "$tela/xvfb.log" ]; then
  echo "[dev] o que o Xvfb de $DISPLAY disse:" >&2
  cat "$tela/xvfb.log" >&2
fi
exit "$rc"
