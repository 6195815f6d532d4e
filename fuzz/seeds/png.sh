#!/usr/bin/env bash
# PNG seeds: every colour type at every bit depth it allows, interlaced and
# not, palettes with transparency, alpha, and the ancillary chunks a reader
# must skip or use (tEXt, zTXt, pHYs, tIME, gAMA, bKGD).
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
