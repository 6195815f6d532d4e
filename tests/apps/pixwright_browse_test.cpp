// The browse window over real folders: what its status bar and caption say
// while a folder loads, the stored folder, its menu, and the Browse command
// opening pictures through the main window.
#include "apps/pixwright/folder_tree_model.h"
#include "apps/pixwright/folder_watcher.h"
#include "apps/pixwright/form_browse.h"
#include "apps/pixwright/form_main.h"
#include "common/image_fixtures.h"
#include "common/scratch_home.h"
#include "imaging/components/thumb_image.h"
#include "imaging/components/thumb_loader.h"
#include "imaging/components/thumb_view.h"
#include "platform/registry.h"

#include <QAbstractFileIconProvider>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QMdiArea>
#include <QMenu>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTreeView>
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>

namespace {

// The names of a folder's rows in the browse window's tree, in order, one
// text.
std::string BrowseTreeRows(QTreeView* tree, const QString& folder) {
    auto* model = static_cast<TFolderTreeModel*>(tree->model());
    const QModelIndex parent = model->IndexOf(folder);
    QStringList rows;
    for (int row = 0; row < model->rowCount(parent); ++row) rows << model->index(row, 0, parent).data().toString();
    return rows.join(", ").toStdString();
}

// Whether the rows become the expected ones within a while.
testing::AssertionResult BrowseTreeRowsBecome(QTreeView* tree, const QString& folder, const std::string& expected) {
    (void)QTest::qWaitFor([&] { return BrowseTreeRows(tree, folder) == expected; }, 10000);
    const std::string rows = BrowseTreeRows(tree, folder);
    if (rows == expected) return testing::AssertionSuccess();
    return testing::AssertionFailure() << "rows \"" << rows << "\", not \"" << expected << '"';
}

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
    browse.show();
    ASSERT_GT(browse.DriveList()->count(), 0);
    const QString root = browse.DriveList()->currentData().toString();
    EXPECT_TRUE(photos_.startsWith(root)) << root.toStdString();
    QTreeView* tree = browse.FolderList();
    TFolderTreeModel* model = browse.Folders();
    EXPECT_EQ(model->FolderPath(tree->currentIndex()), photos_);
    EXPECT_EQ(model->FolderPath(tree->rootIndex()), root);
    EXPECT_EQ(BrowseTreeRows(tree, photos_), "inner") << "no files in the tree";
    EXPECT_TRUE(tree->isExpanded(tree->currentIndex()));
    // Clicking a folder in the tree shows it.
    const QModelIndex inner = model->IndexOf(photos_ + "/inner");
    ASSERT_TRUE(inner.isValid());
    tree->scrollTo(inner);
    const QRect row = tree->visualRect(inner);
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(row.left() + 4, row.center().y()));
    EXPECT_EQ(browse.Folder().toStdString(), (photos_ + "/inner").toStdString());
    EXPECT_EQ(browse.windowTitle(), "Browse, " + photos_ + "/inner");
    WaitLoaded(browse.ThumbView());
}

// Folders other programs make, rename and remove show in the tree soon
// after, links to folders among them; hidden folders and files do not.
TEST_F(PixwrightBrowse, FolderTreeFollowsFoldersMadeElsewhere) {
    QDir().mkpath(photos_ + "/inner");
    StoreBrowsePath(photos_);
    TFormBrowse browse;
    browse.show();
    QTreeView* tree = browse.FolderList();
    const QString above = QString::fromStdString(dir_.path().string());
    ASSERT_EQ(BrowseTreeRows(tree, photos_), "inner");
    ASSERT_EQ(BrowseTreeRows(tree, above), "empty, photos");

    ASSERT_TRUE(QDir().mkdir(photos_ + "/beta"));
    ASSERT_TRUE(QDir().mkdir(photos_ + "/alpha"));
    ASSERT_TRUE(QDir().mkdir(above + "/beside"));
    EXPECT_TRUE(BrowseTreeRowsBecome(tree, photos_, "alpha, beta, inner"));
    EXPECT_TRUE(BrowseTreeRowsBecome(tree, above, "beside, empty, photos"));

    ASSERT_TRUE(QDir().rename(photos_ + "/beta", photos_ + "/zeta"));
    ASSERT_TRUE(QDir().rmdir(photos_ + "/alpha"));
    ASSERT_TRUE(QFile::link(above + "/empty", photos_ + "/link"));
    EXPECT_TRUE(BrowseTreeRowsBecome(tree, photos_, "inner, link, zeta"));

    ASSERT_TRUE(QFile::remove(photos_ + "/link"));
    ASSERT_TRUE(QDir().mkdir(photos_ + "/.hidden"));
    AddPicture("new.bmp", 20);
    EXPECT_TRUE(BrowseTreeRowsBecome(tree, photos_, "inner, zeta"));

    // Below an open folder that was renamed, new folders show under its new name.
    const auto open = [&](const QString& folder) {
        const QModelIndex index = browse.Folders()->IndexOf(folder);
        tree->expand(index);
        return QTest::qWaitFor([&] { return !browse.Folders()->canFetchMore(index); }, 10000);
    };
    ASSERT_TRUE(open(photos_ + "/zeta"));
    ASSERT_TRUE(QDir().rename(photos_ + "/zeta", photos_ + "/omega"));
    EXPECT_TRUE(BrowseTreeRowsBecome(tree, photos_, "inner, omega"));
    ASSERT_TRUE(open(photos_ + "/omega"));
    ASSERT_TRUE(QDir().mkdir(photos_ + "/omega/deeper"));
    EXPECT_TRUE(BrowseTreeRowsBecome(tree, photos_ + "/omega", "deeper"));

    // The folder shown goes away: the window shows the one the tree moves to.
    browse.SetFolder(photos_ + "/inner");
    WaitLoaded(browse.ThumbView());
    ASSERT_TRUE(QDir().rmdir(photos_ + "/inner"));
    EXPECT_TRUE(BrowseTreeRowsBecome(tree, photos_, "omega"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return browse.Folder() != photos_ + "/inner"; }, 10000));
    EXPECT_TRUE(QFileInfo(browse.Folder()).isDir()) << browse.Folder().toStdString();
    EXPECT_EQ(browse.windowTitle(), "Browse, " + browse.Folder());
    WaitLoaded(browse.ThumbView());
}

// Answers for the folder icon, counting how often it is asked.
class CountingIconProvider : public QAbstractFileIconProvider {
public:
    QIcon icon(IconType type) const override {
        ++asked;
        return QAbstractFileIconProvider::icon(type);
    }
    QIcon icon(const QFileInfo& info) const override {
        ++asked;
        return QAbstractFileIconProvider::icon(info);
    }
    mutable int asked = 0;
};

// Another program making and deleting files fast in the folder shown, and in
// the one above it, neither reads those folders again nor changes a row;
// the folder icon is looked up once for every row and paint.
TEST_F(PixwrightBrowse, FilesComingAndGoingLeaveTheFolderTreeAlone) {
    QDir().mkpath(photos_ + "/inner");
    StoreBrowsePath(photos_);
    TFormBrowse browse;
    CountingIconProvider icons;
    browse.Folders()->SetIconProvider(&icons);
    browse.show();
    QTreeView* tree = browse.FolderList();
    TFolderTreeModel* model = browse.Folders();
    const QString above = QString::fromStdString(dir_.path().string());
    const QModelIndex shown = model->IndexOf(photos_);
    tree->viewport()->grab();

    QSignalSpy inserted(model, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy changed(model, &QAbstractItemModel::dataChanged);
    QSignalSpy layout(model, &QAbstractItemModel::layoutChanged);
    QSignalSpy reset(model, &QAbstractItemModel::modelReset);
    const int readsShown = model->Readings(photos_);
    const int readsAbove = model->Readings(above);
    for (int burst = 0; burst < 10; ++burst) {
        for (const QString& folder : {photos_, above}) {
            for (int i = 0; i < 20; ++i) {
                QFile file(QStringLiteral("%1/churn%2.tmp").arg(folder).arg(i));
                ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            }
            for (int i = 0; i < 20; ++i) QFile::remove(QStringLiteral("%1/churn%2.tmp").arg(folder).arg(i));
        }
        QTest::qWait(20);
    }
    // A folder made after the files: once it shows, the notices of the files
    // before it have been dealt with.
    ASSERT_TRUE(QDir().mkdir(photos_ + "/after"));
    ASSERT_TRUE(BrowseTreeRowsBecome(tree, photos_, "after, inner"));
    EXPECT_EQ(model->Readings(photos_), readsShown + 1) << "read for the new folder only";
    EXPECT_EQ(model->Readings(above), readsAbove);
    // Rows came only where the new folder is (the folder above may be
    // shared with other programs making folders).
    int insertedHere = 0;
    for (const QList<QVariant>& call : inserted) insertedHere += call[0].toModelIndex() == shown;
    EXPECT_EQ(insertedHere, 1);
    for (const QList<QVariant>& call : removed) EXPECT_NE(call[0].toModelIndex(), shown);
    EXPECT_EQ(changed.count() + layout.count() + reset.count(), 0);

    tree->viewport()->grab();
    EXPECT_EQ(icons.asked, 1);
}

// The notices of a burst of files, made and deleted before the program
// looks, come as one call, with the files apart from the folders.
TEST(PixwrightFolderWatcher, ABurstComesAsOneCall) {
    testsupport::TempDir dir;
    const QString folder = QString::fromStdString(dir.file("watched"));
    ASSERT_TRUE(QDir().mkdir(folder));
    TFolderWatcher watcher(TFolderTreeModel::kSettleMs);
    QList<QList<TFolderNotice>> calls;
    watcher.OnChange = [&](const QList<TFolderNotice>& notices) { calls << notices; };
    ASSERT_TRUE(watcher.Watch(folder));
    for (int i = 0; i < 100; ++i) {
        const QString name = QStringLiteral("%1/f%2.tmp").arg(folder).arg(i);
        ASSERT_TRUE(QFile(name).open(QIODevice::WriteOnly));
        ASSERT_TRUE(QFile::remove(name));
    }
    ASSERT_TRUE(QDir().mkdir(folder + "/sub"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !calls.isEmpty(); }, 10000));
    QTest::qWait(3 * TFolderTreeModel::kSettleMs);
    ASSERT_EQ(calls.size(), 1);
    ASSERT_EQ(calls[0].size(), 1);
    const TFolderNotice& notice = calls[0][0];
    EXPECT_EQ(notice.folder, folder);
    EXPECT_FALSE(notice.all);
    EXPECT_EQ(notice.folders, QSet<QString>{"sub"});
    EXPECT_EQ(notice.others.size(), 100);

    // The folder itself goes: everything in it may have changed, and it is
    // no longer watched.
    calls.clear();
    ASSERT_TRUE(QDir(folder).removeRecursively());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !calls.isEmpty(); }, 10000));
    EXPECT_TRUE(calls[0][0].all);
    EXPECT_TRUE(QTest::qWaitFor([&] { return watcher.Watched().isEmpty(); }, 10000));
}

// Opened on a folder deep down, the tree is scrolled to it but not
// sideways: every name shows from its start.
TEST_F(PixwrightBrowse, FolderTreeStartsScrolledToTheLeft) {
    QString deep = photos_;
    for (int level = 0; level < 12; ++level) deep += QStringLiteral("/a folder with a long name %1").arg(level);
    ASSERT_TRUE(QDir().mkpath(deep));
    StoreBrowsePath(deep);
    TFormBrowse browse;
    browse.show();
    QTreeView* tree = browse.FolderList();
    ASSERT_EQ(browse.Folders()->FolderPath(tree->currentIndex()), deep);
    QCoreApplication::processEvents();
    ASSERT_GT(tree->horizontalScrollBar()->maximum(), 0) << "the tree is wide enough to scroll sideways";
    EXPECT_EQ(tree->horizontalScrollBar()->value(), 0);
    WaitLoaded(browse.ThumbView());
}

// A folder without subfolders shows no arrow, and gains one with its
// first subfolder, made by another program.
TEST_F(PixwrightBrowse, OnlyFoldersWithSubfoldersHaveArrows) {
    QDir().mkpath(photos_ + "/inner");
    StoreBrowsePath(photos_);
    TFormBrowse browse;
    browse.show();
    TFolderTreeModel* model = browse.Folders();
    EXPECT_TRUE(model->hasChildren(model->IndexOf(photos_)));
    EXPECT_FALSE(model->hasChildren(model->IndexOf(photos_ + "/inner")));
    EXPECT_FALSE(model->hasChildren(model->IndexOf(empty_)));
    ASSERT_TRUE(QDir().mkdir(empty_ + "/new"));
    EXPECT_TRUE(BrowseTreeRowsBecome(browse.FolderList(), empty_, "new"));
    EXPECT_TRUE(model->hasChildren(model->IndexOf(empty_)));
    WaitLoaded(browse.ThumbView());
}

// Collapsing a branch stops following the folders below it; they are
// followed again when it opens.
TEST_F(PixwrightBrowse, CollapsingABranchDropsItsWatches) {
    QDir().mkpath(photos_ + "/inner/deeper/deepest");
    QDir().mkpath(photos_ + "/other");
    StoreBrowsePath(photos_);
    TFormBrowse browse;
    browse.show();
    QTreeView* tree = browse.FolderList();
    TFolderTreeModel* model = browse.Folders();
    const QModelIndex shown = model->IndexOf(photos_);
    for (const char* below : {"/inner", "/inner/deeper"}) tree->expand(model->IndexOf(photos_ + below));
    tree->viewport()->grab();
    const auto watched = [&](const char* below) { return model->Watched().contains(photos_ + below); };
    ASSERT_TRUE(watched("/inner") && watched("/inner/deeper"));

    tree->collapse(shown);
    EXPECT_TRUE(watched(""));
    for (const char* below : {"/inner", "/inner/deeper", "/inner/deeper/deepest", "/other"})
        EXPECT_FALSE(watched(below)) << below;

    tree->expand(shown);
    tree->viewport()->grab();
    EXPECT_TRUE(watched("/inner/deeper/deepest"));
    ASSERT_TRUE(QDir().mkdir(photos_ + "/inner/deeper/deepest/new"));
    EXPECT_TRUE(BrowseTreeRowsBecome(tree, photos_ + "/inner/deeper/deepest", "new"));
    WaitLoaded(browse.ThumbView());
}

// When the system refuses watches (its limit reached), the watcher says so
// the first time only; a folder gone in the meantime, or one the user may
// not read, is no refusal.
TEST(PixwrightFolderWatcher, ARefusalIsToldOnce) {
    testsupport::TempDir dir;
    TFolderWatcher watcher(TFolderTreeModel::kSettleMs);
    int refusal = 0;
    watcher.AddWatch = [&refusal](int, const char*, uint32_t) {
        errno = refusal;
        return -1;
    };
    QStringList told;
    watcher.OnRefused = [&](const QString& folder, int error) {
        told << folder;
        EXPECT_EQ(error, ENOSPC);
    };
    for (const int notARefusal : {ENOENT, ENOTDIR, EACCES}) {
        refusal = notARefusal;
        EXPECT_FALSE(watcher.Watch(QString::fromStdString(dir.file("gone"))));
    }
    EXPECT_TRUE(told.isEmpty());
    refusal = ENOSPC;
    for (const char* name : {"first", "second", "third"})
        EXPECT_FALSE(watcher.Watch(QString::fromStdString(dir.file(name))));
    EXPECT_EQ(told, QStringList{QString::fromStdString(dir.file("first"))});
    EXPECT_TRUE(watcher.Watched().isEmpty());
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
