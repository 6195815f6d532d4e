/*
 * Hosts a print preview bound to its own printer. The constructor sets the printer to millimetres
 * with 20 mm margins, builds the tool bar, then the preview widget and the status line. Paging
 * buttons set the preview's page number and then call PageChanged, which the printer's OnNewPage
 * callback also calls. The zoom list holds three fit modes followed by fixed percentages. The
 * margin dialog copies the printer's values in and writes them back only when accepted. Printing
 * runs through RunCommand, with failures reported through ShowMessage.
 */
#include "apps/pixwright/form_print_preview.h"

#include "apps/pixwright/dialog_fields.h"
#include "apps/pixwright/form_page_margin.h"
#include "apps/pixwright/preview_icons.h"
#include "apps/pixwright/printer_setup.h"
#include "imaging/components/print_preview.h"
#include "imaging/components/printer.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QSpinBox>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// These values equal the first three zoom list indexes; the percentage entries start at index 3.
enum TZoomItem { ziWholePage, ziPageWidth, ziPageHeight };
constexpr int kZoomPercents[] = {25, 50, 75, 100, 150, 200};

}  // namespace

TFormPrintPreview::TFormPrintPreview(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("FormPrintPreview"));
    setWindowTitle(QStringLiteral("Print Preview"));
    // This is only an initial size; the window is widened below if the tool bar needs more room.
    resize(527, 571);
    // The default failure report is a warning box titled with this window's title.
    ShowMessage = [this](const QString& text) { QMessageBox::warning(this, windowTitle(), text); };

    zalPrinter_ = new TzalPrinter(this);
    zalPrinter_->setObjectName(QStringLiteral("zalPrinter"));
    zalPrinter_->SetUnitOfMeasurement(UM_MILLIMETER);
    zalPrinter_->SetMarginLeft(20);
    zalPrinter_->SetMarginTop(20);
    zalPrinter_->SetMarginRight(20);
    zalPrinter_->SetMarginBottom(20);
    zalPrinter_->SetPageBorderWidth(1);
    zalPrinter_->SetTitle(QStringLiteral("Imaging components from Veltrane"));
    zalPrinter_->Loaded();
    // This callback can run before zalPrintPreview_ exists, which is why PageChanged checks it for
    // null.
    zalPrinter_->OnNewPage = [this](TzalPrinter*) { PageChanged(); };

    BuildToolBar();
    zalPrintPreview_ = new TzalPrintPreview(this);
    // The 37 percent zoom does not last: ZoomToPage below replaces it.
    zalPrintPreview_->SetZoomPercent(37);
    zalPrintPreview_->SetzalPrinter(zalPrinter_);
    zalPrintPreview_->Loaded();
    statusBar_ = new QStatusBar(this);
    statusBar_->setObjectName(QStringLiteral("StatusBar"));
    statusBar_->setSizeGripEnabled(false);
    status_ = new QLabel(statusBar_);
    status_->setObjectName(QStringLiteral("StatusText"));
    statusBar_->addWidget(status_, 1);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(toolBar_);
    layout->addWidget(zalPrintPreview_, 1);
    layout->addWidget(statusBar_);

    // Wide enough for the whole tool bar: a desktop font may need more room
    // than the window's own size leaves.
    resize(std::max(width(), toolBar_->sizeHint().width()), height());
    // setCurrentIndex does not emit activated, so the matching zoom is applied explicitly on the
    // next line.
    cbZoom_->setCurrentIndex(ziWholePage);
    zalPrintPreview_->ZoomToPage();
    // This first call sets the paging buttons and the status line for the current page count,
    // possibly zero.
    PageChanged();
}

// The preview goes before its printer: it lets go of the page it shows.
TFormPrintPreview::~TFormPrintPreview() { delete zalPrintPreview_; }

// The int icon is cast to TPreviewIcon, so callers pass a TPreviewIcon value.
QToolButton* TFormPrintPreview::AddButton(const char* name, const QString& hint, int icon) {
    auto* button = new QToolButton(toolBar_);
    button->setObjectName(QString::fromLatin1(name));
    button->setToolTip(hint);
    button->setIcon(PreviewIcon(TPreviewIcon(icon)));
    button->setAutoRaise(true);
    button->setFixedSize(28, 26);
    toolBar_->addWidget(button);
    return button;
}

void TFormPrintPreview::BuildToolBar() {
    toolBar_ = new QToolBar(this);
    toolBar_->setObjectName(QStringLiteral("ToolBar"));
    toolBar_->setIconSize(QSize(20, 20));
    // Closing the preview is a reject, the same result as Esc.
    connect(AddButton("tbClose", QStringLiteral("Close Preview window"), piClose), &QToolButton::clicked, this,
            &QDialog::reject);
    connect(AddButton("tbPageMargin", QStringLiteral("Page margin"), piPageMargin), &QToolButton::clicked, this,
            &TFormPrintPreview::PageMarginClick);
    connect(AddButton("tbPrint", QStringLiteral("Print"), piPrint), &QToolButton::clicked, this,
            &TFormPrintPreview::PrintClick);
    connect(AddButton("tbSetupPrinter", QStringLiteral("Setup printer"), piSetupPrinter), &QToolButton::clicked,
            this, &TFormPrintPreview::SetupPrinterClick);
    toolBar_->addSeparator();
    tbFirstPage_ = AddButton("tbFirstPage", QStringLiteral("First page"), piFirstPage);
    tbPreviousPage_ = AddButton("tbPreviousPage", QStringLiteral("Previous page"), piPreviousPage);
    tbNextPage_ = AddButton("tbNextPage", QStringLiteral("Next page"), piNextPage);
    tbLastPage_ = AddButton("tbLastPage", QStringLiteral("Last page"), piLastPage);
    connect(tbFirstPage_, &QToolButton::clicked, this, &TFormPrintPreview::FirstPage);
    connect(tbPreviousPage_, &QToolButton::clicked, this, &TFormPrintPreview::PreviousPage);
    connect(tbNextPage_, &QToolButton::clicked, this, &TFormPrintPreview::NextPage);
    connect(tbLastPage_, &QToolButton::clicked, this, &TFormPrintPreview::LastPage);
    toolBar_->addSeparator();

    auto* label = new QLabel(QStringLiteral("  Zoom: "), toolBar_);
    label->setObjectName(QStringLiteral("lZoom"));
    toolBar_->addWidget(label);
    cbZoom_ = new QComboBox(toolBar_);
    cbZoom_->setObjectName(QStringLiteral("cbZoom"));
    cbZoom_->setFixedWidth(118);
    cbZoom_->addItems({QStringLiteral("Whole Page"), QStringLiteral("Page Width"), QStringLiteral("Page Height")});
    for (int percent : kZoomPercents) cbZoom_->addItem(QStringLiteral("%1%").arg(percent));
    // activated fires even when the user picks the entry already shown, so choosing Whole Page
    // again re-fits the page.
    connect(cbZoom_, &QComboBox::activated, this, &TFormPrintPreview::ZoomChange);
    toolBar_->addWidget(cbZoom_);
    toolBar_->addSeparator();

    tbCentre_ = AddButton("tbCentre", QStringLiteral("Centre image"), piCentre);
    tbFitToPage_ = AddButton("tbFitToPage", QStringLiteral("Fit image to page"), piFitToPage);
    // Checkable buttons pass their new state straight to the printer through toggled.
    for (QToolButton* check : {tbCentre_, tbFitToPage_}) check->setCheckable(true);
    connect(tbCentre_, &QToolButton::toggled, this, [this](bool down) { zalPrinter_->SetImageCenter(down); });
    connect(tbFitToPage_, &QToolButton::toggled, this,
            [this](bool down) { zalPrinter_->SetImageFitToPage(down); });
    // The range is 0..1000, and four characters are enough for "1000".
    seScaleImage_ = MakeSpin(toolBar_, "seScaleImage", 0, 1000, 100);
    seScaleImage_->findChild<QLineEdit*>()->setMaxLength(4);
    // textChanged fires on every keystroke, and ScaleTextChanged filters out text that is not a
    // number.
    connect(seScaleImage_, &QSpinBox::textChanged, this, &TFormPrintPreview::ScaleTextChanged);
    toolBar_->addWidget(seScaleImage_);
}

QString TFormPrintPreview::StatusText() const { return status_->text(); }

void TFormPrintPreview::PageChanged() {
    // With no preview yet, page 1 is assumed.
    const int page = zalPrintPreview_ ? zalPrintPreview_->PageNumber() : 1;
    const int count = zalPrinter_->GetPageCount();
    // For example, page 1 of 3 disables First and Previous and enables Next and Last; with 0
    // pages, all four are disabled.
    tbFirstPage_->setEnabled(page > 1);
    tbPreviousPage_->setEnabled(page > 1);
    tbNextPage_->setEnabled(page < count);
    tbLastPage_->setEnabled(page < count);
    status_->setText(QStringLiteral("Page %1 of %2").arg(page).arg(count));
}

void TFormPrintPreview::FirstPage() {
    zalPrintPreview_->SetPageNumber(1);
    PageChanged();
}

void TFormPrintPreview::PreviousPage() {
    const int page = zalPrintPreview_->PageNumber();
    // On the first page the number stays the same, and only the status line is rewritten.
    if (page > 1) zalPrintPreview_->SetPageNumber(page - 1);
    PageChanged();
}

void TFormPrintPreview::NextPage() {
    const int page = zalPrintPreview_->PageNumber();
    if (page < zalPrinter_->GetPageCount()) zalPrintPreview_->SetPageNumber(page + 1);
    PageChanged();
}

void TFormPrintPreview::LastPage() {
    // With no pages the page number is left untouched.
    if (zalPrinter_->GetPageCount() > 0) zalPrintPreview_->SetPageNumber(zalPrinter_->GetPageCount());
    PageChanged();
}

void TFormPrintPreview::ZoomChange(int index) {
    switch (index) {
    case ziWholePage: zalPrintPreview_->ZoomToPage(); break;
    case ziPageWidth: zalPrintPreview_->ZoomToWidth(); break;
    case ziPageHeight: zalPrintPreview_->ZoomToHeight(); break;
    default:
        // A percentage entry's index maps to the array by subtracting 3; index 5 gives
        // kZoomPercents[2] = 75, and any index past the array is ignored.
        if (index > ziPageHeight && index - ziPageHeight - 1 < int(std::size(kZoomPercents)))
            zalPrintPreview_->SetZoomPercent(kZoomPercents[index - ziPageHeight - 1]);
    }
}

void TFormPrintPreview::ScaleTextChanged(const QString& text) {
    // An emptied edit, or one that holds no number, leaves the scale alone.
    bool ok = false;
    // toInt sets ok to false for empty or non-numeric text, and negative numbers are rejected
    // next.
    const int percent = text.trimmed().toInt(&ok);
    if (ok && percent >= 0) zalPrinter_->SetImageScale(uint16_t(percent));
}

void TFormPrintPreview::PageMarginClick() {
    TFormPageMargin dialog(this);
    dialog.SetForceMargin(zalPrinter_->ForceMargin());
    dialog.SetMarginLeft(zalPrinter_->MarginLeft());
    dialog.SetMarginTop(zalPrinter_->MarginTop());
    dialog.SetMarginRight(zalPrinter_->MarginRight());
    dialog.SetMarginBottom(zalPrinter_->MarginBottom());
    // On Cancel the printer keeps all its old margins and the old force flag.
    if (dialog.exec() != QDialog::Accepted) return;
    zalPrinter_->SetForceMargin(dialog.ForceMargin());
    zalPrinter_->SetMarginLeft(dialog.MarginLeft());
    zalPrinter_->SetMarginTop(dialog.MarginTop());
    zalPrinter_->SetMarginRight(dialog.MarginRight());
    zalPrinter_->SetMarginBottom(dialog.MarginBottom());
}

void TFormPrintPreview::SetupPrinterClick() {
    // The printer reloads only after an accepted setup, but the preview is repainted either way.
    if (RunPrinterSetup(this)) zalPrinter_->PrinterChanged();
    zalPrintPreview_->Invalidate();
}

void TFormPrintPreview::PrintClick() {
    // With no pages, Print does nothing.
    if (zalPrinter_->GetPageCount() < 1) return;
    RunCommand([this] { zalPrinter_->Print(); }, ShowMessage);
}
