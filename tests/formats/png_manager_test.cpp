// The PNG row of the file manager.
#include "imaging/formats/image_file_mgr.h"
#include "png_support.h"

#include "common/test_support.h"

#include <gtest/gtest.h>

using namespace platform;
using namespace pngtest;

TEST(PNGManager, SavedAndFoundUnderAnyName) {
    testsupport::TempDir dir;
    const Section bitmap(7, 5, 24);
    for (int y = 0; y < 5; ++y)
        for (int i = 0; i < 21; ++i) bitmap.Row(y)[i] = uint8_t(i * 11 + y);
    TzalImageFileMgr mgr;
    mgr.SaveImage(dir.file("a.png"), FF_DETECT, bitmap.Handle());
    ASSERT_EQ(int(mgr.Error()), 0);
    // A PNG file named .bmp is still found by the search over the readers.
    std::filesystem::rename(dir.file("a.png"), dir.file("a.bmp"));
    const Section read(mgr.LoadImage(dir.file("a.bmp"), FF_DETECT));
    EXPECT_EQ(int(mgr.Error()), 0);
    EXPECT_EQ(mgr.ImageInfo()->FileFormat(), FF_PNG);
    EXPECT_EQ(MaxDifference(SectionPixels(read), SectionPixels(bitmap)), 0);
    // PNG files take no further pages.
    mgr.AppendImage(dir.file("b.png"), FF_DETECT, bitmap.Handle());
    EXPECT_EQ(int(mgr.Error()), int(EC_NOAPPEND));
}
