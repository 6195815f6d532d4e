#include "apps/pixwright/commands_transform.h"

#include "apps/pixwright/form_main.h"
#include "apps/pixwright/result_window.h"
#include "imaging/processing/image_transform.h"
#include "platform/gdi_types.h"

#include <QAction>
#include <memory>

namespace {

constexpr platform::TColor kWhite = platform::RGB(255, 255, 255);

// Flip or mirror in place: both keep the image's size and format.
template <typename Operation>
void InPlace(TFormMain& form, Operation operation) {
    TFormChild* child = form.ActiveImageChild();
    if (!child) return;
    TzalImageTransform transform;
    transform.SetSourceImage(0, child->Image());
    transform.SetResultImage(child->Image());
    Timed(form, [&] { operation(transform); });
    child->ImageCtrl()->InvalidateImage();
}

}  // namespace

namespace commands {

void FlipItemClick(TFormMain& form, QAction&) {
    InPlace(form, [](TzalImageTransform& t) { t.Flip(); });
}

void MirrorItemClick(TFormMain& form, QAction&) {
    InPlace(form, [](TzalImageTransform& t) { t.Mirror(); });
}

void RotateFixItemClick(TFormMain& form, QAction& sender) {
    TFormChild* child = form.ActiveImageChild();
    if (!child) return;
    TzalImageTransform transform;
    transform.SetSourceImage(0, child->Image());
    transform.SetBackgroundColor(kWhite);
    transform.SetInterpolation(TzalImageTransform::IP_NEAREST);
    const double degrees = sender.data().toInt();
    Timed(form, [&] { transform.Rotate(true, degrees); });
    std::unique_ptr<TzalImage> result = transform.TakeResult();
    if (transform.Error() != EC_OK || !result) {
        form.ShowMessage(ErrorText("Error rotating image: ", transform.Error() != EC_OK ? transform.Error()
                                                                                         : EC_NORESULT));
    } else {
        child->SetImage(std::move(result));
    }
    child->SetScale(child->Scale());
}

}  // namespace commands
