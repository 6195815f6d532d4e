# BMP seeds: every header kind, depth and compression we read.
set -eu
magick=convert-im6.q16
command -v "$magick" >/dev/null || magick=convert
for bpp in 1 4 8 24; do
  src=$SRC_PPM
  [ "$bpp" = 1 ] && src=$SRC_PBM
  [ "$bpp" = 4 ] && { pnmquant 16 "$SRC_PPM" > "$WORK/q16.ppm" 2>/dev/null; src=$WORK/q16.ppm; }
  ppmtobmp -windows -bpp "$bpp" "$src" > "$SEEDS/win-$bpp.bmp" 2>/dev/null
  ppmtobmp -os2 -bpp "$bpp" "$src" > "$SEEDS/os2-$bpp.bmp" 2>/dev/null
done
"$magick" "$SRC_PPM" -type Palette -compress RLE BMP3:"$SEEDS/rle8.bmp"
"$magick" "$SRC_PPM" BMP:"$SEEDS/v5.bmp"
"$magick" "$SRC_PPM" -define bmp:subtype=RGB565 BMP:"$SEEDS/rgb565.bmp"
"$magick" "$SRC_PPM" -define bmp:subtype=ARGB8888 BMP:"$SEEDS/argb.bmp"
"$magick" "$SRC_PPM" -flip -define bmp:format=bmp3 BMP3:"$SEEDS/bottom-up.bmp"
true
