#pragma once
// TCommandContext: what a command handler may use of the frame it runs in.
// The handlers of the commands_<menu>.cpp files see the frame only through
// it: the window at hand and the open windows, a new window for a result,
// the engines the commands share, the print dialogs, the zoom editor, and
// the hooks that tell or ask the user. TFormMain implements it; a test can
// run a handler against a stand-in of its own.
#include "apps/pixwright/command_runner.h"
#include "apps/pixwright/form_child.h"
#include "imaging/model/image_types.h"

#include <QString>
#include <cstdint>
#include <functional>

class QAction;
class QMdiArea;
class QWidget;
class TzalImageColor;
class TzalImageFilter;
class TzalPrinter;
class TzalRealSpin;
struct TFileCommandState;
struct TScanning;

// The answers to a question with Yes, No and Cancel.
enum class TAnswer { Yes, No, Cancel };

class TCommandContext {
public:
    virtual ~TCommandContext() = default;

    // Shows a message to the user (a message box unless replaced, e.g. by tests).
    TShowMessage ShowMessage;
    // Asks the user a question with Yes and No; true for Yes (a warning box
    // unless replaced).
    std::function<bool(const QString& text)> Confirm;
    // Asks a question with Yes, No and Cancel (a question box unless replaced).
    std::function<TAnswer(const QString& text)> AskYesNoCancel;

    // The window the commands' dialogs belong to.
    virtual QWidget* Window() = 0;
    // The area the image windows (and the browse window) live in.
    virtual QMdiArea* MdiArea() const = 0;
    // The image window the user works in (nullptr when another window, or
    // none, is active).
    virtual TFormChild* ActiveImageChild() const = 0;
    // The window the zoom commands act on.
    virtual TFormChild* CurrentChild() const = 0;
    // A new image window, shown and made current: "<name><number>" with an
    // empty image for a zero size or IF_NONE, else "New Image" with a blank
    // image of that size and format.
    virtual TFormChild* CreateChild(const QString& name, int width, TzalImageFormat format, int height) = 0;
    // Opens every page of a file into windows of their own.
    virtual void OpenImageFile(const QString& fileName) = 0;
    // Tells the user how long a command took.
    virtual void ShowElapsedTime(int64_t stopNs, int64_t startNs) = 0;
    // Enables every command by the window at hand.
    virtual void UpdateMenus() = 0;
    // A command's action by its object name (nullptr if none): a command
    // may read another's check mark.
    virtual QAction* Action(const QString& objectName) const = 0;

    // The zoom editor, the zoom last applied, and showing a zoom without
    // running the zoom command.
    virtual TzalRealSpin* ZoomEditor() const = 0;
    virtual void SetZoom(double zoom) = 0;
    virtual void ShowZoom(double zoom) = 0;

    // The print dialog for a print of pages pages into printer; false when
    // cancelled. The printer set-up dialog.
    virtual bool RunPrintDialog(int pages, TzalPrinter& printer) = 0;
    virtual void RunPrinterSetup() = 0;

    // What lives as long as the frame: the file dialogs' state, scanning,
    // and the engines the Image, Colour, Histogram and Filter commands share.
    virtual TFileCommandState& FileState() = 0;
    virtual TScanning& Scanning() = 0;
    virtual TzalImageColor& ColorEngine() = 0;
    virtual TzalImageFilter& FilterEngine() = 0;
};
