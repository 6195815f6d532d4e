// The block writing of the PNG compressor: Huffman codes from a block's
// counts, the dynamic block header and the coded items.
#include "imaging/formats/png_deflate.h"

#include "imaging/formats/png_deflate_tables.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <utility>

namespace png {

void Deflater::FlushBlock(bool final) {
    ++litCounts_[256];
    lit_.Build(litCounts_, 288, 15);
    dist_.Build(distCounts_, 30, 15);  // a block without matches has no distance codes
    // The header, then every item at most 48 bits, the end code and the
    // bytes the bit buffer may store ahead.
    Reserve(1024 + 6 * itemCount_ + 16);
    WriteBlockHeader(final);
    WriteBlockData();
    std::fill(std::begin(litCounts_), std::end(litCounts_), 0u);
    std::fill(std::begin(distCounts_), std::end(distCounts_), 0u);
    std::fill(std::begin(seenLit_), std::end(seenLit_), 0u);
    std::fill(std::begin(seenDist_), std::end(seenDist_), 0u);
    itemCount_ = seenItems_ = markCount_ = 0;
    seenBits_ = 0;
    if (size_t(outPtr_ - outBegin_) >= (1 << 16)) FlushBytes(false);
}

void Deflater::WriteBlockHeader(bool final) {
    int hlit = 286;
    while (hlit > 257 && lit_.CodeSize(hlit - 1) == 0) --hlit;
    int hdist = 30;
    while (hdist > 1 && dist_.CodeSize(hdist - 1) == 0) --hdist;

    // Both size lists run-length coded on their own: runs of zeros become
    // 17 or 18; a size repeated at least three more times is sent once and
    // then as 16 (with thousands of blocks in a large image, the headers
    // add up).
    // Symbol and extra bits value; at most one per size.
    std::pair<uint8_t, uint8_t> symbols[286 + 30];
    int count = 0;
    auto push = [&](uint8_t symbol, uint8_t extra) { symbols[count++] = {symbol, extra}; };
    auto encode = [&](const DeflateCode& t, int n) {
        for (int i = 0; i < n;) {
            const uint32_t size = t.CodeSize(i);
            if (size != 0) {
                push(uint8_t(size), 0);
                int run = 0;
                while (i + 1 + run < n && t.CodeSize(i + 1 + run) == size) ++run;
                i += 1;
                while (run >= 3) {
                    const int take = std::min(run, 6);
                    push(16, uint8_t(take - 3));
                    run -= take;
                    i += take;
                }
                continue;
            }
            int run = 1;
            while (i + run < n && run < 138 && t.CodeSize(i + run) == 0) ++run;
            if (run < 3)
                for (int k = 0; k < run; ++k) push(0, 0);
            else if (run <= 10)
                push(17, uint8_t(run - 3));
            else
                push(18, uint8_t(run - 11));
            i += run;
        }
    };
    encode(lit_, hlit);
    encode(dist_, hdist);
    uint32_t lensCounts[19] = {};
    for (int k = 0; k < count; ++k) ++lensCounts[symbols[k].first];
    lens_.Build(lensCounts, 19, 7);
    int hclen = 19;
    while (hclen > 4 && lens_.CodeSize(kLengthOrder[hclen - 1]) == 0) --hclen;

    PutBits(final ? 1 : 0, 1);
    PutBits(2, 2);
    PutBits(uint32_t(hlit - 257), 5);
    PutBits(uint32_t(hdist - 1), 5);
    PutBits(uint32_t(hclen - 4), 4);
    for (int i = 0; i < hclen; ++i) PutBits(lens_.CodeSize(kLengthOrder[i]), 3);
    for (int k = 0; k < count; ++k) {
        const auto& s = symbols[k];
        PutBits(lens_.Code(s.first), int(lens_.CodeSize(s.first)));
        if (s.first == 16) PutBits(s.second, 2);
        if (s.first == 17) PutBits(s.second, 3);
        if (s.first == 18) PutBits(s.second, 7);
    }
}

void Deflater::WriteBlockData() {
    const SymbolTables& tables = Symbols();
    // Each length's code with its extra bits above it, and each distance
    // symbol's code; one write per literal, two per match.
    uint32_t lengthBits[kMaxMatch + 1];
    uint8_t lengthSize[kMaxMatch + 1];
    for (int length = kMinMatch; length <= kMaxMatch; ++length) {
        const int ls = tables.length[length];
        const int size = int(lit_.CodeSize(257 + ls));
        lengthBits[length] = lit_.Code(257 + ls) | uint32_t(length - kLengthBase[ls]) << size;
        lengthSize[length] = uint8_t(size + kLengthExtra[ls]);
    }
    // A literal's code (15 bits at most) with its size above it.
    uint32_t litCodes[256];
    for (int i = 0; i < 256; ++i) litCodes[i] = lit_.Code(i) | lit_.CodeSize(i) << 16;
    uint32_t distBits[30];
    uint8_t distSize[30];
    for (int i = 0; i < 30; ++i) {
        distBits[i] = dist_.Code(i);
        distSize[i] = uint8_t(dist_.CodeSize(i));
    }
    // The bit buffer in registers: each item's bits are added, then the
    // whole bytes stored at once, so that at most 7 bits are left over
    // for the next item's 48 at most (PutBits may have left up to 31).
    // Literals come up to three to a store where they follow each other:
    // 7 + 3 x 15 bits fit, and on grain most items are literals.
    uint64_t bits = bitbuf_;
    int count = bitcnt_;
    uint8_t* out = outPtr_;
    std::memcpy(out, &bits, 8);
    out += count >> 3;
    bits >>= count & ~7;
    count &= 7;
    const auto addLiteral = [&](uint32_t item) {
        const uint32_t code = litCodes[item];
        bits |= uint64_t(code & 0xFFFF) << count;
        count += int(code >> 16);
    };
    const size_t n = itemCount_;
    for (size_t i = 0; i < n;) {
        const uint32_t item = items_[i];
        if (item < 256) {
            addLiteral(item);
            ++i;
            if (i < n && items_[i] < 256) {
                addLiteral(items_[i++]);
                if (i < n && items_[i] < 256) addLiteral(items_[i++]);
            }
        } else {
            const int length = int(item >> 16), distance = int(item & 0xFFFF);
            const int ds = tables.Distance(distance);
            bits |= uint64_t(lengthBits[length]) << count;
            count += lengthSize[length];
            bits |= (distBits[ds] | uint64_t(distance - kDistBase[ds]) << distSize[ds]) << count;
            count += distSize[ds] + kDistExtra[ds];
            i += 2;
        }
        std::memcpy(out, &bits, 8);
        out += count >> 3;
        bits >>= count & ~7;
        count &= 7;
    }
    bitbuf_ = bits;
    bitcnt_ = count;
    outPtr_ = out;
    PutBits(lit_.Code(256), int(lit_.CodeSize(256)));
}

void Deflater::Reserve(size_t bytes) {
    // The bit buffer stores eight bytes where it advances four.
    if (size_t(outEnd_ - outPtr_) < bytes + 8) FlushBytes(false);
}

void Deflater::FlushBytes(bool all) {
    if (all) {
        while (bitcnt_ > 0) {
            *outPtr_++ = uint8_t(bitbuf_);
            bitbuf_ >>= 8;
            bitcnt_ = std::max(bitcnt_ - 8, 0);
        }
    }
    const size_t used = size_t(outPtr_ - outBegin_);
    if (used > 0) sink_(outBegin_, used);
    outPtr_ = outBegin_;
}

}  // namespace png
