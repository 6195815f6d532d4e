/*
 * Builds the histogram dialog and ties the caller's image to a private copy. SetImage copies the
 * image, points the colour engine from the copy to the caller's image and counts the histograms
 * once. Each limit edit runs LimitEdited, then StoreLimits, then ApplyMapping, which works out the
 * channel's gain and offset and has the engine rewrite the image from the copy. limits_ holds one
 * set of ranges per channel, indexed by the combo box's position. ChannelChange only shows and
 * draws the set stored for the new channel, and reject restores the copy.
 */
#include "apps/pixwright/form_histogram.h"

#include "apps/pixwright/dialog_buttons.h"
#include "apps/pixwright/dialog_fields.h"
#include "apps/pixwright/histogram_picture.h"
#include "imaging/components/image_ctrl.h"
#include "imaging/components/controls/real_edit.h"
#include "imaging/components/shape.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {

constexpr int kPictureWidth = 256;
constexpr int kPictureHeight = 128;

// Bar colours indexed by TChannel: black for intensity, then red, green and blue.
const platform::TColor kChannelColours[] = {platform::clBlack, platform::RGB(255, 0, 0), platform::RGB(0, 255, 0),
                                            platform::RGB(0, 0, 255)};

// Auto-default off, so these buttons do not become the dialog's default button when they take the
// focus, and Enter does not press them.
QPushButton* Button(const char* name, const char* caption, QWidget* parent) {
    auto* button = new QPushButton(QString::fromUtf8(caption), parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setAutoDefault(false);
    return button;
}

}  // namespace

TFormHistogram::TFormHistogram(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("FormHistogram"));
    setWindowTitle(QStringLiteral("Histogram"));

    // 260 x 132 with its frame.
    histogramView_ = MakeHistogramView(this, 8, 8, kPictureWidth, kPictureHeight);

    // One row taller than the picture, so that a curve at output 0 (row 128)
    // still shows along the picture's lower edge.
    zalShape_ = new TzalShape(this);
    zalShape_->setObjectName(QStringLiteral("zalShape"));
    zalShape_->setGeometry(10, 10, kPictureWidth, kPictureHeight + 1);
    zalShape_->SetShape(ST_POLYGON);
    zalShape_->Pen().SetColor(platform::RGB(128, 128, 128));
    zalShape_->setCursor(Qt::CrossCursor);

    auto* side = new QWidget(this);
    side->setGeometry(276, 8, 59, 132);
    auto* sideColumn = new QVBoxLayout(side);
    sideColumn->setContentsMargins(0, 0, 0, 0);
    auto* btnAuto = Button("btnAuto", "&Auto", side);
    auto* btnReset = Button("btnReset", "&Reset", side);
    sideColumn->addWidget(btnAuto);
    sideColumn->addWidget(btnReset);
    sideColumn->addStretch();

    cbChannel_ = new QComboBox(this);
    cbChannel_->setObjectName(QStringLiteral("cbChannel"));
    cbChannel_->addItems({QStringLiteral("Intensity"), QStringLiteral("Red"), QStringLiteral("Green"),
                          QStringLiteral("Blue")});
    seInputMin_ = LimitEdit("seInputMin", 0);
    seInputMax_ = LimitEdit("seInputMax", 255);
    seOutputMin_ = LimitEdit("seOutputMin", 0);
    seOutputMax_ = LimitEdit("seOutputMax", 255);
    rsGamma_ = MakeRealSpin(this, "rsGamma", 2, 1, 10, 1);
    rsGamma_->SetMinValue(-10);
    rsGamma_->hide();

    auto* edits = new QWidget(this);
    edits->setGeometry(8, 146, 327, 64);
    auto* grid = new QGridLayout(edits);
    grid->setContentsMargins(0, 0, 0, 0);
    auto label = [edits](const char* text, QWidget* buddy) {
        auto* l = new QLabel(QString::fromUtf8(text), edits);
        l->setBuddy(buddy);
        return l;
    };
    grid->addWidget(label("C&hannel:", cbChannel_), 0, 0);
    grid->addWidget(cbChannel_, 0, 1, 1, 3);
    grid->addWidget(label("Input min:", seInputMin_), 1, 0);
    grid->addWidget(seInputMin_, 1, 1);
    grid->addWidget(label("Input max:", seInputMax_), 1, 2);
    grid->addWidget(seInputMax_, 1, 3);
    grid->addWidget(label("Output min:", seOutputMin_), 2, 0);
    grid->addWidget(seOutputMin_, 2, 1);
    grid->addWidget(label("Output max:", seOutputMax_), 2, 2);
    grid->addWidget(seOutputMax_, 2, 3);
    auto* gammaLabel = label("Gamma", rsGamma_);
    gammaLabel->hide();

    auto* buttons = new QWidget(this);
    QHBoxLayout* row = OkCancelRow(*this, [this] { accept(); });
    row->setContentsMargins(8, 0, 8, 0);
    buttons->setLayout(row);
    // The row's height comes from its size hint, so the buttons sit 8 pixels above the fixed
    // 256-pixel bottom; a 30-pixel hint puts them at y 218.
    const int buttonsHeight = buttons->sizeHint().height();
    setFixedSize(343, 256);
    buttons->setGeometry(0, 256 - buttonsHeight - 8, 343, buttonsHeight);

    connect(cbChannel_, &QComboBox::currentIndexChanged, this, &TFormHistogram::ChannelChange);
    connect(btnAuto, &QPushButton::clicked, this, &TFormHistogram::AutoClick);
    connect(btnReset, &QPushButton::clicked, this, &TFormHistogram::ResetClick);
    // Draws the starting curve for channel 0 from the default limits, before any image is set.
    UpdateShape();
}

TFormHistogram::~TFormHistogram() {
    // The destructor body runs before any member is destroyed, and copy_, declared after engine_,
    // is destroyed first; clearing both here means the engine is never left set to a freed copy.
    engine_.SetResultImage(nullptr);
    engine_.SetSourceImage(0, nullptr);
}

// Every limit spin runs from 0 to 255 and passes itself to LimitEdited, so the range rules know
// which end moved.
QSpinBox* TFormHistogram::LimitEdit(const char* name, int value) {
    QSpinBox* edit = MakeSpin(this, name, 0, 255, value);
    connect(edit, &QSpinBox::valueChanged, this, [this, edit] { LimitEdited(edit); });
    return edit;
}

void TFormHistogram::SetImage(TzalImage* image) {
    image_ = image;
    // Everything from a previous image is dropped first, so a null image leaves no copy, no counts
    // and an engine set to nothing.
    counted_ = false;
    copy_.reset();
    engine_.SetSourceImage(0, nullptr);
    engine_.SetResultImage(nullptr);
    if (!image) return;
    copy_ = std::make_unique<TzalImage>();
    copy_->Assign(image);
    // Source is the untouched copy and the result is the caller's image, so each ApplyMapping
    // works from the original pixels and not from the last mapping's output.
    engine_.SetSourceImage(0, copy_.get());
    engine_.SetResultImage(image);
    engine_.SetError(EC_OK);
    engine_.ComputeHistogram();
    // When the engine reports an error, counted_ stays false: DrawHistogram then leaves the
    // picture empty and AutoClick falls back to 254..255.
    counted_ = engine_.Error() == EC_OK;
    const TzalImageFormat format = image->ImageFormat();
    // These formats have only one channel, so the combo box is set to Intensity and locked there.
    if (format == IF_BW || format == IF_GREY4 || format == IF_GREY8) {
        cbChannel_->setCurrentIndex(chIntensity);
        cbChannel_->setEnabled(false);
    }
    DrawHistogram();
}

// An empty combo box gives index -1; clamping it to chIntensity keeps limits_ and kChannelColours
// from being indexed below 0.
TFormHistogram::TChannel TFormHistogram::Channel() const { return TChannel(std::max(0, cbChannel_->currentIndex())); }

const uint32_t* TFormHistogram::ChannelHistogram() const {
    switch (Channel()) {
    case chRed: return engine_.RedHistogram();
    case chGreen: return engine_.GreenHistogram();
    case chBlue: return engine_.BlueHistogram();
    default: return engine_.IntensityHistogram();
    }
}

void TFormHistogram::DrawHistogram() {
    TzalImage& picture = *histogramView_->Image();
    ResetHistogramPicture(picture, kPictureWidth, kPictureHeight);
    // A histogram the engine could not count (1-bit and 16-bit images) stays empty.
    if (counted_)
        DrawHistogramBars(picture, ChannelHistogram(), kChannelColours[Channel()]);
    histogramView_->InvalidateImage();
}

void TFormHistogram::UpdateShape() {
    const TLimits& l = limits_[Channel()];
    // Output 0..255 is halved onto the 128-row picture and flipped, since row 0 is the top: output
    // 0 gives row 128, and output 255 gives 128 - 127 = 1.
    const int low = kPictureHeight - l.outputMin / 2;
    const int high = kPictureHeight - l.outputMax / 2;
    // Flat at outputMin up to inputMin, a ramp to inputMax, then flat at outputMax out to x 255;
    // the defaults give (0,128), (0,128), (255,1), (255,1).
    const platform::TPoint curve[] = {{0, low}, {l.inputMin, low}, {l.inputMax, high}, {255, high}};
    zalShape_->SetPoints(curve);
}

void TFormHistogram::ShowLimits(const TLimits& limits) {
    // Signals are blocked so that setting the spins does not run LimitEdited, which would clamp
    // each new value against the old ones still shown and store the result.
    const QSignalBlocker a(seInputMin_), b(seInputMax_), c(seOutputMin_), d(seOutputMax_);
    seInputMin_->setValue(limits.inputMin);
    seInputMax_->setValue(limits.inputMax);
    seOutputMin_->setValue(limits.outputMin);
    seOutputMax_->setValue(limits.outputMax);
}

void TFormHistogram::ChannelChange() {
    ShowLimits(limits_[Channel()]);
    UpdateShape();
    DrawHistogram();
}

void TFormHistogram::LimitEdited(QSpinBox* sender) {
    {
        // Blocked so that the correcting setValue does not re-enter LimitEdited. With input min at
        // 200, lowering max to 150 sets max to 201; raising min to 255 while max is 255 sets min
        // to 254.
        const QSignalBlocker a(seInputMin_), b(seInputMax_), c(seOutputMin_), d(seOutputMax_);
        if (sender == seInputMax_ && seInputMin_->value() >= seInputMax_->value())
            seInputMax_->setValue(seInputMin_->value() + 1);
        if (sender == seInputMin_ && seInputMin_->value() >= seInputMax_->value())
            seInputMin_->setValue(seInputMax_->value() - 1);
        if (sender == seOutputMax_ && seOutputMin_->value() >= seOutputMax_->value())
            seOutputMax_->setValue(seOutputMin_->value() + 1);
        if (sender == seOutputMin_ && seOutputMin_->value() >= seOutputMax_->value())
            seOutputMin_->setValue(seOutputMax_->value() - 1);
    }
    StoreLimits();
    ApplyMapping();
}

void TFormHistogram::StoreLimits() {
    TLimits& l = limits_[Channel()];
    l.inputMin = seInputMin_->value();
    l.inputMax = seInputMax_->value();
    l.outputMin = seOutputMin_->value();
    l.outputMax = seOutputMax_->value();
}

void TFormHistogram::ApplyMapping() {
    UpdateShape();
    TLimits& l = limits_[Channel()];
    // The range rules and AutoClick keep inputMax above inputMin, so the divisor is at least 1.
    // Mapping input 50..200 onto 0..255 gives gain 1.7 and offset -85, so 50 maps to 0 and 200 to
    // 255.
    l.gain = double(l.outputMax - l.outputMin) / double(l.inputMax - l.inputMin);
    l.offset = l.outputMin - l.inputMin * l.gain;
    // Intensity copies its gain and offset into all three colours, replacing any per-colour
    // mapping; a colour channel changes only itself.
    if (Channel() == chIntensity)
        for (TChannel c : {chRed, chGreen, chBlue}) {
            limits_[c].gain = l.gain;
            limits_[c].offset = l.offset;
        }
    if (!image_) return;
    const TLimits &r = limits_[chRed], &g = limits_[chGreen], &b = limits_[chBlue];
    // Only the three colour mappings reach the engine; intensity's own gain and offset take effect
    // only through the copies above.
    engine_.ApplyGainOffset(r.gain, r.offset, g.gain, g.offset, b.gain, b.offset);
    // Repaints the image's window.
    image_->SetModified(true);
}

void TFormHistogram::AutoClick() {
    const uint32_t* counts = ChannelHistogram();
    int first = 255, last = 0;
    // Scans inward from both ends for the first and last non-empty bin; pixels only in 30..220
    // give first 30 and last 220.
    if (counted_ && counts) {
        first = 0;
        last = 255;
        while (first < 255 && counts[first] == 0) ++first;
        while (last > 0 && counts[last] == 0) --last;
    }
    // One occupied bin (or none) still needs a range one wide.
    if (last <= first) {
        // With no occupied bins the scans end at first 255 and last 0, which gives 254..255; a
        // single bin at 80 gives 80..81.
        if (first < 255)
            last = first + 1;
        else
            first = 254, last = 255;
    }
    // All four at once: applied one by one, the range rules would bend the
    // new input range against the old one.
    TLimits& l = limits_[Channel()];
    l.inputMin = first;
    l.inputMax = last;
    l.outputMin = 0;
    l.outputMax = 255;
    ShowLimits(l);
    ApplyMapping();
}

void TFormHistogram::ResetClick() {
    // All four channels go back to ranges of 0..255 with gain 1 and offset 0; ApplyMapping then
    // writes the identity through the engine.
    limits_.fill(TLimits{});
    ShowLimits(limits_[Channel()]);
    rsGamma_->SetValue(1);
    ApplyMapping();
}

void TFormHistogram::reject() {
    // Every way out but OK gives the image back as it came.
    if (image_ && copy_) image_->Assign(copy_.get());
    // Restores only when both the image and its copy exist, then closes as rejected.
    QDialog::reject();
}
