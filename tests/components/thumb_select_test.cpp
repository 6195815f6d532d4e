/*
 * Tests how TzalThumbView responds to the user: keys, type-ahead, the wheel, clicks and
 * double-clicks, and deleting, recycling and renaming the selected file. Browse writes the named
 * pictures into a temporary folder, shows a view sorted by name in ascending order, waits until
 * loading ends and records each text passed to ShowMessage. Its destructor destroys the view
 * before Settle joins retired loaders and frees deferred deletions, an order the tests depend on.
 * Several tests pass a tiny size and resize with ThreeColumnsTwoRows, so the grid is known when
 * keys are pressed.
 */
#include "common/scratch_home.h"
#include "thumb_fixtures.h"

#include "imaging/components/thumb_image.h"
#include "imaging/components/thumb_view.h"

#include <QWheelEvent>
#include <gtest/gtest.h>

#include <filesystem>

using thumbtest::Settle;
using thumbtest::ShownView;
using thumbtest::WaitLoaded;
using thumbtest::WriteImage;
namespace fs = std::filesystem;

namespace {

// A shown view over a folder of the named pictures, sorted by name, with
// the user's messages recorded.
struct Browse {
    testsupport::TempDir dir;
    std::unique_ptr<ShownView> shown;
    std::vector<QString> messages;
    TzalThumbView& view() { return shown->view; }

    Browse(const std::vector<std::string>& names, int width = 400, int height = 400) {
        for (size_t i = 0; i < names.size(); ++i)
            WriteImage(dir.file(names[i]), 20, 10 + int(i), platform::RGB(uint8_t(10 * i), 0, 0));
        shown = std::make_unique<ShownView>(width, height);
        view().SetSortMethod(TSM_FileName);
        view().SetSortDescending(false);
        view().ShowMessage = [this](const QString& text) { messages.push_back(text); };
        view().SetDir(dir.path().string());
        EXPECT_TRUE(WaitLoaded(view()));
        EXPECT_EQ(view().ThumbCount(), int(names.size()));
    }
    ~Browse() {
        // The view must be gone before Settle, so that the loaders and cells it leaves behind are
        // among those Settle clears.
        shown.reset();
        Settle();
    }
    std::string Name(int index) { return fs::path(view().Thumb(index)->FileName()).filename(); }
};

std::vector<std::string> Numbered(int n) {
    std::vector<std::string> names;
    // The numbers start at 10 so that every name has two digits and text order matches numeric
    // order.
    for (int i = 0; i < n; ++i) names.push_back("f" + std::to_string(10 + i) + ".bmp");
    return names;
}

void Wheel(QWidget* target, int delta, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    // The event carries only a vertical angle delta; -120 is one notch towards the user.
    QWheelEvent event(QPointF(5, 5), target->mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, delta), Qt::NoButton,
                      modifiers, Qt::NoScrollPhase, false);
    QApplication::sendEvent(target, &event);
}

// Room for 3 columns and 2 rows of cells.
void ThreeColumnsTwoRows(TzalThumbView& v) {
    v.resize(3 * v.CellWidth() + 20, 2 * v.CellHeight() + 5);
    // The resize is processed before LayoutThumbs, so the layout sees the new client size.
    QCoreApplication::processEvents();
    v.LayoutThumbs();
}

}  // namespace

TEST(ThumbSelect, KeyTableWithTenCellsInThreeColumnsAndTwoRows) {
    Browse b(Numbered(10), 10, 10);
    TzalThumbView& v = b.view();
    ThreeColumnsTwoRows(v);
    ASSERT_EQ(v.Cols(), 3);
    ASSERT_EQ(v.Rows(), 2);
    const struct {
        Qt::Key key;
        int from, to;
    } cases[] = {
        {Qt::Key_PageDown, 0, 6}, {Qt::Key_PageDown, 6, 9}, {Qt::Key_PageUp, 9, 3}, {Qt::Key_PageUp, 3, 0},
        {Qt::Key_Home, 7, 0},     {Qt::Key_End, 2, 9},      {Qt::Key_Left, 0, 0},   {Qt::Key_Left, 5, 4},
        {Qt::Key_Up, 4, 1},       {Qt::Key_Up, 1, 0},       {Qt::Key_Right, 9, 9},  {Qt::Key_Right, -1, 0},
        {Qt::Key_Down, 4, 7},     {Qt::Key_Down, 8, 9},     {Qt::Key_Down, -1, 2},  {Qt::Key_Tab, 4, 4},
    };
    for (const auto& c : cases) {
        v.SetItemIndex(c.from);
        QTest::keyClick(&v, c.key);
        EXPECT_EQ(v.ItemIndex(), c.to) << "key " << c.key << " from " << c.from;
    }
    // The selected cell has the selection colour, the others white.
    v.SetItemIndex(4);
    EXPECT_EQ(v.Thumb(4)->Color(), 0x800000u);
    EXPECT_EQ(v.Thumb(3)->Color(), platform::clWhite);
    // Changing the colour repaints the selected cell at once.
    v.SetSelectColor(0x0000FF);
    EXPECT_EQ(v.Thumb(4)->Color(), 0x0000FFu);
    v.SetItemIndex(5);
    EXPECT_EQ(v.Thumb(4)->Color(), platform::clWhite);
    // The selection is scrolled into view.
    QTest::keyClick(&v, Qt::Key_End);
    // End selects cell 9 and scrolls it fully into the viewport.
    const QRect cell = v.Thumb(9)->geometry();
    EXPECT_TRUE(v.viewport()->rect().contains(cell)) << cell.y() << " " << v.viewport()->height();
}

TEST(ThumbSelect, TypeAheadWrapsOnce) {
    Browse b({"alpha.bmp", "apex.bmp", "Axe.bmp", "beta.bmp", "cut.bmp", "7up.bmp"});
    TzalThumbView& v = b.view();
    // Sorting ignores case and puts digits first: 7up, alpha, apex, Axe, beta, cut.
    ASSERT_EQ(b.Name(0), "7up.bmp");
    const struct {
        Qt::Key key;
        int to;
    } steps[] = {{Qt::Key_A, 1}, {Qt::Key_A, 2}, {Qt::Key_A, 3}, {Qt::Key_A, 1}, {Qt::Key_Z, 1},
                 {Qt::Key_C, 5}, {Qt::Key_B, 4}, {Qt::Key_7, 0}, {Qt::Key_7, 0}};
    for (const auto& s : steps) {
        QTest::keyClick(&v, s.key);
        EXPECT_EQ(v.ItemIndex(), s.to) << char(s.key);
    }
    // From the last cell the search starts at the first.
    v.SetItemIndex(5);
    QTest::keyClick(&v, Qt::Key_C);
    // From cut, the search wraps to the start and comes round to cut itself.
    EXPECT_EQ(v.ItemIndex(), 5);
    QTest::keyClick(&v, Qt::Key_B);
    EXPECT_EQ(v.ItemIndex(), 4);
}

TEST(ThumbSelect, WheelMovesByRowOrByOneWithShift) {
    Browse b(Numbered(10), 10, 10);
    TzalThumbView& v = b.view();
    ThreeColumnsTwoRows(v);
    ASSERT_EQ(v.Cols(), 3);
    v.SetItemIndex(4);
    Wheel(v.viewport(), -120);
    // A plain notch moves one row of 3 cells, from 4 to 7; Shift moves one cell.
    EXPECT_EQ(v.ItemIndex(), 7);
    Wheel(v.viewport(), -120, Qt::ShiftModifier);
    EXPECT_EQ(v.ItemIndex(), 8);
    Wheel(v.viewport(), -120);
    // One row on from 8 would be 11, so the move stops at the last cell, 9.
    EXPECT_EQ(v.ItemIndex(), 9);
    Wheel(v.viewport(), 120, Qt::ShiftModifier);
    EXPECT_EQ(v.ItemIndex(), 8);
    // A cell passes the wheel on to the view.
    Wheel(v.Thumb(0), 120);
    // One notch up over cell 0 still moves the view's selection a row, from 8 to 5.
    EXPECT_EQ(v.ItemIndex(), 5);
}

TEST(ThumbSelect, ClicksEnterAndDoubleClickOpen) {
    Browse b(Numbered(3));
    TzalThumbView& v = b.view();
    std::vector<std::pair<QObject*, std::string>> opened;
    int clicks = 0, doubleClicks = 0;
    v.OnLoadImage = [&](QObject* sender, const std::string& file) { opened.push_back({sender, file}); };
    v.OnClick = [&](TzalThumbView* sender) { clicks += sender == &v; };
    v.OnDblClick = [&](TzalThumbView* sender) { doubleClicks += sender == &v; };

    QTest::keyClick(&v, Qt::Key_Return);  // nothing selected: nothing opens
    EXPECT_TRUE(opened.empty());

    TzalThumbImage* cell = v.Thumb(1);
    QTest::mouseClick(cell, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
    EXPECT_EQ(v.ItemIndex(), 1);
    EXPECT_EQ(clicks, 1);
    EXPECT_TRUE(v.hasFocus());
    QTest::mouseDClick(cell, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].first, cell);
    // The double-click sends the cell as sender together with the full path; Dir() ends with a
    // separator, as the check shows.
    EXPECT_EQ(opened[0].second, v.Dir() + "f11.bmp");
    EXPECT_EQ(doubleClicks, 1);

    QTest::keyClick(&v, Qt::Key_Enter);
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_EQ(opened[1].first, &v);
    // Enter sends the view itself as sender, with the selected file's full name.
    EXPECT_EQ(opened[1].second, v.GetSelectedFileName());
}

TEST(ThumbSelect, OpeningAnotherFolderFromADoubleClickFreesTheCellsLater) {
    Browse b(Numbered(3));
    testsupport::TempDir other;
    WriteImage(other.file("x.bmp"), 8, 8, platform::RGB(1, 2, 3));
    TzalThumbView& v = b.view();
    // The handler replaces the folder while the cell's double-click is still being handled, so the
    // old cells have to outlive the call.
    v.OnLoadImage = [&](QObject*, const std::string&) { v.SetDir(other.path().string()); };
    QTest::mouseClick(v.Thumb(0), Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
    QTest::mouseDClick(v.Thumb(0), Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
    ASSERT_TRUE(WaitLoaded(v));
    EXPECT_EQ(v.ThumbCount(), 1);
}

TEST(ThumbSelect, DeletionRules) {
    Browse b(Numbered(6));
    TzalThumbView& v = b.view();
    EXPECT_FALSE(v.DeleteSelected());  // nothing selected
    ASSERT_EQ(b.messages.size(), 1u);
    // With nothing selected the message quotes an empty name.
    EXPECT_EQ(b.messages[0], "\"\" file does not exist.");

    v.SetItemIndex(3);  // the fourth: the third is selected after
    const std::string fourth = v.GetSelectedFileName();
    EXPECT_TRUE(v.DeleteSelected());
    EXPECT_FALSE(fs::exists(fourth));
    // Deleting the fourth cell selects the cell before it.
    EXPECT_EQ(v.ItemIndex(), 2);
    EXPECT_EQ(v.ThumbCount(), 5);
    EXPECT_EQ(b.Name(3), "f14.bmp");
    // Later cells move up one place and are laid out again: cell 3, now f14, sits at its grid slot
    // plus the half space.
    EXPECT_EQ(v.Thumb(3)->pos(), QPoint((3 % v.Cols()) * v.CellWidth() + v.HalfSpace(),
                                        (3 / v.Cols()) * v.CellHeight() + v.HalfSpace()));

    v.SetItemIndex(0);  // the first: the new first is selected
    EXPECT_TRUE(v.DeleteSelected());
    EXPECT_EQ(v.ItemIndex(), 0);
    EXPECT_EQ(b.Name(0), "f11.bmp");

    // A file gone behind the view's back is told, and the cell stays.
    fs::remove(v.GetSelectedFileName());
    // The deletion fails, the message quotes the full path, and the cell stays in the view.
    EXPECT_FALSE(v.DeleteSelected());
    EXPECT_EQ(b.messages.back(), QString::fromStdString("\"" + b.dir.file("f11.bmp") + "\" file does not exist."));
    EXPECT_EQ(v.ThumbCount(), 4);

    // Neither the list of the scan nor the count change.
    EXPECT_EQ(v.FileList().size(), 6u);
    EXPECT_EQ(v.Count(), 6);
    // Frees the deleted cells, which were left for deferred deletion.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST(ThumbSelect, DeletingTheOnlyCellLeavesNoSelection) {
    Browse b({"only.bmp"});
    b.view().SetItemIndex(0);
    EXPECT_TRUE(b.view().DeleteSelected());
    EXPECT_EQ(b.view().ItemIndex(), -1);
    EXPECT_EQ(b.view().ThumbCount(), 0);
    QTest::keyClick(&b.view(), Qt::Key_Down);
    // With no cells left, Down keeps the selection at -1.
    EXPECT_EQ(b.view().ItemIndex(), -1);
}

TEST(ThumbSelect, RecyclesIntoTheTrash) {
    // The trash lives under the scratch data folder, which does not exist yet.
    testsupport::ScratchHome home;
    Browse b(Numbered(3));
    TzalThumbView& v = b.view();
    int asked = 0;
    bool answer = false;
    v.ConfirmRecycle = [&](const QString& text) {
        ++asked;
        EXPECT_TRUE(text.contains("f11.bmp")) << text.toStdString();
        return answer;
    };
    v.SetItemIndex(1);
    const std::string file = v.GetSelectedFileName();
    // The first argument asks for confirmation, and the answer here is no, so the file and its
    // cell stay.
    EXPECT_FALSE(v.RecycleSelected(true, false));  // the user said no
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(fs::exists(file));
    EXPECT_EQ(v.ThumbCount(), 3);

    EXPECT_TRUE(v.RecycleSelected(false, true));  // no question asked
    EXPECT_EQ(asked, 1);
    EXPECT_FALSE(fs::exists(file));
    // The file is moved into the Trash folder under the scratch data home, and a matching
    // .trashinfo entry is written.
    EXPECT_TRUE(fs::exists(fs::path(home.DataHome()) / "Trash" / "files" / "f11.bmp"));
    EXPECT_TRUE(fs::exists(fs::path(home.DataHome()) / "Trash" / "info" / "f11.bmp.trashinfo"));
    EXPECT_EQ(v.ThumbCount(), 2);
    // After the second cell is recycled the selection moves to the one before it.
    EXPECT_EQ(v.ItemIndex(), 0);
    // Nothing ends up relative to the working directory.
    EXPECT_FALSE(fs::exists("files/f11.bmp"));
}

TEST(ThumbSelect, RenameNeverReplacesAndStoresTheFullName) {
    Browse b(Numbered(2));
    TzalThumbView& v = b.view();
    const auto first = testsupport::ReadFileBytes(b.dir.file("f10.bmp"));
    const auto second = testsupport::ReadFileBytes(b.dir.file("f11.bmp"));
    v.SetItemIndex(0);
    // A relative name that already exists is refused, and the message quotes the name as given.
    EXPECT_FALSE(v.RenameSelected("f11.bmp"));
    ASSERT_EQ(b.messages.size(), 1u);
    EXPECT_EQ(b.messages[0], "\"f11.bmp\" file already exist.");
    // The same name given as a full path is refused too, and neither file's bytes change.
    EXPECT_FALSE(v.RenameSelected(b.dir.file("f11.bmp")));
    EXPECT_EQ(testsupport::ReadFileBytes(b.dir.file("f10.bmp")), first);
    EXPECT_EQ(testsupport::ReadFileBytes(b.dir.file("f11.bmp")), second);
    EXPECT_EQ(v.GetSelectedFileName(), b.dir.file("f10.bmp"));

    // A relative name is taken in the folder shown and stored in full.
    EXPECT_TRUE(v.RenameSelected("renamed.bmp"));
    // The cell now holds the full path of the new name.
    EXPECT_EQ(v.GetSelectedFileName(), b.dir.file("renamed.bmp"));
    EXPECT_EQ(testsupport::ReadFileBytes(b.dir.file("renamed.bmp")), first);
    EXPECT_FALSE(fs::exists(b.dir.file("f10.bmp")));

    fs::remove(b.dir.file("renamed.bmp"));
    EXPECT_FALSE(v.RenameSelected("again.bmp"));
    // Once the file is gone, renaming fails and the message quotes the stored full name.
    EXPECT_TRUE(b.messages.back().endsWith("renamed.bmp\" file does not exist."));
}
