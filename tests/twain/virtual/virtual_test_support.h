#pragma once
// What the virtual scanner's tests share: a source of either profile driven
// as an application drives it (source_driver.h), steps that bring it to a
// state, and the picture every transfer must deliver, computed from the
// pixel function.
#include "common/rgb_picture.h"
#include "platform/global_memory.h"
#include "platform/window_handles.h"
#include "twain/protocol/twain_constants.h"
#include "twain/protocol/twain_strings.h"
#include "twain/sources/kit/container_blocks.h"
#include "twain/sources/virtual/fault_switches.h"
#include "twain/sources/virtual/virtual_source.h"
#include "tests/twain/source_driver.h"

#include <QCoreApplication>
#include <QObject>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace virtualtest {

using namespace virtual_scanner;

using sourcetest::MessageWindow;

class VirtualSourceTest : public ::testing::Test, public sourcetest::SourceDriver<VirtualSource> {
protected:
    void SetUp() override { Faults() = FaultSwitches{}; }
    void TearDown() override { Faults() = FaultSwitches{}; }

public:  // the steps are also used from tables of cases

    VirtualSource& Open(const Profile& profile = FlatbedProfile()) {
        source_ = std::make_unique<VirtualSource>(profile);
        return *source_;
    }
    VirtualSource& Source() { return *source_; }
    VirtualSource& Target() override { return *source_; }

    // Open, enabled without UI, and the transfer announced: state 6.
    void ToReady() {
        ASSERT_EQ(Enable(false), TWRC_SUCCESS);
        ASSERT_EQ(Pump(), std::vector<TW_UINT16>{MSG_XFERREADY});
        ASSERT_EQ(Source().State(), 6);
    }

    std::unique_ptr<VirtualSource> source_;
};

// The picture a page must show, through the same reductions the scanner
// makes (grey, bilevel, palette).
inline testsupport::RgbImage Expected(const ScanImage& image) {
    testsupport::RgbImage out{image.width, image.height, {}};
    out.rgb.reserve(size_t(image.width) * image.height * 3);
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x) {
            Rgb c = PagePixel(image.page, x, y, image.width, image.height);
            if (image.pixelType == TWPT_GRAY) c = Rgb{GreyOf(c), GreyOf(c), GreyOf(c)};
            if (image.pixelType == TWPT_BW) c = IsWhite(c) ? Rgb{255, 255, 255} : Rgb{0, 0, 0};
            if (image.pixelType == TWPT_PALETTE) c = PaletteColour(GreyOf(c));
            out.rgb.insert(out.rgb.end(), {c.red, c.green, c.blue});
        }
    return out;
}

}  // namespace virtualtest
