#pragma once
// The keys the PNG compressor's hash chains take: how many bytes of a
// position a chain is found by. The content of each block decides which
// (png_deflate_keys.cpp).
#include <cstddef>

namespace png {

// Key lengths of the hash chains: a photograph's residuals repeat in short
// stretches that a longer key would never find, while on a render nearly
// everything is matched and a six-byte key fills the chains with
// candidates that agree on too little, so that the long matches lie
// beyond the search depth.
constexpr size_t kShortKey = 6, kLongKey = 8;
// Screenshots and plots: flat areas, lines and glyphs in a few colours,
// where one pixel (three bytes) repeats what lies a pixel or a row away,
// and the few literals are dear (over six bits each, against two to six
// on a photograph's or render's residuals). There three-byte matches make
// the stream up to a tenth smaller; on a photograph or render they cost
// more than the cheap literals they replace. The chains take a four-byte
// key, and a three-byte match is looked for only at the latest position
// that agrees on three bytes (kNearBits), where the chains found nothing
// longer: chains of three-byte keys are so crowded that the few
// candidates a search can afford miss the long repeats of a scatter plot's
// markers.
constexpr size_t kTextKey = 4;

}  // namespace png
