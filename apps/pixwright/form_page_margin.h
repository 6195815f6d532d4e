#pragma once
// The page margin dialog ("Page margin"): the four margins in the printer's
// unit and whether they are forced, filled and read by the print preview.
#include <QDialog>

class QCheckBox;
class TzalRealSpin;

class TFormPageMargin : public QDialog {
    Q_OBJECT
public:
    explicit TFormPageMargin(QWidget* parent = nullptr);

    bool ForceMargin() const;
    void SetForceMargin(bool value);
    double MarginLeft() const;
    void SetMarginLeft(double value);
    double MarginTop() const;
    void SetMarginTop(double value);
    double MarginRight() const;
    void SetMarginRight(double value);
    double MarginBottom() const;
    void SetMarginBottom(double value);

private:
    TzalRealSpin* AddMargin(const char* name, const char* caption, int row, class QGridLayout* grid);

    TzalRealSpin *rsLeft_, *rsTop_, *rsRight_, *rsBottom_;
    QCheckBox* cbForceMargin_;
};
