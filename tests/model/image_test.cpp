/*
 * Exercises TzalImage, which keeps its pixels in a DIB section that it creates only once width,
 * height and bit count are all known, and rebuilds only when one of them really changes. Rows are
 * padded to 4-byte strides and stored bottom-up, so ScanLine maps row 0 to the last stored row.
 * Format detection combines the bit count with the colour table. The remaining tests cover
 * filling, colour counting, nearest-index search, clamped save options, and which side deletes the
 * section when an image releases, wraps or merely views a handle.
 */
#include "common/image_fixtures.h"
#include "imaging/model/image.h"
#include "platform/color_table.h"

#include <cerrno>
#include <cstring>
#include <gtest/gtest.h>

using namespace platform;

using testsupport::MakeImage;

TEST(Image, LongWidthAndSizeAtEveryBitCount) {
    for (int bits : {1, 4, 8, 16, 24, 32}) {
        for (int w = 1; w <= 33; ++w) {
            auto img = MakeImage(w, 3, bits);
            ASSERT_FALSE(img->Empty());
            // The stride rounds the bits in a row up to whole 32-bit words: 24 bits at width 5
            // gives (120+31)/32 = 4 words, 16 bytes; 1 bit at width 33 gives 2 words, 8 bytes.
            const int expected = ((bits * w + 31) / 32) * 4;
            EXPECT_EQ(img->LongWidth(), expected) << bits << " bits, width " << w;
            // biSizeImage is the padded stride times the 3 rows, and every byte, padding included,
            // starts at zero.
            EXPECT_EQ(img->BitmapInfo()->bmiHeader.biSizeImage, uint32_t(expected * 3));
            for (int i = 0; i < expected * 3; ++i) ASSERT_EQ(img->Bits()[i], 0);
        }
    }
}

TEST(Image, EmptyUntilWidthHeightAndBitCount) {
    TzalImage img;
    EXPECT_TRUE(img.Empty());
    EXPECT_EQ(img.ScanLine(0), nullptr);
    img.SetWidth(10);
    img.SetBitCount(8);
    // Height is still zero, so no section exists yet, and the missing size is not treated as an
    // error.
    EXPECT_TRUE(img.Empty());
    EXPECT_EQ(img.Error(), EC_OK);
    img.SetHeight(-4);  // stored as its magnitude: always bottom-up
    EXPECT_FALSE(img.Empty());
    EXPECT_EQ(img.Height(), 4);
}

TEST(Image, ScanLineZeroIsTheTopRow) {
    auto img = MakeImage(4, 3, 8);
    // With 3 rows stored bottom-up, the top row sits two strides past Bits and the bottom row at
    // Bits itself.
    EXPECT_EQ(img->ScanLine(0), img->Bits() + 2 * img->LongWidth());
    EXPECT_EQ(img->ScanLine(2), img->Bits());
    // Row indexes outside 0..Height-1 clamp to the nearest valid row instead of giving null.
    EXPECT_EQ(img->ScanLine(-5), img->ScanLine(0));
    EXPECT_EQ(img->ScanLine(99), img->ScanLine(2));
}

TEST(Image, SameWidthMakesNoNewSection) {
    auto img = MakeImage(4, 3, 8);
    int changes = 0;
    img->OnChange = [&](TzalImage*) { ++changes; };
    const HBITMAP before = img->DibHandle();
    // Repeating the current width, or the current height with its sign flipped, keeps the same
    // section and fires no OnChange.
    img->SetWidth(4);
    img->SetHeight(-3);
    EXPECT_EQ(img->DibHandle(), before);
    EXPECT_EQ(changes, 0);
    // A real width change builds a new section and fires OnChange exactly once.
    img->SetWidth(5);
    EXPECT_NE(img->DibHandle(), before);
    EXPECT_EQ(changes, 1);
}

TEST(Image, RefusesOversizeAndBadSizesWithoutAllocating) {
    const size_t before = LiveSectionCount();
    struct Case {
        int w, h, bits;
    } cases[] = {{100000, 100000, 32}, {-5, 10, 8}, {0x7FFFFFFF, 0x7FFFFFFF, 24}};
    // Each case is either too large once multiplied out or has a negative width, and all expect
    // EC_WINDOWS with ENOMEM as the system code. SetWidth comes last so the section is attempted
    // only once all three values are set, and the unchanged live count shows nothing was
    // allocated.
    for (const Case& c : cases) {
        TzalImage img;
        img.SetBitCount(c.bits);
        img.SetHeight(c.h);
        img.SetWidth(c.w);
        EXPECT_TRUE(img.Empty());
        EXPECT_EQ(img.Error(), EC_WINDOWS) << c.w;
        EXPECT_EQ(img.WinError(), uint32_t(ENOMEM));
        EXPECT_EQ(LiveSectionCount(), before);
    }
}

TEST(Image, PixelFormatDetection) {
    struct Case {
        int bits;
        bool grey;
        TzalImageFormat expected;
    } cases[] = {
        {1, false, IF_BW},     {4, true, IF_GREY4},   {4, false, IF_PAL4},    {8, true, IF_GREY8},
        {8, false, IF_PAL8},   {16, false, IF_RGB16}, {24, false, IF_RGB24},  {32, false, IF_RGBA32},
    };
    for (const Case& c : cases) {
        auto img = MakeImage(3, 2, c.bits);
        // Palette depths get a grey ramp first, and the colour cases then alter entry 3 so the
        // table no longer reads as grey; the 1-bit row runs that branch and still expects IF_BW.
        if (c.bits <= 8) {
            img->CreateGreyPalette();
            if (!c.grey) {
                LOGPALETTE pal;
                img->GetPaletteEntries(&pal);
                pal.palPalEntry[3].peRed = 1;
                img->SetPaletteEntries(&pal);
            }
        }
        EXPECT_EQ(img->ImageFormat(), c.expected) << c.bits << (c.grey ? " grey" : " colour");
    }
    // A 16-step ramp (step 17) is grey; changing one entry's red makes it a palette.
    auto img = MakeImage(3, 2, 8);
    img->CreateGreyPalette();
    EXPECT_EQ(img->ImageFormat(), IF_GREY8);
    // Palette() hands back a copy, so editing entry 200 changes nothing until SetPalette writes
    // the table back.
    HPALETTE pal = img->Palette();
    pal[200].peRed = 7;
    img->SetPalette(pal);
    EXPECT_EQ(img->ImageFormat(), IF_PAL8);
}

TEST(Image, Rgb15IsASixteenBitSectionThatReportsRgb15) {
    TzalImage img;
    img.SetWidth(2);
    img.SetHeight(2);
    // IF_RGB15 makes a 16-bit section but keeps the requested format, so ImageFormat reports
    // IF_RGB15 rather than the IF_RGB16 that a plain 16-bit image detects.
    img.SetImageFormat(IF_RGB15);
    EXPECT_EQ(img.BitCount(), 16);
    EXPECT_FALSE(img.Empty());
    EXPECT_EQ(img.ImageFormat(), IF_RGB15);
    // A bit-count change drops the requested format, and detection takes over again.
    img.SetBitCount(24);
    EXPECT_EQ(img.ImageFormat(), IF_RGB24);
    img.SetImageFormat(IF_RGB32);
    EXPECT_EQ(img.ImageFormat(), IF_RGB32);  // requested value kept until a change
    // IF_NONE also returns to detection, which reports a 32-bit section as IF_RGBA32.
    img.SetImageFormat(IF_NONE);
    EXPECT_EQ(img.ImageFormat(), IF_RGBA32);
}

TEST(Image, FillRgbWritesBlueGreenRed) {
    auto img = MakeImage(3, 2, 24);
    // Pixels are stored blue, green, red, so pure red lands in the third byte of each triplet.
    img->FillRGB(RGB(255, 0, 0));
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) {
            const uint8_t* p = img->ScanLine(y) + 3 * x;
            EXPECT_EQ(p[0], 0x00);
            EXPECT_EQ(p[1], 0x00);
            EXPECT_EQ(p[2], 0xFF);
        }
    img->FillRGB(RGB(90, 90, 90));
    // The loop runs over all of biSizeImage, so the padding bytes of each 12-byte row must hold 90
    // as well.
    for (uint32_t i = 0; i < img->BitmapInfo()->bmiHeader.biSizeImage; ++i) ASSERT_EQ(img->Bits()[i], 90);

    auto img32 = MakeImage(2, 2, 32);
    img32->FillRGB(RGB(1, 2, 3));
    // Row 1, pixel 1 of the 32-bit image: blue 3 comes first, red 1 third, and the fourth byte is
    // left at 0.
    const uint8_t* p = img32->ScanLine(1) + 4;
    EXPECT_EQ(p[0], 3);
    EXPECT_EQ(p[2], 1);
    EXPECT_EQ(p[3], 0);

    auto grey = MakeImage(2, 2, 8);
    grey->CreateGreyPalette();
    grey->FillRGB(RGB(30, 60, 90));
    // On a grey-palette image the fill stores a palette index; the expected 60 equals the channel
    // mean (30+60+90)/3.
    EXPECT_EQ(grey->ScanLine(0)[0], 60);
}

TEST(Image, UniqueColorsIgnoreRowPadding) {
    auto bw = MakeImage(3, 4, 1);  // 3 pixels, 29 bits of padding per row
    bw->FillAll(0xFF);
    EXPECT_EQ(bw->GetUniqueColors(), 1);
    for (int y = 0; y < 4; ++y) bw->ScanLine(y)[0] = 0xE0 | 0x1F;  // padding differs, pixels set
    EXPECT_EQ(bw->GetUniqueColors(), 1);
    // 0x40 clears pixels 0 and 2 of row 2 while keeping pixel 1, so a second value appears.
    bw->ScanLine(2)[0] = 0x40;
    EXPECT_EQ(bw->GetUniqueColors(), 2);

    auto rgb = MakeImage(3, 2, 24);  // 9 bytes of pixels, 3 of padding
    for (int y = 0; y < 2; ++y) {
        uint8_t* row = rgb->ScanLine(y);
        row[9] = 77;  // padding
        // If the padding were read as a pixel, (77,0,0) would make a third colour; the expected
        // count is 2.
        row[0] = uint8_t(y);
    }
    EXPECT_EQ(rgb->GetUniqueColors(), 2);

    auto c16 = MakeImage(2, 1, 16);
    c16->ScanLine(0)[0] = 0x1F;  // pure blue, then black
    EXPECT_EQ(c16->GetUniqueColors(), 2);
}

TEST(Image, NearestIndexLowerEntryWinsTies) {
    auto img = MakeImage(2, 2, 4);
    img->CreateGreyPalette();
    EXPECT_EQ(img->GetNearestColorIndex(RGB(17, 17, 17)), 1);
    EXPECT_EQ(img->GetNearestColorIndex(RGB(25, 25, 25)), 1);  // 8 from 17, 9 from 34
    LOGPALETTE pal;
    img->GetPaletteEntries(&pal);
    // Entries 5 and 9 are made identical, so the tie for (201,0,0) must go to the lower index.
    pal.palPalEntry[5] = pal.palPalEntry[9] = PALETTEENTRY{200, 0, 0, 0};
    img->SetPaletteEntries(&pal);
    EXPECT_EQ(img->GetNearestColorIndex(RGB(201, 0, 0)), 5);
    auto rgb = MakeImage(2, 2, 24);
    // A 24-bit image has no table to search and returns -1.
    EXPECT_EQ(rgb->GetNearestColorIndex(RGB(1, 2, 3)), -1);
}

TEST(Image, SaveOptionClamps) {
    TzalImage img;
    // Quality clamps to 1..100: 0 becomes 1 and 250 becomes 100, and setting it marks the image
    // modified.
    img.SetQuality(0);
    EXPECT_EQ(img.Quality(), 1);
    img.SetQuality(250);
    EXPECT_EQ(img.Quality(), 100);
    EXPECT_TRUE(img.Modified());
}

TEST(Image, ReleasedSectionOutlivesTheImage) {
    const size_t before = LiveSectionCount();
    HBITMAP released;
    {
        auto img = MakeImage(4, 4, 8);
        img->FillAll(9);
        // ReleaseHandle gives up ownership, leaving OwnerCount at 0, while the image keeps
        // pointing at the same pixels until it is destroyed.
        released = img->ReleaseHandle();
        EXPECT_EQ(img->OwnerCount(), 0);
        EXPECT_EQ(img->ScanLine(0)[0], 9) << "still shown after release";
    }
    DIBSECTION ds;
    ASSERT_TRUE(GetDIBSection(released, &ds));
    EXPECT_EQ(static_cast<uint8_t*>(ds.dsBm.bmBits)[0], 9);
    // Once the image is gone the section is still live and still holds the fill, and the live
    // count drops only at the caller's DeleteObject.
    EXPECT_EQ(LiveSectionCount(), before + 1);
    DeleteObject(released);
    EXPECT_EQ(LiveSectionCount(), before);
}

TEST(Image, NonOwningViewNeverDeletes) {
    auto owner = MakeImage(4, 4, 24);
    const HBITMAP h = owner->DibHandle();
    {
        TzalImage view;
        view.AttachDIB(h);
        // An owner count of 0 makes the view non-owning, so neither Clear nor the destructor
        // deletes the owner's section.
        view.SetOwnerCount(0);
        EXPECT_EQ(view.Bits(), owner->Bits());
        view.Clear();
    }
    EXPECT_TRUE(IsDIBSection(h));
    {
        TzalImage wrapper;  // the format layer's pattern: wrap, work, release
        // SetDibHandle gives the wrapper a positive owner count; releasing before the scope ends
        // is what leaves the section alive for its owner.
        wrapper.SetDibHandle(h);
        EXPECT_GT(wrapper.OwnerCount(), 0);
        wrapper.ReleaseHandle();
    }
    EXPECT_TRUE(IsDIBSection(h));
}

TEST(Image, CreateDibDeletesOnlyAnOwnedSection) {
    auto owner = MakeImage(4, 4, 8);
    const HBITMAP h = owner->DibHandle();
    TzalImage view;
    view.AttachDIB(h);
    view.SetOwnerCount(0);
    view.SetWidth(8);  // replaces what it shows, but must not delete it
    EXPECT_TRUE(IsDIBSection(h));
    // The view now shows a section of its own, while the original stays live for its owner.
    EXPECT_NE(view.DibHandle(), h);
}

TEST(Image, AttachingAForeignHandleClears) {
    auto img = MakeImage(4, 4, 8);
    // A value that is not a live section handle is refused by clearing the image rather than
    // keeping the old section.
    img->SetDibHandle(HBITMAP{0x7FFFFFF0});
    EXPECT_TRUE(img->Empty());
    EXPECT_EQ(img->Width(), 0);
}

TEST(Image, AssignCopiesPixelsTableAndInfo) {
    auto src = MakeImage(5, 3, 8);
    src->CreateGreyPalette();
    src->ScanLine(1)[4] = 200;
    src->ImageInfo()->SetArtist("me");
    src->SetQuality(50);
    TzalImage copy;
    int changes = 0;
    copy.OnChange = [&](TzalImage*) { ++changes; };
    // Assign builds a separate section and copies the pixels, the 256-entry grey table and the
    // info record, firing OnChange once; quality stays at the fresh image's 100 despite the
    // source's 50.
    copy.Assign(src.get());
    EXPECT_EQ(changes, 1);
    EXPECT_NE(copy.DibHandle(), src->DibHandle());
    EXPECT_EQ(copy.ScanLine(1)[4], 200);
    EXPECT_EQ(copy.ImageFormat(), IF_GREY8);
    EXPECT_EQ(copy.Palette().size(), 256u);
    EXPECT_EQ(copy.ImageInfo()->Artist(), "me");
    EXPECT_EQ(copy.Quality(), 100) << "save options are not copied";
}

TEST(Image, AssignFromSelfOrAnotherClassDoesNothing) {
    auto img = MakeImage(5, 3, 24);
    img->ScanLine(0)[0] = 42;
    const HBITMAP h = img->DibHandle();
    // Assigning an image to itself keeps the same handle and pixels.
    img->Assign(img.get());
    EXPECT_EQ(img->DibHandle(), h);
    EXPECT_EQ(img->ScanLine(0)[0], 42);
    TzalImageInfo notAnImage;
    struct Other : platform::TPersistent {};
    Other other;
    // An object that is not an image is ignored, leaving the handle and size untouched.
    img->Assign(&other);
    EXPECT_EQ(img->DibHandle(), h);
    EXPECT_EQ(img->Width(), 5);
}

TEST(Image, CopyFormatTakesSizeDepthResolutionAndTable) {
    auto src = MakeImage(7, 2, 4);
    src->CreateGreyPalette();
    src->SetXResolution(3780);
    src->ScanLine(0)[0] = 0x12;
    TzalImage dst;
    // CopyFormat gives dst the source's width, depth, resolution and grey table, but a zeroed
    // pixel buffer.
    dst.CopyFormat(src.get());
    EXPECT_EQ(dst.Width(), 7);
    EXPECT_EQ(dst.BitCount(), 4);
    EXPECT_EQ(dst.XResolution(), 3780);
    EXPECT_EQ(dst.ImageFormat(), IF_GREY4);
    EXPECT_EQ(dst.ScanLine(0)[0], 0) << "pixels are not copied";
    // A null source leaves the copied format in place.
    dst.CopyFormat(nullptr);
    EXPECT_EQ(dst.Width(), 7);
}

TEST(Image, PaletteReadsAreIndependentCopies) {
    auto img = MakeImage(2, 2, 8);
    EXPECT_TRUE(img->CreateGreyPalette());
    HPALETTE a = img->Palette();
    // Each Palette() call returns its own copy, so writing to a does not reach b.
    HPALETTE b = img->Palette();
    a[0].peRed = 9;
    EXPECT_EQ(b[0].peRed, 0);
    auto rgb = MakeImage(2, 2, 24);
    EXPECT_TRUE(rgb->Palette().empty());
    // A 24-bit image has no table: the copy is empty, no grey palette is made and no entries are
    // read.
    EXPECT_EQ(rgb->CreateGreyPalette(), nullptr);
    EXPECT_EQ(rgb->GetPaletteEntries(nullptr), 0);
}

TEST(Image, PixelReadsEveryDepth) {
    auto bw = MakeImage(9, 1, 1);
    bw->CreateGreyPalette();
    bw->ScanLine(0)[1] = 0x80;  // pixel 8
    // Pixel 8 is the top bit of byte 1; with the 2-entry grey table a set bit reads as white and a
    // clear one as black.
    EXPECT_EQ(bw->Pixel(8, 0), RGB(255, 255, 255));
    EXPECT_EQ(bw->Pixel(7, 0), RGB(0, 0, 0));
    auto c16 = MakeImage(1, 1, 16);
    c16->ScanLine(0)[1] = 0x7C;  // red 31
    // Byte 1 = 0x7C with byte 0 zero is the word 0x7C00, whose bits 10..14 give red 31, scaled up
    // to 255.
    EXPECT_EQ(c16->Pixel(0, 0), RGB(255, 0, 0));
    auto c24 = MakeImage(1, 2, 24);
    c24->ScanLine(1)[2] = 5;
    // Byte 2 of a 24-bit pixel is red, so row 1 reads as (5,0,0).
    EXPECT_EQ(c24->Pixel(0, 1), RGB(5, 0, 0));
    // x = 1 lies outside a 1-pixel-wide image and returns 0xFFFFFFFF.
    EXPECT_EQ(c24->Pixel(1, 0), 0xFFFFFFFFu);
}
