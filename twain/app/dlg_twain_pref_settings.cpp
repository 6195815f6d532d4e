// The preferences dialog's stored settings and what reaches the source.
#include "twain/app/dlg_twain_pref.h"

#include "imaging/components/controls/real_edit.h"
#include "platform/float_text.h"
#include "twain/app/combo_codes.h"
#include "twain/app/condition_words.h"
#include "twain/app/twain_component.h"
#include "twain/data/twain_log.h"

#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QTabWidget>
#include <QToolButton>
#include <cmath>

using twain::TwainPrefSetting;

namespace {

// Tooltip text naming a spin's lower and upper limits.
QString LimitHint(double low, double high) {
    return QStringLiteral("Min .. Max = ") + platform::FormatFixed(low, 7, 2) + QStringLiteral(" .. ") +
           platform::FormatFixed(high, 7, 2);
}

}  // namespace

void TDlgTwainPref::LoadDefaults() {
    // Names are sorted ignoring case and added with signals blocked, so none is loaded and no item
    // is current.
    QStringList names = store_.PredefinedNames();
    names.sort(Qt::CaseInsensitive);
    {
        const QSignalBlocker quiet(cbPredefName_);
        cbPredefName_->addItems(names);
        cbPredefName_->setCurrentIndex(-1);
    }
    btnDelete_->setEnabled(false);
    const twain::TwainPrefDefaults defaults = store_.LoadDefaults();
    // Only the stored name is kept here; FormActivate lists and opens the source later.
    sourceName_ = defaults.source;
    cbSource_->setEditable(false);
    // A stored page outside the tab count is ignored, and the current page stays.
    if (defaults.page >= 0 && defaults.page < pageControl_->count()) {
        activePage_ = defaults.page;
        pageControl_->setCurrentIndex(defaults.page);
    }
}

void TDlgTwainPref::SaveDefaults() {
    // A typed name that is not in the list is not stored as the current one; the index goes along
    // and is -1 when no item is current.
    const QString predefined = cbPredefName_->currentIndex() >= 0 ? cbPredefName_->currentText() : QString();
    store_.SaveDefaults({activePage_, sourceName_}, predefined, cbPredefName_->currentIndex());
}

void TDlgTwainPref::SelectSourcePredefined() {
    // An empty or unlisted name leaves no item current.
    const QString name = store_.PredefinedForSource(sourceName_);
    const QSignalBlocker quiet(cbPredefName_);
    cbPredefName_->setCurrentIndex(name.isEmpty() ? -1 : cbPredefName_->findText(name));
}

TwainPrefSetting TDlgTwainPref::CurrentSetting() const {
    TwainPrefSetting s;
    // With no transfer selected, the component's current mechanism is stored instead.
    s.xfer = cbTransfer_->currentIndex() >= 0 ? cbTransfer_->currentData().toInt() : int(twain_.XferMech());
    s.disableAfterAcquire = cbDisableAfter_->isChecked();
    s.showIndicators = cbIndicators_->isChecked();
    // Codes with no selection stay empty optionals.
    s.fileFormat = twain::SelectedCode(cbFileFormat_);
    s.unit = twain::SelectedCode(cbUnit_);
    s.xRes = double(rsHoriz_->Value());
    s.yRes = double(rsVert_->Value());
    s.keepAspect = cbAspect_->isChecked();
    s.left = double(rsLeft_->Value());
    s.top = double(rsTop_->Value());
    s.right = double(rsRight_->Value());
    s.bottom = double(rsBottom_->Value());
    s.degree = degrees_;
    // The rotation is stored rounded to a whole number.
    s.rotate = int(std::lround(double(seRotation_->Value())));
    s.pixelType = twain::SelectedCode(cbPixelType_);
    return s;
}

void TDlgTwainPref::SavePredefined(const QString& name) { store_.SavePredefined(name, CurrentSetting()); }

void TDlgTwainPref::LoadPredefined(const QString& name) {
    if (name.isEmpty())
        return;
    ApplySetting(store_.LoadPredefined(name, CurrentSetting()));
}

void TDlgTwainPref::ApplySetting(const TwainPrefSetting& s) {
    // Transfer and file format are selected first, and then both handlers run, so the component
    // receives them as if the user had picked them.
    twain::SelectCode(cbTransfer_, s.xfer);
    cbDisableAfter_->setChecked(s.disableAfterAcquire);
    cbIndicators_->setChecked(s.showIndicators);
    twain::SelectCode(cbFileFormat_, s.fileFormat);
    cbTransferChange();
    cbFileFormatChange();

    twain::SelectCode(cbUnit_, s.unit);
    // The unit block runs only when a unit ends up selected.
    if (const std::optional<int> unit = twain::SelectedCode(cbUnit_)) {
        ShowUnitControls(*unit);
        // The source's limits in the stored unit, or they would clamp the
        // stored values as if they were in the unit shown before.
        if (twain_.DSOpen() && *unit != previousUnit_)
            SendUnit(*unit);
        // Both units become the stored one, so a later unit change converts from it.
        newUnit_ = previousUnit_ = *unit;
    }

    // While the list is shown, the stored value is chosen only if the list has it. Otherwise the
    // spin takes the list's current value, or the stored value when no item is current or its text
    // is no number. For example, stored 300 with "150" and "600" listed and "600" current gives
    // 600.
    auto resolution = [](QComboBox* list, TzalRealSpin* spin, double value) {
        const QString text = QString::number(value);
        if (!list->isHidden()) {
            const int index = list->findText(text);
            if (index >= 0)
                list->setCurrentIndex(index);
            bool ok = false;
            const double chosen = list->currentIndex() >= 0 ? list->currentText().toDouble(&ok) : value;
            spin->SetValue(ok ? chosen : value);
            return;
        }
        spin->SetValue(value);
    };
    resolution(cbHoriz_, rsHoriz_, s.xRes);
    resolution(cbVert_, rsVert_, s.yRes);

    // cbAspectClick runs directly so the vertical controls follow even when the check state did
    // not change.
    cbAspect_->setChecked(s.keepAspect);
    cbAspectClick();
    rsLeft_->SetValue(s.left);
    rsTop_->SetValue(s.top);
    rsRight_->SetValue(s.right);
    rsBottom_->SetValue(s.bottom);

    degrees_ = s.degree;
    // Any other degree is kept in degrees_ but checks no button.
    if (s.degree == 0 || s.degree == 90 || s.degree == 180 || s.degree == 270)
        sbDegreeClick(s.degree);
    seRotation_->SetValue(s.rotate);
    twain::SelectCode(cbPixelType_, s.pixelType);
}

void TDlgTwainPref::ReadSourceLimits() {
    // For each axis the physical size is the upper limit of both edges. The far edge moves to the
    // size when it is zero or beyond it; for example, right 0 with width 8.5 becomes 8.5, marked
    // as placed by the dialog.
    auto edges = [this](TW_UINT16 cap, TzalRealSpin* low, TzalRealSpin* high) {
        if (!twain_.IsCapSupported(cap))
            return;
        const double size = cap == ICAP_PHYSICALWIDTH ? twain_.GetPhysicalWidth() : twain_.GetPhysicalHeight();
        for (TzalRealSpin* spin : {low, high}) {
            spin->SetMaxValue(size);
            spin->setToolTip(LimitHint(double(spin->MinValue()), size));
        }
        if (high->Value() == 0 || high->Value() > size) {
            const TPlacingArea placing(placingArea_);
            high->SetValue(size);
        }
    };
    edges(ICAP_PHYSICALWIDTH, rsLeft_, rsRight_);
    edges(ICAP_PHYSICALHEIGHT, rsTop_, rsBottom_);
    // With unit code 5 the resolution controls are left as they are.
    if (cbUnit_->currentIndex() >= 0 && cbUnit_->currentData().toInt() == 5)
        return;
    ReadResolutionLimits(ICAP_XRESOLUTION, rsHoriz_, cbHoriz_);
    ReadResolutionLimits(ICAP_YRESOLUTION, rsVert_, cbVert_);
    // Reading the limits enables the resolution controls, so the vertical ones are closed again
    // while the aspect ratio is kept.
    LockVerticalToAspect();
}

void TDlgTwainPref::ReadResolutionLimits(TW_UINT16 cap, TzalRealSpin* spin, QComboBox* list) {
    if (!twain_.IsCapSupported(cap)) {
        spin->setEnabled(false);
        list->setEnabled(false);
        return;
    }
    spin->setEnabled(true);
    list->setEnabled(true);
    TTwnContainer* c = nullptr;
    // On a failed read the controls stay enabled but keep their old values and limits.
    if (twain_.GetCapability(cap, MSG_GET, c) != TWRC_SUCCESS || !c)
        return;
    const double current = c->CurrentValue().ToReal();
    // An enumeration or a single value shows the list and hides the spin. Items appear rounded to
    // whole numbers, and the one equal to the current value becomes current. The spin still gets
    // the current value, which is what CurrentSetting reads. A range shows the spin with the
    // source's bounds and step. Any other container type changes nothing.
    if (c->ContainerType() == TWON_ENUMERATION || c->ContainerType() == TWON_ONEVALUE) {
        spin->hide();
        list->show();
        const QSignalBlocker quiet(list);
        list->clear();
        const int items = c->ContainerType() == TWON_ONEVALUE ? 1 : c->NumItems();
        for (int i = 0; i < items; ++i) {
            const TTwnValue item = c->ContainerType() == TWON_ONEVALUE ? c->CurrentValue() : c->Item(i);
            list->addItem(QString::number(std::lround(item.ToReal())));
            if (item == c->CurrentValue())
                list->setCurrentIndex(i);
        }
        spin->SetValue(current);
    } else if (c->ContainerType() == TWON_RANGE) {
        list->hide();
        spin->show();
        const double low = c->MinValue().ToReal(), high = c->MaxValue().ToReal();
        spin->SetMinValue(low);
        spin->SetMaxValue(high);
        spin->SetIncrement(c->StepSize().ToReal());
        spin->SetValue(current);
        spin->setToolTip(LimitHint(low, high));
    }
}

// The page shows what the source has: a page left as it is scans as the
// source would, and what the user types is sent in the unit shown.
void TDlgTwainPref::ShowSourceLayout() {
    const int unit = twain_.GetUnits();
    // A unit the combo does not list leaves the whole page as it is.
    if (cbUnit_->findData(unit) < 0)
        return;
    twain::SelectCode(cbUnit_, unit);
    newUnit_ = previousUnit_ = unit;
    ShowUnitControls(unit);
    const TPlacingArea placing(placingArea_);
    ReadSourceLimits();
    const TTwnImageLayout layout = twain_.GetImageLayout();
    // The source's frame is shown only when it has width and height; for example, left 0 and right
    // 0 keeps the edges set by ReadSourceLimits.
    if (layout.Right > layout.Left && layout.Bottom > layout.Top) {
        rsLeft_->SetValue(layout.Left);
        rsTop_->SetValue(layout.Top);
        rsRight_->SetValue(layout.Right);
        rsBottom_->SetValue(layout.Bottom);
    }
    // Cleared after placing, so Scan sends no area unless one is chosen afterwards.
    areaChosen_ = false;
}

// The component's container for cap, read from the source when the
// component holds none yet: a choice the dialog never read would otherwise
// never reach the source.
TTwnContainer* TDlgTwainPref::SourceContainer(TW_UINT16 cap) {
    // The container is looked up again after GetCapability, so the pointer returned is the one the
    // component holds. It is null when the source is closed or the capability is unsupported.
    TTwnContainer* c = twain_.Containers().Find(cap);
    if (!c && twain_.DSOpen() && twain_.IsCapSupported(cap))
        twain_.GetCapability(cap, MSG_GET, c);
    return twain_.Containers().Find(cap);
}

void TDlgTwainPref::ApplyToSource() {
    // send is false when the component has no container or the source refuses the value.
    auto send = [this](TW_UINT16 cap, const TTwnValue& value) {
        TTwnContainer* c = SourceContainer(cap);
        if (!c)
            return false;
        c->SetCurrentValue(value);
        return twain_.SetCapability(MSG_SET, -1, c) == TWRC_SUCCESS;
    };
    const std::optional<int> unit = twain::SelectedCode(cbUnit_);
    // Resolutions and area are sent only when the source accepts the unit, because they are given
    // in that unit. With unit code 5 the resolutions are skipped.
    if (unit && send(ICAP_UNITS, TTwnValue(*unit))) {
        if (*unit != 5) {
            send(ICAP_XRESOLUTION, TTwnValue(double(rsHoriz_->Value())));
            send(ICAP_YRESOLUTION, TTwnValue(double(rsVert_->Value())));
        }
        // An area the user never touched is no choice: the source keeps its own.
        if (areaChosen_) {
            // The source's layout is read first, so only its four edges change and its other
            // fields are kept.
            TTwnImageLayout layout = twain_.GetImageLayout();
            layout.Left = double(rsLeft_->Value());
            layout.Top = double(rsTop_->Value());
            layout.Right = double(rsRight_->Value());
            layout.Bottom = double(rsBottom_->Value());
            if (twain_.SetImageLayout(layout) != TWRC_SUCCESS)
                ShowRefusal(QStringLiteral("The source refused the scan area: ") +
                            twain::ConditionText(twain_.Log(), twain_.ConditionCode()));
        }
    }
    // degrees_ / 90 maps 0, 90, 180 and 270 to 0 through 3; other values truncate, for example 45
    // gives 0. Orientation and rotation are sent whatever the unit result was.
    send(ICAP_ORIENTATION, TTwnValue(degrees_ / 90));
    send(ICAP_ROTATION, TTwnValue(double(seRotation_->Value())));
    // The pixel type is sent only when one is selected.
    if (const std::optional<int> pixelType = twain::SelectedCode(cbPixelType_))
        send(ICAP_PIXELTYPE, TTwnValue(*pixelType));
}
