/*
 * Implements the Color menu's commands. Each action's data tag selects a row of a constant table
 * (depth conversions, channel splits, channel combinations) through RowOf, so one handler serves
 * many menu items, and a tag outside its table does nothing. Every handler uses the single engine
 * from form.ColorEngine(). It sets the sources and the result, runs, and then clears them again,
 * so the engine never keeps pointers into windows between commands. Each result opens in a new
 * window through OpenResultWindow, titled with the row's prefix.
 */
#include "apps/pixwright/commands_color.h"

#include "apps/pixwright/color_command.h"
#include "apps/pixwright/form_bright_contrast.h"
#include "apps/pixwright/form_combine_image.h"
#include "apps/pixwright/form_gamma.h"
#include "apps/pixwright/command_context.h"
#include "apps/pixwright/result_window.h"
#include "imaging/processing/image_color.h"

#include <QAction>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <array>
#include <memory>

namespace commands {

namespace {

// QVariant::toInt gives 0 for data that is not a number, so an untagged action selects row 0.
int Tag(const QAction& sender) { return sender.data().toInt(); }

struct TDepthRow {
    TzalImageFormat format;
    bool readsCheckMark;  // whether "Include Windows Palette" applies
    const char* prefix;
};
// The row order is the tag order: tag 2 gives IF_PAL8, reads the check mark and uses the prefix
// DecTo8Bit_. IF_PAL4 appears at both tag 1 and tag 4; the two rows differ only in the check mark
// and the prefix.
constexpr TDepthRow kDepthRows[] = {
    {IF_BW, false, "DecTo2Bit_"},      {IF_PAL4, true, "DecTo4Bit_"},     {IF_PAL8, true, "DecTo8Bit_"},
    {IF_RGB15, false, "DecTo15Bit_"},  {IF_PAL4, false, "IncTo4Bit_"},    {IF_PAL8, false, "IncTo8Bit_"},
    {IF_RGB15, false, "IncTo15Bit_"},  {IF_RGB24, false, "IncTo24Bit_"},
};

// An operation that makes an image from the engine's sources.
using TMaker = TzalImage* (TzalImageColor::*)();
struct TSplitRow {
    TMaker operation;
    const char* prefix;
};
// Tag 0 is the X channel and tag 13 the shared luma, Y_Luminance_. Inserting a row shifts the tag
// of every row after it.
constexpr TSplitRow kSplitRows[] = {
    {&TzalImageColor::GetCIEXChannel, "X_"},
    {&TzalImageColor::GetCIEYChannel, "Y_"},
    {&TzalImageColor::GetCIEZChannel, "Z_"},
    {&TzalImageColor::GetCyanChannel, "Cyan_"},
    {&TzalImageColor::GetMagentaChannel, "Magenta_"},
    {&TzalImageColor::GetYellowChannel, "Yellow_"},
    {&TzalImageColor::GetBlackChannel, "Black_"},
    {&TzalImageColor::GetHueChannel, "Hue_"},
    {&TzalImageColor::GetSaturationChannel, "Saturation_"},
    {&TzalImageColor::GetValueChannel, "Value_"},
    {&TzalImageColor::GetRedChannel, "Red_"},
    {&TzalImageColor::GetGreenChannel, "Green_"},
    {&TzalImageColor::GetBlueChannel, "Blue_"},
    // YCbCr, YIQ and YUV share one luma.
    {&TzalImageColor::GetYChannel, "Y_Luminance_"},
    {&TzalImageColor::GetCbChannel, "Cb_"},
    {&TzalImageColor::GetCrChannel, "Cr_"},
    {&TzalImageColor::GetIChannel, "I_"},
    {&TzalImageColor::GetQChannel, "Q_"},
    {&TzalImageColor::GetUChannel, "U_"},
    {&TzalImageColor::GetVChannel, "V_"},
};

struct TCombineRow {
    const char* name;
    std::array<const char*, 4> captions;  // the fourth for CMYK only
    TMaker operation;
    const char* prefix;
};
constexpr TCombineRow kCombineRows[] = {
    {"CIE", {"X", "Y", "Z"}, &TzalImageColor::CombineCIE, "CIE-RGB_"},
    {"CMYK", {"Cyan", "Magenta", "Yellow", "Black"}, &TzalImageColor::CombineCMYK, "CMYK-RGB_"},
    {"HSV", {"Hue", "Saturation", "Value"}, &TzalImageColor::CombineHSV, "HSV-RGB_"},
    {"RGB", {"Red", "Green", "Blue"}, &TzalImageColor::CombineRGB, "RGB-RGB_"},
    {"YCbCr", {"Y", "Cb", "Cr"}, &TzalImageColor::CombineYCbCr, "YCbCr-RGB_"},
    {"YIQ", {"Y", "I", "Q"}, &TzalImageColor::CombineYIQ, "YIQ-RGB_"},
    {"YUV", {"Y", "U", "V"}, &TzalImageColor::CombineYUV, "YUV-RGB_"},
};

template <typename Row, size_t N>
const Row* RowOf(const Row (&rows)[N], const QAction& sender) {
    const int tag = Tag(sender);
    // Negative tags and tags at or past N give nullptr. For kDepthRows, N is 8, so tag 8 selects
    // nothing.
    return tag >= 0 && size_t(tag) < N ? &rows[tag] : nullptr;
}

// Runs a tone dialog on the active image and opens its preview on OK.
template <typename Dialog, typename Prepare>
void RunToneDialog(TCommandContext& form, const char* prefix, Prepare prepare) {
    TFormChild* child = ImageChild(form);
    // Returns without a dialog when there is no image window to work on.
    if (!child) return;
    Dialog dialog(form.Window());
    dialog.SetSourceImage(child->Image());
    prepare(dialog);
    if (dialog.exec() != QDialog::Accepted) return;
    // The time is shown on every OK, even when the dialog produced no image.
    form.ShowElapsedTime(dialog.StopCount(), dialog.StartCount());
    if (std::unique_ptr<TzalImage> result = dialog.TakeResultImage())
        OpenResultWindow(form, QString::fromUtf8(prefix), std::move(result));
}

// The image windows, the newest first.
QList<TFormChild*> ImageWindows(TCommandContext& form) {
    QList<TFormChild*> windows;
    const QList<QMdiSubWindow*> all = form.MdiArea()->subWindowList(QMdiArea::CreationOrder);
    // Walking the creation order backwards puts the newest window first. Sub-windows that are not
    // image windows are skipped.
    for (auto it = all.rbegin(); it != all.rend(); ++it)
        if (auto* child = qobject_cast<TFormChild*>(*it)) windows << child;
    return windows;
}

}  // namespace

void UsedColorsItemClick(TCommandContext& form, QAction&) {
    TFormChild* child = ImageChild(form);
    if (!child) return;
    int count = 0;
    Timed(form, [&] { count = child->Image()->GetUniqueColors(); });
    form.ShowMessage(QStringLiteral("Used colors: %1").arg(count));
}

void BrightnessContrastItemClick(TCommandContext& form, QAction&) {
    RunToneDialog<TFormBrightContrast>(form, "BrightContrast_", [](TFormBrightContrast& dialog) {
        // The dialog starts at zero brightness and contrast; the gamma dialog below starts at 1.0.
        dialog.SetBrightness(0);
        dialog.SetContrast(0);
    });
}

void GammaCorrectionItemClick(TCommandContext& form, QAction&) {
    RunToneDialog<TFormGamma>(form, "Gamma_", [](TFormGamma& dialog) { dialog.SetGamma(1.0); });
}

void GreyToBayerItemClick(TCommandContext& form, QAction& sender) {
    TFormChild* child = ImageChild(form);
    if (!child) return;
    // The command makes the colour image itself, so a source the mosaic
    // cannot read still opens a (blank) colour window.
    auto result = std::make_unique<TzalImage>();
    result->SetImageFormat(IF_RGB24);
    result->SetWidth(child->Image()->Width());
    result->SetHeight(child->Image()->Height());
    TzalImageColor& engine = form.ColorEngine();
    engine.SetSourceImage(0, child->Image());
    engine.SetResultImage(result.get());
    // The tag reaches BayerToRGB unchanged, cut to 8 bits.
    Timed(form, [&] { engine.BayerToRGB(uint8_t(Tag(sender))); });
    // The result is cleared before it moves into its window, so the engine keeps no pointer to it.
    engine.SetResultImage(nullptr);
    engine.SetSourceImage(0, nullptr);
    OpenResultWindow(form, QStringLiteral("Bayer_"), std::move(result));
}

void InclWindowsPalItemClick(TCommandContext&, QAction&) {
    // The action turns its own check mark over; the reductions read it.
}

void ConvertDepthItemClick(TCommandContext& form, QAction& sender) {
    const TDepthRow* row = RowOf(kDepthRows, sender);
    if (!row) return;
    QAction* check = form.Action(QStringLiteral("InclWindowsPalItem"));
    // A missing check action counts as unchecked. Rows with readsCheckMark false ignore the check
    // mark whatever its state.
    const bool keepWindowsColors = row->readsCheckMark && check && check->isChecked();
    ColorIntoNewWindow(form, row->prefix, [row, keepWindowsColors](TzalImageColor& engine) {
        engine.ConvertTo(row->format, keepWindowsColors);
    });
}

void SplitChannelItemClick(TCommandContext& form, QAction& sender) {
    const TSplitRow* row = RowOf(kSplitRows, sender);
    if (!row) return;
    // The operation's return value is dropped; ColorIntoNewWindow handles the result.
    ColorIntoNewWindow(form, row->prefix, [row](TzalImageColor& engine) { (engine.*row->operation)(); });
}

void CombineChannelsItemClick(TCommandContext& form, QAction& sender) {
    const TCombineRow* row = RowOf(kCombineRows, sender);
    if (!row) return;
    const int channels = row->captions[3] ? 4 : 3;
    TFormCombineImage dialog(form.Window());
    dialog.ListWindows(ImageWindows(form));
    dialog.SetChannelCount(channels);
    dialog.SetColorSpaceName(QString::fromUtf8(row->name));
    for (int c = 0; c < channels; ++c) dialog.SetChannelCaption(c + 1, QString::fromUtf8(row->captions[c]));
    if (dialog.exec() != QDialog::Accepted) return;

    TzalImageColor& engine = form.ColorEngine();
    std::unique_ptr<TzalImage> result;
    bool complete = true;
    for (int c = 0; c < channels; ++c) {
        TFormChild* window = dialog.GetChannelWindow(c + 1);
        // Once a channel fails, complete stays false, so every later source is set to nullptr. If
        // channel 2 of 3 has no window, source 0 gets its image and sources 1 and 2 get nullptr.
        complete = complete && window && !window->Image()->Empty();
        engine.SetSourceImage(uint16_t(c), complete ? window->Image() : nullptr);
    }
    // A channel without a window, or whose window has gone, makes nothing.
    if (complete) {
        // With no result image set, the result is taken from the engine afterwards through
        // TakeResult.
        engine.SetResultImage(nullptr);
        TzalImage* made = nullptr;
        Timed(form, [&] { made = (engine.*row->operation)(); });
        result = engine.TakeResult();
        // Sources it cannot combine give no image, not a blank one.
        if (!made) result.reset();
    }
    // The sources are cleared whether or not the combination ran.
    for (int c = 0; c < channels; ++c) engine.SetSourceImage(uint16_t(c), nullptr);
    if (result) OpenResultWindow(form, QString::fromUtf8(row->prefix), std::move(result));
}

}  // namespace commands
