#!/usr/bin/env bash
# PCX seeds: 1 bit, 4 bits in one plane and in four, 8 bits with the
# palette at the end, 24 bits in three planes; from netpbm and ImageMagick.
set -euo pipefail
magick=convert-im6.q16
command -v "$magick" >/dev/null || magick=convert

pnmquant 16 "$SRC_PPM" 2>/dev/null > "$WORK/q16.ppm"
pnmquant 200 "$SRC_PPM" 2>/dev/null > "$WORK/q200.ppm"
ppmtopcx -24bit "$SRC_PPM" > "$SEEDS/rgb24.pcx" 2>/dev/null
ppmtopcx -8bit "$WORK/q16.ppm" > "$SEEDS/palette8.pcx" 2>/dev/null
ppmtopcx "$WORK/q200.ppm" > "$SEEDS/palette200.pcx" 2>/dev/null
ppmtopcx -planes 4 "$WORK/q16.ppm" > "$SEEDS/planes4.pcx" 2>/dev/null
ppmtopcx -packed "$WORK/q16.ppm" > "$SEEDS/packed4.pcx" 2>/dev/null
# Black and white are colours of the standard palette.
ppmtopcx -stdpalette -planes 4 "$SRC_PBM" > "$SEEDS/stdpalette.pcx" 2>/dev/null
ppmtopcx -xpos 3 -ypos 5 "$WORK/q16.ppm" > "$SEEDS/offset.pcx" 2>/dev/null
ppmtopcx "$SRC_PBM" > "$SEEDS/mono.pcx" 2>/dev/null
"$magick" "$SRC_PPM" PCX:"$SEEDS/im-rgb.pcx"
"$magick" "$WORK/q16.ppm" -type Palette PCX:"$SEEDS/im-palette.pcx"
"$magick" "$SRC_PBM" PCX:"$SEEDS/im-mono.pcx"
"$magick" "$SRC_PGM" PCX:"$SEEDS/im-grey.pcx"
