/*
 * Helpers for histogram pictures. MakeHistogramView makes a bordered white image control whose
 * 24-bit picture sits inside a 2-pixel frame. ResetHistogramPicture clears a picture to white,
 * reallocating it only when its size or depth is wrong. DrawHistogramBars draws 256 bars, each
 * scaled against the largest count.
 */
#include "apps/pixwright/histogram_picture.h"

#include "imaging/components/image_ctrl.h"
#include "imaging/model/image.h"
#include "platform/rounding.h"

#include <algorithm>

TzalImageCtrl* MakeHistogramView(QWidget* parent, int left, int top, int width, int height) {
    constexpr int kFrame = 2;
    auto* view = new TzalImageCtrl(parent);
    view->setObjectName(QStringLiteral("HistogramView"));
    // The control is kFrame larger on every side, and the origin below shifts the picture inside
    // the border.
    view->setGeometry(left, top, width + 2 * kFrame, height + 2 * kFrame);
    view->SetBorderStyle(BS_SINGLE);
    view->SetColor(platform::clWhite);
    view->SetScale(1.0);
    view->SetImage(std::make_unique<TzalImage>());
    ResetHistogramPicture(*view->Image(), width, height);
    view->Image()->SetOrigin({kFrame, kFrame});
    return view;
}

void ResetHistogramPicture(TzalImage& picture, int width, int height) {
    if (picture.Width() != width || picture.Height() != height || picture.BitCount() != 24 || picture.Empty()) {
        picture.SetImageFormat(IF_RGB24);
        picture.SetWidth(width);
        picture.SetHeight(height);
    }
    // Every call whitens the whole picture, including when no reallocation was needed.
    picture.FillAll(255);
}

uint32_t LargestCount(const uint32_t* counts) { return counts ? *std::max_element(counts, counts + 256) : 0; }

void DrawHistogramBars(TzalImage& picture, const uint32_t* counts, platform::TColor colour) {
    const uint32_t largest = LargestCount(counts);
    // Without a count there is no scale, and nothing to show.
    if (largest == 0 || picture.Empty() || picture.BitCount() != 24) return;
    const int width = picture.Width();
    const int height = picture.Height();
    const uint8_t bgr[3] = {platform::GetBValue(colour), platform::GetGValue(colour), platform::GetRValue(colour)};
    for (int j = 0; j < 256; ++j) {
        // With a width of 181, value 255 lands at round(180.29) = 180. Several values share a
        // column, and their bars overlap.
        const int x = int(platform::Round(double(j) * width / 256.0));
        // The largest count fills the full height; a count of half the largest fills about half of
        // it.
        const int rows = int(platform::Round(double(counts[j]) * height / largest));
        if (x >= width) continue;
        // Pixels are written as blue, green, red, starting from the last scanline.
        for (int r = 0; r < rows; ++r) std::copy_n(bgr, 3, picture.ScanLine(height - 1 - r) + 3 * x);
    }
}
