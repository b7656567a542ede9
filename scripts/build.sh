#!/bin/bash
# Installs what the build needs and builds the release program:
# build/release/app/kovdan.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-dependencies.sh build
cmake --preset release
cmake --build --preset release
