/*
 * Builds the label lists that become the negotiation grid's rows, and parses what the user types
 * into a cell back into an item value. Each label is one row below the header, so RowCount is the
 * list length plus one. firstItemRow marks where item rows begin, so a row can be mapped back to
 * an item. Parsing checks, in order: string types, empty text, a name from the profile table, a
 * FIX32 real, then a ranged integer.
 */
#include "twain/app/negotiate_grid.h"

#include "platform/profile_file.h"

#include <QLocale>
#include <cmath>
#include <limits>

namespace twain::negotiate {

static QStringList Labels(std::initializer_list<const char*> names) {
    QStringList out;
    for (const char* name : names)
        out << QString::fromLatin1(name);
    return out;
}

// Leaves firstItemRow at -1 and palette false, because these layouts have no item rows.
static GridLayout Fixed(QStringList labels) { return GridLayout{std::move(labels)}; }

// Makes 256 rows, one per palette entry, and sets palette so the grid shows three data columns.
static GridLayout PaletteLayout() {
    GridLayout layout;
    for (int i = 0; i < 256; ++i)
        layout.labels << QStringLiteral("Entry[%1]").arg(i);
    layout.palette = true;
    return layout;
}

static QStringList ImageInfoLabels() {
    // Eight BitsPerSample rows sit between SamplesPerPixel and BitsPerPixel, so 5 + 8 + 4 = 17
    // labels.
    QStringList labels = Labels({"XResolution", "YResolution", "ImageWidth", "ImageLength", "SamplesPerPixel"});
    for (int i = 0; i < 8; ++i)
        labels << QStringLiteral("BitsPerSample[%1]").arg(i);
    return labels + Labels({"BitsPerPixel", "Planar", "PixelType", "Compression"});
}

GridLayout DatLayout(TW_UINT16 dat) {
    switch (dat) {
    case DAT_IDENTITY:
        return Fixed(Labels({"Id", "Version No", "Language", "Country", "Info", "Protocol", "Supported Groups",
                             "Manufacturer", "Product Family", "Product Name"}));
    case DAT_PARENT: return Fixed(Labels({"DSM"}));
    case DAT_PENDINGXFERS: return Fixed(Labels({"Count", "Reserved"}));
    case DAT_SETUPMEMXFER: return Fixed(Labels({"MinBufSize", "MaxBufSize", "Preferred"}));
    case DAT_SETUPFILEXFER: return Fixed(Labels({"FileName", "Format", "VRefNum"}));
    case DAT_STATUS: return Fixed(Labels({"ConditionCode", "Reserved"}));
    case DAT_USERINTERFACE: return Fixed(Labels({"ShowUI", "ModalUI", "hParent"}));
    case DAT_XFERGROUP: return Fixed(Labels({"Groups"}));
    case DAT_TWUNKIDENTITY: return Fixed(Labels({"dsPath"}));
    case DAT_FILESYSTEM:
        return Fixed(Labels({"InputName", "OutputName", "Context", "Recursive", "FileType", "Size", "CreateTimeDate",
                             "ModifiedTimeDate", "FreeSpace", "NewImageSize", "NumberOfFiles", "NumberOfSnippets",
                             "Reserved"}));
    case DAT_IMAGEINFO: return Fixed(ImageInfoLabels());
    case DAT_IMAGELAYOUT:
        return Fixed(Labels({"Frame.Left", "Frame.Top", "Frame.Right", "Frame.Bottom", "DocumentNumber", "PageNumber",
                             "FrameNumber"}));
    case DAT_PALETTE8: return PaletteLayout();
    case DAT_SETUPFILEXFER2: return Fixed(Labels({"FileName", "FileNameType", "Format", "VRefNum", "parID"}));
    // An unknown data type still gets one blank row, since a grid keeps at least one data row.
    default: return Fixed(QStringList{QString()});
    }
}

// Each ICAP_FRAMES item becomes four rows, so two frames give 8 labels, Item[0].Left through
// Item[1].Bottom. A count of zero or less gives no labels.
QStringList ItemLabels(TW_UINT16 cap, int items) {
    QStringList labels;
    for (int i = 0; i < items; ++i) {
        QString item = QStringLiteral("Item[%1]").arg(i);
        if (cap != ICAP_FRAMES)
            labels << item;
        else
            labels << item + ".Left" << item + ".Top" << item + ".Right" << item + ".Bottom";
    }
    return labels;
}

GridLayout CapabilityLayout(TW_UINT16 conType, TW_UINT16 cap, int items) {
    // A negative count is treated as zero.
    items = std::max(items, 0);
    GridLayout layout;
    switch (conType) {
    case TWON_ARRAY:
        layout.labels = ItemLabels(cap, items);
        if (layout.labels.isEmpty())
            layout.labels << QString();  // a grid keeps one data row
        // Array items start right under the header, even when the only row is the blank one.
        layout.firstItemRow = 1;
        break;
    case TWON_ENUMERATION:
        layout.labels = Labels({"CurrentIndex", "DefaultIndex"}) + ItemLabels(cap, items);
        // Rows 1 and 2 hold the two indices, so items start at row 3.
        layout.firstItemRow = 3;
        break;
    case TWON_ONEVALUE:
        // A one-value container always shows one item (four rows for a frame), whatever items
        // says.
        layout.labels = ItemLabels(cap, 1);
        layout.firstItemRow = 1;
        break;
    case TWON_RANGE:
        layout.labels = Labels({"MinValue", "MaxValue", "StepSize", "DefaultValue", "CurrentValue"});
        // A range has no item rows, so firstItemRow stays -1.
        break;
    default:
        layout.labels << QString();
        break;
    }
    return layout;
}

// A comma becomes the decimal point only when the text has no '.', and the C locale is used so the
// result does not depend on the user's locale. For example, "1,5" gives 1.5. Infinities and NaN
// count as no number.
std::optional<double> TextToReal(const QString& text) {
    QString t = text.trimmed();
    int comma = t.indexOf(',');
    if (comma >= 0 && !t.contains('.'))
        t[comma] = '.';
    bool ok = false;
    double value = QLocale::c().toDouble(t, &ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

// Treats the codes from TWTY_STR32 to TWTY_STR255 as one contiguous span, plus the two longer
// string types.
static bool IsStringType(TW_UINT16 itemType) {
    return (itemType >= TWTY_STR32 && itemType <= TWTY_STR255) || itemType == TWTY_STR1024 ||
           itemType == TWTY_UNI512;
}

// Inclusive bounds held in 64 bits, so the full uint32 range fits.
struct IntRange {
    int64_t low;
    int64_t high;
};

static std::optional<IntRange> IntegerRange(TW_UINT16 itemType) {
    switch (itemType) {
    case TWTY_INT8: return IntRange{-128, 127};
    case TWTY_INT16: return IntRange{-32768, 32767};
    case TWTY_INT32: return IntRange{std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()};
    case TWTY_UINT8: return IntRange{0, 255};
    case TWTY_UINT16: return IntRange{0, 65535};
    case TWTY_UINT32: return IntRange{0, std::numeric_limits<uint32_t>::max()};
    // A boolean accepts only 0 and 1 as numbers.
    case TWTY_BOOL: return IntRange{0, 1};
    default: return std::nullopt;
    }
}

static std::optional<TTwnValue> NamedValue(const platform::TProfileFile* table, const QString& section,
                                           const QString& name) {
    // The result is 99 when there is no table, when the section or name is missing from it, or
    // when its value does not parse as an integer.
    int32_t code = 99;  // what a name the table does not know sends
    if (table) {
        std::optional<QString> text = table->Value(section, name);
        if (text && !platform::ParseProfileInteger(*text, code))
            code = 99;
    }
    // Never nullopt: an unknown name still sends a value.
    return TTwnValue(int64_t(code));
}

std::optional<TTwnValue> TextToValue(const platform::TProfileFile* table, const QString& section,
                                     const QString& text, TW_UINT16 itemType) {
    QString t = text.trimmed();
    // String items keep the untrimmed text, so their spaces survive. This test comes before the
    // empty check, so an empty string item stays a string.
    if (IsStringType(itemType))
        return TTwnValue(text.toStdString());
    if (t.isEmpty())
        return TTwnValue(int64_t(0));
    // A leading letter means a name even for FIX32 or integer items, so "A1" is looked up instead
    // of failing as a number.
    if (t[0].isLetter())
        return NamedValue(table, section, t);
    if (itemType == TWTY_FIX32) {
        std::optional<double> real = TextToReal(t);
        // Accepts the range [-32768, 32768): -32768.0 passes, while 32768.0 fails.
        if (!real || *real < -32768.0 || *real >= 32768.0)
            return std::nullopt;
        return TTwnValue(*real);
    }
    std::optional<IntRange> range = IntegerRange(itemType);
    if (!range)
        return TTwnValue(int64_t(0));  // frames outside ICAP_FRAMES have no text form
    bool ok = false;
    // Base 10 only, so "0x10" fails. For TWTY_UINT8, "256" parses but is then rejected by the
    // range check.
    qlonglong value = t.toLongLong(&ok, 10);
    if (!ok || value < range->low || value > range->high)
        return std::nullopt;
    return TTwnValue(int64_t(value));
}

}  // namespace twain::negotiate
