# Sourced by the scripts that need a virtual screen.
#   tela_virtual <arquivo de log>
# starts Xvfb on a free display and sets TELA_PID and TELA_NUMERO once the
# display answers a client. Xvfb's own messages go to the log, so a screen that
# never came up explains itself. Three tries: a server that gives up (a display
# number another server was taking at the same moment, say) is replaced.
tela_virtual() {
  local log=$1 tentativa fd
  for tentativa in 1 2 3; do
    exec {fd}< <(exec Xvfb -displayfd 1 -screen 0 1600x1000x24 -nolisten tcp 2>>"$log")
    TELA_PID=$!
    TELA_NUMERO=""
    read -r -t 60 -u "$fd" TELA_NUMERO || true
    # Xvfb writes the number once and closes its end.
    exec {fd}<&-
    if [ -n "$TELA_NUMERO" ]; then
      for _ in $(seq 100); do
        DISPLAY=:$TELA_NUMERO xwininfo -root >/dev/null 2>&1 && return 0
        kill -0 "$TELA_PID" 2>/dev/null || break
        sleep 0.1
      done
    fi
    kill "$TELA_PID" 2>/dev/null
    wait "$TELA_PID" 2>/dev/null
    echo "[tela] tentativa $tentativa: o Xvfb não abriu uma tela que atendesse" >> "$log"
  done
  return 1
}
