/*
 * Shows the four page margins and the force flag in a grid of fixed size. The caller fills the
 * fields through the setters before exec and reads them back through the getters after an accept.
 * The dialog itself does no conversion or checking: each getter returns the edit's value as a
 * double.
 */
#include "apps/pixwright/form_page_margin.h"

#include "apps/pixwright/dialog_buttons.h"
#include "apps/pixwright/dialog_fields.h"
#include "imaging/components/controls/real_edit.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QVBoxLayout>

TFormPageMargin::TFormPageMargin(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("FormPageMargin"));
    setWindowTitle(QStringLiteral("Page margin"));
    auto* box = new QGroupBox(QStringLiteral("Margin"), this);
    box->setObjectName(QStringLiteral("gbMargin"));
    auto* grid = new QGridLayout(box);
    // Column 0 takes all the extra width, so the labels absorb any stretch while the edits keep
    // their fixed 72-pixel width.
    grid->setColumnStretch(0, 1);
    rsLeft_ = AddMargin("rsLeft", "&Left:", 0, grid);
    rsTop_ = AddMargin("rsTop", "&Top:", 1, grid);
    rsRight_ = AddMargin("rsRight", "&Right:", 2, grid);
    rsBottom_ = AddMargin("rsBottom", "&Bottom:", 3, grid);
    cbForceMargin_ = new QCheckBox(QStringLiteral("&Force margin"), box);
    cbForceMargin_->setObjectName(QStringLiteral("cbForceMargin"));
    // The checkbox sits in row 4, below the four margin rows, and spans both columns.
    grid->addWidget(cbForceMargin_, 4, 0, 1, 2);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(box);
    layout->addLayout(OkCancelRow(*this, [this] { accept(); }));
    // A fixed-size constraint makes the dialog exactly as large as its contents, and the user
    // cannot resize it.
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

// The edits and labels are parented to the grid's parent widget, so the grid must already be
// installed on its group box, as it is in the constructor; otherwise parentWidget() is null.
TzalRealSpin* TFormPageMargin::AddMargin(const char* name, const char* caption, int row, QGridLayout* grid) {
    QWidget* box = grid->parentWidget();
    TzalRealSpin* edit = MakeRealSpin(box, name, 2, 1, 0, 1);
    edit->setFixedWidth(72);
    auto* label = new QLabel(QString::fromLatin1(caption), box);
    // The buddy makes the caption's & mnemonic, such as Alt+L, move focus into the edit.
    label->setBuddy(edit);
    grid->addWidget(label, row, 0);
    grid->addWidget(edit, row, 1);
    return edit;
}

bool TFormPageMargin::ForceMargin() const { return cbForceMargin_->isChecked(); }
void TFormPageMargin::SetForceMargin(bool value) { cbForceMargin_->setChecked(value); }
double TFormPageMargin::MarginLeft() const { return double(rsLeft_->Value()); }
void TFormPageMargin::SetMarginLeft(double value) { rsLeft_->SetValue(value); }
double TFormPageMargin::MarginTop() const { return double(rsTop_->Value()); }
void TFormPageMargin::SetMarginTop(double value) { rsTop_->SetValue(value); }
double TFormPageMargin::MarginRight() const { return double(rsRight_->Value()); }
void TFormPageMargin::SetMarginRight(double value) { rsRight_->SetValue(value); }
double TFormPageMargin::MarginBottom() const { return double(rsBottom_->Value()); }
void TFormPageMargin::SetMarginBottom(double value) { rsBottom_->SetValue(value); }
