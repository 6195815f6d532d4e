#pragma once
// The SANE source's own window, shown when the application enables it with
// ShowUI: the device's options as SANE describes them, grouped as the
// device groups them, each with the editor its type calls for (object name:
// the option's name). A change goes straight to the device; when the device
// says its options changed, the window is laid out again. It is not modal:
// Scan starts the batch, Cancel or closing the window asks the application
// to close the source. The source deletes it when it is disabled.
#include <QDialog>
#include <functional>

class QPushButton;
class QVBoxLayout;
class QWidget;

namespace sane_source {

class SaneDevice;
class SaneSource;

class OptionsDialog : public QDialog {
    Q_OBJECT
public:
    OptionsDialog(SaneSource& source, QWidget* parent);
    // The source is going away: nothing is sent to it from here on.
    void Detach() { source_ = nullptr; }
    // Lays the options out again from the device.
    void Reload();
    // While a batch is read, Scan cannot start another.
    void SetScanning(bool scanning);

protected:
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    QWidget* EditorFor(int option);
    QWidget* NumberEditor(int option);
    QWidget* ChoiceEditor(int option);
    // Sets the option through set (which returns SANE's info bits and says
    // whether the device took it); the user's change is then kept, and the
    // window reloaded when the device says its options changed.
    void SetOption(int option, const std::function<int(SaneDevice&, bool*)>& set);
    void OnScan();

    SaneSource* source_;
    QWidget* options_ = nullptr;  // the scroll area's page, made anew on reload
    QVBoxLayout* optionsLayout_ = nullptr;
    QPushButton* scan_ = nullptr;
    bool reloadQueued_ = false;
};

}  // namespace sane_source
