#pragma once
// Drop-down lists whose entries carry a code beside their text (the entry's
// data): the dialogs work with the code, never with the text.
#include <QComboBox>
#include <optional>

namespace twain {

// The selected entry's code; none without a selection.
inline std::optional<int> SelectedCode(const QComboBox* box) {
    return box->currentIndex() >= 0 ? std::optional<int>(box->currentData().toInt()) : std::nullopt;
}

// Selects the entry carrying code; a code no entry carries leaves the list
// as it is.
inline void SelectCode(QComboBox* box, std::optional<int> code) {
    if (!code)
        return;
    const int index = box->findData(*code);
    if (index >= 0)
        box->setCurrentIndex(index);
}

}  // namespace twain
