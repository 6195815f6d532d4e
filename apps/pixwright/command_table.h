#pragma once
// Pixwright's commands as data: one row per command (what it is called,
// its caption and shortcut, when it can be chosen, what runs), the menus
// that list them and the tool bar that shows some of them. The main window
// makes one QAction per command row and shares it between the command's
// menu item and its tool button, so a command is enabled in one place.
//
// Adding a command:
//   1. Write its handler in the commands file of its menu
//      (commands_<menu>.cpp, declared in commands_<menu>.h): a short
//      function that gathers its input through the command context
//      (command_context.h, the frame as the commands see it), calls the
//      engine and opens or updates a window. A new menu gets a new pair of
//      files.
//   2. Give it a row in Commands() (command_table.cpp): object name,
//      caption, shortcut, enabling rule, handler, and a tag when one handler
//      serves several items.
//   3. List its name in its menu's entries in Menus(), and in ToolButtons()
//      when it has a tool button.
// A row without a handler is shown but stays disabled: a command still to
// come. Commands that open a dialog put the dialog in a form_<name>.cpp/.h
// pair; every file of this folder is built without a CMake edit.
#include "apps/pixwright/toolbar_icons.h"
#include "imaging/model/image_types.h"

#include <cstdint>
#include <span>

class QAction;
class TCommandContext;

// What the clipboard offers, for the commands that take from it.
struct TClipboardHolds {
    bool image = false;     // a picture a paste can take
    bool anything = false;  // any data at all
};

// When a command, or a whole menu, can be chosen, judged by the image in
// the window at hand and, for the clipboard's commands, by the clipboard.
struct TCommandRule {
    enum TNeeds : uint8_t {
        NeedsNothing,  // always
        NeedsImage,    // an image in one of `formats`
        NeverChosen,   // shown, never enabled
    };
    enum TClipboardNeeds : uint8_t { ClipboardIgnored, ClipboardImage, ClipboardAnything };
    TNeeds needs = NeedsNothing;
    TzalImageFormats formats;
    TClipboardNeeds clipboard = ClipboardIgnored;

    // format: the format of the image at hand, IF_NONE without one.
    constexpr bool Allows(TzalImageFormat format, TClipboardHolds holds = {}) const {
        if (clipboard == ClipboardImage && !holds.image) return false;
        if (clipboard == ClipboardAnything && !holds.anything) return false;
        if (needs == NeedsNothing) return true;
        if (needs == NeverChosen) return false;
        return format != IF_NONE && formats.Contains(format);
    }
};

inline constexpr TCommandRule kAlways{};
inline constexpr TCommandRule kNever{TCommandRule::NeverChosen, {}};
constexpr TCommandRule ImageIn(TzalImageFormats formats) { return {TCommandRule::NeedsImage, formats}; }
// Every format an image can report.
inline constexpr TCommandRule kAnyImage = ImageIn({IF_BW, IF_GREY8, IF_GREY4, IF_PAL4, IF_PAL8, IF_RGB15,
                                                   IF_RGB16, IF_RGB24, IF_RGB32, IF_RGBA32});
// The rule, and the clipboard must offer what the command takes.
constexpr TCommandRule WithClipboard(TCommandRule rule, TCommandRule::TClipboardNeeds needs) {
    rule.clipboard = needs;
    return rule;
}

// The sender is the command's action; its data holds the row's tag.
using TCommandHandler = void (*)(TCommandContext& form, QAction& sender);

// How the tool bar shows a command's action.
enum class TCommandCheck : uint8_t {
    None,
    Tool,    // one of the mouse tools: checkable, exactly one checked
    Toggle,  // a check mark of its own that each choice turns over
};

struct TCommand {
    const char* name;     // the action's object name
    const char* caption;  // menu caption with its accelerator; "" for tool-bar-only commands
    int shortcut;         // a Qt key combination, 0 for none
    TCommandRule rule;
    TCommandHandler handler;  // nullptr: still to come
    int tag = 0;
    TCommandCheck check = TCommandCheck::None;
};

// A menu lists its entries by name: a command, another menu (a submenu),
// or "-" for a separator.
struct TMenu {
    const char* name;  // the menu's object name
    const char* caption;
    // A menu of the menu bar is enabled by its rule alone; a submenu also
    // needs one item that can be chosen.
    TCommandRule rule;
    std::span<const char* const> entries;
    bool submenu = false;  // listed by another menu, not on the menu bar
    // A menu-bar entry without items that runs this command when chosen
    // (its entries stay empty); nullptr for a menu that opens.
    const char* runs = nullptr;
};

enum class TToolKind : uint8_t { Button, Separator, ZoomEditor };

struct TToolButton {
    TToolKind kind;
    const char* name = "";     // the button's object name
    const char* command = "";  // the row whose action it shares
    const char* hint = "";
    TToolBarIcon icon = tiExit;
};

inline constexpr const char* kSeparator = "-";

std::span<const TCommand> Commands();
// The menu bar's menus in their order, and the submenus.
std::span<const TMenu> Menus();
std::span<const TToolButton> ToolButtons();
// The command row of that name (nullptr if none).
const TCommand* FindCommand(const char* name);
