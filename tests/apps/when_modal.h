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

}  // namespace testsupport
