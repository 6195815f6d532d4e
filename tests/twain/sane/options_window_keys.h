#pragma once
// A SANE device's own window driven as a user drives it: its editors found
// by their options' names, choices picked with the arrow keys, numbers typed
// over the old ones.
#include <QComboBox>
#include <QCoreApplication>
#include <QDoubleSpinBox>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

namespace sanetest {

// An editor of the device's window by its option's name, looked up after the
// window laid its editors out anew, as it does when the device's options
// change.
template <typename Editor>
inline Editor* EditorOf(QWidget* window, const char* name) {
    QCoreApplication::processEvents();
    return window->findChild<Editor*>(QString::fromLatin1(name));
}

// As a user picks a choice with the keyboard: the box focused, then the
// arrow keys until it shows the choice.
inline void PickChoice(QWidget* window, const char* name, const QString& choice) {
    auto* box = EditorOf<QComboBox>(window, name);
    ASSERT_TRUE(box) << name;
    const int wanted = box->findText(choice);
    ASSERT_GE(wanted, 0) << name << " offers no " << choice.toStdString();
    box->setFocus();
    while (box->currentIndex() != wanted) {
        const int before = box->currentIndex();
        QTest::keyClick(box, box->currentIndex() < wanted ? Qt::Key_Down : Qt::Key_Up);
        // The window is laid out again after some changes: the new box.
        box = EditorOf<QComboBox>(window, name);
        ASSERT_TRUE(box && box->currentIndex() != before) << name;
    }
}

// As a user types a number: the field clicked into, all of it selected, the
// number typed, and Tab to the next field (Enter would press Scan).
inline void TypeNumber(QWidget* window, const char* name, double value) {
    auto* spin = EditorOf<QDoubleSpinBox>(window, name);
    ASSERT_TRUE(spin) << name;
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    spin->setFocus(Qt::MouseFocusReason);
    QTest::keyClick(spin, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(spin, QString::number(value));
    QTest::keyClick(spin, Qt::Key_Tab);
    ASSERT_EQ(EditorOf<QDoubleSpinBox>(window, name)->value(), value) << name;
}

}  // namespace sanetest
