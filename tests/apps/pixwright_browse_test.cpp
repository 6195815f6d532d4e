// The browse window over real folders: what its status bar and caption say
// while a folder loads, the stored folder, its menu, and the Browse command
// opening pictures through the main window.
#include "apps/pixwright/form_browse.h"
#include "apps/pixwright/form_main.h"
#include "common/image_fixtures.h"
#include "common/scratch_home.h"
#include "imaging/components/thumb_image.h"
#include "imaging/components/thumb_loader.h"
#include "imaging/components/thumb_view.h"
#include "platform/registry.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFileSystemModel>
#include <QLabel>
#include <QMdiArea>
#include <QMenu>
#include <QTest>
#include <QTreeView>
#include <gtest/gtest.h>

#include <filesystem>

namespace {

// Runs the event loop until the view has handed over every picture; the
// bound is only there to end a hung test, as a loaded machine's sanitized
// build can take many seconds for a few pictures.
bool WaitLoaded(TzalThumbView* view) {
    return QTest::qWaitFor([view] { return !view->Loading(); }, 60000);
}

class PixwrightBrowse : public testing::Test {
protected:
    PixwrightBrowse() {
        photos_ = QString::fromStdString(dir_.file("photos"));
        empty_ = QString::fromStdString(dir_.file("empty"));
        QDir().mkpath(photos_);
        QDir().mkpath(empty_);
        thumbs::TLoadImageFile::SetIdlePriority(false);
    }
    ~PixwrightBrowse() override { thumbs::TLoadImageFile::JoinRetired(); }

    void AddPicture(const char* name, int width) {
        auto image = testsupport::MakeImage(width, 24, IF_RGB24);
        testsupport::FillRandom(*image, uint32_t(width));
        image->FileSave((photos_ + u'/' + QString::fromLatin1(name)).toStdString());
    }
    static void StoreBrowsePath(const QString& folder) {
        platform::TRegistryIniFile ini(QString::fromLatin1(kPixwrightKey), platform::HKEY_LOCAL_MACHINE);
        ini.WriteString(QString(), "BrowsePath", folder);
    }
    static QString StoredBrowsePath() {
        platform::TRegistryIniFile ini(QString::fromLatin1(kPixwrightKey), platform::HKEY_LOCAL_MACHINE);
        return ini.ReadString(QString(), "BrowsePath", QString());
    }

    testsupport::ScratchHome home_;
    testsupport::TempDir dir_;
    QString photos_, empty_;
};

TEST_F(PixwrightBrowse, AMissingStoredFolderOpensTheCurrentOne) {
    StoreBrowsePath(QString::fromStdString(dir_.file("gone")));
    TFormBrowse browse;
    EXPECT_EQ(browse.Folder(), QDir::currentPath());
    EXPECT_EQ(browse.windowTitle(), "Browse, " + QDir::currentPath());
    EXPECT_EQ(StoredBrowsePath(), QDir::currentPath());
    EXPECT_EQ(browse.StatusPanel(1)->text(), "Press Esc to cancel and F5 to refresh.");
    WaitLoaded(browse.ThumbView());
}

TEST_F(PixwrightBrowse, StatusFollowsTheLoadingAndReportsTheTime) {
    for (const char* name : {"a.bmp", "b.png", "c.pcx"}) AddPicture(name, 30);
    StoreBrowsePath(empty_);
    TFormBrowse browse;
    EXPECT_EQ(browse.Folder(), empty_);
    EXPECT_EQ(browse.FileCount(), 0);
    EXPECT_EQ(browse.StatusPanel(0)->text(), "") << "an empty folder says nothing";

    QStringList shown;
    int scansDone = 0;
    TzalThumbView* view = browse.ThumbView();
    const TOnThumbProgress own = view->OnProgress;
    view->OnProgress = [&](QObject* sender, int position, int total, bool& stop) {
        own(sender, position, total, stop);
        shown << browse.StatusPanel(0)->text();
    };
    browse.OnScanDone = [&](TFormBrowse* sender, int64_t endNs, int64_t startNs) {
        EXPECT_EQ(sender, &browse);
        EXPECT_GE(endNs, startNs);
        ++scansDone;
    };
    browse.SetFolder(photos_);
    EXPECT_EQ(browse.windowTitle(), "Browse, " + photos_);
    EXPECT_EQ(browse.StatusPanel(0)->text(), "Loading 0 of 3");
    ASSERT_TRUE(WaitLoaded(view));
    EXPECT_EQ(shown, (QStringList{"Loading 1 of 3", "Number of image 3", "Number of image 3"}));
    EXPECT_EQ(scansDone, 2);
    EXPECT_EQ(StoredBrowsePath(), photos_);

    view->SetItemIndex(1);
    view->OnClick(view);
    EXPECT_EQ(browse.StatusPanel(0)->text(), "Selected image 2 of 3");

    // F5 reads the same folder again.
    shown.clear();
    QTest::keyClick(view, Qt::Key_F5);
    ASSERT_TRUE(WaitLoaded(view));
    EXPECT_EQ(shown.size(), 3);
    // Esc stops a loading and empties the message.
    browse.SetFolder(photos_);
    QTest::keyClick(view, Qt::Key_Escape);
    EXPECT_TRUE(view->Cancel());
    EXPECT_EQ(browse.StatusPanel(0)->text(), "");
    WaitLoaded(view);
}

TEST_F(PixwrightBrowse, SortItemsApplyAtTheNextScan) {
    for (const char* name : {"b.bmp", "a.bmp", "c.bmp"}) AddPicture(name, 20);
    StoreBrowsePath(photos_);
    TFormBrowse browse;
    TzalThumbView* view = browse.ThumbView();
    ASSERT_TRUE(WaitLoaded(view));
    QMenu* menu = browse.PopupMenu();
    const auto checked = [menu](const char* name) { return menu->findChild<QAction*>(name)->isChecked(); };
    const auto inFolder = [this](const char* name) {
        return (photos_ + u'/' + QString::fromLatin1(name)).toStdString();
    };
    // By name, and descending as the view starts.
    emit menu->aboutToShow();
    EXPECT_TRUE(checked("SortByName"));
    EXPECT_FALSE(checked("SortAscending"));
    EXPECT_TRUE(checked("SortDescending"));
    EXPECT_EQ(menu->actions()[0]->text(), "Delete permanently ");
    EXPECT_EQ(view->FileList(), (std::vector<std::string>{inFolder("c.bmp"), inFolder("b.bmp"), inFolder("a.bmp")}));

    menu->findChild<QAction*>("SortAscending")->trigger();
    EXPECT_EQ(view->FileList().front(), inFolder("c.bmp")) << "the order waits for the next scan";
    QTest::keyClick(view, Qt::Key_F5);
    ASSERT_TRUE(WaitLoaded(view));
    EXPECT_EQ(view->FileList(), (std::vector<std::string>{inFolder("a.bmp"), inFolder("b.bmp"), inFolder("c.bmp")}));
    menu->findChild<QAction*>("SortBySize")->trigger();
    emit menu->aboutToShow();
    EXPECT_FALSE(checked("SortByName"));
    EXPECT_TRUE(checked("SortBySize"));
    EXPECT_TRUE(checked("SortAscending"));
    EXPECT_FALSE(checked("SortDescending"));
}

TEST_F(PixwrightBrowse, DeleteAndRenameAskFirst) {
    for (const char* name : {"one.bmp", "two.bmp"}) AddPicture(name, 20);
    StoreBrowsePath(photos_);
    TFormBrowse browse;
    TzalThumbView* view = browse.ThumbView();
    ASSERT_TRUE(WaitLoaded(view));
    QStringList asked;
    bool answer = false;
    browse.Confirm = [&](const QString& text) {
        asked << text;
        return answer;
    };
    QString prefilled;
    browse.InputQuery = [&](const QString& title, const QString& prompt, QString& value) {
        EXPECT_EQ(title, "Rename file");
        EXPECT_EQ(prompt, "New file name:");
        prefilled = value;
        value = photos_ + "/renamed.bmp";
        return true;
    };
    // Names sort descending: two.bmp comes first.
    view->SetItemIndex(0);
    browse.PopupMenu()->findChild<QAction*>("DeleteItem")->trigger();
    EXPECT_EQ(asked, QStringList{"Permanently delete selected file"});
    EXPECT_TRUE(QFileInfo::exists(photos_ + "/two.bmp")) << "No keeps the file";
    answer = true;
    browse.PopupMenu()->findChild<QAction*>("DeleteItem")->trigger();
    EXPECT_FALSE(QFileInfo::exists(photos_ + "/two.bmp"));

    view->SetItemIndex(0);
    browse.PopupMenu()->findChild<QAction*>("RenameItem")->trigger();
    EXPECT_EQ(prefilled, photos_ + "/one.bmp");
    EXPECT_TRUE(QFileInfo::exists(photos_ + "/renamed.bmp"));
    EXPECT_FALSE(QFileInfo::exists(photos_ + "/one.bmp"));
}

TEST_F(PixwrightBrowse, FolderTreeListsFoldersOnlyUnderItsVolume) {
    AddPicture("x.bmp", 20);
    QDir().mkpath(photos_ + "/inner");
    StoreBrowsePath(photos_);
    TFormBrowse browse;
    ASSERT_GT(browse.DriveList()->count(), 0);
    const QString root = browse.DriveList()->currentData().toString();
    EXPECT_TRUE(photos_.startsWith(root)) << root.toStdString();
    QTreeView* tree = browse.FolderList();
    auto* model = static_cast<QFileSystemModel*>(tree->model());
    EXPECT_EQ(model->filePath(tree->currentIndex()), photos_);
    EXPECT_FALSE(model->filter() & QDir::Files);
    // Choosing a folder in the tree shows it.
    QElapsedTimer timer;
    timer.start();
    QModelIndex inner;
    while (!(inner = model->index(photos_ + "/inner")).isValid() && timer.elapsed() < 5000)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_TRUE(inner.isValid());
    tree->setCurrentIndex(inner);
    EXPECT_EQ(browse.Folder(), photos_ + "/inner");
    EXPECT_EQ(browse.windowTitle(), "Browse, " + photos_ + "/inner");
    WaitLoaded(browse.ThumbView());
}

TEST_F(PixwrightBrowse, CommandOpensOneWindowWhoseThumbnailsOpenImages) {
    AddPicture("only.bmp", 33);
    StoreBrowsePath(photos_);
    TFormMain form;
    QStringList messages;
    form.ShowMessage = [&](const QString& text) { messages << text; };
    // Windows closed here are not asked about: their changes are thrown away.
    form.AskYesNoCancel = [](const QString&) { return TAnswer::No; };
    form.resize(900, 700);
    form.show();
    form.Action("BrowseItem")->trigger();
    TFormBrowse* browse = TFormBrowse::Instance();
    ASSERT_NE(browse, nullptr);
    EXPECT_EQ(browse->mdiArea(), form.MdiArea());
    ASSERT_TRUE(WaitLoaded(browse->ThumbView()));
    EXPECT_TRUE(form.StatusPanel(2)->text().startsWith("Time: "));
    form.Action("BrowseItem")->trigger();
    EXPECT_EQ(TFormBrowse::Instance(), browse) << "one browse window at a time";
    EXPECT_EQ(form.MdiArea()->subWindowList().size(), 1);

    // Enter on a thumbnail opens it through the main window's open path.
    TzalThumbView* view = browse->ThumbView();
    view->SetItemIndex(0);
    view->setFocus();
    QTest::keyClick(view, Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_TRUE(messages.isEmpty()) << messages.join("; ").toStdString();
    ASSERT_EQ(form.MdiArea()->subWindowList().size(), 2);
    ASSERT_NE(form.CurrentChild(), nullptr);
    EXPECT_EQ(form.CurrentChild()->windowTitle(), photos_ + "/only.bmp");
    EXPECT_EQ(form.CurrentChild()->Image()->Width(), 33);

    // Closing frees it; the next command makes a new one.
    browse->close();
    QApplication::processEvents();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(TFormBrowse::Instance(), nullptr);
    form.Action("BrowseItem")->trigger();
    ASSERT_NE(TFormBrowse::Instance(), nullptr);
    WaitLoaded(TFormBrowse::Instance()->ThumbView());
}

// A double click on a thumbnail opens the picture in front of the browse
// window, with the keyboard's focus.
TEST_F(PixwrightBrowse, DoubleClickBringsThePictureForward) {
    AddPicture("first.bmp", 40);
    StoreBrowsePath(photos_);
    TFormMain form;
    form.resize(900, 700);
    form.show();
    QApplication::setActiveWindow(&form);
    form.Action("BrowseItem")->trigger();
    TFormBrowse* browse = TFormBrowse::Instance();
    ASSERT_NE(browse, nullptr);
    TzalThumbView* view = browse->ThumbView();
    ASSERT_TRUE(WaitLoaded(view));
    ASSERT_EQ(view->ThumbCount(), 1);
    QTest::mouseClick(view->Thumb(0), Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
    EXPECT_EQ(form.MdiArea()->activeSubWindow(), browse);
    QTest::mouseDClick(view->Thumb(0), Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
    QApplication::processEvents();
    ASSERT_EQ(form.MdiArea()->subWindowList().size(), 2);
    QMdiSubWindow* front = form.MdiArea()->activeSubWindow();
    ASSERT_NE(front, nullptr);
    EXPECT_EQ(front->windowTitle(), photos_ + "/first.bmp");
    EXPECT_EQ(front, form.CurrentChild());
    EXPECT_FALSE(view->hasFocus());
    EXPECT_EQ(form.MdiArea()->subWindowList(QMdiArea::StackingOrder).last(), front);
    browse->close();
    QApplication::processEvents();
}

}  // namespace
