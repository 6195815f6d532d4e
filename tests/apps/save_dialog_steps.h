#pragma once
// What a user does in Pixwright's Save dialog, for the tests that save:
// pick a file type by its place in the list, name the file, accept.
#include <QComboBox>
#include <QDialog>
#include <QFileDialog>
#include <QString>
#include <gtest/gtest.h>

namespace testsupport {

// Picks the save dialog's file type by its position and names the file.
inline void ChooseTypeAndName(QFileDialog* dialog, int typeIndex, const QString& fileName) {
    auto* types = dialog->findChild<QComboBox*>("fileTypeCombo");
    ASSERT_NE(types, nullptr);
    types->setCurrentIndex(typeIndex);
    dialog->selectFile(fileName);
}

// The dialog's own accept, without the checks its Save button makes.
inline void Accept(QFileDialog* dialog) { static_cast<QDialog*>(dialog)->accept(); }

}  // namespace testsupport
