// PackBits, Targa, SGI and PCX run-length codes: packets, round trips
// through blocks as the format classes feed them, and hostile data.
#include "imaging/formats/packbits_codec.h"
#include "imaging/formats/pcx_rle_codec.h"
#include "imaging/formats/sgi_rle_codec.h"
#include "imaging/formats/targa_rle_codec.h"
#include "common/section_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <vector>

using testsupport::Fill;
using testsupport::Pattern;
using testsupport::Section;

namespace {

// Asks the codec to code imageBytes bytes of the bound section and copies the count bytes it
// reports from the buffer it hands back.
std::vector<uint8_t> CompressRows(TzalImageCompress& codec, uint32_t imageBytes) {
    uint8_t* buffer = nullptr;
    uint32_t count = 0;
    EXPECT_EQ(codec.Compress(buffer, count, imageBytes), EC_OK);
    return std::vector<uint8_t>(buffer, buffer + count);
}

// Feeds coded data in blocks of `block` bytes, offering unconsumed bytes
// again at the front of the next block, as the Targa and PCX formats do.
template <class Codec>
void DecodeInBlocks(Codec& codec, const std::vector<uint8_t>& coded, size_t block) {
    size_t pos = 0;
    int guard = 0;
    // In each call count goes in as the bytes offered and comes back as the bytes left unused, so
    // n - count were consumed; with a 32-byte block and 3 left over, the next block starts 29
    // bytes on and offers those 3 again.
    while (!codec.Done() && pos < coded.size()) {
        const size_t n = std::min(block, coded.size() - pos);
        uint32_t count = uint32_t(n), imageBytes = 0;
        ASSERT_EQ(codec.Decompress(coded.data() + pos, count, imageBytes), EC_OK);
        // A call that consumes nothing would leave pos in place, so the test stops there; guard
        // caps the calls so a codec that never reports Done cannot loop forever.
        ASSERT_LT(count, n) << "no progress";
        pos += n - count;
        ASSERT_LT(++guard, 100000);
    }
    EXPECT_TRUE(codec.Done());
}

TEST(PackBits, ControlBytes) {
    Section s(200, 1, 8);
    TzalImagePackBits codec;
    codec.SetImage(s.Handle());
    // 128 is skipped; 0x81 repeats the next byte 128 times; 2 copies three.
    const std::vector<uint8_t> coded = {128, 0x81, 7, 2, 1, 2, 3, 0xFE, 9};
    uint32_t count = uint32_t(coded.size()), imageBytes = 0;
    EXPECT_EQ(codec.Decompress(coded.data(), count, imageBytes), EC_OK);
    // 128 + 3 + 3 = 134 bytes: 0xFE repeats 9 three times, filling bytes 131..133.
    EXPECT_EQ(imageBytes, 134u);
    // After a whole decode the test expects count exactly as it was given.
    EXPECT_EQ(count, coded.size());
    EXPECT_EQ(std::count(s.Row(0), s.Row(0) + 128, 7), 128);
    EXPECT_EQ(s.Row(0)[128], 1);
    EXPECT_EQ(s.Row(0)[130], 3);
    EXPECT_EQ(s.Row(0)[133], 9);
    // Byte 134 staying 0 shows nothing is written past the last packet.
    EXPECT_EQ(s.Row(0)[134], 0);
}

TEST(PackBits, PacketsOfAFewRows) {
    struct Case {
        std::vector<uint8_t> row;
        std::vector<uint8_t> coded;
    } cases[] = {
        {{5, 5, 5, 1, 2}, {0xFE, 5, 1, 1, 2}},
        {{1, 2, 3}, {2, 1, 2, 3}},
        {{4, 4, 9}, {2, 4, 4, 9}},
    };
    // In {5, 5, 5, 1, 2} the three fives become 0xFE, 5 and the rest a literal with count byte 1;
    // in {4, 4, 9} the pair of fours is too short for a run and stays inside a literal of three.
    for (const Case& c : cases) {
        Section s(int(c.row.size()), 1, 8);
        std::copy(c.row.begin(), c.row.end(), s.Row(0));
        TzalImagePackBits codec;
        codec.SetImage(s.Handle());
        EXPECT_EQ(CompressRows(codec, s.Size()), c.coded);
    }
}

TEST(PackBits, RoundTripsTopDownWithRedFirst) {
    // Widths 129 and 300 give rows at 8 bits and deeper that are longer than one 128-byte packet.
    for (int bits : {1, 4, 8, 16, 24, 32})
        for (int width : {1, 3, 129, 300}) {
            SCOPED_TRACE(testing::Message() << bits << " bits, width " << width);
            Section s(width, 4, bits);
            Fill(s, Pattern::Runs, uint32_t(bits + width), 5);
            TzalImagePackBits enc;
            enc.SetImage(s.Handle());
            // Two calls of two rows each, as strips.
            std::vector<uint8_t> strip1 = CompressRows(enc, 2 * s.LongWidth());
            std::vector<uint8_t> strip2 = CompressRows(enc, 2 * s.LongWidth());
            Section back(width, 4, bits);
            TzalImagePackBits dec;
            dec.SetImage(back.Handle());
            for (auto* strip : {&strip1, &strip2}) {
                uint32_t count = uint32_t(strip->size()), imageBytes = 0;
                EXPECT_EQ(dec.Decompress(strip->data(), count, imageBytes), EC_OK);
                // Each decode call reports two rows of dec.RowBytes() bytes, while the encoder was
                // asked for two rows of LongWidth bytes.
                EXPECT_EQ(imageBytes, 2 * dec.RowBytes());
            }
            EXPECT_TRUE(dec.Done());
            EXPECT_EQ(back.Bytes(), s.Bytes());
        }
}

TEST(PackBits, RedComesFirstInTheCode) {
    Section s(1, 1, 24);
    s.Row(0)[0] = 10;  // blue
    s.Row(0)[1] = 20;
    s.Row(0)[2] = 30;  // red
    TzalImagePackBits codec;
    codec.SetImage(s.Handle());
    // The pixel is stored blue, green, red; the code carries it red first, as a literal of three
    // (count byte 2).
    EXPECT_EQ(CompressRows(codec, s.Size()), (std::vector<uint8_t>{2, 30, 20, 10}));
    EXPECT_EQ(s.Row(0)[0], 10) << "the caller's pixels are not touched";
}

TEST(TargaRLE, PixelPackets) {
    // 24 bits: thresholds 2, 2, 2; a run is one pixel after its header.
    Section s(5, 1, 24);
    // Three equal pixels, then (9, 9, 9), which is a single pixel even though its three bytes
    // match, then (4, 5, 6).
    const uint8_t row[15] = {1, 2, 3, 1, 2, 3, 1, 2, 3, 9, 9, 9, 4, 5, 6};
    std::copy(row, row + 15, s.Row(0));
    TzalImageTargaRLE codec;
    codec.SetImage(s.Handle());
    // 0x82 is a run (high bit set) of 2 + 1 = 3 pixels followed by one pixel; 0x01 is a literal of
    // 2 pixels followed by their six bytes.
    EXPECT_EQ(CompressRows(codec, s.Size()),
              (std::vector<uint8_t>{0x82, 1, 2, 3, 0x01, 9, 9, 9, 4, 5, 6}));
}

TEST(TargaRLE, TopFirstAcrossManyBlocks) {
    for (int bits : {8, 16, 24, 32})
        for (bool topDown : {true, false}) {
            SCOPED_TRACE(testing::Message() << bits << " bits, top down " << topDown);
            // An odd 37 x 23 size and blocks of eight padded rows make packets straddle the ends
            // of blocks.
            Section s(37, 23, bits);
            Fill(s, Pattern::Runs, uint32_t(bits), 3);
            TzalImageTargaRLE enc;
            enc.SetImage(s.Handle());
            // Encoder and decoder must be given the same orientation for the round trip to match.
            enc.SetTopDown(topDown);
            const std::vector<uint8_t> coded = CompressRows(enc, s.Size());
            Section back(37, 23, bits);
            TzalImageTargaRLE dec;
            dec.SetImage(back.Handle());
            dec.SetTopDown(topDown);
            DecodeInBlocks(dec, coded, 8 * back.LongWidth());
            EXPECT_EQ(back.Bytes(), s.Bytes());
        }
}

TEST(TargaRLE, LiteralLongerThanTheBlockMakesProgress) {
    // One pixel wide: a block of 8 x 4 bytes is shorter than a literal of
    // 128 pixels, which the decoder finishes over several blocks.
    std::vector<uint8_t> coded = {0x7F};
    for (int i = 0; i < 128; ++i) coded.push_back(uint8_t(i * 3));
    // A run of 71 + 1 = 72 pixels of 200 fills rows 128..199, so 128 + 72 pixels cover all 200
    // rows.
    coded.push_back(0x80 | 71);
    coded.push_back(200);
    Section back(1, 200, 8);
    TzalImageTargaRLE dec;
    dec.SetImage(back.Handle());
    DecodeInBlocks(dec, coded, 8 * back.LongWidth());
    EXPECT_EQ(back.Row(0)[0], 0);  // top row first
    EXPECT_EQ(back.Row(127)[0], uint8_t(127 * 3));
    EXPECT_EQ(back.Row(199)[0], 200);
    EXPECT_EQ(back.Row(128)[0], 200);
}

TEST(TargaRLE, PacketsContinueOnTheNextRow) {
    Section s(3, 2, 8);
    TzalImageTargaRLE dec;
    dec.SetImage(s.Handle());  // top row first
    // 0x83 repeats 7 four times: three fill row 0 and the fourth starts row 1; 0x01 then writes 8
    // and 9 as a literal of two.
    const std::vector<uint8_t> coded = {0x83, 7, 0x01, 8, 9};
    uint32_t count = uint32_t(coded.size()), imageBytes = 0;
    EXPECT_EQ(dec.Decompress(coded.data(), count, imageBytes), EC_OK);
    // count 0 means every byte was consumed.
    EXPECT_EQ(count, 0u);
    EXPECT_TRUE(dec.Done());
    EXPECT_EQ(std::vector<uint8_t>(s.Row(0), s.Row(0) + 3), (std::vector<uint8_t>{7, 7, 7}));
    EXPECT_EQ(std::vector<uint8_t>(s.Row(1), s.Row(1) + 3), (std::vector<uint8_t>{7, 8, 9}));
}

TEST(TargaRLE, LeavesAHeaderWithoutItsPixel) {
    Section s(4, 1, 24);
    TzalImageTargaRLE dec;
    dec.SetImage(s.Handle());
    // A run of two 24-bit pixels needs three bytes after its header, and only two follow.
    const std::vector<uint8_t> coded = {0x81, 1, 2};
    uint32_t count = 3, imageBytes = 0;
    EXPECT_EQ(dec.Decompress(coded.data(), count, imageBytes), EC_OK);
    // Nothing is consumed and no error is raised: the header waits to be offered again together
    // with its pixel.
    EXPECT_EQ(count, 3u);
    EXPECT_FALSE(dec.Done());
}

TEST(SGIRLE, ChannelsInFileOrder) {
    Section s(4, 2, 24);
    Fill(s, Pattern::Runs, 11, 4);
    TzalImageSGIRLE enc;
    enc.SetImage(s.Handle());
    std::vector<std::vector<uint8_t>> rows;
    std::vector<int> channels;
    for (int i = 0; i < 6; ++i) {
        // Each call codes one row of one channel, 4 samples.
        rows.push_back(CompressRows(enc, 4));
        channels.push_back(enc.Channel());
    }
    // The numbers follow the section's blue-green-red byte order, so 2 is red, and both rows of a
    // channel come before the next channel.
    EXPECT_EQ(channels, (std::vector<int>{2, 2, 1, 1, 0, 0}));  // red, green, blue
    uint8_t* b;
    uint32_t count = 0, imageBytes = 4;
    // A seventh row is past the 2 x 3 the image has.
    EXPECT_EQ(enc.Compress(b, count, imageBytes), EC_COMPRESSERROR) << "every row is done";

    Section back(4, 2, 24);
    TzalImageSGIRLE dec;
    dec.SetImage(back.Handle());
    for (auto& r : rows) {
        uint32_t n = uint32_t(r.size()), ib = 4;
        EXPECT_EQ(r.back(), 0) << "a row ends with a 0 count";
        // The decoder gets no channel number; it is fed the rows in the order they were coded.
        EXPECT_EQ(dec.Decompress(r.data(), n, ib), EC_OK);
    }
    EXPECT_EQ(back.Bytes(), s.Bytes());
}

TEST(SGIRLE, Packets) {
    Section s(300, 1, 8);
    std::fill(s.Row(0), s.Row(0) + 300, 5);
    s.Row(0)[0] = 1;
    s.Row(0)[1] = 2;
    TzalImageSGIRLE enc;
    enc.SetImage(s.Handle());
    // A literal of 2, then 298 fives cut into 127, 85 and 86.
    EXPECT_EQ(CompressRows(enc, 300), (std::vector<uint8_t>{0x82, 1, 2, 127, 5, 85, 5, 86, 5, 0}));
}

TEST(SGIRLE, RoundTripsEveryDepth) {
    for (int bits : {8, 24, 32}) {
        Section s(131, 5, bits);
        Fill(s, Pattern::Runs, uint32_t(bits), 4);
        TzalImageSGIRLE enc;
        enc.SetImage(s.Handle());
        Section back(131, 5, bits);
        TzalImageSGIRLE dec;
        dec.SetImage(back.Handle());
        // 5 rows times bits / 8 channels, one 131-sample channel row per call: 5, 15 or 20 calls.
        for (int i = 0; i < 5 * bits / 8; ++i) {
            std::vector<uint8_t> r = CompressRows(enc, 131);
            uint32_t n = uint32_t(r.size()), ib = 131;
            EXPECT_EQ(dec.Decompress(r.data(), n, ib), EC_OK);
        }
        EXPECT_EQ(back.Bytes(), s.Bytes()) << bits;
    }
}

TEST(PCXRLE, Packets) {
    struct Case {
        std::vector<uint8_t> line;
        std::vector<uint8_t> coded;
    } cases[] = {
        {std::vector<uint8_t>(64, 3), {0xE0, 3, 0xE0, 3}},
        {{0xC5, 1}, {0xC1, 0xC5, 1}},
        {{7, 7, 0xC0, 0xC0}, {0xC2, 7, 0xC2, 0xC0}},
    };
    // 64 threes are more than the 63 a count byte 0xC0 | n can hold, and split into 32 + 32
    // (0xE0); 0xC5 and 0xC0 would read as count bytes, so they go out behind a count, 0xC1 even
    // for one.
    for (const Case& c : cases) {
        Section s(int(c.line.size()), 1, 8);
        std::copy(c.line.begin(), c.line.end(), s.Row(0));
        TzalImagePCXRLE codec;
        codec.SetImage(s.Handle());
        EXPECT_EQ(CompressRows(codec, s.Size()), c.coded);
    }
}

TEST(PCXRLE, RoundTripsEveryDepthAcrossBlocks) {
    for (int bits : {1, 4, 8, 24})
        for (int width : {1, 9, 70}) {
            SCOPED_TRACE(testing::Message() << bits << " bits, width " << width);
            Section s(width, 6, bits);
            Fill(s, Pattern::Runs, uint32_t(bits * width), bits == 24 ? 3 : 256);
            TzalImagePCXRLE enc;
            enc.SetImage(s.Handle());
            // The encoder's line length is expected to be even at every depth and width tried.
            EXPECT_EQ(enc.BytesPerLine() % 2, 0u);
            const std::vector<uint8_t> coded = CompressRows(enc, s.Size());
            Section back(width, 6, bits);
            TzalImagePCXRLE dec;
            dec.SetImage(back.Handle());
            DecodeInBlocks(dec, coded, 8 * back.LongWidth());
            EXPECT_EQ(back.Bytes(), s.Bytes());
        }
}

TEST(PCXRLE, FourPlanesCarryOneBitEach) {
    Section s(8, 1, 4);
    TzalImagePCXRLE dec;
    dec.SetImage(s.Handle());
    // One byte per plane line: four planes of 8 one-bit pixels.
    dec.SetBytesPerLine(1);
    // Planes 0..3: pixel 0 gets bits 0 and 2 (5), pixel 7 bit 3 (8).
    const std::vector<uint8_t> coded = {0x80, 0x00, 0x80, 0x01};
    uint32_t count = 4, imageBytes = 0;
    EXPECT_EQ(dec.Decompress(coded.data(), count, imageBytes), EC_OK);
    // Bit 7 of each plane byte is pixel 0; planes 0 and 2 give 1 + 4 = 5 in its high nibble, and
    // plane 3's low bit gives pixel 7, the low nibble of byte 3, the value 8.
    EXPECT_EQ(s.Row(0)[0], 0x50);
    EXPECT_EQ(s.Row(0)[3], 0x08);
}

TEST(PCXRLE, CountByteWaitsForItsData) {
    Section s(4, 1, 8);
    TzalImagePCXRLE dec;
    dec.SetImage(s.Handle());
    const std::vector<uint8_t> coded = {1, 0xC3};
    uint32_t count = 2, imageBytes = 0;
    EXPECT_EQ(dec.Decompress(coded.data(), count, imageBytes), EC_OK);
    // The literal 1 is written; 0xC3 is a count of three without its data byte, so it is left
    // unconsumed.
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(imageBytes, 1u);
}

TEST(PCXRLE, OversizedBytesPerLineStaysInTheRow) {
    Section s(3, 2, 8);
    TzalImagePCXRLE dec;
    dec.SetImage(s.Handle());
    // Lines of 10 bytes for rows of 3: each 0xFF, 9 packet is a run of 63 nines, longer than a
    // whole line.
    dec.SetBytesPerLine(10);
    std::vector<uint8_t> coded = {0xFF, 9, 0xFF, 9, 0xFF, 9};
    uint32_t count = uint32_t(coded.size()), imageBytes = 0;
    EXPECT_EQ(dec.Decompress(coded.data(), count, imageBytes), EC_OK);
    EXPECT_TRUE(dec.Done());
    for (int y = 0; y < 2; ++y) {
        // Only the row's 3 bytes receive data; the rest of each coded line is dropped.
        EXPECT_EQ(s.Row(y)[2], 9);
        EXPECT_EQ(s.Row(y)[3], 0) << "padding untouched";
    }
}

TEST(RunLengthCodecs, TruncatedPacketsGiveEndOfData) {
    Section s(8, 2, 8);
    {
        TzalImagePackBits c;
        c.SetImage(s.Handle());
        // 5 announces a literal of six bytes and only two follow.
        const std::vector<uint8_t> coded = {5, 1, 2};
        uint32_t count = 3, ib = 0;
        EXPECT_EQ(c.Decompress(coded.data(), count, ib), EC_ENDOFDATA);
        EXPECT_EQ(ib, 2u) << "the bytes that were there are kept";
        EXPECT_EQ(s.Row(0)[1], 2);
        // 0xFD is a run of four with no byte to repeat.
        const std::vector<uint8_t> run = {0xFD};
        count = 1;
        EXPECT_EQ(c.Decompress(run.data(), count, ib), EC_ENDOFDATA);
    }
    {
        TzalImageSGIRLE c;
        c.SetImage(s.Handle());
        // 0x85 announces a literal of five with two present; the lone 3 below is a run count with
        // no value after it.
        const std::vector<uint8_t> coded = {0x85, 1, 2};
        uint32_t count = 3, ib = 8;
        EXPECT_EQ(c.Decompress(coded.data(), count, ib), EC_ENDOFDATA);
        const std::vector<uint8_t> run = {3};
        count = 1;
        EXPECT_EQ(c.Decompress(run.data(), count, ib), EC_ENDOFDATA);
    }
}

// Random data never reach outside the section (ASan watches) and every call
// ends with a defined code.
TEST(RunLengthCodecs, RandomDataStayInside) {
    // A fixed seed repeats the same 200 rounds on every run.
    std::mt19937 rng(12345);
    for (int round = 0; round < 200; ++round) {
        const int bits = std::vector<int>{1, 4, 8, 16, 24, 32}[rng() % 6];
        const int width = 1 + int(rng() % 40), height = 1 + int(rng() % 6);
        Section s(width, height, bits);
        std::vector<uint8_t> data(rng() % 600);
        for (auto& b : data) b = uint8_t(rng());
        std::vector<std::unique_ptr<TzalImageCompress>> codecs;
        codecs.push_back(std::make_unique<TzalImagePackBits>());
        codecs.push_back(std::make_unique<TzalImageTargaRLE>());
        codecs.push_back(std::make_unique<TzalImageSGIRLE>());
        codecs.push_back(std::make_unique<TzalImagePCXRLE>());
        for (auto& c : codecs) {
            c->SetImage(s.Handle());
            // Line lengths from 0 to 99 cover empty, short and oversized lines.
            if (auto* pcx = dynamic_cast<TzalImagePCXRLE*>(c.get())) pcx->SetBytesPerLine(rng() % 100);
            // Three calls on one codec let state left by a failed or partial call meet the data
            // again.
            for (int call = 0; call < 3; ++call) {
                uint32_t count = uint32_t(data.size()), ib = uint32_t(width);
                const TzalErrorCode e = c->Decompress(data.data(), count, ib);
                // A depth a codec does not handle may answer EC_DECOMPRESSERROR; any other code
                // fails the test.
                EXPECT_TRUE(e == EC_OK || e == EC_ENDOFDATA || e == EC_DECOMPRESSERROR) << e;
                // count must never grow beyond the bytes offered.
                EXPECT_LE(count, data.size());
            }
        }
    }
}

}  // namespace
