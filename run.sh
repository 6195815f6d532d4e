#!/usr/bin/env bash
# Installs what is missing, builds a release build and starts Pixwright,
# opening the image given as the first argument. `./run.sh --helpwright`
# starts Helpwright instead.
set -euo pipefail
cd "$(dirname "$0")"

program=pixwright
case "${1:-}" in
  --helpwright) program=helpwright; shift ;;
esac

./scripts/install-deps.sh

build=build/release
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELTRANE_TESTS=OFF >/dev/null
cmake --build "$build" -j "$(nproc)"

exec "$build/apps/$program/$program" "$@"
