#!/bin/bash
# Installs what the build needs and builds the release program:
# build/release/app/kovdan.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-dependencies.sh build
# -U: each desktop is built where its library is found, whatever an earlier
# configure of build/release left in the cache (the desktops turned off).
cmake --preset release -UKOVDAN_WITH_X11 -UKOVDAN_WITH_WAYLAND
cmake --build --preset release
