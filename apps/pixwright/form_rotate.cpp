/*
 * Builds the rotate dialog from three group boxes: a direction pair, a set of degree buttons next
 * to an angle spin, and a method combo filled from the shared interpolation list. The angle spin
 * is the only place the angle is held: each quarter-turn button writes its angle into it, and a
 * mouse press on it checks the free button. The getters read the widgets at the moment they are
 * called. SetImage can lock the method to its first entry.
 */
#include "apps/pixwright/form_rotate.h"

#include "apps/pixwright/dialog_buttons.h"
#include "apps/pixwright/dialog_fields.h"
#include "imaging/components/controls/real_edit.h"
#include "imaging/model/image.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QEvent>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

// The caption is read as UTF-8 and the object name as Latin-1; an ampersand in the caption marks
// the button's mnemonic key.
QRadioButton* Radio(const char* name, const char* caption, QWidget* parent) {
    auto* button = new QRadioButton(QString::fromUtf8(caption), parent);
    button->setObjectName(QString::fromLatin1(name));
    return button;
}

}  // namespace

// Built once on the first call and shared by every dialog that uses it. The combo index of a name
// is handed on as the method number, so reordering or inserting names shifts every method.
const QStringList& InterpolationNames() {
    static const QStringList names{QStringLiteral("Nearest Neighbour"), QStringLiteral("Bilinear"),
                                   QStringLiteral("Biquadratic"), QStringLiteral("Bicubic"), QStringLiteral("Hermite")};
    return names;
}

TFormRotate::TFormRotate(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("FormRotate"));
    setWindowTitle(QStringLiteral("Rotate"));

    auto* direction = new QGroupBox(QStringLiteral("Direction"), this);
    direction->setObjectName(QStringLiteral("rgDirection"));
    rbRight_ = Radio("rbRight", "&Right", direction);
    rbLeft_ = Radio("rbLeft", "&Left", direction);
    rbRight_->setChecked(true);
    auto* directionColumn = new QVBoxLayout(direction);
    directionColumn->addWidget(rbRight_);
    directionColumn->addWidget(rbLeft_);
    directionColumn->addStretch();

    auto* degrees = new QGroupBox(QStringLiteral("Degrees"), this);
    rb90_ = Radio("rb90", "&90", degrees);
    rb180_ = Radio("rb180", "&180", degrees);
    rb270_ = Radio("rb270", "&270", degrees);
    rbFree_ = Radio("rbFree", "&Free", degrees);
    rb90_->setChecked(true);
    rsDegree_ = MakeRealSpin(degrees, "rsDegree", 2, 1, 355.99L);
    // Zero cannot be entered. The starting value of 90 matches the checked rb90_.
    rsDegree_->SetMinValue(0.01L);
    rsDegree_->SetValue(90);
    // Without this filter, eventFilter would never see presses on the spin.
    rsDegree_->installEventFilter(this);
    auto* degreeGrid = new QGridLayout(degrees);
    degreeGrid->addWidget(rb90_, 0, 0);
    degreeGrid->addWidget(rb180_, 1, 0);
    degreeGrid->addWidget(rb270_, 2, 0);
    degreeGrid->addWidget(rbFree_, 0, 1);
    degreeGrid->addWidget(rsDegree_, 1, 1);
    // Each pair binds a button to its angle. The angle is captured by value, so a click on 180
    // writes 180 whatever the spin held before.
    for (auto [button, angle] : {std::pair{rb90_, 90}, std::pair{rb180_, 180}, std::pair{rb270_, 270}})
        connect(button, &QRadioButton::clicked, this, [this, angle] { rsDegree_->SetValue(angle); });
    connect(rbFree_, &QRadioButton::clicked, rsDegree_, [this] { rsDegree_->setFocus(); });

    auto* interpolate = new QGroupBox(QStringLiteral("Interpolate"), this);
    cbMethod_ = new QComboBox(interpolate);
    cbMethod_->setObjectName(QStringLiteral("cbMethod"));
    cbMethod_->addItems(InterpolationNames());
    auto* methodRow = new QFormLayout(interpolate);
    methodRow->addRow(QStringLiteral("&Method:"), cbMethod_);

    auto* top = new QHBoxLayout;
    top->addWidget(direction);
    top->addWidget(degrees, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(interpolate);
    layout->addLayout(OkCancelRow(*this, [this] { accept(); }));
}

bool TFormRotate::eventFilter(QObject* watched, QEvent* event) {
    // A click into the angle means a free angle.
    if (watched == rsDegree_ && event->type() == QEvent::MouseButtonPress) {
        rbFree_->setChecked(true);
        rsDegree_->setFocus();
    }
    // The press is not consumed here, so the spin still receives it and can take the click.
    return QDialog::eventFilter(watched, event);
}

bool TFormRotate::GetClockwise() const { return rbRight_->isChecked(); }

double TFormRotate::GetDegrees() const { return double(rsDegree_->Value()); }

int TFormRotate::GetMethod() const { return cbMethod_->currentIndex(); }

// Out-of-range indices are ignored, and so is any call while SetImage has disabled the combo.
void TFormRotate::SetMethod(int index) {
    if (cbMethod_->isEnabled() && index >= 0 && index < cbMethod_->count()) cbMethod_->setCurrentIndex(index);
}

// Only palette images change the combo. Any other image leaves both its index and its enabled
// state as they are.
void TFormRotate::SetImage(TzalImage* image) {
    image_ = image;
    if (image && image->ImageFormat() == IF_PAL8) {
        cbMethod_->setCurrentIndex(0);
        cbMethod_->setEnabled(false);
    }
}
