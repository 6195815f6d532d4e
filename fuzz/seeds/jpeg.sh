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

# One file for each of the reader's known differences from libjpeg-turbo
# (tests/conformance/jpeg_reference_differences.h), so that the
# differential fuzzer starts from them and imgconv diff must explain each.
export LC_ALL=C
# at FILE PATTERN [N]: the offset of the Nth match of a byte pattern.
at() { grep -obUaP "$2" "$1" | sed -n "${3:-1}p" | cut -d: -f1; }
# poke FILE OFFSET BYTE: one byte replaced in place.
poke() { printf "$3" | dd of="$1" bs=1 seek="$2" conv=notrunc status=none; }
# tiny_jpeg SIDE COMPONENTS FACTORS QUANT DC_SYMBOL DATA: a SIDE x SIDE
# baseline file (sizes, factors, quantiser and symbol in hex) whose DC and
# AC tables hold one code each, the single bit 0: DC_SYMBOL and the end of
# a block. DATA (printf escapes) is the scan.
tiny_jpeg() {
  local side=$1 nc=$2 hv=$3 q=$4 dc=$5 data=$6 i
  local n frame scan
  n=$(printf %02x "$nc") frame=$(printf %02x $((8 + 3 * nc))) scan=$(printf %02x $((6 + 2 * nc)))
  printf '\xff\xd8\xff\xdb\x00\x43\x00'
  for i in $(seq 64); do printf "\\x$q"; done
  printf "\\xff\\xc0\\x00\\x$frame\\x08\\x00\\x$side\\x00\\x$side\\x$n"
  for i in $(seq "$nc"); do printf "\\x0$i\\x$hv\\x00"; done
  printf '\xff\xc4\x00\x14\x00\x01'; printf '\x00%.0s' $(seq 15); printf "\\x$dc"
  printf '\xff\xc4\x00\x14\x10\x01'; printf '\x00%.0s' $(seq 16)
  printf "\\xff\\xda\\x00\\x$scan\\x$n"
  for i in $(seq "$nc"); do printf "\\x0$i\\x00"; done
  printf '\x00\x3f\x00'"$data"'\xff\xd9'
}
base="$SEEDS/baseline.jpg"
# Three components of 2 x 2 blocks each: 12 blocks an MCU, of DC 0.
tiny_jpeg 10 3 22 01 00 '\x00\x00\x00' > "$SEEDS/known-twelve-blocks-an-mcu.jpg"
# The reserved JPG marker and an unknown one, each a segment of 2 bytes.
{ head -c 2 "$base"; printf '\xff\xc8\x00\x04\x00\x00'; tail -c +3 "$base"; } > "$SEEDS/known-marker-ffc8.jpg"
{ head -c 2 "$base"; printf '\xff\x50\x00\x04\x00\x00'; tail -c +3 "$base"; } > "$SEEDS/known-marker-ff50.jpg"
# A DAC segment of one entry in a file of Huffman coding.
{ head -c 2 "$base"; printf '\xff\xcc\x00\x04\x00\x00'; tail -c +3 "$base"; } > "$SEEDS/known-conditioning.jpg"
# An APP0 segment whose length field is 0, in place of the JFIF one.
{ head -c 2 "$base"; printf '\xff\xe0\x00\x00'; tail -c +21 "$base"; } > "$SEEDS/known-app0-length-0.jpg"
# The AC table 0 (the second table) as class 2.
cp "$base" "$SEEDS/known-huffman-class-2.jpg"
poke "$SEEDS/known-huffman-class-2.jpg" $(($(at "$base" '\xff\xc4' 2) + 4)) '\x20'
# The one scan of every component twice.
size=$(stat -c %s "$base")
{ head -c $((size - 2)) "$base"; tail -c +$(($(at "$base" '\xff\xda') + 1)) "$base"; } > "$SEEDS/known-second-full-scan.jpg"
# The third component takes the second's identifier, in the frame and the scan.
cp "$base" "$SEEDS/known-shared-component-id.jpg"
poke "$SEEDS/known-shared-component-id.jpg" $(($(at "$base" '\xff\xc0') + 16)) '\x02'
poke "$SEEDS/known-shared-component-id.jpg" $(($(at "$base" '\xff\xda') + 9)) '\x02'
# A DC difference of +2047 times 255: far beyond the transform's range.
tiny_jpeg 08 1 11 ff 0b '\x7f\xf7' > "$SEEDS/known-beyond-the-transform-range.jpg"
# 65 passes over a grey frame: the DC in two steps and each AC coefficient alone.
{ echo "0: 0 0 0 1;"; echo "0: 0 0 1 0;"; for k in $(seq 63); do echo "0: $k $k 0 0;"; done; } > "$WORK/scans"
jpegtran -scans "$WORK/scans" "$SEEDS/grey.jpg" > "$SEEDS/known-65-passes.jpg"
