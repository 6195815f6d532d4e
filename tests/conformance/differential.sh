#!/bin/bash
# The differential check over the fuzz seeds: every seed read here and by
# the reference decoder of its format (imgconv diff), with the test data of
# the format tests and a few larger pictures beside them. Anything but
# agreement or a shared refusal that the table of known differences does
# not explain fails.
#
#   differential.sh IMGCONV SOURCE-ROOT
set -u
IMGCONV=$(realpath "${1:?usage: differential.sh IMGCONV SOURCE-ROOT}")
ROOT=$(realpath "${2:?usage: differential.sh IMGCONV SOURCE-ROOT}")
for tool in djpeg pngtopam tifftopnm tiffcp pnmtotiff bmptopnm tgatoppm pcxtoppm sgitopnm ppmtoppm pamdepth convert-im6.q16; do
  if ! command -v "$tool" > /dev/null; then
    echo "differential: $tool missing" >&2
    exit 77
  fi
done
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
if ! "$ROOT/fuzz/make-seeds" "$WORK/seeds" > "$WORK/make-seeds.log" 2>&1; then
  cat "$WORK/make-seeds.log"
  exit 1
fi
# Pictures larger than a seed should be: a TIFF of more than 64 KB, whose
# directory tiffcp writes after the pixels, read here and refused by design
# when LZW-coded.
mkdir -p "$WORK/large"
convert-im6.q16 -seed 3 -size 200x120 plasma:fractal -depth 8 "$WORK/large.ppm"
pnmtotiff -truecolor "$WORK/large.ppm" > "$WORK/large.tif" 2> /dev/null
tiffcp -c none "$WORK/large.tif" "$WORK/large/tiff-rgb-ifd-at-end.tif"
tiffcp -c lzw "$WORK/large.tif" "$WORK/large/tiff-rgb-lzw-ifd-at-end.tif"
# The readers' seed folders, named as fuzz/CMakeLists.txt names their
# targets (the other targets' inputs are not files of any format).
folders=()
while read -r name; do
  [ -d "$WORK/seeds/$name" ] && folders+=("$WORK/seeds/$name")
done < <(sed -n 's/^veltrane_reader_fuzzer(\([a-z_0-9]*\)).*/\1/p' "$ROOT/fuzz/CMakeLists.txt")
"$IMGCONV" diff "${folders[@]}" "$WORK/large" "$ROOT/tests/formats/data"
