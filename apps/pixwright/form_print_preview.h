#pragma once
// The print preview window ("Print Preview"): the pages of its own printer
// one at a time, with paging, zoom, placement of the image on the page,
// the page margins, the printer set-up and printing. The command that opens
// it adds the pages (one per image window) and shows it modally.
#include "apps/pixwright/command_runner.h"

#include <QDialog>

class QComboBox;
class QLabel;
class QSpinBox;
class QStatusBar;
class QToolBar;
class QToolButton;
class TzalPrintPreview;
class TzalPrinter;

class TFormPrintPreview : public QDialog {
    Q_OBJECT
public:
    explicit TFormPrintPreview(QWidget* parent = nullptr);
    ~TFormPrintPreview() override;

    TzalPrinter* Printer() const { return zalPrinter_; }
    TzalPrintPreview* Preview() const { return zalPrintPreview_; }
    // How a failed print is told (a message box unless replaced).
    TShowMessage ShowMessage;
    // The status line: "Page n of m".
    QString StatusText() const;

    void FirstPage();
    void PreviousPage();
    void NextPage();
    void LastPage();
    void PageMarginClick();
    void SetupPrinterClick();
    void PrintClick();

private:
    QToolButton* AddButton(const char* name, const QString& hint, int icon);
    void BuildToolBar();
    void ZoomChange(int index);
    void ScaleTextChanged(const QString& text);
    // Enables the paging buttons by the page shown and rewrites the status line.
    void PageChanged();

    QToolBar* toolBar_ = nullptr;
    QToolButton *tbFirstPage_ = nullptr, *tbPreviousPage_ = nullptr, *tbNextPage_ = nullptr,
                *tbLastPage_ = nullptr, *tbCentre_ = nullptr, *tbFitToPage_ = nullptr;
    QComboBox* cbZoom_ = nullptr;
    QSpinBox* seScaleImage_ = nullptr;
    TzalPrintPreview* zalPrintPreview_ = nullptr;
    TzalPrinter* zalPrinter_ = nullptr;
    QStatusBar* statusBar_ = nullptr;
    QLabel* status_ = nullptr;
};
