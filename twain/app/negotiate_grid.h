#pragma once
// What the negotiation dialog's grid shows for a triplet: the row labels
// for each data argument type and each capability container kind, and the
// conversion of a typed cell into an item value.
#include "twain/data/twn_value.h"
#include "twain/protocol/twain_constants.h"

#include <QString>
#include <QStringList>
#include <optional>

namespace platform {
class TProfileFile;
}

namespace twain::negotiate {

struct GridLayout {
    // Labels of the rows below the header row, from row 1.
    QStringList labels;
    // The row of the first item, -1 when the layout has no item rows.
    int firstItemRow = -1;
    // The palette grid has three data columns.
    bool palette = false;

    int RowCount() const { return int(labels.size()) + 1; }
};

// The rows of any data argument type but DAT_CAPABILITY.
GridLayout DatLayout(TW_UINT16 dat);

// The rows of a capability container of conType holding items items.
GridLayout CapabilityLayout(TW_UINT16 conType, TW_UINT16 cap, int items);

// Item labels "Item[i]", four side rows per frame for ICAP_FRAMES.
QStringList ItemLabels(TW_UINT16 cap, int items);

// Rows a capability's items take.
inline int RowsPerItem(TW_UINT16 cap) { return cap == ICAP_FRAMES ? 4 : 1; }

// Typed text to an item value: empty text is 0; string items keep the
// text; text that starts with a letter is a value name looked up in the
// capability's section of the name table (99 when it has none); numbers
// must fit the item type. A real accepts "." or "," as its decimal point.
// nullopt when the text is no number or does not fit.
std::optional<TTwnValue> TextToValue(const platform::TProfileFile* table, const QString& section,
                                     const QString& text, TW_UINT16 itemType);

// A real typed with "." or "," as its decimal point; nullopt for no number.
std::optional<double> TextToReal(const QString& text);

}  // namespace twain::negotiate
