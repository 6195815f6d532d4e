// The JPEG reader's known differences from libjpeg-turbo are one list,
// which the differential fuzzer and imgconv's diff mode both read, and a
// table in the formats' README, which says where and why. The two must
// name the same rows, and a refusal of the reference must be one of its
// messages, named in the README as the list names it.
#include "conformance/jpeg_reference_differences.h"
#include "formats/readme_table.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

// libjpeg-turbo's message texts by code name: its header lists them again
// for whoever defines JMESSAGE (the two that name its version are left
// empty here).
const std::map<std::string, std::string>& ReferenceMessageTexts() {
#define JVERSION ""
#define JCOPYRIGHT_SHORT ""
#define JMESSAGE(code, string) {#code, string},
    static const std::map<std::string, std::string> texts = {
#include <jerror.h>
    };
#undef JVERSION
#undef JCOPYRIGHT_SHORT
    return texts;
}

TEST(JpegReferenceDifferences, TheReadmeTableAndTheListNameTheSameRows) {
    const auto rows = testsupport::ReadmeTableRows("Against libjpeg-turbo");
    ASSERT_FALSE(rows.empty()) << "no table \"Against libjpeg-turbo\" in imaging/formats/README.md";
    std::set<std::string> inReadme, inList;
    for (const auto& cells : rows) {
        ASSERT_EQ(cells.size(), 4u) << cells.front();
        inReadme.insert(cells.front());
    }
    for (const jpegref::Difference& d : jpegref::kDifferences) inList.insert(d.row);
    for (const std::string& row : inReadme) EXPECT_TRUE(inList.count(row)) << "only the README has: " << row;
    for (const std::string& row : inList) EXPECT_TRUE(inReadme.count(row)) << "only the list has: " << row;
}

TEST(JpegReferenceDifferences, EachRefusalIsAReferenceMessageTheReadmeNames) {
    std::map<std::string, std::string> referenceCells;
    for (const auto& cells : testsupport::ReadmeTableRows("Against libjpeg-turbo"))
        if (cells.size() == 4) referenceCells[cells[0]] = cells[2];
    for (const jpegref::Difference& d : jpegref::kDifferences) {
        if (d.side != jpegref::Side::kReferenceRefuses) continue;
        SCOPED_TRACE(d.referenceCode);
        const auto text = ReferenceMessageTexts().find(d.referenceCode);
        ASSERT_NE(text, ReferenceMessageTexts().end()) << "libjpeg-turbo has no such message";
        // The start of the message as the reference prints it: of its text
        // up to the first number it fills in, or that text and the number
        // where the row names one.
        const std::string fixed = text->second.substr(0, text->second.find('%'));
        const std::string start = d.message;
        ASSERT_FALSE(start.empty()) << "an empty start would explain every refusal";
        EXPECT_TRUE(fixed.rfind(start, 0) == 0 || start.rfind(fixed, 0) == 0)
            << start << " is not \"" << text->second << "\"";
        EXPECT_NE(referenceCells[d.row].find(std::string("`") + d.referenceCode + "`"), std::string::npos)
            << "the README row does not name it: " << d.row;
        EXPECT_EQ(jpegref::ExplainReferenceRefusal(d.message), &d);
    }
}

// Each difference is found by what a tool sees of a file, and nothing
// else is.
TEST(JpegReferenceDifferences, ExplanationsNeedTheirFacts) {
    EXPECT_EQ(jpegref::ExplainReferenceRefusal("Corrupt JPEG data: premature end of data segment"), nullptr);
    EXPECT_EQ(jpegref::ExplainReferenceRefusal("Unsupported JPEG process: SOF type 0xc3"), nullptr);
    EXPECT_NE(jpegref::ExplainReferenceRefusal("Unsupported marker type 0x50"), nullptr);
    jpegref::ReferenceFacts plain;
    plain.components = 3;
    plain.precision = 8;
    EXPECT_EQ(jpegref::ExplainOurRefusal(EC_JFIF_COMPONENTID, plain), nullptr);
    EXPECT_EQ(jpegref::ExplainOurRefusal(EC_ARITHMETIC, plain), nullptr);
    EXPECT_EQ(jpegref::ExplainOurRefusal(EC_DECOMPRESSION, plain), nullptr);
    EXPECT_EQ(jpegref::ExplainPixels(plain), nullptr);
    jpegref::ReferenceFacts shared = plain, arithmetic = plain, conditioning = plain, cmyk = plain, beyond = plain,
                            shortLength = plain;
    shared.repeatedIds = true;
    arithmetic.arithmetic = true;
    conditioning.conditioning = true;
    shortLength.shortSegment = true;
    cmyk.components = 4;
    beyond.outOfRange = true;
    EXPECT_NE(jpegref::ExplainOurRefusal(EC_JFIF_COMPONENTID, shared), nullptr);
    EXPECT_NE(jpegref::ExplainOurRefusal(EC_ARITHMETIC, arithmetic), nullptr);
    EXPECT_NE(jpegref::ExplainOurRefusal(EC_ARITHMETIC, conditioning), nullptr);
    EXPECT_EQ(jpegref::ExplainOurRefusal(EC_READFILE, plain), nullptr);
    EXPECT_NE(jpegref::ExplainOurRefusal(EC_READFILE, shortLength), nullptr);
    EXPECT_NE(jpegref::ExplainOurRefusal(EC_JFIF_COMPONENTCOUNT, cmyk), nullptr);
    EXPECT_NE(jpegref::ExplainPixels(beyond), nullptr);
}

}  // namespace
