#!/bin/bash
# Installs what the tests need, then builds and tests every configuration:
# native debug, the sanitizers, the fuzzers for a bounded time, and the
# Windows cross build under wine.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-dependencies.sh test

jobs=$(nproc)
for preset in debug asan fuzz mingw; do
  echo "=== $preset"
  cmake --preset "$preset"
  cmake --build --preset "$preset" -j "$jobs"
  ctest --preset "$preset" -j "$jobs"
done
