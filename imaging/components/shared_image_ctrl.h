#pragma once
// TzalSharedImageCtrl: a display control whose image shows a DIB section
// that belongs to someone else (the image wraps it without owning it). The
// owner may free or replace that section while it is shown; before every
// paint and every read of its pixels the control makes sure the section
// still exists and otherwise forgets it, so it shows nothing instead of
// reading freed memory.
#include "imaging/components/image_ctrl.h"

class TzalSharedImageCtrl : public TzalImageCtrl {
    Q_OBJECT
public:
    explicit TzalSharedImageCtrl(QWidget* owner = nullptr);

    // Shows image's section (an image without pixels leaves the control
    // empty) and repaints. The image itself is not remembered.
    void Share(TzalImage& image);
    // Takes the shown section's header and colour table again, after its
    // owner changed them in place, and repaints.
    void Reread();
    // True while a section is shown; forgets one that no longer exists.
    bool HasSection();

protected:
    void Paint() override;
};
