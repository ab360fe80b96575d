#!/usr/bin/env bash
# Configures the tsan preset, builds only the tests it runs and runs them.
# Any ThreadSanitizer report fails its test.
set -euo pipefail
cd "$(dirname "$0")/../.."
cmake --preset tsan >/dev/null
cmake --build --preset tsan -j"$(nproc)"
cd build/tsan
# The two size-cap tests move 16 MiB through TLS, which under ThreadSanitizer
# outlasts their timeouts; they check limits, not threads.
# Reports go to files (the tests' own stderr is not always the terminal's);
# they are printed when a test fails.
rm -rf tsan-relatos && mkdir -p tsan-relatos
if ! ctest --output-on-failure -j"$(nproc)" --timeout 300 -L tsan -E 'AcimaDoLimite'; then
  cat tsan-relatos/* 2>/dev/null || true
  exit 1
fi
