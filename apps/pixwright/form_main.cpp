#include "apps/pixwright/form_main.h"

#include "imaging/components/file_dialog.h"
#include "imaging/formats/image_file_mgr.h"
#include "imaging/model/image_types.h"
#include "platform/dib_section.h"
#include "platform/registry.h"

#include <QAction>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLabel>
#include <QMdiArea>
#include <QMenuBar>
#include <QMessageBox>
#include <QStatusBar>
#include <QToolBar>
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

void TFormMain::BuildMenus() {
    QMenu* file = AddMenu("FileMenu", Caption("&File"), {});
    QAction* open = file->addAction(Caption("&Open..."), this, [this] { Run([this] { FileOpen(); }); });
    open->setObjectName(QStringLiteral("OpenItem"));
    open->setShortcut(QKeySequence::Open);
    file->addSeparator();
    QAction* exit = file->addAction(Caption("E&xit"), this, &QWidget::close);
    exit->setObjectName(QStringLiteral("ExitItem"));

    AddMenu("EditMenu", Caption("&Edit"), {});
    AddMenu("ImageMenu", Caption("&Image"), {});
    AddMenu("ColorMenu", Caption("&Color"), {});
    AddMenu("HistogramMenu", Caption("&Histogram"), {});
    AddMenu("FilterMenu", Caption("Fi&lter"),
            {"Average", "Average heavy", "Blur", "Blur heavy", "Edge", "Edge Prewitt", "Degrain", "Emboss",
             "Gauss blur", "Highpass", "Laplacian", "Maximum", "Max-Min", "Median", "Minimum", "Mosaic",
             "Prewitt north-west", "Prewitt south-east", "Sharpen", "Sharpen heavy", "Smooth",
             "Smooth circluar", "Smooth cone", "Smooth pyramidal", "Sobel north-west", "Sobel south-east",
             "Line mask horizontal", "Line mask vertical", "Unsharp mask"});
    AddMenu("TransformMenu", Caption("&Transform"), {});
    AddMenu("MathMenu", Caption("&Math"), {});
    AddMenu("MorphingMenu", Caption("Morphing"), {});
    QMenu* windows = AddMenu("WindowsMenu", Caption("&Window"), {});
    windows->addAction(Caption("&Cascade"), mdiArea_, &QMdiArea::cascadeSubWindows);
    windows->addAction(Caption("&Tile"), mdiArea_, &QMdiArea::tileSubWindows);
    AddMenu("HelpMenu", Caption("&Help"), {});
}

void TFormMain::BuildToolBar() {
    toolBar_ = addToolBar(QStringLiteral("ToolBar"));
    toolBar_->setObjectName(QStringLiteral("ToolBar"));
    toolBar_->setIconSize(QSize(20, 20));
    toolBar_->addAction(Menu(QStringLiteral("FileMenu"))->actions().first());
}

void TFormMain::BuildStatusBar() {
    const char* texts[3] = {"Pixel", "Color", "Time: -  [ms]"};
    for (int i = 0; i < 3; ++i) {
        panels_[i] = new QLabel(QString::fromUtf8(texts[i]), this);
        panels_[i]->setMinimumWidth(150);
        statusBar()->addWidget(panels_[i]);
    }
}

QMenu* TFormMain::Menu(const QString& objectName) const { return menuBar()->findChild<QMenu*>(objectName); }

QSize TFormMain::ClientSize() const { return mdiArea_->viewport()->size(); }

TFormChild* TFormMain::ActiveImageChild() const {
    if (mdiArea_->subWindowList().isEmpty()) return nullptr;
    return qobject_cast<TFormChild*>(mdiArea_->activeSubWindow());
}

void TFormMain::Run(const std::function<void()>& command) { RunCommand(command, ShowMessage); }

TFormChild* TFormMain::CreateChild(const QString& name, int width, TzalImageFormat format, int height) {
    auto* child = new TFormChild();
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

void TFormMain::ChildClosing(TFormChild*) {
    currentChild_ = nullptr;
    UpdateMenus();
}

void TFormMain::ImageMouseMove(TFormChild* sender, int x, int y) {
    if (!sender) return;
    TzalImage* image = sender->Image();
    const double zoom = sender->Scale() > 0 ? sender->Scale() : 1.0;
    const int64_t col = int64_t(x / zoom);
    const int64_t row = int64_t(y / zoom);
    if (col < 0 || row < 0 || col >= image->Width() || row >= image->Height()) return;
    panels_[0]->setText(QStringLiteral("[X,Y]: %1,%2").arg(col).arg(row));
}

void TFormMain::UpdateMenus() {
    const bool hasImage = currentChild_ && !currentChild_->Image()->Empty();
    const TzalImageFormat format = hasImage ? currentChild_->Image()->ImageFormat() : IF_NONE;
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

void TFormMain::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    if (shownOnce_) return;
    shownOnce_ = true;
    if (!startFile_.isEmpty() && QFileInfo(startFile_).isFile()) OpenImageFile(startFile_);
}
