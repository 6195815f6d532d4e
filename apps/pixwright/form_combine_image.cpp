/*
 * Builds a dialog that pairs each of up to four channels with one open image window, picked from a
 * combo box per channel. ListWindows fills every list from the same windows and keeps guarded
 * pointers to them in the same order, so a list index maps straight to a stored pointer in
 * GetChannelWindow. SetChannelCount shows three or four rows and resizes the group, the button row
 * and the dialog to match. The constructor calls it only after the button row exists, since it
 * places that row through the OK button's parent.
 */
#include "apps/pixwright/form_combine_image.h"

#include "apps/pixwright/dialog_buttons.h"
#include "apps/pixwright/form_child.h"

#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

TFormCombineImage::TFormCombineImage(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("FormCombineImage"));
    setWindowTitle(QStringLiteral("Combine images"));
    gbCombine_ = new QGroupBox(QStringLiteral("Combine to RGB"), this);
    gbCombine_->setObjectName(QStringLiteral("gbCombine"));
    gbCombine_->setGeometry(8, 8, 321, 153);
    for (int i = 0; i < kChannels; ++i) {
        lists_[i] = new QComboBox(gbCombine_);
        lists_[i]->setObjectName(QStringLiteral("cbChannel%1").arg(i + 1));
        // Rows step down by 32 pixels: 24, 56, 88 and 120 for channels 1 to 4.
        lists_[i]->setGeometry(80, 24 + 32 * i, 225, lists_[i]->sizeHint().height());
        labels_[i] = new QLabel(QStringLiteral("Channel %1:").arg(i + 1), gbCombine_);
        labels_[i]->setObjectName(QStringLiteral("lChannel%1").arg(i + 1));
        labels_[i]->setBuddy(lists_[i]);
        labels_[i]->setGeometry(16, 24 + 32 * i, 62, lists_[i]->sizeHint().height());
    }
    auto* buttons = new QWidget(this);
    buttons->setObjectName(QStringLiteral("ButtonRow"));
    QHBoxLayout* row = OkCancelRow(*this, [this] { accept(); });
    row->setContentsMargins(8, 0, 8, 0);
    buttons->setLayout(row);
    // Once the row is the layout of buttons, its push buttons are children of buttons, so the OK
    // button is found there.
    btnOK_ = buttons->findChild<QPushButton*>(QStringLiteral("btnOK"));
    SetChannelCount(kChannels);
}

void TFormCombineImage::ListWindows(const QList<TFormChild*>& windows) {
    windows_.assign(windows.begin(), windows.end());
    for (QComboBox* list : lists_) {
        list->clear();
        for (TFormChild* window : windows) list->addItem(window->windowTitle());
        // No window is chosen for the user: a channel left unchosen must stay so.
        list->setCurrentIndex(-1);
    }
}

void TFormCombineImage::SetChannelCaption(int channel, const QString& text) {
    if (channel < 1 || channel > kChannels) return;
    labels_[channel - 1]->setText(text + QStringLiteral(":"));
}

void TFormCombineImage::SetColorSpaceName(const QString& name) {
    gbCombine_->setTitle(QStringLiteral("Combine ") + name + QStringLiteral(" to RGB"));
}

void TFormCombineImage::SetChannelCount(int count) {
    // Any count but 3 gives four channels; with three, the group loses one 32-pixel row (153 to
    // 121) and the buttons move up by the same 32 (168 to 136).
    channelCount_ = count == 3 ? 3 : kChannels;
    const bool four = channelCount_ == kChannels;
    labels_[3]->setVisible(four);
    lists_[3]->setVisible(four);
    gbCombine_->resize(321, four ? 153 : 121);
    const int buttonsTop = four ? 168 : 136;
    QWidget* buttons = btnOK_->parentWidget();
    buttons->setGeometry(0, buttonsTop, 336, buttons->sizeHint().height());
    setFixedSize(336, buttonsTop + buttons->sizeHint().height() + 6);
}

TFormChild* TFormCombineImage::GetChannelWindow(int channel) const {
    if (channel < 1 || channel > kChannels) return nullptr;
    const int index = lists_[channel - 1]->currentIndex();
    // An index past the stored windows gives nullptr; data() is nullptr when the listed window has
    // been destroyed since.
    if (index < 0 || size_t(index) >= windows_.size()) return nullptr;
    return windows_[size_t(index)].data();
}
