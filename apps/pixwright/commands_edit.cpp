/*
 * Copies the active window's image, or its selection, to the desktop clipboard, and pastes
 * clipboard images into a new window or into the active image's selection. It also duplicates a
 * window and empties the clipboard. Commands that act on an image return at once when no image
 * window is active. New windows come from ShowInNewWindow, which makes the child, names the image
 * after the window's title and then hands the image over. Copy, paste to a new window and
 * duplicate report their elapsed time through the context.
 */
#include "apps/pixwright/commands_edit.h"

#include "apps/pixwright/command_context.h"
#include "imaging/model/clipboard.h"
#include "imaging/model/image.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <memory>

namespace {

// Only the 4- and 8-bit palette formats count; every other format is direct colour here.
bool IsPalette(TzalImageFormat format) { return format == IF_PAL4 || format == IF_PAL8; }

// A new window for an image made by a command, named prefix + running number.
TFormChild* ShowInNewWindow(TCommandContext& form, const QString& prefix, std::unique_ptr<TzalImage> image) {
    // The child starts with no size or format. Its title, the prefix plus a running number, is
    // read back to name the image, and this must happen before SetImage moves the pointer away.
    TFormChild* child = form.CreateChild(prefix, 0, IF_NONE, 0);
    image->ImageInfo()->SetFileName(child->windowTitle().toStdString());
    child->SetImage(std::move(image));
    return child;
}

}  // namespace

namespace commands {

const char* const kPasteFormatMismatch =
    "The color resolution of the image you are pasting into the selected image does not match!\n"
    "Paste to a new image and modify the color resolution, copy the modified image and then paste \"As section\"";
const char* const kPastePaletteWarning =
    "You are pasting a palette indexed image into another palette indexed image.\n"
    "If the palette from both images do not match, the result will look odd!\nContinue?";

TClipboardHolds ClipboardHolds() {
    TClipboardHolds holds;
    holds.image = ClipboardHasImage();
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    // A null MIME object or an empty format list counts as nothing on the clipboard.
    holds.anything = holds.image || (data && !data->formats().isEmpty());
    return holds;
}

void CopyItemClick(TCommandContext& form, QAction&) {
    TFormChild* child = form.ActiveImageChild();
    if (!child) return;
    // Timing starts after the active-window check, so a click with no image reports no time.
    const int64_t start = CounterNs();
    CopyImageToClipboard(*child->Image());
    form.ShowElapsedTime(CounterNs(), start);
}

void CopySectionItemClick(TCommandContext& form, QAction&) {
    TFormChild* child = form.ActiveImageChild();
    if (!child) return;
    const int64_t start = CounterNs();
    // The selection ends one past its last pixel; the region copy counts
    // its right and bottom edges in.
    const platform::TRect selection = child->GetSelectionRect();
    // A selection with Left 10 and Right 20 copies columns 10 to 19, ten pixels. An empty or
    // inverted selection copies nothing, but the time is still shown.
    if (selection.Right > selection.Left && selection.Bottom > selection.Top) {
        const std::unique_ptr<TzalImage> section = child->Image()->CopyRegion(
            platform::TRect{selection.Left, selection.Top, selection.Right - 1, selection.Bottom - 1});
        // A region copy that yields null leaves the clipboard as it was.
        if (section) CopyImageToClipboard(*section);
    }
    form.ShowElapsedTime(CounterNs(), start);
}

void PasteItemClick(TCommandContext& form, QAction&) {
    auto image = std::make_unique<TzalImage>();
    const int64_t start = CounterNs();
    // A clipboard without a readable image returns before any window is made, and no time is
    // shown.
    if (!PasteImageFromClipboard(*image)) return;
    ShowInNewWindow(form, QStringLiteral("Paste_"), std::move(image));
    form.ShowElapsedTime(CounterNs(), start);
}

void PasteSectionItemClick(TCommandContext& form, QAction&) {
    TFormChild* child = form.ActiveImageChild();
    if (!child) return;
    auto image = std::make_unique<TzalImage>();
    if (!PasteImageFromClipboard(*image)) return;
    const TzalImageFormat target = child->Image()->ImageFormat();
    // Pixel formats must match exactly; nothing is converted, so a direct-colour paste into a grey
    // image is refused.
    if (image->ImageFormat() != target) {
        form.ShowMessage(QString::fromUtf8(kPasteFormatMismatch));
        return;
    }
    // When the user declines, the pasted image is freed with its unique_ptr and the target stays
    // untouched.
    if (IsPalette(target) && IsPalette(image->ImageFormat()) &&
        !form.Confirm(QString::fromUtf8(kPastePaletteWarning)))
        return;
    // The selection takes ownership of the pasted image; this command reports no elapsed time.
    child->PasteAsSelection(std::move(image));
}

void DuplicateItemClick(TCommandContext& form, QAction&) {
    TFormChild* source = form.ActiveImageChild();
    if (!source) return;
    const int64_t start = CounterNs();
    auto image = std::make_unique<TzalImage>();
    // The new image is filled from the source's image through Assign and shown as "Duplicate_<n>".
    image->Assign(source->Image());
    ShowInNewWindow(form, QStringLiteral("Duplicate_"), std::move(image));
    form.ShowElapsedTime(CounterNs(), start);
}

// This clears the desktop clipboard for every program, whatever kind of data it holds.
void EmptyClipboardItemClick(TCommandContext&, QAction&) { QGuiApplication::clipboard()->clear(); }

}  // namespace commands
