#!/usr/bin/env bash
# Cold-start benchmark over a slow link: TLS handshakes per sign-in and per
# home load, and the time from launch with a stored session to the home's
# data against the round-trip floor (frio.py says how). Runs in a network
# namespace of its own, whose loopback has the build's service port free,
# with a private Secret Service; needs root (ip netns) and a development
# build (its velunda-ponte trusts the development CA).
#   bench/frio/rodar.sh [pasta do build (padrão build/dev)] [ida e volta em ms (padrão 50)] [execuções (padrão 5)]
# PONTE=/outro/velunda-ponte or SERVICO=/outro/velunda-servico measure another
# build's client or service (a client must trust this build's development CA).
set -euo pipefail
RAIZ=$(cd "$(dirname "$0")/../.." && pwd)
BUILD=$(cd "${1:-$RAIZ/build/dev}" && pwd)
RTT=${2:-50}
N=${3:-5}
PONTE=${PONTE:-$BUILD/src/velunda-ponte}
SERVICO=${SERVICO:-$BUILD/servico/velunda-servico}
for b in "$PONTE" "$SERVICO"; do
  [ -x "$b" ] || { echo "falta $b" >&2; exit 1; }
done
NS=velunda-frio-$$
ip netns add "$NS"
trap 'ip netns del "$NS" 2>/dev/null || true' EXIT
ip -n "$NS" link set lo up
ip netns exec "$NS" sh "$RAIZ/tests/cofre/rodar.sh" python3 "$RAIZ/bench/frio/frio.py" \
  "$PONTE" "$SERVICO" "$BUILD/servico-dados" "$RTT" "$N"
