/*
 * Builds the main MDI frame from the command, menu and tool-button tables, and runs the commands
 * from actions and the zoom editor through Run, which passes them to RunCommand with ShowMessage.
 * The constructor reads the saved bounds, starts the scanning and file-command state, then builds
 * the actions before the menus and tool bar, because those look actions up by object name through
 * Action. UpdateMenus is the one place that enables actions, menus and the zoom editor. It runs
 * after construction, on child activation and closing, and on clipboard changes. The destructor
 * detaches the zoom editor, then writes the bounds back to the settings store.
 */
#include "apps/pixwright/form_main.h"

#include "apps/pixwright/commands_edit.h"
#include "apps/pixwright/commands_view.h"
#include "apps/pixwright/commands_window.h"
#include "apps/pixwright/printer_setup.h"
#include "apps/pixwright/release_at_rest.h"
#include "apps/pixwright/toolbar_button.h"
#include "apps/pixwright/toolbar_icons.h"
#include "imaging/components/controls/real_edit.h"
#include "imaging/model/image_types.h"
#include "imaging/processing/image_color.h"
#include "imaging/processing/image_filter.h"
#include "platform/date_time.h"
#include "platform/registry.h"

#include <QAction>
#include <QActionGroup>
#include <QClipboard>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QFileInfo>
#include <QFont>
#include <QFontMetrics>
#include <QGridLayout>
#include <QLabel>
#include <QMdiArea>
#include <QMenuBar>
#include <QMessageBox>
#include <QStatusBar>
#include <QToolBar>
#include <algorithm>
#include <cstring>
#include <exception>

namespace {

// Table captions are read as UTF-8 text, while object names from the same tables are read as
// Latin-1.
QString Caption(const char* text) { return QString::fromUtf8(text); }

// A message box is as wide as its text, and a short report ("Used colors:
// 12") left the window manager too little room for the title. A spacer
// below the text keeps the box wide enough for the title, which frames
// commonly set in bold, and the icon and buttons beside it.
void KeepTitleWhole(QMessageBox& box) {
    // Pixels for the frame, the icon and the buttons beside the title; a 200-pixel bold title asks
    // for a 328-pixel spacer.
    constexpr int kFrameIconAndButtons = 128;
    // Only a grid layout can take a spacer across all its columns; with any other layout the box
    // keeps its own width.
    auto* grid = qobject_cast<QGridLayout*>(box.layout());
    if (!grid) return;
    QFont titleFont = box.font();
    titleFont.setBold(true);
    const int width = QFontMetrics(titleFont).horizontalAdvance(box.windowTitle()) + kFrameIconAndButtons;
    // The spacer takes a new row below the existing ones and spans every column; its zero height
    // and fixed vertical policy add width only.
    grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Minimum, QSizePolicy::Fixed), grid->rowCount(), 0, 1,
                  grid->columnCount());
}

}  // namespace

QRect DefaultMainBounds() { return QRect(10, 10, 640, 480); }

QRect ReadMainBounds() {
    const QRect def = DefaultMainBounds();
    try {
        platform::TRegistryIniFile ini(QString::fromLatin1(kPixwrightKey), platform::HKEY_LOCAL_MACHINE);
        const QString s = QStringLiteral("window");
        // Each value falls back on its own default, so a store holding only "left" still gives a
        // 640 x 480 window at that left edge.
        return QRect(ini.ReadInteger(s, QStringLiteral("left"), def.left()),
                     ini.ReadInteger(s, QStringLiteral("top"), def.top()),
                     ini.ReadInteger(s, QStringLiteral("width"), def.width()),
                     ini.ReadInteger(s, QStringLiteral("height"), def.height()));
    } catch (const std::exception&) {
        // An unreadable store gives the whole default rectangle.
        return def;
    }
}

void WriteMainBounds(const QRect& bounds) {
    // The values are written one by one, so an exception part-way leaves the earlier ones stored,
    // and the exception is swallowed.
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

TFormMain::TFormMain(QWidget* parent) : QMainWindow(parent), colorEngine_(std::make_unique<TzalImageColor>()) {
    setWindowTitle(QStringLiteral("Veltrane, Pictorion for Delphi"));
    setWindowIcon(ToolBarIcon(tiPicture));
    // A plain box: it carries reports ("Used colors: ...") as well as errors.
    ShowMessage = [this](const QString& text) {
        QMessageBox box(QMessageBox::NoIcon, windowTitle(), text, QMessageBox::Ok, this);
        KeepTitleWhole(box);
        box.exec();
    };
    Confirm = [this](const QString& text) {
        // Only an answer of Yes counts as consent; No or any other way of closing the box returns
        // false.
        return QMessageBox::warning(this, windowTitle(), text, QMessageBox::Yes | QMessageBox::No) ==
               QMessageBox::Yes;
    };
    AskYesNoCancel = [this](const QString& text) {
        // Yes is the default button, and any answer other than Yes or No, such as closing the box,
        // maps to Cancel.
        const auto answer = QMessageBox::question(this, windowTitle(), text,
                                                  QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel,
                                                  QMessageBox::Yes);
        return answer == QMessageBox::Yes ? TAnswer::Yes : answer == QMessageBox::No ? TAnswer::No : TAnswer::Cancel;
    };
    mdiArea_ = new QMdiArea(this);
    mdiArea_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    mdiArea_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setCentralWidget(mdiArea_);
    ReleaseMemoryWhenEmpty(mdiArea_);

    // The saved rectangle is what the destructor stores from pos() and size(), and move and resize
    // read it back the same way.
    const QRect bounds = ReadMainBounds();
    move(bounds.topLeft());
    resize(bounds.size());
    commands::StartScanning(*this, QCoreApplication::arguments());
    fileState_ = commands::StartFileCommands();
    filterEngine_ = std::make_unique<TzalImageFilter>();

    // Actions come first: BuildMenus and BuildToolBar find them by name through Action, and
    // UpdateMenus needs the tool group and the zoom editor to exist.
    BuildActions();
    BuildMenus();
    BuildToolBar();
    BuildStatusBar();
    // Only TFormChild windows reach ChildActivated; a deactivation, which passes null, leaves the
    // current child as it was.
    connect(mdiArea_, &QMdiArea::subWindowActivated, this, [this](QMdiSubWindow* w) {
        if (auto* child = qobject_cast<TFormChild*>(w)) ChildActivated(child);
    });
    // The paste and empty commands follow what the clipboard offers, also
    // when another program changes it.
    connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, this, [this] { UpdateMenus(); });
    // With no child yet the format is IF_NONE, so only commands whose rule allows no image start
    // enabled, and the zoom editor starts disabled.
    UpdateMenus();
}

TFormMain::~TFormMain() {
    // The zoom editor loses the focus while the frame goes (and shows a
    // typed zoom in its own format then): nothing to apply.
    disconnect(rsZoom_, nullptr, this, nullptr);
    rsZoom_->OnChange = nullptr;
    // The position and size stored here are what the next ReadMainBounds returns.
    WriteMainBounds(QRect(pos(), size()));
}

// Makes one action per command-table row, in table order, so actions_[i] pairs with Commands()[i]
// when UpdateMenus enables them.
void TFormMain::BuildActions() {
    toolGroup_ = new QActionGroup(this);
    for (const TCommand& row : Commands()) {
        auto* action = new QAction(Caption(row.caption), this);
        action->setObjectName(QString::fromLatin1(row.name));
        action->setShortcut(QKeySequence(row.shortcut));
        action->setData(row.tag);
        // Tool rows join the exclusive group, so checking one tool unchecks the others; toggle
        // rows are checkable on their own.
        if (row.check == TCommandCheck::Tool) {
            action->setCheckable(true);
            toolGroup_->addAction(action);
        }
        if (row.check == TCommandCheck::Toggle) action->setCheckable(true);
        if (row.handler) {
            // The handler is copied into the slot, and each trigger goes through Run with the
            // action that fired.
            const TCommandHandler handler = row.handler;
            connect(action, &QAction::triggered, this, [this, handler, action] {
                Run([this, handler, action] { handler(*this, *action); });
            });
        }
        actions_.push_back(action);
    }
    // The Pick tool starts checked; a table without it leaves no tool checked.
    for (QAction* tool : toolGroup_->actions())
        if (tool->data().toInt() == TFormChild::ToolPick) tool->setChecked(true);
}

// Submenu rows are skipped here and built by BuildMenu where a menu lists them; a row with runs
// becomes a bare action on the menu bar.
void TFormMain::BuildMenus() {
    for (const TMenu& menu : Menus()) {
        if (menu.submenu) continue;
        if (menu.runs)
            menuBar()->addAction(Action(QString::fromLatin1(menu.runs)));
        else
            menuBar()->addMenu(BuildMenu(menu, menuBar()));
    }
    // The menu table must hold a menu named WindowsMenu, since the pointer Menu returns is
    // dereferenced.
    commands::ListWindowsIn(*Menu(QStringLiteral("WindowsMenu")), *mdiArea_);
}

QMenu* TFormMain::BuildMenu(const TMenu& row, QWidget* parent) {
    auto* menu = new QMenu(Caption(row.caption), parent);
    menu->setObjectName(QString::fromLatin1(row.name));
    // Menus are recorded in build order with their rows, so every submenu comes after the menu
    // holding it; UpdateMenus relies on that order.
    menus_.emplace_back(&row, menu);
    for (const char* entry : row.entries) {
        // An entry is a separator, an action name, or else a submenu name; a name that matches
        // none of these adds nothing, and a submenu listed in two menus is built and recorded
        // twice.
        if (std::strcmp(entry, kSeparator) == 0) {
            menu->addSeparator();
        } else if (QAction* action = Action(QString::fromLatin1(entry))) {
            menu->addAction(action);
        } else {
            for (const TMenu& sub : Menus())
                if (sub.submenu && std::strcmp(sub.name, entry) == 0) menu->addMenu(BuildMenu(sub, menu));
        }
    }
    return menu;
}

void TFormMain::BuildToolBar() {
    toolBar_ = addToolBar(QStringLiteral("ToolBar"));
    toolBar_->setObjectName(QStringLiteral("ToolBar"));
    toolBar_->setIconSize(QSize(20, 20));
    toolBar_->setMovable(false);
    for (const TToolButton& row : ToolButtons()) {
        switch (row.kind) {
        case TToolKind::Separator:
            toolBar_->addSeparator();
            break;
        case TToolKind::ZoomEditor:
            BuildZoomEditor();
            break;
        case TToolKind::Button: {
            // Action must find the command named by the row; the tooltip is set on the shared
            // action, so the menu item carries it as well.
            QAction* action = Action(QString::fromLatin1(row.command));
            action->setToolTip(Caption(row.hint));
            auto* button = new TToolBarButton(action, ToolBarIcon(row.icon), toolBar_);
            button->setObjectName(QString::fromLatin1(row.name));
            toolBar_->addWidget(button);
            break;
        }
        }
    }
}

void TFormMain::BuildZoomEditor() {
    auto* label = new QLabel(QStringLiteral("  Zoom:  "), toolBar_);
    label->setObjectName(QStringLiteral("lZoom"));
    toolBar_->addWidget(label);
    rsZoom_ = new TzalRealSpin(toolBar_);
    rsZoom_->setObjectName(QStringLiteral("rsZoom"));
    rsZoom_->setFixedWidth(64);
    // Zoom goes up to 1000 with four decimals, starts at 1 and stays disabled until UpdateMenus
    // sees a picture.
    rsZoom_->SetMaxValue(1000);
    rsZoom_->SetDecimals(4);
    rsZoom_->SetIncrement(1);
    rsZoom_->SetValue(1);
    rsZoom_->setEnabled(false);
    // Steps apply at once; typed text applies on Enter or when the editor is
    // left, since on the way to "0.1" the text reads "0", which halves the zoom.
    rsZoom_->OnChange = [this](TzalRealEdit*) {
        if (!zoomDetached_ && !rsZoom_->isModified()) Run([this] { commands::rsZoomChange(*this); });
    };
    connect(rsZoom_, &QLineEdit::editingFinished, this, [this] {
        // Clearing the modified flag makes the command run once for each typed text, even if
        // editingFinished comes again for the same text.
        if (!rsZoom_->isModified()) return;
        rsZoom_->setModified(false);
        Run([this] { commands::rsZoomChange(*this); });
    });
    toolBar_->addWidget(rsZoom_);
}

void TFormMain::BuildStatusBar() {
    // Panel 0 shows the pixel and panel 1 its color, both from ImageMouseMove; panel 2 shows the
    // time from ShowElapsedTime.
    const char* texts[3] = {"Pixel", "Color", "Time: -  [ms]"};
    // The widest text each panel shows: panels are 150 pixels wide unless
    // the desktop's font needs more room for it.
    const char* widest[3] = {"[X,Y]: 88888,88888", "Color [R,G,B]: 888,888,888", "Time: 8888.8888 ms"};
    for (int i = 0; i < 3; ++i) {
        panels_[i] = new QLabel(QString::fromUtf8(texts[i]), this);
        panels_[i]->setObjectName(QStringLiteral("StatusPanel%1").arg(i + 1));
        // A widest text measuring 160 pixels needs 172 and gets that width; one measuring 100
        // needs 112 and gets the minimum of 150.
        const int needed = panels_[i]->fontMetrics().horizontalAdvance(QString::fromLatin1(widest[i])) + 12;
        panels_[i]->setFixedWidth(std::max(150, needed));
        panels_[i]->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        statusBar()->addWidget(panels_[i]);
    }
}

// The search covers the whole menu bar tree, so submenus are found by object name too.
QMenu* TFormMain::Menu(const QString& objectName) const { return menuBar()->findChild<QMenu*>(objectName); }

QAction* TFormMain::Action(const QString& objectName) const {
    // Direct children only, which are the actions BuildActions made, so actions owned by menus or
    // the tool bar are not matched.
    if (auto* action = findChild<QAction*>(objectName, Qt::FindDirectChildrenOnly)) return action;
    // A tool button answers with the command it shares.
    auto* button = toolBar_ ? toolBar_->findChild<QToolButton*>(objectName) : nullptr;
    return button ? button->defaultAction() : nullptr;
}

// The MDI viewport's size, which excludes the frame, menu, tool bar and status bar; children read
// it through MainClientSize.
QSize TFormMain::ClientSize() const { return mdiArea_->viewport()->size(); }

TFormChild* TFormMain::ActiveImageChild() const {
    // With no windows there is none; otherwise the active subwindow, which is null while the frame
    // itself is not the active window.
    if (mdiArea_->subWindowList().isEmpty()) return nullptr;
    return qobject_cast<TFormChild*>(mdiArea_->activeSubWindow());
}

void TFormMain::Run(const std::function<void()>& command) { RunCommand(command, ShowMessage); }

TFormChild* TFormMain::CreateChild(const QString& name, int width, TzalImageFormat format, int height) {
    auto* child = new TFormChild();
    child->setWindowIcon(windowIcon());
    // currentChild_ is set at once, before the window is added to the area or shown.
    currentChild_ = child;
    child->OnChildClose = [this](TFormChild* sender, bool& canClose) {
        // A refused close leaves everything as it was; an accepted one clears the current window
        // if it is this one and updates the menus.
        canClose = commands::MayCloseImageWindow(*this, *sender);
        if (canClose) ChildClosing(sender);
    };
    child->OnChildActivate = [this](TFormChild* sender) { ChildActivated(sender); };
    child->MainClientSize = [this] { return ClientSize(); };
    // A non-positive size or IF_NONE gives an empty window titled by the counter: name "Image"
    // with the counter at 3 gives "Image3", and the next such window gets 4.
    if (width <= 0 || height <= 0 || format == IF_NONE) {
        child->setWindowTitle(name + QString::number(childNumber_));
        ++childNumber_;
    } else {
        // Through SetImage like every other picture, so it counts as work in
        // no file until its command says otherwise.
        auto image = std::make_unique<TzalImage>();
        image->SetWidth(width);
        image->SetHeight(height);
        image->SetImageFormat(format);
        image->ImageInfo()->SetDateTime(platform::Now());
        child->SetImage(std::move(image));
    }
    child->OnImageMouseMove = [this](TFormChild* sender, Qt::KeyboardModifiers, int x, int y) {
        ImageMouseMove(sender, x, y);
    };
    child->OnRegionChanged = [this](TFormChild* sender, QRect rect) { ChildRegionChanged(sender, rect); };
    // The handlers are set before the window joins the area; ChildActivated then runs directly, so
    // the menus and zoom follow the new window at once.
    mdiArea_->addSubWindow(child);
    child->show();
    ChildActivated(child);
    return child;
}

void TFormMain::OpenImageFile(const QString& fileName) { commands::OpenImageFile(*this, fileName); }

void TFormMain::ShowElapsedTime(int64_t stopNs, int64_t startNs) {
    // Nanoseconds become seconds: 2,500,000 ns is 0.0025 s and shows as "2.5000 ms", while
    // 1,500,000,000 ns shows as "1.5000 s".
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
    // Negative coordinates lie outside the picture and leave the panels unchanged.
    if (!sender || x < 0 || y < 0) return;
    TzalImage* image = sender->Image();
    // The sender's own scale: the mouse may be over a window that is not
    // the current one, or one fitted to its frame.
    const double zoom = sender->Scale() > 0 ? sender->Scale() : 1.0;
    // Truncation maps a window point to a pixel: at zoom 2, x = 5 gives column 2.
    const int64_t col = int64_t(x / zoom);
    const int64_t row = int64_t(y / zoom);
    // Points past the right or bottom edge leave the panels as they were.
    if (col >= image->Width() || row >= image->Height()) return;
    const platform::TColor color = image->Pixel(int32_t(col), int32_t(row));
    panels_[0]->setText(QStringLiteral("[X,Y]: %1,%2").arg(col).arg(row));
    panels_[1]->setText(QStringLiteral("Color [R,G,B]: %1,%2,%3")
                            .arg(platform::GetRValue(color))
                            .arg(platform::GetGValue(color))
                            .arg(platform::GetBValue(color)));
}

// A window's region reports each move and resize here; the frame shows
// nothing of it (the status bar follows the mouse instead).
void TFormMain::ChildRegionChanged(TFormChild*, QRect) {}

void TFormMain::UpdateMenus() {
    TFormChild* child = currentChild_;
    // Without a picture the format is IF_NONE, so only commands and menus whose rule allows no
    // image stay enabled.
    const bool hasImage = child && !child->Image()->Empty();
    const TzalImageFormat format = hasImage ? child->Image()->ImageFormat() : IF_NONE;
    if (hasImage) {
        // zoom_ follows the current window's scale, and ShowZoom puts it in the editor without
        // rerunning the zoom command.
        zoom_ = child->Scale();
        ShowZoom(zoom_);
    }
    if (child) {
        // The tool buttons show the tool of the window at hand.
        for (QAction* button : toolGroup_->actions())
            if (button->data().toInt() == child->Tool()) button->setChecked(true);
    }
    rsZoom_->setEnabled(hasImage);
    const std::span<const TCommand> rows = Commands();
    const TClipboardHolds clipboard = commands::ClipboardHolds();
    // Indexes match because BuildActions made one action per row in order; rows without a handler
    // always stay disabled.
    for (size_t i = 0; i < rows.size(); ++i)
        actions_[i]->setEnabled(rows[i].handler && rows[i].rule.Allows(format, clipboard));
    // Submenus come after the menus that hold them, so the last are judged first.
    for (auto it = menus_.rbegin(); it != menus_.rend(); ++it) {
        const auto& [row, menu] = *it;
        bool enabled = row->rule.Allows(format, clipboard);
        // A submenu is enabled only if its rule allows it and it has at least one enabled item
        // that is not a separator; nested submenus were judged earlier in this loop, so their menu
        // actions count as items.
        if (row->submenu) {
            const QList<QAction*> items = menu->actions();
            enabled = enabled && std::any_of(items.begin(), items.end(), [](QAction* item) {
                          return !item->isSeparator() && item->isEnabled();
                      });
        }
        menu->menuAction()->setEnabled(enabled);
    }
}

bool TFormMain::RunPrintDialog(int pages, TzalPrinter& printer) { return ::RunPrintDialog(this, pages, printer); }

void TFormMain::RunPrinterSetup() { ::RunPrinterSetup(this); }

void TFormMain::ShowZoom(double zoom) {
    // Showing a window's zoom is no zoom command: running it would resize
    // the window and end its fit to the frame.
    zoomDetached_ = true;
    rsZoom_->SetValue(zoom);
    zoomDetached_ = false;
    // The spin step is recomputed for the shown zoom by ZoomIncrement.
    rsZoom_->SetIncrement(commands::ZoomIncrement(zoom));
}

bool TFormMain::AppWindowHook(uint32_t message, intptr_t lParam) {
    // Any other message returns false, so the caller goes on handling it.
    if (message != kShellMessage) return false;
    if (isMinimized()) showNormal();
    raise();
    activateWindow();
    // An lParam of 0 only brings the window forward and opens nothing.
    if (lParam == 0) return true;
    QString fileName;
    try {
        platform::TRegistry registry(platform::HKEY_CURRENT_USER);
        const QString key = QString::fromLatin1(kPixwrightKey);
        if (registry.OpenKey(key, false)) {
            // The value is deleted after it is read, so the same name is not opened twice; the key
            // named kPixwrightKey plus "Shell" is removed as well.
            fileName = registry.ReadString(QStringLiteral("Shell"));
            registry.DeleteValue(QStringLiteral("Shell"));
            registry.CloseKey();
            registry.DeleteKey(key + QStringLiteral("Shell"));
        }
    } catch (const std::exception&) {
    }
    // An exception after the read keeps the name already read; an empty name, or one that is not
    // an existing file, is dropped without a message.
    if (!fileName.isEmpty() && QFileInfo(fileName).isFile()) OpenImageFile(fileName);
    return true;
}

void TFormMain::closeEvent(QCloseEvent* event) {
    // Every changed picture is asked about before any window goes; a Cancel
    // keeps the program with all its windows.
    for (QMdiSubWindow* window : mdiArea_->subWindowList()) {
        auto* child = qobject_cast<TFormChild*>(window);
        // The first refusal ignores the close event, and the windows after it are not asked.
        if (child && !commands::MayCloseImageWindow(*this, *child)) {
            event->ignore();
            return;
        }
    }
    QMainWindow::closeEvent(event);
}

void TFormMain::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // Runs on the first show only, so showing the frame again after a hide does not reopen the
    // start file.
    if (shownOnce_) return;
    shownOnce_ = true;
    // A start name that is not an existing file is ignored.
    if (!startFile_.isEmpty() && QFileInfo(startFile_).isFile()) OpenImageFile(startFile_);
}
