// Memory a program keeps while it works goes back to the system when the
// user has closed every picture.
#include "apps/pixwright/form_child.h"
#include "apps/pixwright/form_main.h"
#include "imaging/formats/image_file_mgr.h"
#include "imaging/model/image.h"
#include "platform/large_memory.h"
#include "common/scratch_home.h"
#include "common/test_support.h"

#include <QApplication>
#include <QMdiArea>
#include <QPointer>
#include <QScrollArea>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Closes the window as a user does, with Ctrl+F4, and lets the program
// finish what follows (the window's deletion and what that sets off).
void CloseWithCtrlF4(TFormMain& form, TFormChild* child) {
    QPointer<TFormChild> closing = child;
    form.MdiArea()->setActiveSubWindow(child);
    child->ScrollArea()->setFocus();
    QApplication::processEvents();
    QTest::keyClick(child->ScrollArea(), Qt::Key_F4, Qt::ControlModifier);
    QApplication::processEvents();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QApplication::processEvents();
    ASSERT_TRUE(closing.isNull());
}

// Two large pictures: closing one keeps its memory for the next picture,
// closing the last gives everything kept back.
TEST(PixwrightMemory, ClosingTheLastPictureGivesKeptMemoryBack) {
    testsupport::ScratchHome home;
    testsupport::TempDir dir;
    QStringList paths;
    for (const char* name : {"a.bmp", "b.bmp"}) {
        TzalImage image;
        image.SetImageFormat(IF_RGB24);
        image.SetWidth(1600);
        image.SetHeight(1200);
        paths << QString::fromStdString(dir.file(name));
        image.FileSave(paths.back().toStdString());
        ASSERT_EQ(ImageFileMgr().Error(), EC_OK);
    }
    platform::ReleaseKeptMemory();
    TFormMain form;
    form.resize(900, 700);
    form.show();
    QApplication::setActiveWindow(&form);
    for (const QString& path : paths) form.OpenImageFile(path);
    ASSERT_EQ(form.MdiArea()->subWindowList().size(), 2);

    CloseWithCtrlF4(form, form.ActiveImageChild());
    EXPECT_GE(platform::KeptLargeMemory(), size_t(1600) * 1200 * 3) << "the closed picture's memory is kept";
    CloseWithCtrlF4(form, form.ActiveImageChild());
    ASSERT_TRUE(form.MdiArea()->subWindowList().isEmpty());
    EXPECT_EQ(platform::KeptLargeMemory(), 0u);
}

}  // namespace
