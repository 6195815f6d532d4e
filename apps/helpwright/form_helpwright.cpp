/*
 * Builds a fixed-size notice dialog centred on the primary screen. Its first show paints the
 * notice, then posts WMStartMerge through the event queue. WMStartMerge asks through confirm_,
 * runs MergeAllIdes only on Yes, and closes the window either way.
 */
#include "apps/helpwright/form_helpwright.h"

#include "apps/helpwright/help_merge.h"

#include <QGuiApplication>
#include <QLabel>
#include <QMessageBox>
#include <QScreen>
#include <QShowEvent>
#include <algorithm>

TFormHelpwright::TFormHelpwright(QWidget* parent) : QDialog(parent), confirm_(AskToMerge) {
    setObjectName(QStringLiteral("FormHelpwright"));
    setWindowTitle(QStringLiteral("Helpwright"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    label_ = new QLabel(QStringLiteral("Merging Component help into the Delphi/C++Builder Help system"), this);
    label_->setObjectName(QStringLiteral("lHelpwright"));
    label_->setAlignment(Qt::AlignCenter);
    // The notice keeps its 21-pixel margins; a desktop font wider than the
    // classic 8-point one widens the window instead of clipping the text.
    const int textWidth = label_->fontMetrics().horizontalAdvance(label_->text());
    const int labelWidth = std::max(305, textWidth + 4);
    const int labelHeight = label_->sizeHint().height();
    // Since labelWidth is at least 305, the 344 floor never binds: a 280-pixel text gives a
    // 305-pixel label and a 347-pixel window, and a 400-pixel text gives 404 and 446; a 13-pixel
    // label gives the minimum height 48.
    setFixedSize(std::max(344, labelWidth + 2 * 21), std::max(48, labelHeight + 2 * 17));
    label_->setGeometry(21, (height() - labelHeight) / 2, labelWidth, labelHeight);
    if (QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

void TFormHelpwright::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // A later show event, such as after the window is hidden and shown again, does not start a
    // second merge.
    if (started_) return;
    started_ = true;
    // repaint draws the notice now, before the queued call below can open a modal question over an
    // unpainted window.
    repaint();
    QMetaObject::invokeMethod(this, "WMStartMerge", Qt::QueuedConnection);
}

void TFormHelpwright::WMStartMerge() {
    if (confirm_ && confirm_(this)) MergeAllIdes();
    close();
}

bool AskToMerge(QWidget* parent) {
    return QMessageBox::question(parent, QStringLiteral("Confirm"),
                                 QStringLiteral("Merge the Pictorion for Delphi Help into Delphi/C++Builder?"),
                                 QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}
