/*
 * Translates the form-style filter string into Qt name filters and runs a QFileDialog that is
 * built anew on each Execute. Configure copies the stored title, filter, index, folder, extension
 * and option flags into that dialog. While it runs, dialog_ points at it, so FileName and
 * SetFileName reach the live dialog and changes in the type list update FilterIndex and fire
 * OnTypeChange. After exec, the chosen files, the first name and the final filter index are stored
 * back, then OnClose fires and dialog_ is cleared.
 */
#include "imaging/components/file_dialog.h"

#include <QComboBox>
#include <QFileDialog>
#include <QLineEdit>

// Example: "A|*.a;;*.b|B| " splits into four parts. The first pair gives "A (*.a *.b)". The second
// pair's pattern part trims to nothing, so "B" is dropped.
QStringList ConvertFilter(const QString& filter) {
    QStringList out;
    const QStringList parts = filter.split(u'|');
    // Pairs of text and patterns; a text left without patterns is dropped.
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QStringList patterns;
        for (const QString& p : parts[i + 1].split(u';', Qt::SkipEmptyParts))
            if (!p.trimmed().isEmpty()) patterns << p.trimmed();
        if (patterns.isEmpty()) continue;
        QString text = parts[i].trimmed();
        // A pair with no text, such as "|*.txt", is labelled by its own patterns: "*.txt (*.txt)".
        if (text.isEmpty()) text = patterns.join(u' ');
        out << text + " (" + patterns.join(u' ') + ")";
    }
    return out;
}

TOpenDialog::TOpenDialog(QWidget* owner) : QObject(owner), owner_(owner) {}

TOpenDialog::~TOpenDialog() = default;

void TOpenDialog::SetDefaultExt(const QString& value) {
    defaultExt_ = value;
    if (dialog_) dialog_->setDefaultSuffix(value);
}

QString TOpenDialog::FileName() const {
    // Outside Execute this is the stored name, which after an accepted run is the first selected
    // file.
    if (!dialog_) return fileName_;
    const QStringList chosen = dialog_->selectedFiles();
    return chosen.isEmpty() ? QString() : chosen.first();
}

void TOpenDialog::SetFileName(const QString& value) {
    fileName_ = value;
    if (dialog_) dialog_->selectFile(value);
}

void TOpenDialog::DoShow() {
    if (OnShow) OnShow(this);
}

void TOpenDialog::DoClose() {
    if (OnClose) OnClose(this);
}

void TOpenDialog::Configure(QFileDialog& dialog) {
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setOption(QFileDialog::HideNameFilterDetails, true);
    dialog.setAcceptMode(SaveMode() ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    // A save dialog may insist on an existing file too: one that adds to it.
    if (!SaveMode() && (options_ & ofAllowMultiSelect))
        dialog.setFileMode(QFileDialog::ExistingFiles);
    else
        dialog.setFileMode((options_ & ofFileMustExist) ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    dialog.setOption(QFileDialog::DontConfirmOverwrite, !(options_ & ofOverwritePrompt));
    dialog.setOption(QFileDialog::ReadOnly, false);
    if (!title_.isEmpty()) dialog.setWindowTitle(title_);
    qtFilters_ = ConvertFilter(filter_);
    if (!qtFilters_.isEmpty()) {
        dialog.setNameFilters(qtFilters_);
        // Example: with three filters, an index of 0 or 5 selects the first. The index is written
        // back, so FilterIndex reports the entry that was actually selected.
        const int index = filterIndex_ >= 1 && filterIndex_ <= qtFilters_.size() ? filterIndex_ : 1;
        dialog.selectNameFilter(qtFilters_[index - 1]);
        filterIndex_ = index;
    }
    dialog.setDefaultSuffix(defaultExt_);
    if (!initialDir_.isEmpty()) dialog.setDirectory(initialDir_);
    if (!fileName_.isEmpty()) dialog.selectFile(fileName_);
    // The type list is found by its widget name in Qt's own dialog. Without that child,
    // OnTypeChange never fires.
    if (auto* combo = dialog.findChild<QComboBox*>("fileTypeCombo"))
        connect(combo, &QComboBox::currentIndexChanged, this, &TOpenDialog::TypeChanged);
}

void TOpenDialog::TypeChanged(int comboIndex) {
    // An index outside the list, such as -1 while the list is cleared, is ignored.
    if (comboIndex < 0 || comboIndex >= qtFilters_.size()) return;
    filterIndex_ = comboIndex + 1;
    if (OnTypeChange) OnTypeChange(this);
}

bool TOpenDialog::Execute() {
    QFileDialog dialog(owner_);
    Configure(dialog);
    // dialog_ is set only after Configure, so handlers in OnShow that call SetFileName or
    // SetDefaultExt reach the configured dialog. The dialog is a local, so dialog_ is cleared
    // before returning.
    dialog_ = &dialog;
    DoShow();
    const bool accepted = dialog.exec() == QDialog::Accepted;
    if (accepted) {
        files_ = dialog.selectedFiles();
        fileName_ = files_.isEmpty() ? QString() : files_.first();
        // The dialog reports the filter without its patterns (they are
        // hidden), so the type list's position tells which entry it was.
        if (auto* combo = dialog.findChild<QComboBox*>("fileTypeCombo");
            combo && combo->currentIndex() >= 0 && combo->currentIndex() < qtFilters_.size())
            filterIndex_ = combo->currentIndex() + 1;
    }
    // OnClose still sees dialog_, so FileName there reads the dialog's current selection.
    DoClose();
    dialog_ = nullptr;
    return accepted;
}
