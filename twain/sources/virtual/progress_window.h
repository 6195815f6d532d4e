#pragma once
// The window the virtual scanner shows while it scans a page and hands it
// over, as a scanner's driver does when the application leaves its
// indicators on: the page, a bar of the rows done, and Cancel, which makes
// the transfer end cancelled.
//
// Transfers are single calls from the application, so the window is kept
// alive by the transfer itself: each step moves the bar and lets the user
// reach Cancel. The window is modal, so nothing else of the application
// can be started meanwhile, and the scanner's own messages to the
// application wait until the step is over, so the application never sees
// them from inside a transfer call.
#include <QDialog>
#include <QElapsedTimer>

class QLabel;
class QProgressBar;

namespace virtual_scanner {

class ProgressWindow : public QDialog {
public:
    ProgressWindow(const QString& title, QWidget* parent);

    // A new page of rows rows: the bar starts empty, the window shows.
    void Begin(int page, int rows);
    // rowsDone of the page are done. False once the user cancelled.
    bool Step(int rowsDone);
    bool Cancelled() const { return cancelled_; }

    // Whether a window can be shown at all (a widget application runs).
    static bool Possible();

protected:
    // Cancel, Esc and the close box all cancel the transfer.
    void reject() override;

private:
    void LetUserIn();

    QLabel* page_ = nullptr;
    QProgressBar* bar_ = nullptr;
    QElapsedTimer sinceEvents_;
    bool cancelled_ = false;
};

}  // namespace virtual_scanner
