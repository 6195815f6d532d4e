/*
 * A fixed-size, application-modal progress window: a sunken bevel, a status line and a page line,
 * a 0..100 progress bar without text, and a default Cancel button. Both the Cancel click and Esc
 * go to OnCancel. HideCancel cuts the window down to the lines and the bar.
 */
#include "imaging/components/print_progress.h"

#include <QFrame>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

namespace {

// Each line is a centred label placed at fixed bounds.
QLabel* MakeLine(QWidget* parent, const char* name, const QRect& bounds) {
    auto* label = new QLabel(parent);
    label->setObjectName(name);
    label->setAlignment(Qt::AlignCenter);
    label->setGeometry(bounds);
    return label;
}

}  // namespace

TzalPrintProgress::TzalPrintProgress(QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
    setObjectName("zalPrintProgress");
    setWindowTitle("Print Progress");
    setWindowModality(Qt::ApplicationModal);
    setFixedSize(293, 133);
    bevel_ = new QFrame(this);
    bevel_->setObjectName("Bevel");
    bevel_->setFrameStyle(QFrame::Box | QFrame::Sunken);
    bevel_->setGeometry(8, 8, 277, 57);
    // The lines are taller than their 13-pixel design so that today's
    // default fonts fit.
    status_ = MakeLine(this, "lStatus", QRect(20, 16, 249, 18));
    pageNumber_ = MakeLine(this, "lPageNumber", QRect(20, 38, 253, 18));
    bar_ = new QProgressBar(this);
    bar_->setObjectName("ProgressBar");
    bar_->setGeometry(8, 76, 277, 13);
    bar_->setRange(0, 100);
    bar_->setValue(0);
    bar_->setTextVisible(false);
    cancel_ = new QPushButton("&Cancel", this);
    cancel_->setObjectName("btnCancel");
    cancel_->setGeometry(109, 100, 75, 25);
    cancel_->setDefault(true);
    connect(cancel_, &QPushButton::clicked, this, [this] {
        // An unset OnCancel makes the click do nothing.
        if (OnCancel) OnCancel();
    });
}

void TzalPrintProgress::HideCancel() {
    cancel_->setEnabled(false);
    cancel_->hide();
    // This is 98 px at 96 dpi, scaled with the screen: 147 at 144 dpi. The window is cut just
    // below the bar.
    setFixedHeight(logicalDpiY() * 98 / 96);
}

void TzalPrintProgress::reject() {
    // Esc never closes the window. It only clicks Cancel while the button is offered, and does
    // nothing after HideCancel.
    if (cancel_->isVisible() && cancel_->isEnabled()) cancel_->click();
}
