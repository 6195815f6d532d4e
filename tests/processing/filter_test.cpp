/*
 * Exercises the image filter through ApplyFilter, which builds a result of the source's size and
 * format, copies the colour table for images of 8 bits or fewer, and runs one Filter(kind) on
 * source slot 0. Outputs are checked against direct reference code: ClampedGrey repeats edge
 * pixels, KernelSum weighs a window in reading order with 64-bit sums, and rank kinds are compared
 * with sorted windows. A TzalImageFilter reused across calls keeps its size, scale and bias, and
 * several tests rely on that. When OpenCV is available, median and convolution results are also
 * compared with its functions.
 */
#include "imaging/processing/image_filter.h"
#include "imaging/processing/quick_sort.h"
#include "processing/color_test_images.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#ifdef VELTRANE_HAVE_OPENCV
#include <opencv2/imgproc.hpp>
#endif

using namespace colortest;

namespace {

// Pixel values are rng() % levels, so a small levels value such as 4 gives windows full of ties; a
// fixed seed makes every run see the same image.
std::unique_ptr<TzalImage> RandomGrey(int w, int h, unsigned seed, int levels = 256) {
    auto img = Make(w, h, IF_GREY8);
    std::mt19937 rng(seed);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) img->ScanLine(y)[x] = uint8_t(rng() % unsigned(levels));
    return img;
}

// Writes every byte up to biSizeImage, so colour channels and any fourth bytes all get random
// values.
std::unique_ptr<TzalImage> RandomColour(int w, int h, TzalImageFormat f, unsigned seed) {
    auto img = Make(w, h, f);
    std::mt19937 rng(seed);
    for (uint32_t i = 0; i < img->BitmapInfo()->bmiHeader.biSizeImage; ++i) img->Bits()[i] = uint8_t(rng());
    return img;
}

// The result is made fresh on each call, while f keeps whatever settings earlier calls or setters
// left in it.
std::unique_ptr<TzalImage> ApplyFilter(TzalImageFilter& f, TzalImage* src, uint8_t kind) {
    auto result = Make(src->Width(), src->Height(), src->ImageFormat());
    if (src->BitCount() <= 8) result->SetPalette(src->Palette());
    f.SetSourceImage(0, src);
    f.SetResultImage(result.get());
    f.Filter(kind);
    return result;
}

// The straightforward definition: clamped window, weights in reading order.
int ClampedGrey(TzalImage& img, int x, int y) {
    // Clamping repeats the border: on a 13-wide image x = -1 reads column 0 and x = 14 reads
    // column 12.
    x = std::clamp(x, 0, img.Width() - 1);
    y = std::clamp(y, 0, img.Height() - 1);
    return img.ScanLine(y)[x];
}

// Saturates to the byte range: -5 gives 0 and 300 gives 255.
uint8_t ClampRef(int64_t v) { return uint8_t(std::clamp<int64_t>(v, 0, 255)); }

// The window starts fw / 2 left of and fh / 2 above the pixel, so a 3-wide kernel covers x-1..x+1
// and a 2-wide one covers x-1..x; weights are read row by row as k[i * fw + j].
int64_t KernelSum(TzalImage& img, int x, int y, const int32_t* k, int fw, int fh) {
    int64_t s = 0;
    for (int i = 0; i < fh; ++i)
        for (int j = 0; j < fw; ++j) s += int64_t(k[i * fw + j]) * ClampedGrey(img, x - fw / 2 + j, y - fh / 2 + i);
    return s;
}

}  // namespace

// A flat image of 90 shows each kind's response to no change: the first group keeps 90, the second
// gives 0, and kind 8 gives 127, the bias the component records for it.
TEST(Filter, FlatAndStepImages) {
    auto flat = Make(6, 5, IF_GREY8);
    flat->FillAll(90);
    struct Case {
        uint8_t kind;
        int expected;
    } cases[] = {{2, 90}, {3, 90}, {4, 90}, {9, 90}, {23, 90}, {24, 90}, {25, 90}, {26, 90}, {27, 90},
                 {28, 90}, {5, 0},  {10, 0},  {13, 0}, {21, 0},  {22, 0},  {29, 0},  {30, 0},  {31, 0},
                 {32, 0},  {8, 127}};
    for (const Case& c : cases) {
        TzalImageFilter f;
        auto out = ApplyFilter(f, flat.get(), c.kind);
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 6; ++x) ASSERT_EQ(out->ScanLine(y)[x], c.expected) << int(c.kind);
    }
    // Columns 3..5 are set to 255; the other columns are never written and are expected as 0
    // wherever no edge is reported.
    auto step = Make(6, 4, IF_GREY8);
    for (int y = 0; y < 4; ++y)
        for (int x = 3; x < 6; ++x) step->ScanLine(y)[x] = 255;
    for (uint8_t kind : {22, 30, 21, 29}) {
        TzalImageFilter f;
        auto out = ApplyFilter(f, step.get(), kind);
        // Only kinds 22 and 30 report the step, and only on columns 2 and 3 either side of it;
        // kinds 21 and 29 give 0 everywhere.
        const bool edge = kind == 22 || kind == 30;
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 6; ++x)
                ASSERT_EQ(out->ScanLine(y)[x], edge && (x == 2 || x == 3) ? 255 : 0) << int(kind) << " x " << x;
    }
}

// Kind 9's table values (5 × 5, scale 331, bias 0) are copied into the component and stay readable
// after Filter returns.
TEST(Filter, RecordsStayInTheComponent) {
    TzalImageFilter f;
    auto img = RandomGrey(4, 4, 1);
    ApplyFilter(f, img.get(), 9);
    EXPECT_EQ(f.FilterWidth(), 5);
    EXPECT_EQ(f.FilterHeight(), 5);
    EXPECT_EQ(f.Scale(), 331);
    EXPECT_EQ(f.Bias(), 0);
    ApplyFilter(f, img.get(), 8);
    EXPECT_EQ(f.Bias(), 127);
    // The setters clamp: a height of 1 becomes 3, 40 becomes 15, and a scale of 0 is stored as 1.
    f.SetFilterHeight(1);
    EXPECT_EQ(f.FilterHeight(), 3);
    f.SetFilterHeight(40);
    EXPECT_EQ(f.FilterHeight(), 15);
    f.SetScale(0);
    EXPECT_EQ(f.Scale(), 1);
}

// With a 3 × 5 kernel the valid ranges are index 0..1, x 0..2 and y 0..4; each message names the
// out-of-range value and its range.
TEST(Filter, UserKernelRangeErrors) {
    TzalImageFilter f;
    f.SetFilterWidth(3);
    f.SetFilterHeight(5);
    struct Case {
        int index, x, y;
        const char* message;
    } cases[] = {
        {0, 3, 0, "Index = 3 is not within the valid range of 0..2"},
        {2, 0, 0, "Index = 2 is not within the valid range of 0..1"},
        {0, 0, 5, "Index = 5 is not within the valid range of 0..4"},
    };
    for (const Case& c : cases) {
        try {
            f.GetUserFilter(c.index, c.x, c.y);
            ADD_FAILURE() << "no range error";
        } catch (const ERangeError& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
    }
    // SetUserFilter checks ranges the same way, here rejecting x = -1.
    EXPECT_THROW(f.SetUserFilter(0, -1, 0, 5), ERangeError);
}

// The centre of a 3 × 5 kernel is (1, 2), matching KernelSum's fw / 2 and fh / 2 offsets; a lone 1
// there makes kind 34 return each source pixel unchanged.
TEST(Filter, CentredUserKernelReproducesTheSource) {
    TzalImageFilter f;
    f.SetFilterWidth(3);
    f.SetFilterHeight(5);
    f.SetUserFilter(0, 1, 2, 1);
    auto img = RandomGrey(7, 6, 4);
    auto out = ApplyFilter(f, img.get(), 34);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 7; ++x) ASSERT_EQ(out->ScanLine(y)[x], img->ScanLine(y)[x]);
}

// Every kind 2..39 that has a table record is checked against the clamped sum / Divisor + Bias;
// kind 1 is left out of this check.
TEST(Filter, KernelKindsMatchTheDefinition) {
    auto img = RandomGrey(13, 9, 8);
    for (int kind = 1; kind <= 39; ++kind) {
        const TFilterKernel* rec = TzalImageFilter::KernelTable(kind);
        if (!rec || kind == 1) continue;
        TzalImageFilter f;
        auto out = ApplyFilter(f, img.get(), uint8_t(kind));
        const bool absolute = kind == 21 || kind == 22 || kind == 29 || kind == 30;
        for (int y = 0; y < 9; ++y)
            for (int x = 0; x < 13; ++x) {
                int64_t s = KernelSum(*img, x, y, rec->Weights, rec->Size, rec->Size);
                // Kinds 21, 22, 29 and 30 take the absolute sum before dividing, which fits their
                // results on the step image.
                if (absolute) s = std::llabs(s);
                // C++ division truncates toward zero, so a sum of -7 with divisor 3 gives -2, not
                // -3; the filter has to round the same way to pass.
                ASSERT_EQ(out->ScanLine(y)[x], ClampRef(s / rec->Divisor + rec->Bias)) << kind;
            }
    }
}

// Each weight is 40,000,000: on a flat 200 image a 15 × 15 sum reaches 225 × 200 × 40,000,000 =
// 1.8e12, far past the 32-bit range, so a narrow accumulator would wrap instead of saturating.
TEST(Filter, DualKernelsUseWideSums) {
    TzalImageFilter f;
    f.SetFilterSize(15);
    for (int y = 0; y < 15; ++y)
        for (int x = 0; x < 15; ++x) {
            f.SetUserFilter(0, x, y, 40000000);
            f.SetUserFilter(1, x, y, -40000000);
        }
    auto img = Make(3, 3, IF_GREY8);
    img->FillAll(200);
    // Kinds 34, 36, 37 and 39 must saturate at 255; kind 38 is expected to give 0 on the same
    // input.
    for (uint8_t kind : {34, 36, 37, 39}) {
        auto out = ApplyFilter(f, img.get(), kind);
        EXPECT_EQ(out->ScanLine(1)[1], 255) << int(kind) << " must not wrap";
    }
    auto out = ApplyFilter(f, img.get(), 38);
    EXPECT_EQ(out->ScanLine(1)[1], 0);
}

// Before filtering, the result's fourth bytes are set to 42 so any write to them would show.
TEST(Filter, ColourImagesFilterEachChannelAndKeepTheFourthByte) {
    auto img = RandomColour(9, 7, IF_RGBA32, 3);
    auto result = Make(9, 7, IF_RGBA32);
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 9; ++x) result->ScanLine(y)[4 * x + 3] = 42;
    TzalImageFilter f;
    f.SetSourceImage(0, img.get());
    f.SetResultImage(result.get());
    f.Filter(13);
    const TFilterKernel* lap = TzalImageFilter::KernelTable(13);
    // Each of channels 0..2 is pulled into its own grey plane and compared with the clamped raw 3
    // × 3 sum of kind 13's weights, with no divisor or bias applied.
    for (int c = 0; c < 3; ++c) {
        auto plane = Make(9, 7, IF_GREY8);
        for (int y = 0; y < 7; ++y)
            for (int x = 0; x < 9; ++x) plane->ScanLine(y)[x] = img->ScanLine(y)[4 * x + c];
        for (int y = 0; y < 7; ++y)
            for (int x = 0; x < 9; ++x) {
                ASSERT_EQ(result->ScanLine(y)[4 * x + c], ClampRef(KernelSum(*plane, x, y, lap->Weights, 3, 3)));
                ASSERT_EQ(result->ScanLine(y)[4 * x + 3], 42);
            }
    }
}

// Palette entry i is (i, 0, 9, 0) and the pixels are random indices, so rank kinds work on the
// index bytes themselves.
TEST(Filter, PaletteImagesAndMismatchedResults) {
    auto pal = Make(5, 5, IF_PAL8);
    platform::LOGPALETTE lp;
    lp.palNumEntries = 256;
    for (int i = 0; i < 256; ++i) lp.palPalEntry[i] = platform::PALETTEENTRY{uint8_t(i), 0, 9, 0};
    pal->SetPaletteEntries(&lp);
    std::mt19937 rng(1);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 5; ++x) pal->ScanLine(y)[x] = uint8_t(rng());
    TzalImageFilter f;
    auto sharp = ApplyFilter(f, pal.get(), 23);
    EXPECT_EQ(sharp->ScanLine(2)[2], 0) << "kernel kinds leave a palette result untouched";
    auto median = ApplyFilter(f, pal.get(), 16);
    // The reference window at (2, 2) lies wholly inside the 5 × 5 image, so no clamping is needed;
    // win[4] is the middle of nine sorted values.
    std::vector<uint8_t> win;
    for (int i = -1; i <= 1; ++i)
        for (int j = -1; j <= 1; ++j) win.push_back(pal->ScanLine(2 + i)[2 + j]);
    std::sort(win.begin(), win.end());
    EXPECT_EQ(median->ScanLine(2)[2], win[4]);

    // For a 5-wide result and a 6-wide source, Filter(16) leaves column 0 at its initial 0 in
    // every row.
    auto img = RandomGrey(6, 6, 2);
    auto small = Make(5, 6, IF_GREY8);
    f.SetSourceImage(0, img.get());
    f.SetResultImage(small.get());
    f.Filter(16);
    for (int y = 0; y < 6; ++y) EXPECT_EQ(small->ScanLine(y)[0], 0);
}

TEST(Filter, RankKindsOnTheExamples) {
    auto nine = Grey8(3, 3, {1, 2, 3, 4, 5, 6, 7, 8, 9});
    TzalImageFilter f;
    EXPECT_EQ(ApplyFilter(f, nine.get(), 16)->ScanLine(1)[1], 5);
    auto four = Grey8(2, 2, {10, 20, 30, 40});
    // With size 2 the window at (1, 1) covers columns and rows 0..1, so the sorted values 10, 20,
    // 30, 40 give index 4 / 2 = 2, which holds 30.
    f.SetFilterSize(2);
    EXPECT_EQ(ApplyFilter(f, four.get(), 16)->ScanLine(1)[1], 30);

    auto cols = Make(5, 3, IF_GREY8);
    for (int y = 0; y < 3; ++y)
        for (int x = 1; x < 5; ++x) cols->ScanLine(y)[x] = 100;
    // f still holds size 2, so the expectations fit a window over columns x-1 and x: x = 0 clamps
    // to column 0 twice giving 0, x = 1 gives (0 + 100) / 2 = 50, and x = 3 gives 100.
    auto avg = ApplyFilter(f, cols.get(), 1);
    EXPECT_EQ(avg->ScanLine(1)[0], 0);
    EXPECT_EQ(avg->ScanLine(1)[1], 50);
    EXPECT_EQ(avg->ScanLine(1)[3], 100);

    // A fresh filter, so kind 15 starts from default settings; after it runs, Scale reads 9.
    TzalImageFilter m;
    auto stepImg = Grey8(4, 1, {0, 0, 200, 200});
    auto mm = ApplyFilter(m, stepImg.get(), 15);
    EXPECT_EQ(mm->ScanLine(0)[1], 0);
    EXPECT_EQ(mm->ScanLine(0)[2], 200);
    EXPECT_EQ(m.Scale(), 9);
    auto half = Grey8(3, 1, {0, 100, 200});
    EXPECT_EQ(ApplyFilter(m, half.get(), 15)->ScanLine(0)[1], 200) << "a tie gives the maximum";
    m.SetFilterSize(7);
    EXPECT_EQ(ApplyFilter(m, half.get(), 15)->ScanLine(0)[1], 0) << "width 7 leaves the result alone";
}

// A single 250 in a field of 20 and a single 5 in a field of 220 must each take their
// surroundings' value, kind 17 for the bright grain and kind 18 for the dark one.
TEST(Filter, DegrainRemovesSingleGrains) {
    auto bright = Make(7, 7, IF_GREY8);
    bright->FillAll(20);
    bright->ScanLine(3)[3] = 250;
    TzalImageFilter f;
    EXPECT_EQ(ApplyFilter(f, bright.get(), 17)->ScanLine(3)[3], 20);
    auto dark = Make(7, 7, IF_GREY8);
    dark->FillAll(220);
    dark->ScanLine(3)[3] = 5;
    EXPECT_EQ(ApplyFilter(f, dark.get(), 18)->ScanLine(3)[3], 220);
    f.SetFilterSize(2);  // the shortest list, where the last triple runs out
    // No value is checked here: the call only has to complete with the smallest window size.
    ApplyFilter(f, dark.get(), 7);
}

// Size 4 on a 10 × 10 image gives tiles starting at 0, 4 and 8; the last row and column of tiles
// are only 2 wide, since 10 = 4 + 4 + 2.
TEST(Filter, MosaicTiles) {
    auto img = RandomGrey(10, 10, 5);
    TzalImageFilter f;
    f.SetFilterSize(4);
    auto out = ApplyFilter(f, img.get(), 20);
    for (int ty = 0; ty < 3; ++ty)
        for (int tx = 0; tx < 3; ++tx) {
            const int h = ty == 2 ? 2 : 4, w = tx == 2 ? 2 : 4;
            int sum = 0;
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) sum += img->ScanLine(ty * 4 + y)[tx * 4 + x];
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) ASSERT_EQ(out->ScanLine(ty * 4 + y)[tx * 4 + x], sum / (w * h));
        }
}

// Kind 12 runs with at most 3 iterations and must leave the caller's source byte for byte as the
// snapshot taken before.
TEST(Filter, KFillDespecklesOnAPrivateCopy) {
    auto img = Make(12, 12, IF_GREY8);
    img->ScanLine(5)[5] = 1;  // an isolated 1
    for (int y = 0; y < 12; ++y) img->ScanLine(y)[11] = 1;  // in the last column: stays
    auto before = std::vector<uint8_t>(img->Bits(), img->Bits() + img->BitmapInfo()->bmiHeader.biSizeImage);
    TzalImageFilter f;
    f.SetMaxIterations(3);
    auto out = ApplyFilter(f, img.get(), 12);
    EXPECT_EQ(out->ScanLine(5)[5], 0);
    EXPECT_EQ(out->ScanLine(4)[11], 1);
    EXPECT_GE(f.Iterations(), 1);
    // Running kind 12 sets FilterWidth to 5.
    EXPECT_EQ(f.FilterWidth(), 5);
    EXPECT_TRUE(std::equal(before.begin(), before.end(), img->Bits())) << "the caller's source is untouched";

    // The inverse case: a single 0 inside a field of 1 is filled to 1.
    auto hole = Make(9, 9, IF_GREY8);
    hole->FillAll(1);
    hole->ScanLine(4)[4] = 0;
    EXPECT_EQ(ApplyFilter(f, hole.get(), 12)->ScanLine(4)[4], 1);

    // With source and result the same image, the isolated 1 at (5, 5) survives.
    TzalImageFilter same;
    same.SetSourceImage(0, img.get());
    same.SetResultImage(img.get());
    same.Filter(12);
    EXPECT_EQ(img->ScanLine(5)[5], 1) << "in place it changes nothing";
}

TEST(Filter, QuickSortAndFastMedianAgree) {
    uint8_t three[] = {3, 1, 2};
    // QuickSort takes inclusive bounds: 0..2 sorts all three values, and a one-element range such
    // as 1..1 must leave the array alone.
    QuickSort(three, 0, 2);
    EXPECT_EQ(three[0], 1);
    EXPECT_EQ(three[2], 3);
    QuickSort(three, 1, 1);
    // Every window size the network handles, against the sorting definition.
    std::mt19937 rng(99);
    // Sizes 2 to 5 use the same window placement as KernelSum; for even sizes win[size * size / 2]
    // is the upper of the two middle values, index 2 of 4 for size 2.
    for (int size = 2; size <= 5; ++size) {
        // Size 3 gets only 4 grey levels, so nearly every window contains equal values.
        auto img = RandomGrey(70, 40, unsigned(size), size == 3 ? 4 : 256);  // few levels: many ties
        TzalImageFilter f;
        f.SetFilterSize(uint16_t(size));
        auto fast = ApplyFilter(f, img.get(), 16);
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 70; ++x) {
                std::vector<uint8_t> win;
                for (int i = 0; i < size; ++i)
                    for (int j = 0; j < size; ++j) win.push_back(uint8_t(ClampedGrey(*img, x - size / 2 + j, y - size / 2 + i)));
                QuickSort(win.data(), 0, int32_t(win.size()) - 1);
                ASSERT_EQ(fast->ScanLine(y)[x], win[win.size() / 2]) << size;
            }
    }
}

#ifdef VELTRANE_HAVE_OPENCV
TEST(Filter, MedianMatchesOpenCVOnColour) {
    auto img = RandomColour(61, 37, IF_RGB24, 12);
    cv::Mat mat(37, 61, CV_8UC3);
    // Rows are copied one at a time through ScanLine, taking the 61 × 3 pixel bytes of each into
    // the matching row of the 3-channel matrix.
    for (int y = 0; y < 37; ++y) std::copy_n(img->ScanLine(y), 61 * 3, mat.ptr<uint8_t>(y));
    for (int size : {3, 5}) {
        TzalImageFilter f;
        f.SetFilterSize(uint16_t(size));
        auto out = ApplyFilter(f, img.get(), 16);
        cv::Mat ref;
        // cv::medianBlur works per channel; sizes 3 and 5 are compared byte for byte.
        cv::medianBlur(mat, ref, size);
        for (int y = 0; y < 37; ++y)
            for (int i = 0; i < 61 * 3; ++i) ASSERT_EQ(out->ScanLine(y)[i], ref.ptr<uint8_t>(y)[i]) << size;
    }
}

// cv::filter2D correlates without flipping the kernel and BORDER_REPLICATE repeats edges, matching
// KernelSum and ClampedGrey; its float sums are rounded with lrint before dividing and adding the
// bias.
TEST(Filter, ConvolutionMatchesOpenCVSums) {
    auto img = RandomGrey(47, 31, 21);
    cv::Mat mat(31, 47, CV_8UC1);
    for (int y = 0; y < 31; ++y) std::copy_n(img->ScanLine(y), 47, mat.ptr<uint8_t>(y));
    for (int kind : {3, 9, 23, 28}) {
        const TFilterKernel* rec = TzalImageFilter::KernelTable(kind);
        cv::Mat kernel(rec->Size, rec->Size, CV_32F);
        for (int i = 0; i < rec->Size * rec->Size; ++i) kernel.at<float>(i / rec->Size, i % rec->Size) = float(rec->Weights[i]);
        cv::Mat sums;
        cv::filter2D(mat, sums, CV_32F, kernel, cv::Point(-1, -1), 0, cv::BORDER_REPLICATE);
        TzalImageFilter f;
        auto out = ApplyFilter(f, img.get(), uint8_t(kind));
        for (int y = 0; y < 31; ++y)
            for (int x = 0; x < 47; ++x)
                ASSERT_EQ(out->ScanLine(y)[x], ClampRef(int64_t(std::lrint(sums.at<float>(y, x))) / rec->Divisor + rec->Bias)) << kind;
    }
}
#endif
