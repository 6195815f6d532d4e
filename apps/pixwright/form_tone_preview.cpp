#include "apps/pixwright/form_tone_preview.h"

#include "apps/pixwright/histogram_picture.h"
#include "imaging/components/dual_view.h"
#include "imaging/components/image_ctrl.h"

#include <QGroupBox>

#include <cstring>

namespace {

// The picture inside the histogram view's border.
constexpr int kPictureWidth = 181;
constexpr int kPictureHeight = 105;

}  // namespace

TTonePreviewDialog::TTonePreviewDialog(QWidget* parent)
    : TPreviewDialog(parent), histogramView_(new TzalImageCtrl(this)), valueGroup_(new QGroupBox(this)) {
    histogramView_->setObjectName(QStringLiteral("HistogramView"));
    histogramView_->setGeometry(168, 172, kPictureWidth + 4, kPictureHeight + 4);
    histogramView_->SetBorderStyle(BS_SINGLE);
    histogramView_->SetColor(platform::clWhite);
    histogramView_->SetScale(1.0);
    histogramView_->SetImage(std::make_unique<TzalImage>());
    ResetHistogramPicture(*histogramView_->Image(), kPictureWidth, kPictureHeight);
    histogramView_->Image()->SetOrigin({2, 2});

    valueGroup_->setObjectName(QStringLiteral("gbBrightContrast"));
    valueGroup_->setGeometry(8, 168, 153, 113);
    PlaceButtons(370, 348);
}

void TTonePreviewDialog::SetSourceImage(TzalImage* image) {
    DualView()->SetSourceImage(image);
    Engine().SetSourceImage(0, image);
}

std::unique_ptr<TzalImage> TTonePreviewDialog::MakePreview(TzalImage& source) {
    auto preview = std::make_unique<TzalImage>();
    preview->CopyFormat(&source);
    return preview;
}

void TTonePreviewDialog::Compute() {
    if (RunTone()) return;
    // A format the tone operations refuse previews as it is, so OK gives
    // the image back unchanged rather than a black one.
    TzalImage* source = Engine().SourceImage(0);
    TzalImage* preview = GetResultImage();
    if (source && preview && !source->Empty() && !preview->Empty() &&
        source->BitmapInfo()->bmiHeader.biSizeImage == preview->BitmapInfo()->bmiHeader.biSizeImage)
        std::memcpy(preview->Bits(), source->Bits(), source->BitmapInfo()->bmiHeader.biSizeImage);
}

void TTonePreviewDialog::DrawHistogram() {
    TzalImage& picture = *histogramView_->Image();
    ResetHistogramPicture(picture, kPictureWidth, kPictureHeight);
    TzalImageColor& engine = Engine();
    if (TzalImage* preview = GetResultImage()) {
        // The engine counts its source: the preview for a moment.
        TzalImage* source = engine.SourceImage(0);
        engine.SetSourceImage(0, preview);
        engine.SetError(EC_OK);
        engine.ComputeHistogram();
        engine.SetSourceImage(0, source);
        if (engine.Error() == EC_OK) DrawHistogramBars(picture, engine.IntensityHistogram(), platform::clBlack);
    }
    histogramView_->InvalidateImage();
}
