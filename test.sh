#!/usr/bin/env bash
# Installs what is missing, builds the tests with AddressSanitizer and
# UndefinedBehaviorSanitizer, and runs every test through CTest, then the
# fuzz targets briefly. Extra arguments go to ctest (e.g. ./test.sh -L formats).
#
# ./test.sh --tsan instead builds with ThreadSanitizer in build/tsan and runs
# the tests of the layers with threads (formats, components, twain) under it.
#
# VELTRANE_TEST_UNITY_BATCH, when set, is how many test files make a unit
# (0: each test program one unit, as CI builds them).
set -euo pipefail
cd "$(dirname "$0")"

tsan=false
if [ "${1:-}" = --tsan ]; then
  tsan=true
  shift
fi

./scripts/install-deps.sh

jobs=$(nproc)
unity=()
[ -n "${VELTRANE_TEST_UNITY_BATCH:-}" ] && unity=(-DVELTRANE_TEST_UNITY_BATCH="$VELTRANE_TEST_UNITY_BATCH")
if $tsan; then
  build=build/tsan
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g" -DVELTRANE_TSAN=ON -DVELTRANE_TESTS=ON "${unity[@]}" >/dev/null
  cmake --build "$build" -j "$jobs" --target test_formats test_components test_twain
else
  # Line tables are all a sanitizer's report needs (file and line of every
  # frame, inlined ones too); variables and types are for a debugger, and
  # describing them is much of what the compiler spends on this build.
  build=build/asan
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1" -DVELTRANE_SANITIZE=ON -DVELTRANE_TESTS=ON "${unity[@]}" >/dev/null
  cmake --build "$build" -j "$jobs"
fi

export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
[ -z "${DISPLAY:-}" ] && export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
# Tests keep their settings and data in private folders.
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
export XDG_CONFIG_HOME="$scratch/config" XDG_DATA_HOME="$scratch/data"

if $tsan; then
  export TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1}
  ctest --test-dir "$build" -j "$jobs" --output-on-failure --timeout 900 -L 'formats|components|twain' "$@"
  exit
fi

ctest --test-dir "$build" -j "$jobs" --output-on-failure --timeout 600 "$@"

if [ -x fuzz/run-all ] && command -v clang++ >/dev/null; then
  fuzz/run-all --seconds "${FUZZ_SECONDS:-15}"
fi
