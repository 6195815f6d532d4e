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

# A version 2 file: extension area (author, comment, time stamp, software,
# aspect ratio) and footer after the pixels. No reference tool writes one.
le32() { printf "\\x$(printf %02x $(($1 & 255)))\\x$(printf %02x $(($1 >> 8 & 255)))\\x$(printf %02x $(($1 >> 16 & 255)))\\x$(printf %02x $(($1 >> 24 & 255)))"; }
with_extension() {
  local size
  size=$(stat -c %s "$1")
  cat "$1"
  printf '\xef\x01'                                     # extension size 495
  printf 'Seed author'; head -c 30 /dev/zero            # author, 41
  printf 'A comment line'; head -c 310 /dev/zero        # comments, 324
  printf '\x0c\x00\x1f\x00\xd0\x07\x0b\x00\x1e\x00\x05\x00'  # 2000-12-31 11:30:05
  head -c 41 /dev/zero                                  # job name
  printf '\x01\x00\x02\x00\x03\x00'                     # job time
  printf 'Seeds'; head -c 36 /dev/zero                  # software, 41
  printf '\x64\x00\x20'                                 # version 1.00
  head -c 4 /dev/zero                                   # key colour
  printf '\x02\x00\x01\x00'                             # aspect 2:1
  head -c 16 /dev/zero                                  # gamma, three offsets
  printf '\x03'                                         # attributes type
  le32 "$size"; le32 0; printf 'TRUEVISION-XFILE.\0'
}
with_extension "$SEEDS/rgb.tga" > "$SEEDS/version2-rgb.tga"
with_extension "$SEEDS/cmap-norle.tga" > "$SEEDS/version2-cmap.tga"
