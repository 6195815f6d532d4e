#!/usr/bin/env bash
# Installs what is missing, builds a release build and starts Pixwright,
# opening the image given as the first argument.
set -euo pipefail
cd "$(dirname "$0")"

./scripts/install-deps.sh

build=build/release
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELTRANE_TESTS=OFF >/dev/null
cmake --build "$build" -j "$(nproc)"

if [ -x "$build/apps/pixwright/pixwright" ]; then
  exec "$build/apps/pixwright/pixwright" "$@"
fi
echo "Built the libraries in $build; Pixwright itself is not part of this build yet."
