// Flip, mirror, quarter turns, resizes and a free rotation of a 4000 x 3000
// 24-bit image, next to OpenCV on one core in the same run. Both write into
// results made beforehand.
#include "bench/bench_support.h"
#include "imaging/processing/image_transform.h"

#include <cmath>
#include <cstdio>
#include <numbers>

#ifdef VELTRANE_HAVE_OPENCV
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#endif

namespace {

constexpr int kW = 4000, kH = 3000;

std::unique_ptr<TzalImage> Result(int w, int h) {
    auto img = std::make_unique<TzalImage>();
    img->SetWidth(w);
    img->SetHeight(h);
    img->SetBitCount(24);
    return img;
}

}  // namespace

int main() {
    auto src = bench::PhotoLike(kW, kH, 24);
    auto same = Result(kW, kH), turned = Result(kH, kW), up = Result(6000, 4500), down = Result(1500, 1125);
    TzalImageTransform t;
    t.SetSourceImage(0, src.get());
    auto run = [&](TzalImage* result, auto op) {
        return bench::MedianMs([&] {
            t.SetResultImage(result);
            op();
        });
    };
    const double flip = run(same.get(), [&] { t.Flip(); });
    const double mirror = run(same.get(), [&] { t.Mirror(); });
    const double cw = run(turned.get(), [&] { t.Rotate90(true); });
    const double ccw = run(turned.get(), [&] { t.Rotate90(false); });
    const double upLinear = run(up.get(), [&] { t.Resize(1); });
    const double upCubic = run(up.get(), [&] { t.Resize(3); });
    const double downLinear = run(down.get(), [&] { t.Resize(1); });
    const double downCubic = run(down.get(), [&] { t.Resize(3); });
    t.SetInterpolation(1);
    t.SetResultImage(nullptr);
    std::unique_ptr<TzalImage> rotated(t.Rotate(true, 30));
    const double rotate = run(rotated.get(), [&] { t.Rotate(true, 30); });
#ifdef VELTRANE_HAVE_OPENCV
    cv::setNumThreads(1);
    cv::Mat m(kH, kW, CV_8UC3, src->Bits(), size_t(src->LongWidth())), o;
    auto cvRun = [&](auto op) { return bench::MedianMs(op); };
    const double cvFlip = cvRun([&] { cv::flip(m, o, 0); });
    const double cvMirror = cvRun([&] { cv::flip(m, o, 1); });
    const double cvCw = cvRun([&] { cv::rotate(m, o, cv::ROTATE_90_CLOCKWISE); });
    const double cvCcw = cvRun([&] { cv::rotate(m, o, cv::ROTATE_90_COUNTERCLOCKWISE); });
    const double cvUpLinear = cvRun([&] { cv::resize(m, o, cv::Size(6000, 4500), 0, 0, cv::INTER_LINEAR); });
    const double cvUpCubic = cvRun([&] { cv::resize(m, o, cv::Size(6000, 4500), 0, 0, cv::INTER_CUBIC); });
    const double cvDownLinear = cvRun([&] { cv::resize(m, o, cv::Size(1500, 1125), 0, 0, cv::INTER_LINEAR); });
    const double cvDownCubic = cvRun([&] { cv::resize(m, o, cv::Size(1500, 1125), 0, 0, cv::INTER_CUBIC); });
    // The same angle, centre and output size.
    const cv::Size box(rotated->Width(), rotated->Height());
    cv::Mat rot = cv::getRotationMatrix2D(cv::Point2f((kW - 1) / 2.0f, (kH - 1) / 2.0f), -30, 1.0);
    rot.at<double>(0, 2) += (box.width - kW) / 2.0;
    rot.at<double>(1, 2) += (box.height - kH) / 2.0;
    const double cvRotate = cvRun([&] { cv::warpAffine(m, o, rot, box, cv::INTER_LINEAR, cv::BORDER_CONSTANT); });
    bench::Report("flip (upside down)", flip, cvFlip);
    bench::Report("mirror (left-right)", mirror, cvMirror);
    bench::Report("rotate 90 clockwise", cw, cvCw);
    bench::Report("rotate 90 counter-clockwise", ccw, cvCcw);
    bench::Report("resize bilinear to 6000x4500", upLinear, cvUpLinear);
    bench::Report("resize bicubic to 6000x4500", upCubic, cvUpCubic);
    bench::Report("resize bilinear to 1500x1125", downLinear, cvDownLinear);
    bench::Report("resize bicubic to 1500x1125", downCubic, cvDownCubic);
    bench::Report("rotate 30 bilinear (same output size)", rotate, cvRotate);
#else
    std::printf("flip %.1f mirror %.1f cw %.1f ccw %.1f up %.1f/%.1f down %.1f/%.1f rotate %.1f ms (no OpenCV)\n",
                flip, mirror, cw, ccw, upLinear, upCubic, downLinear, downCubic, rotate);
#endif
}
