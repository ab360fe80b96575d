#!/usr/bin/env bash
# The development service's transport under ordinary and hostile clients
# (servico.py says what is measured).
#   bench/servico/rodar.sh [pasta do build (padrão build/dev)] [chamadas (padrão 200)]
set -euo pipefail
RAIZ=$(cd "$(dirname "$0")/../.." && pwd)
BUILD=$(cd "${1:-$RAIZ/build/dev}" && pwd)
SERVICO=${SERVICO:-$BUILD/servico/velunda-servico}
[ -x "$SERVICO" ] || { echo "falta $SERVICO" >&2; exit 1; }
# A thousand idle connections and three hundred slow ones need the descriptors.
ulimit -n "$(ulimit -Hn)" 2>/dev/null || ulimit -n 4096
exec python3 "$RAIZ/bench/servico/servico.py" "$SERVICO" "${2:-200}"
