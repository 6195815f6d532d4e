#include "apps/pixwright/form_main.h"

#include "apps/pixwright/toolbar_icons.h"
#include "imaging/components/real_edit.h"
#include "imaging/components/file_dialog.h"
#include "imaging/formats/image_file_mgr.h"
#include "imaging/model/image_types.h"
#include "platform/date_time.h"
#include "platform/dib_section.h"
#include "platform/registry.h"

#include <QAction>
#include <QActionGroup>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLabel>
#include <QMdiArea>
#include <QMenuBar>
#include <QMessageBox>
#include <QStatusBar>
#include <QToolBar>
#include <algorithm>
#include <exception>

namespace {

QString Caption(const char* text) { return QString::fromUtf8(text); }

// scan.tif, page index 1 -> scan_2.tif: the page's own name for its window.
QString PageName(const QString& fileName, int32_t pageIndex) {
    const QString suffix = QFileInfo(fileName).suffix();
    const QString ext = suffix.isEmpty() ? QString() : QStringLiteral(".") + suffix;
    return fileName.left(fileName.size() - ext.size()) + QStringLiteral("_") +
           QString::number(int64_t(pageIndex) + 1) + ext;
}

int64_t NowNs() {
    static QElapsedTimer timer = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return timer.nsecsElapsed();
}

}  // namespace

QRect DefaultMainBounds() { return QRect(10, 10, 640, 480); }

QRect ReadMainBounds() {
    const QRect def = DefaultMainBounds();
    try {
        platform::TRegistryIniFile ini(QString::fromLatin1(kPixwrightKey), platform::HKEY_LOCAL_MACHINE);
        const QString s = QStringLiteral("window");
        return QRect(ini.ReadInteger(s, QStringLiteral("left"), def.left()),
                     ini.ReadInteger(s, QStringLiteral("top"), def.top()),
                     ini.ReadInteger(s, QStringLiteral("width"), def.width()),
                     ini.ReadInteger(s, QStringLiteral("height"), def.height()));
    } catch (const std::exception&) {
        return def;
    }
}

void WriteMainBounds(const QRect& bounds) {
    try {
        platform::TRegistryIniFile ini(QString::fromLatin1(kPixwrightKey), platform::HKEY_LOCAL_MACHINE);
        const QString s = QStringLiteral("window");
        ini.WriteInteger(s, QStringLiteral("left"), bounds.left());
        ini.WriteInteger(s, QStringLiteral("top"), bounds.top());
        ini.WriteInteger(s, QStringLiteral("width"), bounds.width());
        ini.WriteInteger(s, QStringLiteral("height"), bounds.height());
    } catch (const std::exception&) {
    }
}

TFormMain::TFormMain(QWidget* parent) : QMainWindow(parent) {
    setWindowTitle(QStringLiteral("Veltrane, Pictorion for Delphi"));
    setWindowIcon(ToolBarIcon(tiPicture));
    ShowMessage = [this](const QString& text) { QMessageBox::warning(this, windowTitle(), text); };
    mdiArea_ = new QMdiArea(this);
    mdiArea_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    mdiArea_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setCentralWidget(mdiArea_);

    const QRect bounds = ReadMainBounds();
    move(bounds.topLeft());
    resize(bounds.size());
    try {
        platform::TRegistryIniFile ini(QString::fromLatin1(kPixwrightKey), platform::HKEY_LOCAL_MACHINE);
        path_ = ini.ReadString(QString(), QStringLiteral("Path"), QString());
        openFilterIndex_ = ini.ReadInteger(QString(), QStringLiteral("rFilter"), 0);
    } catch (const std::exception&) {
    }

    auto formats = ImageFileMgr().SupportedFormats();
    formats.Exclude(FF_ICO);
    ImageFileMgr().SetSupportedFormats(formats);
    openFilter_ = QString::fromStdString(ImageFileMgr().GetReadFilter());

    BuildMenus();
    BuildToolBar();
    BuildStatusBar();
    connect(mdiArea_, &QMdiArea::subWindowActivated, this, [this](QMdiSubWindow* w) {
        if (auto* child = qobject_cast<TFormChild*>(w)) ChildActivated(child);
    });
    UpdateMenus();
}

TFormMain::~TFormMain() { WriteMainBounds(QRect(pos(), size())); }

QMenu* TFormMain::AddMenu(const char* name, const QString& caption, const QStringList& items) {
    QMenu* menu = menuBar()->addMenu(caption);
    menu->setObjectName(QString::fromLatin1(name));
    // Commands still to come are listed but cannot be chosen yet.
    for (const QString& item : items) menu->addAction(item)->setEnabled(false);
    return menu;
}

QAction* TFormMain::AddItem(QMenu* menu, const char* name, const char* caption, QKeySequence shortcut) {
    QAction* item = menu->addAction(Caption(caption));
    item->setObjectName(QString::fromLatin1(name));
    item->setShortcut(shortcut);
    item->setEnabled(false);  // until its command is connected
    return item;
}

void TFormMain::BuildMenus() {
    QMenu* file = AddMenu("FileMenu", Caption("&File"), {});
    AddItem(file, "NewItem", "&New", QKeySequence(Qt::CTRL | Qt::Key_N));
    QAction* open = AddItem(file, "OpenItem", "&Open...", QKeySequence(Qt::CTRL | Qt::Key_O));
    open->setEnabled(true);
    connect(open, &QAction::triggered, this, [this] { Run([this] { FileOpen(); }); });
    AddItem(file, "SaveItem", "&Save...", QKeySequence(Qt::CTRL | Qt::Key_S));
    AddItem(file, "AppendItem", "Append...");
    AddItem(file, "BrowseItem", "&Browse", QKeySequence(Qt::CTRL | Qt::Key_B));
    file->addSeparator();
    AddItem(file, "AcquireItem", "&Acquire", QKeySequence(Qt::CTRL | Qt::Key_A));
    AddItem(file, "SourceItem", "So&urce...");
    file->addSeparator();
    AddItem(file, "PrintItem", "&Print...", QKeySequence(Qt::CTRL | Qt::Key_P));
    AddItem(file, "PrintPreviewItem", "Print preview...", QKeySequence(Qt::CTRL | Qt::Key_W));
    AddItem(file, "PrinterSetupItem", "Printer set-up...");
    file->addSeparator();
    QMenu* preferences = file->addMenu(Caption("Preferences"));
    preferences->setObjectName(QStringLiteral("PreferencesItem"));
    preferences->menuAction()->setEnabled(false);
    preferences->addAction(Caption("Associate file format"))->setObjectName(QStringLiteral("AssociatefileItem"));
    file->addSeparator();
    QAction* exit = AddItem(file, "ExitItem", "E&xit");
    exit->setEnabled(true);
    connect(exit, &QAction::triggered, this, &QWidget::close);

    QMenu* edit = AddMenu("EditMenu", Caption("&Edit"), {});
    AddItem(edit, "CopyItem", "&Copy", QKeySequence(Qt::CTRL | Qt::Key_C));
    AddItem(edit, "CopySectionItem", "Copy section");
    QMenu* paste = edit->addMenu(Caption("&Paste"));
    paste->setObjectName(QStringLiteral("PasteMenu"));
    paste->menuAction()->setEnabled(false);
    AddItem(paste, "PasteItem", "As &new image", QKeySequence(Qt::CTRL | Qt::Key_V));
    AddItem(paste, "PasteSectionItem", "As &selection");
    AddItem(edit, "DuplicateItem", "&Duplicate");
    AddItem(edit, "EmptyClipboardItem", "&Empty Clipboard");

    AddMenu("ImageMenu", Caption("&Image"), {});
    AddMenu("ColorMenu", Caption("&Color"), {});
    AddMenu("HistogramMenu", Caption("&Histogram"), {});
    QMenu* filter = AddMenu("FilterMenu", Caption("Fi&lter"), {});
    // The filter command passes an item's tag on as the filter kind.
    const struct {
        const char* name;
        const char* caption;
        int tag;
    } filters[] = {
        {"AverageItem", "Average", 1}, {"AverageHeavyItem", "Average heavy", 2}, {"BlurItem", "Blur", 3},
        {"BlurHeavyItem", "Blur heavy", 4}, {"EdgeItem", "Edge", 5}, {"EdgePrewittItem", "Edge Prewitt", 6},
        {"DegrainItem", "Degrain", 7}, {"EmbossItem", "Emboss", 8}, {"GaussBlurItem", "Gauss blur", 9},
        {"HighpassItem", "Highpass", 10}, {"LaplacianItem", "Laplacian", 13}, {"MaximumItem", "Maximum", 14},
        {"MaxMinItem", "Max-Min", 15}, {"MedianItem", "Median", 16}, {"MinimumItem", "Minimum", 19},
        {"MosaicItem", "Mosaic", 20}, {"PrewittNWItem", "Prewitt north-west", 21},
        {"PrewittSEItem", "Prewitt south-east", 22}, {"SharpenItem", "Sharpen", 23},
        {"SharpenheavyItem", "Sharpen heavy", 24}, {"SmoothItem", "Smooth", 25},
        {"SmoothCircluarItem", "Smooth circluar", 26}, {"SmoothConeItem", "Smooth cone", 27},
        {"SmoothPyramidalItem", "Smooth pyramidal", 28}, {"SobelNWItem", "Sobel north-west", 29},
        {"SobelSEItem", "Sobel south-east", 30}, {"LineMaskHorzItem", "Line mask horizontal", 31},
        {"LineMaskVertItem", "Line mask vertical", 32}, {"UnsharpMaskItem", "Unsharp mask", 33},
    };
    for (const auto& f : filters) AddItem(filter, f.name, f.caption)->setData(f.tag);
    AddMenu("TransformMenu", Caption("&Transform"), {});
    AddMenu("MathMenu", Caption("&Math"), {});
    AddMenu("MorphingMenu", Caption("Morphing"), {});
    QMenu* windows = AddMenu("WindowsMenu", Caption("&Window"), {});
    windows->addAction(Caption("&Cascade"), mdiArea_, &QMdiArea::cascadeSubWindows);
    windows->addAction(Caption("&Tile"), mdiArea_, &QMdiArea::tileSubWindows);
    AddMenu("HelpMenu", Caption("&Help"), {});
}

QAction* TFormMain::AddButton(const char* name, const char* hint, int icon) {
    QAction* button = toolBar_->addAction(ToolBarIcon(TToolBarIcon(icon)), QString());
    button->setObjectName(QString::fromLatin1(name));
    button->setToolTip(Caption(hint));
    button->setEnabled(false);  // until its command is connected
    return button;
}

void TFormMain::BuildToolBar() {
    toolBar_ = addToolBar(QStringLiteral("ToolBar"));
    toolBar_->setObjectName(QStringLiteral("ToolBar"));
    toolBar_->setIconSize(QSize(20, 20));
    toolBar_->setMovable(false);
    QAction* exit = AddButton("tbExit", "Close program", tiExit);
    exit->setEnabled(true);
    connect(exit, &QAction::triggered, this, &QWidget::close);
    AddButton("tbNew", "New image", tiNew);
    QAction* open = AddButton("tbOpen", "Open image", tiOpen);
    open->setEnabled(true);
    connect(open, &QAction::triggered, this, [this] { Run([this] { FileOpen(); }); });
    AddButton("tbSave", "Save image", tiSave);
    AddButton("tbPrint", "Print image", tiPrint);
    AddButton("tbPrintPreview", "Show print preview", tiPrintPreview);
    toolBar_->addSeparator();
    AddButton("tbSelect", "Select TWAIN source", tiSelectSource);
    AddButton("tbScan", "Acquire image", tiScan);
    toolBar_->addSeparator();

    auto* label = new QLabel(QStringLiteral("  Zoom:  "), toolBar_);
    label->setObjectName(QStringLiteral("lZoom"));
    toolBar_->addWidget(label);
    rsZoom_ = new TzalRealSpin(toolBar_);
    rsZoom_->setObjectName(QStringLiteral("rsZoom"));
    rsZoom_->setFixedWidth(64);
    rsZoom_->SetMaxValue(1000);
    rsZoom_->SetDecimals(4);
    rsZoom_->SetIncrement(1);
    rsZoom_->SetValue(1);
    rsZoom_->setEnabled(false);
    rsZoom_->OnChange = [this](TzalRealEdit*) {
        if (!zoomDetached_) Run([this] { ZoomChange(); });
    };
    toolBar_->addWidget(rsZoom_);
    QAction* fit = AddButton("tbFitInWindow", "Zoom to fit in window", tiFitInWindow);
    connect(fit, &QAction::triggered, this, [this] { Run([this] { FitInWindowClick(); }); });
    toolBar_->addSeparator();

    toolGroup_ = new QActionGroup(this);
    const struct {
        const char* name;
        const char* hint;
        TToolBarIcon icon;
        uint8_t tool;
    } tools[] = {{"tbPick", "Pick tool !?!", tiPick, TFormChild::ToolPick},
                 {"tbSelectArea", "Select image region", tiSelectArea, TFormChild::ToolSelect}};
    for (const auto& t : tools) {
        QAction* button = AddButton(t.name, t.hint, t.icon);
        button->setEnabled(true);
        button->setCheckable(true);
        button->setData(t.tool);
        toolGroup_->addAction(button);
        const uint8_t tool = t.tool;
        connect(button, &QAction::triggered, this, [this, tool] { Run([this, tool] { ImageToolClick(tool); }); });
    }
    Action(QStringLiteral("tbPick"))->setChecked(true);
    AddButton("tbText", "", tiText);
}

void TFormMain::BuildStatusBar() {
    const char* texts[3] = {"Pixel", "Color", "Time: -  [ms]"};
    // The widest text each panel shows: panels are 150 pixels wide unless
    // the desktop's font needs more room for it.
    const char* widest[3] = {"[X,Y]: 88888,88888", "Color [R,G,B]: 888,888,888", "Time: 8888.8888 ms"};
    for (int i = 0; i < 3; ++i) {
        panels_[i] = new QLabel(QString::fromUtf8(texts[i]), this);
        panels_[i]->setObjectName(QStringLiteral("StatusPanel%1").arg(i + 1));
        const int needed = panels_[i]->fontMetrics().horizontalAdvance(QString::fromLatin1(widest[i])) + 12;
        panels_[i]->setFixedWidth(std::max(150, needed));
        panels_[i]->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        statusBar()->addWidget(panels_[i]);
    }
}

QMenu* TFormMain::Menu(const QString& objectName) const { return menuBar()->findChild<QMenu*>(objectName); }

QAction* TFormMain::Action(const QString& objectName) const { return findChild<QAction*>(objectName); }

QSize TFormMain::ClientSize() const { return mdiArea_->viewport()->size(); }

TFormChild* TFormMain::ActiveImageChild() const {
    if (mdiArea_->subWindowList().isEmpty()) return nullptr;
    return qobject_cast<TFormChild*>(mdiArea_->activeSubWindow());
}

void TFormMain::Run(const std::function<void()>& command) { RunCommand(command, ShowMessage); }

TFormChild* TFormMain::CreateChild(const QString& name, int width, TzalImageFormat format, int height) {
    auto* child = new TFormChild();
    child->setWindowIcon(windowIcon());
    currentChild_ = child;
    child->OnChildClose = [this](TFormChild* sender, bool&) { ChildClosing(sender); };
    child->OnChildActivate = [this](TFormChild* sender) { ChildActivated(sender); };
    child->MainClientSize = [this] { return ClientSize(); };
    if (width <= 0 || height <= 0 || format == IF_NONE) {
        child->setWindowTitle(name + QString::number(childNumber_));
        ++childNumber_;
    } else {
        TzalImage* image = child->Image();
        image->SetWidth(width);
        image->SetHeight(height);
        image->SetImageFormat(format);
        image->ImageInfo()->SetDateTime(platform::Now());
    }
    child->OnImageMouseMove = [this](TFormChild* sender, Qt::KeyboardModifiers, int x, int y) {
        ImageMouseMove(sender, x, y);
    };
    mdiArea_->addSubWindow(child);
    child->show();
    ChildActivated(child);
    return child;
}

void TFormMain::OpenImageFile(const QString& fileName) {
    const std::string name = fileName.toStdString();
    const int64_t start = NowNs();
    RunCommand(
        [&] {
            auto* image = new TzalImage();
            image->FileOpen(name);
            if (image->Empty()) {
                delete image;
                return;
            }
            TFormChild* child = CreateChild(fileName, 0, IF_NONE, 0);
            child->SetImage(image);
            child->setWindowTitle(fileName);
            TzalImageFileMgr& mgr = ImageFileMgr();
            if (!mgr.IsMultiImage()) return;
            for (;;) {
                const int32_t before = mgr.ImageIndex();
                platform::HBITMAP page = mgr.LoadImageIndex(name, FF_DETECT, -1);
                if (!page) break;
                // A reader that does not move on would open the same page forever.
                if (mgr.ImageIndex() <= before) {
                    platform::DeleteObject(page);
                    break;
                }
                const QString pageName = PageName(fileName, mgr.ImageIndex());
                TFormChild* pageChild = CreateChild(fileName, 0, IF_NONE, 0);
                auto* pageImage = new TzalImage();
                pageImage->SetDibHandle(page);
                if (TzalImageInfo* info = mgr.ImageInfo()) pageImage->ImageInfo()->Assign(*info);
                pageImage->ImageInfo()->SetFileName(pageName.toStdString());
                pageChild->SetImage(pageImage);
                pageChild->setWindowTitle(pageName);
            }
        },
        ShowMessage);
    ShowElapsedTime(NowNs(), start);
    const TzalErrorCode error = ImageFileMgr().Error();
    if (error != EC_OK && ShowMessage)
        ShowMessage(QStringLiteral("Error reading image: ") + QString::fromStdString(ErrorMessages[error]));
}

void TFormMain::FileOpen() {
    TOpenDialog dialog(this);
    dialog.SetFilter(openFilter_);
    dialog.SetFilterIndex(openFilterIndex_);
    dialog.SetInitialDir(path_);
    if (!dialog.Execute()) return;
    path_ = QFileInfo(dialog.FileName()).absolutePath();
    openFilterIndex_ = dialog.FilterIndex();
    try {
        platform::TRegistryIniFile ini(QString::fromLatin1(kPixwrightKey), platform::HKEY_LOCAL_MACHINE);
        ini.WriteString(QString(), QStringLiteral("Path"), path_);
        ini.WriteInteger(QString(), QStringLiteral("rFilter"), openFilterIndex_);
    } catch (const std::exception&) {
    }
    OpenImageFile(dialog.FileName());
}

void TFormMain::ShowElapsedTime(int64_t stopNs, int64_t startNs) {
    const double seconds = double(stopNs - startNs) / 1e9;
    const QString text = seconds >= 1.0 ? QString::number(seconds, 'f', 4) + QStringLiteral(" s")
                                        : QString::number(seconds * 1000.0, 'f', 4) + QStringLiteral(" ms");
    panels_[2]->setText(QStringLiteral("Time: ") + text);
}

void TFormMain::ChildActivated(TFormChild* child) {
    currentChild_ = child;
    UpdateMenus();
}

void TFormMain::ChildClosing(TFormChild* child) {
    // Only the current window's closing leaves no current window; the frame
    // activates the next one and reports it.
    if (child == currentChild_) currentChild_ = nullptr;
    UpdateMenus();
}

void TFormMain::ImageMouseMove(TFormChild* sender, int x, int y) {
    if (!sender || x < 0 || y < 0) return;
    TzalImage* image = sender->Image();
    // The sender's own scale: the mouse may be over a window that is not
    // the current one, or one fitted to its frame.
    const double zoom = sender->Scale() > 0 ? sender->Scale() : 1.0;
    const int64_t col = int64_t(x / zoom);
    const int64_t row = int64_t(y / zoom);
    if (col >= image->Width() || row >= image->Height()) return;
    const platform::TColor color = image->Pixel(int32_t(col), int32_t(row));
    panels_[0]->setText(QStringLiteral("[X,Y]: %1,%2").arg(col).arg(row));
    panels_[1]->setText(QStringLiteral("Color [R,G,B]: %1,%2,%3")
                            .arg(platform::GetRValue(color))
                            .arg(platform::GetGValue(color))
                            .arg(platform::GetBValue(color)));
}

void TFormMain::UpdateMenus() {
    TFormChild* child = currentChild_;
    const bool hasImage = child && !child->Image()->Empty();
    const TzalImageFormat format = hasImage ? child->Image()->ImageFormat() : IF_NONE;
    if (hasImage) {
        zoom_ = child->Scale();
        ShowZoom(zoom_);
    }
    if (child) {
        // The tool buttons show the tool of the window at hand.
        for (QAction* button : toolGroup_->actions())
            if (button->data().toInt() == child->Tool()) button->setChecked(true);
    }
    rsZoom_->setEnabled(hasImage);
    Action(QStringLiteral("tbFitInWindow"))->setEnabled(hasImage);
    auto enable = [this](const char* name, bool on) {
        if (QMenu* m = Menu(QString::fromLatin1(name))) m->menuAction()->setEnabled(on);
    };
    const bool filterable = format == IF_GREY8 || format == IF_RGB24 || format == IF_RGB32 || format == IF_RGBA32;
    enable("EditMenu", true);
    enable("ImageMenu", hasImage);
    enable("ColorMenu", hasImage);
    enable("TransformMenu", hasImage);
    enable("HistogramMenu", hasImage && format != IF_BW && format != IF_RGB15 && format != IF_RGB16);
    enable("FilterMenu", hasImage && filterable);
    enable("MathMenu", hasImage && filterable);
    enable("MorphingMenu", hasImage && (format == IF_GREY8 || format == IF_PAL8));
}

void TFormMain::ShowZoom(double zoom) {
    // Showing a window's zoom is no zoom command: running it would resize
    // the window and end its fit to the frame.
    zoomDetached_ = true;
    rsZoom_->SetValue(zoom);
    zoomDetached_ = false;
    rsZoom_->SetIncrement(zoom >= 1 ? 1.0L : (long double)zoom);
}

void TFormMain::ZoomChange() {
    TFormChild* child = currentChild_;
    if (!child) return;
    const double value = double(rsZoom_->Value());
    if (value > 0) {
        zoom_ = value;
        child->SetScale(zoom_);
        rsZoom_->SetIncrement(zoom_ >= 1 ? 1.0L : (long double)zoom_);
        return;
    }
    // Stepping down to 0 halves the zoom instead; below the smallest zoom
    // the editor shows, the zoom stays, so that the halving cannot go on
    // for ever.
    constexpr double kSmallestZoom = 0.0001;
    const double half = child->Scale() / 2;
    zoom_ = half >= kSmallestZoom ? half : child->Scale();
    rsZoom_->SetIncrement(zoom_);
    rsZoom_->SetValue(zoom_);  // runs this command again with the new zoom
}

void TFormMain::FitInWindowClick() {
    TFormChild* child = currentChild_;
    if (!child) return;
    child->SetFitToWindow(true);
    zoom_ = child->Scale();
    ShowZoom(zoom_);
}

void TFormMain::ImageToolClick(uint8_t tool) {
    if (TFormChild* child = ActiveImageChild()) child->SetTool(tool);
}

bool TFormMain::AppWindowHook(uint32_t message, intptr_t lParam) {
    if (message != kShellMessage) return false;
    if (isMinimized()) showNormal();
    raise();
    activateWindow();
    if (lParam == 0) return true;
    QString fileName;
    try {
        platform::TRegistry registry(platform::HKEY_CURRENT_USER);
        const QString key = QString::fromLatin1(kPixwrightKey);
        if (registry.OpenKey(key, false)) {
            fileName = registry.ReadString(QStringLiteral("Shell"));
            registry.DeleteValue(QStringLiteral("Shell"));
            registry.CloseKey();
            registry.DeleteKey(key + QStringLiteral("Shell"));
        }
    } catch (const std::exception&) {
    }
    if (!fileName.isEmpty() && QFileInfo(fileName).isFile()) OpenImageFile(fileName);
    return true;
}

void TFormMain::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    if (shownOnce_) return;
    shownOnce_ = true;
    if (!startFile_.isEmpty() && QFileInfo(startFile_).isFile()) OpenImageFile(startFile_);
}
