#!/usr/bin/env bash
# Memory transfers as fuzz_memory_transfer reads them (see the target's
# source for the layout): image information, strip buffer size, choices,
# palette, then strips of rows. Pictures of 19 x 7 at each pixel type.
set -euo pipefail
le16() { printf '\\x%02x\\x%02x' $(($1 & 255)) $((($1 >> 8) & 255)); }
le32() { printf '%s%s' "$(le16 $(($1 & 65535)))" "$(le16 $((($1 >> 16) & 65535)))"; }
# info WIDTH HEIGHT SAMPLES BITS_PER_SAMPLE BITS_PER_PIXEL PIXEL_TYPE: TW_IMAGEINFO at 300 dpi
info() {
  local s
  s="$(le16 300)$(le16 0)$(le16 300)$(le16 0)$(le32 "$1")$(le32 "$2")$(le16 "$3")"
  for i in 0 1 2 3 4 5 6 7; do
    if [ "$i" -lt "$3" ]; then s+="$(le16 "$4")"; else s+="$(le16 0)"; fi
  done
  printf '%s' "$s$(le16 "$5")$(le16 0)$(le16 "$6")$(le16 0)"
}
# strip RESULT BYTES_PER_ROW COLUMNS ROWS: a strip header whose rows follow
strip() { printf '\\x%02x%s%s%s%s%s%s%s' "$1" "$(le16 0)" "$(le32 "$2")" "$(le32 "$3")" "$(le32 "$4")" \
  "$(le32 0)" "$(le32 0)" "$(le32 $(($2 * $4)))"; }
# Pixel bytes from the source picture.
pixels() { tail -c +20 "$SRC_PPM" | head -c "$1"; }
# seed NAME WIDTH BITS_PER_PIXEL PIXEL_TYPE SAMPLES CHOICES PALETTE_COUNT
seed() {
  local name=$1 w=$2 bpp=$3 type=$4 samples=$5 choices=$6 colours=$7
  local row=$(((w * bpp + 7) / 8))
  {
    printf '%b' "$(info "$w" 7 "$samples" $((bpp / samples)) "$bpp" "$type")$(le16 $((row * 3 - 1)))"
    printf '%b' "$(printf '\\x%02x' "$choices")$(le16 "$colours")$(le16 0)"
    for ((i = 0; i < colours; i++)); do printf '%b' "$(printf '\\x%02x\\x%02x\\x%02x\\x%02x' $i $((i * 7 & 255)) $((255 - i)) $((i * 3 & 255)))"; done
    printf '%b' "$(strip 0 "$row" "$w" 3)"; pixels $((row * 3))
    printf '%b' "$(strip 0 "$row" "$w" 3)"; pixels $((row * 3))
    printf '%b' "$(strip 1 "$row" "$w" 1)"; pixels "$row"
  } > "$SEEDS/$name"
}
seed bw 19 1 0 1 0 0
seed grey4 19 4 1 1 4 0
seed grey8 19 8 1 1 2 0
seed palette8 19 8 3 1 0 16
seed rgb24 19 24 2 3 1 0
seed rgb24-raw 19 24 2 3 3 0
