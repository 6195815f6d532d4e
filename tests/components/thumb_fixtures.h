#pragma once
// Folders of small image files and waiting helpers for the thumbnail tests.
#include "common/image_fixtures.h"
#include "common/test_support.h"
#include "imaging/components/thumb_loader.h"
#include "imaging/components/thumb_view.h"
#include "imaging/formats/image_file_mgr.h"

#include <QCoreApplication>
#include <QTest>

#include <string>

namespace thumbtest {

// A width x height picture of one colour saved as path (format by extension).
inline void WriteImage(const std::string& path, int width, int height, platform::TColor color, int bits = 24) {
    auto image = testsupport::MakeImage(width, height, bits);
    if (bits <= 8) image->CreateGreyPalette();
    image->FillRGB(color);
    image->FileSave(path);
}

// Runs the event loop until the view's loading chain has ended.
inline bool WaitLoaded(TzalThumbView& view, int timeoutMs = 60000) {
    return QTest::qWaitFor([&] { return !view.Loading(); }, timeoutMs);
}

// Frees the cells and loaders that were left to go later.
inline void Settle() {
    thumbs::TLoadImageFile::JoinRetired();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// A shown view without frame or scroll bars, so that its client area is
// exactly width x height.
struct ShownView {
    TzalThumbView view;
    ShownView(int width, int height) {
        thumbs::TLoadImageFile::SetIdlePriority(false);
        view.setFrameStyle(0);
        view.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        view.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        view.resize(width, height);
        view.show();
        QCoreApplication::processEvents();
    }
    ~ShownView() {
        view.hide();
    }
};

}  // namespace thumbtest
