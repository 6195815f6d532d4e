// The rows themselves. How to add a command or a menu: see command_table.h.
#include "apps/pixwright/command_table.h"

#include "apps/pixwright/commands_file.h"
#include "apps/pixwright/commands_image.h"
#include "apps/pixwright/commands_view.h"
#include "apps/pixwright/commands_window.h"

#include <Qt>
#include <cstring>

namespace {

using namespace commands;

constexpr int Ctrl(Qt::Key key) { return (Qt::CTRL | key).toCombined(); }

// The filters and the image arithmetic work on 8-bit grey and true colour.
constexpr TCommandRule kFilterable = ImageIn({IF_GREY8, IF_RGB24, IF_RGB32, IF_RGBA32});
constexpr TCommandRule kHistogram = ImageIn({IF_GREY4, IF_PAL4, IF_GREY8, IF_PAL8, IF_RGB24, IF_RGB32, IF_RGBA32});
constexpr TCommandRule kMorphing = ImageIn({IF_GREY8, IF_PAL8});

constexpr TCommand kCommands[] = {
    // File menu
    {"NewItem", "&New", Ctrl(Qt::Key_N), kAlways, nullptr},
    {"OpenItem", "&Open...", Ctrl(Qt::Key_O), kAlways, OpenItemClick},
    {"SaveItem", "&Save...", Ctrl(Qt::Key_S), kAnyImage, nullptr},
    {"AppendItem", "Append...", 0, kAlways, nullptr},
    {"BrowseItem", "&Browse", Ctrl(Qt::Key_B), kAlways, nullptr},
    {"AcquireItem", "&Acquire", Ctrl(Qt::Key_A), kAlways, nullptr},
    {"SourceItem", "So&urce...", 0, kAlways, nullptr},
    {"PrintItem", "&Print...", Ctrl(Qt::Key_P), kAnyImage, nullptr},
    {"PrintPreviewItem", "Print preview...", Ctrl(Qt::Key_W), kAnyImage, nullptr},
    {"PrinterSetupItem", "Printer set-up...", 0, kAlways, nullptr},
    {"AssociatefileItem", "Associate file format", 0, kAlways, AssociatefileItemClick},
    {"ExitItem", "E&xit", 0, kAlways, ExitItemClick},

    // Edit menu (the clipboard's contents will also decide for the paste
    // and empty commands)
    {"CopyItem", "&Copy", Ctrl(Qt::Key_C), kAnyImage, nullptr},
    {"CopySectionItem", "Copy section", 0, kAnyImage, nullptr},
    {"PasteItem", "As &new image", Ctrl(Qt::Key_V), kAlways, nullptr},
    {"PasteSectionItem", "As &selection", 0, kAnyImage, nullptr},
    {"DuplicateItem", "&Duplicate", 0, kAnyImage, nullptr},
    // Image menu
    {"InformationItem", "&Information...", 0, kAnyImage, InformationItemClick},
    {"EmptyClipboardItem", "&Empty Clipboard", 0, kAlways, nullptr},

    // Filter menu: the tag is the filter kind.
    {"AverageItem", "Average", 0, kFilterable, nullptr, 1},
    {"AverageHeavyItem", "Average heavy", 0, kFilterable, nullptr, 2},
    {"BlurItem", "Blur", 0, kFilterable, nullptr, 3},
    {"BlurHeavyItem", "Blur heavy", 0, kFilterable, nullptr, 4},
    {"EdgeItem", "Edge", 0, kFilterable, nullptr, 5},
    {"EdgePrewittItem", "Edge Prewitt", 0, kFilterable, nullptr, 6},
    {"DegrainItem", "Degrain", 0, kFilterable, nullptr, 7},
    {"EmbossItem", "Emboss", 0, kFilterable, nullptr, 8},
    {"GaussBlurItem", "Gauss blur", 0, kFilterable, nullptr, 9},
    {"HighpassItem", "Highpass", 0, kFilterable, nullptr, 10},
    {"LaplacianItem", "Laplacian", 0, kFilterable, nullptr, 13},
    {"MaximumItem", "Maximum", 0, kFilterable, nullptr, 14},
    {"MaxMinItem", "Max-Min", 0, kFilterable, nullptr, 15},
    {"MedianItem", "Median", 0, kFilterable, nullptr, 16},
    {"MinimumItem", "Minimum", 0, kFilterable, nullptr, 19},
    {"MosaicItem", "Mosaic", 0, kFilterable, nullptr, 20},
    {"PrewittNWItem", "Prewitt north-west", 0, kFilterable, nullptr, 21},
    {"PrewittSEItem", "Prewitt south-east", 0, kFilterable, nullptr, 22},
    {"SharpenItem", "Sharpen", 0, kFilterable, nullptr, 23},
    {"SharpenheavyItem", "Sharpen heavy", 0, kFilterable, nullptr, 24},
    {"SmoothItem", "Smooth", 0, kFilterable, nullptr, 25},
    {"SmoothCircluarItem", "Smooth circluar", 0, kFilterable, nullptr, 26},
    {"SmoothConeItem", "Smooth cone", 0, kFilterable, nullptr, 27},
    {"SmoothPyramidalItem", "Smooth pyramidal", 0, kFilterable, nullptr, 28},
    {"SobelNWItem", "Sobel north-west", 0, kFilterable, nullptr, 29},
    {"SobelSEItem", "Sobel south-east", 0, kFilterable, nullptr, 30},
    {"LineMaskHorzItem", "Line mask horizontal", 0, kFilterable, nullptr, 31},
    {"LineMaskVertItem", "Line mask vertical", 0, kFilterable, nullptr, 32},
    {"UnsharpMaskItem", "Unsharp mask", 0, kFilterable, nullptr, 33},

    // Window menu
    {"WindowCascadeItem", "&Cascade", 0, kAlways, WindowCascadeItemClick},
    {"WindowTileItem", "&Tile", 0, kAlways, WindowTileItemClick},

    // Tool bar only; the tools' tags are TFormChild's tools.
    {"tbFitInWindow", "", 0, kAnyImage, tbFitInWindowClick},
    {"tbPick", "", 0, kAlways, ImageToolClick, 0, TCommandCheck::Tool},
    {"tbSelectArea", "", 0, kAlways, ImageToolClick, 1, TCommandCheck::Tool},
    {"tbText", "", 0, kAnyImage, nullptr},
};

constexpr const char* kFileEntries[] = {
    "NewItem",   "OpenItem", "SaveItem",         "AppendItem",       "BrowseItem",      kSeparator,
    "AcquireItem", "SourceItem", kSeparator,     "PrintItem",        "PrintPreviewItem", "PrinterSetupItem",
    kSeparator,  "PreferencesItem", kSeparator, "ExitItem",
};
constexpr const char* kPreferencesEntries[] = {"AssociatefileItem"};
constexpr const char* kEditEntries[] = {"CopyItem", "CopySectionItem", "PasteMenu", "DuplicateItem",
                                        "EmptyClipboardItem"};
constexpr const char* kPasteEntries[] = {"PasteItem", "PasteSectionItem"};
constexpr const char* kFilterEntries[] = {
    "AverageItem",     "AverageHeavyItem",   "BlurItem",         "BlurHeavyItem",      "EdgeItem",
    "EdgePrewittItem", "DegrainItem",        "EmbossItem",       "GaussBlurItem",      "HighpassItem",
    "LaplacianItem",   "MaximumItem",        "MaxMinItem",       "MedianItem",         "MinimumItem",
    "MosaicItem",      "PrewittNWItem",      "PrewittSEItem",    "SharpenItem",        "SharpenheavyItem",
    "SmoothItem",      "SmoothCircluarItem", "SmoothConeItem",   "SmoothPyramidalItem", "SobelNWItem",
    "SobelSEItem",     "LineMaskHorzItem",   "LineMaskVertItem", "UnsharpMaskItem",
};
constexpr const char* kImageEntries[] = {"InformationItem"};
constexpr const char* kWindowEntries[] = {"WindowCascadeItem", "WindowTileItem"};

constexpr TMenu kMenus[] = {
    {"FileMenu", "&File", kAlways, kFileEntries},
    {"EditMenu", "&Edit", kAlways, kEditEntries},
    {"ImageMenu", "&Image", kAnyImage, kImageEntries},
    {"ColorMenu", "&Color", kAnyImage, {}},
    {"HistogramMenu", "&Histogram", kHistogram, {}},
    {"FilterMenu", "Fi&lter", kFilterable, kFilterEntries},
    {"TransformMenu", "&Transform", kAnyImage, {}},
    {"MathMenu", "&Math", kFilterable, {}},
    {"MorphingMenu", "Morphing", kMorphing, {}},
    {"WindowsMenu", "&Window", kAlways, kWindowEntries},
    {"HelpMenu", "&Help", kAlways, {}},
    // Preferences stays disabled: its one item does nothing.
    {"PreferencesItem", "Preferences", kNever, kPreferencesEntries, true},
    {"PasteMenu", "&Paste", kAlways, kPasteEntries, true},
};

constexpr TToolButton kToolButtons[] = {
    {TToolKind::Button, "tbExit", "ExitItem", "Close program", tiExit},
    {TToolKind::Button, "tbNew", "NewItem", "New image", tiNew},
    {TToolKind::Button, "tbOpen", "OpenItem", "Open image", tiOpen},
    {TToolKind::Button, "tbSave", "SaveItem", "Save image", tiSave},
    {TToolKind::Button, "tbPrint", "PrintItem", "Print image", tiPrint},
    {TToolKind::Button, "tbPrintPreview", "PrintPreviewItem", "Show print preview", tiPrintPreview},
    {TToolKind::Separator},
    {TToolKind::Button, "tbSelect", "SourceItem", "Select TWAIN source", tiSelectSource},
    {TToolKind::Button, "tbScan", "AcquireItem", "Acquire image", tiScan},
    {TToolKind::Separator},
    {TToolKind::ZoomEditor},
    {TToolKind::Button, "tbFitInWindow", "tbFitInWindow", "Zoom to fit in window", tiFitInWindow},
    {TToolKind::Separator},
    {TToolKind::Button, "tbPick", "tbPick", "Pick tool !?!", tiPick},
    {TToolKind::Button, "tbSelectArea", "tbSelectArea", "Select image region", tiSelectArea},
    {TToolKind::Button, "tbText", "tbText", "", tiText},
};

}  // namespace

std::span<const TCommand> Commands() { return kCommands; }

std::span<const TMenu> Menus() { return kMenus; }

std::span<const TToolButton> ToolButtons() { return kToolButtons; }

const TCommand* FindCommand(const char* name) {
    for (const TCommand& command : kCommands)
        if (std::strcmp(command.name, name) == 0) return &command;
    return nullptr;
}
