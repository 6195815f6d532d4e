#!/usr/bin/env bash
# Installs what is missing, builds a release build and starts Pixwright,
# opening the image given as the first argument. `./run.sh --helpwright`
# starts Helpwright instead, `./run.sh --scanwright` Scanwright.
set -euo pipefail
cd "$(dirname "$0")"

program=pixwright
name=Pixwright
again=./run.sh
case "${1:-}" in
  --helpwright) program=helpwright; name=Helpwright; again="./run.sh --helpwright"; shift ;;
  --scanwright) program=scanwright; name=Scanwright; again="./run.sh --scanwright"; shift ;;
esac

./scripts/install-deps.sh

build=build/release
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELTRANE_TESTS=OFF >/dev/null
cmake --build "$build" -j "$(nproc)"

# Without a desktop Qt would abort with a core dump; a platform chosen on
# purpose (QT_QPA_PLATFORM) is left to Qt.
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  echo "$name needs a graphical session (neither DISPLAY nor WAYLAND_DISPLAY is set); without one, try: xvfb-run $again" >&2
  exit 1
fi
exec "$build/apps/$program/$program" "$@"
