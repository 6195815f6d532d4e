#pragma once
// The image arithmetic dialog ("Image compute"): two open images of the
// same size and format, an operation and its factors, previewed on reduced
// copies as they are chosen.
#include <QDialog>
#include <QString>
#include <cstdint>
#include <memory>

class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;
class TzalImage;
class TzalImageCtrl;
class TzalImageMath;
class TzalRealSpin;

class TFormMath : public QDialog {
    Q_OBJECT
public:
    explicit TFormMath(QWidget* parent = nullptr);
    ~TFormMath() override;

    // Offers image as a first source under name; without one, under the
    // name part of its file name.
    void AddImage(TzalImage* image, const QString& name = QString());

    // Factor 1 for index 0, factor 2 for 1, 0 otherwise.
    double GetBlendFactor(int index) const;
    // The operation code of the chosen method.
    uint8_t GetMethod() const { return operation_; }
    // The image chosen as source 1 (index 0) or 2 (index 1); nullptr
    // without a choice or for another index.
    TzalImage* GetSourceImage(int index) const;
    // Whether the chosen operation reads a second image.
    bool UsesSource2() const;

    void cbImage1Change();
    void cbImage2Change();
    void cbMethodChange();

    // Cancel and Esc free the previews.
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    QGroupBox* SourceGroup(int index);
    void UpdateOk();

    TzalImageCtrl *icSource1_, *icSource2_, *icResult_;
    QComboBox *cbImage1_, *cbImage2_, *cbMethod_;
    QLabel *lBlendFactor1_, *lBlendFactor2_;
    TzalRealSpin *rsBlendFactor1_, *rsBlendFactor2_;
    QGroupBox* gbSource2_ = nullptr;
    QPushButton* btnOK_ = nullptr;
    uint8_t operation_ = 0;
    bool shownOnce_ = false;
    std::unique_ptr<TzalImageMath> math_;
};
