#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the reference
# cross-checks need, when any is missing. Idempotent.
set -euo pipefail

packages=(
  cmake ninja-build g++ ccache pkg-config
  qt6-base-dev libgl-dev
  libgtest-dev
  libjpeg-dev libpng-dev zlib1g-dev
  imagemagick netpbm libtiff-tools libjpeg-turbo-progs libpng-tools pngcheck
  libopencv-core-dev libopencv-imgproc-dev
  clang libclang-rt-14-dev
  libsane-dev libsane1 sane-utils
  # References the benchmarks compare with; never linked into the kit.
  libtiff-dev libdeflate-dev libspng-dev
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
