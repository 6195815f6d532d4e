#!/usr/bin/env bash
# BMP files as a source writes them for a file transfer: the bit counts a
# source delivers, both header kinds, and one stored top row first.
set -euo pipefail
magick=convert-im6.q16
command -v "$magick" >/dev/null || magick=convert
for bpp in 1 4 8 24; do
  src=$SRC_PPM
  [ "$bpp" = 1 ] && src=$SRC_PBM
  [ "$bpp" = 4 ] && { pnmquant 16 "$SRC_PPM" > "$WORK/q16.ppm" 2>/dev/null; src=$WORK/q16.ppm; }
  ppmtobmp -windows -bpp "$bpp" "$src" > "$SEEDS/win-$bpp.bmp" 2>/dev/null
  ppmtobmp -os2 -bpp "$bpp" "$src" > "$SEEDS/os2-$bpp.bmp" 2>/dev/null
done
"$magick" "$SRC_PPM" -define bmp:subtype=ARGB8888 BMP:"$SEEDS/v5-32.bmp"
ppmtobmp -windows -bpp 24 "$SRC_PPM" > "$WORK/up.bmp" 2>/dev/null
{ head -c 22 "$WORK/up.bmp"; printf '%b' '\xf9\xff\xff\xff'; tail -c +27 "$WORK/up.bmp"; } > "$SEEDS/top-down.bmp"
true
