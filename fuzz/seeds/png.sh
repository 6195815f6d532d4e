#!/usr/bin/env bash
# PNG seeds: every colour type at every bit depth it allows, interlaced and
# not, palettes with transparency, alpha, the ancillary chunks a reader
# must skip or use (tEXt, zTXt, pHYs, tIME, gAMA, bKGD), and a file for each
# of the reader's known differences from libpng (diff-*.png).
set -euo pipefail
magick=convert-im6.q16
command -v "$magick" >/dev/null || magick=convert

# Netpbm: greys at 1..16 bits, colour at 8 and 16, palettes.
pnmtopng "$SRC_PBM" > "$SEEDS/grey1.png"
for d in 3 15 255 65535; do
  pnmdepth "$d" "$SRC_PGM" | pnmtopng > "$SEEDS/grey-max$d.png"
done
pnmdepth 65535 "$SRC_PPM" | pnmtopng > "$SEEDS/rgb16.png"
pnmtopng -interlace "$SRC_PPM" > "$SEEDS/rgb8-adam7.png"
for n in 2 4 16 200; do
  pnmquant "$n" "$SRC_PPM" 2>/dev/null > "$WORK/q$n.ppm"
  pnmtopng "$WORK/q$n.ppm" > "$SEEDS/palette$n.png"
done
# The first pixel's colour, so the transparent colour is one the picture uses.
ppm_first=$(pamtopnm < "$SRC_PPM" | tail -c 399 | head -c 3 | od -An -tx1 | awk '{printf "rgb:%s/%s/%s", $1, $2, $3}')
grey_first=$(pamtopnm < "$SRC_PGM" | tail -c 133 | head -c 1 | od -An -tx1 | awk '{printf "rgb:%s/%s/%s", $1, $1, $1}')
q4_first=$(tail -c 399 "$WORK/q4.ppm" | head -c 3 | od -An -tx1 | awk '{printf "rgb:%s/%s/%s", $1, $2, $3}')
pnmtopng -transparent "$q4_first" "$WORK/q4.ppm" > "$SEEDS/palette-trns.png"
pnmtopng -transparent "$grey_first" "$SRC_PGM" > "$SEEDS/grey-trns.png"
pnmtopng -force -transparent "$ppm_first" "$SRC_PPM" > "$SEEDS/rgb-trns.png"
printf 'Title A small seed\nAuthor The fuzz corpus\n' > "$WORK/text"
pnmtopng -text "$WORK/text" -modtime "2001-02-03 04:05:06" -size "2835 2835 1" \
  -gamma 0.45 -background rgb:ff/00/00 "$SRC_PPM" > "$SEEDS/chunks.png"
pnmtopng -ztxt "$WORK/text" -size "100 50 0" "$WORK/q4.ppm" > "$SEEDS/palette-ztxt.png"
pnmtopng -compression 0 "$SRC_PGM" > "$SEEDS/stored.png"
pnmtopng -compression 9 -interlace "$SRC_PBM" > "$SEEDS/grey1-adam7.png"
pnmtopng -alpha "$SRC_PGM" "$SRC_PPM" > "$SEEDS/rgba-netpbm.png"
pnmtopng -alpha "$SRC_PBM" "$SRC_PGM" > "$SEEDS/grey-alpha-netpbm.png"
# Alpha over a background colour of the file's own, coloured so that each
# sample of it counts.
pnmtopng -force -alpha "$SRC_PGM" -background rgb:20/80/c0 "$SRC_PPM" > "$SEEDS/rgba-background.png"

# ImageMagick: each colour type at each depth it allows, plain and Adam7.
while read -r type depths; do
  for d in $depths; do
    for il in None PNG; do
      src=$SRC_PPM
      [ "$type" = 0 ] || [ "$type" = 4 ] && src=$SRC_PGM
      extra=()
      [ "$type" = 4 ] || [ "$type" = 6 ] && extra=(-alpha set -channel A -fx "0.5+0.5*u" +channel)
      # A palette as small as the depth, or the writer widens the depth.
      [ "$type" = 3 ] && extra=(-colors $((1 << (d < 8 ? d : 7))))
      "$magick" "$src" "${extra[@]}" -interlace "$il" -define png:bit-depth="$d" \
        -define png:color-type="$type" PNG:"$SEEDS/im-type$type-depth$d-$il.png" 2>/dev/null || true
    done
  done
done <<'TYPES'
0 1 2 4 8 16
2 8 16
3 1 2 4 8
4 8 16
6 8 16
TYPES
"$magick" "$SRC_PPM" -colors 8 -transparent "$("$magick" "$SRC_PPM" -colors 8 -format '%[pixel:p{0,0}]' info:)" \
  PNG8:"$SEEDS/im-palette-trns.png"
"$magick" "$SRC_PPM" -density 300 -units PixelsPerInch -set comment "seed" PNG:"$SEEDS/im-phys-text.png"

# One file for each of the reader's known differences from libpng
# (tests/conformance/png_reference_differences.h), so that the
# differential fuzzer starts from them and imgconv diff must explain each.
export LC_ALL=C
# be32 N: four bytes, most significant first.
be32() { printf "\\x$(printf %02x $(($1 >> 24 & 255)))\\x$(printf %02x $(($1 >> 16 & 255)))"; \
         printf "\\x$(printf %02x $(($1 >> 8 & 255)))\\x$(printf %02x $(($1 & 255)))"; }
# chunk TYPE [bad]: a chunk holding standard input; "bad" spoils its CRC.
chunk() {
  local data=$WORK/chunk-data crc
  cat > "$data"
  be32 "$(stat -c %s "$data")"
  printf '%s' "$1"
  cat "$data"
  # gzip's trailer holds the same CRC-32, least significant byte first.
  crc=$({ printf '%s' "$1"; cat "$data"; } | gzip -c | tail -c 8 | head -c 4 | od -An -tu4 | tr -d ' ')
  [ "${2:-}" = bad ] && crc=$((crc ^ 1))
  be32 "$crc"
}
# The chunks of a file by byte range: its signature and IHDR, the chunks
# after IHDR, and IEND.
head_of() { head -c 33 "$1"; }
body_of() { tail -c +34 "$1" | head -c -12; }
tail_of() { tail -c 12 "$1"; }
# with_header FILE OFFSET BYTE: FILE with one byte of IHDR's data replaced.
with_header() {
  local fields=$WORK/ihdr
  head -c 29 "$1" | tail -c 13 > "$fields"
  printf "$3" | dd of="$fields" bs=1 seek="$2" conv=notrunc status=none
  head -c 8 "$1"; chunk IHDR < "$fields"; tail -c +34 "$1"
}
pnmtopng -force "$SRC_PPM" > "$WORK/rgb.png"
pnmtopng -force -interlace "$SRC_PPM" > "$WORK/rgb-adam7.png"
pnmtopng "$WORK/q4.ppm" > "$WORK/palette.png"
rgb=$WORK/rgb.png
{ head_of "$rgb"; printf 'Title\0damaged' | chunk tEXt bad; body_of "$rgb"; tail_of "$rgb"; } > "$SEEDS/diff-crc-text.png"
{ head_of "$rgb"; body_of "$rgb"; printf 'private' | chunk prVt bad; tail_of "$rgb"; } > "$SEEDS/diff-crc-private-after.png"
{ head_of "$rgb"; printf 'x' | chunk ab1d; body_of "$rgb"; tail_of "$rgb"; } > "$SEEDS/diff-chunk-digit.png"
{ head_of "$rgb"; printf 'x' | chunk CRIT; body_of "$rgb"; tail_of "$rgb"; } > "$SEEDS/diff-unknown-critical.png"
with_header "$rgb" 10 '\x01' > "$SEEDS/diff-compression-method.png"
with_header "$rgb" 11 '\x01' > "$SEEDS/diff-filter-method.png"
with_header "$WORK/rgb-adam7.png" 12 '\x02' > "$SEEDS/diff-interlace-method.png"
# The palette picture without its PLTE (the chunk right after IHDR).
plte=$(($(head -c 37 "$WORK/palette.png" | tail -c 4 | od -An -tu1 | awk '{print $1*16777216 + $2*65536 + $3*256 + $4}') + 12))
{ head_of "$WORK/palette.png"; tail -c +$((34 + plte)) "$WORK/palette.png"; } > "$SEEDS/diff-missing-plte.png"
# Chunks out of their place: a second IHDR, a second PLTE after the image data.
{ head_of "$rgb"; tail -c +9 "$rgb" | head -c 25; body_of "$rgb"; tail_of "$rgb"; } > "$SEEDS/diff-second-ihdr.png"
{ head_of "$WORK/palette.png"; body_of "$WORK/palette.png"; printf '\xff\0\0\0\xff\0\0\0\xff\xff\xff\xff' | chunk PLTE
  tail_of "$WORK/palette.png"; } > "$SEEDS/diff-plte-after-idat.png"
# Image data for more rows than the header says: libpng warns and reads.
pamcut -height 3 "$SRC_PPM" | pnmtopng -force > "$WORK/short.png"
{ head_of "$WORK/palette.png"; printf '\xff\0\0\0\xff\0\0\0\xff\xff\xff\xff' | chunk PLTE; body_of "$WORK/palette.png"
  tail_of "$WORK/palette.png"; } > "$SEEDS/diff-second-plte.png"
# A PLTE one byte longer than its four entries.
{ head_of "$WORK/palette.png"; printf '\xff\0\0\0\xff\0\0\0\xff\xff\xff\xff\x80' | chunk PLTE
  tail -c +$((34 + plte)) "$WORK/palette.png"; } > "$SEEDS/diff-plte-length.png"
{ head_of "$WORK/short.png"; body_of "$rgb"; tail_of "$rgb"; } > "$SEEDS/diff-long-image-data.png"
# A picture wider than libpng's limit of 1,000,000: one black row of
# 1-bit grey (a filter byte and zeros, whose Adler-32 is sums of ones).
head -c 125002 /dev/zero > "$WORK/wide-row"
{ head -c 8 "$rgb"; { be32 1000001; be32 1; printf '\x01\0\0\0\0'; } | chunk IHDR
  { printf '\x78\x9c'; gzip -cn9 < "$WORK/wide-row" | tail -c +11 | head -c -8; be32 $((125002 % 65521 << 16 | 1)); } \
    | chunk IDAT
  tail_of "$rgb"; } > "$SEEDS/diff-wide.png"
