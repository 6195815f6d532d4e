#pragma once
// The scanning component an application keeps on its main window: the
// settings of the layers below as properties, the identity's texts,
// language and country, and the calls an application needs — choose a
// source, acquire (open the manager and the source, negotiate, enable),
// close, list sources, read image information and layout, read and set the
// common capabilities — plus the about box, preferences and capability
// dialogs, which their own library plugs in (DialogHooks).
#include "twain/app/twain_intf.h"
#include "twain/app/twain_locales.h"

#include <QString>
#include <QStringList>
#include <array>
#include <functional>
#include <memory>
#include <stdexcept>

class QWidget;
class TzalTWAIN;

// Raised when an acquisition would start with no way to hand images over.
class EImageReadyError : public std::runtime_error {
public:
    EImageReadyError();
};

// A read-only view of a source's identity.
class TTwnSourceInfo {
public:
    TTwnSourceInfo() = default;
    void Assign(const TW_IDENTITY& identity) { identity_ = identity; }

    TW_UINT32 Id() const { return identity_.Id; }
    QString Version() const;   // "major.minor"
    TW_UINT16 Language() const { return identity_.Version.Language; }
    TW_UINT16 Country() const { return identity_.Version.Country; }
    QString VersionInfo() const;
    QString Manufacturer() const;
    QString ProductFamily() const;
    QString ProductName() const;
    QString Protocol() const;  // "major.minor"
    TW_UINT32 SupportedGroups() const { return identity_.SupportedGroups; }

private:
    TW_IDENTITY identity_{};
};

struct TTwnImageInfo {
    double XResolution = 0, YResolution = 0;
    int ImageWidth = 0, ImageLength = 0;
    int16_t SamplesPerPixel = 0;
    std::array<int16_t, 8> BitsPerSample{};
    int16_t BitsPerPixel = 0;
    bool Planar = false;
    int16_t PixelType = 0, Compression = 0;
};

struct TTwnImageLayout {
    double Left = 0, Top = 0, Right = 0, Bottom = 0;
    uint32_t DocumentNumber = 0, PageNumber = 0, FrameNumber = 0;
};

// What the preferences dialog hands back when the user pressed OK.
struct TTwnPreferenceChoice {
    bool disableAfterAcquire = true;
    bool showIndicators = true;
    QString source;  // the source to acquire from
};

class TzalTWAIN : public TzalTWAINIntf {
public:
    using TDeviceNotReadyEvent = std::function<void(TzalTWAIN&, bool& doOpenSource)>;
    using TNotify = std::function<void(TzalTWAIN&)>;

    // Stand-ins for the component's dialogs (tests set them); unset, the Show
    // calls run the real dialogs.
    struct TDialogHooks {
        std::function<void(TzalTWAIN&)> about;
        // Runs the preferences dialog; true and the choice filled on OK.
        std::function<bool(TzalTWAIN&, TTwnPreferenceChoice&)> preferences;
        std::function<void(TzalTWAIN&)> negotiate;
    };
    static TDialogHooks& DialogHooks();

    explicit TzalTWAIN(QObject* parent = nullptr, std::unique_ptr<TSourceManagerLibrary> manager = nullptr);
    ~TzalTWAIN() override;

    // --- properties -----------------------------------------------------------
    TzalCountry Country() const { return CountryFromCode(AppIdentity().Version.Country); }
    void SetCountry(TzalCountry country) { AppIdentity().Version.Country = CountryCode(country); }
    TzalLanguage Language() const;
    void SetLanguage(TzalLanguage language);
    QString Manufacturer() const;
    void SetManufacturer(const QString& text);
    QString ProductFamily() const;
    void SetProductFamily(const QString& text);
    QString ProductName() const;
    void SetProductName(const QString& text);
    bool DisableAfterAcquire() const { return disableAfterAcquire_; }
    void SetDisableAfterAcquire(bool v) { disableAfterAcquire_ = v; }
    void SetFileFormat(TTwnFileFmt format) override;
    void SetFileFormats(TTwnFileFmts formats) override;
    void SetFilename(const QString& name) override;
    void SetReturnHandle(bool v) override;
    // The feeder state last set and read back.
    bool FeederEnabled() const { return feederEnabled_; }

    // --- calls ------------------------------------------------------------------
    bool OpenSourceMgr();
    bool CloseSourceMgr();
    bool OpenSource(const QString& name);
    bool CloseSource();
    // Throws EImageReadyError (after closing everything) when neither
    // OnImageReady nor OnMemXferBuffer is set.
    bool EnableSource(bool showUI);
    void DisableSource();
    // True when the user chose a source.
    bool SelectSource();
    void GetSourceList(QStringList& list);
    bool Acquire(const QString& name);
    // The source the user chose as the default when the manager no longer
    // lists it: its name. Empty when it is there, when none was ever chosen
    // (the first source listed is the default then), and while the current
    // identity names a source, which an Acquire with no name opens instead.
    QString MissingDefaultSource();
    // Before an Acquire with no name: when the chosen source is gone, says
    // so and lets the user choose another (the manager's list, which stores
    // the choice) or cancel. False when nothing is to be acquired; the
    // stored choice stays unless the user chose another.
    bool ConfirmDefaultSource();
    TTwnImageInfo GetImageInfo();
    TTwnImageLayout GetImageLayout();
    TTwnImageLayout ResetImageLayout();
    TW_UINT16 SetImageLayout(const TTwnImageLayout& layout);
    const TTwnSourceInfo& GetSourceInfo();

    int GetBitDepth();
    void SetBitDepth(int v);
    int GetBitOrder();
    void SetBitOrder(int v);
    int GetOrientation();
    void SetOrientation(int v);
    int GetSupportedSizes();
    void SetSupportedSizes(int v);
    int GetPixelType();
    void SetPixelType(int v);
    int GetPlanarChunky();
    void SetPlanarChunky(int v);
    int GetClearBuffers();
    void SetClearBuffers(int v);
    int GetMaxBatchBuffers();
    void SetMaxBatchBuffers(int v);
    bool GetAutoBright();
    void SetAutoBright(bool v);
    bool GetDuplexEnabled();
    void SetDuplexEnabled(bool v);
    double GetRotation();
    void SetRotation(double v);
    double GetXResolution();
    void SetXResolution(double v);
    double GetYResolution();
    void SetYResolution(double v);
    double GetXScaling();
    void SetXScaling(double v);
    double GetYScaling();
    void SetYScaling(double v);
    double GetMinimumHeight();
    double GetMinimumWidth();
    double GetPhysicalHeight();
    double GetPhysicalWidth();
    int GetDuplex();
    bool GetPaperDetectable();
    bool GetDeviceOnline();
    bool GetFeederLoaded();

    bool SetXferCount(int count);
    bool SetFeederEnabled(bool value);
    bool SetAutoFeed(bool value);
    bool SetAutoScan(bool value);

    void ShowAbout();
    void ShowPreferences();
    void ShowNegotiateDialog();

    // Capabilities the source does not list are neither read nor sent
    // (result -1) unless LenientOnCaps is set.
    void ClearCapabilities() override;
    int GetCapability(TW_UINT16 cap, TW_UINT16 msg, TTwnContainer*& container) override;
    using TzalTWAINIntf::GetCapability;
    bool IsCapSupported(TW_UINT16 cap) const override;
    bool IsCapExtended(TW_UINT16 cap) const override;
    int SetCapability(TW_UINT16 msg, int mode, TTwnContainer* container) override;

    TNotify OnNegotiation;
    TDeviceNotReadyEvent OnDeviceNotReady;

private:
    // The window the component's dialogs belong to (none without a widget parent).
    QWidget* DialogOwner() const;
    bool RunPreferences(TTwnPreferenceChoice& choice);
    TTwnValue ReadValue(TW_UINT16 cap, const TTwnValue& failure);
    // Sets a Boolean the source confirms by reading it back; state, when
    // given, receives what was read.
    bool SetConfirmed(TW_UINT16 cap, bool value, bool* state);

    bool disableAfterAcquire_ = true;
    bool feederEnabled_ = false;
    std::unique_ptr<TTwnSourceInfo> sourceInfo_;
};
