// The preferences dialog's handlers: source choice, named settings, the
// transfer file and the unit change.
#include "twain/app/dlg_twain_pref.h"

#include "imaging/components/controls/real_edit.h"
#include "twain/app/combo_codes.h"
#include "twain/app/missing_source_prompt.h"
#include "twain/app/twain_component.h"
#include "twain/app/unit_conversion.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QToolButton>
#include <cmath>

namespace {

// The file name without a final image extension.
QString StripImageExt(const QString& name) {
    // Each listed extension is four characters with its dot, so a match cuts exactly the last
    // four; the test ignores case, so "Scan.TIF" gives "Scan". Any other extension, such as
    // ".png", is kept.
    for (const char* ext : {".tif", ".bmp", ".jpg"})
        if (name.toLower().endsWith(QLatin1String(ext)))
            return name.left(name.size() - 4);
    return name;
}

// Gives one "caption|pattern|" pair for a file-format code taken from the format combo's item
// data. A code with no case gives an empty string, so that format adds nothing to the filter.
QString FilterPart(int code) {
    switch (code) {
    case 0: return QStringLiteral("TIFF (*.tif)|*.tif|");
    case 2: return QStringLiteral("Bitmap (*.bmp)|*.bmp|");
    case 4: return QStringLiteral("JPEG (*.jpg)|*.jpg|");
    case 5: return QStringLiteral("FPX (*.fpx)|*.fpx|");
    case 6: return QStringLiteral("TIFF-Multi (*.tif)|*.tif|");
    case 7: return QStringLiteral("PNG (*.png)|*.png|");
    default: return QString();
    }
}

// "Name (*.x)|*.x|Other (*.y)|*.y|" as the Qt dialog writes filters.
QStringList QtFilters(const QString& filter) {
    // Splitting on '|' and dropping empty parts turns "TIFF (*.tif)|*.tif|PNG (*.png)|*.png|" into
    // four parts. Each even part is a caption, and Qt reads the pattern from the caption's
    // parentheses, so only the captions are kept. A last caption with no pattern after it is
    // dropped.
    const QStringList parts = filter.split('|', Qt::SkipEmptyParts);
    QStringList out;
    for (int i = 0; i + 1 < parts.size(); i += 2)
        out << parts[i];
    return out;
}

}  // namespace

// activated_ makes later show events do nothing. The wait cursor, repaint and processEvents let
// the dialog draw before the manager is opened and the sources are listed.
void TDlgTwainPref::FormActivate() {
    if (activated_)
        return;
    activated_ = true;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    repaint();
    QApplication::processEvents();
    // True only when the manager was closed before and opening it succeeded.
    openedManager_ = !twain_.DSMOpen() && twain_.OpenSourceMgr();
    // The source list is filled once, so an empty list here means it has not been read yet.
    if (cbSource_->count() == 0) {
        cbSourceDropDown();
        // The stored source opens as if chosen; one that is gone stays the
        // stored one until the user picks another.
        if (cbSource_->currentIndex() >= 0) {
            // cbSourceChange returns early when the text equals sourceName_. Clearing it makes the
            // stored source count as a new choice; without this it would never be opened and its
            // details never shown.
            sourceName_.clear();
            cbSourceChange();
        }
    }
    QApplication::restoreOverrideCursor();
}

void TDlgTwainPref::PageControlChange() {
    // Maps the current tab back to its fixed index in pages_. Hidden pages are removed from the
    // tab widget, so tab positions need not match page indexes. Page 0 is the Source page.
    activePage_ = pages_.indexOf(pageControl_->currentWidget());
    if (activePage_ == 0 && cbSource_->count() == 0)
        cbSourceDropDown();
}

void TDlgTwainPref::cbSourceDropDown() {
    // The manager is asked only while the list is empty, so opening the drop-down again keeps the
    // same list.
    if (cbSource_->count() > 0)
        return;
    QStringList sources;
    twain_.GetSourceList(sources);
    cbSource_->addItems(sources);
    // Starting at -1 keeps a stored source the manager no longer lists from becoming the first
    // entry; findText also gives -1 for such a name.
    cbSource_->setCurrentIndex(-1);
    if (!sources.isEmpty())
        cbSource_->setCurrentIndex(cbSource_->findText(sourceName_));
    ShowMissingSource();
}

void TDlgTwainPref::ShowMissingSource() {
    // A source is missing only when a name is stored and the list lacks it; an empty stored name
    // is never missing. Scan is enabled only when nothing is missing and at least one source is
    // listed.
    const bool missing = !sourceName_.isEmpty() && cbSource_->findText(sourceName_) < 0;
    cbSource_->setPlaceholderText(missing ? twain::MissingSourceText(sourceName_) : QString());
    btnScan_->setEnabled(!missing && cbSource_->count() > 0);
}

void TDlgTwainPref::cbSourceChange() {
    // Ignores a cleared selection and a reselection of the source already open, so that source is
    // not closed and opened again.
    if (cbSource_->currentIndex() < 0 || cbSource_->currentText() == sourceName_)
        return;
    twain_.CloseSource();
    sourceName_ = cbSource_->currentText();
    ShowMissingSource();
    // Selects the new source's named setting with signals blocked, so it is only selected and not
    // loaded into the controls.
    SelectSourcePredefined();
    EnableApply();
    // Details and layout change only when opening succeeds; on failure the labels keep their
    // earlier text.
    if (twain_.OpenSource(sourceName_)) {
        const TTwnSourceInfo& info = twain_.GetSourceInfo();
        lManufactValue_->setText(info.Manufacturer());
        lProdVerValue_->setText(info.Version());
        lProtVerValue_->setText(info.Protocol());
        ShowSourceLayout();
    }
}

void TDlgTwainPref::SetPageVisible(int index, bool visible) {
    // index is the page's fixed place in pages_, not its current tab position.
    QWidget* page = pages_[index];
    const int at = pageControl_->indexOf(page);
    if (visible && at < 0) {
        // The insert position counts the earlier pages now shown, so a page returns in its own
        // order. For example, showing page 3 while pages 0 and 1 are shown and page 2 is hidden
        // inserts it at position 2.
        int position = 0;
        for (int i = 0; i < index; ++i)
            position += pageControl_->indexOf(pages_[i]) >= 0 ? 1 : 0;
        pageControl_->insertTab(position, page, pageCaptions_[index]);
    } else if (!visible && at >= 0) {
        pageControl_->removeTab(at);
    }
}

void TDlgTwainPref::cbDriverSettingClick() {
    // Using the driver's own settings hides the Layout, Orientation and Colour pages and closes
    // the named settings. btnScanClick then sends none of those choices to the source.
    const bool own = cbDriverSetting_->isChecked();
    for (int page : {2, 3, 4})  // Layout, Orientation, Color
        SetPageVisible(page, !own);
    cbPredefName_->setEnabled(!own);
    btnDelete_->setEnabled(!own && cbPredefName_->count() > 0);
}

void TDlgTwainPref::cbPredefNameChange() {
    // An empty name is ignored. A stored name loads at once and can be deleted but not added. A
    // new typed name can only be added.
    const QString name = cbPredefName_->currentText();
    if (name.isEmpty())
        return;
    if (store_.PredefinedExists(name)) {
        btnAdd_->setEnabled(false);
        btnDelete_->setEnabled(true);
        LoadPredefined(name);
    } else {
        btnAdd_->setEnabled(true);
        btnDelete_->setEnabled(false);
    }
}

void TDlgTwainPref::btnAddClick() {
    const QString name = cbPredefName_->currentText();
    if (name.isEmpty())
        return;
    // A new name goes before the first entry that sorts after it in locale order, keeping the list
    // sorted. The blocker keeps the combo from emitting change signals for the insert. An existing
    // name is saved again under the same name.
    if (cbPredefName_->findText(name) < 0) {
        int at = 0;
        while (at < cbPredefName_->count() && QString::localeAwareCompare(cbPredefName_->itemText(at), name) < 0)
            ++at;
        const QSignalBlocker quiet(cbPredefName_);
        cbPredefName_->insertItem(at, name);
        cbPredefName_->setCurrentIndex(at);
    }
    SavePredefined(name);
}

void TDlgTwainPref::btnDeleteClick() {
    const int index = cbPredefName_->currentIndex();
    // With no current item the typed text is the name, so a name that was only typed is still
    // deleted from the store.
    const QString name = index >= 0 ? cbPredefName_->itemText(index) : cbPredefName_->currentText();
    if (!name.isEmpty()) {
        const QSignalBlocker quiet(cbPredefName_);
        // Signals are blocked while the item is removed and the selection and text are cleared, so
        // no setting is loaded during the removal.
        cbPredefName_->setEditText(QString());
        if (index >= 0)
            cbPredefName_->removeItem(index);
        cbPredefName_->setCurrentIndex(-1);
        cbPredefName_->setEditText(QString());
        store_.DeletePredefined(name);
    }
    // Delete stays enabled while any name is listed.
    btnDelete_->setEnabled(cbPredefName_->count() > 0);
}

void TDlgTwainPref::SetFileControlsEnabled(bool on) {
    for (QWidget* w : {static_cast<QWidget*>(lFileName_), static_cast<QWidget*>(eFileName_),
                       static_cast<QWidget*>(lFileFormat_), static_cast<QWidget*>(cbFileFormat_),
                       static_cast<QWidget*>(btnPathSelect_)})
        w->setEnabled(on);
}

void TDlgTwainPref::cbTransferChange() {
    // An empty selection falls back to the first mechanism. SelectedCode gives no value without a
    // selection, which becomes -1 here.
    if (cbTransfer_->currentIndex() < 0)
        cbTransfer_->setCurrentIndex(0);
    twain_.SetXferMech(TTwnXferType(twain::SelectedCode(cbTransfer_).value_or(-1)));
    // The file controls follow the mechanism the component reports after the set, not the combo's
    // text.
    SetFileControlsEnabled(IsFileTransfer(twain_.XferMech()));
}

void TDlgTwainPref::eFileNameChange() {
    // After the name is set, the format combo moves to the component's format whenever the two
    // differ. When no format is selected, the combo is left alone.
    twain_.SetFilename(eFileName_->text());
    const int format = twain::SelectedCode(cbFileFormat_).value_or(-1);
    if (format >= 0 && format != int(twain_.FileFormat()))
        twain::SelectCode(cbFileFormat_, int(twain_.FileFormat()));
}

void TDlgTwainPref::cbFileFormatChange() {
    if (cbFileFormat_->currentIndex() < 0)
        return;
    // The component gets the format first, and its filename is read back. The edit then shows the
    // name as the component keeps it for that format.
    twain_.SetFileFormat(TTwnFileFmt(twain::SelectedCode(cbFileFormat_).value_or(-1)));
    eFileName_->setText(twain_.Filename());
}

void TDlgTwainPref::btnPathSelectClick() {
    QString filter;
    // The pairs follow the combo's order, so combo item i is the dialog's filter i + 1; the
    // dialog's index counts from 1.
    for (int i = 0; i < cbFileFormat_->count(); ++i)
        filter += FilterPart(cbFileFormat_->itemData(i).toInt());
    int index = cbFileFormat_->currentIndex() + 1;
    // The image extension is stripped before and after the dialog, because the format comes from
    // the combo, not from the name.
    QString name = StripImageExt(eFileName_->text());
    // The default chooser is built on first use only, so a test that sets AskFileName beforehand
    // never gets a real dialog.
    if (!AskFileName) {
        AskFileName = [this](const QString& f, int& i, QString& n) {
            QFileDialog dialog(this);
            dialog.setAcceptMode(QFileDialog::AcceptSave);
            dialog.setOption(QFileDialog::ReadOnly, false);
            const QStringList filters = QtFilters(f);
            dialog.setNameFilters(filters);
            if (i >= 1 && i <= filters.size())
                dialog.selectNameFilter(filters[i - 1]);
            dialog.selectFile(n);
            if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
                return false;
            n = dialog.selectedFiles().first();
            // A selected filter that is not in the list gives index 0. The caller then sets combo
            // index -1, and cbFileFormatChange ignores that.
            i = int(filters.indexOf(dialog.selectedNameFilter())) + 1;
            return true;
        };
    }
    if (!AskFileName(filter, index, name))
        return;
    eFileName_->setText(StripImageExt(name));
    // Calls cbFileFormatChange directly so the component gets the format even when the combo index
    // did not change.
    cbFileFormat_->setCurrentIndex(index - 1);
    cbFileFormatChange();
}

void TDlgTwainPref::rsHorizChange() {
    // While the aspect ratio is kept, the vertical resolution copies the horizontal value.
    if (cbAspect_->isChecked())
        rsVert_->SetValue(rsHoriz_->Value());
    EnableApply();
}

void TDlgTwainPref::cbHorizChange() {
    // Text that is not a number leaves the spin as it is and does not enable Apply.
    bool ok = false;
    const double value = cbHoriz_->currentText().toDouble(&ok);
    if (!ok)
        return;
    rsHoriz_->SetValue(value);
    if (cbAspect_->isChecked()) {
        rsVert_->SetValue(value);
        // findText gives -1 when the vertical list lacks the same text, which leaves no vertical
        // item current.
        cbVert_->setCurrentIndex(cbVert_->findText(cbHoriz_->currentText()));
    }
    EnableApply();
}

void TDlgTwainPref::cbVertChange() {
    bool ok = false;
    const double value = cbVert_->currentText().toDouble(&ok);
    if (ok)
        rsVert_->SetValue(value);
    EnableApply();
}

void TDlgTwainPref::cbAspectClick() {
    // The vertical controls open only while the aspect ratio is not kept.
    const bool free = !cbAspect_->isChecked();
    lVert_->setEnabled(free);
    rsVert_->setEnabled(free);
    cbVert_->setEnabled(free);
    EnableApply();
}

// A kept aspect ratio makes the vertical resolution follow the horizontal
// one, so whatever else enables the resolution controls leaves it closed.
void TDlgTwainPref::LockVerticalToAspect() {
    // This only closes the controls; they reopen through cbAspectClick or another path that
    // enables them.
    if (!cbAspect_->isChecked())
        return;
    for (QWidget* w : {static_cast<QWidget*>(lVert_), static_cast<QWidget*>(rsVert_),
                       static_cast<QWidget*>(cbVert_)})
        w->setEnabled(false);
}

void TDlgTwainPref::sbDegreeClick(int degrees) {
    // degrees_ is set even when no button's Tag matches; every matching button is checked.
    degrees_ = degrees;
    for (QToolButton* b : degreeButtons_)
        if (b->property("Tag").toInt() == degrees)
            b->setChecked(true);
}

void TDlgTwainPref::cbUnitChange() {
    // The area and resolutions are read before the unit goes to the source, because SendUnit reads
    // the source's limits again and may move these spins.
    const double left = double(rsLeft_->Value()), top = double(rsTop_->Value());
    const double right = double(rsRight_->Value()), bottom = double(rsBottom_->Value());
    double xRes = double(rsHoriz_->Value()), yRes = double(rsVert_->Value());
    const int unit = twain::SelectedCode(cbUnit_).value_or(-1);
    // The controls follow the chosen unit even when no unit is chosen or the source later refuses
    // it.
    ShowUnitControls(unit);
    if (unit < 0)
        return;
    // Marks the area's edits as moved by the dialog until this handler returns, which covers both
    // the limit clamping and the conversion below.
    const TPlacingArea placing(placingArea_);
    if (!SendUnit(unit))
        return;
    // Coming from pixels, the conversion uses the resolution the source reports now, read after
    // SendUnit. From any other unit, it uses the resolution read before the change.
    if (previousUnit_ == twain::kUnitPixels) {
        xRes = double(rsHoriz_->Value());
        yRes = double(rsVert_->Value());
    }
    // Horizontal edges convert with the horizontal resolution, vertical edges with the vertical
    // one.
    rsLeft_->SetValue(twain::ConvertUnit(left, xRes, previousUnit_, newUnit_));
    rsRight_->SetValue(twain::ConvertUnit(right, xRes, previousUnit_, newUnit_));
    rsTop_->SetValue(twain::ConvertUnit(top, yRes, previousUnit_, newUnit_));
    rsBottom_->SetValue(twain::ConvertUnit(bottom, yRes, previousUnit_, newUnit_));
    // Takes the unit the source now reports rather than the one asked for. The container exists
    // here because SendUnit succeeded with it.
    previousUnit_ = int(SourceContainer(ICAP_UNITS)->CurrentValue().ToInteger());
    EnableApply();
}

void TDlgTwainPref::ShowUnitControls(int unit) {
    // Pixels close the resolution controls and show the area with no decimals; any other unit
    // shows two decimals.
    const bool pixels = unit == twain::kUnitPixels;
    for (QWidget* w : {static_cast<QWidget*>(lHoriz_), static_cast<QWidget*>(lVert_),
                       static_cast<QWidget*>(rsHoriz_), static_cast<QWidget*>(rsVert_),
                       static_cast<QWidget*>(cbHoriz_), static_cast<QWidget*>(cbVert_),
                       static_cast<QWidget*>(cbAspect_)})
        w->setEnabled(!pixels);
    LockVerticalToAspect();
    for (TzalRealSpin* s : {rsLeft_, rsTop_, rsRight_, rsBottom_})
        s->SetDecimals(pixels ? 0 : 2);
}

bool TDlgTwainPref::SendUnit(int unit) {
    TTwnContainer* units = SourceContainer(ICAP_UNITS);
    if (!units)
        return false;
    // newUnit_ is set only when the source has a units container. If the source refuses the unit,
    // newUnit_ keeps the requested unit and previousUnit_ is unchanged.
    newUnit_ = unit;
    units->SetCurrentValue(TTwnValue(unit));
    if (twain_.SetCapability(MSG_SET, -1, units) != TWRC_SUCCESS)
        return false;
    // The limits are read again because the source reports them in the new unit.
    ReadSourceLimits();
    return true;
}

void TDlgTwainPref::btnApplyClick() {
    SaveDefaults();
    // Apply also stores the current setting under the typed name; btnAddClick does nothing when
    // the name is empty.
    btnAddClick();
    btnApply_->setEnabled(false);
}

void TDlgTwainPref::btnScanClick() {
    setResult(QDialog::Accepted);
    btnApply_->setEnabled(false);
    // Defaults are saved before anything is sent. With the driver's own settings checked, no
    // layout, orientation, rotation or colour choice reaches the source.
    SaveDefaults();
    if (!cbDriverSetting_->isChecked())
        ApplyToSource();
    resultSource_ = cbSource_->currentText();
    resultDisableAfter_ = cbDisableAfter_->isChecked();
    resultIndicators_ = cbIndicators_->isChecked();
    // Scan closes the source but leaves the manager open.
    twain_.CloseSource();
    QDialog::accept();
}

void TDlgTwainPref::btnCloseClick() {
    twain_.CloseSource();
    if (openedManager_)
        twain_.CloseSourceMgr();
    // Cleared so a later Close does not close the manager again.
    openedManager_ = false;
    QDialog::reject();
}
