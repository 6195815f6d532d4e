#!/usr/bin/env bash
# Icon seeds: one and several images, 1, 4 and 8 bits, with and without an
# AND mask taken from a picture.
set -euo pipefail
magick=convert-im6.q16
command -v "$magick" >/dev/null || magick=convert

for n in 2 16 256; do
  for s in 16 32; do
    pnmquant "$n" "$SRC_PPM" 2>/dev/null | pamscale -xsize "$s" -ysize "$s" \
      | pnmquant "$n" 2>/dev/null > "$WORK/q$n-$s.ppm"
  done
  ppmtowinicon "$WORK/q$n-16.ppm" > "$SEEDS/colors$n-16.ico"
  ppmtowinicon "$WORK/q$n-16.ppm" "$WORK/q$n-32.ppm" > "$SEEDS/colors$n-two.ico"
done
pamscale -xsize 16 -ysize 16 "$SRC_PBM" | pamthreshold 2>/dev/null | pamtopnm > "$WORK/mask.pbm" \
  || pamscale -xsize 16 -ysize 16 "$SRC_PGM" | pgmtopbm > "$WORK/mask.pbm"
ppmtowinicon -andpgms "$WORK/q16-16.ppm" "$WORK/mask.pbm" > "$SEEDS/and-mask.ico"
ppmtowinicon -truetransparent -andpgms "$WORK/q2-16.ppm" "$WORK/mask.pbm" > "$SEEDS/and-mask-true.ico"
pamscale -xsize 24 -ysize 24 "$SRC_PPM" > "$WORK/rgb24.ppm"
"$magick" "$WORK/rgb24.ppm" ICO:"$SEEDS/im-24bit.ico"
"$magick" "$WORK/q16-16.ppm" -type Palette ICO:"$SEEDS/im-palette.ico"
