#!/usr/bin/env bash
# Netpbm seeds: P1 to P6, plain and raw, maxvals from 1 to 65535, comments in
# the header, from netpbm and from ImageMagick.
set -euo pipefail
magick=convert-im6.q16
command -v "$magick" >/dev/null || magick=convert

cp "$SRC_PBM" "$SEEDS/p4.pbm"
pnmtopnm -plain "$SRC_PBM" > "$SEEDS/p1.pbm"
for m in 1 15 255 256 65535; do
  pnmdepth "$m" "$SRC_PGM" > "$SEEDS/p5-max$m.pgm"
  pnmdepth "$m" "$SRC_PPM" > "$SEEDS/p6-max$m.ppm"
done
for m in 15 65535; do
  pnmdepth "$m" "$SRC_PGM" | pnmtopnm -plain > "$SEEDS/p2-max$m.pgm"
  pnmdepth "$m" "$SRC_PPM" | pnmtopnm -plain > "$SEEDS/p3-max$m.ppm"
done
# A comment in every place the header allows one.
{ printf 'P2\n# made for the fuzzer\n19 # width\n7\n# maxval next\n255\n'; pnmtopnm -plain "$SRC_PGM" | tail -n +4; } \
  > "$SEEDS/p2-comments.pgm"
{ printf 'P6 #c\n19\t7 255\n'; tail -c 399 "$SRC_PPM"; } > "$SEEDS/p6-tabs-comment.ppm"

"$magick" "$SRC_PBM" -compress None PBM:"$SEEDS/im-p1.pbm"
"$magick" "$SRC_PBM" PBM:"$SEEDS/im-p4.pbm"
"$magick" "$SRC_PGM" -compress None PGM:"$SEEDS/im-p2.pgm"
"$magick" "$SRC_PGM" -depth 16 PGM:"$SEEDS/im-p5-16bit.pgm"
"$magick" "$SRC_PPM" -compress None -depth 4 PPM:"$SEEDS/im-p3-depth4.ppm"
"$magick" "$SRC_PPM" -depth 16 PPM:"$SEEDS/im-p6-16bit.ppm"
