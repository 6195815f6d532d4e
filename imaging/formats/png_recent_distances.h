#pragma once
// The last few distances the compressor's matches took, latest first. On
// filtered rows the same few distances come back again and again (the
// row above, two rows up, the pixel before), and a copy at one of them
// is often as long as or longer than what the hash chains offer: the
// chains link only part of each long match, so that the copy a row
// above, which lies inside an earlier match, is seldom among their
// candidates. Of two copies as long the nearer is taken, whose distance
// code costs fewer extra bits.
#include "imaging/formats/png_match_length.h"

#include <cstddef>
#include <cstdint>

namespace png {

class RecentDistances {
public:
    // Four: the pixel before and rows one to three back; with two, a grey
    // strip drawn from the row number compresses a tenth larger.
    static constexpr int kKept = 4;
    // A small input's run key tries them where literals are rarer than
    // one byte in this many (screenshots, ramps, strips: rows that repeat
    // rows a fixed distance back); on a photograph's smooth stretches the
    // copies seldom lie at the same distances again, and the tries cost
    // more time than the few bytes they save.
    static constexpr size_t kLiteralShare = 256;
    // A match of the greatest length at most this far back is taken as it
    // is: its distance costs six extra bits at most, and looking for a
    // nearer one (which long runs of copies would do at every match) costs
    // more time than it saves bits.
    static constexpr size_t kNear = 256;

    // Moves `distance` to the front, the others keeping their order.
    void Note(uint32_t distance) {
        int k = 0;
        while (k < kKept - 1 && distances_[k] != distance) ++k;
        for (; k > 0; --k) distances_[k] = distances_[k - 1];
        distances_[0] = distance;
    }

    // The longest copy at a kept distance no farther than `reach`, if it
    // is longer than `best` or as long and nearer than `distance`: both
    // are then replaced; with `nearerOnly`, only by a nearer one. `scan`
    // is the input, which goes on for `best` bytes at least; `length(d)`
    // says how far it agrees with what lies d bytes back. A distance whose
    // first four bytes or four before `best` differ is passed over
    // unmeasured: a measure that runs on for a varying number of steps
    // costs a mispredicted branch or two.
    template <class Length>
    void Improve(const uint8_t* scan, size_t reach, int& best, size_t& distance, Length length,
                 bool nearerOnly = false) const {
        const size_t at = best > 4 ? size_t(best - 4) : 0;
        const uint32_t head = Load32(scan), tail = Load32(scan + at);
        for (const uint32_t d : distances_) {
            if (d == 0 || d > reach || d == distance || (nearerOnly && d > distance)) continue;
            if ((Load32(scan - d) ^ head) | (Load32(scan - d + at) ^ tail)) continue;
            const int len = length(size_t(d));
            if (len > best || (len == best && d < distance)) {
                best = len;
                distance = d;
            }
        }
    }

private:
    uint32_t distances_[kKept] = {};
};

}  // namespace png
