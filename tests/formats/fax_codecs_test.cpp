// The fax codecs: code tables, round trips in every mode, the bit patterns
// the recommendations prescribe, and the error behaviour of the decoders.
#include "imaging/formats/fax_codecs.h"
#include "common/section_fixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

using namespace testsupport;

namespace {

// The five codec set-ups that every round-trip test loops over: Modified Huffman with or without
// word alignment, and the CCITT codec in each of its three modes.
enum class Kind { MH, MHWord, G31D, G32D, G4 };

// A TzalImageCCITT is returned through a TzalImageModifiedHuffman pointer, so the tests can drive
// every kind through the same base interface.
std::unique_ptr<TzalImageModifiedHuffman> MakeCodec(Kind k) {
    if (k == Kind::MH || k == Kind::MHWord) {
        auto c = std::make_unique<TzalImageModifiedHuffman>();
        // Word alignment is switched on only for Kind::MHWord, so plain MH keeps the setting off
        // explicitly.
        c->SetWordAligned(k == Kind::MHWord);
        return c;
    }
    auto c = std::make_unique<TzalImageCCITT>();
    // G31D maps to FM_GROUP3_1D and G32D to FM_GROUP3_2D; every other kind that reaches here (only
    // G4) maps to FM_GROUP4.
    c->SetMode(k == Kind::G31D ? FM_GROUP3_1D : k == Kind::G32D ? FM_GROUP3_2D : FM_GROUP4);
    return c;
}

const char* Name(Kind k) {
    switch (k) {
    case Kind::MH: return "MH";
    case Kind::MHWord: return "MH word";
    case Kind::G31D: return "G3 1D";
    case Kind::G32D: return "G3 2D";
    case Kind::G4: return "G4";
    }
    // Reached only for a value outside the listed enumerators.
    return "";
}

// Codes `rowsPerCall` rows at a time; one block per call, as TIFF strips.
std::vector<std::vector<uint8_t>> Encode(Kind k, const Section& d, int32_t rowsPerCall) {
    auto codec = MakeCodec(k);
    codec->SetImage(d.Handle());
    std::vector<std::vector<uint8_t>> blocks;
    // The last call may cover fewer rows: height 11 with 4 rows per call gives calls of 4, 4 and 3
    // rows.
    for (int32_t y = 0; y < d.Height(); y += rowsPerCall) {
        uint8_t* out = nullptr;
        uint32_t count = 0;
        // The byte count tells Compress how many rows to code in this call, as rows times the
        // stored bytes per row.
        uint32_t bytes = uint32_t(std::min(rowsPerCall, d.Height() - y)) * d.LongWidth();
        EXPECT_EQ(codec->Compress(out, count, bytes), EC_OK);
        // The output is copied at once, so the blocks stay valid after the codec is destroyed when
        // Encode returns.
        blocks.emplace_back(out, out + count);
    }
    return blocks;
}

// One codec decodes all blocks in order into d, so later blocks continue with the rows after
// earlier ones, as the round trip with 4-row blocks requires; the first error stops decoding and
// is returned.
TzalErrorCode Decode(TzalImageModifiedHuffman& codec, const Section& d, const std::vector<std::vector<uint8_t>>& blocks,
                     bool lsbFirst = false) {
    codec.SetImage(d.Handle());
    // Fill order 1 reads each byte from its least significant bit, 0 from its most significant.
    codec.SetFillOrder(lsbFirst ? 1 : 0);
    for (const auto& b : blocks) {
        uint32_t count = uint32_t(b.size());
        uint32_t produced = 0;
        // The number of pixel bytes produced is not checked here; the tests compare the image
        // instead.
        const TzalErrorCode e = codec.Decompress(b.data(), count, produced);
        if (e != EC_OK) return e;
    }
    return EC_OK;
}

TzalErrorCode Decode(Kind k, const Section& d, const std::vector<std::vector<uint8_t>>& blocks, bool lsbFirst = false) {
    auto codec = MakeCodec(k);
    return Decode(*codec, d, blocks, lsbFirst);
}

// Packs a string of '0'/'1' characters most significant bit first; any other character counts as 0
// and the last byte is padded with zeros, so "101" gives the single byte 0xA0.
std::vector<uint8_t> FromBits(const std::string& bits) {
    std::vector<uint8_t> out((bits.size() + 7) / 8, 0);
    for (size_t i = 0; i < bits.size(); ++i)
        if (bits[i] == '1') out[i / 8] |= uint8_t(0x80 >> (i % 8));
    return out;
}

// Each byte becomes eight characters, most significant bit first, so the result has 8 * n
// characters.
std::string ToBits(const uint8_t* p, uint32_t n) {
    std::string s;
    for (uint32_t i = 0; i < n; ++i)
        for (int b = 7; b >= 0; --b) s += ((p[i] >> b) & 1) ? '1' : '0';
    return s;
}

// A code is kept right-aligned in `bits` with `length` significant bits; they are printed from the
// highest, so length 4 with bits 0b0111 gives "0111".
std::string ToBits(const fax::FaxCode& c) {
    std::string s;
    for (int b = c.length - 1; b >= 0; --b) s += ((c.bits >> b) & 1) ? '1' : '0';
    return s;
}

const Kind kAllKinds[] = {Kind::MH, Kind::MHWord, Kind::G31D, Kind::G32D, Kind::G4};

}  // namespace

// Checks, for each colour's run codes and for the mode codes, that no code begins another and that
// the Kraft sum of 2^-length stays at most 1.
TEST(FaxTables, EachColourIsAPrefixCodeWithRoomForEOL) {
    struct Set {
        const char* name;
        std::vector<fax::FaxCode> codes;
    };
    // Every set gets kEOL appended, so EOL must also be distinct from the start of every code in
    // the set.
    auto join = [](std::initializer_list<std::pair<const fax::FaxCode*, int>> parts) {
        std::vector<fax::FaxCode> v;
        for (auto [p, n] : parts) v.insert(v.end(), p, p + n);
        v.push_back(fax::kEOL);
        return v;
    };
    const Set sets[] = {
        {"white", join({{fax::kWhiteTerminating, 64}, {fax::kWhiteMakeUp, 27}, {fax::kExtendedMakeUp, 13}})},
        {"black", join({{fax::kBlackTerminating, 64}, {fax::kBlackMakeUp, 27}, {fax::kExtendedMakeUp, 13}})},
        {"mode", join({{fax::kModeCodes, 11}})},
    };
    for (const Set& s : sets) {
        double kraft = 0;
        for (size_t i = 0; i < s.codes.size(); ++i) {
            const std::string a = ToBits(s.codes[i]);
            // Each code adds 2^-length; a shift of 1u is enough while codes are shorter than 32
            // bits.
            kraft += 1.0 / double(1u << a.size());
            for (size_t j = 0; j < s.codes.size(); ++j) {
                if (i == j) continue;
                const std::string b = ToBits(s.codes[j]);
                // compare(0, a.size(), a) == 0 means b starts with a, which also catches two equal
                // codes.
                EXPECT_FALSE(b.compare(0, a.size(), a) == 0) << s.name << ": " << a << " begins " << b;
            }
        }
        EXPECT_LE(kraft, 1.0) << s.name;
    }
}

TEST(FaxCodecs, RoundTripEveryModeWidthAndPattern) {
    // Widths 7 and 9 fall either side of a byte, 64 and 65 either side of the first make-up code,
    // and 2600 exceeds 2560 and so needs the extended make-up codes.
    const int32_t widths[] = {1, 7, 9, 64, 65, 1728, 2600};
    const Pattern patterns[] = {Pattern::Random, Pattern::Dither, Pattern::Blocks, Pattern::Stripes,
                                Pattern::Solid, Pattern::Text};
    for (Kind k : kAllKinds) {
        for (int32_t w : widths) {
            for (Pattern p : patterns) {
                Section src(w, 11, 1);
                Fill(src, p, uint32_t(w));
                Section dst(w, 11, 1);
                // One block, and blocks of 4 rows (several strips).
                for (int32_t rows : {11, 4}) {
                    SCOPED_TRACE(testing::Message() << Name(k) << " width " << w << " pattern " << int(p)
                                                    << " rows per block " << rows);
                    // The target is cleared before each block size, so pixels left from the
                    // previous pass cannot hide a decode that wrote nothing.
                    std::memset(dst.Bits(), 0, size_t(dst.LongWidth()) * 11);
                    ASSERT_EQ(Decode(k, dst, Encode(k, src, rows)), EC_OK);
                    ASSERT_EQ(dst.Pixels(), src.Pixels());
                }
            }
        }
    }
}

// Reversing the bits of every coded byte and decoding with least-significant-bit-first fill order
// must give the same image.
TEST(FaxCodecs, LeastSignificantBitFirstDecodesLikeReversedBytes) {
    Section src(300, 20, 1);
    Fill(src, Pattern::Text, 7);
    for (Kind k : kAllKinds) {
        // The block holds all 20 rows, so blocks[0] is the whole coded image.
        auto blocks = Encode(k, src, 20);
        for (uint8_t& b : blocks[0]) b = fax::kReverseBits[b];
        Section dst(300, 20, 1);
        ASSERT_EQ(Decode(k, dst, blocks, true), EC_OK) << Name(k);
        EXPECT_EQ(dst.Pixels(), src.Pixels()) << Name(k);
    }
}

TEST(FaxCodecs, RunsAreSplitIntoMakeUpAndTerminatingCodes) {
    // The code this test expects for the extended make-up length 2560, the largest one, repeated
    // for longer runs.
    const std::string ext2560 = "000000011111";
    struct Case {
        int32_t run;
        bool black;
        std::string bits;
    } cases[] = {
        {0, false, "00110101"},
        {0, true, "0000110111"},
        {64, false, "11011" "00110101"},
        {2600, false, ext2560 + "00101001"},                // 2560 + 40
        {3000, false, ext2560 + "00110111" + "01011001"},   // 2560 + 384 + 56
        {1800, true, "00000001000" "000101"},               // 1792 + 8
        {5200, true, ext2560 + ext2560 + "0000001111" + "0000010111"},  // 2560 + 2560 + 64 + 16
    };
    for (const Case& c : cases) {
        // 64 bytes hold the longest case, the black run of 5200.
        std::vector<uint8_t> buf(64);
        fax::BitWriter w;
        w.SetBuffer(buf.data(), uint32_t(buf.size()));
        TzalImageModifiedHuffman::EncodeRun(w, c.run, c.black);
        // Padding lets w.pos count whole bytes, so ToBits sees every bit written.
        w.PadToByte();
        const std::string got = ToBits(buf.data(), w.pos);
        EXPECT_EQ(got.substr(0, c.bits.size()), c.bits) << c.run;
        // After the expected codes only zero padding may follow.
        EXPECT_EQ(got.find('1', c.bits.size()), std::string::npos) << c.run;
    }
}

// With one bit per pixel, 0xFF makes all eight pixels black, so the row codes white 0, then black
// 8, padded with two zeros to a byte boundary.
TEST(FaxCodecs, RowStartingBlackBeginsWithAWhiteRunOfZero) {
    Section d(8, 1, 1);
    d.Row(0)[0] = 0xFF;
    const auto blocks = Encode(Kind::MH, d, 1);
    EXPECT_EQ(ToBits(blocks[0].data(), uint32_t(blocks[0].size())), "00110101" "000101" "00");
}

// Cuts coded bits at every EOL (eleven 0 bits and a 1); returns what
// follows each EOL up to the next.
std::vector<std::string> SplitAtEOL(const std::string& bits) {
    // Bits before the first EOL are dropped, and the part after the last EOL runs to the end of
    // the data, padding included.
    std::vector<std::string> parts;
    size_t from = 0;
    for (;;) {
        const size_t at = bits.find("000000000001", from);
        if (at == std::string::npos) break;
        size_t next = bits.find("000000000001", at + 12);
        parts.push_back(bits.substr(at + 12, (next == std::string::npos ? bits.size() : next) - at - 12));
        // The search resumes just past this EOL, so each EOL yields exactly one part.
        from = at + 12;
    }
    return parts;
}

TEST(FaxCodecs, Group3TwoDimensionalCodesEveryFourthRowOneDimensionally) {
    Section d(40, 9, 1);
    Fill(d, Pattern::Blocks);
    const auto blocks = Encode(Kind::G32D, d, 9);
    const auto lines = SplitAtEOL(ToBits(blocks[0].data(), uint32_t(blocks[0].size())));
    ASSERT_EQ(lines.size(), 10u);  // one before each row and one after the last
    std::string tags;
    // The first bit after each EOL tags the row: 1 for one-dimensional coding, 0 for
    // two-dimensional.
    for (const auto& l : lines) tags += l[0];
    // Rows 0, 4 and 8 carry tag 1; the tenth character comes from the part after the final EOL.
    EXPECT_EQ(tags, "1000100010");
}

TEST(FaxCodecs, Group4EndsWithTwoEOLsPaddedToAByte) {
    Section d(50, 3, 1);
    Fill(d, Pattern::Text, 3);
    const auto blocks = Encode(Kind::G4, d, 3);
    std::string bits = ToBits(blocks[0].data(), uint32_t(blocks[0].size()));
    const size_t last1 = bits.rfind('1');
    ASSERT_NE(last1, std::string::npos);
    // Fewer than eight bits may follow the last 1, so the two EOLs end in the final byte.
    EXPECT_LT(bits.size() - last1 - 1, 8u);
    EXPECT_EQ(bits.substr(last1 + 1 - 24, 24), "000000000001" "000000000001");
    EXPECT_EQ(SplitAtEOL(bits).size(), 2u);  // no EOL between the rows
}

TEST(FaxCodecs, Group3DecoderSkipsGarbageAndFillBitsBeforeEOL) {
    const std::string eol = "000000000001";
    // garbage, fill bits, EOL, a black row (white 0, black 8); EOL, a white row.
    const std::string bits = "1101" "00000" + eol + "00110101" "000101" + eol + "10011";
    Section d(8, 2, 1);
    // The braced list makes a single block.
    ASSERT_EQ(Decode(Kind::G31D, d, {FromBits(bits)}), EC_OK);
    EXPECT_EQ(d.Row(0)[0], 0xFF);
    EXPECT_EQ(d.Row(1)[0], 0x00);
}

TEST(FaxCodecs, ModifiedHuffmanRowsArePaddedAndEOLIsAnError) {
    // Two rows of width 8: white 3 black 5 | pad | white 8 | pad.
    const std::string good = std::string("1000" "0011") + "10011000";
    Section d(8, 2, 1);
    ASSERT_EQ(Decode(Kind::MH, d, {FromBits(good)}), EC_OK);
    // White 3, black 5 gives 00011111, so black pixels are 1 bits.
    EXPECT_EQ(d.Row(0)[0], 0x1F);
    EXPECT_EQ(d.Row(1)[0], 0x00);
    Section e(8, 2, 1);
    // A stream that starts with an EOL must be refused rather than skipped as in Group 3.
    EXPECT_EQ(Decode(Kind::MH, e, {FromBits("000000000001" "10011000")}), EC_COMPRESSERROR);
}

TEST(FaxCodecs, MakeUpCodeReachingTheWidthStillNeedsItsTerminatingCode) {
    // Width 64: white 64 is make-up 64 and terminating 0; the next row must
    // not start inside that terminating code.
    Section src(64, 3, 1);
    Fill(src, Pattern::Solid);
    // Rows 0 and 2 are cleared to 64 white pixels (8 bytes at one bit each); row 1 keeps the solid
    // fill.
    std::memset(src.Row(0), 0, 8);
    std::memset(src.Row(2), 0, 8);
    for (Kind k : kAllKinds) {
        Section dst(64, 3, 1);
        ASSERT_EQ(Decode(k, dst, Encode(k, src, 3)), EC_OK) << Name(k);
        EXPECT_EQ(dst.Pixels(), src.Pixels()) << Name(k);
    }
}

// The table expects three different codes: EC_COMPRESSION for both extension codes,
// EC_DECOMPRESSION for codes running past the width, and EC_DECOMPRESSERROR for a vertical run
// going back or a line ended early; MH reports its overrun with EC_COMPRESSERROR.
TEST(FaxCodecs, DecoderErrors) {
    const std::string eol = "000000000001";
    struct Case {
        const char* what;
        Kind kind;
        int32_t width, height;
        std::string bits;
        TzalErrorCode expected;
    } cases[] = {
        {"two-dimensional extension", Kind::G4, 8, 1, "0000001" "111", EC_COMPRESSION},
        {"one-dimensional extension", Kind::G4, 8, 1, "000000001" "111", EC_COMPRESSION},
        {"vertical past the width", Kind::G4, 8, 1, "0000011", EC_DECOMPRESSION},
        // Row 1: horizontal white 5 black 2, V0 to the end. Row 2: V0 to 5,
        // then VL3 from b1 = 7 to 4, left of a0 = 5.
        {"vertical run going back", Kind::G4, 16, 2, "001" "1100" "11" "1" "1" "0000010", EC_DECOMPRESSERROR},
        {"horizontal runs past the width", Kind::G4, 8, 1, "001" "1011" "0011", EC_DECOMPRESSION},
        {"one-dimensional line too long", Kind::G31D, 8, 1, eol + "00111", EC_DECOMPRESSION},
        {"line ended early by EOL", Kind::G31D, 8, 2, eol + "1100" + eol + "10011", EC_DECOMPRESSERROR},
        {"run past the row", Kind::MH, 8, 1, "00111", EC_COMPRESSERROR},
    };
    for (const Case& c : cases) {
        Section d(c.width, c.height, 1);
        // Each case decodes into a fresh section with a fresh codec.
        EXPECT_EQ(Decode(c.kind, d, {FromBits(c.bits)}), c.expected) << c.what;
    }
}

TEST(FaxCodecs, TruncatedDataKeepsTheRowsDecoded) {
    Section src(100, 10, 1);
    Fill(src, Pattern::Text, 5);
    for (Kind k : kAllKinds) {
        auto blocks = Encode(k, src, 10);
        // Only the first half of the coded bytes is kept; the return code of Decode is
        // deliberately ignored.
        blocks[0].resize(blocks[0].size() / 2);
        Section dst(100, 10, 1);
        Decode(k, dst, blocks);  // a code cut off ends the block, never reads past it
        // 13 bytes cover the first row, 100 pixels at one bit each rounded up.
        EXPECT_EQ(std::memcmp(dst.Row(0), src.Row(0), 13), 0) << Name(k);
    }
}

TEST(FaxCodecs, WorstCaseRowsFitTheOutputBuffer) {
    // Single-pixel runs against a shifted reference line give the longest
    // codes per pixel; short images get the smallest buffers.
    for (Kind k : kAllKinds) {
        for (int32_t w : {1, 2, 3, 17, 33, 2000}) {
            for (int32_t h : {1, 2, 3}) {
                Section src(w, h, 1);
                for (int32_t y = 0; y < h; ++y)
                    for (int32_t x = 0; x < w; ++x) src.SetBit(x, y, ((x + (y % 3) * 3) & 1) != 0);
                Section dst(w, h, 1);
                ASSERT_EQ(Decode(k, dst, Encode(k, src, h)), EC_OK) << Name(k) << " " << w << "x" << h;
                ASSERT_EQ(dst.Pixels(), src.Pixels()) << Name(k) << " " << w << "x" << h;
            }
        }
    }
}

TEST(FaxCodecs, OnlyBilevelImagesAreCoded) {
    // A section of 8 bits per pixel, which neither Compress nor Decompress may accept.
    Section d(8, 2, 8);
    for (Kind k : kAllKinds) {
        auto c = MakeCodec(k);
        c->SetImage(d.Handle());
        uint8_t* out = nullptr;
        uint32_t count = 0, bytes = d.LongWidth() * 2;
        EXPECT_EQ(c->Compress(out, count, bytes), EC_COMPRESSERROR);
        const uint8_t data[2] = {0x80, 0};
        uint32_t n = 2, produced = 0;
        // A second codec is used, so the failed Compress cannot affect the Decompress result.
        auto c2 = MakeCodec(k);
        c2->SetImage(d.Handle());
        EXPECT_EQ(c2->Decompress(data, n, produced), EC_DECOMPRESSERROR);
    }
}
