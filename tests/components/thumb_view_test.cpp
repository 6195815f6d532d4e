/*
 * Runs a shown TzalThumbView against temporary folders. It covers load order and progress reports,
 * empty or missing folders, files removed or folders switched mid-load, destruction while loading,
 * the Escape and F5 keys, and the geometry setters and scroll modes. Tests that load close the
 * view's scope and then call Settle, which the destroy test shows is when retired loaders are
 * freed.
 */
#include "thumb_fixtures.h"

#include "imaging/components/thumb_image.h"
#include "imaging/components/thumb_view.h"

#include <QPointer>
#include <QScrollBar>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>

using thumbtest::Settle;
using thumbtest::ShownView;
using thumbtest::WaitLoaded;
using thumbtest::WriteImage;
namespace fs = std::filesystem;

namespace {

// Bare file names in cell order, so order can be compared without the temporary folder prefix.
std::vector<std::string> CellNames(const TzalThumbView& view) {
    std::vector<std::string> names;
    for (int i = 0; i < view.ThumbCount(); ++i) names.push_back(fs::path(view.Thumb(i)->FileName()).filename());
    return names;
}

// n small pictures named by letter, "a.bmp", "b.bmp", ...
void Pictures(const testsupport::TempDir& dir, int n) {
    // Each picture gets its own width (16 + i) and red level (20 * i), and names sort in creation
    // order.
    for (int i = 0; i < n; ++i)
        WriteImage(dir.file(std::string(1, char('a' + i)) + ".bmp"), 16 + i, 12, platform::RGB(20 * i, 0, 0));
}

}  // namespace

TEST(ThumbView, LoadsAFolderInListOrder) {
    testsupport::TempDir dir;
    Pictures(dir, 5);
    WriteImage(dir.file("wide.BMP"), 200, 100, platform::RGB(255, 0, 0));
    std::ofstream(dir.file("broken.bmp")) << "no picture";
    std::ofstream(dir.file("readme.txt")) << "text";
    {
        ShownView s(400, 300);
        s.view.SetSortMethod(TSM_FileName);
        s.view.SetSortDescending(false);
        std::vector<std::pair<int, int>> progress;
        s.view.OnProgress = [&](QObject* sender, int position, int total, bool&) {
            EXPECT_EQ(sender, &s.view);
            progress.push_back({position, total});
        };
        s.view.SetDir(dir.path().string());
        EXPECT_EQ(s.view.Dir(), dir.path().string() + "/");
        // Seven entries: the five letters, wide.BMP (upper-case extension) and broken.bmp. The
        // text file is not listed.
        EXPECT_EQ(s.view.FileList().size(), 7u);
        ASSERT_TRUE(WaitLoaded(s.view));
        EXPECT_EQ(s.view.Count(), 6);
        EXPECT_EQ(CellNames(s.view), (std::vector<std::string>{"a.bmp", "b.bmp", "c.bmp", "d.bmp", "e.bmp", "wide.BMP"}));
        // The broken file (third in the list) counts down the total.
        ASSERT_EQ(progress.size(), 6u);
        EXPECT_EQ(progress.front(), std::make_pair(1, 7));
        EXPECT_EQ(progress[1], std::make_pair(2, 7));
        // Positions count files from 1 against a total of 7. When broken.bmp, the third, fails,
        // the total drops to 6 and the position goes on at 4, ending at (7, 6).
        EXPECT_EQ(progress[2], std::make_pair(4, 6));
        EXPECT_EQ(progress.back(), std::make_pair(7, 6));

        // 200 x 100 into the 50 x 50 box: 50 x 25, centred above the caption.
        TzalThumbImage* wide = s.view.Thumb(5);
        // 200 x 100 scaled by 50 / 200 = 0.25 keeps the aspect.
        EXPECT_EQ(wide->Image()->Width(), 50);
        EXPECT_EQ(wide->Image()->Height(), 25);
        // 64 is the 50 box plus a border of 14, seven each side, as the white column at x 6 and
        // the picture at x 7 show.
        EXPECT_EQ(wide->size(), QSize(64, 64 + s.view.CaptionHeight()));
        const QImage shot = wide->grab().toImage().convertToFormat(QImage::Format_RGB32);
        const int top = (64 - 25) / 2 + 1;  // Round((64 - 25) / 2), ties to even
        // x 7 + 25 is the picture's middle column. The rows just above top and at top + 25 lie
        // outside its 25-pixel height.
        EXPECT_EQ(shot.pixel(7 + 25, top + 12), qRgb(255, 0, 0));
        EXPECT_EQ(shot.pixel(6, top + 12), qRgb(255, 255, 255));
        EXPECT_EQ(shot.pixel(7 + 25, top - 1), qRgb(255, 255, 255));
        EXPECT_EQ(shot.pixel(7 + 25, top + 25), qRgb(255, 255, 255));

        // Writing the same text changes nothing; without the separator it rescans.
        s.view.SetCancel(true);
        s.view.SetDir(s.view.Dir());
        EXPECT_FALSE(s.view.Cancel());
        EXPECT_EQ(s.view.ThumbCount(), 6);
        EXPECT_FALSE(s.view.Loading());
        // Without the trailing separator the text differs from the stored Dir, so loading
        // restarts, the selection resets to -1 and all six cells are rebuilt.
        s.view.SetDir(dir.path().string());
        EXPECT_TRUE(s.view.Loading());
        EXPECT_EQ(s.view.ItemIndex(), -1);
        ASSERT_TRUE(WaitLoaded(s.view));
        EXPECT_EQ(s.view.ThumbCount(), 6);
    }
    Settle();
}

TEST(ThumbView, EmptyOrMissingFolderStartsNothing) {
    testsupport::TempDir dir;
    std::ofstream(dir.file("notes.txt")) << "x";
    ASSERT_EQ(mkfifo(dir.file("pipe.jpg").c_str(), 0600), 0);
    // The folder holds only a text file and a FIFO named like a picture. Opening a FIFO for
    // reading blocks with no writer, so the view must not read it. A missing path and an empty
    // string are also tried.
    for (const std::string& folder : {dir.path().string(), dir.file("missing"), std::string()}) {
        ShownView s(300, 300);
        int progress = 0;
        s.view.OnProgress = [&](QObject*, int, int, bool&) { ++progress; };
        s.view.SetDir(folder);
        EXPECT_FALSE(s.view.Loading()) << folder;
        EXPECT_EQ(s.view.Count(), 0);
        // The short wait lets any queued loading step arrive before progress is checked.
        QTest::qWait(20);
        EXPECT_EQ(progress, 0);
        EXPECT_EQ(s.view.ThumbCount(), 0);
        // Keys and the wheel on an empty view do nothing.
        for (Qt::Key key : {Qt::Key_Down, Qt::Key_End, Qt::Key_PageDown, Qt::Key_Return, Qt::Key_A})
            QTest::keyClick(&s.view, key);
        EXPECT_EQ(s.view.ItemIndex(), -1);
    }
    Settle();
}

TEST(ThumbView, FileRemovedBeforeItsTurnDoesNotStall) {
    testsupport::TempDir dir;
    Pictures(dir, 6);
    {
        ShownView s(300, 300);
        s.view.SetSortMethod(TSM_FileName);
        s.view.SetSortDescending(false);
        bool removed = false;
        s.view.OnProgress = [&](QObject*, int, int, bool&) {
            // The first progress report deletes d and e. They are still in the file list, so their
            // turn must be skipped without stopping the chain.
            if (!removed) removed = fs::remove(dir.file("d.bmp")) && fs::remove(dir.file("e.bmp"));
        };
        s.view.SetDir(dir.path().string());
        ASSERT_TRUE(WaitLoaded(s.view, 20000));
        EXPECT_TRUE(removed);
        EXPECT_EQ(CellNames(s.view), (std::vector<std::string>{"a.bmp", "b.bmp", "c.bmp", "f.bmp"}));
        EXPECT_EQ(s.view.Count(), 4);
    }
    Settle();
}

TEST(ThumbView, FolderChangeInTheMiddleOfLoading) {
    testsupport::TempDir first, second;
    // Thirty 300 x 200 pictures keep the load running long enough to switch folders after two
    // cells.
    for (int i = 0; i < 30; ++i) WriteImage(first.file("p" + std::to_string(100 + i) + ".bmp"), 300, 200, platform::RGB(0, 0, i));
    Pictures(second, 3);
    {
        ShownView s(400, 400);
        s.view.SetDir(first.path().string());
        ASSERT_TRUE(QTest::qWaitFor([&] { return s.view.ThumbCount() >= 2; }, 30000));
        ASSERT_TRUE(s.view.Loading());
        s.view.SetDir(second.path().string());
        ASSERT_TRUE(WaitLoaded(s.view));
        // Give a stale next-file message or hand-over every chance to arrive.
        QTest::qWait(100);
        TzalThumbImage* any = nullptr;
        EXPECT_EQ(s.view.ThumbCount(), 3);
        for (int i = 0; i < s.view.ThumbCount(); ++i) {
            any = s.view.Thumb(i);
            // rfind with position 0 is a starts-with test: no cell of the first folder survives
            // the switch.
            EXPECT_EQ(any->FileName().rfind(second.path().string(), 0), 0u) << any->FileName();
        }
        // LoadIndex and Count both match the second folder's three files, so the first folder's
        // progress is not carried over.
        EXPECT_EQ(s.view.LoadIndex(), 3);
        EXPECT_EQ(s.view.Count(), 3);
    }
    Settle();
}

// The view does not wait for its loader: one still reading stays among the
// retired loaders, one that has just ended is freed at once. Either way it
// is freed, and so its thread joined, once the retired loaders are settled.
TEST(ThumbView, DestroyedWhileLoadingJoinsItsLoader) {
    testsupport::TempDir dir;
    for (int i = 0; i < 40; ++i) WriteImage(dir.file(std::to_string(i) + ".bmp"), 500, 400, platform::RGB(i, i, i));
    // QPointer nulls itself when the loader object is deleted, so it can still be read after the
    // view is gone.
    QPointer<thumbs::TLoadImageFile> loader;
    {
        ShownView s(300, 300);
        s.view.SetDir(dir.path().string());
        loader = s.view.Loader();
        // The next file is asked for on a later turn of the event loop, so
        // the first cell comes long before the fortieth.
        ASSERT_TRUE(QTest::qWaitFor([&] { return s.view.ThumbCount() >= 1; }, 30000));
        ASSERT_TRUE(s.view.Loading());
        ASSERT_EQ(s.view.Loader(), loader.data());
    }
    Settle();
    EXPECT_TRUE(loader.isNull());
    EXPECT_EQ(thumbs::TLoadImageFile::RetiredCount(), 0);
}

TEST(ThumbView, EscapeStopsAfterTheFileInHandAndF5StartsOver) {
    testsupport::TempDir dir;
    Pictures(dir, 8);
    {
        ShownView s(300, 300);
        // With ShowAtOnce off, cells stay hidden until the load chain ends.
        s.view.SetShowAtOnce(false);
        s.view.OnProgress = [&](QObject*, int position, int, bool&) {
            // Escape is sent from inside the report for position 2. The file in hand is finished
            // and no further file is read, leaving two cells.
            if (position == 2) QTest::keyClick(&s.view, Qt::Key_Escape);
        };
        s.view.SetDir(dir.path().string());
        ASSERT_TRUE(WaitLoaded(s.view));
        EXPECT_TRUE(s.view.Cancel());
        EXPECT_EQ(s.view.ThumbCount(), 2);
        EXPECT_TRUE(s.view.Thumb(0)->isHidden());  // only the end of the chain shows them

        s.view.OnProgress = nullptr;
        // F5 rereads the folder from the start, now with no handler, and ends with all eight cells
        // shown.
        QTest::keyClick(&s.view, Qt::Key_F5);
        ASSERT_TRUE(WaitLoaded(s.view));
        EXPECT_EQ(s.view.ThumbCount(), 8);
        EXPECT_FALSE(s.view.Thumb(0)->isHidden());

        // With both allowances off, Escape leaves Cancel false and F5 starts no load.
        s.view.SetAllowCancel(false);
        s.view.SetAllowUpdate(false);
        QTest::keyClick(&s.view, Qt::Key_Escape);
        EXPECT_FALSE(s.view.Cancel());
        QTest::keyClick(&s.view, Qt::Key_F5);
        EXPECT_FALSE(s.view.Loading());
    }
    Settle();
}

TEST(ThumbView, GeometryWritersAndGridModes) {
    ShownView s(300, 300);
    TzalThumbView& v = s.view;
    const int caption = v.CaptionHeight();
    EXPECT_GT(caption, 7);
    // Default cell: thumb 50, border 14 and space 10.
    EXPECT_EQ(v.CellWidth(), 50 + 14 + 10);
    EXPECT_EQ(v.CellHeight(), 50 + 14 + caption + 10);
    v.SetThumbSpace(4);
    // A space of 4 is not taken, and the cells sit at half the space, 5.
    EXPECT_EQ(v.ThumbSpace(), 10);
    EXPECT_EQ(v.HalfSpace(), 5);
    v.SetThumbHeight(5);
    EXPECT_EQ(v.ThumbHeight(), 10);
    // The vertical step follows the cell height after the height change.
    EXPECT_EQ(v.verticalScrollBar()->singleStep(), v.CellHeight());
    v.SetThumbBorder(0);
    EXPECT_EQ(v.ThumbBorder(), 14);
    v.SetThumbWidth(5);
    EXPECT_EQ(v.ThumbWidth(), 5);
    EXPECT_EQ(v.horizontalScrollBar()->singleStep(), v.CellWidth());
    // A cell narrower than a pixel is refused.
    v.SetThumbWidth(-19);
    EXPECT_EQ(v.ThumbWidth(), 5);
    v.SetThumbWidth(-18);
    EXPECT_EQ(v.CellWidth(), 1);
}

TEST(ThumbView, GridModesPlaceTheCells) {
    testsupport::TempDir dir;
    Pictures(dir, 5);
    {
        ShownView s(300, 10);
        TzalThumbView& v = s.view;
        // The height fits exactly four cell rows plus 5 pixels.
        v.resize(300, 4 * v.CellHeight() + 5);
        v.SetDir(dir.path().string());
        ASSERT_TRUE(WaitLoaded(v));
        EXPECT_EQ(v.Rows(), 4);
        const struct {
            TThumbScrollMode mode;
            int cols;
        } cases[] = {{SMT_HORIZ, 1}, {SMT_VERT, 300 / v.CellWidth()}, {SMT_BOTH, 2}};
        for (const auto& c : cases) {
            v.SetScrollMode(c.mode);
            EXPECT_EQ(v.Cols(), c.cols) << int(c.mode);
            const QPoint p4 = v.Thumb(4)->pos();
            // Cell i sits at column i % cols and row i / cols, offset by the half space and the
            // scroll. With 4 columns, cell 4 starts row 1 at x = 5.
            EXPECT_EQ(p4, QPoint((4 % c.cols) * v.CellWidth() + v.HalfSpace() - v.horizontalScrollBar()->value(),
                                 (4 / c.cols) * v.CellHeight() + v.HalfSpace() - v.verticalScrollBar()->value()))
                << int(c.mode);
        }
    }
    Settle();
}
