#!/usr/bin/env bash
# ./dev run, after the build: the development service (once built), then
# Velunda against it. Without a display, a virtual one: the program runs there
# and a screenshot is saved.
set -euo pipefail
BUILD=$(cd "${1:?uso: ferramentas/rodar.sh <pasta do build>}" && pwd)
SERVICO=$BUILD/servico/velunda-servico
PROGRAMA=$BUILD/src/velunda
pids=()
encerrar() {
  local i
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do kill "${pids[$i]}" 2>/dev/null || true; done
}
trap encerrar EXIT
trap 'exit 130' INT TERM

if [ -x "$SERVICO" ]; then
  "$SERVICO" --dev --dados "$BUILD/servico-dados" &
  pids+=($!)
  for _ in $(seq 100); do
    if (exec 3<>/dev/tcp/127.0.0.1/8443) 2>/dev/null; then break; fi
    sleep 0.1
  done
  echo "[dev] velunda-servico em https://localhost:8443/ (dados em $BUILD/servico-dados)"
else
  echo "[dev] velunda-servico ainda não foi construído: abrindo só o programa"
fi

if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  "$PROGRAMA"
  exit $?
fi

# No display: a virtual one.
exec {fd}< <(Xvfb -displayfd 1 -screen 0 1600x1000x24 -nolisten tcp 2>/dev/null)
pids+=($!)
read -r -u "$fd" numero
export DISPLAY=:$numero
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
wait "$programa"
