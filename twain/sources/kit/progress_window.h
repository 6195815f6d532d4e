#pragma once
// The window a source shows while it waits for a page and hands it
// over, as a scanner's driver does when the application leaves its
// indicators on: the page, a bar of the rows done (moving to and fro while
// the device is still scanning), and Cancel, which makes the transfer end
// cancelled.
//
// Transfers are single calls from the application, so the window is kept
// alive by the transfer itself: each step moves the bar and lets the user
// reach Cancel. The window is modal, so nothing else of the application
// can be started meanwhile, and the scanner's own messages to the
// application wait until the step is over, so the application never sees
// them from inside a transfer call.
//
// The first page of a batch is read while the application runs on, between
// its calls: the window then shows without a transfer to keep it alive, and
// its Cancel is answered at once by the handler the source gives.
//
// A cancel holds for the rest of the batch: a window stays with one batch,
// so a page begun after the user cancelled still reads as cancelled.
#include <QDialog>
#include <QElapsedTimer>
#include <functional>

class QLabel;
class QProgressBar;
class QPushButton;

namespace source_kit {

class ProgressWindow : public QDialog {
public:
    ProgressWindow(const QString& title, QWidget* parent);

    // A new page of rows rows: the bar starts empty, the window shows and
    // the user's events are let in. No rows: the page is still being scanned.
    void Begin(int page, int rows);
    // The same, shown from the application's event loop, outside any call.
    void Show(int page, int rows);
    // What Cancel does at once, besides marking the batch cancelled; none
    // while a call of the application is in progress (it checks Step).
    void OnCancel(std::function<void()> handler) { onCancel_ = std::move(handler); }
    // rowsDone of the page are done. False once the user cancelled.
    bool Step(int rowsDone);
    bool Cancelled() const { return cancelled_; }

    // Whether a window can be shown at all (a widget application runs).
    static bool Possible();
    // Without a window: the application's windows are painted, but take no
    // input and hear nothing from the source until the wait is over.
    static void KeepPainted();

protected:
    // Cancel, Esc and the close box all cancel the transfer; the window
    // then reads "Cancelling..." until the device stopped.
    void reject() override;

private:
    void LetUserIn();

    QLabel* page_ = nullptr;
    QProgressBar* bar_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QElapsedTimer sinceEvents_;
    bool cancelled_ = false;
    std::function<void()> onCancel_;
};

}  // namespace source_kit
