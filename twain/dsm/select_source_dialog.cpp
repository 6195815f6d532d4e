/*
 * Builds the modal list shown when the user picks a source and preselects the current entry.
 * Select stays enabled only while a row is current. The caller runs exec() and then reads
 * SelectedName; Select or a double click accepts, Cancel rejects.
 */
#include "twain/dsm/select_source_dialog.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace dsm {

TSelectSourceDialog::TSelectSourceDialog(const QStringList& names, const QString& current, QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("SelectSourceDialog"));
    setWindowTitle(tr("Select Source"));

    auto* label = new QLabel(tr("&Sources:"), this);
    list_ = new QListWidget(this);
    list_->setObjectName(QStringLiteral("lbSources"));
    list_->addItems(names);
    label->setBuddy(list_);
    const QList<QListWidgetItem*> found = list_->findItems(current, Qt::MatchExactly);
    // When current is not in the list, the first row is taken; with no names at all there is no
    // row 0, nothing is current and Select starts disabled.
    list_->setCurrentRow(found.isEmpty() ? 0 : list_->row(found.first()));

    auto* buttons = new QDialogButtonBox(this);
    // A standard button, so it looks like its Cancel neighbour.
    select_ = buttons->addButton(QDialogButtonBox::Ok);
    select_->setText(tr("&Select"));
    select_->setObjectName(QStringLiteral("btnSelect"));
    select_->setDefault(true);
    QPushButton* cancel = buttons->addButton(QDialogButtonBox::Cancel);
    cancel->setObjectName(QStringLiteral("btnCancel"));

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(label);
    layout->addWidget(list_);
    layout->addWidget(buttons);

    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(list_, &QListWidget::itemDoubleClicked, this, &QDialog::accept);
    connect(list_, &QListWidget::currentRowChanged, this, [this] { UpdateButtons(); });
    // Called once by hand, because setCurrentRow ran before the connection was made and so set no
    // button state.
    UpdateButtons();
    resize(360, 260);
}

QString TSelectSourceDialog::SelectedName() const {
    const QListWidgetItem* item = list_->currentItem();
    // No current item yields an empty string, which the manager's UserSelect reads as a cancel.
    return item ? item->text() : QString();
}

void TSelectSourceDialog::UpdateButtons() { select_->setEnabled(list_->currentItem() != nullptr); }

}  // namespace dsm
