#pragma once
// TFormMain: Pixwright's MDI frame. It owns the menus, the tool bar and the
// status bar, opens image files into child windows and keeps its bounds in
// the settings store between runs.
#include "apps/pixwright/command_runner.h"
#include "apps/pixwright/form_child.h"

#include <QMainWindow>
#include <QPointer>
#include <QRect>
#include <QString>
#include <cstdint>

class QAction;
class QActionGroup;
class QLabel;
class QMdiArea;
class QMenu;
class QToolBar;
class TzalRealSpin;

// The settings key and the default bounds of the main window.
inline constexpr const char* kPixwrightKey = "\\SOFTWARE\\Veltrane\\zalImaging\\";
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

class TFormMain : public QMainWindow {
    Q_OBJECT
public:
    explicit TFormMain(QWidget* parent = nullptr);
    ~TFormMain() override;

    // Shows a message to the user (a message box unless replaced, e.g. by tests).
    TShowMessage ShowMessage;
    // The file opened once the window is first shown ("" for none).
    void SetStartFile(const QString& fileName) { startFile_ = fileName; }

    QMdiArea* MdiArea() const { return mdiArea_; }
    QSize ClientSize() const;
    TFormChild* ActiveImageChild() const;
    TFormChild* CurrentChild() const { return currentChild_; }
    TFormChild* CreateChild(const QString& name, int width, TzalImageFormat format, int height);
    void OpenImageFile(const QString& fileName);
    void ShowElapsedTime(int64_t stopNs, int64_t startNs);
    void UpdateMenus();
    // The main window's message hook: true when the message was the shell
    // message. It brings the window forward and, for a non-zero lParam,
    // opens the file named by the "Shell" value, which it deletes.
    bool AppWindowHook(uint32_t message, intptr_t lParam);

    QMenu* Menu(const QString& objectName) const;
    // A menu item or tool-bar button by its object name (nullptr if none).
    QAction* Action(const QString& objectName) const;
    QToolBar* ToolBar() const { return toolBar_; }
    TzalRealSpin* ZoomEditor() const { return rsZoom_; }
    QLabel* StatusPanel(int index) const { return panels_[index]; }
    // The zoom last applied to the current window.
    double Zoom() const { return zoom_; }
    QString OpenFilter() const { return openFilter_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void BuildMenus();
    void BuildToolBar();
    void BuildStatusBar();
    QMenu* AddMenu(const char* name, const QString& caption, const QStringList& items);
    QAction* AddItem(QMenu* menu, const char* name, const char* caption, QKeySequence shortcut = {});
    QAction* AddButton(const char* name, const char* hint, int icon);
    void FileOpen();
    void ZoomChange();
    void FitInWindowClick();
    void ImageToolClick(uint8_t tool);
    // Shows the zoom without running the zoom command.
    void ShowZoom(double zoom);
    void ChildActivated(TFormChild* child);
    void ChildClosing(TFormChild* child);
    void ImageMouseMove(TFormChild* sender, int x, int y);
    void Run(const std::function<void()>& command);

    QMdiArea* mdiArea_;
    QToolBar* toolBar_ = nullptr;
    QLabel* panels_[3] = {};
    TzalRealSpin* rsZoom_ = nullptr;
    QActionGroup* toolGroup_ = nullptr;
    bool zoomDetached_ = false;
    QString openFilter_;
    QString path_;
    int openFilterIndex_ = 0;
    double zoom_ = 1.0;
    uint32_t childNumber_ = 1;
    // Guarded: a window may be freed without asking (the frame closing).
    QPointer<TFormChild> currentChild_;
    QString startFile_;
    bool shownOnce_ = false;
};
