/*
 * Builds the threshold dialog on top of TPreviewDialog: a method and level box, and a tile box
 * with column and row counts. Every edit requests a new preview. SetSourceImage gives the engine
 * an 8-bit grey source: either the image itself, or a luminance image that the dialog owns in
 * luminance_ for as long as the engine points at it. The MakePreview and Compute overrides then
 * make a grey 8-bit result of the same size and run the engine's Threshold with the current
 * values.
 */
#include "apps/pixwright/form_threshold.h"

#include "apps/pixwright/dialog_fields.h"
#include "imaging/components/dual_view.h"
#include "imaging/model/image.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QSignalBlocker>
#include <QSpinBox>

namespace {

// These are the combo's indices in list order. MethodChange compares the current index against
// them, so the names must stay in this order.
enum : int { kIntensityLevel = 0, kIsoData = 1, kBackgroundSymmetry = 2 };

QSpinBox* CountEdit(const char* name, QWidget* parent) {
    QSpinBox* edit = MakeSpin(parent, name, 1, 64, 1);
    edit->setMaximumWidth(52);
    return edit;
}

// The buddy link lets the label pass focus to its edit.
QLabel* BuddyLabel(const char* text, QWidget* buddy, QWidget* parent) {
    auto* label = new QLabel(QString::fromUtf8(text), parent);
    label->setBuddy(buddy);
    // The edits give way in the narrow boxes, never the captions.
    label->setMinimumWidth(label->sizeHint().width());
    return label;
}

}  // namespace

TFormThreshold::TFormThreshold(QWidget* parent) : TPreviewDialog(parent) {
    setObjectName(QStringLiteral("FormThreshold"));
    setWindowTitle(QStringLiteral("Threshold"));

    auto* gbThreshold = new QGroupBox(this);
    gbThreshold->setObjectName(QStringLiteral("gbThreshold"));
    // Wider than the tile box: the method names are long, the counts short.
    gbThreshold->setGeometry(8, 168, 200, 97);
    cbMethod_ = new QComboBox(gbThreshold);
    cbMethod_->setObjectName(QStringLiteral("cbMethod"));
    // The longest method name would squeeze the label out of the box.
    cbMethod_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    cbMethod_->setMinimumContentsLength(8);
    cbMethod_->addItems({QStringLiteral("Intensity Level"), QStringLiteral("ISO Data"),
                         QStringLiteral("Background Symmetry"), QStringLiteral("Edge"), QStringLiteral("Optimized"),
                         QStringLiteral("Statistic")});
    seLevel_ = MakeSpin(gbThreshold, "seLevel", 0, 255, 0);
    auto* methodForm = new QFormLayout(gbThreshold);
    methodForm->addRow(BuddyLabel("Method:", cbMethod_, gbThreshold), cbMethod_);
    methodForm->addRow(BuddyLabel("Level:", seLevel_, gbThreshold), seLevel_);

    auto* gbTiles = new QGroupBox(this);
    gbTiles->setObjectName(QStringLiteral("GroupBox1"));
    gbTiles->setGeometry(216, 168, 137, 97);
    seCols_ = CountEdit("seCols", gbTiles);
    seRows_ = CountEdit("seRows", gbTiles);
    auto* tileForm = new QFormLayout(gbTiles);
    tileForm->addRow(BuddyLabel("Columns:", seCols_, gbTiles), seCols_);
    tileForm->addRow(BuddyLabel("Rows:", seRows_, gbTiles), seRows_);

    PlaceButtons(361, 302);

    // SetMethod blocks this signal, so a method set from code gets none of this handling.
    connect(cbMethod_, &QComboBox::currentIndexChanged, this, &TFormThreshold::MethodChange);
    for (QSpinBox* edit : {seLevel_, seCols_, seRows_})
        connect(edit, &QSpinBox::valueChanged, this, &TFormThreshold::RequestPreview);
}

TFormThreshold::~TFormThreshold() = default;

void TFormThreshold::SetSourceImage(TzalImage* image) {
    DualView()->SetSourceImage(image);
    TzalImageColor& engine = Engine();
    engine.SetSourceImage(0, image);
    // The engine's source was switched to image on the line above, so the previous luminance image
    // can be freed here without the engine still pointing at it.
    luminance_.reset();
    // A null, empty or already grey image stays the engine's source as it is, and no luminance
    // image is made.
    if (!image || image->Empty() || image->ImageFormat() == IF_GREY8) return;
    TzalImage* result = engine.ResultImage();
    // The preview result is set aside, so the conversion and the luma land in images taken with
    // TakeResult instead of overwriting it. It is put back once the luma exists.
    engine.SetResultImage(nullptr);
    // The luma is read from 8-bit and true-colour pixels only; other depths
    // go through true colour first, or they would threshold a blank image.
    std::unique_ptr<TzalImage> colour;
    const TzalImageFormat format = image->ImageFormat();
    if (format != IF_PAL8 && format != IF_RGB24 && format != IF_RGB32 && format != IF_RGBA32) {
        engine.ConvertTo(IF_RGB24, false);
        // colour only lives until the function returns. The engine's source moves on to luminance_
        // before then, so nothing is left pointing at the freed copy.
        colour = engine.TakeResult();
        engine.SetSourceImage(0, colour.get());
    }
    engine.GetYChannel();
    luminance_ = engine.TakeResult();
    engine.SetResultImage(result);
    // From here on, Compute thresholds the luminance rather than the colour image.
    engine.SetSourceImage(0, luminance_.get());
}

void TFormThreshold::SetMethod(int index) {
    const QSignalBlocker quiet(cbMethod_);
    cbMethod_->setCurrentIndex(index);
}

int TFormThreshold::GetMethod() const { return cbMethod_->currentIndex(); }
int TFormThreshold::Level() const { return seLevel_->value(); }
void TFormThreshold::SetLevel(int value) { seLevel_->setValue(value); }
int TFormThreshold::GetCols() const { return seCols_->value(); }
int TFormThreshold::GetRows() const { return seRows_->value(); }

// The tile counts are enabled for indices above 1, that is Background Symmetry, Edge, Optimized
// and Statistic. Lowering the maximum to 100 clamps a level of 180 down to 100. That change emits
// valueChanged and so requests a second preview.
void TFormThreshold::MethodChange() {
    const int method = GetMethod();
    seCols_->setEnabled(method > kIsoData);
    seRows_->setEnabled(method > kIsoData);
    // Background symmetry takes its level as a percentage.
    seLevel_->setMaximum(method == kBackgroundSymmetry ? 100 : 255);
    RequestPreview();
}

// The result is always grey 8-bit with a grey palette, whatever the source's format, because the
// threshold writes two levels.
std::unique_ptr<TzalImage> TFormThreshold::MakePreview(TzalImage& source) {
    auto preview = std::make_unique<TzalImage>();
    preview->SetImageFormat(IF_GREY8);
    preview->SetWidth(source.Width());
    preview->SetHeight(source.Height());
    preview->CreateGreyPalette();
    return preview;
}

void TFormThreshold::Compute() {
    uint16_t level = uint16_t(Level());
    const uint16_t asked = level;
    // level is passed so that the engine can write back the level it used. For example, if ISO
    // Data is asked for 0 and settles on another level, the spin shows that level below.
    Engine().Threshold(uint8_t(GetMethod()), level, uint16_t(GetCols()), uint16_t(GetRows()));
    // ISO data finds its own level; showing it must not compute again.
    if (level != asked && GetMethod() == kIsoData) {
        const QSignalBlocker quiet(seLevel_);
        seLevel_->setValue(level);
    }
}
