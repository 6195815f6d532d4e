#pragma once
// "TWAIN Preferences": the user picks the source, the transfer mechanism and
// file, the layout (unit, resolution, area), orientation and rotation and
// the colour mode, stores such choices under a name, and starts a scan. The
// dialog drives the component directly: transfer choices reach it at once,
// capability and layout choices reach the open source on Scan.
#include "twain/app/twain_pref_store.h"
#include "twain/protocol/twain_types.h"

#include <QDialog>
#include <QString>
#include <functional>
#include <memory>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QToolButton;
class TTwnContainer;
class TzalRealSpin;
class TzalTWAIN;

class TDlgTwainPref : public QDialog {
    Q_OBJECT
public:
    explicit TDlgTwainPref(TzalTWAIN& twain, QWidget* parent = nullptr);
    ~TDlgTwainPref() override;

    // What the component reads after OK.
    QString ResultSourceName() const { return resultSource_; }
    bool ResultDisableAfterAcquire() const { return resultDisableAfter_; }
    bool ResultShowIndicators() const { return resultIndicators_; }

    // Runs once, when the dialog is first shown (tests call it directly).
    void FormActivate();

    // Handlers.
    void PageControlChange();
    void cbSourceDropDown();
    void cbSourceChange();
    void cbDriverSettingClick();
    void cbPredefNameChange();
    void btnAddClick();
    void btnDeleteClick();
    void cbTransferChange();
    void eFileNameChange();
    void cbFileFormatChange();
    void btnPathSelectClick();
    void cbUnitChange();
    void rsHorizChange();
    void cbHorizChange();
    void cbVertChange();
    void cbAspectClick();
    void sbDegreeClick(int degrees);
    void btnApplyClick();
    void btnScanClick();
    void btnCloseClick();

    // Chooses the save dialog's file in tests: (filter, index from 1, name)
    // in, chosen name and index out; false for Cancel.
    std::function<bool(const QString& filter, int& index, QString& name)> AskFileName;
    // Tells the user what the source refused; a message box unless replaced.
    std::function<void(const QString& text)> ShowRefusal;

protected:
    void showEvent(QShowEvent* event) override;
    void reject() override;

private:
    QWidget* BuildSourcePage();
    QWidget* BuildTransferPage();
    QWidget* BuildLayoutPage();
    QWidget* BuildOrientationPage();
    QWidget* BuildColorPage();
    void Wire();

    void LoadDefaults();
    void SaveDefaults();
    void SelectSourcePredefined();
    // A stored source the manager no longer lists stays the stored one: the
    // source list says it is not available, and Scan waits until the user
    // picks a source (rather than scanning from the default in its place).
    void ShowMissingSource();
    void SavePredefined(const QString& name);
    void LoadPredefined(const QString& name);
    twain::TwainPrefSetting CurrentSetting() const;
    void ApplySetting(const twain::TwainPrefSetting& s);
    void ReadSourceLimits();
    // Shows the open source's unit, resolutions and frame on the Layout page.
    void ShowSourceLayout();
    // Enables the resolution controls and sets the area's decimals for unit.
    void ShowUnitControls(int unit);
    // Keeps the vertical resolution closed while the aspect ratio is kept.
    void LockVerticalToAspect();
    // Sends unit to the open source and shows the source's limits in it;
    // false when the source has no units or refuses this one.
    bool SendUnit(int unit);
    void ReadResolutionLimits(TW_UINT16 cap, TzalRealSpin* spin, QComboBox* list);
    TTwnContainer* SourceContainer(TW_UINT16 cap);
    void ApplyToSource();
    void FillFileFormats();
    void SetFileControlsEnabled(bool on);
    void SetPageVisible(int index, bool visible);
    void EnableApply() const;

    TzalTWAIN& twain_;
    twain::TwainPrefStore store_;
    bool activated_ = false;
    // Close closes the manager again only when the dialog opened it.
    bool openedManager_ = false;
    int activePage_ = 0;
    QString sourceName_;
    int newUnit_ = -1;
    int previousUnit_ = -1;
    int degrees_ = 0;
    // The user set the area (or a stored setting did); only then is it sent.
    bool areaChosen_ = false;
    // Set while the dialog itself moves the area's edits.
    bool placingArea_ = false;
    struct TPlacingArea {
        explicit TPlacingArea(bool& flag) : flag_(flag), was_(flag) { flag_ = true; }
        ~TPlacingArea() { flag_ = was_; }
        bool& flag_;
        bool was_;
    };
    QString resultSource_;
    bool resultDisableAfter_ = true;
    bool resultIndicators_ = true;

    QTabWidget* pageControl_ = nullptr;
    QList<QWidget*> pages_;
    QStringList pageCaptions_;
    QPushButton* btnScan_ = nullptr;
    QPushButton* btnApply_ = nullptr;
    QPushButton* btnClose_ = nullptr;
    // Source page.
    QComboBox* cbSource_ = nullptr;
    QLabel* lManufactValue_ = nullptr;
    QLabel* lProdVerValue_ = nullptr;
    QLabel* lProtVerValue_ = nullptr;
    QCheckBox* cbDriverSetting_ = nullptr;
    QComboBox* cbPredefName_ = nullptr;
    QPushButton* btnAdd_ = nullptr;
    QPushButton* btnDelete_ = nullptr;
    // Transfer page.
    QComboBox* cbTransfer_ = nullptr;
    QCheckBox* cbDisableAfter_ = nullptr;
    QCheckBox* cbIndicators_ = nullptr;
    QLabel* lFileName_ = nullptr;
    QLineEdit* eFileName_ = nullptr;
    QToolButton* btnPathSelect_ = nullptr;
    QLabel* lFileFormat_ = nullptr;
    QComboBox* cbFileFormat_ = nullptr;
    // Layout page.
    QComboBox* cbUnit_ = nullptr;
    QLabel* lHoriz_ = nullptr;
    QLabel* lVert_ = nullptr;
    TzalRealSpin* rsHoriz_ = nullptr;
    TzalRealSpin* rsVert_ = nullptr;
    QComboBox* cbHoriz_ = nullptr;
    QComboBox* cbVert_ = nullptr;
    QCheckBox* cbAspect_ = nullptr;
    TzalRealSpin* rsLeft_ = nullptr;
    TzalRealSpin* rsTop_ = nullptr;
    TzalRealSpin* rsRight_ = nullptr;
    TzalRealSpin* rsBottom_ = nullptr;
    // Orientation page.
    QList<QToolButton*> degreeButtons_;
    TzalRealSpin* seRotation_ = nullptr;
    // Colour page.
    QComboBox* cbPixelType_ = nullptr;
};
