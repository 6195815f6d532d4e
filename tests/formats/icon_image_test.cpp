// Icon files: the first image's colour bitmap, faults, and no writer.
#include "imaging/formats/icon_image.h"
#include "imaging/formats/image_file_mgr.h"
#include "byte_fields.h"
#include "common/test_support.h"
#include "common/rgb_picture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>

using namespace platform;
using namespace testsupport;

namespace {

// An icon of `count` 24-bit images of w x h; image i is filled with the
// grey 10 + i. The mask rows follow each colour bitmap.
std::vector<uint8_t> MakeIcon(int count, int w, int h) {
    // Builds the file in order: a 6-byte header (reserved 0, type 1, image count), one 16-byte
    // directory entry per image, then each image's bitmap header, colour rows and mask rows.
    std::vector<uint8_t> f;
    AppendLe16(f, 0);
    AppendLe16(f, 1);
    AppendLe16(f, uint32_t(count));
    // The DIB row helper gives the row sizes, padding included. Each image then takes a 40-byte
    // header plus h colour rows and h mask rows.
    const uint32_t rowBytes = uint32_t(DibRowBytes(w, 24)), maskBytes = uint32_t(DibRowBytes(w, 1));
    const uint32_t imageBytes = 40 + (rowBytes + maskBytes) * uint32_t(h);
    for (int i = 0; i < count; ++i) {
        // Each entry starts with width and height as single bytes, then a zero colour count and a
        // zero reserved byte.
        f.push_back(uint8_t(w));
        f.push_back(uint8_t(h));
        f.push_back(0);
        f.push_back(0);
        AppendLe16(f, 1);
        AppendLe16(f, 24);
        AppendLe32(f, imageBytes);
        // The images lie back to back after the directory. With one image the bitmap header starts
        // at 6 + 16 = 22, the offset the fault cases patch.
        AppendLe32(f, 6 + 16 * uint32_t(count) + imageBytes * uint32_t(i));
    }
    for (int i = 0; i < count; ++i) {
        AppendLe32(f, 40);
        AppendLe32(f, uint32_t(w));
        // The stored height counts colour and mask rows together, so it is twice the picture's
        // height; the reader must halve it.
        AppendLe32(f, uint32_t(2 * h));
        AppendLe16(f, 1);
        AppendLe16(f, 24);
        // Six zero fields complete the 40-byte header. The compression field among them is the one
        // the compressed case sets at 22 + 16.
        for (int k = 0; k < 6; ++k) AppendLe32(f, 0);
        // Every colour byte of image i is 10 + i, so reading back 10 shows that the first image
        // was taken.
        f.insert(f.end(), rowBytes * uint32_t(h), uint8_t(10 + i));
        f.insert(f.end(), maskBytes * uint32_t(h), 0xFF);
    }
    return f;
}

// The result of one load: the reader's error, the taken section converted to RGB, and whether any
// section came back.
struct IconLoaded {
    TzalErrorCode error;
    RgbImage image;
    bool section;
};

// Loads from memory and takes the section out of the reader, so the result owns it. Every load is
// expected to report one image, including the three-image icon and the faulty inputs.
IconLoaded LoadIconBytes(const std::vector<uint8_t>& bytes) {
    TMemoryStream stream(bytes);
    TzalICONImage ico;
    ico.LoadFromStream(&stream);
    const Section section(ico.TakeSection());
    IconLoaded r{ico.Error(), ToRgb(section), bool(section)};
    EXPECT_EQ(ico.GetNumberOfImages(), 1);
    return r;
}

TEST(IconRead, FirstImageWithHalfTheStoredHeight) {
    // Three 5 x 4 images: the stored height of 8 must come back as 4, and only the first image's
    // grey 10 may appear.
    const IconLoaded r = LoadIconBytes(MakeIcon(3, 5, 4));
    EXPECT_EQ(r.error, EC_OK);
    ASSERT_TRUE(r.section);
    EXPECT_EQ(r.image.width, 5);
    EXPECT_EQ(r.image.height, 4);
    for (uint8_t v : r.image.rgb) EXPECT_EQ(v, 10);
}

TEST(IconRead, FaultsGiveTheirCodes) {
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        TzalErrorCode expected;
        bool section;
    };
    // A one-image 4 x 4 icon whose bitmap header starts at 22, with the bit count at 36 and the
    // compression at 38. Every case patches or cuts this file.
    const std::vector<uint8_t> good = MakeIcon(1, 4, 4);
    // Copies the good file and overwrites the bytes from `at` onward; the patch must fit inside
    // the file.
    auto change = [&](size_t at, std::vector<uint8_t> with) {
        std::vector<uint8_t> v = good;
        std::copy(with.begin(), with.end(), v.begin() + long(at));
        return v;
    };
    // Offset 2 is the type, 4 the count, and 18 the entry's image offset, set here to 65536, past
    // the end; 22 is the bitmap header. Cuts at 4 and 12 leave the directory or the entry
    // incomplete. The cut at 22 + 40 + 20 keeps the header and 20 pixel bytes, so only that case
    // still yields a section.
    const std::vector<Case> cases = {
        {"type 2 (cursor)", change(2, {2, 0}), EC_FILEFORMAT, false},
        {"no images", change(4, {0, 0}), EC_FILEFORMAT, false},
        {"short directory", std::vector<uint8_t>(good.begin(), good.begin() + 4), EC_FILEFORMAT, false},
        {"entry outside the file", change(18, {0, 0, 1, 0}), EC_READFILE, false},
        {"short entry list", std::vector<uint8_t>(good.begin(), good.begin() + 12), EC_READFILE, false},
        {"PNG data", change(22, {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'}), EC_NOTSUPPORTED, false},
        {"a core header", change(22, {12, 0, 0, 0}), EC_FILEFORMAT, false},
        {"3 bits", change(22 + 14, {3, 0}), EC_BITDEPTH, false},
        {"compressed", change(22 + 16, {1, 0, 0, 0}), EC_DECOMPRESSION, false},
        {"short pixels", std::vector<uint8_t>(good.begin(), good.begin() + 22 + 40 + 20), EC_ENDOFFILE, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const IconLoaded r = LoadIconBytes(c.bytes);
        EXPECT_EQ(r.error, c.expected);
        EXPECT_EQ(r.section, c.section);
    }
}

TEST(IconFiles, SavingIsRefusedAndLeavesNoFile) {
    TempDir dir;
    TzalImageFileMgr mgr;
    Section s(4, 4, 8);
    // The .ico name selects the icon format, whose writer refuses, and no file is made.
    mgr.SaveImage(dir.file("new.ico"), FF_DETECT, s.Handle());
    EXPECT_EQ(mgr.Error(), EC_NOTSUPPORTED);
    EXPECT_FALSE(std::filesystem::exists(dir.file("new.ico")));
    const std::vector<uint8_t> old = MakeIcon(1, 2, 2);
    WriteFileBytes(dir.file("old.ico"), old);
    // Saving over an existing icon is refused too, and its bytes stay as they were.
    mgr.SaveImage(dir.file("old.ico"), FF_DETECT, s.Handle());
    EXPECT_EQ(mgr.Error(), EC_NOTSUPPORTED);
    EXPECT_EQ(ReadFileBytes(dir.file("old.ico")), old);
    // A dead handle is named as such.
    TzalICONImage ico;
    // A handle that names no section gives EC_INVALIDHANDLE rather than the format's refusal.
    ico.SaveToFile(dir.file("dead.ico"), HBITMAP{999999});
    EXPECT_EQ(ico.Error(), EC_INVALIDHANDLE);
    // Only old.ico remains in the folder.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

TEST(IconFiles, AnIconNamedBmpIsFoundBySearching) {
    TempDir dir;
    TzalImageFileMgr mgr;
    WriteFileBytes(dir.file("icon.bmp"), MakeIcon(2, 3, 3));
    // The .bmp name points to the bitmap reader, which does not know the file; the manager then
    // searches the readers and settles on the icon one.
    const Section h(mgr.LoadImage(dir.file("icon.bmp"), FF_DETECT));
    ASSERT_TRUE(h);
    EXPECT_EQ(mgr.Error(), EC_OK);
    EXPECT_EQ(mgr.ImageInfo()->FileFormat(), FF_ICO);
    // A two-image icon still counts as a single image to the manager.
    EXPECT_FALSE(mgr.IsMultiImage());
}

TEST(IconFiles, ReadsTheFirstImageOfPpmtowinicon) {
    REQUIRE_TOOL("ppmtowinicon");
    TempDir dir;
    // 16 x 16 with 16 colours (stored at 4 bits), then two plain 32 x 32.
    RgbImage first;
    // The first picture uses 16 colours from a seeded generator, so the tool stores it at 4 bits
    // and every run is the same.
    first.width = first.height = 16;
    std::mt19937 rng(7);
    std::vector<uint8_t> palette;
    for (int i = 0; i < 48; ++i) palette.push_back(uint8_t(rng()));
    for (int i = 0; i < 256; ++i) {
        const size_t c = 3 * (rng() % 16);
        first.rgb.insert(first.rgb.end(), palette.begin() + long(c), palette.begin() + long(c) + 3);
    }
    RgbImage other;
    other.width = other.height = 32;
    other.rgb.assign(32 * 32 * 3, 200);
    WriteFileBytes(dir.file("a.ppm"), ToP6(first));
    WriteFileBytes(dir.file("b.ppm"), ToP6(other));
    // The second file is passed twice, so the icon holds three images.
    ASSERT_EQ(testsupport::Run("ppmtowinicon '" + dir.file("a.ppm") + "' '" + dir.file("b.ppm") + "' '" + dir.file("b.ppm") +
                  "' > '" + dir.file("x.ico") + "' 2>/dev/null"),
              0);
    TzalImageFileMgr mgr;
    const Section h(mgr.LoadImage(dir.file("x.ico"), FF_DETECT));
    ASSERT_TRUE(h);
    EXPECT_EQ(mgr.Error(), EC_OK);
    // An empty string means no pixel differs from the first picture.
    EXPECT_EQ(FirstDifference(ToRgb(h), first), "");
}

}  // namespace
