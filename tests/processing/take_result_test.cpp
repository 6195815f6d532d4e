// A result an operation makes for its caller is handed over by TakeResult,
// which empties the slot: the next run makes a new image instead of writing
// into one a window now shows, and nobody is left owning it twice.
#include "common/image_fixtures.h"
#include "imaging/processing/image_color.h"
#include "imaging/processing/image_math.h"
#include "imaging/processing/image_morph.h"
#include "imaging/processing/image_transform.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <vector>

using testsupport::FillRandom;
using testsupport::MakeImage;

namespace {

// Sources of one format, filled, in as many slots as the operation reads.
struct Sources {
    std::vector<std::unique_ptr<TzalImage>> images;
    Sources(TzalImageFormat format, int count) {
        for (int i = 0; i < count; ++i) {
            images.push_back(MakeImage(6, 4, format));
            FillRandom(*images.back(), uint32_t(i + 1));
            if (format == IF_GREY8) images.back()->CreateGreyPalette();  // FillRandom wrote colours
        }
    }
    void Into(TzalImageKernel& k) const {
        for (size_t i = 0; i < images.size(); ++i) k.SetSourceImage(uint16_t(i), images[i].get());
    }
};

struct Case {
    const char* name;
    TzalImageFormat format;
    int sources;
    std::function<std::unique_ptr<TzalImageKernel>()> make;
    std::function<void(TzalImageKernel&)> run;
};

template <class T>
std::function<std::unique_ptr<TzalImageKernel>()> Make() {
    return [] { return std::make_unique<T>(); };
}

template <class T>
T& As(TzalImageKernel& k) {
    return static_cast<T&>(k);
}

const std::vector<Case>& Cases() {
    static const std::vector<Case> cases = {
        {"convert", IF_RGB24, 1, Make<TzalImageColor>(),
         [](TzalImageKernel& k) { As<TzalImageColor>(k).ConvertTo(IF_GREY8, false); }},
        {"Bayer", IF_GREY8, 1, Make<TzalImageColor>(), [](TzalImageKernel& k) { As<TzalImageColor>(k).BayerToRGB(0); }},
        {"split", IF_RGB24, 1, Make<TzalImageColor>(), [](TzalImageKernel& k) { As<TzalImageColor>(k).GetRedChannel(); }},
        {"combine", IF_GREY8, 3, Make<TzalImageColor>(), [](TzalImageKernel& k) { As<TzalImageColor>(k).CombineRGB(); }},
        {"brightness", IF_RGB24, 1, Make<TzalImageColor>(),
         [](TzalImageKernel& k) { As<TzalImageColor>(k).BrightnessContrast(20, 10); }},
        {"gamma", IF_RGB24, 1, Make<TzalImageColor>(), [](TzalImageKernel& k) { As<TzalImageColor>(k).Gamma(1.7); }},
        {"equalise luminance", IF_RGB24, 1, Make<TzalImageColor>(),
         [](TzalImageKernel& k) { As<TzalImageColor>(k).EqualizeLuminance(); }},
        {"invert", IF_RGB24, 1, Make<TzalImageColor>(), [](TzalImageKernel& k) { As<TzalImageColor>(k).Invert(); }},
        {"threshold", IF_GREY8, 1, Make<TzalImageColor>(),
         [](TzalImageKernel& k) {
             uint16_t level = 100;
             As<TzalImageColor>(k).Threshold(0, level, 0, 0);
         }},
        {"arithmetic", IF_GREY8, 2, Make<TzalImageMath>(),
         [](TzalImageKernel& k) { As<TzalImageMath>(k).Execute(TzalImageMath::OP_ADD); }},
        {"morphology", IF_GREY8, 1, Make<TzalImageMorph>(), [](TzalImageKernel& k) { As<TzalImageMorph>(k).Dilate(1); }},
        {"flip", IF_RGB24, 1, Make<TzalImageTransform>(), [](TzalImageKernel& k) { As<TzalImageTransform>(k).Flip(); }},
        {"quarter turn", IF_RGB24, 1, Make<TzalImageTransform>(),
         [](TzalImageKernel& k) { As<TzalImageTransform>(k).Rotate90(true); }},
        {"rotate", IF_RGB24, 1, Make<TzalImageTransform>(),
         [](TzalImageKernel& k) { As<TzalImageTransform>(k).Rotate(true, 30); }},
    };
    return cases;
}

std::vector<uint8_t> ImageBytes(const TzalImage& image) {
    const uint8_t* bits = image.Bits();
    return std::vector<uint8_t>(bits, bits + image.BitmapInfo()->bmiHeader.biSizeImage);
}

}  // namespace

TEST(TakeResult, HandsOverWhatAnOperationMadeOnce) {
    for (const Case& c : Cases()) {
        SCOPED_TRACE(c.name);
        const Sources sources(c.format, c.sources);
        std::unique_ptr<TzalImageKernel> k = c.make();
        sources.Into(*k);
        c.run(*k);
        ASSERT_EQ(k->Error(), EC_OK);
        TzalImage* made = k->ResultImage();
        ASSERT_NE(made, nullptr);
        std::unique_ptr<TzalImage> taken = k->TakeResult();
        EXPECT_EQ(taken.get(), made);
        EXPECT_EQ(k->ResultImage(), nullptr) << "the slot is emptied";
        EXPECT_EQ(k->TakeResult(), nullptr) << "taken twice, the second caller gets nothing";

        // The next run makes its own image and leaves the taken one alone.
        const std::vector<uint8_t> before = ImageBytes(*taken);
        std::memset(sources.images[0]->Bits(), 0x3C, sources.images[0]->BitmapInfo()->bmiHeader.biSizeImage);
        c.run(*k);
        EXPECT_NE(k->ResultImage(), nullptr);
        EXPECT_NE(k->ResultImage(), taken.get());
        EXPECT_EQ(ImageBytes(*taken), before);
        EXPECT_NE(k->TakeResult(), nullptr);
    }
}

TEST(TakeResult, NeverHandsOverTheCallersImage) {
    const Sources sources(IF_RGB24, 1);
    TzalImageTransform k;
    sources.Into(k);

    // An image the caller put in the slot stays there and stays the caller's.
    auto own = MakeImage(6, 4, IF_RGB24);
    k.SetResultImage(own.get());
    ASSERT_EQ(k.Flip(), own.get());
    EXPECT_EQ(k.TakeResult(), nullptr);
    EXPECT_EQ(k.ResultImage(), own.get());

    // Taken the old way (read the slot, then empty it), a made image is the
    // caller's too: TakeResult must not hand it out a second time.
    k.SetResultImage(nullptr);
    std::unique_ptr<TzalImage> oldWay(k.Flip());
    ASSERT_NE(oldWay, nullptr);
    k.SetResultImage(nullptr);
    EXPECT_EQ(k.TakeResult(), nullptr);

    // Put back by the caller, the same image is still the one that was made.
    k.SetResultImage(nullptr);
    k.Flip();
    TzalImage* made = k.ResultImage();
    k.SetResultImage(made);
    EXPECT_EQ(k.TakeResult().get(), made);
}
