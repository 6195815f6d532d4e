#pragma once
// The image information dialog ("Image Infomation"): the image's size,
// resolution, colour depth, used colours and modified state, and the text
// metadata that travels with it, edited and written back on OK.
#include <QDialog>

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QTabWidget;
class TzalImage;
class TzalImageInfo;

class TFormImageInfo : public QDialog {
    Q_OBJECT
public:
    explicit TFormImageInfo(QWidget* parent = nullptr);

    // Fills the Information page, then the others from the image's metadata.
    void SetImage(TzalImage* image);
    void SetImageInfo(TzalImageInfo* info);

    // The texts of the sizes shown, for a count of bytes and for a depth.
    static QString FileSizeText(uint32_t bytes);
    static QString PixelColorText(int bitCount);

    // Writes the edits back; false, writing nothing, when the page number
    // is no integer.
    bool WriteBack();

private:
    QWidget* BuildInformationPage();
    QWidget* BuildAdditionalPage();
    QWidget* BuildDocumentPage();
    QLabel* ValueLabel(const char* name, QWidget* parent);
    QLineEdit* Edit(const char* name, QWidget* parent);

    TzalImage* image_ = nullptr;
    TzalImageInfo* info_ = nullptr;
    QTabWidget* pages_ = nullptr;
    QLabel *lDimensionVal_, *lDimensionDpi_, *lResolutionVal_, *lPixelColorVal_, *lUsedColoursVal_, *lModifiedVal_,
        *lPixelWidthVal_, *lPixelHeightVal_, *lFileSizeValue_;
    QComboBox* cbFileFormat_ = nullptr;
    QLineEdit *eArtist_, *eCopyright_, *eDateTime_, *eDocumentName_, *ePageName_, *ePageNumber_, *eHostComputer_,
        *eMake_, *eModel_, *eSoftware_, *eVersion_;
    QPlainTextEdit* mDescription_ = nullptr;
};
