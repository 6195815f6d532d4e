// The writers whose files store the fourth byte of a 32-bit pixel as a
// channel of its own: a fourth byte that is 0 in every pixel is no alpha
// and is written opaque (255), so that other programs do not show the
// picture fully transparent; any other fourth byte goes into the file as
// it is. The caller's section is never changed.
#include "imaging/formats/format_table.h"
#include "imaging/model/image_info.h"
#include "common/rgb_picture.h"
#include "common/test_support.h"
#include "read_file.h"

#include <gtest/gtest.h>

#include <string>

using namespace testsupport;

namespace {

// The fourth bytes of a section, picture row by picture row.
std::vector<uint8_t> FourthBytes(const Section& s) {
    std::vector<uint8_t> v;
    for (int y = 0; y < s.Height(); ++y)
        for (int x = 0; x < s.Width(); ++x) v.push_back(s.Row(y)[4 * x + 3]);
    return v;
}

uint32_t LittleEndian32(const std::vector<uint8_t>& b, size_t at) {
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

}  // namespace

TEST(FourthByte, WrittenOpaqueWithoutAlphaAndAsItIsWithAlpha) {
    TempDir dir;
    const struct {
        TzalFileFormat format;
        const char* extension;
        TzalCompress compression;
    } cases[] = {
        {FF_TGA, "tga", CP_NONE}, {FF_TGA, "tga", CP_TGA_RLE}, {FF_SGI, "sgi", CP_NONE},
        {FF_SGI, "sgi", CP_SGI_RLE}, {FF_TIFF, "tif", CP_NONE}, {FF_TIFF, "tif", CP_PACKBITS},
    };
    for (const auto& c : cases) {
        for (const bool alpha : {false, true}) {
            SCOPED_TRACE(testing::Message() << c.extension << " compression " << int(c.compression)
                                            << (alpha ? " with alpha" : " without alpha"));
            Section picture(23, 7, 32);
            Fill(picture, Pattern::Runs, 3);
            for (int y = 0; y < picture.Height(); ++y)
                for (int x = 0; x < picture.Width(); ++x)
                    picture.Row(y)[4 * x + 3] = alpha ? uint8_t(x * 37 + y * 11) : 0;
            const std::vector<uint8_t> before = picture.Bytes();

            const std::string path = dir.file(std::string("w.") + c.extension);
            TzalImageInfo info;
            const std::unique_ptr<TzalImageFile> writer = MakeFormatObject(c.format);
            writer->SetCompression(c.compression);
            writer->SetImageInfo(&info);
            writer->SaveToFile(path, picture.Handle());
            ASSERT_EQ(writer->Error(), EC_OK);
            EXPECT_EQ(picture.Bytes(), before) << "the caller's pixels";

            const ReadResult back = ReadFile(c.format, path);
            ASSERT_TRUE(back.section);
            EXPECT_EQ(FirstDifference(ToRgb(back.section), ToRgb(picture)), "");
            EXPECT_EQ(FourthBytes(back.section),
                      alpha ? FourthBytes(picture) : std::vector<uint8_t>(size_t(23 * 7), 255));

            if (c.format == FF_TGA) {
                // 8 alpha bits in the descriptor and "useful alpha" in the
                // extension area, only where there is alpha.
                const std::vector<uint8_t> bytes = ReadFileBytes(path);
                EXPECT_EQ(bytes[17], alpha ? 8 : 0);
                const uint32_t extension = LittleEndian32(bytes, bytes.size() - 26);
                ASSERT_GT(extension, 0u);
                EXPECT_EQ(bytes[extension + 494], alpha ? 3 : 0);
            }
        }
    }
}

// One pixel of alpha anywhere makes the fourth byte alpha: the first, the
// ends of the groups the check reads at once, and the pixels after the
// last whole group.
TEST(FourthByte, OnePixelOfAlphaAnywhereIsKept) {
    TempDir dir;
    for (const int at : {0, 15, 16, 100, 159, 160}) {
        SCOPED_TRACE(testing::Message() << "alpha at pixel " << at);
        Section picture(23, 7, 32);
        Fill(picture, Pattern::Runs, 5);
        for (int y = 0; y < picture.Height(); ++y)
            for (int x = 0; x < picture.Width(); ++x) picture.Row(y)[4 * x + 3] = 0;
        picture.MemoryRow(at / 23)[4 * (at % 23) + 3] = 200;  // in the order of memory
        const std::string path = dir.file("one.tga");
        TzalImageInfo info;
        const std::unique_ptr<TzalImageFile> writer = MakeFormatObject(FF_TGA);
        writer->SetImageInfo(&info);
        writer->SaveToFile(path, picture.Handle());
        ASSERT_EQ(writer->Error(), EC_OK);
        const ReadResult back = ReadFile(FF_TGA, path);
        ASSERT_TRUE(back.section);
        EXPECT_EQ(FourthBytes(back.section), FourthBytes(picture));
    }
}
