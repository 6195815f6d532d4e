// The PNG reader's known differences from libpng are one list, which the
// differential fuzzer and imgconv's diff mode both read, and a table in the
// formats' README, which says where and why. The two must name the same
// rows, the README must name the messages a row explains, and a row must
// need what a tool sees of a file to explain it.
#include "conformance/png_reference_differences.h"
#include "formats/png_support.h"
#include "formats/readme_table.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

TEST(PngReferenceDifferences, TheReadmeTableAndTheListNameTheSameRows) {
    const auto rows = testsupport::ReadmeTableRows("Against libpng");
    ASSERT_FALSE(rows.empty()) << "no table \"Against libpng\" in imaging/formats/README.md";
    std::set<std::string> inReadme, inList;
    for (const auto& cells : rows) {
        ASSERT_EQ(cells.size(), 4u) << cells.front();
        inReadme.insert(cells.front());
    }
    for (const pngref::Difference& d : pngref::kDifferences) inList.insert(d.row);
    for (const std::string& row : inReadme) EXPECT_TRUE(inList.count(row)) << "only the README has: " << row;
    for (const std::string& row : inList) EXPECT_TRUE(inReadme.count(row)) << "only the list has: " << row;
}

TEST(PngReferenceDifferences, TheReadmeNamesEachRefusalTheListExplains) {
    std::map<std::string, std::string> libpngCells;
    for (const auto& cells : testsupport::ReadmeTableRows("Against libpng"))
        if (cells.size() == 4) libpngCells[cells[0]] = cells[2];
    for (const pngref::Difference& d : pngref::kDifferences) {
        if (d.side != pngref::Side::kReferenceRefuses) continue;
        ASSERT_NE(d.messages[0], nullptr) << "no message would explain every refusal: " << d.row;
        EXPECT_NE(libpngCells[d.row].find(std::string("`") + d.messages[0]), std::string::npos)
            << "the README row does not name \"" << d.messages[0] << "\": " << d.row;
    }
}

// Each difference is found by what a tool sees of a file, and nothing
// else is.
TEST(PngReferenceDifferences, ExplanationsNeedTheirFacts) {
    pngref::ReferenceFacts plain;
    plain.depth = 8;
    pngref::ReferenceFacts methods = plain, wide = plain, deep = plain, damaged = plain;
    methods.unknownMethod = true;
    wide.beyondSizeLimit = true;
    deep.depth = 16;
    damaged.badAncillaryCrc = true;
    const auto row = [](const pngref::Difference* d) { return std::string(d ? d->row : "none"); };
    const struct {
        const char* message;
        const pngref::ReferenceFacts& facts;
        const char* expected;  // null: nothing explains it
    } refusals[] = {
        {"Invalid IHDR data", plain, nullptr},
        {"Invalid IHDR data", methods, pngref::kMethods},
        {"Invalid IHDR data", wide, pngref::kSizes},
        {"ab[31]d: invalid chunk type", plain, pngref::kChunkNames},
        {"CRIT: unhandled critical chunk", plain, pngref::kUnknownCritical},
        {"IHDR: out of place", plain, pngref::kOutOfPlace},
        {"IDAT: Missing PLTE before IDAT", plain, pngref::kMissingPalette},
        {"Read Error", plain, nullptr},
        {"IDAT: CRC error", damaged, nullptr},
        {"Not enough image data", plain, nullptr},
    };
    for (const auto& c : refusals)
        EXPECT_EQ(row(pngref::ExplainReferenceRefusal(c.message, c.facts)), c.expected ? c.expected : "none")
            << c.message;

    EXPECT_EQ(pngref::ExplainOurRefusal(EC_BITDEPTH, plain), nullptr);
    EXPECT_EQ(row(pngref::ExplainOurRefusal(EC_BITDEPTH, deep)), pngref::kDeepSamples);
    EXPECT_EQ(pngref::ExplainOurRefusal(EC_CRC, plain), nullptr);
    EXPECT_EQ(row(pngref::ExplainOurRefusal(EC_CRC, damaged)), pngref::kChecksums);
    EXPECT_EQ(pngref::ExplainOurRefusal(EC_DECOMPRESSION, damaged), nullptr);

    // A warning about a dropped text chunk leaves the picture to compare.
    EXPECT_EQ(pngref::ExplainWarnings({"tEXt: CRC error", "Unknown compression method in IHDR"}), nullptr);
    EXPECT_EQ(row(pngref::ExplainWarnings({"tEXt: CRC error", "IDAT: Too much image data"})),
              pngref::kDamagedImageData);
    EXPECT_EQ(row(pngref::ExplainWarnings({"PLTE: invalid"})), pngref::kPaletteLength);
}

// The facts are read from the chunks as both tools get them: a wrong CRC
// counts in an ancillary chunk only, before or after the image data.
TEST(PngReferenceDifferences, FactsComeFromTheChunks) {
    using pngtest::Bytes;
    const Bytes idat = pngtest::Chunk("IDAT", pngtest::Zlib(Bytes{0, 0}, 6));
    const Bytes iend = pngtest::Chunk("IEND", {});
    const auto spoiled = [](Bytes chunk) {
        chunk.back() ^= 1;
        return chunk;
    };
    const Bytes text = pngtest::Chunk("tEXt", Bytes{'T', 0, 'x'});
    const Bytes priv = pngtest::Chunk("prVt", Bytes{1, 2, 3});
    const Bytes lowerThird = pngtest::Chunk("prvt", Bytes{1, 2, 3});
    const Bytes header = pngtest::Ihdr(1, 1, 8, 0);
    const auto facts = [](const Bytes& file) { return pngref::ReadReferenceFacts(file.data(), file.size()); };

    EXPECT_FALSE(facts(pngtest::PngFile({header, text, idat, priv, iend})).badAncillaryCrc);
    EXPECT_TRUE(facts(pngtest::PngFile({header, spoiled(text), idat, iend})).badAncillaryCrc);
    EXPECT_TRUE(facts(pngtest::PngFile({header, idat, spoiled(priv), iend})).badAncillaryCrc);
    // Chunks whose CRC our reader leaves unchecked, and critical ones, which
    // libpng refuses too.
    EXPECT_FALSE(facts(pngtest::PngFile({header, spoiled(lowerThird), idat, iend})).badAncillaryCrc);
    EXPECT_FALSE(facts(pngtest::PngFile({header, spoiled(idat), iend})).badAncillaryCrc);

    const pngref::ReferenceFacts grey = facts(pngtest::PngFile({header, idat, iend}));
    EXPECT_EQ(grey.depth, 8);
    EXPECT_FALSE(grey.unknownMethod || grey.beyondSizeLimit);
    EXPECT_TRUE(facts(pngtest::PngFile({pngtest::Ihdr(1, 1, 8, 0, 2), idat, iend})).unknownMethod);
    EXPECT_FALSE(facts(pngtest::PngFile({pngtest::Ihdr(1, 1, 8, 0, 1), idat, iend})).unknownMethod);
    EXPECT_TRUE(facts(pngtest::PngFile({pngtest::Ihdr(1, 1000001, 1, 0), idat, iend})).beyondSizeLimit);
    EXPECT_EQ(facts(pngtest::PngFile({pngtest::Ihdr(1, 1, 16, 2), idat, iend})).depth, 16);
}

}  // namespace
