/*
 * Carries out the Transform menu, each command on a TzalImageTransform of its own. Flip and mirror
 * overwrite the active image through InPlace. A fixed rotation replaces the child's image with the
 * engine's result. Affine, stretch and free rotation read a modal dialog and open their result as
 * a new window. On failure, ResultOrError or ErrorText turns the engine's error into a message,
 * and the open images keep their pixels.
 */
#include "apps/pixwright/commands_transform.h"

#include "apps/pixwright/form_affine.h"
#include "apps/pixwright/command_context.h"
#include "apps/pixwright/form_resize.h"
#include "apps/pixwright/form_rotate.h"
#include "apps/pixwright/result_window.h"
#include "imaging/processing/image_transform.h"
#include "platform/gdi_types.h"

#include <QAction>
#include <memory>

namespace {

// The background colour given to the engine for the rotations and the affine transform.
constexpr platform::TColor kWhite = platform::RGB(255, 255, 255);

// Flip or mirror in place: both keep the image's size and format.
template <typename Operation>
void InPlace(TCommandContext& form, Operation operation) {
    TFormChild* child = form.ActiveImageChild();
    if (!child) return;
    TzalImageTransform transform;
    transform.SetSourceImage(0, child->Image());
    transform.SetResultImage(child->Image());
    // Source and result are the same image, so the operation overwrites it; it is then marked
    // modified so the change counts as unsaved.
    Timed(form, [&] { operation(transform); });
    child->Image()->SetModified(true);
}

// The result the engine made, or nullptr after the prefix and the engine's
// error were shown.
std::unique_ptr<TzalImage> ResultOrError(TCommandContext& form, TzalImageTransform& transform, const char* prefix) {
    // The result is taken out of the engine before the error check, so on failure it is freed when
    // this function returns.
    std::unique_ptr<TzalImage> result = transform.TakeResult();
    if (transform.Error() == EC_OK && result) return result;
    // An engine that reports EC_OK but made no result is shown as EC_NORESULT, so a nullptr return
    // always comes with a message.
    form.ShowMessage(ErrorText(prefix, transform.Error() != EC_OK ? transform.Error() : EC_NORESULT));
    return nullptr;
}

}  // namespace

namespace commands {

void FlipItemClick(TCommandContext& form, QAction&) {
    InPlace(form, [](TzalImageTransform& t) { t.Flip(); });
}

void MirrorItemClick(TCommandContext& form, QAction&) {
    InPlace(form, [](TzalImageTransform& t) { t.Mirror(); });
}

void RotateFixItemClick(TCommandContext& form, QAction& sender) {
    TFormChild* child = form.ActiveImageChild();
    if (!child) return;
    TzalImageTransform transform;
    transform.SetSourceImage(0, child->Image());
    transform.SetBackgroundColor(kWhite);
    // Fixed rotations always use nearest-neighbour sampling, with no dialog to choose another
    // method.
    transform.SetInterpolation(TzalImageTransform::IP_NEAREST);
    // The tag's integer angle, for example 90, becomes a double and is passed with clockwise set
    // to true.
    const double degrees = sender.data().toInt();
    Timed(form, [&] { transform.Rotate(true, degrees); });
    if (std::unique_ptr<TzalImage> result = ResultOrError(form, transform, "Error rotating image: "))
        child->SetImage(std::move(result));
    // The child's current scale is applied again to the image it now holds, whether or not the
    // rotation succeeded.
    child->SetScale(child->Scale());
}

void AffineItemClick(TCommandContext& form, QAction&) {
    TFormChild* child = form.ActiveImageChild();
    if (!child) return;
    TzalImage* image = child->Image();
    TFormAffine dialog(form.Window());
    dialog.SetImage(image);
    dialog.SetMethod(TzalImageTransform::IP_NEAREST);
    if (dialog.exec() != QDialog::Accepted) return;
    TzalImageTransform transform;
    transform.SetSourceImage(0, image);
    transform.SetInterpolation(uint8_t(dialog.GetMethod()));
    transform.SetDegree(dialog.GetRotate());
    transform.SetXOffset(dialog.GetXTranslate());
    transform.SetYOffset(dialog.GetYTranslate());
    // The dialog gives percentages, so 150 becomes a factor of 1.5.
    transform.SetXScale(dialog.GetXScale() / 100.0);
    transform.SetYScale(dialog.GetYScale() / 100.0);
    // The dialog's shear is in pixels across the whole image.
    transform.SetXShear(double(dialog.GetXShear()) / image->Width());
    transform.SetYShear(double(dialog.GetYShear()) / image->Height());
    transform.SetBackgroundColor(kWhite);
    Timed(form, [&] { transform.Affine(); });
    if (std::unique_ptr<TzalImage> result = ResultOrError(form, transform, "Error transforming image: "))
        OpenResultWindow(form, QStringLiteral("Affine_"), std::move(result));
}

void StretchItemClick(TCommandContext& form, QAction&) {
    TFormChild* child = form.ActiveImageChild();
    if (!child) return;
    TzalImage* image = child->Image();
    TFormResize dialog(form.Window());
    dialog.SetImage(image);
    dialog.SetMethod(TzalImageTransform::IP_NEAREST);
    if (dialog.exec() != QDialog::Accepted) return;
    // When the size is unchanged, only the resolution is rewritten on the image itself, and no new
    // window opens.
    if (dialog.GetNewWidth() == image->Width() && dialog.GetNewHeight() == image->Height()) {
        image->SetXResolution(dialog.GetResolution());
        image->SetYResolution(dialog.GetResolution());
        // A new resolution is written with the picture: closing asks.
        image->SetModified(true);
        return;
    }
    // The result is given its new size, the source's format and the source's palette before Resize
    // fills it.
    auto result = std::make_unique<TzalImage>();
    result->SetWidth(dialog.GetNewWidth());
    result->SetHeight(dialog.GetNewHeight());
    result->SetImageFormat(image->ImageFormat());
    result->SetPalette(image->Palette());
    TzalImageTransform transform;
    transform.SetSourceImage(0, image);
    transform.SetResultImage(result.get());
    Timed(form, [&] { transform.Resize(uint8_t(dialog.GetMethod())); });
    // The engine is detached from the result before ownership passes on, and also before an error
    // return.
    transform.SetResultImage(nullptr);
    if (transform.Error() != EC_OK) {
        form.ShowMessage(ErrorText("Error scaling/stretching image: ", transform.Error()));
        return;
    }
    // The resolution is set after Resize, so the chosen value is the one the new window holds.
    result->SetXResolution(dialog.GetResolution());
    result->SetYResolution(dialog.GetResolution());
    OpenResultWindow(form, QStringLiteral("Stretch_"), std::move(result));
}

void RotateItemClick(TCommandContext& form, QAction&) {
    TFormChild* child = form.ActiveImageChild();
    if (!child) return;
    TFormRotate dialog(form.Window());
    dialog.SetMethod(TzalImageTransform::IP_NEAREST);
    dialog.SetImage(child->Image());
    if (dialog.exec() != QDialog::Accepted) return;
    TzalImageTransform transform;
    // The engine makes the turned result in the image's format and colours.
    transform.SetSourceImage(0, child->Image());
    transform.SetBackgroundColor(kWhite);
    transform.SetInterpolation(uint8_t(dialog.GetMethod()));
    Timed(form, [&] { transform.Rotate(dialog.GetClockwise(), dialog.GetDegrees()); });
    if (std::unique_ptr<TzalImage> result = ResultOrError(form, transform, "Error rotating image: "))
        OpenResultWindow(form, QStringLiteral("Rotate_"), std::move(result));
}

}  // namespace commands
