#!/usr/bin/env bash
# A build whose service origin is invalid stops at start: exit code 2 and the
# one stderr line. It runs without a display: had it gone on to open a window
# it would have failed differently (exit code 1, another message).
set -u
bin=$1
esperado=$2
erro=$(env -u DISPLAY -u WAYLAND_DISPLAY "$bin" 2>&1 >/dev/null)
codigo=$?
falhou=0
[ "$codigo" = 2 ] || { echo "exit code $codigo, expected 2"; falhou=1; }
[ "$erro" = "$esperado" ] || { echo "stderr: [$erro]"; echo "expected: [$esperado]"; falhou=1; }
exit $falhou
