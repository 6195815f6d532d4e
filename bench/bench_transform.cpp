// Flip, mirror, quarter turns, resizes and a free rotation of a 4000 x 3000
// 24-bit image, next to OpenCV on one core in the same run. Both write into
// results made beforehand.
//   bench_transform [--cpu-time] [--runs N]
#include "bench/bench_support.h"
#include "imaging/processing/image_transform.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#ifdef VELTRANE_HAVE_OPENCV
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#endif

namespace {

// Source size; the quarter-turn result swaps it to kH by kW.
constexpr int kW = 4000, kH = 3000;

// Only sets size and bit depth; each result is reused by every run of its benchmark.
std::unique_ptr<TzalImage> Result(int w, int h) {
    auto img = std::make_unique<TzalImage>();
    img->SetWidth(w);
    img->SetHeight(h);
    img->SetBitCount(24);
    return img;
}

}  // namespace

int main(int argc, char** argv) {
    bench::PrintProcessor();
    const int runs = bench::ReadTimingOptions(argc, argv, 9);
    auto src = bench::PhotoLike(kW, kH, 24);
    // The upscale is 1.5 times in each axis (4000 to 6000, 3000 to 4500); the downscale is 0.375
    // (4000 to 1500, 3000 to 1125).
    auto same = Result(kW, kH), turned = Result(kH, kW), up = Result(6000, 4500), down = Result(1500, 1125);
    TzalImageTransform t;
    t.SetSourceImage(0, src.get());
    // Wraps an operation so its result image is set on every run, since all benchmarks share t; op
    // is captured by copy because the parameter ends when ours returns.
    auto ours = [&](TzalImage* result, std::function<void()> op) {
        return [&t, result, op] {
            t.SetResultImage(result);
            op();
        };
    };
    t.SetInterpolation(1);
    // With no result image, Rotate hands back a new image that rotated owns; its size sets the
    // reference's output box, and it is the last benchmark's result.
    t.SetResultImage(nullptr);
    std::unique_ptr<TzalImage> rotated(t.Rotate(true, 30));
    // Empty reference used when OpenCV is absent.
    std::function<void()> none;
#ifdef VELTRANE_HAVE_OPENCV
    cv::setNumThreads(1);
    // Wraps the source pixels without copying, with LongWidth as the row stride.
    cv::Mat m(kH, kW, CV_8UC3, src->Bits(), size_t(src->LongWidth())), o;
    // The same angle, centre and output size.
    const cv::Size box(rotated->Width(), rotated->Height());
    // A negative angle turns clockwise in OpenCV; the shifts below move the centre by half the
    // growth in each axis, to the middle of the larger box.
    cv::Mat rot = cv::getRotationMatrix2D(cv::Point2f((kW - 1) / 2.0f, (kH - 1) / 2.0f), -30, 1.0);
    rot.at<double>(0, 2) += (box.width - kW) / 2.0;
    rot.at<double>(1, 2) += (box.height - kH) / 2.0;
#define REFERENCE(...) [&] { __VA_ARGS__; }
#else
#define REFERENCE(...) none
#endif
    bench::Compare("flip (upside down)", ours(same.get(), [&] { t.Flip(); }), REFERENCE(cv::flip(m, o, 0)), runs);
    bench::Compare("mirror (left-right)", ours(same.get(), [&] { t.Mirror(); }), REFERENCE(cv::flip(m, o, 1)), runs);
    bench::Compare("rotate 90 clockwise", ours(turned.get(), [&] { t.Rotate90(true); }),
            REFERENCE(cv::rotate(m, o, cv::ROTATE_90_CLOCKWISE)), runs);
    bench::Compare("rotate 90 counter-clockwise", ours(turned.get(), [&] { t.Rotate90(false); }),
            REFERENCE(cv::rotate(m, o, cv::ROTATE_90_COUNTERCLOCKWISE)), runs);
    bench::Compare("resize bilinear to 6000x4500", ours(up.get(), [&] { t.Resize(1); }),
            REFERENCE(cv::resize(m, o, cv::Size(6000, 4500), 0, 0, cv::INTER_LINEAR)), runs);
    bench::Compare("resize bicubic to 6000x4500", ours(up.get(), [&] { t.Resize(3); }),
            REFERENCE(cv::resize(m, o, cv::Size(6000, 4500), 0, 0, cv::INTER_CUBIC)), runs);
    bench::Compare("resize bilinear to 1500x1125", ours(down.get(), [&] { t.Resize(1); }),
            REFERENCE(cv::resize(m, o, cv::Size(1500, 1125), 0, 0, cv::INTER_LINEAR)), runs);
    bench::Compare("resize bicubic to 1500x1125", ours(down.get(), [&] { t.Resize(3); }),
            REFERENCE(cv::resize(m, o, cv::Size(1500, 1125), 0, 0, cv::INTER_CUBIC)), runs);
    bench::Compare("rotate 30 bilinear (same output size)", ours(rotated.get(), [&] {
                // Set inside each run so the rotation is bilinear whatever earlier operations
                // left.
                t.SetInterpolation(1);
                t.Rotate(true, 30);
            }),
            REFERENCE(cv::warpAffine(m, o, rot, box, cv::INTER_LINEAR, cv::BORDER_CONSTANT)), runs);
}
