#!/usr/bin/env bash
# BMP files as a source writes them for a file transfer: the bit counts a
# source delivers, both header kinds, and one stored top row first.
set -euo pipefail
magick=convert-im6.q16
command -v "$magick" >/dev/null || magick=convert
. "$(dirname "$0")/bmp-depths.inc"
"$magick" "$SRC_PPM" -define bmp:subtype=ARGB8888 BMP:"$SEEDS/v5-32.bmp"
ppmtobmp -windows -bpp 24 "$SRC_PPM" > "$WORK/up.bmp" 2>/dev/null
{ head -c 22 "$WORK/up.bmp"; printf '%b' '\xf9\xff\xff\xff'; tail -c +27 "$WORK/up.bmp"; } > "$SEEDS/top-down.bmp"
true
