// The image child window and what the main window shows of it: selection in
// image pixels at any zoom and scroll position, pasting a floating image,
// the status panels, the zoom editor and the enabling of menus and buttons.
#include "apps/pixwright/commands_window.h"
#include "apps/pixwright/form_main.h"
#include "apps/pixwright/form_print_preview.h"
#include "common/scratch_home.h"
#include "imaging/components/controls/real_edit.h"
#include "when_modal.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace {

[[maybe_unused]] std::ostream& operator<<(std::ostream& os, const platform::TRect& r) {
    return os << "(" << r.Left << "," << r.Top << "," << r.Right << "," << r.Bottom << ")";
}

// A shown main window with one child holding a blank image.
class ChildTest : public testing::Test {
protected:
    void Open(int width, int height, TzalImageFormat format = IF_GREY8) {
        form_.ShowMessage = [this](const QString& text) { messages_ << text; };
        // Windows closed here are not asked about: their changes are thrown away.
        form_.AskYesNoCancel = [](const QString&) { return TAnswer::No; };
        form_.resize(900, 700);
        form_.show();
        QApplication::setActiveWindow(&form_);
        child_ = form_.CreateChild(QStringLiteral("Test_"), width, format, height);
        form_.MdiArea()->setActiveSubWindow(child_);
        QApplication::processEvents();
    }
    // Shows a part of the picture and scrolls it to (h, v).
    void ScrollTo(QSize visible, QPoint scroll) {
        child_->SetClientSize(visible);
        QApplication::processEvents();
        child_->ScrollArea()->horizontalScrollBar()->setValue(scroll.x());
        child_->ScrollArea()->verticalScrollBar()->setValue(scroll.y());
        ASSERT_EQ(ScrollPosition(), scroll);
    }
    QPoint ScrollPosition() const {
        return {child_->ScrollArea()->horizontalScrollBar()->value(),
                child_->ScrollArea()->verticalScrollBar()->value()};
    }
    // A point of the visible area as the display control sees it.
    QPoint OnControl(QPoint visible) const {
        return child_->ImageCtrl()->mapFrom(child_->ScrollArea()->viewport(), visible);
    }
    // Drags with the left button between two points of the visible area.
    void Drag(QPoint from, QPoint to) {
        QWidget* ctrl = child_->ImageCtrl();
        QTest::mousePress(ctrl, Qt::LeftButton, {}, OnControl(from));
        QTest::mouseMove(ctrl, OnControl((from + to) / 2));
        QTest::mouseMove(ctrl, OnControl(to));
        QTest::mouseRelease(ctrl, Qt::LeftButton, {}, OnControl(to));
    }

    testsupport::ScratchHome home_;
    TFormMain form_;
    TFormChild* child_ = nullptr;
    QStringList messages_;
};

// Camera photos are too large for any whole reduction of the frame's
// first size: they open in the window a new MDI child gets, at full scale
// from the top left corner with scroll bars, each window a step further
// down. A picture a reduction fits still opens fitted.
TEST_F(ChildTest, BigPhotosOpenInAUsableWindow) {
    struct Case {
        int width, height;
        double scale;
        QSize fitted;  // empty: the window a new child gets
    };
    const Case cases[] = {
        {5120, 2880, 1.0, {}},
        {4000, 3000, 1.0, {}},
        {2000, 1125, 0.25, {500, 281}},
    };
    form_.resize(640, 480);  // the frame's size at first start
    form_.show();
    QApplication::processEvents();
    const QSize area = form_.MdiArea()->viewport()->size();
    ASSERT_TRUE(7 * area.width() < 5120 && 7 * area.height() < 3000) << "the frame should be too small for the big photos";
    QPoint previous(-1, -1);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
        TFormChild* child = form_.CreateChild(QStringLiteral("Photo_"), c.width, IF_GREY8, c.height);
        QApplication::processEvents();
        EXPECT_EQ(child->Scale(), c.scale);
        if (!c.fitted.isEmpty()) {
            EXPECT_EQ(child->ClientSize(), c.fitted);
            EXPECT_EQ(child->ScrollArea()->size(), c.fitted);
            continue;
        }
        EXPECT_GE(child->width(), area.width() / 2);
        EXPECT_GE(child->height(), area.height() / 2);
        EXPECT_EQ(child->ScrollArea()->size(), child->ClientSize());
        EXPECT_TRUE(child->ScrollArea()->horizontalScrollBar()->isVisible());
        EXPECT_TRUE(child->ScrollArea()->verticalScrollBar()->isVisible());
        EXPECT_EQ(child->ScrollArea()->horizontalScrollBar()->value(), 0);
        EXPECT_EQ(child->ScrollArea()->verticalScrollBar()->value(), 0);
        EXPECT_GT(child->pos().x(), previous.x());
        EXPECT_GT(child->pos().y(), previous.y());
        previous = child->pos();
    }
}

TEST_F(ChildTest, DraggedSelectionIsInImagePixels) {
    struct Case {
        double scale;
        QSize visible;  // empty: the whole picture
        QPoint scroll;
        QPoint from, to;
        platform::TRect expected;
    };
    const Case cases[] = {
        {1.0, {}, {}, {10, 10}, {50, 30}, {10, 10, 50, 30}},
        {0.5, {}, {}, {10, 10}, {50, 30}, {20, 20, 100, 60}},
        {2.0, {}, {}, {10, 10}, {50, 30}, {5, 5, 25, 15}},
        {2.0, {}, {}, {11, 11}, {51, 31}, {5, 5, 25, 15}},               // halves are cut off
        {1.0, {}, {}, {50, 30}, {10, 10}, {10, 10, 50, 30}},             // dragged up and left
        {1.0, {120, 90}, {100, 40}, {10, 10}, {50, 30}, {110, 50, 150, 70}},
        {2.0, {160, 120}, {200, 100}, {10, 10}, {50, 30}, {105, 55, 125, 65}},
        {0.5, {}, {}, {150, 100}, {400, 400}, {300, 200, 400, 300}},     // held on the picture
    };
    Open(400, 300);
    form_.Action("tbSelectArea")->trigger();
    ASSERT_EQ(child_->Tool(), TFormChild::ToolSelect);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "scale " << c.scale << " scroll " << c.scroll.x() << ","
                                        << c.scroll.y() << " from " << c.from.x() << "," << c.from.y());
        child_->SetScale(c.scale);
        EXPECT_EQ(child_->ImageCtrl()->size(), QSize(int(400 * c.scale), int(300 * c.scale)));
        if (!c.visible.isEmpty()) ScrollTo(c.visible, c.scroll);
        Drag(c.from, c.to);
        EXPECT_FALSE(child_->Selecting());
        EXPECT_FALSE(child_->Region()->isHidden());
        EXPECT_EQ(child_->GetSelectionRect(), c.expected);
    }
    // Without a region the selection is the whole image.
    form_.Action("tbPick")->trigger();
    EXPECT_TRUE(child_->Region()->isHidden());
    EXPECT_EQ(child_->GetSelectionRect(), (platform::TRect{0, 0, 400, 300}));
}

TEST_F(ChildTest, ZoomKeepsTheSelectionOnTheSamePixels) {
    Open(400, 300);
    child_->SetTool(TFormChild::ToolSelect);
    Drag({20, 20}, {100, 60});
    const platform::TRect selected{20, 20, 100, 60};
    ASSERT_EQ(child_->GetSelectionRect(), selected);
    for (double scale : {0.5, 2.0, 0.25, 4.0, 1.0}) {
        SCOPED_TRACE(scale);
        child_->SetScale(scale);
        EXPECT_EQ(child_->Region()->Scale(), scale);
        EXPECT_EQ(child_->Region()->MaxWidth(), int(400 * scale));
        EXPECT_EQ(child_->Region()->MaxHeight(), int(300 * scale));
        EXPECT_EQ(child_->GetSelectionRect(), selected);
        // The window shows the whole picture where the area has room for it.
        const QSize picture(int(400 * scale), int(300 * scale));
        if (scale <= 1) {
            EXPECT_EQ(child_->ClientSize(), picture);
        }
        EXPECT_TRUE(form_.MdiArea()->viewport()->rect().contains(child_->geometry()));
    }
    // A smaller window scrolls over the picture.
    child_->SetScale(2.0);
    child_->SetClientSize({300, 200});
    QApplication::processEvents();
    EXPECT_EQ(child_->ScrollArea()->horizontalScrollBar()->maximum(),
              800 - child_->ScrollArea()->viewport()->width());
    EXPECT_GT(child_->ScrollArea()->verticalScrollBar()->maximum(), 0);
}

TEST_F(ChildTest, FitToWindowFollowsTheFrameAndStopsScrolling) {
    Open(400, 300);
    child_->SetScale(2.0);
    child_->SetClientSize({300, 300});
    QApplication::processEvents();
    form_.Action("tbFitInWindow")->trigger();
    QApplication::processEvents();
    EXPECT_TRUE(child_->ImageCtrl()->ScaleToFit());
    EXPECT_EQ(child_->ScrollArea()->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_EQ(child_->ScrollArea()->horizontalScrollBar()->maximum(), 0);
    EXPECT_DOUBLE_EQ(child_->Scale(), 0.75);  // 300 / 400
    EXPECT_EQ(child_->ClientSize(), QSize(300, 225));
    EXPECT_DOUBLE_EQ(form_.Zoom(), 0.75);
    EXPECT_EQ(form_.ZoomEditor()->Value(), 0.75L);
    // Showing the zoom again on activation is no zoom command: the fit stays.
    form_.UpdateMenus();
    EXPECT_TRUE(child_->ImageCtrl()->ScaleToFit());
    // The region keeps marking the same pixels when the frame grows.
    child_->SetTool(TFormChild::ToolSelect);
    child_->Region()->SetBounds(30, 15, 60, 30);
    const platform::TRect marked = child_->GetSelectionRect();
    EXPECT_EQ(marked, (platform::TRect{40, 20, 120, 60}));
    child_->SetClientSize({600, 450});
    QApplication::processEvents();
    EXPECT_DOUBLE_EQ(child_->Scale(), 1.5);
    EXPECT_EQ(child_->GetSelectionRect(), marked);
}

TEST_F(ChildTest, MaximisedWindowKeepsItsSizeButRefitsItsScale) {
    Open(100, 80);
    child_->showMaximized();
    QApplication::processEvents();
    const QSize before = child_->size();
    const QSize client = form_.ClientSize();
    auto image = std::make_unique<TzalImage>();
    image->SetImageFormat(IF_GREY8);
    image->SetWidth(client.width() * 3);  // needs a third of full size
    image->SetHeight(10);
    child_->SetImage(std::move(image));
    QApplication::processEvents();
    EXPECT_DOUBLE_EQ(child_->Scale(), 1.0 / 3);
    EXPECT_EQ(child_->size(), before);
    EXPECT_EQ(child_->ImageCtrl()->size(), QSize(client.width(), 3));
}

// A maximised window fills the area whatever its picture's size, before
// and after a zoom, so that a zoomed picture uses all the room there is.
TEST_F(ChildTest, MaximisedWindowFillsTheArea) {
    Open(300, 200);
    child_->showMaximized();
    QApplication::processEvents();
    const QSize area = form_.MdiArea()->viewport()->size();
    EXPECT_EQ(child_->size(), area);
    TzalRealSpin* zoom = form_.ZoomEditor();
    zoom->setFocus();
    zoom->selectAll();
    QTest::keyClicks(zoom, QStringLiteral("32"));
    QTest::keyClick(zoom, Qt::Key_Return);
    QApplication::processEvents();
    ASSERT_DOUBLE_EQ(child_->Scale(), 32);
    EXPECT_TRUE(child_->isMaximized());
    EXPECT_EQ(child_->size(), area);
    EXPECT_EQ(child_->ScrollArea()->size(), child_->widget()->size());
    EXPECT_GT(child_->ScrollArea()->viewport()->width(), area.width() / 2);
}

TEST_F(ChildTest, ZoomEditorStepsDownByHalving) {
    Open(200, 100);
    TzalRealSpin* zoom = form_.ZoomEditor();
    ASSERT_TRUE(zoom->isEnabled());
    ASSERT_EQ(child_->Scale(), 1.0);
    struct Step {
        bool up;
        double scale;
    };
    const Step steps[] = {{false, 0.5}, {false, 0.25}, {true, 0.5}, {true, 1.0}, {true, 2.0}};
    for (const Step& s : steps) {
        SCOPED_TRACE(s.scale);
        s.up ? zoom->UpClick() : zoom->DownClick();
        EXPECT_DOUBLE_EQ(child_->Scale(), s.scale);
        EXPECT_DOUBLE_EQ(form_.Zoom(), s.scale);
        EXPECT_EQ(child_->ClientSize(), QSize(int(200 * s.scale), int(100 * s.scale)));
    }
    EXPECT_TRUE(messages_.isEmpty());
}

TEST_F(ChildTest, RightClickOnTheRegionPastesItsFloatingImage) {
    struct Case {
        double scale;
        bool floating;
    };
    for (const Case c : {Case{1.0, true}, Case{2.0, true}, Case{1.0, false}}) {
        SCOPED_TRACE(testing::Message() << "scale " << c.scale << (c.floating ? " floating" : " plain"));
        Open(64, 48);
        TzalImage* image = child_->Image();
        image->FillAll(0);
        child_->SetScale(c.scale);
        if (c.floating) {
            auto paste = std::make_unique<TzalImage>();
            paste->SetImageFormat(IF_GREY8);
            paste->SetWidth(8);
            paste->SetHeight(6);
            paste->FillAll(200);
            child_->PasteAsSelection(std::move(paste));
            EXPECT_EQ(child_->Region()->size(), QSize(int(8 * c.scale), int(6 * c.scale)));
        } else {
            child_->SetTool(TFormChild::ToolSelect);
        }
        TzalRegion* region = child_->Region();
        ASSERT_FALSE(region->isHidden());
        region->SetBounds(int(16 * c.scale), int(12 * c.scale), int(8 * c.scale), int(6 * c.scale));
        QTest::mouseClick(region, Qt::RightButton, {}, QPoint(2, 2));
        EXPECT_TRUE(region->isHidden());
        const uint8_t inside = c.floating ? 200 : 0;
        EXPECT_EQ(child_->Image()->ScanLine(12)[16], inside);
        EXPECT_EQ(child_->Image()->ScanLine(17)[23], inside);
        EXPECT_EQ(child_->Image()->ScanLine(12)[15], 0);
        EXPECT_EQ(child_->Image()->ScanLine(18)[23], 0);
        EXPECT_EQ(child_->Image()->ScanLine(11)[16], 0);
        child_->close();
    }
    // With the select tool, a right button press on the picture drops the
    // floating image: nothing is pasted.
    Open(64, 48);
    child_->Image()->FillAll(0);
    auto paste = std::make_unique<TzalImage>();
    paste->SetImageFormat(IF_GREY8);
    paste->SetWidth(8);
    paste->SetHeight(6);
    paste->FillAll(200);
    child_->PasteAsSelection(std::move(paste));
    child_->SetTool(TFormChild::ToolSelect);
    QTest::mousePress(child_->ImageCtrl(), Qt::RightButton, {}, QPoint(40, 40));
    EXPECT_FALSE(child_->Region()->HasImage());
    QTest::mouseClick(child_->Region(), Qt::RightButton, {}, QPoint(2, 2));
    EXPECT_EQ(child_->Image()->ScanLine(10)[10], 0);
}

TEST_F(ChildTest, StatusPanelsShowThePixelUnderTheMouse) {
    Open(40, 30, IF_RGB24);
    uint8_t* row = child_->Image()->ScanLine(5);
    row[7 * 3 + 0] = 30;  // blue, green, red
    row[7 * 3 + 1] = 20;
    row[7 * 3 + 2] = 10;
    struct Case {
        double scale;
        QPoint mouse;
    };
    for (const Case c : {Case{1.0, {7, 5}}, Case{2.0, {15, 11}}, Case{0.5, {3, 2}}}) {
        SCOPED_TRACE(c.scale);
        child_->SetScale(c.scale);
        form_.StatusPanel(0)->setText("Pixel");
        QTest::mouseMove(child_->ImageCtrl(), c.mouse);
        if (c.scale == 0.5) {  // (3, 2) is image pixel (6, 4), black
            EXPECT_EQ(form_.StatusPanel(0)->text(), QStringLiteral("[X,Y]: 6,4"));
            EXPECT_EQ(form_.StatusPanel(1)->text(), QStringLiteral("Color [R,G,B]: 0,0,0"));
            continue;
        }
        EXPECT_EQ(form_.StatusPanel(0)->text(), QStringLiteral("[X,Y]: 7,5"));
        EXPECT_EQ(form_.StatusPanel(1)->text(), QStringLiteral("Color [R,G,B]: 10,20,30"));
    }
    // Off the picture the panels keep what they showed.
    child_->SetScale(1.0);
    form_.StatusPanel(0)->setText("Pixel");
    QTest::mouseMove(child_->ImageCtrl(), QPoint(45, 5));
    EXPECT_EQ(form_.StatusPanel(0)->text(), QStringLiteral("Pixel"));
}

TEST(PixwrightMainForm, ElapsedTimeInSecondsOrMilliseconds) {
    testsupport::ScratchHome home;
    TFormMain form;
    const struct {
        int64_t ns;
        const char* text;
    } cases[] = {
        {250'000'000, "Time: 250.0000 ms"},
        {2'000'000'000, "Time: 2.0000 s"},
        {1'000'000'000, "Time: 1.0000 s"},
        {999'999'900, "Time: 999.9999 ms"},
        {0, "Time: 0.0000 ms"},
    };
    for (const auto& c : cases) {
        form.ShowElapsedTime(1000 + c.ns, 1000);
        EXPECT_EQ(form.StatusPanel(2)->text(), QString::fromLatin1(c.text));
    }
}

TEST_F(ChildTest, MenusAndButtonsFollowTheImageAtHand) {
    const char* imageButtons[] = {"tbFitInWindow"};
    const auto enabled = [this](const char* menu) { return form_.Menu(menu)->menuAction()->isEnabled(); };
    form_.show();
    EXPECT_FALSE(form_.ZoomEditor()->isEnabled());
    for (const char* b : imageButtons) EXPECT_FALSE(form_.Action(b)->isEnabled()) << b;
    EXPECT_TRUE(form_.Action("tbOpen")->isEnabled());
    EXPECT_TRUE(form_.Action("tbExit")->isEnabled());
    EXPECT_FALSE(form_.Action("tbSave")->isEnabled());  // its command comes later
    EXPECT_FALSE(enabled("ImageMenu"));

    struct Case {
        TzalImageFormat format;
        bool histogram, filter, math, morphing;
    };
    const Case cases[] = {
        {IF_BW, false, false, false, false},   {IF_PAL8, true, false, false, true},
        {IF_GREY8, true, true, true, true},    {IF_RGB24, true, true, true, false},
        {IF_RGB15, false, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        Open(16, 16, c.format);
        ASSERT_EQ(child_->Image()->ImageFormat(), c.format);
        EXPECT_TRUE(form_.ZoomEditor()->isEnabled());
        for (const char* b : imageButtons) EXPECT_TRUE(form_.Action(b)->isEnabled()) << b;
        EXPECT_TRUE(enabled("ImageMenu"));
        EXPECT_TRUE(enabled("ColorMenu"));
        EXPECT_TRUE(enabled("TransformMenu"));
        EXPECT_EQ(enabled("HistogramMenu"), c.histogram);
        EXPECT_EQ(enabled("FilterMenu"), c.filter);
        // Math is an item of the menu bar itself: its command is the menu.
        EXPECT_EQ(form_.Action("MathItem")->isEnabled(), c.math);
        EXPECT_EQ(enabled("MorphingMenu"), c.morphing);
        child_->close();
        QApplication::processEvents();
        EXPECT_EQ(form_.CurrentChild(), nullptr);
        EXPECT_FALSE(enabled("ImageMenu"));
        EXPECT_FALSE(form_.ZoomEditor()->isEnabled());
    }

    // The tool buttons show the tool of the window at hand.
    Open(16, 16);
    TFormChild* first = child_;
    form_.Action("tbSelectArea")->trigger();
    Open(16, 16);
    EXPECT_TRUE(form_.Action("tbPick")->isChecked());
    form_.MdiArea()->setActiveSubWindow(first);
    EXPECT_EQ(form_.CurrentChild(), first);
    EXPECT_TRUE(form_.Action("tbSelectArea")->isChecked());
}

// A picture the user opens gets a window that lies wholly inside the area,
// close button and all, however far down the stairs it starts, at the
// largest whole reduction that fits the room it has there.
TEST_F(ChildTest, NewWindowsFitTheRoomLeftInTheArea) {
    form_.resize(640, 480);  // the frame's size at first start
    form_.show();
    QApplication::processEvents();
    const QRect area = form_.MdiArea()->viewport()->rect();
    for (int open = 0; open < 5; ++open) {
        SCOPED_TRACE(open);
        TFormChild* child = form_.CreateChild(QStringLiteral("Photo_"), 0, IF_NONE, 0);
        auto image = std::make_unique<TzalImage>();
        image->SetImageFormat(IF_GREY8);
        image->SetWidth(2560);
        image->SetHeight(1600);
        child->SetImage(std::move(image));
        QApplication::processEvents();
        EXPECT_TRUE(area.contains(child->geometry())) << "area " << area.width() << "x" << area.height();
        const double reduction = 1 / child->Scale();
        EXPECT_EQ(reduction, std::round(reduction));
        EXPECT_EQ(child->ScrollArea()->size(), QSize(int(std::lround(2560 * child->Scale())),
                                                     int(std::lround(1600 * child->Scale()))));
        // The next larger reduction would not have fitted.
        const QSize frame = child->size() - child->ScrollArea()->size();
        const QSize room = area.size() - QSize(child->x(), child->y()) - frame;
        ASSERT_GT(reduction, 1);
        EXPECT_TRUE(2560 / (reduction - 1) > room.width() || 1600 / (reduction - 1) > room.height());
    }
}

// Commands that change the picture in place and keep its size keep the
// window's size and the zoom the user chose, maximised or not.
TEST_F(ChildTest, InPlaceCommandsKeepTheWindowAndTheZoom) {
    Open(400, 300);
    form_.ZoomEditor()->SetValue(0.5);
    ASSERT_EQ(child_->Scale(), 0.5);
    child_->SetClientSize({150, 120});
    QApplication::processEvents();
    const QSize size = child_->size();
    for (const char* command : {"FlipItem", "MirrorItem", "InvertItem", "tbText"}) {
        SCOPED_TRACE(command);
        form_.Action(QString::fromLatin1(command))->trigger();
        QApplication::processEvents();
        EXPECT_EQ(child_->Scale(), 0.5);
        EXPECT_EQ(child_->size(), size);
        EXPECT_DOUBLE_EQ(double(form_.ZoomEditor()->Value()), 0.5);
    }
    child_->showMaximized();
    QApplication::processEvents();
    form_.ZoomEditor()->SetValue(0.25);
    for (int i = 0; i < 4; ++i) {
        form_.Action(QStringLiteral("FlipItem"))->trigger();
        QApplication::processEvents();
        EXPECT_EQ(child_->Scale(), 0.25);
        EXPECT_TRUE(child_->isMaximized());
    }
    // Around the small picture the window shows its own colour.
    const QImage shown = child_->grab().toImage();
    EXPECT_EQ(shown.pixel(shown.width() - 2, shown.height() - 2), qRgb(192, 192, 192));
    // A picture of a new size is fitted again.
    child_->showNormal();
    form_.Action(QStringLiteral("Rotate90Item"))->trigger();
    QApplication::processEvents();
    EXPECT_EQ(child_->Image()->Width(), 300);
    EXPECT_EQ(child_->ClientSize(), QSize(int(300 * child_->Scale()), int(400 * child_->Scale())));
}

TEST_F(ChildTest, CascadeKeepsEachWindowsSize) {
    form_.resize(900, 700);
    form_.show();
    QApplication::processEvents();
    const QSize pictures[] = {{300, 200}, {200, 260}, {120, 90}};
    std::vector<QPointer<TFormChild>> windows;
    for (QSize picture : pictures) {
        windows.emplace_back(form_.CreateChild(QStringLiteral("Test_"), picture.width(), IF_GREY8, picture.height()));
        QApplication::processEvents();
    }
    windows[0]->SetClientSize({250, 150});  // the user made this one smaller
    windows[1]->showMaximized();
    QApplication::processEvents();
    windows[1]->showNormal();
    QApplication::processEvents();
    std::vector<QSize> sizes;
    for (TFormChild* w : windows) sizes.push_back(w->size());
    windows[1]->showMaximized();
    QApplication::processEvents();

    form_.Action(QStringLiteral("WindowCascadeItem"))->trigger();
    QApplication::processEvents();
    const QRect area = form_.MdiArea()->viewport()->rect();
    const QList<QMdiSubWindow*> stack = form_.MdiArea()->subWindowList(QMdiArea::StackingOrder);
    ASSERT_EQ(stack.size(), 3);
    for (size_t i = 0; i < windows.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_FALSE(windows[i]->isMaximized());
        EXPECT_EQ(windows[i]->size(), sizes[i]);
        EXPECT_TRUE(area.contains(windows[i]->geometry()));
    }
    // Down a staircase, the window in front furthest down.
    EXPECT_EQ(stack[0]->pos(), QPoint(0, 0));
    EXPECT_GT(stack[1]->pos().x(), stack[0]->pos().x());
    EXPECT_GT(stack[1]->pos().y(), stack[0]->pos().y());
    EXPECT_GT(stack[2]->pos().x(), stack[1]->pos().x());
    EXPECT_GT(stack[2]->pos().y(), stack[1]->pos().y());
}

TEST(PixwrightCascade, StepsDownAndKeepsSizesWithinTheArea) {
    const std::vector<QSize> sizes = {{300, 200}, {700, 600}, {100, 50}};
    const std::vector<QRect> places = commands::CascadePlaces(sizes, {620, 380}, 25);
    ASSERT_EQ(places.size(), 3u);
    EXPECT_EQ(places[0], QRect(0, 0, 300, 200));
    EXPECT_EQ(places[1], QRect(25, 25, 595, 355));  // cut to the room below and right of its corner
    EXPECT_EQ(places[2], QRect(50, 50, 100, 50));
    // Past the last step (five fit a third of 380) the stairs start again.
    const std::vector<QRect> many = commands::CascadePlaces(std::vector<QSize>(7, {10, 10}), {620, 380}, 25);
    EXPECT_EQ(many[5].topLeft(), QPoint(125, 125));
    EXPECT_EQ(many[6].topLeft(), QPoint(0, 0));
}

// Ctrl+W is the print preview's key with a picture window open; the window
// itself closes with Ctrl+F4.
TEST_F(ChildTest, CtrlWPreviewsAndCtrlF4ClosesTheImageWindow) {
    Open(64, 48);
    TFormChild* other = child_;
    Open(32, 24);
    QWidget* focus = child_->ScrollArea();
    focus->setFocus();
    QApplication::processEvents();
    int previews = 0;
    testsupport::WhenModal<TFormPrintPreview>([&](TFormPrintPreview* preview) {
        ++previews;
        preview->reject();
    });
    QTest::keyClick(focus, Qt::Key_W, Qt::ControlModifier);
    EXPECT_EQ(previews, 1);
    ASSERT_EQ(form_.MdiArea()->subWindowList().size(), 2);

    // Back from the preview (no window manager gives the frame the focus back).
    QApplication::setActiveWindow(&form_);
    focus->setFocus();
    QPointer<TFormChild> closing = child_;
    QTest::keyClick(focus, Qt::Key_F4, Qt::ControlModifier);
    QApplication::processEvents();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(closing.isNull());
    ASSERT_EQ(form_.MdiArea()->subWindowList().size(), 1);
    EXPECT_EQ(form_.ActiveImageChild(), other);
}

// Typing a zoom applies it on Enter or when the editor is left, so that on
// the way to "0.1" the "0" does not halve the zoom; steps apply at once.
TEST_F(ChildTest, TypedZoomAppliesOnEnterOrLeaving) {
    Open(200, 100);
    TzalRealSpin* zoom = form_.ZoomEditor();
    zoom->setFocus();
    zoom->selectAll();
    QTest::keyClicks(zoom, QStringLiteral("0.1"));
    EXPECT_EQ(zoom->text(), QStringLiteral("0.1"));
    EXPECT_EQ(child_->Scale(), 1.0) << "nothing applies while typing";
    QTest::keyClick(zoom, Qt::Key_Return);
    EXPECT_DOUBLE_EQ(child_->Scale(), 0.1);
    EXPECT_DOUBLE_EQ(form_.Zoom(), 0.1);
    EXPECT_EQ(child_->ClientSize(), QSize(20, 10));

    zoom->selectAll();
    QTest::keyClicks(zoom, QStringLiteral("2.5"));
    EXPECT_DOUBLE_EQ(child_->Scale(), 0.1);
    child_->widget()->setFocus();  // leaving the editor
    EXPECT_DOUBLE_EQ(child_->Scale(), 2.5);

    zoom->setFocus();
    QTest::keyClick(zoom, Qt::Key_Up);
    EXPECT_DOUBLE_EQ(child_->Scale(), 3.5);
    zoom->Button()->DownButton()->click();
    EXPECT_DOUBLE_EQ(child_->Scale(), 2.5);
    EXPECT_TRUE(messages_.isEmpty());
}

// Zooming in never grows a window past the area: its title bar and close
// button stay in reach and the picture scrolls inside it.
TEST_F(ChildTest, ZoomingInKeepsTheWindowInTheArea) {
    Open(300, 200);
    const QRect area = form_.MdiArea()->viewport()->rect();
    TzalRealSpin* zoom = form_.ZoomEditor();
    for (const char* typed : {"2", "8", "0.5", "3"}) {
        SCOPED_TRACE(typed);
        zoom->setFocus();
        zoom->selectAll();
        QTest::keyClicks(zoom, QString::fromLatin1(typed));
        QTest::keyClick(zoom, Qt::Key_Return);
        QApplication::processEvents();
        const double scale = QString::fromLatin1(typed).toDouble();
        ASSERT_DOUBLE_EQ(child_->Scale(), scale);
        EXPECT_TRUE(area.contains(child_->geometry()))
            << child_->geometry().right() << "," << child_->geometry().bottom() << " in " << area.width() << "x"
            << area.height();
        const QSize picture(int(300 * scale), int(200 * scale));
        const bool fits = picture == child_->ClientSize();
        EXPECT_EQ(child_->ScrollArea()->horizontalScrollBar()->maximum() > 0 ||
                      child_->ScrollArea()->verticalScrollBar()->maximum() > 0,
                  !fits);
        if (scale <= 1) {
            EXPECT_TRUE(fits);
        }
    }
    // What scrolls into view is still the picture at the chosen zoom.
    child_->ScrollArea()->horizontalScrollBar()->setValue(child_->ScrollArea()->horizontalScrollBar()->maximum());
    EXPECT_EQ(child_->ScrollArea()->horizontalScrollBar()->maximum() + child_->ScrollArea()->viewport()->width(), 900);
    EXPECT_TRUE(messages_.isEmpty());
}

}  // namespace
