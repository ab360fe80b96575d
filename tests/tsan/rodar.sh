#!/usr/bin/env bash
# Configures the tsan preset, builds only the tests it runs and runs them.
# Any ThreadSanitizer report fails its test.
set -euo pipefail
cd "$(dirname "$0")/../.."
cmake --preset tsan >/dev/null
cmake --build --preset tsan -j"$(nproc)"
cd build/tsan
exec ctest --output-on-failure -j"$(nproc)" --timeout 300 -L tsan
