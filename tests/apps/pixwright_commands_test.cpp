// The command table and what the main window makes of it: every command is
// one action, its menu item and tool button share it, and the table's rules
// alone decide what can be chosen for the image at hand.
#include "apps/pixwright/command_table.h"
#include "apps/pixwright/commands_edit.h"
#include "apps/pixwright/form_main.h"
#include "common/scratch_home.h"
#include "common/test_support.h"
#include "imaging/components/file_dialog.h"
#include "platform/registry.h"

#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QMdiArea>
#include <QMenuBar>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <gtest/gtest.h>
#include <cstring>
#include <map>
#include <string>

namespace {

bool SameName(const char* a, const char* b) { return std::strcmp(a, b) == 0; }

const TMenu* FindMenu(const char* name) {
    for (const TMenu& menu : Menus())
        if (SameName(menu.name, name)) return &menu;
    return nullptr;
}

// The menu that lists a command (nullptr when only the tool bar has it).
const TMenu* MenuOf(const char* command) {
    for (const TMenu& menu : Menus())
        for (const char* entry : menu.entries)
            if (SameName(entry, command)) return &menu;
    return nullptr;
}

// A menu-bar entry that runs a command instead of opening.
bool RunsCommand(const TMenu& menu) { return menu.runs != nullptr; }

TEST(PixwrightCommandRule, DecidesByTheFormatAtHand) {
    const TCommandRule greyOrPalette = ImageIn({IF_GREY8, IF_PAL8});
    struct Case {
        TzalImageFormat format;
        bool always, never, anyImage, greyOrPalette;
    };
    const Case cases[] = {
        {IF_NONE, true, false, false, false},  {IF_BW, true, false, true, false},
        {IF_GREY4, true, false, true, false},  {IF_GREY8, true, false, true, true},
        {IF_PAL8, true, false, true, true},    {IF_RGB16, true, false, true, false},
        {IF_RGBA32, true, false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.format));
        EXPECT_EQ(kAlways.Allows(c.format), c.always);
        EXPECT_EQ(kNever.Allows(c.format), c.never);
        EXPECT_EQ(kAnyImage.Allows(c.format), c.anyImage);
        EXPECT_EQ(greyOrPalette.Allows(c.format), c.greyOrPalette);
    }
}

// What a later command or menu must get right to appear at all.
TEST(PixwrightCommandTable, EveryNameIsKnownAndListedOnce) {
    std::map<std::string, int> names, listed;
    for (const TCommand& c : Commands()) ++names[c.name];
    for (const TMenu& m : Menus()) ++names[m.name];
    for (const auto& [name, count] : names) EXPECT_EQ(count, 1) << name << " names two rows";

    for (const TMenu& menu : Menus()) {
        if (RunsCommand(menu)) {
            EXPECT_TRUE(menu.entries.empty()) << menu.name;
            EXPECT_NE(FindCommand(menu.runs), nullptr) << menu.name;
            ++listed[menu.runs];
        }
        for (const char* entry : menu.entries) {
            if (SameName(entry, kSeparator)) continue;
            const TMenu* sub = FindMenu(entry);
            EXPECT_TRUE(FindCommand(entry) || (sub && sub->submenu)) << menu.name << " lists unknown " << entry;
            ++listed[entry];
        }
    }
    for (const TToolButton& button : ToolButtons()) {
        if (button.kind != TToolKind::Button) continue;
        const TCommand* command = FindCommand(button.command);
        ASSERT_NE(command, nullptr) << button.name;
        // A command of its own shows the button's name; a shared one the menu item's.
        if (!MenuOf(button.command)) {
            EXPECT_STREQ(button.command, button.name);
            ++listed[button.command];
        }
    }
    for (const TCommand& c : Commands()) EXPECT_EQ(listed[c.name], 1) << c.name << " is not listed once";
    for (const TMenu& m : Menus()) {
        if (!m.submenu) continue;
        EXPECT_EQ(listed[m.name], 1) << m.name << " is not listed once";
    }
}

// A menu of the menu bar by its rule; a submenu also needs an item, or a
// submenu of its own, that can be chosen.
bool MenuChosen(const TMenu& menu, TzalImageFormat format, TClipboardHolds clipboard = {}) {
    if (!menu.rule.Allows(format, clipboard)) return false;
    if (!menu.submenu) return true;
    for (const char* entry : menu.entries) {
        if (const TCommand* c = FindCommand(entry); c && c->handler && c->rule.Allows(format, clipboard))
            return true;
        if (const TMenu* sub = FindMenu(entry); sub && MenuChosen(*sub, format, clipboard)) return true;
    }
    return false;
}

class PixwrightCommands : public testing::Test {
protected:
    PixwrightCommands() {
        form_.ShowMessage = [this](const QString& text) { messages_ << text; };
        // Windows closed here are not asked about: their changes are thrown away.
        form_.AskYesNoCancel = [](const QString&) { return TAnswer::No; };
        form_.resize(900, 700);
        form_.show();
        QApplication::setActiveWindow(&form_);
    }
    QToolButton* Button(const char* name) const { return form_.ToolBar()->findChild<QToolButton*>(name); }

    testsupport::ScratchHome home_;
    TFormMain form_;
    QStringList messages_;
};

TEST_F(PixwrightCommands, TheTableDecidesWhatCanBeChosen) {
    const TClipboardHolds clipboard = commands::ClipboardHolds();
    // IF_NONE: no window at all.
    const TzalImageFormat formats[] = {IF_NONE, IF_BW,    IF_GREY4, IF_PAL4,  IF_GREY8,
                                       IF_PAL8, IF_RGB15, IF_RGB16, IF_RGB24, IF_RGBA32};
    for (TzalImageFormat format : formats) {
        SCOPED_TRACE(int(format));
        TFormChild* child = nullptr;
        if (format != IF_NONE) {
            child = form_.CreateChild(QStringLiteral("Test_"), 8, format, 8);
            ASSERT_EQ(child->Image()->ImageFormat(), format);
        }
        for (const TCommand& c : Commands()) {
            QAction* action = form_.Action(c.name);
            ASSERT_NE(action, nullptr) << c.name;
            EXPECT_EQ(action->isEnabled(), c.handler && c.rule.Allows(format, clipboard)) << c.name;
        }
        for (const TMenu& m : Menus()) {
            if (RunsCommand(m)) {
                // Its action, judged with the commands above, sits on the bar.
                EXPECT_TRUE(form_.menuBar()->actions().contains(form_.Action(m.runs))) << m.name;
                continue;
            }
            QMenu* menu = form_.Menu(m.name);
            ASSERT_NE(menu, nullptr) << m.name;
            EXPECT_EQ(menu->menuAction()->isEnabled(), MenuChosen(m, format, clipboard)) << m.name;
        }
        if (child) {
            child->close();
            QApplication::processEvents();
        }
    }
    // A command without a handler is shown but cannot be chosen, whatever
    // its rule says.
    for (const TCommand& c : Commands())
        if (!c.handler) { EXPECT_FALSE(form_.Action(c.name)->isEnabled()) << c.name; }
    // Nothing to paste from an empty clipboard.
    ASSERT_FALSE(commands::ClipboardHolds().anything);
    EXPECT_FALSE(form_.Menu("PasteMenu")->menuAction()->isEnabled());
}

TEST_F(PixwrightCommands, MenuItemAndToolButtonShareOneAction) {
    for (const TToolButton& row : ToolButtons()) {
        if (row.kind != TToolKind::Button) continue;
        SCOPED_TRACE(row.name);
        QToolButton* button = Button(row.name);
        ASSERT_NE(button, nullptr);
        QAction* action = form_.Action(row.command);
        ASSERT_NE(action, nullptr);
        EXPECT_EQ(button->defaultAction(), action);
        EXPECT_EQ(form_.Action(row.name), action);
        EXPECT_EQ(button->toolTip(), QString::fromUtf8(row.hint));
        if (const TMenu* menu = MenuOf(row.command)) {
            EXPECT_TRUE(form_.Menu(menu->name)->actions().contains(action)) << menu->name;
            const TCommand* command = FindCommand(row.command);
            EXPECT_EQ(action->text(), QString::fromUtf8(command->caption));
            EXPECT_EQ(action->shortcut(), QKeySequence(command->shortcut));
            // Menus show captions only: the picture is the button's.
            EXPECT_TRUE(action->icon().isNull());
        }
    }
    // A button keeps its picture when its action changes.
    TFormChild* child = form_.CreateChild(QStringLiteral("Test_"), 8, IF_GREY8, 8);
    ASSERT_TRUE(Button("tbFitInWindow")->isEnabled());
    child->close();
    QApplication::processEvents();
    ASSERT_FALSE(Button("tbFitInWindow")->isEnabled());
    EXPECT_FALSE(Button("tbFitInWindow")->icon().isNull());
    EXPECT_FALSE(Button("tbOpen")->icon().isNull());

    // Clicking the button runs the menu item's command.
    QSignalSpy triggered(form_.Action("ExitItem"), &QAction::triggered);
    QTest::mouseClick(Button("tbExit"), Qt::LeftButton);
    EXPECT_EQ(triggered.count(), 1);
    EXPECT_FALSE(form_.isVisible());
}

// Runs action on the modal dialog a command opens, once its loop runs.
void WhenModal(std::function<void(QFileDialog*)> action) {
    QTimer::singleShot(0, [action] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        action(dialog);
    });
}

TEST_F(PixwrightCommands, OpenRemembersTheFolderAndOpensTheFile) {
    testsupport::TempDir dir;
    const std::string path = dir.file("small.pgm");
    {
        TzalImage image;
        image.SetImageFormat(IF_GREY8);
        image.SetWidth(12);
        image.SetHeight(10);
        image.FileSave(path);
    }
    const QString fileName = QString::fromStdString(path);

    WhenModal([](QFileDialog* dialog) { dialog->reject(); });
    QTest::mouseClick(Button("tbOpen"), Qt::LeftButton);
    EXPECT_TRUE(form_.MdiArea()->subWindowList().isEmpty());

    WhenModal([&](QFileDialog* dialog) {
        dialog->selectFile(fileName);
        static_cast<QDialog*>(dialog)->accept();  // the file dialog's own accept
    });
    form_.Action("OpenItem")->trigger();
    EXPECT_TRUE(messages_.isEmpty()) << messages_.join("; ").toStdString();
    ASSERT_EQ(form_.MdiArea()->subWindowList().size(), 1);
    EXPECT_EQ(form_.CurrentChild()->windowTitle(), fileName);
    EXPECT_EQ(form_.CurrentChild()->Image()->Width(), 12);

    const QString folder = QString::fromStdString(dir.file(""));
    EXPECT_EQ(form_.FileState().path + "/", folder);
    platform::TRegistryIniFile ini(QString::fromLatin1(kPixwrightKey), platform::HKEY_LOCAL_MACHINE);
    EXPECT_EQ(ini.ReadString(QString(), "Path", QString()) + "/", folder);
    // With no type chosen before, the dialog starts on all image formats, its last type.
    const int allFormats = int(ConvertFilter(form_.OpenFilter()).size());
    EXPECT_EQ(ini.ReadInteger(QString(), "rFilter", 0), allFormats);
    // The next start opens the dialog there.
    TFormMain next;
    EXPECT_EQ(next.FileState().path, form_.FileState().path);
    EXPECT_EQ(next.FileState().openFilterIndex, allFormats);
}

}  // namespace
