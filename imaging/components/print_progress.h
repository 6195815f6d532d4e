#pragma once
// TzalPrintProgress: the window a print job shows while it sends pages: a
// status line, the page line, a progress bar and Cancel. It is
// application-modal, so nothing else can be clicked (or another job
// started) while the job runs; only its Cancel button reaches the job.
#include <QDialog>

#include <functional>

class QFrame;
class QLabel;
class QProgressBar;
class QPushButton;

class TzalPrintProgress : public QDialog {
    Q_OBJECT
public:
    explicit TzalPrintProgress(QWidget* owner = nullptr);

    // The Cancel button, and Esc while the button is offered.
    std::function<void()> OnCancel;

    QLabel* Status() const { return status_; }
    QLabel* PageNumber() const { return pageNumber_; }
    QProgressBar* Bar() const { return bar_; }
    QPushButton* CancelButton() const { return cancel_; }

    // Disables and hides the button; the window keeps the status lines only.
    void HideCancel();

protected:
    // The job closes the window; Esc only asks it to cancel.
    void reject() override;

private:
    QFrame* bevel_;
    QLabel* status_;
    QLabel* pageNumber_;
    QProgressBar* bar_;
    QPushButton* cancel_;
};
