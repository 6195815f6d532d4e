#pragma once
// What the tests of Pixwright's processing commands and dialogs share: a
// shown main window to run commands in, images with known pixels, a
// comparison of whole pictures and a way to act on the modal dialog a
// command opens.
#include "apps/pixwright/form_child.h"
#include "apps/pixwright/form_main.h"
#include "common/image_fixtures.h"
#include "common/scratch_home.h"
#include "imaging/model/image.h"

#include <QAction>
#include <QApplication>
#include <QMdiArea>
#include <QTimer>
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <random>

namespace testsupport {

// A grey picture from a seed: any value 0..255 in every pixel.
inline std::unique_ptr<TzalImage> SeededImage(int width, int height, TzalImageFormat format, uint32_t seed) {
    auto image = MakeImage(width, height, format);
    if (format == IF_GREY8) image->CreateGreyPalette();
    std::mt19937 random(seed);
    for (int y = 0; y < height; ++y) {
        uint8_t* row = image->ScanLine(y);
        const int bytes = int((int64_t(width) * image->BitCount() + 7) / 8);
        for (int x = 0; x < bytes; ++x) row[x] = uint8_t(random());
    }
    return image;
}

// Same size, format and bytes in every pixel (row padding not compared).
inline ::testing::AssertionResult SamePicture(TzalImage& a, TzalImage& b) {
    if (a.Width() != b.Width() || a.Height() != b.Height() || a.BitCount() != b.BitCount())
        return ::testing::AssertionFailure() << a.Width() << "x" << a.Height() << "x" << a.BitCount() << " vs "
                                             << b.Width() << "x" << b.Height() << "x" << b.BitCount();
    const size_t bytes = size_t((int64_t(a.Width()) * a.BitCount() + 7) / 8);
    for (int y = 0; y < a.Height(); ++y)
        if (std::memcmp(a.ScanLine(y), b.ScanLine(y), bytes) != 0)
            for (size_t x = 0;; ++x)
                if (a.ScanLine(y)[x] != b.ScanLine(y)[x])
                    return ::testing::AssertionFailure() << "row " << y << " differs at byte " << x << ": "
                                                         << int(a.ScanLine(y)[x]) << " vs " << int(b.ScanLine(y)[x]);
    return ::testing::AssertionSuccess();
}

template <typename W>
W* Find(QObject& parent, const char* name) {
    W* w = parent.findChild<W*>(QString::fromLatin1(name));
    EXPECT_NE(w, nullptr) << name;
    return w;
}

// Runs action on the modal dialog of type D once the command's loop runs.
template <typename D>
void WhenModal(std::function<void(D&)> action) {
    QTimer::singleShot(0, [action] {
        auto* dialog = qobject_cast<D*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        action(*dialog);
    });
}

class PixwrightProcess : public ::testing::Test {
protected:
    PixwrightProcess() {
        form_.ShowMessage = [this](const QString& text) { messages_ << text; };
        // Windows closed here are not asked about: their changes are thrown away.
        form_.AskYesNoCancel = [](const QString&) { return TAnswer::No; };
        form_.resize(900, 700);
        form_.show();
        QApplication::setActiveWindow(&form_);
    }
    // A window holding a copy of image, made active.
    TFormChild* Open(const TzalImage& image, const char* name = "Test_") {
        TFormChild* child = form_.CreateChild(QString::fromLatin1(name), 0, IF_NONE, 0);
        auto copy = std::make_unique<TzalImage>();
        copy->Assign(&image);
        child->SetImage(std::move(copy));
        form_.MdiArea()->setActiveSubWindow(child);
        return child;
    }
    void Run(const char* command) {
        QAction* action = form_.Action(QString::fromLatin1(command));
        ASSERT_NE(action, nullptr) << command;
        ASSERT_TRUE(action->isEnabled()) << command;
        action->trigger();
    }
    TFormChild* Active() const { return form_.ActiveImageChild(); }
    int WindowCount() const { return int(form_.MdiArea()->subWindowList().size()); }

    ScratchHome home_;
    TFormMain form_;
    QStringList messages_;
};

}  // namespace testsupport
