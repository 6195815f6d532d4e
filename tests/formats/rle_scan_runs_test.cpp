// The run/literal segmentation and the BMP run-length codes.
#include "imaging/formats/bmp_rle_codecs.h"
#include "common/section_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

using testsupport::Fill;
using testsupport::Pattern;
using testsupport::Section;

namespace {

// Elements from a short description: "10a" is ten 'a', "b" one 'b'.
std::vector<uint8_t> Expand(const std::string& text) {
    std::vector<uint8_t> out;
    int n = 0;
    for (char c : text) {
        if (c == ' ') continue;
        if (c >= '0' && c <= '9') {
            n = n * 10 + (c - '0');
            continue;
        }
        out.insert(out.end(), size_t(n ? n : 1), uint8_t(c));
        n = 0;
    }
    return out;
}

// Non-empty segments as "R9 L3 R10".
std::string Describe(const TzalImageRLE& codec, int n) {
    std::string s;
    int32_t next = 0;
    for (int k = 1; k <= n; ++k) {
        const TzalRunSegment& e = codec.Segments()[k];
        if (e.Length == 0) continue;
        EXPECT_EQ(e.Start, next) << "segments must tile the row";
        next = e.Start + e.Length;
        if (!s.empty()) s += ' ';
        s += (e.IsRun ? 'R' : 'L') + std::to_string(e.Length);
    }
    return s;
}

TEST(ScanRuns, SegmentsFollowTheThresholds) {
    struct Case {
        const char* row;
        int minRun, mergeLimit, minLiteral;
        const char* expected;
    } cases[] = {
        // RLE8 thresholds.
        {"10a b c 10d", 4, 5, 3, "R9 L3 R10"},  // a tie takes the previous neighbour
        {"10a b c 4d", 4, 5, 3, "R10 L6"},      // the shorter neighbour is too short to lend: merged
        {"6a b c", 4, 5, 3, "R5 L3"},           // 6 - 1 = 5 is not below the merge limit
        {"5a b c", 4, 5, 3, "L7"},              // 5 - 1 = 4 is: one literal
        {"a b", 4, 5, 3, "L2"},                 // the only segment stays
        {"a", 4, 5, 3, "L1"},
        {"12a", 4, 5, 3, "R12"},
        {"3a 3b", 4, 5, 3, "L6"},               // runs below MinRun are literals
        {"a b c d 8e f g", 4, 5, 3, "L4 R7 L3"},  // the last literal borrows from the run before it
        // PackBits thresholds: no literal is too short.
        {"3a b 3c", 3, 3, 1, "R3 L1 R3"},
        {"2a b", 3, 3, 1, "L3"},
        // Targa 24-bit thresholds on byte elements.
        {"2a b 2c", 2, 2, 2, "L3 R2"},            // a tie: the previous run is absorbed
        {"5a b 5c", 2, 2, 2, "R4 L2 R5"},
    };
    for (const Case& c : cases) {
        TzalImageRLE8 codec;
        codec.SetThresholds(c.minRun, c.mergeLimit, c.minLiteral);
        const std::vector<uint8_t> row = Expand(c.row);
        const int n = codec.ScanRuns(row.data(), 0, int32_t(row.size()));
        EXPECT_EQ(Describe(codec, n), c.expected) << c.row;
    }
}

TEST(ScanRuns, CuttingLongSegments) {
    struct Case {
        int length, longest;
        std::vector<int> pieces;
    } cases[] = {
        {300, 255, {150, 150}},
        {600, 255, {255, 172, 173}},
        {255, 255, {255}},
        {64, 63, {32, 32}},
        {129, 128, {64, 65}},
        {400, 127, {127, 127, 73, 73}},
    };
    for (const Case& c : cases) {
        std::vector<int> got;
        int32_t next = 0;
        TzalImageRLE::CutSegment(0, c.length, c.longest, [&](int32_t start, int32_t len) {
            EXPECT_EQ(start, next);
            next = start + len;
            got.push_back(len);
        });
        EXPECT_EQ(got, c.pieces) << c.length;
    }
}

std::vector<uint8_t> CompressAll(TzalImageCompress& codec, uint32_t size) {
    uint8_t* buffer = nullptr;
    uint32_t count = 0, imageBytes = size;
    EXPECT_EQ(codec.Compress(buffer, count, imageBytes), EC_OK);
    return std::vector<uint8_t>(buffer, buffer + count);
}

TEST(BmpRLE, RLE8PacketsForTheEdgeCases) {
    struct Case {
        const char* row;
        std::vector<uint8_t> coded;
    } cases[] = {
        {"a", {1, 'a', 0, 1}},
        {"a b", {1, 'a', 1, 'b', 0, 1}},
        {"300a", {150, 'a', 150, 'a', 0, 1}},
        {"600a", {255, 'a', 172, 'a', 173, 'a', 0, 1}},
        {"10a b c 10d", {9, 'a', 0, 3, 'a', 'b', 'c', 0, 10, 'd', 0, 1}},
        {"5a b c", {0, 7, 'a', 'a', 'a', 'a', 'a', 'b', 'c', 0, 0, 1}},
        {"a b c d", {0, 4, 'a', 'b', 'c', 'd', 0, 1}},
    };
    for (const Case& c : cases) {
        const std::vector<uint8_t> row = Expand(c.row);
        Section s(int(row.size()), 1, 8);
        std::copy(row.begin(), row.end(), s.MemoryRow(0));
        TzalImageRLE8 codec;
        codec.SetImage(s.Handle());
        EXPECT_EQ(CompressAll(codec, s.Size()), c.coded) << c.row;
    }
}

void DecodeExpecting(TzalImageCompress& codec, const std::vector<uint8_t>& coded, TzalErrorCode expected) {
    uint32_t count = uint32_t(coded.size()), imageBytes = 0;
    EXPECT_EQ(codec.Decompress(coded.data(), count, imageBytes), expected);
}

TEST(BmpRLE, RoundTripsAtEveryWidth) {
    for (int bits : {4, 8})
        for (int width : {1, 2, 3, 5, 7, 31, 33, 300, 513}) {
            Section s(width, 5, bits);
            Fill(s, Pattern::Runs, uint32_t(width * bits), bits == 4 ? 256 : 6);
            std::vector<uint8_t> coded;
            if (bits == 8) {
                TzalImageRLE8 c;
                c.SetImage(s.Handle());
                coded = CompressAll(c, s.Size());
            } else {
                TzalImageRLE4 c;
                c.SetImage(s.Handle());
                coded = CompressAll(c, s.Size());
            }
            Section back(width, 5, bits);
            std::fill(back.Bits(), back.Bits() + back.Size(), 0xEE);  // decoding clears
            if (bits == 8) {
                TzalImageRLE8 c;
                c.SetImage(back.Handle());
                DecodeExpecting(c, coded, EC_OK);
            } else {
                TzalImageRLE4 c;
                c.SetImage(back.Handle());
                DecodeExpecting(c, coded, EC_OK);
            }
            EXPECT_EQ(back.Bytes(), s.Bytes()) << bits << " bits, width " << width;
        }
}

TEST(BmpRLE, RLE4RunsAlternateNibbles) {
    Section s(4, 1, 4);
    TzalImageRLE4 codec;
    codec.SetImage(s.Handle());
    DecodeExpecting(codec, {3, 0x12, 0, 1}, EC_OK);
    EXPECT_EQ(s.MemoryRow(0)[0], 0x12);
    EXPECT_EQ(s.MemoryRow(0)[1], 0x10);  // pixels 1, 2, 1, then 0
}

TEST(BmpRLE, DeltaSkipsPixelsThatReadZero) {
    Section s(6, 3, 8);
    std::fill(s.Bits(), s.Bits() + s.Size(), 0x55);
    TzalImageRLE8 codec;
    codec.SetImage(s.Handle());
    // One pixel, then three right and one up, then one pixel.
    DecodeExpecting(codec, {1, 9, 0, 2, 3, 1, 1, 7, 0, 1}, EC_OK);
    EXPECT_EQ(s.MemoryRow(0)[0], 9);
    EXPECT_EQ(s.MemoryRow(1)[4], 7);
    for (int x : {0, 1, 2, 3, 5}) EXPECT_EQ(s.MemoryRow(1)[x], 0);
    EXPECT_EQ(s.MemoryRow(2)[0], 0);
}

// A section known to be zero (the reader's, just made) is not cleared
// again, which for a huge picture would touch every page: its skipped
// pixels read 0 all the same. Binding another section forgets it, so a
// used one is still cleared.
TEST(BmpRLE, AFreshSectionGetsTheSamePictureUncleared) {
    // A run, a delta over the rest of the row and into the next, a run,
    // the end of a line and data that stop short of the last row.
    const std::vector<uint8_t> coded = {1, 9, 0, 2, 3, 1, 1, 0x77, 0, 0};
    for (int bits : {8, 4}) {
        SCOPED_TRACE(bits);
        Section fresh(6, 4, bits), used(6, 4, bits);
        std::fill(used.Bits(), used.Bits() + used.Size(), 0x55);
        std::unique_ptr<TzalImageBmpRLE> codec;
        if (bits == 8)
            codec = std::make_unique<TzalImageRLE8>();
        else
            codec = std::make_unique<TzalImageRLE4>();
        codec->SetImage(fresh.Handle());
        codec->SetImageZeroed();
        DecodeExpecting(*codec, coded, EC_ENDOFDATA);
        codec->SetImage(used.Handle());
        DecodeExpecting(*codec, coded, EC_ENDOFDATA);
        EXPECT_EQ(fresh.Bytes(), used.Bytes());
        EXPECT_EQ(fresh.MemoryRow(1)[bits == 8 ? 4 : 2], bits == 8 ? 0x77 : 0x70);
    }
}

// Hostile data stay inside the row and the bitmap and end with a defined code.
TEST(BmpRLE, HostileDataStayInside) {
    struct Case {
        const char* what;
        int bits;
        std::vector<uint8_t> coded;
        TzalErrorCode expected;
    } cases[] = {
        {"run past the row", 8, {255, 1, 0, 1}, EC_OK},
        {"literal past the row", 8, {0, 9, 1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 0, 1}, EC_OK},
        {"delta past the right edge", 8, {0, 2, 250, 0, 200, 3, 0, 1}, EC_OK},
        {"delta past the top", 8, {0, 2, 0, 250, 5, 5}, EC_OK},
        {"end of line past the top", 8, {0, 0, 0, 0, 0, 0, 0, 0, 5, 5}, EC_OK},
        {"RLE4 run past the row", 4, {255, 0x12, 0, 1}, EC_OK},
        {"RLE4 literal past the row", 4, {0, 20, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 0, 1}, EC_OK},
        {"a lone byte", 8, {5}, EC_ENDOFDATA},
        {"a literal cut short", 8, {0, 5, 1, 2}, EC_ENDOFDATA},
        {"RLE4 literal cut short", 4, {0, 9, 0x11}, EC_ENDOFDATA},
        {"a delta cut short", 8, {0, 2, 1}, EC_ENDOFDATA},
        {"stops before the last row", 8, {2, 1, 0, 0}, EC_ENDOFDATA},
        {"the last row without an end code", 8, {0, 0, 0, 0, 4, 4}, EC_OK},
        {"nothing", 8, {}, EC_ENDOFDATA},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Section s(4, 3, c.bits);
        if (c.bits == 8) {
            TzalImageRLE8 codec;
            codec.SetImage(s.Handle());
            DecodeExpecting(codec, c.coded, c.expected);
        } else {
            TzalImageRLE4 codec;
            codec.SetImage(s.Handle());
            DecodeExpecting(codec, c.coded, c.expected);
        }
        // Padding bytes of every row stay 0.
        for (int y = 0; y < 3; ++y)
            for (uint32_t x = s.RowBytes(); x < s.LongWidth(); ++x) EXPECT_EQ(s.MemoryRow(y)[x], 0);
    }
}

TEST(BmpRLE, RefusesTheWrongDepth) {
    Section s(4, 2, 24);
    TzalImageRLE8 codec;
    codec.SetImage(s.Handle());
    uint8_t* buffer;
    uint32_t count = 0, imageBytes = s.Size();
    EXPECT_EQ(codec.Compress(buffer, count, imageBytes), EC_COMPRESSERROR);
    EXPECT_EQ(count, 0u);
    DecodeExpecting(codec, {1, 1, 0, 1}, EC_DECOMPRESSERROR);
}

}  // namespace
