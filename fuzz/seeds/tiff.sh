#!/usr/bin/env bash
# TIFF seeds: every compression and layout the reader knows, both byte
# orders, both fill orders, several strips and several pages.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
pnmtotiff "$SRC_PBM" > "$WORK/bw.tif"
pnmdepth 255 "$SRC_PGM" | pnmtotiff > "$WORK/grey.tif"
pnmdepth 255 "$SRC_PPM" | pnmtotiff -truecolor > "$WORK/rgb.tif"
for c in none packbits g3 g3:2d g3:fill g4; do
  name=${c//:/-}
  tiffcp -c "$c" "$WORK/bw.tif" "$SEEDS/tiff-bw-$name.tif"
  tiffcp -c "$c" -B -f lsb2msb -r 3 "$WORK/bw.tif" "$SEEDS/tiff-bw-$name-mm-lsb.tif"
done
tiffcp -c packbits -r 2 "$WORK/grey.tif" "$SEEDS/tiff-grey-packbits.tif"
tiffcp -c none -B "$WORK/rgb.tif" "$SEEDS/tiff-rgb-mm.tif"
tiffcp -c none -p separate "$WORK/rgb.tif" "$SEEDS/tiff-rgb-planar.tif"
tiffcp "$WORK/bw.tif" "$WORK/grey.tif" "$WORK/rgb.tif" "$SEEDS/tiff-three-pages.tif"
cp "$here/../../tests/formats/data/mh_16x4.tif" "$SEEDS/tiff-mh.tif"
