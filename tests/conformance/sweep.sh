#!/bin/bash
# Conformance sweep: files made by the reference tools in every variant our
# readers cover must read here as the reference decoders read them, and
# every file our writers make must read right in the reference decoders.
#
#   sweep.sh IMGCONV [SCRATCH]
#
# IMGCONV is the tests' imgconv program. Pictures are compared as binary
# PPMs of maxval 255: pixel for pixel, except JPEG, which is compared with
# djpeg -dct float -nosmooth within grey max 1, colour max 4, mean < 1 and
# PSNR >= 55 dB. Files the readers refuse by design (16-bit PNG, LZW TIFF)
# must be refused with an error, never read as something else.
set -u
IMGCONV=$(realpath "${1:?usage: sweep.sh IMGCONV [SCRATCH]}")
if [ $# -ge 2 ]; then
  WORK=$2
  mkdir -p "$WORK"
else
  WORK=$(mktemp -d)
  trap 'rm -rf "$WORK"' EXIT
fi
IM=convert-im6.q16
for tool in $IM ppmtobmp bmptopnm pnmtotiff tiffcp tifftopnm pnmtopng pngtopam cjpeg djpeg pamtotga tgatoppm \
            pnmtosgi sgitopnm ppmtopcx pcxtoppm pamdepth ppmtoppm pnmtoplainpnm pnmquant pgmtopbm ppmtopgm pamtopnm; do
  if ! command -v "$tool" > /dev/null; then
    echo "sweep: $tool missing" >&2
    exit 77
  fi
done
cd "$WORK" || exit 1

failures=0
checks=0
fail() {
  echo "FAIL $*"
  failures=$((failures + 1))
}

# A reference decoder's output as a binary PPM of maxval 255.
normalise() { ppmtoppm | pamdepth 255; }

# same A B MAX [MEAN PSNR]: compares two such PPMs and prints the figures.
# Exact comparisons are a byte comparison (both sides write the same
# header), so that the sanitised imgconv starts only where numbers count.
same() {
  local a=$1 b=$2 max=$3
  shift 3
  if [ "$max" = 0 ] && [ $# -eq 0 ] && cmp -s "$a" "$b"; then
    echo "identical"
    return 0
  fi
  $IMGCONV cmp "$a" "$b" "$max" "$@" 2>&1
}

# check_read NAME FILE "DECODER" [MAX MEAN PSNR AFTER]: our reading of FILE
# against the reference decoder's (AFTER follows the file name on the
# decoder's command line).
check_read() {
  local name=$1 file=$2 decoder=$3 max=${4:-0} mean=${5:-} psnr=${6:-} after=${7:-}
  checks=$((checks + 1))
  if [ ! -s "$file" ]; then fail "$name: the reference tool made no file"; return; fi
  if ! $IMGCONV read "$file" "ours-$name.ppm" 2> "err-$name"; then
    fail "$name: not read: $(cat "err-$name")"
    return
  fi
  if ! eval "$decoder \"$file\" $after" 2> /dev/null | normalise > "ref-$name.ppm"; then
    fail "$name: the reference decoder failed"
    return
  fi
  local out
  if out=$(same "ours-$name.ppm" "ref-$name.ppm" "$max" $mean $psnr); then
    echo "ok   read  $name ($out)"
  else
    fail "$name: $out"
  fi
}

# check_refused NAME FILE: a variant the readers do not cover gives an error.
check_refused() {
  local name=$1 file=$2
  checks=$((checks + 1))
  if $IMGCONV read "$file" "ours-$name.ppm" 2> /dev/null; then
    fail "$name: read although the variant is not supported"
  else
    echo "ok   refused $name"
  fi
}

# check_write NAME SOURCE EXT OPTION "DECODER" [MAX MEAN PSNR AFTER]: SOURCE read
# here and written by our writer; the reference decoder's picture of our
# file against our picture of SOURCE.
check_write() {
  local name=$1 src=$2 ext=$3 option=$4 decoder=$5 max=${6:-0} mean=${7:-} psnr=${8:-} after=${9:-}
  checks=$((checks + 1))
  if ! $IMGCONV write "$src" "w-$name.$ext" "$option" 2> "err-$name"; then
    fail "$name: not written: $(cat "err-$name")"
    return
  fi
  # Our picture of each source is made once.
  local srcppm="src-${src//./-}.ppm"
  [ -s "$srcppm" ] || $IMGCONV read "$src" "$srcppm" 2> /dev/null
  if ! eval "$decoder \"w-$name.$ext\" $after" 2> "err-$name" | normalise > "ref-$name.ppm" || [ ! -s "ref-$name.ppm" ]; then
    fail "$name: the reference decoder refused our file: $(cat "err-$name")"
    return
  fi
  local out
  if out=$(same "ref-$name.ppm" "$srcppm" "$max" $mean $psnr); then
    echo "ok   write $name ($out)"
  else
    fail "$name: $out"
  fi
}

# ---- source pictures -------------------------------------------------------
$IM -seed 7 -size 61x37 plasma:fractal -depth 8 ppm:rgb.ppm
ppmtopgm rgb.ppm > grey.pgm
pgmtopbm -threshold grey.pgm > mono.pbm
pnmquant -quiet 256 rgb.ppm > q256.ppm 2> /dev/null
pnmquant -quiet 16 rgb.ppm > q16.ppm 2> /dev/null
pamdepth 15 grey.pgm > grey15.pgm
# 16-bit samples that are not 8-bit ones widened (writers would narrow those).
$IM -seed 7 -size 61x37 plasma:fractal -depth 16 ppm:rgb16.ppm
ppmtopgm rgb16.ppm > grey16.pgm
pamdepth 3 grey.pgm > grey3.pgm
# An alpha mask of only fully opaque and fully clear pixels (blending over
# black is then exact in every decoder).
pgmtopbm -threshold grey.pgm | ppmtoppm | ppmtopgm > mask.pgm

# ---- reading: BMP ------------------------------------------------------------
ppmtobmp -bpp 24 rgb.ppm > bmp24.bmp 2> /dev/null
ppmtobmp -bpp 8 q256.ppm > bmp8.bmp 2> /dev/null
ppmtobmp -bpp 4 q16.ppm > bmp4.bmp 2> /dev/null
ppmtobmp -bpp 1 mono.pbm > bmp1.bmp 2> /dev/null
ppmtobmp -os2 -bpp 8 q256.ppm > bmpos2.bmp 2> /dev/null
$IM rgb.ppm -alpha set -channel A -evaluate set 100% +channel BMP:bmp32.bmp
$IM q256.ppm -type Palette -compress RLE BMP3:bmprle8.bmp
$IM q16.ppm -type Palette -colors 16 -compress RLE BMP3:bmprle4.bmp
for f in bmp24 bmp8 bmp4 bmp1 bmpos2 bmp32; do check_read $f $f.bmp bmptopnm; done
# bmptopnm refuses these: ImageMagick ends each row of an odd width with a
# run past the row's end, which ours clips.
for f in bmprle8 bmprle4; do check_read $f $f.bmp "$IM -quiet" "" "" "" ppm:-; done

# ---- reading: TIFF -----------------------------------------------------------
pnmtotiff -none rgb.ppm > tiff-rgb.tif 2> /dev/null
pnmtotiff -packbits rgb.ppm > tiff-rgb-pb.tif 2> /dev/null
pnmtotiff -none grey.pgm > tiff-grey.tif 2> /dev/null
pnmtotiff -packbits q256.ppm > tiff-pal-pb.tif 2> /dev/null
pnmtotiff -none mono.pbm > tiff-mono.tif 2> /dev/null
pnmtotiff -g3 mono.pbm > tiff-g3.tif 2> /dev/null
pnmtotiff -g3 -2d mono.pbm > tiff-g3-2d.tif 2> /dev/null
pnmtotiff -g3 -fill mono.pbm > tiff-g3-fill.tif 2> /dev/null
pnmtotiff -g4 mono.pbm > tiff-g4.tif 2> /dev/null
pnmtotiff -msb2lsb -g4 mono.pbm > tiff-g4-lsb.tif 2> /dev/null
tiffcp -c none tiff-mono.tif tiff-cp-none.tif
tiffcp -c packbits tiff-grey.tif tiff-cp-pb.tif
tiffcp -c g3:2d tiff-mono.tif tiff-cp-g3.tif
tiffcp -c g4 -r 7 tiff-mono.tif tiff-cp-g4-strips.tif
tiffcp -c none -p separate tiff-rgb.tif tiff-cp-planar.tif
$IM rgb.ppm -compress None -endian MSB TIFF:tiff-im-mm.tif
for f in tiff-rgb tiff-rgb-pb tiff-grey tiff-pal-pb tiff-mono tiff-g3 tiff-g3-2d tiff-g3-fill tiff-g4 tiff-g4-lsb \
         tiff-cp-none tiff-cp-pb tiff-cp-g3 tiff-cp-g4-strips tiff-cp-planar tiff-im-mm; do
  check_read $f $f.tif tifftopnm
done
pnmtotiff -lzw rgb.ppm > tiff-lzw.tif 2> /dev/null
check_refused tiff-lzw tiff-lzw.tif

# ---- reading: PNG -----------------------------------------------------------
pnmtopng mono.pbm > png-grey1.png 2> /dev/null
pnmtopng grey3.pgm > png-grey2.png 2> /dev/null
pnmtopng grey15.pgm > png-grey4.png 2> /dev/null
pnmtopng grey.pgm > png-grey8.png 2> /dev/null
pnmtopng -force rgb.ppm > png-rgb.png 2> /dev/null
pnmtopng q256.ppm > png-pal8.png 2> /dev/null
pnmtopng q16.ppm > png-pal4.png 2> /dev/null
pnmtopng -alpha=mask.pgm -force grey.pgm > png-grey-alpha.png 2> /dev/null
pnmtopng -alpha=mask.pgm -force rgb.ppm > png-rgb-alpha.png 2> /dev/null
pnmtopng -interlace mono.pbm > png-i-grey1.png 2> /dev/null
pnmtopng -interlace grey15.pgm > png-i-grey4.png 2> /dev/null
pnmtopng -interlace -force rgb.ppm > png-i-rgb.png 2> /dev/null
pnmtopng -interlace q256.ppm > png-i-pal8.png 2> /dev/null
pnmtopng -interlace -alpha=mask.pgm -force rgb.ppm > png-i-rgb-alpha.png 2> /dev/null
for f in png-grey1 png-grey2 png-grey4 png-grey8 png-rgb png-pal8 png-pal4 png-i-grey1 png-i-grey4 png-i-rgb png-i-pal8; do
  check_read $f $f.png pngtopam
done
for f in png-grey-alpha png-rgb-alpha png-i-rgb-alpha; do
  check_read $f $f.png "pngtopam -mix -background=black"
done
pnmtopng rgb16.ppm > png-rgb16.png 2> /dev/null
pnmtopng grey16.pgm > png-grey16.png 2> /dev/null
check_refused png-rgb16 png-rgb16.png
check_refused png-grey16 png-grey16.png

# ---- reading: JPEG -----------------------------------------------------------
DJ="djpeg -dct float -nosmooth -pnm"
cjpeg -quality 90 rgb.ppm > jpg-base.jpg
cjpeg -quality 90 -progressive rgb.ppm > jpg-prog.jpg
cjpeg -quality 90 -optimize rgb.ppm > jpg-opt.jpg
cjpeg -quality 90 -sample 1x1 rgb.ppm > jpg-444.jpg
cjpeg -quality 90 -sample 2x1 rgb.ppm > jpg-422.jpg
cjpeg -quality 90 -sample 1x2 rgb.ppm > jpg-440.jpg
cjpeg -quality 90 -sample 2x2 -restart 1 rgb.ppm > jpg-restart.jpg
cjpeg -quality 90 -progressive -sample 1x1 rgb.ppm > jpg-prog-444.jpg
cjpeg -quality 90 -grayscale rgb.ppm > jpg-grey.jpg
cjpeg -quality 90 -grayscale -progressive rgb.ppm > jpg-grey-prog.jpg
cjpeg -quality 90 grey.pgm > jpg-grey-pgm.jpg
for f in jpg-base jpg-prog jpg-opt jpg-444 jpg-422 jpg-440 jpg-restart jpg-prog-444; do
  check_read $f $f.jpg "$DJ" 4 1 55
done
for f in jpg-grey jpg-grey-prog jpg-grey-pgm; do check_read $f $f.jpg "$DJ" 1; done

# ---- reading: Targa -----------------------------------------------------------
pamtotga -rgb rgb.ppm > tga-rgb-rle.tga 2> /dev/null
pamtotga -rgb -norle rgb.ppm > tga-rgb.tga 2> /dev/null
pamtotga -cmap q256.ppm > tga-cmap-rle.tga 2> /dev/null
pamtotga -cmap -norle q256.ppm > tga-cmap.tga 2> /dev/null
pamtotga -mono grey.pgm > tga-mono-rle.tga 2> /dev/null
pamtotga -mono -norle grey.pgm > tga-mono.tga 2> /dev/null
for f in tga-rgb-rle tga-rgb tga-cmap-rle tga-cmap tga-mono-rle tga-mono; do check_read $f $f.tga tgatoppm; done

# ---- reading: PBM, PGM, PPM ----------------------------------------------------
pnmtoplainpnm mono.pbm > pnm-p1.pbm
pnmtoplainpnm grey15.pgm > pnm-p2-15.pgm
pnmtoplainpnm grey16.pgm > pnm-p2-65535.pgm
pnmtoplainpnm rgb16.ppm > pnm-p3-65535.ppm
pamdepth 15 rgb.ppm | pnmtoplainpnm > pnm-p3-15.ppm
cp mono.pbm pnm-p4.pbm
cp grey15.pgm pnm-p5-15.pgm
cp grey16.pgm pnm-p5-65535.pgm
pamdepth 15 rgb.ppm > pnm-p6-15.ppm
cp rgb16.ppm pnm-p6-65535.ppm
cp rgb.ppm pnm-p6.ppm
for f in pnm-p1.pbm pnm-p2-15.pgm pnm-p2-65535.pgm pnm-p3-65535.ppm pnm-p3-15.ppm pnm-p4.pbm pnm-p5-15.pgm \
         pnm-p5-65535.pgm pnm-p6-15.ppm pnm-p6-65535.ppm pnm-p6.ppm; do
  check_read "${f%.*}" "$f" cat
done

# ---- reading: SGI ------------------------------------------------------------
pnmtosgi rgb.ppm > sgi-rgb-rle.sgi 2> /dev/null
pnmtosgi -verbatim rgb.ppm > sgi-rgb.sgi 2> /dev/null
pnmtosgi grey.pgm > sgi-grey-rle.sgi 2> /dev/null
pnmtosgi -verbatim grey.pgm > sgi-grey.sgi 2> /dev/null
for f in sgi-rgb-rle sgi-rgb sgi-grey-rle sgi-grey; do check_read $f $f.sgi sgitopnm; done

# ---- reading: PCX ------------------------------------------------------------
ppmtopcx rgb.ppm > pcx-24.pcx 2> /dev/null
ppmtopcx -8bit q256.ppm > pcx-8.pcx 2> /dev/null
ppmtopcx q16.ppm > pcx-planes4.pcx 2> /dev/null
ppmtopcx -packed q16.ppm > pcx-packed4.pcx 2> /dev/null
ppmtopcx mono.pbm > pcx-mono.pcx 2> /dev/null
ppmtopcx -24bit q256.ppm > pcx-24-from-pal.pcx 2> /dev/null
for f in pcx-24 pcx-8 pcx-planes4 pcx-packed4 pcx-mono pcx-24-from-pal; do check_read $f $f.pcx pcxtoppm; done

# ---- writing: every variant of our writers, read by the reference tools ---------
for o in none; do
  check_write bmpw24 rgb.ppm bmp $o bmptopnm
  check_write bmpw8 bmp8.bmp bmp $o bmptopnm
  check_write bmpw4 bmp4.bmp bmp $o bmptopnm
  check_write bmpw1 mono.pbm bmp $o bmptopnm
done
check_write bmpw-rle8 bmp8.bmp bmp rle8 "$IM -quiet" 0 "" "" ppm:-
check_write bmpw-rle8-netpbm bmp8.bmp bmp rle8 bmptopnm
check_write bmpw-rle4-netpbm bmp4.bmp bmp rle4 bmptopnm
# ImageMagick maps 4-bit colours slightly differently from bmptopnm even
# in plain files: our run-length file must decode there exactly as our
# plain file does.
$IMGCONV write bmp4.bmp w-bmpw-rle4.bmp rle4 2> /dev/null
checks=$((checks + 1))
$IM -quiet w-bmpw-rle4.bmp ppm:- 2> /dev/null | normalise > im-rle4.ppm
$IM -quiet w-bmpw4.bmp ppm:- 2> /dev/null | normalise > im-plain4.ppm
if [ -s im-rle4.ppm ] && out=$(same im-rle4.ppm im-plain4.ppm 0); then
  echo "ok   write bmpw-rle4 ($out)"
else
  fail "bmpw-rle4: ImageMagick reads our RLE4 file unlike our plain one: ${out:-no picture}"
fi
for o in none packbits; do
  check_write tiffw-rgb-$o rgb.ppm tif $o tifftopnm
  check_write tiffw-pal-$o bmp8.bmp tif $o tifftopnm
  check_write tiffw-grey-$o grey.pgm tif $o tifftopnm
  check_write tiffw-mono-$o mono.pbm tif $o tifftopnm
done
for o in mh g3 g3-2d g4; do check_write tiffw-$o mono.pbm tif $o tifftopnm; done
check_write pngw-rgb rgb.ppm png none pngtopam
check_write pngw-rgb-i rgb.ppm png interlaced pngtopam
check_write pngw-pal bmp8.bmp png none pngtopam
check_write pngw-pal4-i bmp4.bmp png interlaced pngtopam
check_write pngw-grey grey.pgm png none pngtopam
check_write pngw-mono mono.pbm png interlaced pngtopam
# Our JPEG files against our source within the quality's error, and the
# reference decoder's picture of them against ours within the decoding
# limits.
for o in none progressive 422; do
  # (cjpeg at quality 95 comes to about 30 dB on this noisy picture)
  check_write jpgw-$o rgb.ppm jpg $o "$DJ" 64 10 26
  checks=$((checks + 1))
  if $IMGCONV read "w-jpgw-$o.jpg" "ours-jpgw-$o.ppm" && $DJ "w-jpgw-$o.jpg" | normalise > "dj-jpgw-$o.ppm" &&
     out=$($IMGCONV cmp "ours-jpgw-$o.ppm" "dj-jpgw-$o.ppm" 4 1 55); then
    echo "ok   decode jpgw-$o ($out)"
  else
    fail "jpgw-$o: our decoding of our file against djpeg: ${out:-}"
  fi
done
check_write jpgw-grey grey.pgm jpg none "$DJ" 16 3 36
check_write jpgw-grey-prog grey.pgm jpg progressive "$DJ" 16 3 36
for o in none rle; do
  check_write tgaw-rgb-$o rgb.ppm tga $o tgatoppm
  check_write tgaw-pal-$o bmp8.bmp tga $o tgatoppm
  check_write tgaw-grey-$o grey.pgm tga $o tgatoppm
  check_write sgiw-rgb-$o rgb.ppm sgi $o sgitopnm
  check_write sgiw-grey-$o grey.pgm sgi $o sgitopnm
done
check_write tgaw-32 bmp32.bmp tga none tgatoppm
for o in ascii binary; do
  check_write pnmw-pbm-$o mono.pbm pbm $o cat
  check_write pnmw-pgm-$o grey.pgm pgm $o cat
  check_write pnmw-ppm-$o rgb.ppm ppm $o cat
done
check_write pcxw-24 rgb.ppm pcx none pcxtoppm
check_write pcxw-8 bmp8.bmp pcx none pcxtoppm
check_write pcxw-grey grey.pgm pcx none pcxtoppm
check_write pcxw-4 bmp4.bmp pcx none pcxtoppm
check_write pcxw-1 mono.pbm pcx none pcxtoppm

# ---- the differential check over every file above ------------------------------
# The reference tools' files and our writers' files, each read here and by
# the reference decoder of its format; the sweep's own PPMs are left out.
diff_files=()
for f in *; do
  case $f in ours-* | ref-* | src-* | dj-* | im-*.ppm | err-*) ;; *) diff_files+=("$f") ;; esac
done
checks=$((checks + 1))
if ! $IMGCONV diff "${diff_files[@]}"; then
  fail "differential: unexplained differences above"
fi

echo "sweep: $checks checks, $failures failures"
[ "$failures" -eq 0 ]
