#pragma once
// Helpwright's one window: a short notice while the help is merged. The
// work starts once the window is on screen, after one Yes/No question, and
// the window closes when it is done.
#include <QDialog>
#include <functional>

class QLabel;

class TFormHelpwright : public QDialog {
    Q_OBJECT
public:
    explicit TFormHelpwright(QWidget* parent = nullptr);

    // Asks whether to merge; Yes is true. Tests replace the message box.
    using TConfirm = std::function<bool(QWidget* parent)>;
    void SetConfirm(TConfirm confirm) { confirm_ = std::move(confirm); }

    // Runs when the window has been shown (posted, so the window paints first).
    Q_INVOKABLE void WMStartMerge();

protected:
    void showEvent(QShowEvent* event) override;

private:
    QLabel* label_ = nullptr;
    TConfirm confirm_;
    bool started_ = false;
};

// The question Helpwright asks, as a modal message box.
bool AskToMerge(QWidget* parent);
