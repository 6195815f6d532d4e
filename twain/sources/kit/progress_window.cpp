#include "twain/sources/kit/progress_window.h"

#include "platform/window_handles.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <utility>
#include <vector>

namespace source_kit {
namespace {

// Often enough for the bar to move smoothly and Cancel to answer at once,
// rarely enough that a large page is not slowed by it.
constexpr qint64 kEventsEveryMs = 40;

// Keeps the messages posted to windows while the user's events are handled
// inside a transfer, and posts them again afterwards: the application hears
// from its source when the transfer call has returned, not inside it.
class HeldMessages : public QObject {
public:
    HeldMessages() { QCoreApplication::instance()->installEventFilter(this); }
    ~HeldMessages() override {
        QCoreApplication::instance()->removeEventFilter(this);
        for (const platform::MSG& m : held_) platform::PostMessage(m.hwnd, m.message, m.wParam, m.lParam);
    }
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != platform::WindowMessageEvent::EventType()) return QObject::eventFilter(watched, event);
        held_.push_back(static_cast<platform::WindowMessageEvent*>(event)->Message());
        return true;
    }

private:
    std::vector<platform::MSG> held_;
};

}  // namespace

ProgressWindow::ProgressWindow(const QString& title, QWidget* parent) : QDialog(parent) {
    setObjectName("ScanProgress");
    setWindowTitle(title);
    // Nothing else of the application may start while a page is handed over.
    setModal(true);
    page_ = new QLabel(this);
    page_->setObjectName("Page");
    bar_ = new QProgressBar(this);
    bar_->setObjectName("Progress");
    bar_->setMinimumWidth(320);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Cancel, this);
    cancel_ = buttons->button(QDialogButtonBox::Cancel);
    cancel_->setObjectName("Cancel");
    connect(buttons, &QDialogButtonBox::rejected, this, &ProgressWindow::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(page_);
    layout->addWidget(bar_);
    layout->addWidget(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

bool ProgressWindow::Possible() { return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr; }

void ProgressWindow::Begin(int page, int rows) {
    Show(page, rows);
    LetUserIn();
}

void ProgressWindow::Show(int page, int rows) {
    page_->setText(tr("Scanning page %1...").arg(page));
    bar_->setRange(0, std::max(rows, 0));
    bar_->setValue(0);
    show();
    sinceEvents_.invalidate();
}

bool ProgressWindow::Step(int rowsDone) {
    bar_->setValue(std::min(rowsDone, bar_->maximum()));
    if (!sinceEvents_.isValid() || sinceEvents_.elapsed() >= kEventsEveryMs) LetUserIn();
    return !cancelled_;
}

void ProgressWindow::LetUserIn() {
    HeldMessages held;
    QCoreApplication::processEvents();
    sinceEvents_.start();
}

void ProgressWindow::KeepPainted() {
    HeldMessages held;
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void ProgressWindow::reject() {
    if (cancelled_) return;
    cancelled_ = true;
    // The device may take a moment to stop; the window says so meanwhile.
    page_->setText(tr("Cancelling..."));
    cancel_->setEnabled(false);
    // The handler may end the batch and with it this window.
    if (auto handler = std::exchange(onCancel_, nullptr)) handler();
}

}  // namespace source_kit
