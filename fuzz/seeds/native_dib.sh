#!/usr/bin/env bash
# Packed DIBs as a native transfer hands them over: BMP files without
# their 14-byte file header, at every bit count a source delivers, with
# the core and information headers, and one stored top row first.
set -euo pipefail
magick=convert-im6.q16
command -v "$magick" >/dev/null || magick=convert
dib() { tail -c +15 "$2" > "$SEEDS/$1"; }
for bpp in 1 4 8 24; do
  src=$SRC_PPM
  [ "$bpp" = 1 ] && src=$SRC_PBM
  [ "$bpp" = 4 ] && { pnmquant 16 "$SRC_PPM" > "$WORK/q16.ppm" 2>/dev/null; src=$WORK/q16.ppm; }
  ppmtobmp -windows -bpp "$bpp" "$src" > "$WORK/win-$bpp.bmp" 2>/dev/null
  dib "info-$bpp.dib" "$WORK/win-$bpp.bmp"
  ppmtobmp -os2 -bpp "$bpp" "$src" > "$WORK/os2-$bpp.bmp" 2>/dev/null
  dib "core-$bpp.dib" "$WORK/os2-$bpp.bmp"
done
"$magick" "$SRC_PPM" -define bmp:subtype=RGB565 BMP3:"$WORK/rgb16.bmp" 2>/dev/null && dib rgb16.dib "$WORK/rgb16.bmp"
"$magick" "$SRC_PPM" -define bmp:subtype=ARGB8888 BMP:"$WORK/argb.bmp" && dib v5-32.dib "$WORK/argb.bmp"
# Top row first: the information header's height made negative.
ppmtobmp -windows -bpp 24 "$SRC_PPM" 2>/dev/null | tail -c +15 > "$WORK/up.dib"
{ head -c 8 "$WORK/up.dib"; printf '%b' '\xf9\xff\xff\xff'; tail -c +13 "$WORK/up.dib"; } > "$SEEDS/top-down.dib"
true
