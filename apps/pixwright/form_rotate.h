#pragma once
// The rotate dialog ("Rotate"): direction, a quarter, half or free angle
// and the interpolation.
#include <QDialog>
#include <QStringList>

class QComboBox;
class QRadioButton;
class TzalImage;
class TzalRealSpin;

// The five interpolations of the rotate and affine dialogs, in the
// transform engine's order.
const QStringList& InterpolationNames();

class TFormRotate : public QDialog {
    Q_OBJECT
public:
    explicit TFormRotate(QWidget* parent = nullptr);

    // True for "&Right".
    bool GetClockwise() const;
    double GetDegrees() const;
    int GetMethod() const;
    // Only while the method list can be changed.
    void SetMethod(int index);
    // A palette image can only be turned by nearest neighbour.
    void SetImage(TzalImage* image);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QRadioButton *rbRight_, *rbLeft_, *rb90_, *rb180_, *rb270_, *rbFree_;
    TzalRealSpin* rsDegree_;
    QComboBox* cbMethod_;
    TzalImage* image_ = nullptr;
};
