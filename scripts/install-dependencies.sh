#!/bin/bash
# Installs the Debian packages that building (build), testing (test),
# packaging (package) or benchmarking (bench) kovdan needs; asks apt only
# when something is missing.
set -euo pipefail

# gettext: msgfmt compiles the message catalogs.
build_packages=(cmake ninja-build g++ pkg-config libxcb1-dev libwayland-dev libwayland-bin gettext)
test_packages=(
  googletest python3 clang libclang-rt-14-dev clang-format clang-tidy
  # The format set lists the tree's sources with git ls-files.
  git
  g++-mingw-w64-x86-64 wine wine64
  vim neovim mandoc groff-base man-db
  # The terminals that answer /W's question for their clipboard: xterm on
  # Xvfb, foot on sway, tmux.
  xvfb xclip xsel xterm foot tmux screen util-linux iproute2 procps time locales e2fsprogs
  passwd acl attr
  sway wl-clipboard xdg-utils
  # Real desktops and the native Qt 5 and GTK 3 windows the tests run on them.
  kwin-wayland mutter weston xwayland dbus-daemon wtype
  python3-pyqt5 qtwayland5 python3-gi gir1.2-gtk-3.0
  # The shells whose completions are tried, bash's loader of them, and the
  # Debian package's build and check.
  zsh fish bash-completion dpkg-dev file lintian
  # The Japanese texts of the C library's error messages, for the messages
  # tried in Japanese.
  libc-l10n
)
# dpkg-shlibdeps (dpkg-dev) and file compute the package's Depends.
package_packages=(g++-mingw-w64-x86-64 dpkg-dev file lintian)
# The peers and the plots of bench/.
# linux-perf: the profiles that show what limits a result.
bench_packages=(python3 python3-matplotlib xvfb xclip xsel xterm sway wl-clipboard util-linux time linux-perf)

case "${1:-build}" in
  build) wanted=("${build_packages[@]}") ;;
  test) wanted=("${build_packages[@]}" "${test_packages[@]}") ;;
  package) wanted=("${build_packages[@]}" "${package_packages[@]}") ;;
  bench) wanted=("${build_packages[@]}" "${bench_packages[@]}") ;;
  *) echo "usage: $0 [build|test|package|bench]" >&2; exit 2 ;;
esac

sudo=()
((EUID == 0)) || sudo=(sudo)

missing=()
for package in "${wanted[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" ||
    missing+=("$package")
done

if ((${#missing[@]})); then
  # Another install may be running: wait for it rather than fail.
  wait_for_lock=(-o DPkg::Lock::Timeout=600)
  "${sudo[@]}" apt-get "${wait_for_lock[@]}" update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get "${wait_for_lock[@]}" install -y -qq \
    --no-install-recommends "${missing[@]}"
fi

# The messages tried in Japanese need that locale, which Debian does not
# generate by default.
if [[ ${1:-build} == test ]] && ! locale -a | grep -qix 'ja_JP\.utf-\?8'; then
  "${sudo[@]}" localedef -i ja_JP -c -f UTF-8 -A /usr/share/locale/locale.alias ja_JP.UTF-8
fi
