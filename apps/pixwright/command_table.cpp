// The rows themselves. How to add a command or a menu: see command_table.h.
#include "apps/pixwright/command_table.h"

#include "apps/pixwright/commands_acquire.h"
#include "apps/pixwright/commands_color.h"
#include "apps/pixwright/commands_edit.h"
#include "apps/pixwright/commands_file.h"
#include "apps/pixwright/commands_histogram.h"
#include "apps/pixwright/commands_filter.h"
#include "apps/pixwright/commands_help.h"
#include "apps/pixwright/commands_image.h"
#include "apps/pixwright/commands_math.h"
#include "apps/pixwright/commands_morph.h"
#include "apps/pixwright/commands_transform.h"
#include "apps/pixwright/commands_view.h"
#include "apps/pixwright/commands_window.h"

#include <Qt>
#include <cstring>

namespace {

using namespace commands;

// Packs the Control modifier and a key into the single int a row's shortcut field holds; rows
// without a shortcut put 0 there instead.
constexpr int Ctrl(Qt::Key key) { return (Qt::CTRL | key).toCombined(); }

// The filters and the image arithmetic work on 8-bit grey and true colour.
constexpr TCommandRule kFilterable = ImageIn({IF_GREY8, IF_RGB24, IF_RGB32, IF_RGBA32});
// The histogram commands take 4- and 8-bit grey and palette images and true colour, but neither
// 1-bit images nor the 15- and 16-bit formats.
constexpr TCommandRule kHistogram = ImageIn({IF_GREY4, IF_PAL4, IF_GREY8, IF_PAL8, IF_RGB24, IF_RGB32, IF_RGBA32});
// Morphing runs only on 8-bit images, grey or palette, and every Morphing row and the Morphing
// menu itself share this rule.
constexpr TCommandRule kMorphing = ImageIn({IF_GREY8, IF_PAL8});
// The colour depths each conversion leads down or up from.
constexpr TCommandRule kAbove2Colors = ImageIn({IF_GREY4, IF_PAL4, IF_GREY8, IF_PAL8, IF_RGB15, IF_RGB16, IF_RGB24,
                                                IF_RGB32, IF_RGBA32});
// Each decrease rule lists every format deeper than its target, so a decrease command is offered
// only when it lowers the depth: 16 colours needs 8 bits or more, leaving out the 1-bit and 4-bit
// formats.
constexpr TCommandRule kAbove16Colors = ImageIn({IF_GREY8, IF_PAL8, IF_RGB15, IF_RGB16, IF_RGB24, IF_RGB32, IF_RGBA32});
// Reducing to 256 colours needs a 15-bit or deeper format, because 8-bit grey and palette images
// are already there.
constexpr TCommandRule kAbove256Colors = ImageIn({IF_RGB15, IF_RGB16, IF_RGB24, IF_RGB32, IF_RGBA32});
// Reducing to 32K colours is offered from the 24- and 32-bit formats only, leaving out the 16-bit
// format along with the 15-bit target itself.
constexpr TCommandRule kAbove32KColors = ImageIn({IF_RGB24, IF_RGB32, IF_RGBA32});
// Each increase rule is the mirror image: every format shallower than its target, so raising to 16
// colours applies only to 1-bit images.
constexpr TCommandRule kBelow16Colors = ImageIn({IF_BW});
// Raising to 256 colours starts from 1-bit or from a 4-bit grey or palette image.
constexpr TCommandRule kBelow256Colors = ImageIn({IF_BW, IF_GREY4, IF_PAL4});
// Raising to 32K colours starts from any format of 8 bits or fewer.
constexpr TCommandRule kBelow32KColors = ImageIn({IF_BW, IF_GREY4, IF_PAL4, IF_GREY8, IF_PAL8});
// Raising to 24-bit colour starts from anything below true colour, the 15- and 16-bit formats
// included.
constexpr TCommandRule kBelow16MillColors = ImageIn({IF_BW, IF_GREY4, IF_PAL4, IF_GREY8, IF_PAL8, IF_RGB15, IF_RGB16});
// Pasting as a new image needs no open image, only an image on the clipboard.
constexpr TCommandRule kPastable = WithClipboard(kAlways, TCommandRule::ClipboardImage);
// Pasting as a selection needs both an open image and an image on the clipboard.
constexpr TCommandRule kPastableIntoImage = WithClipboard(kAnyImage, TCommandRule::ClipboardImage);
// Emptying the clipboard is offered whenever the clipboard holds anything at all, image or not.
constexpr TCommandRule kClipboardFilled = WithClipboard(kAlways, TCommandRule::ClipboardAnything);
// The resampling transforms read 8-bit and true-colour pixels.
constexpr TCommandRule kResampled = ImageIn({IF_GREY8, IF_PAL8, IF_RGB24, IF_RGB32, IF_RGBA32});
// Mirroring moves whole bytes or bits, never half a byte.
constexpr TCommandRule kMirrorable =
    ImageIn({IF_BW, IF_GREY8, IF_PAL8, IF_RGB15, IF_RGB16, IF_RGB24, IF_RGB32, IF_RGBA32});

// Each row gives the action's object name, its menu text, its shortcut, the rule that enables it,
// its handler, and optionally a tag and a check kind. Menus and tool buttons reach rows only
// through the object name, and FindCommand returns the first row with a given name, so names must
// differ. Rows that share a handler, such as the Bayer, depth, channel, filter, rotation and
// quick-morph rows, are told apart by their tag alone. A tag is therefore the value the handler
// expects rather than a position; the filter tags, for instance, skip 11, 12, 17 and 18.
constexpr TCommand kCommands[] = {
    // File menu
    {"NewItem", "&New", Ctrl(Qt::Key_N), kAlways, NewItemClick},
    {"OpenItem", "&Open...", Ctrl(Qt::Key_O), kAlways, OpenItemClick},
    {"SaveItem", "&Save...", Ctrl(Qt::Key_S), kAnyImage, SaveItemClick},
    {"AppendItem", "Append...", 0, kAlways, AppendItemClick},
    {"BrowseItem", "&Browse", Ctrl(Qt::Key_B), kAlways, BrowseItemClick},
    {"AcquireItem", "&Acquire", Ctrl(Qt::Key_A), kAlways, AcquireItemClick},
    {"SourceItem", "So&urce...", 0, kAlways, SourceItemClick},
    {"PrintItem", "&Print...", Ctrl(Qt::Key_P), kAnyImage, PrintItemClick},
    {"PrintPreviewItem", "Print preview...", Ctrl(Qt::Key_W), kAnyImage, PrintPreviewItemClick},
    {"PrinterSetupItem", "Printer set-up...", 0, kAlways, PrinterSetupItemClick},
    {"AssociatefileItem", "Associate file format", 0, kAlways, AssociatefileItemClick},
    {"ExitItem", "E&xit", 0, kAlways, ExitItemClick},

    // Edit menu
    {"CopyItem", "&Copy", Ctrl(Qt::Key_C), kAnyImage, CopyItemClick},
    {"CopySectionItem", "Copy section", 0, kAnyImage, CopySectionItemClick},
    {"PasteItem", "As &new image", Ctrl(Qt::Key_V), kPastable, PasteItemClick},
    {"PasteSectionItem", "As &selection", 0, kPastableIntoImage, PasteSectionItemClick},
    {"DuplicateItem", "&Duplicate", 0, kAnyImage, DuplicateItemClick},
    {"EmptyClipboardItem", "&Empty Clipboard", 0, kClipboardFilled, EmptyClipboardItemClick},

    // Image menu
    {"InformationItem", "&Information...", 0, kAnyImage, InformationItemClick},
    {"InvertItem", "Invert", 0, kAnyImage, InvertItemClick},
    {"InvertPaletteItem", "Invert Palette", 0, kAnyImage, InvertPaletteItemClick},
    {"ThresholdItem", "Threshold...", 0, kAnyImage, ThresholdItemClick},
    {"GreyScaleItem", "Greyscale (Average Intensity)", 0, kAnyImage, GreyScaleItemClick},

    // Colour menu; the tags are the handlers' rows (commands_color.h).
    {"UsedColorsItem", "Used Colors...", 0, kAnyImage, UsedColorsItemClick},
    {"BrightnessContrastItem", "Brightness/Contrast...", 0, kAnyImage, BrightnessContrastItemClick},
    {"GammaCorrectionItem", "Gamma correction...", 0, kAnyImage, GammaCorrectionItemClick},
    {"BayerOddOddItem", "Odd, Odd", 0, kAnyImage, GreyToBayerItemClick, 1},
    {"BayerOddEvenItem", "Odd, Even", 0, kAnyImage, GreyToBayerItemClick, 2},
    {"BayerEvenOddItem", "Even, Odd", 0, kAnyImage, GreyToBayerItemClick, 3},
    {"BayerEvenEvenItem", "Even, Even", 0, kAnyImage, GreyToBayerItemClick, 4},
    {"InclWindowsPalItem", "Include Windows Palette", 0, kAbove2Colors, InclWindowsPalItemClick, 0,
     TCommandCheck::Toggle},
    {"Dec2Colors", "2 Colors (1 bit)", 0, kAbove2Colors, ConvertDepthItemClick, dcDecTo2},
    {"Dec16Colors", "16 Colors (4 bit)", 0, kAbove16Colors, ConvertDepthItemClick, dcDecTo16},
    {"Dec256Colors", "256 Colors (8 bit)", 0, kAbove256Colors, ConvertDepthItemClick, dcDecTo256},
    {"Dec32KColors", "32K Colors (15 bit)", 0, kAbove32KColors, ConvertDepthItemClick, dcDecTo32K},
    {"Inc16Colors", "16 Colors (4 bit)", 0, kBelow16Colors, ConvertDepthItemClick, dcIncTo16},
    {"Inc256Colors", "256 Colors (8 bit)", 0, kBelow256Colors, ConvertDepthItemClick, dcIncTo256},
    {"Inc32KColors", "32K Colors (15 bit)", 0, kBelow32KColors, ConvertDepthItemClick, dcIncTo32K},
    {"Inc16MillColors", "16 Mill Colors (24 bit)", 0, kBelow16MillColors, ConvertDepthItemClick, dcIncTo16Mill},
    {"CIEXD65Item", "X (D65)", 0, kAnyImage, SplitChannelItemClick, scCIEX},
    {"CIEYD65Item", "Luminance Y (D65)", 0, kAnyImage, SplitChannelItemClick, scCIEY},
    {"CIEZD65Item", "Z (D65)", 0, kAnyImage, SplitChannelItemClick, scCIEZ},
    {"CyanItem", "Cyan", 0, kAnyImage, SplitChannelItemClick, scCyan},
    {"MagentaItem", "Magenta", 0, kAnyImage, SplitChannelItemClick, scMagenta},
    {"YellowItem", "Yellow", 0, kAnyImage, SplitChannelItemClick, scYellow},
    {"BlackItem", "Black", 0, kAnyImage, SplitChannelItemClick, scBlack},
    {"HueItem", "Hue", 0, kAnyImage, SplitChannelItemClick, scHue},
    {"SaturationItem", "Saturation", 0, kAnyImage, SplitChannelItemClick, scSaturation},
    {"ValueItem", "Value", 0, kAnyImage, SplitChannelItemClick, scValue},
    {"RedChannelItem", "Red", 0, kAnyImage, SplitChannelItemClick, scRed},
    {"GreenChannelItem", "Green", 0, kAnyImage, SplitChannelItemClick, scGreen},
    {"BlueChannelItem", "Blue", 0, kAnyImage, SplitChannelItemClick, scBlue},
    {"YChannelItem", "Luminance Y", 0, kAnyImage, SplitChannelItemClick, scLuma},
    {"CbChannelItem", "Chrominance Cb", 0, kAnyImage, SplitChannelItemClick, scCb},
    {"CrChannelItem", "Chrominance Cr", 0, kAnyImage, SplitChannelItemClick, scCr},
    {"YIQYChannelItem", "Luminance Y", 0, kAnyImage, SplitChannelItemClick, scLuma},
    {"IChannelItem", "In-Phase I", 0, kAnyImage, SplitChannelItemClick, scI},
    {"QChannelItem", "Quadtrature Q", 0, kAnyImage, SplitChannelItemClick, scQ},
    {"YUVYChannelItem", "Luminance Y", 0, kAnyImage, SplitChannelItemClick, scLuma},
    {"UChannelItem", "U", 0, kAnyImage, SplitChannelItemClick, scU},
    {"VChannelItem", "V", 0, kAnyImage, SplitChannelItemClick, scV},
    {"CombineCIEItem", "CIE...", 0, kAnyImage, CombineChannelsItemClick, csCIE},
    {"CombineCMYKItem", "CMYK...", 0, kAnyImage, CombineChannelsItemClick, csCMYK},
    {"CombineHSVItem", "HSV...", 0, kAnyImage, CombineChannelsItemClick, csHSV},
    {"CombineRGBItem", "RGB...", 0, kAnyImage, CombineChannelsItemClick, csRGB},
    {"CombineYCbCrItem", "YCbCr...", 0, kAnyImage, CombineChannelsItemClick, csYCbCr},
    {"CombineYIQCItem", "YIQ, NTSC...", 0, kAnyImage, CombineChannelsItemClick, csYIQ},
    {"CombineYUVItem", "YUV, PAL...", 0, kAnyImage, CombineChannelsItemClick, csYUV},

    // Histogram menu
    {"HistogramItem", "&Histogram Adjustment...", 0, kHistogram, HistogramItemClick},
    {"EqualizeItem", "&Equalize", 0, kHistogram, EqualizeItemClick},
    {"EqualizeLumItem", "Equalize &Luminance", 0, kHistogram, EqualizeLumItemClick},
    {"StretchColorItem", "&Stretch", 0, kHistogram, StretchColorItemClick},

    // Filter menu: the tag is the filter kind.
    {"FilterBrowserItem", "Filter browser...", 0, kFilterable, FilterBrowserClick},
    {"UserDefFilterItem", "&User defined...", 0, kFilterable, UserDefFilterItemClick},
    {"AverageItem", "Average", 0, kFilterable, FilterItemClick, 1},
    {"AverageHeavyItem", "Average heavy", 0, kFilterable, FilterItemClick, 2},
    {"BlurItem", "Blur", 0, kFilterable, FilterItemClick, 3},
    {"BlurHeavyItem", "Blur heavy", 0, kFilterable, FilterItemClick, 4},
    {"EdgeItem", "Edge", 0, kFilterable, FilterItemClick, 5},
    {"EdgePrewittItem", "Edge Prewitt", 0, kFilterable, FilterItemClick, 6},
    {"DegrainItem", "Degrain", 0, kFilterable, FilterItemClick, 7},
    {"EmbossItem", "Emboss", 0, kFilterable, FilterItemClick, 8},
    {"GaussBlurItem", "Gauss blur", 0, kFilterable, FilterItemClick, 9},
    {"HighpassItem", "Highpass", 0, kFilterable, FilterItemClick, 10},
    {"LaplacianItem", "Laplacian", 0, kFilterable, FilterItemClick, 13},
    {"MaximumItem", "Maximum", 0, kFilterable, FilterItemClick, 14},
    {"MaxMinItem", "Max Min", 0, kFilterable, FilterItemClick, 15},
    {"MedianItem", "Median", 0, kFilterable, FilterItemClick, 16},
    {"MinimumItem", "Minimum", 0, kFilterable, FilterItemClick, 19},
    {"MosaicItem", "Mosaic", 0, kFilterable, FilterItemClick, 20},
    {"PrewittNWItem", "Prewitt north-west", 0, kFilterable, FilterItemClick, 21},
    {"PrewittSEItem", "Prewitt south-east", 0, kFilterable, FilterItemClick, 22},
    {"SharpenItem", "Sharpen", 0, kFilterable, FilterItemClick, 23},
    {"SharpenheavyItem", "Sharpen heavy", 0, kFilterable, FilterItemClick, 24},
    {"SmoothItem", "Smooth", 0, kFilterable, FilterItemClick, 25},
    {"SmoothCircluarItem", "Smooth circluar", 0, kFilterable, FilterItemClick, 26},
    {"SmoothConeItem", "Smooth cone", 0, kFilterable, FilterItemClick, 27},
    {"SmoothPyramidalItem", "Smooth pyramidal", 0, kFilterable, FilterItemClick, 28},
    {"SobelNWItem", "Sobel north-west", 0, kFilterable, FilterItemClick, 29},
    {"SobelSEItem", "Sobel south-east", 0, kFilterable, FilterItemClick, 30},
    {"LineMaskHorzItem", "Line mask horizontal", 0, kFilterable, FilterItemClick, 31},
    {"LineMaskVertItem", "Line mask vertical", 0, kFilterable, FilterItemClick, 32},
    {"UnsharpMaskItem", "Unsharp mask", 0, kFilterable, FilterItemClick, 33},

    // Transform menu: the fixed rotations' tags are their angles.
    {"AffineItem", "&Affine", 0, kResampled, AffineItemClick},
    {"StretchItem", "&Stretch...", 0, kResampled, StretchItemClick},
    {"FlipItem", "&Flip", 0, kAnyImage, FlipItemClick},
    {"MirrorItem", "&Mirror", 0, kMirrorable, MirrorItemClick},
    {"RotateItem", "&Rotate...", 0, kResampled, RotateItemClick},
    {"Rotate90Item", "Rotate 90", 0, kAnyImage, RotateFixItemClick, 90},
    {"Rotate180Item", "Rotate 180", 0, kAnyImage, RotateFixItemClick, 180},
    {"Rotate270Item", "Rotate 270", 0, kAnyImage, RotateFixItemClick, 270},

    // The Math menu has no items: choosing it runs this.
    {"MathItem", "&Math", 0, kFilterable, MathMenuClick},

    // Morphing menu: the quick items' tags are TQuickMorph values.
    {"MorphWizardItem", "Wizard...", 0, kMorphing, MorphWizardItemClick},
    {"MorphCloseItem", "Close", 0, kMorphing, QuickMorphItemClick, QuickClose},
    {"MorphDilateItem", "Dilate", 0, kMorphing, QuickMorphItemClick, QuickDilate},
    {"MorphErodeItem", "Erode", 0, kMorphing, QuickMorphItemClick, QuickErode},
    {"MorphOpenItem", "Open", 0, kMorphing, QuickMorphItemClick, QuickOpen},
    {"MorphOutlineItem", "Outline", 0, kMorphing, QuickMorphItemClick, QuickOutline},

    // Window menu
    {"WindowCascadeItem", "Cascade", 0, kAlways, WindowCascadeItemClick},
    {"WindowTileItem", "Tile", 0, kAlways, WindowTileItemClick},

    // Help menu
    {"AboutItem", "&About", 0, kAlways, AboutItemClick},

    // Tool bar only; the tools' tags are TFormChild's tools.
    {"tbFitInWindow", "", 0, kAnyImage, tbFitInWindowClick},
    {"tbPick", "", 0, kAlways, ImageToolClick, 0, TCommandCheck::Tool},
    {"tbSelectArea", "", 0, kAlways, ImageToolClick, 1, TCommandCheck::Tool},
    {"tbText", "", 0, kAnyImage, tbTextClick},
};

// Menu entry lists name rows in their own order; kSeparator stands for a separator line, and a
// name may be a command row of kCommands or a submenu row of kMenus, as PreferencesItem is here.
constexpr const char* kFileEntries[] = {
    "NewItem",   "OpenItem", "SaveItem",         "AppendItem",       "BrowseItem",      kSeparator,
    "AcquireItem", "SourceItem", kSeparator,     "PrintItem",        "PrintPreviewItem", "PrinterSetupItem",
    kSeparator,  "PreferencesItem", kSeparator, "ExitItem",
};
// Its only entry is an enabled command, but the Preferences submenu holding it is never enabled,
// so the item cannot be chosen from the menu.
constexpr const char* kPreferencesEntries[] = {"AssociatefileItem"};
// PasteMenu is the submenu holding the two paste rows; the Edit menu itself is always enabled,
// while the paste submenu follows kPastable.
constexpr const char* kEditEntries[] = {"CopyItem", "CopySectionItem", "PasteMenu", "DuplicateItem",
                                        "EmptyClipboardItem"};
constexpr const char* kPasteEntries[] = {"PasteItem", "PasteSectionItem"};
// The three middle entries are submenus, while the filter browser and the user-defined filter sit
// directly in the Filter menu.
constexpr const char* kFilterEntries[] = {"FilterBrowserItem", "SmoothingMenu", "SharpeningMenu", "SpecialMenu",
                                          "UserDefFilterItem"};
// The smoothing, sharpening and special lists together hold every FilterItemClick row exactly
// once, in an order of their own that differs from the rows' order in kCommands.
constexpr const char* kSmoothingEntries[] = {
    "AverageItem",   "AverageHeavyItem",   "BlurItem",       "BlurHeavyItem",       "GaussBlurItem",
    "SmoothItem",    "SmoothCircluarItem", "SmoothConeItem", "SmoothPyramidalItem",
};
// The separators split the Image menu into information, the two inversions, and the threshold and
// greyscale pair.
constexpr const char* kImageEntries[] = {"InformationItem", kSeparator,       "InvertItem", "InvertPaletteItem",
                                         kSeparator,        "ThresholdItem", "GreyScaleItem"};
// Every named entry but the first is a submenu, and SplitChannelMenu nests a further level with
// one submenu per colour model.
constexpr const char* kColorEntries[] = {"UsedColorsItem",   kSeparator,         "TuneMenu",
                                         "BayerMenu",        kSeparator,         "DecColorDepthMenu",
                                         "IncColorDepthMenu", kSeparator,        "SplitChannelMenu",
                                         "CombineChannelMenu"};
constexpr const char* kTuneEntries[] = {"BrightnessContrastItem", "GammaCorrectionItem"};
// The four Bayer rows share one handler and are told apart by tags 1 to 4.
constexpr const char* kBayerEntries[] = {"BayerOddOddItem", "BayerOddEvenItem", "BayerEvenOddItem",
                                         "BayerEvenEvenItem"};
// The palette toggle heads the decrease submenu and shares kAbove2Colors with the 2-colour row;
// that rule contains every other decrease rule, so the toggle is enabled whenever any decrease is.
constexpr const char* kDecColorDepthEntries[] = {"InclWindowsPalItem", kSeparator,     "Dec2Colors",
                                                 "Dec16Colors",        "Dec256Colors", "Dec32KColors"};
// No row raises to 2 colours, so this list starts at 16.
constexpr const char* kIncColorDepthEntries[] = {"Inc16Colors", "Inc256Colors", "Inc32KColors", "Inc16MillColors"};
// Each split model gets its own submenu; the luminance rows of YCbCr, YIQ and YUV are three rows
// that share one handler and the tag scLuma.
constexpr const char* kSplitChannelEntries[] = {"SplitCIEMenu", "SplitCMYKMenu",  "SplitHSVMenu", "SplitRGBMenu",
                                                "SplitYCbCrMenu", "SplitYIQMenu", "SplitYUVMenu"};
// The luminance row here uses scCIEY, not the scLuma tag of the other three luminance rows.
constexpr const char* kSplitCIEEntries[] = {"CIEXD65Item", "CIEYD65Item", "CIEZD65Item"};
constexpr const char* kSplitCMYKEntries[] = {"CyanItem", "MagentaItem", "YellowItem", "BlackItem"};
constexpr const char* kSplitHSVEntries[] = {"HueItem", "SaturationItem", "ValueItem"};
constexpr const char* kSplitRGBEntries[] = {"RedChannelItem", "GreenChannelItem", "BlueChannelItem"};
constexpr const char* kSplitYCbCrEntries[] = {"YChannelItem", "CbChannelItem", "CrChannelItem"};
constexpr const char* kSplitYIQEntries[] = {"YIQYChannelItem", "IChannelItem", "QChannelItem"};
constexpr const char* kSplitYUVEntries[] = {"YUVYChannelItem", "UChannelItem", "VChannelItem"};
// The combine rows match the split submenus one model each, but sit in a single flat list.
constexpr const char* kCombineChannelEntries[] = {"CombineCIEItem",   "CombineCMYKItem", "CombineHSVItem",
                                                  "CombineRGBItem",   "CombineYCbCrItem", "CombineYIQCItem",
                                                  "CombineYUVItem"};
// The Histogram menu and all four of its rows share kHistogram, so the menu's rule and its items'
// rules always agree.
constexpr const char* kHistogramEntries[] = {"HistogramItem", kSeparator, "EqualizeItem", "EqualizeLumItem",
                                             "StretchColorItem"};
constexpr const char* kSharpeningEntries[] = {
    "EdgeItem",      "EdgePrewittItem", "HighpassItem",     "LaplacianItem", "PrewittNWItem",   "PrewittSEItem",
    "SharpenItem",   "SharpenheavyItem", "SobelNWItem",     "SobelSEItem",   "UnsharpMaskItem",
};
constexpr const char* kSpecialEntries[] = {
    "DegrainItem", "EmbossItem", "MaximumItem", "MaxMinItem", "MedianItem",
    "MinimumItem", "MosaicItem", "LineMaskHorzItem", "LineMaskVertItem",
};
// The Transform menu is enabled for any image, while Affine, Stretch and Rotate follow kResampled
// and Mirror follows kMirrorable, so single items can be disabled inside an enabled menu.
constexpr const char* kTransformEntries[] = {"AffineItem", "StretchItem",  "FlipItem",      "MirrorItem",
                                             "RotateItem", "Rotate90Item", "Rotate180Item", "Rotate270Item"};
// The quick morphs' tags are TQuickMorph values, not positions, so their order here is free.
constexpr const char* kMorphingEntries[] = {"MorphWizardItem", kSeparator,      "MorphCloseItem",  "MorphDilateItem",
                                            "MorphErodeItem",  "MorphOpenItem", "MorphOutlineItem"};
constexpr const char* kHelpEntries[] = {"AboutItem"};
// Cascade and Tile use kAlways, so they are enabled even with no window open.
constexpr const char* kWindowEntries[] = {"WindowCascadeItem", "WindowTileItem"};

// Each row gives the menu's object name, its title, its enabling rule and its entries. The rows
// marked true are exactly those named inside another menu's entries, that is, the submenus; the
// other eleven are named by no list. The Math row has no entries and names MathItem as the command
// it runs, and its rule matches that command's rule, kFilterable.
constexpr TMenu kMenus[] = {
    {"FileMenu", "&File", kAlways, kFileEntries},
    {"EditMenu", "&Edit", kAlways, kEditEntries},
    {"ImageMenu", "&Image", kAnyImage, kImageEntries},
    {"ColorMenu", "&Color", kAnyImage, kColorEntries},
    {"HistogramMenu", "&Histogram", kHistogram, kHistogramEntries},
    {"FilterMenu", "Fi&lter", kFilterable, kFilterEntries},
    {"TransformMenu", "&Transform", kAnyImage, kTransformEntries},
    {"MathMenu", "&Math", kFilterable, {}, false, "MathItem"},
    {"MorphingMenu", "Morphing", kMorphing, kMorphingEntries},
    {"WindowsMenu", "&Window", kAlways, kWindowEntries},
    {"HelpMenu", "&Help", kAlways, kHelpEntries},
    // Preferences stays disabled: its one item does nothing.
    {"PreferencesItem", "Preferences", kNever, kPreferencesEntries, true},
    {"PasteMenu", "&Paste", kPastable, kPasteEntries, true},
    {"TuneMenu", "Tune", kAnyImage, kTuneEntries, true},
    {"BayerMenu", "Bayer (grey) to color", kAnyImage, kBayerEntries, true},
    {"DecColorDepthMenu", "Decrease Color Depth", kAnyImage, kDecColorDepthEntries, true},
    {"IncColorDepthMenu", "Increase Color Depth", kAnyImage, kIncColorDepthEntries, true},
    {"SplitChannelMenu", "Split color channel", kAnyImage, kSplitChannelEntries, true},
    {"SplitCIEMenu", "CIE", kAnyImage, kSplitCIEEntries, true},
    {"SplitCMYKMenu", "CMYK", kAnyImage, kSplitCMYKEntries, true},
    {"SplitHSVMenu", "HSV", kAnyImage, kSplitHSVEntries, true},
    {"SplitRGBMenu", "RGB", kAnyImage, kSplitRGBEntries, true},
    {"SplitYCbCrMenu", "YCbCr", kAnyImage, kSplitYCbCrEntries, true},
    {"SplitYIQMenu", "YIQ, NTSC", kAnyImage, kSplitYIQEntries, true},
    {"SplitYUVMenu", "YUV, PAL", kAnyImage, kSplitYUVEntries, true},
    {"CombineChannelMenu", "Combine color channel", kAnyImage, kCombineChannelEntries, true},
    {"SmoothingMenu", "S&moothing", kFilterable, kSmoothingEntries, true},
    {"SharpeningMenu", "S&harpening", kFilterable, kSharpeningEntries, true},
    {"SpecialMenu", "&Special", kFilterable, kSpecialEntries, true},
};

// Button rows give the button's object name, the command row it runs, its tool tip and its icon;
// separator and zoom-editor rows carry only their kind. Most buttons run a menu command, but
// tbFitInWindow, tbPick, tbSelectArea and tbText name rows of their own that no menu lists. The
// pick and select-area rows are tool checks tagged 0 and 1, and tbText has an empty tool tip.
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

// The three accessors hand out views of the constant tables above, which live for the whole
// program.
std::span<const TCommand> Commands() { return kCommands; }

std::span<const TMenu> Menus() { return kMenus; }

std::span<const TToolButton> ToolButtons() { return kToolButtons; }

const TCommand* FindCommand(const char* name) {
    // A linear scan with strcmp: name must not be null, the first row with that name is returned,
    // and an unknown name gives nullptr.
    for (const TCommand& command : kCommands)
        if (std::strcmp(command.name, name) == 0) return &command;
    return nullptr;
}
