/*
 * A tabbed TWAIN preferences dialog with five pages: source, transfer, layout, orientation and
 * color. Each page is built by its own Build method, which keeps its controls in members. The
 * constructor builds the pages, fills the controls from the TzalTWAIN component, and only then
 * calls Wire to connect the handlers. Some handlers write straight to the component; the others
 * only enable Apply. showEvent defers FormActivate until the dialog is up, and both Escape and
 * Close go through btnCloseClick.
 */
#include "twain/app/dlg_twain_pref.h"

#include "imaging/components/controls/real_edit.h"
#include "twain/app/twain_component.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

namespace {

// Sets the object name and returns the same typed pointer, so creating, naming and storing a
// control fit in one expression.
template <typename W>
W* Named(W* widget, const char* name) {
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

// Each entry's code is kept as item data in the given order. Handlers read the code, not the
// caption.
QComboBox* CodeList(const char* name, std::initializer_list<std::pair<const char*, int>> entries) {
    auto* box = Named(new QComboBox, name);
    for (auto [text, code] : entries)
        box->addItem(QString::fromLatin1(text), code);
    return box;
}

// The step is always 1, whatever the number of decimals.
TzalRealSpin* Spin(const char* name, double value, int decimals, const QString& hint = QString()) {
    auto* spin = Named(new TzalRealSpin, name);
    spin->SetDecimals(decimals);
    spin->SetIncrement(1);
    spin->SetValue(value);
    spin->setToolTip(hint);
    spin->setMinimumWidth(72);
    return spin;
}

// The buddy lets the & mnemonic in the caption move focus to the control.
QLabel* Buddy(const QString& caption, QWidget* buddy) {
    auto* label = new QLabel(caption);
    label->setBuddy(buddy);
    return label;
}

struct FileFormatName {
    TTwnFileFmt format;
    const char* text;
};
// This order is the list's order. FillFileFormats keeps only the formats the component reports.
constexpr FileFormatName kFileFormatNames[] = {
    {TTwnFileFmt::TWFF_TIFF, "TIFF"},   {TTwnFileFmt::TWFF_BMP, "Bitmap"},
    {TTwnFileFmt::TWFF_JFIF, "JPEG"},   {TTwnFileFmt::TWFF_FPX, "FPX"},
    {TTwnFileFmt::TWFF_TIFFMULTI, "TIFF-Multi"}, {TTwnFileFmt::TWFF_PNG, "PNG"},
    {TTwnFileFmt::TWFF_SPIFF, "SPIFF"}, {TTwnFileFmt::TWFF_EXIF, "EXIF"},
};

}  // namespace

TDlgTwainPref::TDlgTwainPref(TzalTWAIN& twain, QWidget* parent) : QDialog(parent), twain_(twain) {
    // Paired with restoreOverrideCursor at the end of the constructor, covering the component
    // queries made while loading.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    setObjectName(QStringLiteral("DlgTwainPref"));
    setWindowTitle(QStringLiteral("TWAIN Preferences"));
    // ShowRefusal is a replaceable callback. By default it shows a warning titled with the
    // dialog's title.
    ShowRefusal = [this](const QString& text) { QMessageBox::warning(this, windowTitle(), text); };

    pageControl_ = Named(new QTabWidget(this), "PageControl");
    // Pages, captions and object names are matched by index, so all three lists must stay in the
    // same order.
    pages_ = {BuildSourcePage(), BuildTransferPage(), BuildLayoutPage(), BuildOrientationPage(), BuildColorPage()};
    pageCaptions_ = {QStringLiteral(" Source "), QStringLiteral(" Transfer "), QStringLiteral(" Layout "),
                     QStringLiteral(" Orientation "), QStringLiteral(" Color ")};
    const char* pageNames[] = {"tsSelect", "tsTransfer", "tsLayout", "tsOrientation", "tsColor"};
    for (int i = 0; i < pages_.size(); ++i) {
        pages_[i]->setObjectName(QString::fromLatin1(pageNames[i]));
        pageControl_->addTab(pages_[i], pageCaptions_[i]);
    }

    btnScan_ = Named(new QPushButton(QStringLiteral("&Scan")), "btnScan");
    btnApply_ = Named(new QPushButton(QStringLiteral("&Apply")), "btnApply");
    btnClose_ = Named(new QPushButton(QStringLiteral("&Close")), "btnClose");
    btnScan_->setDefault(true);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    for (QPushButton* b : {btnScan_, btnApply_, btnClose_}) {
        b->setFixedSize(81, 25);
        buttons->addWidget(b);
    }
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(pageControl_);
    layout->addLayout(buttons);
    // Wide enough for every tab: the desktop's fonts are larger than the
    // form was drawn for.
    const int tabsWidth = pageControl_->tabBar()->sizeHint().width() + 40;
    // The dialog is at least 288 by 352. For example, a tab bar hint of 300 gives a width of 340.
    resize(std::max(288, tabsWidth), std::max(352, sizeHint().height()));

    // Both buttons start disabled; edits turn Apply on through EnableApply.
    btnScan_->setEnabled(false);
    btnApply_->setEnabled(false);
    eFileName_->setText(twain_.Filename());
    FillFileFormats();
    const TTwnXferType mech = twain_.XferMech();
    // Any mechanism that IsFileTransfer accepts shows as the single File entry. The others select
    // the entry with their own code.
    cbTransfer_->setCurrentIndex(cbTransfer_->findData(int(IsFileTransfer(mech) ? TWFX_FILES : mech)));
    SetFileControlsEnabled(IsFileTransfer(mech));
    LoadDefaults();
    SelectSourcePredefined();
    // Values are loaded before the handlers are connected, so filling the controls does not count
    // as the user's edits.
    Wire();
    btnScan_->setFocus();
    QApplication::restoreOverrideCursor();
}

TDlgTwainPref::~TDlgTwainPref() = default;

QWidget* TDlgTwainPref::BuildSourcePage() {
    auto* page = new QWidget;
    auto* source = new QGroupBox(QStringLiteral("Default Source"));
    cbSource_ = Named(new QComboBox, "cbSource");
    // The dashes stand in the labels until a source's details are shown.
    lManufactValue_ = Named(new QLabel(QStringLiteral(" - ")), "lManufactValue");
    lProdVerValue_ = Named(new QLabel(QStringLiteral(" - ")), "lProdVerValue");
    lProtVerValue_ = Named(new QLabel(QStringLiteral(" - ")), "lProtVerValue");
    auto* sourceForm = new QFormLayout(source);
    sourceForm->addRow(cbSource_);
    sourceForm->addRow(QStringLiteral("Manufacturer:"), lManufactValue_);
    sourceForm->addRow(QStringLiteral("Product version:"), lProdVerValue_);
    sourceForm->addRow(QStringLiteral("Protocol version:"), lProtVerValue_);

    auto* settings = new QGroupBox(QStringLiteral("Settings"));
    cbDriverSetting_ = Named(new QCheckBox(QStringLiteral("&Use driver's own settings")), "cbDriverSetting");
    cbPredefName_ = Named(new QComboBox, "cbPredefName");
    cbPredefName_->setEditable(true);
    // The list is editable so a new name can be typed, while NoInsert keeps Enter from adding it
    // as an entry. Adding is left to btnAdd.
    cbPredefName_->setInsertPolicy(QComboBox::NoInsert);
    cbPredefName_->setToolTip(QStringLiteral("Enter a name to store selection as a predefined setting."));
    btnAdd_ = Named(new QPushButton(QStringLiteral("A&dd")), "btnAdd");
    btnDelete_ = Named(new QPushButton(QStringLiteral("D&elete")), "btnDelete");
    auto* grid = new QGridLayout(settings);
    grid->addWidget(cbDriverSetting_, 0, 0, 1, 2);
    grid->addWidget(Buddy(QStringLiteral("&Predefined:"), cbPredefName_), 1, 0);
    grid->addWidget(cbPredefName_, 1, 1);
    auto* row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(btnAdd_);
    row->addWidget(btnDelete_);
    grid->addLayout(row, 2, 0, 1, 2);

    auto* layout = new QVBoxLayout(page);
    layout->addWidget(source);
    layout->addWidget(settings);
    layout->addStretch();
    return page;
}

QWidget* TDlgTwainPref::BuildTransferPage() {
    auto* page = new QWidget;
    auto* transfer = new QGroupBox(QStringLiteral("Transfer"));
    cbTransfer_ = CodeList("cbTransfer", {{"Native", TWFX_NATIVE}, {"File", TWFX_FILES}, {"Memory", TWFX_MEMORY}});
    cbDisableAfter_ = Named(new QCheckBox(QStringLiteral("&Disable after acquire")), "cbDisableAfter");
    cbIndicators_ = Named(new QCheckBox(QStringLiteral("S&how scanning indicators")), "cbIndicators");
    // Both boxes start checked. After Wire, their toggled handlers write to the component
    // directly.
    cbDisableAfter_->setChecked(true);
    cbIndicators_->setChecked(true);
    auto* transferForm = new QFormLayout(transfer);
    transferForm->addRow(Buddy(QStringLiteral("&Mechanism:"), cbTransfer_), cbTransfer_);
    transferForm->addRow(cbDisableAfter_);
    transferForm->addRow(cbIndicators_);

    auto* file = new QGroupBox(QStringLiteral("File"));
    eFileName_ = Named(new QLineEdit, "eFileName");
    btnPathSelect_ = Named(new QToolButton, "btnPathSelect");
    btnPathSelect_->setText(QStringLiteral("..."));
    btnPathSelect_->setToolTip(QStringLiteral("Select file name"));
    cbFileFormat_ = Named(new QComboBox, "cbFileFormat");
    lFileName_ = Named(Buddy(QStringLiteral("File &name:"), eFileName_), "lFileName");
    lFileFormat_ = Named(Buddy(QStringLiteral("File &format:"), cbFileFormat_), "lFileFormat");
    auto* nameRow = new QHBoxLayout;
    nameRow->addWidget(eFileName_);
    nameRow->addWidget(btnPathSelect_);
    auto* fileForm = new QFormLayout(file);
    fileForm->addRow(lFileName_, nameRow);
    fileForm->addRow(lFileFormat_, cbFileFormat_);

    auto* layout = new QVBoxLayout(page);
    layout->addWidget(transfer);
    layout->addWidget(file);
    layout->addStretch();
    return page;
}

QWidget* TDlgTwainPref::BuildLayoutPage() {
    auto* page = new QWidget;
    auto* resolution = new QGroupBox(QStringLiteral("Resolution"));
    cbUnit_ = CodeList("cbUnit", {{"Inch", 0}, {"Centimeter", 1}, {"Picas", 2}, {"Points", 3}, {"Twips", 4},
                                  {"Pixel", 5}});
    // No unit is selected at first, so SelectedCode on this list yields none.
    cbUnit_->setCurrentIndex(-1);
    const QString minMax = QStringLiteral("min..max");
    rsHoriz_ = Spin("rsHoriz", 300, 2, minMax);
    rsVert_ = Spin("rsVert", 300, 2, minMax);
    cbHoriz_ = Named(new QComboBox, "cbHoriz");
    cbVert_ = Named(new QComboBox, "cbVert");
    // The combos sit in the same grid cells as the spins and start hidden there.
    cbHoriz_->hide();
    cbVert_->hide();
    cbAspect_ = Named(new QCheckBox(QStringLiteral("&Keep aspect ratio")), "cbAspect");
    cbAspect_->setChecked(true);
    lHoriz_ = Named(Buddy(QStringLiteral("&Horizontal:"), rsHoriz_), "lHoriz");
    lVert_ = Named(Buddy(QStringLiteral("&Vertical:"), rsVert_), "lVert");
    LockVerticalToAspect();
    auto* resGrid = new QGridLayout(resolution);
    resGrid->addWidget(Buddy(QStringLiteral("&Unit:"), cbUnit_), 0, 0);
    resGrid->addWidget(cbUnit_, 0, 1);
    resGrid->addWidget(lHoriz_, 1, 0);
    resGrid->addWidget(rsHoriz_, 1, 1);
    resGrid->addWidget(cbHoriz_, 1, 1);
    resGrid->addWidget(lVert_, 2, 0);
    resGrid->addWidget(rsVert_, 2, 1);
    resGrid->addWidget(cbVert_, 2, 1);
    resGrid->addWidget(cbAspect_, 3, 0, 1, 2);

    auto* aoi = new QGroupBox(QStringLiteral("AOI"));
    rsLeft_ = Spin("rsLeft", 1, 1);
    rsTop_ = Spin("rsTop", 1, 2);
    rsRight_ = Spin("rsRight", 1, 2);
    rsBottom_ = Spin("rsBottom", 1, 2);
    auto* aoiGrid = new QGridLayout(aoi);
    aoiGrid->addWidget(Buddy(QStringLiteral("&Left:"), rsLeft_), 0, 0);
    aoiGrid->addWidget(rsLeft_, 0, 1);
    aoiGrid->addWidget(Buddy(QStringLiteral("To&p:"), rsTop_), 0, 2);
    aoiGrid->addWidget(rsTop_, 0, 3);
    aoiGrid->addWidget(Buddy(QStringLiteral("&Right:"), rsRight_), 1, 0);
    aoiGrid->addWidget(rsRight_, 1, 1);
    aoiGrid->addWidget(Buddy(QStringLiteral("&Bottom:"), rsBottom_), 1, 2);
    aoiGrid->addWidget(rsBottom_, 1, 3);

    auto* layout = new QVBoxLayout(page);
    layout->addWidget(resolution);
    layout->addWidget(aoi);
    layout->addStretch();
    return page;
}

QWidget* TDlgTwainPref::BuildOrientationPage() {
    auto* page = new QWidget;
    auto* orientation = new QGroupBox(QStringLiteral("Orientation"));
    auto* grid = new QGridLayout(orientation);
    auto* group = new QButtonGroup(page);
    const struct {
        const char* name;
        int degrees;
        const char* caption;
    } buttons[] = {{"sb0degree", 0, "0 degree (Portrait)"},
                   {"sb90degree", 90, "90 degree"},
                   {"sb180degree", 180, "180 degree"},
                   {"sb270degree", 270, "270 degree (Landscape)"}};
    int row = 0;
    for (const auto& b : buttons) {
        auto* button = Named(new QToolButton, b.name);
        button->setCheckable(true);
        button->setAutoRaise(true);
        // The angle is kept in the Tag property and read back by the click handler in Wire.
        button->setProperty("Tag", b.degrees);
        // The glyph: an arrow pointing where the top of the page goes.
        const Qt::ArrowType arrows[] = {Qt::UpArrow, Qt::RightArrow, Qt::DownArrow, Qt::LeftArrow};
        button->setArrowType(arrows[row]);
        group->addButton(button);
        degreeButtons_ << button;
        grid->addWidget(button, row, 0);
        grid->addWidget(new QLabel(QString::fromLatin1(b.caption)), row, 1);
        ++row;
    }
    // The buttons share an exclusive QButtonGroup, so checking another one unchecks 0 degrees.
    degreeButtons_.first()->setChecked(true);

    auto* rotation = new QGroupBox(QStringLiteral("Rotation"));
    seRotation_ = Spin("seRotation", 1, 0);
    auto* rotForm = new QFormLayout(rotation);
    rotForm->addRow(Buddy(QStringLiteral("&Degrees:"), seRotation_), seRotation_);

    auto* layout = new QVBoxLayout(page);
    layout->addWidget(orientation);
    layout->addWidget(rotation);
    layout->addStretch();
    return page;
}

QWidget* TDlgTwainPref::BuildColorPage() {
    auto* page = new QWidget;
    auto* color = new QGroupBox(QStringLiteral("Color Settings"));
    // Sorted by caption, as the list shows them.
    cbPixelType_ = CodeList("cbPixelType", {{"Blacb & White", TWPT_BW},
                                            {"Color 256", TWPT_PALETTE},
                                            {"Gray 256", TWPT_GRAY},
                                            {"True Color 16.7 mill", TWPT_RGB}});
    // The color list starts with nothing selected.
    cbPixelType_->setCurrentIndex(-1);
    auto* form = new QFormLayout(color);
    form->addRow(QStringLiteral("Color:"), cbPixelType_);
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(color);
    layout->addStretch();
    return page;
}

// The list is cleared first so repeated calls do not duplicate entries. If the current format is
// not among those offered, findData returns -1 and nothing is selected.
void TDlgTwainPref::FillFileFormats() {
    cbFileFormat_->clear();
    for (const FileFormatName& f : kFileFormatNames)
        if (twain_.FileFormats().Contains(f.format))
            cbFileFormat_->addItem(QString::fromLatin1(f.text), int(f.format));
    cbFileFormat_->setCurrentIndex(cbFileFormat_->findData(int(twain_.FileFormat())));
}

void TDlgTwainPref::Wire() {
    // The lambdas drop the signal's arguments; each handler reads the controls itself.
    connect(pageControl_, &QTabWidget::currentChanged, this, [this] { PageControlChange(); });
    // activated fires only on the user's choice, not on setCurrentIndex, so filling the list never
    // triggers the handler.
    connect(cbSource_, &QComboBox::activated, this, [this] { cbSourceChange(); });
    connect(cbDriverSetting_, &QCheckBox::clicked, this, [this] { cbDriverSettingClick(); });
    // currentTextChanged fires on typing as well as on selection, including changes made from
    // code.
    connect(cbPredefName_, &QComboBox::currentTextChanged, this, [this] { cbPredefNameChange(); });
    connect(btnAdd_, &QPushButton::clicked, this, [this] { btnAddClick(); });
    connect(btnDelete_, &QPushButton::clicked, this, [this] { btnDeleteClick(); });
    connect(cbTransfer_, &QComboBox::activated, this, [this] { cbTransferChange(); });
    connect(cbDisableAfter_, &QCheckBox::toggled, this,
            [this](bool on) { twain_.SetDisableAfterAcquire(on); });
    connect(cbIndicators_, &QCheckBox::toggled, this, [this](bool on) { twain_.SetShowIndicators(on); });
    // textEdited fires only for the user's typing, not for setText.
    connect(eFileName_, &QLineEdit::textEdited, this, [this] { eFileNameChange(); });
    connect(cbFileFormat_, &QComboBox::activated, this, [this] { cbFileFormatChange(); });
    connect(btnPathSelect_, &QToolButton::clicked, this, [this] { btnPathSelectClick(); });
    connect(cbUnit_, &QComboBox::activated, this, [this] { cbUnitChange(); });
    rsHoriz_->OnChange = [this](TzalRealEdit*) { rsHorizChange(); };
    rsVert_->OnChange = [this](TzalRealEdit*) { EnableApply(); };
    for (TzalRealSpin* s : {rsLeft_, rsTop_, rsRight_, rsBottom_}) {
        // placingArea_ is set while the dialog fills the area itself. Only the user's edits mark
        // the area as chosen.
        s->OnChange = [this](TzalRealEdit*) {
            if (!placingArea_)
                areaChosen_ = true;
            EnableApply();
        };
    }
    seRotation_->OnChange = [this](TzalRealEdit*) { EnableApply(); };
    connect(cbHoriz_, &QComboBox::activated, this, [this] { cbHorizChange(); });
    connect(cbVert_, &QComboBox::activated, this, [this] { cbVertChange(); });
    connect(cbAspect_, &QCheckBox::clicked, this, [this] { cbAspectClick(); });
    for (QToolButton* b : degreeButtons_)
        connect(b, &QToolButton::clicked, this, [this, b] { sbDegreeClick(b->property("Tag").toInt()); });
    connect(btnApply_, &QPushButton::clicked, this, [this] { btnApplyClick(); });
    connect(btnScan_, &QPushButton::clicked, this, [this] { btnScanClick(); });
    connect(btnClose_, &QPushButton::clicked, this, [this] { btnCloseClick(); });
}

void TDlgTwainPref::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // After the dialog is up: activation pumps events and opens sources,
    // which must not run inside the show itself.
    QTimer::singleShot(0, this, [this] { FormActivate(); });
}

// QDialog calls reject for Escape and for closing the window, so every way of closing goes through
// btnCloseClick.
void TDlgTwainPref::reject() { btnCloseClick(); }

// This is const because it changes only the button, not the dialog's state.
void TDlgTwainPref::EnableApply() const { btnApply_->setEnabled(true); }
