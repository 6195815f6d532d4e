/*
 * Builds JPEG Huffman tables on the shared base, in both directions. Clear gives the reserved
 * symbol a count of one. BuildCodes then derives code sizes from the counts and limits them to 16
 * bits. It drops the reserved symbol's code from the longest length, keeps the per-length counts
 * in bits_ and assigns canonical codes. BuildDecodeTables turns a segment's BITS list into sizes,
 * consecutive codes and the per-length minCode/maxCode/valPtr ranges. GetBits reads bits_ back by
 * zero-based length.
 */
#include "imaging/formats/huffman_jpeg.h"

#include "imaging/model/caught_error.h"
#include "imaging/model/res_str.h"

#include <algorithm>
#include <numeric>
#include <stdexcept>

namespace {
// Code sizes before limiting are counted in this many length slots; a
// deeper tree is flattened first.
constexpr int kJpegSlots = 32;
constexpr int kReserved = 256;
}  // namespace

void TzalHuffmanJPEG::Clear() {
    // The base reset must come first, or it would wipe the reserved count set next.
    TzalHuffmanBase::Clear();
    // The reserved symbol takes the all-ones code away from real symbols.
    frequency_[kReserved] = 1;
}

TzalErrorCode TzalHuffmanJPEG::BuildCodes() {
    try {
        std::fill(codeSize_.begin(), codeSize_.end(), 0u);
        std::fill(code_.begin(), code_.end(), 0u);
        // 257 counts: the 256 byte symbols plus the reserved one, so the reserved symbol takes
        // part in sizing.
        const std::vector<uint64_t> counts(frequency_.begin(), frequency_.begin() + kReserved + 1);
        std::vector<int> sizes;
        UnlimitedSizes(counts, kReserved + 1, kJpegSlots, sizes);

        std::vector<int64_t> bits(kJpegSlots + 2, 0);
        int deepest = 0;
        for (int s = 0; s <= kReserved; ++s)
            if (sizes[s] > 0) {
                // Histogram of sizes: bits[3] is the number of symbols with 3-bit codes, in slots
                // 1..32 of a 34-slot vector.
                ++bits[sizes[s]];
                deepest = std::max(deepest, sizes[s]);
            }
        LimitLengths(bits, deepest, 16);
        // One code leaves the longest length in use, where the last canonical code sits. For
        // example, bits[2]=1, bits[3]=2 becomes bits[3]=1.
        for (int i = 16; i > 0; --i)
            if (bits[i] > 0) {
                --bits[i];
                break;
            }
        // More codes than symbols cannot be assigned, so the build stops before anything is
        // stored.
        if (std::accumulate(bits.begin() + 1, bits.begin() + 17, int64_t(0)) > symbolCount_) {
            error_ = EC_EXCEPTION;
            return error_;
        }
        bits_.fill(0);
        std::copy(bits.begin(), bits.begin() + 17, bits_.begin());

        // Only the first 256 sizes receive codes, from the reduced counts.
        AssignCanonical(sizes, kReserved, bits, 16);
        try {
            // Only range errors from the check become EC_COMPRESSERROR; anything else reaches the
            // outer catch.
            CheckCodes(counts, kReserved, 16);
        } catch (const std::range_error&) {
            error_ = EC_COMPRESSERROR;
        }
    } catch (...) {
        error_ = CaughtErrorCode(EC_EXCEPTION);
    }
    return error_;
}

TzalErrorCode TzalHuffmanJPEG::BuildDecodeTables(int count, const uint8_t* bits) {
    InitDecodeTables(count);
    int total = 0;
    for (int l = 0; l < 16; ++l) total += bits[l];
    // More codes than symbols would read past Value.
    if (total > symbolCount_ || total > count) {
        error_ = EC_HUFFMANCODECOUNT;
        return error_;
    }
    // Sizes and codes by position (Value keeps the segment's order).
    int k = 0;
    for (int l = 1; l <= 16; ++l)
        for (int n = 0; n < bits[l - 1]; ++n) codeSize_[k++] = uint32_t(l);
    codeSize_[k] = 0;
    uint32_t code = 0;
    k = 0;
    for (int l = 1; l <= 16; ++l) {
        if (bits[l - 1] == 0) {
            // An empty length gets a minimum above any code and a maximum of -1, so no code of
            // that length can match.
            minCode_[l - 1] = symbolCount_ + 1;
            maxCode_[l - 1] = -1;
        } else {
            valPtr_[l - 1] = k;
            minCode_[l - 1] = int32_t(code);
            for (int n = 0; n < bits[l - 1]; ++n) code_[k++] = code++;
            maxCode_[l - 1] = int32_t(code - 1);
            // Over-subscribed: the codes no longer fit in l bits.
            if (code > (1u << l)) {
                error_ = EC_DECOMPRESSION;
                return error_;
            }
        }
        code <<= 1;
    }
    bits_.fill(0);
    // Stored one-based, so bits_[l] counts codes of length l, as BuildCodes stores them.
    for (int l = 1; l <= 16; ++l) bits_[l] = bits[l - 1];
    return error_;
}

int TzalHuffmanJPEG::GetBits(int n) const { return (n >= 0 && n < 16) ? int(bits_[n + 1]) : 0; }
