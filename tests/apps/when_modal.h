#pragma once
// Acting on the modal dialog a command opens: the action runs once the
// dialog's own event loop runs, on the active modal widget as type D.
#include <QApplication>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>

namespace testsupport {

template <typename D>
void WhenModal(std::function<void(D*)> action) {
    QTimer::singleShot(0, [action] {
        auto* dialog = qobject_cast<D*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        action(dialog);
    });
}

// As WhenModal, for a dialog that opens later, after another has closed
// (a question, then the dialog its answer leads to): the action waits for
// the dialog, and the test fails if none comes within a few seconds.
template <typename D>
void WhenModalShows(std::function<void(D*)> action, int triesLeft = 500) {
    QTimer::singleShot(10, [action, triesLeft] {
        if (auto* dialog = qobject_cast<D*>(QApplication::activeModalWidget()); dialog && dialog->isVisible())
            action(dialog);
        else if (triesLeft > 0)
            WhenModalShows<D>(action, triesLeft - 1);
        else
            ADD_FAILURE() << "no dialog of the awaited type";
    });
}

}  // namespace testsupport
