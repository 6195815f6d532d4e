/*
 * Keeps one bottom panel (check box plus Option button) for the component's whole life and moves
 * it in and out of each run's file dialog. DoShow adds it as a full-width bottom row of the
 * dialog's grid layout, or just parents it to the dialog. DoClose takes it back after the base
 * close. The accessors read and write the child widgets' own enabled and checked states, so those
 * states carry over between runs without separate fields.
 */
#include "imaging/components/save_dialog.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QPushButton>
#include <QToolTip>

namespace {
constexpr int kPanelHeight = 34;
}

TzalSaveDialog::TzalSaveDialog(QWidget* owner) : TSaveDialog(owner) {
    // Parentless until a run places it in the dialog; owned by this object.
    panel_ = new QFrame;
    panel_->setObjectName("PicturePanel");
    panel_->setFrameShape(QFrame::NoFrame);
    panel_->setFixedHeight(kPanelHeight);
    panel_->resize(400, 200);
    exportCheck_ = new QCheckBox("Export Selection only", panel_);
    exportCheck_->setObjectName("ExportCheck");
    exportCheck_->setEnabled(false);
    optionButton_ = new QPushButton("&Option", panel_);
    optionButton_->setObjectName("OptionButton");
    optionButton_->setEnabled(false);
    optionButton_->setFixedSize(75, 25);
    optionButton_->setAutoDefault(false);
    auto* row = new QHBoxLayout(panel_);
    row->setContentsMargins(8, 4, 0, 4);
    row->addWidget(exportCheck_);
    row->addStretch(1);
    row->addWidget(optionButton_);
    connect(optionButton_, &QPushButton::clicked, this, [this] { OptionButtonClick(); });
}

// Between runs the panel has no parent, so this delete also frees the check box, button and layout
// it owns.
TzalSaveDialog::~TzalSaveDialog() { delete panel_; }

bool TzalSaveDialog::OptionEnabled() const { return optionButton_->isEnabled(); }
void TzalSaveDialog::SetOptionEnabled(bool value) { optionButton_->setEnabled(value); }
bool TzalSaveDialog::EnableSaveWhat() const { return exportCheck_->isEnabled(); }
void TzalSaveDialog::SetEnableSaveWhat(bool value) { exportCheck_->setEnabled(value); }
bool TzalSaveDialog::SaveWhat() const { return exportCheck_->isChecked(); }
void TzalSaveDialog::SetSaveWhat(bool value) { exportCheck_->setChecked(value); }

void TzalSaveDialog::OptionButtonClick() {
    if (OnOptionClick) OnOptionClick(this);
}

void TzalSaveDialog::DoShow() {
    QFileDialog* dialog = Dialog();
    // With no dialog or with ofOldStyleDialog the panel stays hidden and parentless for the run.
    if (dialog && !(Options() & ofOldStyleDialog)) {
        // The panel takes a row of its own along the dialog's bottom.
        if (auto* grid = qobject_cast<QGridLayout*>(dialog->layout()))
            grid->addWidget(panel_, grid->rowCount(), 0, 1, grid->columnCount());
        else
            panel_->setParent(dialog);
        // These captions replace the constructor's on every run that shows the panel.
        optionButton_->setText("Option");
        exportCheck_->setText("Save only selection");
        panel_->show();
    }
    TSaveDialog::DoShow();
}

void TzalSaveDialog::DoClose() {
    // The base close runs first; the panel is only reclaimed afterwards.
    TSaveDialog::DoClose();
    QToolTip::hideText();
    // Take the panel back before the dialog goes, so it lives on with its state.
    if (QWidget* holder = panel_->parentWidget()) {
        // Removing the widget from the layout first keeps the layout from holding an item for a
        // widget it no longer parents.
        if (holder->layout()) holder->layout()->removeWidget(panel_);
        panel_->hide();
        panel_->setParent(nullptr);
    }
}
