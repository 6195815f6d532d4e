// The Adler-32 of the zlib streams, sixteen bytes at a time, against the
// byte-by-byte sums and zlib's own; the chunks' CRC-32 folded by carry-less
// multiplication against the tables and zlib's own.
#include "imaging/formats/png_checksums.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <random>
#include <utility>
#include <vector>

namespace {

TEST(PngChecksums, AdlerMatchesTheByteByByteSumsAndZlib) {
    std::mt19937 rng(5);
    std::vector<uint8_t> noise(200000);
    for (uint8_t& b : noise) b = uint8_t(rng());
    // All 0xFF: the largest sums, where an overflow before the modulo shows.
    const std::vector<uint8_t> full(200000, 0xFF);
    for (const std::vector<uint8_t>* data : {&std::as_const(noise), &full}) {
        for (const size_t n : {size_t(0), size_t(1), size_t(15), size_t(16), size_t(17), size_t(31), size_t(32),
                               size_t(33), size_t(48), size_t(63), size_t(5551), size_t(5552),
                               size_t(5553), size_t(5552 * 3 + 7), size_t(200000)}) {
            for (const uint32_t start : {1u, (65520u << 16) | 65520u}) {
                const uint32_t fast = png::UpdateAdler(start, data->data(), n);
                EXPECT_EQ(fast, png::UpdateAdlerPlain(start, data->data(), n)) << n;
                EXPECT_EQ(fast, uint32_t(adler32(start, data->data(), uInt(n)))) << n;
            }
        }
    }
    // Continued in pieces of odd sizes, as the reader and writer call it.
    uint32_t pieces = 1;
    for (size_t at = 0, step = 1; at < noise.size(); at += step, step = step * 3 % 9973 + 1)
        pieces = png::UpdateAdler(pieces, noise.data() + at, std::min(step, noise.size() - at));
    EXPECT_EQ(pieces, png::UpdateAdler(1, noise.data(), noise.size()));
}

TEST(PngChecksums, CrcMatchesTheTablesAndZlib) {
    std::mt19937 rng(9);
    std::vector<uint8_t> noise(100000);
    for (uint8_t& b : noise) b = uint8_t(rng());
    const std::vector<uint8_t> full(100000, 0xFF);
    // Lengths around the 64-byte start of the folding and its 16- and
    // 64-byte steps, from unaligned starts, continuing various values.
    for (const std::vector<uint8_t>* data : {&std::as_const(noise), &full}) {
        for (const size_t n : {size_t(0), size_t(1), size_t(15), size_t(63), size_t(64), size_t(65), size_t(79),
                               size_t(80), size_t(127), size_t(128), size_t(143), size_t(1000), size_t(8197),
                               size_t(99000)}) {
            for (const size_t offset : {size_t(0), size_t(1), size_t(7)}) {
                for (const uint32_t start : {0u, 0x12345678u, 0xFFFFFFFFu}) {
                    const uint8_t* p = data->data() + offset;
                    const uint32_t fast = png::UpdateCRC(start, p, n);
                    EXPECT_EQ(fast, png::UpdateCRCPlain(start, p, n)) << n << " at " << offset;
                    EXPECT_EQ(fast, uint32_t(crc32(start, p, uInt(n)))) << n << " at " << offset;
                }
            }
        }
    }
    uint32_t pieces = 0;
    for (size_t at = 0, step = 1; at < noise.size(); at += step, step = step * 7 % 4099 + 1)
        pieces = png::UpdateCRC(pieces, noise.data() + at, std::min(step, noise.size() - at));
    EXPECT_EQ(pieces, uint32_t(crc32(0, noise.data(), uInt(noise.size()))));
}

}  // namespace
