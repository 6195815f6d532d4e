#pragma once
// What a short match costs against the literals it stands for, in the
// bits what came lately gives each symbol. A three- to five-byte match
// pays on a screenshot, whose few literals are dear; on sprites, plots
// and heat maps over a fourth byte, whose literals are cheap and whose
// short repeats lie far, its length and distance codes and the distance's
// extra bits cost more than the literals would.
#include "imaging/formats/png_block_bits.h"
#include "imaging/formats/png_deflate_tables.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace png {

class MatchCost {
public:
    // Items the counts must hold before their costs stand for anything;
    // till then the costs before are kept (none at first: every match is
    // taken).
    static constexpr uint32_t kCounted = 1024;
    // Matches this long and more are always taken: their codes never cost
    // near what their literals do.
    static constexpr int kAlwaysPays = 6;
    // A length or distance code is priced at this many bits at most: one
    // that what came lately seldom took grows cheap as soon as a stretch
    // takes it often (the short repeats along a slanted line, a new
    // distance), so that its price by its rarity alone would refuse
    // the very matches that make it common.
    static constexpr float kCodeCap = 4.5f;

    // Takes the costs from counts of literals and lengths (288) and of
    // distances (32), if there are enough of them.
    void Update(const uint32_t* lit, const uint32_t* dist) {
        uint32_t items = 0, matches = 0;
        for (int i = 0; i < 286; ++i) items += lit[i];
        for (int i = 0; i < 30; ++i) matches += dist[i];
        if (items < kCounted || matches == 0) return;
        float litBits[288], distBits[32];
        SymbolBits(lit, 288, litBits);
        SymbolBits(dist, 32, distBits);
        std::copy(litBits, litBits + 256, literal_);
        for (int i = 0; i < kAlwaysPays - kMinMatch; ++i) length_[i] = std::min(kCodeCap, litBits[257 + i]);
        for (int i = 0; i < 30; ++i) distance_[i] = std::min(kCodeCap, distBits[i]) + float(kDistExtra[i]);
        known_ = true;
    }

    // Whether a match of `length` bytes at `distance` costs fewer bits than
    // the literals at `bytes`.
    bool Pays(const uint8_t* bytes, int length, size_t distance) const {
        if (!known_ || length >= kAlwaysPays) return true;
        float literals = 0;
        for (int i = 0; i < length; ++i) literals += literal_[bytes[i]];
        return length_[length - kMinMatch] + distance_[Symbols().Distance(int(distance))] < literals;
    }

private:
    bool known_ = false;
    float literal_[256] = {};
    float length_[kAlwaysPays - kMinMatch] = {};
    float distance_[30] = {};
};

}  // namespace png
