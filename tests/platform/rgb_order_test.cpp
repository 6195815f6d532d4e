#include "platform/rgb_order.h"

#include <gtest/gtest.h>

#include <vector>

using platform::SimdLevel;

namespace {

// The paths this processor can run: the SSE2 one always.
std::vector<SimdLevel> RgbOrderPaths() {
    std::vector<SimdLevel> paths{SimdLevel::Sse2};
    if (platform::ProcessorSimd() >= SimdLevel::Avx2) paths.push_back(SimdLevel::Avx2);
    return paths;
}

}  // namespace

// Every width from none to several vector steps, so that the vector path
// ends on every tail length: each pixel swapped once, into another row and
// in place, and no byte past the row written (the vector steps store more
// than they move on by).
TEST(SwapRedBlueRow, SwapsEveryPixelOnceAndWritesNothingPastTheRow) {
    constexpr uint8_t kGuard = 0xA5;
    for (const SimdLevel path : RgbOrderPaths()) {
        for (int32_t width = 0; width <= 40; ++width) {
            SCOPED_TRACE(::testing::Message() << platform::SimdName(path) << ", " << width << " pixels");
            const size_t bytes = size_t(width) * 3;
            std::vector<uint8_t> in(bytes);
            for (size_t i = 0; i < bytes; ++i) in[i] = uint8_t(i * 7 + 1);
            std::vector<uint8_t> want(bytes);
            for (size_t p = 0; p < bytes; p += 3) want[p] = in[p + 2], want[p + 1] = in[p + 1], want[p + 2] = in[p];

            std::vector<uint8_t> out(bytes + 16, kGuard);
            platform::SwapRedBlueRow(in.data(), out.data(), width, path);
            EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + bytes), want);
            for (size_t i = bytes; i < out.size(); ++i) ASSERT_EQ(out[i], kGuard) << "byte " << i << " past the row";

            std::vector<uint8_t> same = in;
            same.resize(bytes + 16, kGuard);
            platform::SwapRedBlueRow(same.data(), same.data(), width, path);
            EXPECT_EQ(std::vector<uint8_t>(same.begin(), same.begin() + bytes), want) << "in place";
            for (size_t i = bytes; i < same.size(); ++i) ASSERT_EQ(same[i], kGuard) << "byte " << i << " past the row";
        }
    }
}
