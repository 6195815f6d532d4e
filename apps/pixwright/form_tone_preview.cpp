/*
 * Shared base of the tone dialogs. A subclass supplies RunTone, which Compute runs from the source
 * into the preview. The preview's intensity histogram is then derived, preferably by mapping the
 * cached source counts through a 256-entry table got by running the tone on a one-row ramp. When
 * that fails, the preview's own pixels are counted. Computed draws the result into the histogram
 * view. The source counts are cached until SetSourceImage is called again.
 */
#include "apps/pixwright/form_tone_preview.h"

#include "apps/pixwright/histogram_picture.h"
#include "imaging/components/dual_view.h"
#include "imaging/components/image_ctrl.h"

#include <QGroupBox>

#include <algorithm>
#include <cstring>

namespace {

// The picture inside the histogram view's border.
constexpr int kPictureWidth = 181;
constexpr int kPictureHeight = 105;

}  // namespace

// The view is placed at 168, 172 and is 185 by 109 pixels: the 181 by 105 picture plus a 2-pixel
// frame on each side.
TTonePreviewDialog::TTonePreviewDialog(QWidget* parent)
    : TPreviewDialog(parent),
      histogramView_(MakeHistogramView(this, 168, 172, kPictureWidth, kPictureHeight)),
      valueGroup_(new QGroupBox(this)) {

    valueGroup_->setObjectName(QStringLiteral("gbBrightContrast"));
    valueGroup_->setGeometry(8, 168, 153, 113);
    PlaceButtons(370, 348);
}

void TTonePreviewDialog::SetSourceImage(TzalImage* image) {
    DualView()->SetSourceImage(image);
    Engine().SetSourceImage(0, image);
    // Clearing this forces CountSource to count the new image. Otherwise the counts from the
    // earlier image would be reused.
    sourceCounted_ = false;
}

std::unique_ptr<TzalImage> TTonePreviewDialog::MakePreview(TzalImage& source) {
    auto preview = std::make_unique<TzalImage>();
    preview->CopyFormat(&source);
    return preview;
}

void TTonePreviewDialog::Compute() {
    // Cleared first, so any path that fails to count leaves PreviewIntensity returning nullptr and
    // the drawn histogram blank.
    previewCounted_ = false;
    if (RunTone()) {
        CountPreview();
        return;
    }
    // A format the tone operations refuse previews as it is, so OK gives
    // the image back unchanged rather than a black one.
    TzalImage* source = Engine().SourceImage(0);
    TzalImage* preview = GetResultImage();
    // The copy needs two images with equal byte sizes. Otherwise the preview is left as
    // MakePreview made it, and no counts are taken.
    if (source && preview && !source->Empty() && !preview->Empty() &&
        source->BitmapInfo()->bmiHeader.biSizeImage == preview->BitmapInfo()->bmiHeader.biSizeImage)
        std::memcpy(preview->Bits(), source->Bits(), source->BitmapInfo()->bmiHeader.biSizeImage);
}

bool TTonePreviewDialog::CountSource() {
    if (sourceCounted_) return true;
    TzalImageColor& engine = Engine();
    TzalImage* result = engine.ResultImage();
    TzalImage* source = engine.SourceImage(0);
    // The engine counts its source only beside a result of its own size.
    engine.SetResultImage(source);
    engine.SetError(EC_OK);
    engine.ComputeHistogram();
    engine.SetResultImage(result);
    // The range below spans all three channels. If red holds 10 to 200 and blue holds 0 to 180,
    // the range is 0 to 200.
    if (engine.Error() != EC_OK || !engine.RedHistogram()) return false;
    const uint32_t* counts[3] = {engine.RedHistogram(), engine.GreenHistogram(), engine.BlueHistogram()};
    sourceLow_ = 256;
    sourceHigh_ = -1;
    for (int c = 0; c < 3; ++c)
        for (int i = 0; i < 256; ++i) {
            sourceCounts_[c][i] = counts[c][i];
            if (counts[c][i] == 0) continue;
            sourceLow_ = std::min(sourceLow_, i);
            sourceHigh_ = std::max(sourceHigh_, i);
        }
    // An image in which every count is zero leaves low at 256 and high at -1. That returns false,
    // and the caller falls back to counting the preview's pixels.
    sourceCounted_ = sourceLow_ <= sourceHigh_;
    return sourceCounted_;
}

bool TTonePreviewDialog::ToneTable(uint8_t table[256]) {
    // The operation run on a ramp of the values the source holds, and only
    // those, so that whatever it derives from the values present (the
    // contrast's middle) comes out as it did for the source.
    const int values = sourceHigh_ - sourceLow_ + 1;
    TzalImage ramp, mapped;
    ramp.SetImageFormat(IF_RGB24);
    ramp.SetWidth(values);
    ramp.SetHeight(1);
    if (ramp.Empty()) return false;
    for (int i = 0; i < values; ++i) std::memset(ramp.ScanLine(0) + 3 * i, sourceLow_ + i, 3);
    mapped.CopyFormat(&ramp);
    TzalImageColor& engine = Engine();
    TzalImage* source = engine.SourceImage(0);
    TzalImage* result = engine.ResultImage();
    engine.SetSourceImage(0, &ramp);
    engine.SetResultImage(&mapped);
    const bool made = RunTone() != nullptr;
    // The source and result are restored whether RunTone succeeded or not, so the preview pipeline
    // is untouched.
    engine.SetSourceImage(0, source);
    engine.SetResultImage(result);
    if (!made) return false;
    std::memset(table, 0, 256);
    // Only the first byte of each mapped pixel is read, so one table serves all three channels.
    // Entries outside the range stay 0, and CountPreview never reads them.
    for (int i = 0; i < values; ++i) table[sourceLow_ + i] = mapped.ScanLine(0)[3 * i];
    return true;
}

void TTonePreviewDialog::CountPreview() {
    uint8_t table[256];
    if (!CountSource() || !ToneTable(table)) {
        CountPreviewPixels();
        return;
    }
    std::array<TCounts, 3> counts{};
    for (int c = 0; c < 3; ++c)
        for (int i = sourceLow_; i <= sourceHigh_; ++i) counts[c][table[i]] += sourceCounts_[c][i];
    // The engine's intensity: the mean of the three channels' counts per value.
    for (int i = 0; i < 256; ++i)
        previewIntensity_[i] = uint32_t((uint64_t(counts[0][i]) + counts[1][i] + counts[2][i]) / 3);
    previewCounted_ = true;
}

void TTonePreviewDialog::CountPreviewPixels() {
    TzalImageColor& engine = Engine();
    TzalImage* preview = GetResultImage();
    TzalImage* source = engine.SourceImage(0);
    // The engine counts its source, so the preview stands in as the source for one call and the
    // real source is then put back.
    engine.SetSourceImage(0, preview);
    engine.SetError(EC_OK);
    engine.ComputeHistogram();
    engine.SetSourceImage(0, source);
    previewCounted_ = engine.Error() == EC_OK && engine.IntensityHistogram();
    if (previewCounted_) std::copy_n(engine.IntensityHistogram(), 256, previewIntensity_.begin());
}

void TTonePreviewDialog::DrawHistogram() {
    TzalImage& picture = *histogramView_->Image();
    ResetHistogramPicture(picture, kPictureWidth, kPictureHeight);
    // A nullptr from PreviewIntensity leaves the picture plain white.
    DrawHistogramBars(picture, PreviewIntensity(), platform::clBlack);
    histogramView_->InvalidateImage();
}
