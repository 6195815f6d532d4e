#pragma once
// TFormMain: Pixwright's MDI frame. It builds its menus and tool bar from
// the command table, keeps the child windows and the status bar, and keeps
// its bounds in the settings store between runs. What the commands do is in
// the commands_<menu>.cpp files.
#include "apps/pixwright/command_context.h"
#include "apps/pixwright/command_runner.h"
#include "apps/pixwright/commands_acquire.h"
#include "apps/pixwright/command_table.h"
#include "apps/pixwright/commands_file.h"
#include "apps/pixwright/form_child.h"

#include <QMainWindow>
#include <QPointer>
#include <QRect>
#include <QString>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

class QAction;
class QActionGroup;
class QLabel;
class QMdiArea;
class QMenu;
class QToolBar;
class TzalImageColor;
class TzalImageFilter;
class TzalRealSpin;

// The default bounds of the main window (kept under kPixwrightKey).
QRect DefaultMainBounds();
// The message another program sends the main window to have a file opened
// whose name it left in the user's "Shell" value. A number of its own: no
// other message, WM_NULL least of all, triggers the hook.
inline constexpr uint32_t kShellMessage = 0xC0DE;
// Bounds from the settings store; the defaults for anything missing or
// unreadable.
QRect ReadMainBounds();
// Store errors are ignored: losing the bounds must not stop the program.
void WriteMainBounds(const QRect& bounds);

// The frame is the commands' context: they reach it through that alone.
class TFormMain : public QMainWindow, public TCommandContext {
    Q_OBJECT
public:
    explicit TFormMain(QWidget* parent = nullptr);
    ~TFormMain() override;

    // The file opened once the window is first shown ("" for none).
    void SetStartFile(const QString& fileName) { startFile_ = fileName; }

    QWidget* Window() override { return this; }
    QMdiArea* MdiArea() const override { return mdiArea_; }
    QSize ClientSize() const;
    TFormChild* ActiveImageChild() const override;
    TFormChild* CurrentChild() const override { return currentChild_; }
    TFormChild* CreateChild(const QString& name, int width, TzalImageFormat format, int height) override;
    // Opens every page of a file into windows of their own (the file
    // commands do the work; the shell hook and the start file come here).
    void OpenImageFile(const QString& fileName) override;
    void ShowElapsedTime(int64_t stopNs, int64_t startNs) override;
    // Enables every command, menu and button by the window at hand.
    void UpdateMenus() override;
    // The main window's message hook: true when the message was the shell
    // message. It brings the window forward and, for a non-zero lParam,
    // opens the file named by the "Shell" value, which it deletes.
    bool AppWindowHook(uint32_t message, intptr_t lParam);

    QMenu* Menu(const QString& objectName) const;
    // A command's action by its object name, or by the name of the tool
    // button that shares it (nullptr if none).
    QAction* Action(const QString& objectName) const override;
    QToolBar* ToolBar() const { return toolBar_; }
    TzalRealSpin* ZoomEditor() const override { return rsZoom_; }
    QLabel* StatusPanel(int index) const { return panels_[index]; }
    // The zoom last applied to the current window.
    double Zoom() const { return zoom_; }
    void SetZoom(double zoom) override { zoom_ = zoom; }
    // Shows a zoom in the editor without running the zoom command.
    void ShowZoom(double zoom) override;
    bool RunPrintDialog(int pages, TzalPrinter& printer) override;
    void RunPrinterSetup() override;
    QString OpenFilter() const { return fileState_.openFilter; }
    TFileCommandState& FileState() override { return fileState_; }
    // The scanning component and the device launch (commands_acquire.cpp).
    TScanning& Scanning() override { return scanning_; }
    // Lives as long as the window; the Image, Colour and Histogram commands
    // share it.
    TzalImageColor& ColorEngine() override { return *colorEngine_; }
    // Lives as long as the window: the user-defined filter dialog opens
    // with the sizes, scale and kernels the last filter left in it.
    TzalImageFilter& FilterEngine() override { return *filterEngine_; }

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void BuildActions();
    void BuildMenus();
    QMenu* BuildMenu(const TMenu& menu, QWidget* parent);
    void BuildToolBar();
    void BuildZoomEditor();
    void BuildStatusBar();
    void ChildActivated(TFormChild* child);
    void ChildClosing(TFormChild* child);
    void ImageMouseMove(TFormChild* sender, int x, int y);
    void ChildRegionChanged(TFormChild* sender, QRect rect);
    void Run(const std::function<void()>& command);

    QMdiArea* mdiArea_;
    // One per row of the command table, in its order.
    std::vector<QAction*> actions_;
    // With the menu-table row each was made from.
    std::vector<std::pair<const TMenu*, QMenu*>> menus_;
    QToolBar* toolBar_ = nullptr;
    QLabel* panels_[3] = {};
    TzalRealSpin* rsZoom_ = nullptr;
    QActionGroup* toolGroup_ = nullptr;
    bool zoomDetached_ = false;
    TFileCommandState fileState_;
    TScanning scanning_;
    std::unique_ptr<TzalImageColor> colorEngine_;
    std::unique_ptr<TzalImageFilter> filterEngine_;
    double zoom_ = 1.0;
    uint32_t childNumber_ = 1;
    // Guarded: a window may be freed without asking (the frame closing).
    QPointer<TFormChild> currentChild_;
    QString startFile_;
    bool shownOnce_ = false;
};
