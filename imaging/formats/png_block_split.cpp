// Where the PNG compressor's blocks end: at a look where what came since
// is cheaper in a block of its own than added to the block.
#include "imaging/formats/png_deflate.h"

#include "imaging/formats/png_block_bits.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace png {
namespace {

// Looks back at which the block may end: the last one, and a few further
// back. A picture whose statistics drift (sprites drawn one after another,
// a gradient's bands) changes too little within one look's items to pay
// for a block header, and enough over several.
constexpr size_t kBack[] = {1, 2, 4, 8};
// Bits a block must save to end a look further back than the last: the
// estimate is good to some thirty bits a block, and a tiny screenshot's
// stream of a kilobyte or two loses more to a needless header than its
// drift would save.
constexpr double kFartherMargin = 100;
// They are weighed at every this many looks: drift shows as well a few
// looks late, and on grain, where a look comes every few kilobytes, the
// estimates at every one cost a few per cent of the time.
constexpr size_t kFartherEvery = 4;

}  // namespace

void Deflater::SplitIfCheaper(const uint32_t* recentLit, const uint32_t* recentDist) {
    double bits = BlockBits(litCounts_, distCounts_), best = bits;
    size_t at = SIZE_MAX;
    uint32_t restLit[288], restDist[32], lit[288], dist[32];
    double restBits = 0;
    for (const size_t back : kBack) {
        if (back > markCount_ || (back > 1 && markCount_ % kFartherEvery != 0)) break;
        const BlockMark& mark = marks_[markCount_ - back];
        if (mark.items == 0 || mark.items >= itemCount_) continue;
        const uint32_t* l = recentLit;
        const uint32_t* d = recentDist;
        if (back > 1) {
            for (int i = 0; i < 288; ++i) lit[i] = litCounts_[i] - mark.lit[i];
            for (int i = 0; i < 32; ++i) dist[i] = distCounts_[i] - mark.dist[i];
            l = lit;
            d = dist;
        }
        const double rest = BlockBits(l, d);
        if (mark.bits + rest + (back > 1 ? kFartherMargin : 0) < best) {
            best = mark.bits + rest;
            at = markCount_ - back;
            restBits = rest;
            std::copy(l, l + 288, restLit);
            std::copy(d, d + 32, restDist);
        }
    }
    if (at != SIZE_MAX) {
        SplitAt(at, restLit, restDist);
        bits = restBits;
    }
    std::copy(std::begin(litCounts_), std::end(litCounts_), seenLit_);
    std::copy(std::begin(distCounts_), std::end(distCounts_), seenDist_);
    seenItems_ = itemCount_;
    seenBits_ = bits;
    // Looks come at least kCheckItems items apart, so that a block has
    // fewer than kMaxMarks; were it full, the oldest would give way.
    if (markCount_ == kMaxMarks) std::memmove(marks_, marks_ + 1, --markCount_ * sizeof *marks_);
    BlockMark& now = marks_[markCount_++];
    std::copy(std::begin(litCounts_), std::end(litCounts_), now.lit);
    std::copy(std::begin(distCounts_), std::end(distCounts_), now.dist);
    now.items = itemCount_;
    now.bits = bits;
}

void Deflater::SplitAt(size_t at, const uint32_t* restLit, const uint32_t* restDist) {
    const BlockMark mark = marks_[at];
    const size_t items = itemCount_, later = markCount_ - at - 1;
    std::copy(std::begin(mark.lit), std::end(mark.lit), litCounts_);
    std::copy(std::begin(mark.dist), std::end(mark.dist), distCounts_);
    itemCount_ = mark.items;
    FlushBlock(false);
    std::memmove(items_, items_ + mark.items, (items - mark.items) * sizeof *items_);
    itemCount_ = items - mark.items;
    std::copy(restLit, restLit + 288, litCounts_);
    std::copy(restDist, restDist + 32, distCounts_);
    // The looks after the mark are looks of the next block.
    for (size_t k = 0; k < later; ++k) {
        BlockMark& m = marks_[k];
        m = marks_[at + 1 + k];
        for (int i = 0; i < 288; ++i) m.lit[i] -= mark.lit[i];
        for (int i = 0; i < 32; ++i) m.dist[i] -= mark.dist[i];
        m.items -= mark.items;
        m.bits = BlockBits(m.lit, m.dist);
    }
    markCount_ = later;
}

}  // namespace png
