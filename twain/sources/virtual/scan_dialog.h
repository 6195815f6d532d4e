#pragma once
// The virtual scanner's own window, shown when the application enables it
// with ShowUI: a preview of the next page and the main settings. It is not
// modal, so the application keeps running while it is open; Scan tells the
// application a transfer is ready, Cancel or closing the window asks it to
// close the source. The source deletes it when it is disabled.
#include <QDialog>

class QComboBox;
class QLabel;
class QSpinBox;

namespace virtual_scanner {

class VirtualSource;

class ScanDialog : public QDialog {
    Q_OBJECT
public:
    ScanDialog(VirtualSource& source, QWidget* parent);
    // The source is going away: nothing is posted for it from here on.
    void Detach() { source_ = nullptr; }

protected:
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    void ApplySettings();
    void UpdatePreview();
    void OnScan();

    VirtualSource* source_;
    QComboBox* pixelType_ = nullptr;
    QComboBox* resolution_ = nullptr;
    QSpinBox* pages_ = nullptr;
    QLabel* preview_ = nullptr;
    QLabel* size_ = nullptr;
};

}  // namespace virtual_scanner
