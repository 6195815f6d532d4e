# BMP seeds: every header kind, depth and compression we read.
set -eu
magick=convert-im6.q16
command -v "$magick" >/dev/null || magick=convert
. "$(dirname "$0")/bmp-depths.inc"
"$magick" "$SRC_PPM" -type Palette -compress RLE BMP3:"$SEEDS/rle8.bmp"
"$magick" "$SRC_PPM" BMP:"$SEEDS/v5.bmp"
"$magick" "$SRC_PPM" -define bmp:subtype=RGB565 BMP:"$SEEDS/rgb565.bmp"
"$magick" "$SRC_PPM" -define bmp:subtype=ARGB8888 BMP:"$SEEDS/argb.bmp"
"$magick" "$SRC_PPM" -flip -define bmp:format=bmp3 BMP3:"$SEEDS/bottom-up.bmp"
true
