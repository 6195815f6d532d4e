#pragma once
// The user-defined filter dialog ("User defined filter"): one or two
// kernels of up to 15 x 15 whole numbers, their size, scale and bias, and
// how two kernels are combined (the filter kinds 34 to 39).
#include <QDialog>
#include <cstdint>

class QComboBox;
class QSpinBox;
class QTableWidget;
class QTabWidget;
class TzalImage;

class TFormFilterUser : public QDialog {
    Q_OBJECT
public:
    static constexpr int kMaxKernel = 15;

    explicit TFormFilterUser(QWidget* parent = nullptr);

    // The filter kind of the chosen mode.
    uint8_t GetFilter() const;
    int GetKernelHeight() const;
    void SetKernelHeight(int value);
    int GetKernelWidth() const;
    void SetKernelWidth(int value);
    int GetScale() const;
    void SetScale(int value);
    int GetBias() const;
    void SetBias(int value);
    // Column x, row y of kernel 0 or 1; 0 for another kernel, a cell
    // outside the grid or an empty cell.
    int32_t GetKernelValue(int kernel, int x, int y) const;
    void SetKernelValue(int kernel, int x, int y, int32_t value);
    // Kept for the command; the dialog does not use it.
    void SetImage(TzalImage* image) { image_ = image; }

private:
    QTableWidget* MakeGrid(const char* name);
    void KernelSizeChange();
    void FilterKernelChange();
    QTableWidget* Grid(int kernel) const;

    QComboBox* cbFilterKernel_;
    QSpinBox *seKernelHeight_, *seKernelWidth_, *seScale_, *seBias_;
    QTabWidget* pcKernel_;
    QTableWidget *sgKernel1_, *sgKernel2_;
    TzalImage* image_ = nullptr;
};
