// A command handler runs against any frame that offers the command
// context: here a stand-in with an MDI area of its own, which records what
// the command told the user and which windows it opened.
#include "apps/pixwright/command_context.h"
#include "apps/pixwright/commands_acquire.h"
#include "apps/pixwright/commands_color.h"
#include "apps/pixwright/commands_file.h"
#include "apps/pixwright/commands_image.h"
#include "common/image_fixtures.h"
#include "common/scratch_home.h"
#include "imaging/components/controls/real_edit.h"
#include "imaging/model/image.h"
#include "imaging/model/image_info.h"
#include "imaging/processing/image_color.h"
#include "imaging/processing/image_filter.h"

#include <QAction>
#include <QApplication>
#include <QMdiArea>
#include <QStringList>
#include <gtest/gtest.h>

#include <memory>

namespace {

// Commands reach this frame only through these overrides. The lists of messages, opened files and
// timings and the menu-update count are public so the test can read what a command did. The MDI
// area, window counter and engines are owned here and live as long as the frame.
class FakeFrame : public TCommandContext {
public:
    FakeFrame() {
        area_.resize(600, 400);
        area_.show();
        // Making the area the active window lets the subwindow that CreateChild activates be
        // reported by ActiveImageChild.
        QApplication::setActiveWindow(&area_);
        ShowMessage = [this](const QString& text) { messages << text; };
        // Every confirmation is answered no, so a command that asks the user never waits on a
        // dialog.
        Confirm = [](const QString&) { return false; };
    }

    QWidget* Window() override { return &area_; }
    QMdiArea* MdiArea() const override { return const_cast<QMdiArea*>(&area_); }
    // qobject_cast gives nullptr when no subwindow is active or the active one is not a
    // TFormChild.
    TFormChild* ActiveImageChild() const override { return qobject_cast<TFormChild*>(area_.activeSubWindow()); }
    TFormChild* CurrentChild() const override { return current_; }
    // The format and size arguments are ignored. The title is the name plus a running count: the
    // first call gives "Test_1", and the next gives "Grey_2". Each new child becomes both the
    // active subwindow and the current child.
    TFormChild* CreateChild(const QString& name, int, TzalImageFormat, int) override {
        auto* child = new TFormChild();
        child->setWindowTitle(name + QString::number(++number_));
        area_.addSubWindow(child);
        child->show();
        area_.setActiveSubWindow(child);
        current_ = child;
        return child;
    }
    void OpenImageFile(const QString& fileName) override { opened << fileName; }
    // Only the difference is kept: for example, stop 5000 and start 2000 record 3000.
    void ShowElapsedTime(int64_t stopNs, int64_t startNs) override { timings << stopNs - startNs; }
    void UpdateMenus() override { ++menuUpdates; }
    // A command gets no action and no zoom editor from this frame, and printing always reports a
    // cancelled dialog.
    QAction* Action(const QString&) const override { return nullptr; }
    TzalRealSpin* ZoomEditor() const override { return nullptr; }
    void SetZoom(double) override {}
    void ShowZoom(double) override {}
    bool RunPrintDialog(int, TzalPrinter&) override { return false; }
    void RunPrinterSetup() override {}
    TFileCommandState& FileState() override { return fileState_; }
    TScanning& Scanning() override { return scanning_; }
    TzalImageColor& ColorEngine() override { return colorEngine_; }
    TzalImageFilter& FilterEngine() override { return filterEngine_; }

    QStringList messages, opened;
    QList<int64_t> timings;
    int menuUpdates = 0;

private:
    QMdiArea area_;
    TFormChild* current_ = nullptr;
    int number_ = 0;
    TFileCommandState fileState_;
    TScanning scanning_;
    TzalImageColor colorEngine_;
    TzalImageFilter filterEngine_;
};

}  // namespace

TEST(PixwrightCommandContext, CommandsRunAgainstAStandIn) {
    testsupport::ScratchHome home;
    FakeFrame frame;
    // The fake ignores IF_NONE and the sizes, so the image is supplied separately below.
    TFormChild* source = frame.CreateChild(QStringLiteral("Test_"), 0, IF_NONE, 0);
    auto picture = testsupport::MakeImage(8, 6, IF_RGB24);
    testsupport::FillRandom(*picture, 5);
    source->SetImage(std::move(picture));
    QAction sender;

    // The command reports the count in one message and times itself once.
    commands::UsedColorsItemClick(frame, sender);
    ASSERT_EQ(frame.messages.size(), 1);
    EXPECT_EQ(frame.messages[0], QStringLiteral("Used colors: %1").arg(source->Image()->GetUniqueColors()));
    EXPECT_EQ(frame.timings.size(), 1);

    // A result opens through the frame's own window making.
    commands::GreyScaleItemClick(frame, sender);
    // A second subwindow shows the grey result was made through the frame's CreateChild. The
    // counter's second call explains the "Grey_2" title.
    ASSERT_EQ(frame.MdiArea()->subWindowList().size(), 2);
    TFormChild* grey = frame.ActiveImageChild();
    ASSERT_NE(grey, source);
    EXPECT_EQ(grey->windowTitle(), QStringLiteral("Grey_2"));
    EXPECT_EQ(grey->Image()->ImageFormat(), IF_GREY8);
    // The new image's file name matches the window title.
    EXPECT_EQ(grey->Image()->ImageInfo()->FileName(), "Grey_2");
    EXPECT_EQ(frame.timings.size(), 2);
}
