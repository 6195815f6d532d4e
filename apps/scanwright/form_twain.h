#pragma once
// Scanwright's main window: the list of data sources, Select Source and
// Acquire buttons, the picture that arrived last, the File menu (acquire,
// choose the source, transfer mode, colour format, message level, the
// component's switches) and the Special menu, which steps the scanning
// states one at a time. The component's events are handled here too
// (form_twain_events.cpp): the capability negotiation, each arriving image,
// the question between images, memory buffer sizes, device events and
// failures.
#include "apps/scanwright/transfer_file_names.h"
#include "platform/dib_section.h"
#include "platform/global_memory.h"
#include "twain/app/source_manager_library.h"
#include "twain/protocol/twain_types.h"

#include <QMainWindow>
#include <QMessageBox>
#include <QStringList>
#include <chrono>
#include <functional>
#include <memory>

class QAction;
class QComboBox;
class QLabel;
class QMenu;
class QScrollArea;
class QTimer;
class QToolButton;
class QWidget;
class TPictureView;
class TzalSTI;
class TzalTWAIN;
class TzalTWAINIntf;
class TzalTWAINKernel;
class TTwnValue;
struct TTwnImageOutcome;
enum class TTwnDeviceEvent : uint8_t;

// How the form asks and tells the user; tests answer in place of a person.
struct TScanwrightPrompts {
    // A question with the given buttons; returns the one chosen.
    std::function<QMessageBox::StandardButton(QWidget*, const QString&, QMessageBox::StandardButtons)> confirm;
    // A message with an OK button.
    std::function<void(QWidget*, const QString&)> inform;
    // The exception box for what a command let escape.
    std::function<void(QWidget*, const QString&)> error;
};

struct TFormTWAINOptions {
    // The program's arguments: a scanner button starts the program with the
    // launch options of still_image_launch.h.
    QStringList arguments;
    // The source manager; the installed one (the setting "SourceManager") when empty.
    std::unique_ptr<TSourceManagerLibrary> manager;
    // Message boxes when empty.
    TScanwrightPrompts prompts;
    // How long the program rests after a scan before it gives back the
    // memory the scan kept for the next one: a user scanning sheet after
    // sheet does not pay fresh memory for every one.
    std::chrono::milliseconds restDelay{5000};
};

class TFormTWAIN : public QMainWindow {
    Q_OBJECT
public:
    explicit TFormTWAIN(TFormTWAINOptions options = {}, QWidget* parent = nullptr);
    ~TFormTWAIN() override;

    TzalTWAIN& zalTWAIN() { return *zalTWAIN_; }
    TzalSTI& zalSTI() { return *zalSTI_; }
    TPictureView* Image1() const { return image1_; }
    QComboBox* SourceList() const { return sourceList_; }
    QString StatusText() const;
    // A TWAIN pixel type (TWPT_BW, TWPT_GRAY, TWPT_RGB, TWPT_PALETTE).
    int ColorFormat() const { return colorFormat_; }
    const scanwright::TTransferFileNames& TransferFiles() const { return transferFiles_; }
    // A menu item by its object name (nullptr when there is none).
    QAction* Item(const char* objectName) const;

    // The commands, as the menus and buttons run them.
    void AcquireClick();
    void SourceClick();
    void FormActivate();
    // Lays the picture out by "Stretch Image" and the window's size.
    void LayoutImage();

    // The component's events.
    void zalTWAINNegotiation();
    void zalTWAINImageReady(void* bits, platform::BITMAPINFO* info, platform::HBITMAP section,
                            platform::HGLOBAL block, const QString& filePath);
    void zalTWAINXferReady();
    void zalTWAINXferNext(int& numImages, bool& skipNext);
    void zalTWAINMemXferSize(int minSize, int maxSize, int& bufSize, platform::BITMAPINFO* info);
    void zalTWAINDeviceEvent(TTwnDeviceEvent event, const QString& deviceName, const TTwnValue& a,
                             const TTwnValue& b, const TTwnValue& c);
    void zalTWAINDeviceNotReady(bool& doOpenSource);
    void zalTWAINFailure(int dg, uint16_t dat, uint16_t cap, uint16_t msg, uint16_t error, uint16_t status);
    void zalTWAINCloseSource();
    void zalTWAINEnableMenus();
    void zalTWAINDisableMenus();

protected:
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void BuildPanel();
    void BuildMenus();
    QMenu* BuildFileMenu();
    QMenu* BuildSpecialMenu();
    QAction* AddItem(QMenu* menu, const char* name, const QString& caption, std::function<void()> handler);
    QAction* AddCheck(QMenu* menu, const char* name, const QString& caption, bool checked,
                      std::function<void()> handler);
    void SetupComponent(std::unique_ptr<TSourceManagerLibrary> manager);
    void BindEvents();
    void StartFromDeviceLaunch();

    // Runs a command; what it throws goes to the exception box.
    void Run(const std::function<void()>& command);
    // Runs a command under the hourglass.
    void Busy(const std::function<void()>& command);
    void ShowStatus(const QString& text);
    QMessageBox::StandardButton Confirm(const QString& text, QMessageBox::StandardButtons buttons);
    void Inform(const QString& text);

    // Special menu: "&1" .. "&8" by what is open.
    void SetSpecialMenuState(bool managerOpen, bool sourceOpen);
    void SetColorFormat(int pixelType);
    void FileMenuClick();
    void TransferModeClick();
    void ErrorLevelClick();

    // Negotiation steps (form_twain_negotiation.cpp).
    void NegotiateFeeder(bool& feederOn);
    void NegotiatePixels();
    void NegotiateBitDepthReduction();
    void NegotiateResolutions();
    void NegotiateAutomatics();
    void NegotiateLayout(double physicalWidth, double physicalHeight);
    void NegotiateBatch();

    void ShowFilePicture(const QString& filePath);
    // The status text for an image that did not come.
    QString NoImageText(const TTwnImageOutcome& outcome) const;

    std::unique_ptr<TzalTWAIN> zalTWAIN_;
    std::unique_ptr<TzalSTI> zalSTI_;
    TScanwrightPrompts prompts_;
    QStringList arguments_;

    QWidget* panel1_ = nullptr;
    QToolButton* sbSource_ = nullptr;
    QToolButton* sbAcquire_ = nullptr;
    QComboBox* sourceList_ = nullptr;
    QLabel* statusText_ = nullptr;
    QScrollArea* scrollBox_ = nullptr;
    QWidget* scrollContents_ = nullptr;
    TPictureView* image1_ = nullptr;

    int colorFormat_ = 2;
    scanwright::TTransferFileNames transferFiles_;
    bool activated_ = false;
    // The source's reason for the last failed call of this acquisition.
    uint16_t lastCondition_ = 0;
    // The identity of the source opened last, kept whole: closing a source
    // empties its Id and name in the component.
    TW_IDENTITY lastSource_{};
    // Runs out once the program has rested after a scan.
    QTimer* rest_ = nullptr;
};
