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
# Layouts the reader refuses or takes apart differently: tiles, LZW and
# deflate, a palette, 4 and 16 bits, an alpha channel.
pnmquant 16 "$SRC_PPM" 2>/dev/null | pnmtotiff -indexbits=4 > "$SEEDS/tiff-palette4.tif" 2>/dev/null || true
pnmquant 200 "$SRC_PPM" 2>/dev/null | pnmtotiff > "$SEEDS/tiff-palette8.tif" 2>/dev/null || true
pnmdepth 15 "$SRC_PGM" | pnmtotiff > "$SEEDS/tiff-grey4.tif" 2>/dev/null || true
pnmdepth 65535 "$SRC_PGM" | pnmtotiff > "$SEEDS/tiff-grey16.tif" 2>/dev/null || true
tiffcp -c lzw "$WORK/grey.tif" "$SEEDS/tiff-grey-lzw.tif"
tiffcp -c zip "$WORK/rgb.tif" "$SEEDS/tiff-rgb-zip.tif"
tiffcp -t -w 16 -l 16 "$WORK/grey.tif" "$SEEDS/tiff-grey-tiled.tif"
convert-im6.q16 "$SRC_PPM" -alpha set -channel A -fx 0.5 +channel -compress None TIFF:"$SEEDS/tiff-rgba.tif" || true
pnmdepth 255 "$SRC_PPM" | pnmtotiff -truecolor -lzw -predictor 2 > "$SEEDS/tiff-rgb-lzw-predictor.tif" 2>/dev/null || true
