#pragma once
// The save options dialog ("Compress"): one page per file format with the
// compressions that format offers, enabled by what the image's pixel format
// allows. The last choice per format is kept in the settings store
// (StoreSaveOptions, save_choices.h), where the next save reads it.
#include "imaging/model/image_types.h"

#include <QDialog>
#include <cstdint>
#include <vector>

class QComboBox;
class QGroupBox;
class QRadioButton;
class QSpinBox;
class QTabWidget;
class TzalImage;
struct TSaveChoice;

class TFormFileCompress : public QDialog {
    Q_OBJECT
public:
    explicit TFormFileCompress(QWidget* parent = nullptr);

    // The starting values, set before SetFileFormat.
    void SetCompression(TzalCompress value) { compression_ = value; }
    void SetInterlaced(bool value) { interlaced_ = value; }
    void SetQuality(uint16_t value);

    // Shows the page of format, reads its stored values and, with an image,
    // enables the choices its pixel format allows (image may be null).
    void SetFileFormat(TzalImage* image, TzalFileFormat format);

    TzalCompress Compression() const { return compression_; }
    bool Interlaced() const { return interlaced_; }
    uint16_t Quality() const { return quality_; }
    TzalFileFormat FileFormat() const { return fileFormat_; }

private:
    struct TPage {
        QWidget* sheet = nullptr;
        QGroupBox* box = nullptr;  // the group whose buttons carry compressions
    };
    void BuildPages();
    QWidget* AddPage(const QString& caption, const QString& boxCaption, QGroupBox*& box);
    QRadioButton* AddChoice(QGroupBox* box, const TSaveChoice& choice);
    void LoadStored(TzalFileFormat format);
    void EnableChoices(TzalImageFormat format);
    void SelectCompressionButton(QGroupBox* box);
    void SaveStored();
    void OnChoiceClicked(QRadioButton* button);
    void OnPngQualityChanged(int index);

    QTabWidget* pages_ = nullptr;
    QSpinBox* seQuality_ = nullptr;
    QComboBox* cbPNGQuality_ = nullptr;
    QRadioButton* rbGIFInterlaced_ = nullptr;
    QRadioButton* rbGIFNonInterlaced_ = nullptr;
    QRadioButton* rbPNGStandard_ = nullptr;
    QRadioButton* rbPNGProgressive_ = nullptr;
    std::vector<std::pair<QRadioButton*, const TSaveChoice*>> choices_;
    std::vector<std::pair<TzalFileFormat, TPage>> formatPages_;

    TzalImage* image_ = nullptr;
    TzalFileFormat fileFormat_ = FF_BMP;
    TzalCompress compression_ = TzalCompress(0);
    uint16_t quality_ = 100;
    bool interlaced_ = false;
};
