#!/usr/bin/env bash
# SGI seeds: grey, colour and colour with alpha, run-length coded and
# verbatim, one and two bytes per sample.
set -euo pipefail
magick=convert-im6.q16
command -v "$magick" >/dev/null || magick=convert

for v in "" -verbatim; do
  pnmtosgi $v "$SRC_PGM" > "$SEEDS/grey$v.sgi"
  pnmtosgi $v "$SRC_PPM" > "$SEEDS/rgb$v.sgi"
  pnmtosgi $v "$SRC_PBM" > "$SEEDS/bw$v.sgi"
  pnmdepth 1023 "$SRC_PPM" | pnmtosgi $v > "$SEEDS/rgb-2byte$v.sgi"
done
pnmtosgi -imagename "a seed" "$SRC_PPM" > "$SEEDS/named.sgi"
for c in None RLE; do
  "$magick" "$SRC_PPM" -compress "$c" SGI:"$SEEDS/im-rgb-$c.sgi"
  "$magick" "$SRC_PGM" -compress "$c" SGI:"$SEEDS/im-grey-$c.sgi"
  "$magick" "$SRC_PPM" -alpha set -channel A -fx "0.5+0.5*u" +channel -compress "$c" \
    SGI:"$SEEDS/im-rgba-$c.sgi"
  "$magick" "$SRC_PPM" -depth 16 -compress "$c" SGI:"$SEEDS/im-rgb16-$c.sgi"
done
