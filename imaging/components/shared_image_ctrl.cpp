#include "imaging/components/shared_image_ctrl.h"

#include "platform/dib_section.h"

TzalSharedImageCtrl::TzalSharedImageCtrl(QWidget* owner) : TzalImageCtrl(owner) {}

void TzalSharedImageCtrl::Share(TzalImage& image) {
    TzalImage* view = Image();
    view->SetDibHandle(image.DibHandle());
    view->ReleaseHandle();  // shown, not owned
    update();
}

void TzalSharedImageCtrl::Reread() {
    if (HasSection()) {
        TzalImage* view = Image();
        // Attaching takes the section's header and table; the origin stays.
        view->AttachDIB(view->DibHandle());
        view->ReleaseHandle();
    }
    update();
}

bool TzalSharedImageCtrl::HasSection() {
    if (!image_) return false;
    const platform::HBITMAP shown = image_->DibHandle();
    if (!shown) return false;
    // Section handles are never reused, so a live handle is still the
    // owner's memory; a dead one must not be drawn from.
    if (platform::IsDIBSection(shown)) return true;
    image_->Clear();  // owns nothing, so this deletes nothing
    return false;
}

void TzalSharedImageCtrl::Paint() {
    HasSection();
    TzalImageCtrl::Paint();
}
