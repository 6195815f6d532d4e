/*
 * Main window of the scanning program, with a top panel holding two buttons and a source list, a
 * scrolling picture area, a status bar, and File, Special and About menus. Menu handlers and the
 * state helpers look up actions by object name through Item, so the menus must exist before
 * anything touches them. Every user command passes through Run, which turns an exception into an
 * error prompt. Busy adds a wait cursor around the longer component calls. zalTWAINDisableMenus
 * and zalTWAINEnableMenus switch the interface between scanning and idle, stopping or starting a
 * timer that releases memory kept from a transfer.
 */
#include "apps/scanwright/form_twain.h"

#include "apps/scanwright/form_src_info.h"
#include "apps/scanwright/picture_view.h"
#include "apps/scanwright/speed_button_glyphs.h"
#include "imaging/model/image.h"
#include "platform/large_memory.h"
#include "platform/rounding.h"
#include "twain/app/about_box.h"
#include "twain/app/still_image_launch.h"
#include "twain/app/twain_component.h"

#include <QActionGroup>
#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QMenuBar>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStatusBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <exception>

namespace {

// Used as the window title, as the caption of every default message box and as the component's
// product name.
const QString kCaption = QStringLiteral("Scanorion for Delphi");

// The form is laid out for this font by pixel size; a desktop without it
// gets its sans-serif font.
QFont FormFont() {
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(11);
    return font;
}

// This and the next two functions are the fallback prompts. The constructor installs each one only
// when the options supply no function of its own.
QMessageBox::StandardButton AskWithBox(QWidget* parent, const QString& text, QMessageBox::StandardButtons buttons) {
    return QMessageBox::question(parent, kCaption, text, buttons);
}

void TellWithBox(QWidget* parent, const QString& text) { QMessageBox::information(parent, kCaption, text); }

void ErrorBox(QWidget* parent, const QString& text) { QMessageBox::critical(parent, kCaption, text); }

// The message level of each "Error Level" item's tag.
constexpr TTwnErrorLevel kLevelOfTag[] = {ML_NONE, ML_INFO, ML_ERROR, ML_FULL};

}  // namespace

TFormTWAIN::TFormTWAIN(TFormTWAINOptions options, QWidget* parent)
    : QMainWindow(parent), prompts_(std::move(options.prompts)), arguments_(std::move(options.arguments)) {
    // Prompts supplied through the options take priority; any left empty fall back to plain
    // message boxes.
    if (!prompts_.confirm) prompts_.confirm = AskWithBox;
    if (!prompts_.inform) prompts_.inform = TellWithBox;
    if (!prompts_.error) prompts_.error = ErrorBox;
    setObjectName(QStringLiteral("FormTWAIN"));
    setWindowTitle(kCaption);
    setFont(FormFont());
    resize(444, 365);
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());

    // The order matters: the menus must exist before SetSpecialMenuState and SetColorFormat look
    // up their items. The component must exist before its events are bound, and the device launch
    // runs last because it may start an acquisition at once.
    BuildPanel();
    BuildMenus();
    // Single-shot timer. zalTWAINEnableMenus starts it and zalTWAINDisableMenus stops it, so the
    // release fires only after an idle stretch as long as the configured delay.
    rest_ = new QTimer(this);
    rest_->setSingleShot(true);
    rest_->setInterval(options.restDelay);
    connect(rest_, &QTimer::timeout, this, [] { platform::ReleaseKeptMemory(); });
    SetupComponent(std::move(options.manager));
    BindEvents();
    SetSpecialMenuState(false, false);
    StartFromDeviceLaunch();
}

TFormTWAIN::~TFormTWAIN() {
    // The component's events point at this form: none may fire while it goes.
    if (zalTWAIN_) {
        zalTWAIN_->OnEnableMenus = nullptr;
        zalTWAIN_->OnDisableMenus = nullptr;
        zalTWAIN_->OnFailure = nullptr;
        zalTWAIN_->OnCloseSource = nullptr;
    }
    zalTWAIN_.reset();
}

void TFormTWAIN::BuildPanel() {
    auto* central = new QWidget(this);
    auto* column = new QVBoxLayout(central);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    panel1_ = new QWidget(central);
    panel1_->setObjectName(QStringLiteral("Panel1"));
    panel1_->setFixedHeight(41);
    // Every button is 25 x 25 at y = 8 in the 41 px panel. The icon keeps the glyph's own size,
    // and the hint serves as both the tooltip and the status-bar tip.
    auto makeButton = [this](const char* name, const QString& hint, const QPixmap& glyph, int left) {
        auto* button = new QToolButton(panel1_);
        button->setObjectName(QString::fromLatin1(name));
        button->setAutoRaise(true);
        button->setIcon(QIcon(glyph));
        button->setIconSize(glyph.size());
        button->setToolTip(hint);
        button->setStatusTip(hint);
        button->setGeometry(left, 8, 25, 25);
        return button;
    };
    sbSource_ = makeButton("sbSource", QStringLiteral("Select Source"), scanwright::SelectSourceGlyph(), 8);
    sbAcquire_ = makeButton("sbAcquire", QStringLiteral("Acquire"), scanwright::AcquireGlyph(), 40);
    // Clicks go through Run, so a failing command shows an error prompt and does not escape into
    // the event loop.
    connect(sbSource_, &QToolButton::clicked, this, [this] { Run([this] { SourceClick(); }); });
    connect(sbAcquire_, &QToolButton::clicked, this, [this] { Run([this] { AcquireClick(); }); });
    sourceList_ = new QComboBox(panel1_);
    sourceList_->setObjectName(QStringLiteral("SourceList"));
    // Only the width is fixed here; the height follows the combo box's own size hint.
    sourceList_->setGeometry(88, 9, 233, sourceList_->sizeHint().height());
    column->addWidget(panel1_);

    scrollBox_ = new QScrollArea(central);
    scrollBox_->setObjectName(QStringLiteral("ScrollBox"));
    scrollBox_->setFrameShape(QFrame::NoFrame);
    // The content widget is not resized by the scroll area; LayoutImage sizes it. It takes the
    // viewport size when stretching and the image size otherwise, and the larger image size makes
    // the scroll bars appear.
    scrollBox_->setWidgetResizable(false);
    scrollContents_ = new QWidget;
    image1_ = new TPictureView(scrollContents_);
    image1_->setObjectName(QStringLiteral("Image1"));
    scrollBox_->setWidget(scrollContents_);
    // A stretch factor of 1 gives the scroll area all the height below the fixed-height panel.
    column->addWidget(scrollBox_, 1);
    setCentralWidget(central);

    auto* status = new QStatusBar(this);
    status->setObjectName(QStringLiteral("StatusBar1"));
    statusText_ = new QLabel(status);
    statusText_->setObjectName(QStringLiteral("StatusText"));
    status->addWidget(statusText_, 1);
    setStatusBar(status);
}

void TFormTWAIN::BuildMenus() {
    menuBar()->addMenu(BuildFileMenu());
    menuBar()->addMenu(BuildSpecialMenu());
    QAction* about = menuBar()->addAction(QStringLiteral("&About"));
    about->setObjectName(QStringLiteral("AboutItem"));
    connect(about, &QAction::triggered, this, [this] { Run([this] { zalTWAIN_->ShowAbout(); }); });
}

QAction* TFormTWAIN::AddItem(QMenu* menu, const char* name, const QString& caption, std::function<void()> handler) {
    QAction* item = menu->addAction(caption);
    item->setObjectName(QString::fromLatin1(name));
    // The handler is moved into the lambda, and every item the menus create runs its command
    // through Run.
    connect(item, &QAction::triggered, this, [this, handler = std::move(handler)] { Run(handler); });
    return item;
}

QAction* TFormTWAIN::AddCheck(QMenu* menu, const char* name, const QString& caption, bool checked,
                              std::function<void()> handler) {
    // QAction toggles the check before it emits triggered, so a handler that reads isChecked sees
    // the new state.
    QAction* item = AddItem(menu, name, caption, std::move(handler));
    item->setCheckable(true);
    item->setChecked(checked);
    return item;
}

QMenu* TFormTWAIN::BuildFileMenu() {
    auto* file = new QMenu(QStringLiteral("&File"), this);
    file->setObjectName(QStringLiteral("File1"));
    // Each time the menu opens, it copies the Show UI and Disable After checks from the component,
    // which can change them itself.
    connect(file, &QMenu::aboutToShow, this, [this] { FileMenuClick(); });
    AddItem(file, "AcquireItem", QStringLiteral("&Acquire"), [this] { AcquireClick(); });
    AddItem(file, "SourceItem", QStringLiteral("&Source ..."), [this] { SourceClick(); });
    // Sources have no icons here; the item stays for the menu's shape.
    AddItem(file, "SourceIconItem", QStringLiteral("Source Icon ..."), [] {})->setVisible(false);
    AddItem(file, "PreferenceItem", QStringLiteral("&Preference ..."), [this] { zalTWAIN_->ShowPreferences(); });
    file->addSeparator();

    QMenu* colors = file->addMenu(QStringLiteral("Color Format"));
    colors->setObjectName(QStringLiteral("ColorFormat1"));
    // A QActionGroup is exclusive by default, so checking one colour item clears the others.
    auto* colorGroup = new QActionGroup(colors);
    const struct {
        const char* name;
        const char* caption;
        int tag;
    } colorItems[] = {{"BW1", "BW", TWPT_BW}, {"Gray1", "Gray", TWPT_GRAY}, {"Palette1", "Palette", TWPT_PALETTE},
                      {"RGB1", "RGB", TWPT_RGB}};
    for (const auto& c : colorItems) {
        // The tag is copied into a local so that the lambda captures it by value.
        const int tag = c.tag;
        colorGroup->addAction(AddCheck(colors, c.name, QString::fromLatin1(c.caption), false,
                                       [this, tag] { SetColorFormat(tag); }));
    }

    QMenu* modes = file->addMenu(QStringLiteral("Transfer Mode"));
    modes->setObjectName(QStringLiteral("TransferMode1"));
    // When the submenu opens, its checks are reset from the component's current transfer
    // mechanism.
    connect(modes, &QMenu::aboutToShow, this, [this] { TransferModeClick(); });
    auto* modeGroup = new QActionGroup(modes);
    const struct {
        const char* name;
        const char* caption;
        TTwnXferType mech;
    } modeItems[] = {{"Native1", "&Native", TWFX_NATIVE}, {"File2", "&File", TWFX_FILES}, {"Memory1", "&Memory", TWFX_MEMORY}};
    for (const auto& m : modeItems) {
        const TTwnXferType mech = m.mech;
        modeGroup->addAction(AddCheck(modes, m.name, QString::fromLatin1(m.caption), mech == TWFX_NATIVE,
                                      [this, mech] { zalTWAIN_->SetXferMech(mech); }));
    }

    QMenu* levels = file->addMenu(QStringLiteral("Error &Level"));
    levels->setObjectName(QStringLiteral("ErrorLevel1"));
    connect(levels, &QMenu::aboutToShow, this, [this] { ErrorLevelClick(); });
    auto* levelGroup = new QActionGroup(levels);
    const struct {
        const char* name;
        const char* caption;
        int tag;
    } levelItems[] = {{"None1", "&None", 0}, {"Error1", "&Error", 2}, {"Information1", "&Information", 1}, {"Full1", "&Full", 3}};
    for (const auto& l : levelItems) {
        // Tags index kLevelOfTag; they do not follow menu order. Error has tag 2 and Information
        // has tag 1, so the items map to ML_NONE, ML_ERROR, ML_INFO and ML_FULL in that order.
        const TTwnErrorLevel level = kLevelOfTag[l.tag];
        // None starts checked, but ErrorLevelClick replaces the checks with the component's actual
        // level each time the submenu opens.
        levelGroup->addAction(AddCheck(levels, l.name, QString::fromLatin1(l.caption), l.tag == 0,
                                       [this, level] { zalTWAIN_->SetMessageLevel(level); }));
    }
    file->addSeparator();

    AddCheck(file, "ShowUIItem", QStringLiteral("Show User Interface"), true,
             [this] { zalTWAIN_->SetShowUI(Item("ShowUIItem")->isChecked()); });
    AddCheck(file, "DisableAfterItem", QStringLiteral("Disable After Acquire"), true,
             [this] { zalTWAIN_->SetDisableAfterAcquire(Item("DisableAfterItem")->isChecked()); });
    AddCheck(file, "EnableNegotiatItem", QStringLiteral("Enable Negotiation"), false, [] {});
    QMenu* adf = file->addMenu(QStringLiteral("ADF"));
    adf->setObjectName(QStringLiteral("ADF1"));
    AddCheck(adf, "EnableADFItem", QStringLiteral("Enable ADF"), false, [] {});
    AddCheck(adf, "EnableAutoFeedItem", QStringLiteral("Enable Auto Feed"), false, [] {});
    // Switching stretch on or off lays out the picture again for the new mode and repaints it.
    AddCheck(file, "StretchImageItem", QStringLiteral("Stretch Image"), true, [this] {
        LayoutImage();
        image1_->update();
    });
    file->addSeparator();
    AddItem(file, "Exit1", QStringLiteral("E&xit"), [this] { close(); });
    return file;
}

QMenu* TFormTWAIN::BuildSpecialMenu() {
    auto* special = new QMenu(QStringLiteral("&Special"), this);
    special->setObjectName(QStringLiteral("Special1"));
    AddItem(special, "OpenSMItem", QStringLiteral("&1 Open Source Manager"), [this] {
        // After the call, the Special items are derived again from the component's real state,
        // whether or not the manager opened.
        Busy([this] { zalTWAIN_->OpenSourceMgr(); });
        SetSpecialMenuState(zalTWAIN_->DSMOpen(), zalTWAIN_->DSOpen());
    });
    AddItem(special, "OpenSItem", QStringLiteral("&2 Open Source"), [this] {
        // Returning false here leaves OnNegotiation untouched and opens nothing.
        if (!zalTWAIN_->ConfirmDefaultSource()) return;
        // Stepping by hand: the source opens with its own settings.
        TzalTWAIN::TNotify negotiation = std::move(zalTWAIN_->OnNegotiation);
        zalTWAIN_->OnNegotiation = nullptr;
        // Restores the saved handler in its destructor, so OnNegotiation comes back even when
        // OpenSource throws and Run catches the exception further up.
        struct Rebind {
            TzalTWAIN& component;
            TzalTWAIN::TNotify& saved;
            ~Rebind() { component.OnNegotiation = std::move(saved); }
        } rebind{*zalTWAIN_, negotiation};
        Busy([this] { zalTWAIN_->OpenSource(QString()); });
    });
    AddItem(special, "SendItem", QStringLiteral("&3 Send ..."), [this] { zalTWAIN_->ShowNegotiateDialog(); });
    AddItem(special, "EnableItem", QStringLiteral("&4 Enable"), [this] {
        // The source may not honour the requested user-interface setting, so the check is copied
        // back from the component afterwards.
        Busy([this] { zalTWAIN_->EnableSource(Item("ShowUIItem")->isChecked()); });
        Item("ShowUIItem")->setChecked(zalTWAIN_->ShowUI());
    });
    AddItem(special, "EnableTransferItem", QStringLiteral("&5 Enable / Transfer"), [] {});
    AddItem(special, "DisableItem", QStringLiteral("&6 Disable"), [this] { Busy([this] { zalTWAIN_->DisableSource(); }); });
    AddItem(special, "CloseSItem", QStringLiteral("&7 Close Source"), [this] { Busy([this] { zalTWAIN_->CloseSource(); }); });
    AddItem(special, "CloseSMItem", QStringLiteral("&8 Close Source Manager"), [this] {
        Busy([this] { zalTWAIN_->CloseSourceMgr(); });
        SetSpecialMenuState(zalTWAIN_->DSMOpen(), zalTWAIN_->DSOpen());
    });
    special->addSeparator();
    AddItem(special, "SourceInfoItem", QStringLiteral("Source Info"), [this] {
        // A local modal dialog, destroyed once exec returns.
        TFormSrcInfo form(this);
        const TTwnSourceInfo& current = zalTWAIN_->GetSourceInfo();
        TTwnSourceInfo last;
        // lastSource_ is captured in zalTWAINDisableMenus while a scan is running, so it names the
        // source of the last scan.
        last.Assign(lastSource_);
        // With no source open the component knows no name: the source last
        // used is the one the user asks about.
        ShowSourceInfo(form, current.ProductName().isEmpty() && last.Id() != 0 ? &last : &current);
        form.exec();
    });
    return special;
}

void TFormTWAIN::SetupComponent(std::unique_ptr<TSourceManagerLibrary> manager) {
    zalTWAIN_ = std::make_unique<TzalTWAIN>(this, std::move(manager));
    TzalTWAIN& c = *zalTWAIN_;
    c.SetCountry(TzalCountry::UNITEDKINGDOM);
    // Only these three device events are requested from the source.
    TTwnDeviceEvents events;
    events.Include(TTwnDeviceEvent::TWDE_DEVICEOFFLINE);
    events.Include(TTwnDeviceEvent::TWDE_DEVICEREADY);
    events.Include(TTwnDeviceEvent::TWDE_DEVICEREMOVED);
    c.SetDeviceEventTypes(events);
    c.SetDIBHandleType(THDT_DIBSEC);
    TTwnFileFmts formats;
    formats.Include(TTwnFileFmt::TWFF_BMP);
    formats.Include(TTwnFileFmt::TWFF_JFIF);
    c.SetFileFormats(formats);
    // The name is set here for the first run and renewed in AcquireClick before every acquisition.
    c.SetFilename(transferFiles_.Name());
    c.SetLogFilename(QStringLiteral("C:\\APPTWN.LOG"));
    c.SetLogToFile(true);
    c.SetManufacturer(QStringLiteral("Veltrane"));
    c.SetMessageLevel(ML_INFO);
    c.SetProductFamily(QStringLiteral("Scanwright"));
    c.SetProductName(kCaption);
    c.SetReturnHandle(false);
    c.SetShowIndicators(false);
    // DialogHooks is shared by the class, so a hook installed earlier is kept; only a missing one
    // is filled in.
    if (!TzalTWAIN::DialogHooks().about) {
        TzalTWAIN::DialogHooks().about = [](TzalTWAIN&) {
            TzalAboutBox box(QApplication::activeWindow());
            box.exec();
        };
    }
}

void TFormTWAIN::StartFromDeviceLaunch() {
    // Arguments given through the options take precedence over the process's own command line.
    zalSTI_ = std::make_unique<TzalSTI>(arguments_.isEmpty() ? QCoreApplication::arguments() : arguments_, this);
    QString source;
    // Launch information is read only after registration succeeds. A non-empty source means a
    // device launched the program, and an acquisition starts at once.
    if (zalSTI_->RegisterLaunchApp(windowTitle(), QCoreApplication::applicationFilePath())) {
        zalSTI_->GetLaunchInfo(source);
        if (!source.isEmpty()) {
            zalSTI_->ReadDeviceInfo(zalSTI_->DeviceName());
            // Device types 0 to 2 get a bracketed prefix and any other value gets none, so type 1
            // gives "[Scanner] Launched by STI: " followed by the device name.
            static const char* const kKinds[] = {"[Default] ", "[Scanner] ", "[Camera] "};
            const int type = int(zalSTI_->DeviceType());
            const QString kind = type >= 0 && type < 3 ? QString::fromLatin1(kKinds[type]) : QString();
            ShowStatus(kind + QStringLiteral("Launched by STI: ") + zalSTI_->ActualDeviceName());
            Run([this, source] { zalTWAIN_->Acquire(source); });
        }
    }
    // Runs whether or not a device launch happened, leaving RGB checked in the Color Format menu.
    SetColorFormat(TWPT_RGB);
}

QString TFormTWAIN::StatusText() const { return statusText_->text(); }

QAction* TFormTWAIN::Item(const char* objectName) const {
    return findChild<QAction*>(QString::fromLatin1(objectName));
}

// An exception derived from std::exception shows its what() text, decoded as local 8-bit. Anything
// else shows a generic message. Nothing is rethrown, so the caller always continues.
void TFormTWAIN::Run(const std::function<void()>& command) {
    try {
        command();
    } catch (const std::exception& e) {
        prompts_.error(this, QString::fromLocal8Bit(e.what()));
    } catch (...) {
        prompts_.error(this, QStringLiteral("Unknown exception."));
    }
}

// The cursor is restored in a destructor, so it comes back even when the command throws. Override
// cursors stack, and each set here is paired with exactly one restore.
void TFormTWAIN::Busy(const std::function<void()>& command) {
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    struct Restore {
        ~Restore() { QGuiApplication::restoreOverrideCursor(); }
    } restore;
    command();
}

void TFormTWAIN::ShowStatus(const QString& text) { statusText_->setText(text); }

QMessageBox::StandardButton TFormTWAIN::Confirm(const QString& text, QMessageBox::StandardButtons buttons) {
    return prompts_.confirm(this, text, buttons);
}

void TFormTWAIN::Inform(const QString& text) { prompts_.inform(this, text); }

void TFormTWAIN::AcquireClick() {
    // Each acquisition gets a fresh transfer file name, and the component is told it before the
    // source opens.
    transferFiles_.Restart();
    zalTWAIN_->SetFilename(transferFiles_.Name());
    // No source picked in the list: the default one, which, when the user
    // chose it and it is gone, is named and not replaced by another.
    const QString source = sourceList_->currentText();
    if (source.isEmpty() && !zalTWAIN_->ConfirmDefaultSource()) return;
    // Reset before the attempt, so a failure reports only a condition recorded during this
    // acquisition.
    lastCondition_ = TWCC_SUCCESS;
    if (!zalTWAIN_->Acquire(source)) {
        Inform(QStringLiteral("Could not open data source!"));
        ShowStatus(NoImageText({TTwnImageEnd::Failed, lastCondition_}));
    }
}

void TFormTWAIN::SourceClick() { zalTWAIN_->SelectSource(); }

// The list is filled only once. After that, any entries present make later activations return
// early, but an empty result is fetched again on the next activation.
void TFormTWAIN::FormActivate() {
    update();
    if (sourceList_->count() > 0) return;
    QStringList sources;
    zalTWAIN_->GetSourceList(sources);
    sourceList_->addItems(sources);
    // Nothing is chosen for the user: an empty choice lets Acquire take the
    // source picked with Select Source.
    sourceList_->setCurrentIndex(-1);
}

void TFormTWAIN::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    // ActivationChange arrives both when the window gains focus and when it loses it;
    // isActiveWindow keeps only the gain.
    if (event->type() == QEvent::ActivationChange && isActiveWindow()) Run([this] { FormActivate(); });
}

void TFormTWAIN::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // A desktop without a window manager never activates the window: the
    // first showing fills the list too.
    if (!activated_) {
        activated_ = true;
        // A zero delay runs the fill after the showing has finished, and activated_ limits this to
        // the first show.
        QTimer::singleShot(0, this, [this] { Run([this] { FormActivate(); }); });
    }
}

void TFormTWAIN::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    LayoutImage();
}

// Open Source Manager is enabled only while the manager is closed, and Open Source only while the
// manager is open and no source is. The five source commands follow whether a source is open.
// Close Source Manager stays enabled in every state.
void TFormTWAIN::SetSpecialMenuState(bool managerOpen, bool sourceOpen) {
    Item("OpenSMItem")->setEnabled(!managerOpen);
    Item("OpenSItem")->setEnabled(managerOpen && !sourceOpen);
    for (const char* name : {"SendItem", "EnableItem", "EnableTransferItem", "DisableItem", "CloseSItem"})
        Item(name)->setEnabled(sourceOpen);
    Item("CloseSMItem")->setEnabled(true);
}

void TFormTWAIN::SetColorFormat(int pixelType) {
    colorFormat_ = pixelType;
    // A pixel type outside the four listed leaves name null, and every colour item is then
    // unchecked.
    const char* name = pixelType == TWPT_BW ? "BW1" : pixelType == TWPT_GRAY ? "Gray1"
                     : pixelType == TWPT_PALETTE ? "Palette1" : pixelType == TWPT_RGB ? "RGB1" : nullptr;
    for (const char* item : {"BW1", "Gray1", "Palette1", "RGB1"}) Item(item)->setChecked(name && !qstrcmp(item, name));
}

void TFormTWAIN::FileMenuClick() {
    Item("ShowUIItem")->setChecked(zalTWAIN_->ShowUI());
    Item("DisableAfterItem")->setChecked(zalTWAIN_->DisableAfterAcquire());
}

void TFormTWAIN::TransferModeClick() {
    const TTwnXferType mech = zalTWAIN_->XferMech();
    Item("Native1")->setChecked(mech == TWFX_NATIVE);
    Item("File2")->setChecked(IsFileTransfer(mech));
    Item("Memory1")->setChecked(mech == TWFX_MEMORY);
}

void TFormTWAIN::ErrorLevelClick() {
    const TTwnErrorLevel level = zalTWAIN_->MessageLevel();
    Item("None1")->setChecked(level == ML_NONE);
    Item("Error1")->setChecked(level == ML_ERROR);
    Item("Information1")->setChecked(level == ML_INFO);
    Item("Full1")->setChecked(level == ML_FULL);
}

// Does nothing for an empty picture. The absolute height is used so a negative height still gives
// a positive size. Without stretch, the picture and the scroll content both take the picture's
// natural size. With stretch, the picture is scaled to fit the area and keeps its aspect ratio.
void TFormTWAIN::LayoutImage() {
    const TzalImage& picture = image1_->Picture();
    if (picture.Empty()) return;
    const int bw = picture.Width(), bh = std::abs(picture.Height());
    if (!Item("StretchImageItem")->isChecked()) {
        image1_->SetStretch(false);
        image1_->setGeometry(0, 0, bw, bh);
        scrollContents_->resize(bw, bh);
        return;
    }
    scrollBox_->horizontalScrollBar()->setValue(0);
    scrollBox_->verticalScrollBar()->setValue(0);
    image1_->SetStretch(true);
    // The client area less the status bar and the top panel: the central
    // widget here, which holds the panel.
    const int w = centralWidget()->width();
    const int h = centralWidget()->height() - panel1_->height();
    // A zero dimension gives a scale of 1, so the division never takes place.
    const double sx = bw == 0 ? 1.0 : double(w) / bw;
    const double sy = bh == 0 ? 1.0 : double(h) / bh;
    QRect place;
    // The smaller scale wins. For a 444 x 300 area and an 800 x 600 picture, sx = 0.555 and sy =
    // 0.5, so the picture becomes 400 x 300 and is centred at x = 22. A picture limited by width
    // is centred vertically instead.
    if (sx >= sy) {
        const int width = int(std::nearbyint(sy * bw)), height = int(std::nearbyint(sy * bh));
        place = QRect(std::max(0, (w - width) / 2), 0, width, height);
    } else {
        const int width = int(std::nearbyint(sx * bw)), height = int(std::nearbyint(sx * bh));
        place = QRect(0, std::max(0, (h - height) / 2), width, height);
    }
    // Clamped at zero for the case where the central widget is shorter than the panel.
    scrollContents_->resize(std::max(0, w), std::max(0, h));
    image1_->setGeometry(place);
}

void TFormTWAIN::zalTWAINEnableMenus() {
    // Turns the acquire and source commands, in both the menus and the buttons, back on, and
    // rebuilds the Special menu from the component's real state.
    for (const char* name : {"AcquireItem", "SourceItem"}) Item(name)->setEnabled(true);
    sbSource_->setEnabled(true);
    sbAcquire_->setEnabled(true);
    SetSpecialMenuState(zalTWAIN_->DSMOpen(), zalTWAIN_->DSOpen());
    // The scanning is over: the transfer's memory, kept for reuse, goes back
    // once the program has rested a while, unless the next scan came first.
    rest_->start();
}

void TFormTWAIN::zalTWAINDisableMenus() {
    // Stopping the timer here keeps the kept memory from being released during the scan that is
    // starting.
    rest_->stop();
    // Remembered while the source is open, so Source Info can still describe it after the source
    // closes.
    lastSource_ = zalTWAIN_->SourceIdentity();
    for (const char* name : {"AcquireItem", "SourceItem"}) Item(name)->setEnabled(false);
    sbSource_->setEnabled(false);
    sbAcquire_->setEnabled(false);
    // Treats the manager and the source as both open during a scan, which disables the two Open
    // items and enables the source commands.
    SetSpecialMenuState(true, true);
    Item("ShowUIItem")->setChecked(zalTWAIN_->ShowUI());
}
