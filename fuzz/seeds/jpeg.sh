#!/usr/bin/env bash
# JPEG seeds: baseline and progressive, grey and colour, every common
# sampling, restart markers, optimised tables, arithmetic-free twins from
# jpegtran, and comment and application segments a reader must step over.
set -euo pipefail
magick=convert-im6.q16
command -v "$magick" >/dev/null || magick=convert

cjpeg -quality 75 "$SRC_PPM" > "$SEEDS/baseline.jpg"
cjpeg -progressive "$SRC_PPM" > "$SEEDS/progressive.jpg"
cjpeg -grayscale "$SRC_PPM" > "$SEEDS/grey-from-colour.jpg"
cjpeg "$SRC_PGM" > "$SEEDS/grey.jpg"
cjpeg -progressive "$SRC_PGM" > "$SEEDS/grey-progressive.jpg"
for s in 1x1 2x1 1x2 2x2; do
  cjpeg -sample "$s" "$SRC_PPM" > "$SEEDS/sample-$s.jpg"
  cjpeg -sample "$s" -progressive "$SRC_PPM" > "$SEEDS/sample-$s-progressive.jpg"
done
# Uncommon samplings: odd factors, and chroma sampled more finely than luma.
for s in 3x1 1x3 4x1 3x2 4x2; do
  cjpeg -sample "$s" "$SRC_PPM" > "$SEEDS/sample-$s.jpg"
done
cjpeg -sample 2x2,1x2,2x1 "$SRC_PPM" > "$SEEDS/sample-mixed.jpg"
cjpeg -sample 1x1,2x2,2x2 -progressive "$SRC_PPM" > "$SEEDS/sample-chroma-finer.jpg"
# Arithmetic coding, which the reader refuses.
cjpeg -arithmetic "$SRC_PPM" > "$SEEDS/arithmetic.jpg" 2>/dev/null || rm -f "$SEEDS/arithmetic.jpg"
cjpeg -restart 1 "$SRC_PPM" > "$SEEDS/restart1.jpg"
cjpeg -restart 1B -progressive "$SRC_PPM" > "$SEEDS/restart1-blocks-progressive.jpg"
cjpeg -restart 1 -sample 2x2 "$SRC_PGM" > "$SEEDS/restart1-grey.jpg"
cjpeg -optimize "$SRC_PPM" > "$SEEDS/optimized.jpg"
cjpeg -quality 100 -dct int "$SRC_PPM" > "$SEEDS/quality100.jpg"
cjpeg -quality 5 -dct float "$SRC_PPM" > "$SEEDS/quality5.jpg"
cjpeg -baseline -quality 1 "$SRC_PPM" > "$SEEDS/quality1-baseline.jpg"
cjpeg -rgb "$SRC_PPM" > "$SEEDS/rgb-components.jpg" 2>/dev/null || true

# jpegtran twins: the same coefficients rewritten.
jpegtran -progressive "$SEEDS/baseline.jpg" > "$SEEDS/jpegtran-progressive.jpg"
jpegtran -optimize "$SEEDS/progressive.jpg" > "$SEEDS/jpegtran-optimized.jpg"
jpegtran -restart 2 "$SEEDS/sample-2x2.jpg" > "$SEEDS/jpegtran-restart2.jpg"
jpegtran -grayscale "$SEEDS/baseline.jpg" > "$SEEDS/jpegtran-grey.jpg"
jpegtran -rotate 90 -trim "$SEEDS/sample-2x1.jpg" > "$SEEDS/jpegtran-rotated.jpg"
jpegtran -copy none "$SEEDS/baseline.jpg" > "$SEEDS/jpegtran-no-markers.jpg"

# Comments and application segments.
wrjpgcom -comment "a seed for the fuzzer" "$SEEDS/baseline.jpg" > "$SEEDS/comment.jpg"
wrjpgcom -comment "second" "$SEEDS/progressive.jpg" > "$SEEDS/comment-progressive.jpg"
"$magick" "$SRC_PPM" -density 150 -units PixelsPerInch -quality 80 JPEG:"$SEEDS/im-density.jpg"
"$magick" "$SRC_PPM" -sampling-factor 4:2:2 -interlace JPEG JPEG:"$SEEDS/im-422-progressive.jpg"
"$magick" "$SRC_PPM" -colorspace CMYK JPEG:"$SEEDS/im-cmyk.jpg"

# Several MCU rows and columns with partial edge blocks.
pamscale -xsize 37 -ysize 21 "$SRC_PPM" > "$WORK/wide.ppm"
cjpeg -sample 2x2 -restart 1 "$WORK/wide.ppm" > "$SEEDS/wide-2x2-restart.jpg"
cjpeg -sample 2x1 -progressive "$WORK/wide.ppm" > "$SEEDS/wide-2x1-progressive.jpg"
