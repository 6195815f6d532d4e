/*
 * Checks the shared base of image operations through Kernel, a subclass that only makes protected
 * helpers public. It covers source slots and the size recorded from slot 0, the CheckSource error
 * rules, the wrapping index helper, a ring of zeroed line buffers including partial allocation
 * failure, and PrepareResult, which creates a result matching the source or reuses one already
 * set. Allocation failures are forced with processing::testhooks::FailNthAllocation, and each such
 * test passes 0 to it again before checking results.
 */
#include "common/image_fixtures.h"
#include "imaging/processing/image_kernel.h"
#include "imaging/processing/kernel_buffer.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using testsupport::MakeImage;

// Opens the protected helpers to the tests.
class Kernel : public TzalImageKernel {
public:
    using TzalImageKernel::AllocLineBuffers;
    using TzalImageKernel::CheckSource;
    using TzalImageKernel::FreeLineBuffers;
    using TzalImageKernel::LineBuffer;
    using TzalImageKernel::LineBufferScope;
    using TzalImageKernel::NextIndex;
    using TzalImageKernel::PrepareResult;
};

}  // namespace

TEST(ImageKernel, StartsEmpty) {
    Kernel k;
    EXPECT_EQ(k.Error(), EC_OK);
    EXPECT_FALSE(k.HasLineBuffers());
    for (uint16_t i = 0; i < 6; ++i) EXPECT_EQ(k.SourceImage(i), nullptr);
    EXPECT_EQ(k.ResultImage(), nullptr);
    // The SIMD flag starts at whatever CpuHasSimd reports; setting it true cannot raise it above
    // that, while false switches it off.
    EXPECT_EQ(k.HasMMX(), TzalImageKernel::CpuHasSimd());
    k.SetHasMMX(true);  // never on where the processor lacks the instructions
    EXPECT_EQ(k.HasMMX(), TzalImageKernel::CpuHasSimd());
    k.SetHasMMX(false);
    EXPECT_FALSE(k.HasMMX());
}

TEST(ImageKernel, SlotsAndRecordedSize) {
    Kernel k;
    auto a = MakeImage(7, 5, IF_GREY8);
    auto b = MakeImage(3, 2, IF_RGB24);
    // Slot index 5 is ignored, so slot 5 stays null and no size is recorded.
    k.SetSourceImage(5, a.get());  // no sixth slot
    EXPECT_EQ(k.SourceImage(5), nullptr);
    EXPECT_EQ(k.SourceWidth(), 0);

    k.SetSourceImage(0, a.get());
    EXPECT_EQ(k.SourceWidth(), 7);
    EXPECT_EQ(k.SourceHeight(), 5);
    // Width and height come only from slot 0 and survive clearing it, so they can describe an
    // image no longer held.
    k.SetSourceImage(1, b.get());  // only slot 0 records the size
    EXPECT_EQ(k.SourceWidth(), 7);
    k.SetSourceImage(0, nullptr);  // clearing keeps the last size
    EXPECT_EQ(k.SourceImage(0), nullptr);
    EXPECT_EQ(k.SourceWidth(), 7);
    EXPECT_EQ(k.SourceHeight(), 5);
    EXPECT_EQ(k.SourceImage(1), b.get());
}

// A null or empty source gives EC_NOSOURCE, a format outside the accepted set gives EC_COLORDEPTH,
// and a set holding only IF_NONE accepts any format; CheckSource returns true only when the code
// is EC_OK.
TEST(ImageKernel, CheckSource) {
    auto bw = MakeImage(4, 4, IF_BW);
    auto rgb = MakeImage(4, 4, IF_RGB24);
    TzalImage empty;
    const TzalImageFormats any{IF_NONE};
    const TzalImageFormats grey{IF_GREY8};
    struct Case {
        TzalImage* image;
        TzalImageFormats accepted;
        TzalErrorCode expected;
    } cases[] = {
        {nullptr, any, EC_NOSOURCE},
        {&empty, any, EC_NOSOURCE},
        {bw.get(), any, EC_OK},
        {rgb.get(), grey, EC_COLORDEPTH},
        {rgb.get(), TzalImageFormats{IF_GREY8, IF_RGB24}, EC_OK},
        {&empty, grey, EC_NOSOURCE},
    };
    for (const Case& c : cases) {
        Kernel k;
        k.SetSourceImage(0, c.image);
        EXPECT_EQ(k.CheckSource(0, c.accepted), c.expected == EC_OK);
        EXPECT_EQ(k.Error(), c.expected);
    }
    // A code already held is not cleared.
    Kernel k;
    k.SetSourceImage(2, rgb.get());
    k.SetError(EC_MEMORY);
    EXPECT_FALSE(k.CheckSource(2, any));
    EXPECT_EQ(k.Error(), EC_MEMORY);
}

TEST(ImageKernel, NextIndexWraps) {
    // NextIndex steps around a ring of the given length: 2 of 3 wraps to 0, and a ring of one
    // returns 0.
    EXPECT_EQ(Kernel::NextIndex(0, 3), 1);
    EXPECT_EQ(Kernel::NextIndex(1, 3), 2);
    EXPECT_EQ(Kernel::NextIndex(2, 3), 0);
    EXPECT_EQ(Kernel::NextIndex(0, 1), 0);
}

// Each of the three 16-byte buffers starts zeroed; index 3, past the ring, yields null.
TEST(ImageKernel, LineBufferRing) {
    Kernel k;
    ASSERT_TRUE(k.AllocLineBuffers(16, 3));
    for (int i = 0; i < 3; ++i) {
        ASSERT_NE(k.LineBuffer(i), nullptr);
        for (int j = 0; j < 16; ++j) EXPECT_EQ(k.LineBuffer(i)[j], 0);
    }
    EXPECT_EQ(k.LineBuffer(3), nullptr);
    k.FreeLineBuffers(3);
    EXPECT_FALSE(k.HasLineBuffers());
    // A second free after everything is released is harmless.
    k.FreeLineBuffers(3);  // nothing left: no effect
}

TEST(ImageKernel, FailedLineBufferAllocationKeepsWhatWasMade) {
    Kernel k;
    // Allocation 1 is the pointer array, 2 and 3 the first two buffers.
    processing::testhooks::FailNthAllocation(4);
    EXPECT_FALSE(k.AllocLineBuffers(32, 5));
    processing::testhooks::FailNthAllocation(0);
    EXPECT_EQ(k.Error(), EC_MEMORY);
    EXPECT_NE(k.LineBuffer(0), nullptr);
    EXPECT_NE(k.LineBuffer(1), nullptr);
    for (int i = 2; i < 5; ++i) EXPECT_EQ(k.LineBuffer(i), nullptr);
    k.FreeLineBuffers(5);  // the leak checker sees anything left behind
    EXPECT_FALSE(k.HasLineBuffers());

    Kernel other;
    // A negative buffer size fails with EC_MEMORY; freeing afterwards is still allowed.
    EXPECT_FALSE(other.AllocLineBuffers(-1, 2));
    EXPECT_EQ(other.Error(), EC_MEMORY);
    other.FreeLineBuffers(2);
}

TEST(ImageKernel, ScopeFreesTheRing) {
    Kernel k;
    {
        // The scope is made before allocating and releases the two buffers when it ends.
        Kernel::LineBufferScope scope(k, 2);
        ASSERT_TRUE(k.AllocLineBuffers(8, 2));
        EXPECT_TRUE(k.HasLineBuffers());
    }
    EXPECT_FALSE(k.HasLineBuffers());
}

TEST(ImageKernel, ResultRuleCreatesThenReuses) {
    auto src = MakeImage(5, 3, IF_RGB24);
    src->SetXResolution(3780);
    src->SetYResolution(2000);
    Kernel k;
    k.SetSourceImage(0, src.get());
    // The created result copies the source's width, height and both resolutions, takes the
    // requested format and gets a grey table where entry 200 has green 200; the test takes
    // ownership of it through unique_ptr.
    ASSERT_TRUE(k.PrepareResult(IF_GREY8));
    std::unique_ptr<TzalImage> made(k.ResultImage());
    EXPECT_EQ(made->Width(), 5);
    EXPECT_EQ(made->Height(), 3);
    EXPECT_EQ(made->XResolution(), 3780);
    EXPECT_EQ(made->YResolution(), 2000);
    EXPECT_EQ(made->ImageFormat(), IF_GREY8);
    EXPECT_EQ(made->BitmapInfo()->bmiColors[200].rgbGreen, 200);
    // A second operation writes into the same image.
    ASSERT_TRUE(k.PrepareResult(IF_GREY8));
    EXPECT_EQ(k.ResultImage(), made.get());

    // Same format with a colour table: the source's table is copied.
    auto pal = MakeImage(2, 2, IF_PAL8);
    // A custom entry 1 is written so a copied table can be told apart from a default one.
    pal->BitmapInfo()->bmiColors[1] = platform::RGBQUAD{10, 20, 30, 0};
    pal->SetDIBColors(pal->BitmapInfo()->bmiColors, 255, 256);
    Kernel p;
    p.SetSourceImage(0, pal.get());
    ASSERT_TRUE(p.PrepareResult(IF_PAL8));
    std::unique_ptr<TzalImage> copy(p.ResultImage());
    EXPECT_EQ(copy->BitmapInfo()->bmiColors[1], (platform::RGBQUAD{10, 20, 30, 0}));
}

TEST(ImageKernel, ResultRuleFailures) {
    TzalImage empty;
    Kernel k;
    // With no source at all, PrepareResult fails with EC_NOSOURCE.
    EXPECT_FALSE(k.PrepareResult(IF_RGB24));
    EXPECT_EQ(k.Error(), EC_NOSOURCE);

    // An empty result given by the caller: nothing to write into.
    auto src = MakeImage(4, 4, IF_RGB24);
    Kernel e;
    e.SetSourceImage(0, src.get());
    // An empty result set by the caller makes PrepareResult fail while the error stays EC_OK.
    e.SetResultImage(&empty);
    EXPECT_FALSE(e.PrepareResult(IF_RGB24));
    EXPECT_EQ(e.Error(), EC_OK);

    // The new result cannot be allocated.
    Kernel m;
    m.SetSourceImage(0, src.get());
    // Failing the first allocation makes creation fail with EC_MEMORY and leaves no result set.
    processing::testhooks::FailNthAllocation(1);
    EXPECT_FALSE(m.PrepareResult(IF_RGB24));
    processing::testhooks::FailNthAllocation(0);
    EXPECT_EQ(m.Error(), EC_MEMORY);
    EXPECT_EQ(m.ResultImage(), nullptr);
}
