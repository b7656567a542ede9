#!/bin/bash
# Installs what packaging needs, then builds the Debian package from the
# release build and the Windows zip from the cross build, into dist/:
# kovdan_<version>_amd64.deb and kovdan-<version>-windows-x86_64.zip.
# KOVDAN_PACKAGE_MAINTAINER="Name <address>" in the environment names the
# Debian package's maintainer; without it, the project's default.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-dependencies.sh package

rm -rf dist
mkdir dist
for build in release:deb mingw-release:zip; do
  preset=${build%:*} kind=${build#*:}
  echo "=== $preset"
  options=()
  if [[ $kind == deb ]]; then
    # -U first: a maintainer that an earlier run gave stays in no cache, and
    # neither do desktops that an earlier configure turned off.
    options=(-UKOVDAN_PACKAGE_MAINTAINER -UKOVDAN_WITH_X11 -UKOVDAN_WITH_WAYLAND
      ${KOVDAN_PACKAGE_MAINTAINER:+"-DKOVDAN_PACKAGE_MAINTAINER=$KOVDAN_PACKAGE_MAINTAINER"})
  fi
  cmake --preset "$preset" "${options[@]}"
  cmake --build --preset "$preset"
  rm -f build/"$preset"/kovdan*."$kind"
  (cd build/"$preset" && cpack)
  cp build/"$preset"/kovdan*."$kind" dist/
done

lintian --fail-on error,warning dist/*.deb
ls -l dist
