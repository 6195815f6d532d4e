#!/usr/bin/env bash
# Targa seeds: true colour, colour-mapped and grey, each run-length coded
# and not; 16- and 32-bit pixels, alpha and top-down rows from ImageMagick.
set -euo pipefail
magick=convert-im6.q16
command -v "$magick" >/dev/null || magick=convert

pnmquant 16 "$SRC_PPM" 2>/dev/null > "$WORK/q16.ppm"
for rle in "" -norle; do
  pamtotga -rgb $rle "$SRC_PPM" > "$SEEDS/rgb$rle.tga" 2>/dev/null
  pamtotga -cmap $rle "$WORK/q16.ppm" > "$SEEDS/cmap$rle.tga" 2>/dev/null
  pamtotga -mono $rle "$SRC_PGM" > "$SEEDS/mono$rle.tga" 2>/dev/null
  pamtotga -mono $rle "$SRC_PBM" > "$SEEDS/bw$rle.tga" 2>/dev/null
done
pamtotga -cmap16 "$WORK/q16.ppm" > "$SEEDS/cmap16.tga" 2>/dev/null
pamtotga -name "a seed" "$SRC_PPM" > "$SEEDS/named.tga" 2>/dev/null

for c in None RLE; do
  "$magick" "$SRC_PPM" -compress "$c" TGA:"$SEEDS/im-rgb-$c.tga"
  "$magick" "$SRC_PGM" -compress "$c" TGA:"$SEEDS/im-grey-$c.tga"
  "$magick" "$WORK/q16.ppm" -type Palette -compress "$c" TGA:"$SEEDS/im-palette-$c.tga"
  "$magick" "$SRC_PPM" -alpha set -channel A -fx "0.5+0.5*u" +channel -compress "$c" \
    TGA:"$SEEDS/im-rgba-$c.tga"
  "$magick" "$SRC_PPM" -orient TopLeft -compress "$c" TGA:"$SEEDS/im-top-down-$c.tga"
done
"$magick" "$SRC_PPM" -depth 5 -define tga:bits-per-pixel=16 TGA:"$SEEDS/im-16bit.tga" 2>/dev/null || true
