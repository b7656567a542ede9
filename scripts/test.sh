#!/bin/bash
# Installs what the tests need, then builds and tests every configuration:
# native debug, the store alone (no desktop, the portable calls), the
# sanitizers, the fuzzers for a bounded time, and the Windows cross build
# under wine. Every set runs even when another fails;
# the run ends with one line per set and fails if any set failed.
set -uo pipefail
cd "$(dirname "$0")/.." || exit
scripts/install-dependencies.sh test || exit

# CMake's and CTest's own settings: a shared machine sets them lower.
export CMAKE_BUILD_PARALLEL_LEVEL=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}
export CTEST_PARALLEL_LEVEL=${CTEST_PARALLEL_LEVEL:-$(nproc)}

summary=()
failed=0

# test_preset preset: configures, builds and tests one preset; CTest's
# output is kept in build/<preset>/ctest.log for the summary.
test_preset() {
  local log=build/$1/ctest.log
  rm -f "$log"
  cmake --preset "$1" && cmake --build --preset "$1" && ctest --preset "$1" | tee "$log"
}

# run_set name command...: runs one set and records how it ended, with
# CTest's totals where the set has them.
run_set() {
  local name=$1
  shift
  echo "=== $name"
  local status=passed
  "$@" || { status=FAILED; failed=1; }
  local totals
  totals=$(grep -E '^[0-9]+% tests passed' "build/$name/ctest.log" 2>/dev/null)
  [[ -n $totals ]] && status+=": $totals"
  summary+=("$name $status")
}

# check_format: every C++ file of the tree as .clang-format lays it out.
check_format() {
  git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format --dry-run --Werror
}

# check_tidy: .clang-tidy's checks, as errors, over the sources that the
# debug build compiles (the Windows ones are not among them).
check_tidy() {
  local sources
  sources=$(python3 -c '
import json, os, sys
root = os.getcwd() + "/"
for entry in json.load(open(sys.argv[1])):
    name = os.path.join(entry["directory"], entry["file"])
    if name.startswith(root) and not name.startswith(root + "build/"):
        print(name)' build/debug/compile_commands.json) || return
  # clang-tidy counts the system headers' warnings it suppressed, on every
  # file: only its findings are shown.
  sort -u <<<"$sources" | xargs -P "$CMAKE_BUILD_PARALLEL_LEVEL" -n 8 \
    clang-tidy -p build/debug --quiet --warnings-as-errors='*' 2>&1 |
    { grep -Ev '^[0-9]+ warnings? (and [0-9]+ errors? )?generated\.$' || true; }
}

for preset in debug store-only asan fuzz mingw; do
  run_set "$preset" test_preset "$preset"
done
run_set format check_format
run_set tidy check_tidy

echo "=== summary"
printf '%s\n' "${summary[@]}"
exit "$failed"
