#pragma once
// TFormMain: Pixwright's MDI frame. It owns the menus, the tool bar and the
// status bar, opens image files into child windows and keeps its bounds in
// the settings store between runs.
#include "apps/pixwright/command_runner.h"
#include "apps/pixwright/form_child.h"

#include <QMainWindow>
#include <QRect>
#include <QString>
#include <cstdint>

class QAction;
class QLabel;
class QMdiArea;
class QMenu;
class QToolBar;

// The settings key and the default bounds of the main window.
inline constexpr const char* kPixwrightKey = "\\SOFTWARE\\Veltrane\\zalImaging\\";
QRect DefaultMainBounds();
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

    QMenu* Menu(const QString& objectName) const;
    QLabel* StatusPanel(int index) const { return panels_[index]; }
    QString OpenFilter() const { return openFilter_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void BuildMenus();
    void BuildToolBar();
    void BuildStatusBar();
    QMenu* AddMenu(const char* name, const QString& caption, const QStringList& items);
    void FileOpen();
    void ChildActivated(TFormChild* child);
    void ChildClosing(TFormChild* child);
    void ImageMouseMove(TFormChild* sender, int x, int y);
    void Run(const std::function<void()>& command);

    QMdiArea* mdiArea_;
    QToolBar* toolBar_ = nullptr;
    QLabel* panels_[3] = {};
    QString openFilter_;
    QString path_;
    int openFilterIndex_ = 0;
    double zoom_ = 1.0;
    uint32_t childNumber_ = 1;
    TFormChild* currentChild_ = nullptr;
    QString startFile_;
    bool shownOnce_ = false;
};
