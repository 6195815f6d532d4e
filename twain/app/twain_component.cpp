/*
 * Wraps the interface layer in the component an application uses. Identity texts and language are
 * written straight into the application identity. The file setters keep filename, format and
 * handle return consistent with one another. Acquire runs OpenSourceMgr, then OpenSource (read
 * capabilities, wait on OnDeviceNotReady, negotiate the transfer, call OnNegotiation), then
 * EnableSource, and closes source and manager when any step fails. SelectSource, GetSourceList and
 * MissingDefaultSource need the manager only briefly, so they close it again only if they were the
 * ones that opened it. Dialogs go through one process-wide hook table, and a set hook replaces the
 * built-in dialog.
 */
#include "twain/app/twain_component.h"

#include "twain/app/about_box.h"
#include "twain/app/dlg_twain_pref.h"
#include "twain/app/dlg_twn_send.h"
#include "twain/app/missing_source_prompt.h"

#include "twain/protocol/fix32.h"
#include "twain/protocol/twain_constants.h"
#include "twain/protocol/twain_strings.h"

#include <algorithm>

namespace {

// The limit is counted in characters, not UTF-16 units or bytes.
constexpr int kIdentityTextLength = 32;

QString FieldString(std::string_view text) { return QString::fromUtf8(text.data(), qsizetype(text.size())); }

// At most 32 characters, never half a character: a pair of surrogates
// counts as one and is kept or dropped whole.
template <size_t N>
void SetIdentityText(char (&field)[N], const QString& text) {
    qsizetype end = 0;
    // For "a" followed by one emoji, the first pass moves end to 1 and the second to 3, keeping
    // both halves of the pair. A high surrogate in the last position advances end by one only.
    for (int chars = 0; chars < kIdentityTextLength && end < text.size(); ++chars)
        end += text[end].isHighSurrogate() && end + 1 < text.size() ? 2 : 1;
    SetFieldText(field, text.left(end).toStdString());
}

// SetFilename uses this to let a compressed format the application chose outlive a file name with
// another extension.
bool IsCompressedFileFormat(TTwnFileFmt format) {
    using F = TTwnFileFmt;
    return format == F::TWFF_TIFF || format == F::TWFF_JFIF || format == F::TWFF_TIFFMULTI ||
           format == F::TWFF_SPIFF || format == F::TWFF_EXIF;
}

TTwnImageLayout FromLayout(const TW_IMAGELAYOUT& layout) {
    // The fields go in the declaration order of TTwnImageLayout: the four frame edges converted
    // from FIX32, then document, page and frame numbers.
    return {FIX32ToFloat(layout.Frame.Left), FIX32ToFloat(layout.Frame.Top), FIX32ToFloat(layout.Frame.Right),
            FIX32ToFloat(layout.Frame.Bottom), layout.DocumentNumber, layout.PageNumber, layout.FrameNumber};
}

}  // namespace

EImageReadyError::EImageReadyError()
    : std::runtime_error("Event \"OnImageReady\" or \"OnMemXferBuffer\" must be assigned, \r"
                         "before an image acquisition can commence.") {}

TzalTWAIN::TDialogHooks& TzalTWAIN::DialogHooks() {
    // Built on first use and shared by every component in the process, so a hook set once applies
    // to all of them.
    static TDialogHooks hooks;
    return hooks;
}

TzalTWAIN::TzalTWAIN(QObject* parent, std::unique_ptr<TSourceManagerLibrary> manager)
    : TzalTWAINIntf(parent, std::move(manager)) {}

TzalTWAIN::~TzalTWAIN() {
    // The source goes first, because CloseSource needs the manager to disable and close it.
    CloseSource();
    CloseSourceMgr();
}

// --- identity ----------------------------------------------------------------------

TzalLanguage TzalTWAIN::Language() const { return LanguageFromCode(int16_t(AppIdentity().Version.Language)); }

void TzalTWAIN::SetLanguage(TzalLanguage language) {
    AppIdentity().Version.Language = TW_UINT16(LanguageCode(language));
}

QString TzalTWAIN::Manufacturer() const { return FieldString(FieldText(AppIdentity().Manufacturer)); }
void TzalTWAIN::SetManufacturer(const QString& text) { SetIdentityText(AppIdentity().Manufacturer, text); }
QString TzalTWAIN::ProductFamily() const { return FieldString(FieldText(AppIdentity().ProductFamily)); }
void TzalTWAIN::SetProductFamily(const QString& text) { SetIdentityText(AppIdentity().ProductFamily, text); }
QString TzalTWAIN::ProductName() const { return FieldString(FieldText(AppIdentity().ProductName)); }
void TzalTWAIN::SetProductName(const QString& text) { SetIdentityText(AppIdentity().ProductName, text); }

// --- transfer file settings ------------------------------------------------------------

void TzalTWAIN::SetFileFormat(TTwnFileFmt format) {
    // No source of ours writes these, and nothing here reads them back.
    if (format == TTwnFileFmt::TWFF_PICT || format == TTwnFileFmt::TWFF_XBM) return;
    fileFormat_ = format;
    // The name follows the new format. For example, "scan.bmp" set to TWFF_TIFF becomes
    // "scan.tif", with the name part lower-cased by RemoveFileExt.
    if (!filename_.isEmpty()) filename_ = RemoveFileExt(filename_) + "." + FormatToFileExt(int(format));
}

void TzalTWAIN::SetFileFormats(TTwnFileFmts formats) {
    // Matches SetFileFormat, which refuses these two formats.
    formats.Exclude(TTwnFileFmt::TWFF_PICT).Exclude(TTwnFileFmt::TWFF_XBM);
    fileFormats_ = formats;
}

void TzalTWAIN::SetFilename(const QString& name) {
    if (name.isEmpty()) {
        // No file: images come back as a bitmap read from a BMP.
        filename_.clear();
        fileFormat_ = TTwnFileFmt::TWFF_BMP;
        // Clearing the name forces BMP and handle return together, the one pairing SetReturnHandle
        // accepts.
        returnHandle_ = true;
        return;
    }
    // Only the name itself is lower-cased: folders in another case are
    // other folders here.
    const qsizetype start = std::max(name.lastIndexOf(u'/'), name.lastIndexOf(u'\\')) + 1;
    filename_ = name.left(start) + name.mid(start).toLower();
    // This is TWFF_NONE when the extension names no format FileExtToFormat knows.
    const int extFormat = FileExtToFormat(filename_);
    // The application's choice of a compressed format outlives a name
    // that suggests another.
    if (extFormat != int(fileFormat_) && !IsCompressedFileFormat(fileFormat_)) SetFileFormat(TTwnFileFmt(extFormat));
    // MakeTransferFileName maps drive paths and falls back to a fresh temporary name when the
    // folder does not exist.
    filename_ = MakeTransferFileName(filename_, FormatToFileExt(extFormat));
}

// Any format but BMP forces this to false, whatever is asked.
void TzalTWAIN::SetReturnHandle(bool v) { returnHandle_ = v && fileFormat_ == TTwnFileFmt::TWFF_BMP; }

// --- opening and closing -------------------------------------------------------------------

bool TzalTWAIN::OpenSourceMgr() {
    // OpenDSM's own result is ignored; success is read back from the manager state.
    if (!DSMOpen()) OpenDSM();
    return DSMOpen();
}

bool TzalTWAIN::CloseSourceMgr() {
    if (DSMOpen()) CloseDSM();
    return !DSMOpen();
}

bool TzalTWAIN::OpenSource(const QString& name) {
    if (!name.isEmpty()) SetDefaultSource(name);
    // An already open source is reported as open without being negotiated again.
    if (DSOpen()) return true;
    // Capabilities and acquire mode from a previous source are dropped before a new one opens.
    ClearCapabilities();
    SetAcquireMode(0);
    if (OpenDS() != TWRC_SUCCESS) return DSOpen();
    ReadSupportedCaps();
    if (OnDeviceNotReady) {
        bool doOpenSource = true;
        while (doOpenSource && !GetDeviceOnline()) OnDeviceNotReady(*this, doOpenSource);
        if (!doOpenSource) CloseSource();
    }
    if (!DSOpen()) return false;
    // Extended capabilities and device events are sent only once the source is known to stay open.
    ReadExtendedCaps();
    SetDeviceEventTypes(DeviceEventTypes());
    // A source whose transfer mechanism cannot be negotiated is closed, not left half set up.
    if (NegotiateXferMech() != TWRC_SUCCESS) {
        CloseSource();
        return false;
    }
    if (IsCapSupported(CAP_INDICATORS)) ApplyIndicators();
    // Runs last, when the source is open and negotiated, so the handler can set capabilities.
    if (OnNegotiation) OnNegotiation(*this);
    return DSOpen();
}

bool TzalTWAIN::CloseSource() {
    // Disabling comes first, because an enabled source cannot be closed.
    DisableSource();
    if (!DSOpen()) return false;
    const TW_UINT16 rc = CloseDS();
    // The capability cache is cleared even when CloseDS fails.
    ClearCapabilities();
    SetAcquireMode(0);
    return rc == TWRC_SUCCESS;
}

bool TzalTWAIN::EnableSource(bool showUI) {
    if (!OnImageReady && !OnMemXferBuffer) {
        // Closing both before the throw leaves nothing open for the caller to clean up.
        CloseSource();
        CloseSourceMgr();
        throw EImageReadyError();
    }
    if (!DSEnabled()) {
        showUI_ = showUI;
        // The acquire mode is chosen by disableAfterAcquire_.
        SetAcquireMode(disableAfterAcquire_ ? 1 : 3);
        bool shown = showUI_;
        // EnableDS takes shown by reference, and showUI_ keeps whatever value it leaves there.
        EnableDS(shown);
        showUI_ = shown;
    }
    return DSEnabled();
}

void TzalTWAIN::DisableSource() {
    // Pending transfers are dropped before the source is disabled.
    DropPendingTransfers();
    if (DSEnabled()) DisableDS();
}

bool TzalTWAIN::SelectSource() {
    const bool wasOpen = DSMOpen();
    if (!OpenSourceMgr()) return false;
    const bool chosen = UserSelectDS() == TWRC_SUCCESS;
    if (!wasOpen) CloseSourceMgr();
    return chosen;
}

void TzalTWAIN::GetSourceList(QStringList& list) {
    const bool wasOpen = DSMOpen();
    if (!OpenSourceMgr()) return;
    list.clear();
    // Enumeration overwrites the source identity, so it is saved here and put back below.
    const TW_IDENTITY saved = SourceIdentity();
    QString name;
    // The list stops at the first failing call or empty name.
    for (TW_UINT16 rc = GetFirstSource(name); rc == TWRC_SUCCESS && !name.isEmpty(); rc = GetNextSource(name))
        list.push_back(name);
    SourceIdentity() = saved;
    if (!wasOpen) CloseSourceMgr();
}

bool TzalTWAIN::Acquire(const QString& name) {
    if (!OpenSourceMgr()) return false;
    bool ok = OpenSource(name);
    // A source that is already enabled is not enabled a second time.
    if (ok) ok = DSEnabled() || EnableSource(ShowUI());
    if (!ok) {
        // On failure, the manager is closed even if it was open before Acquire.
        CloseSource();
        CloseSourceMgr();
    }
    return ok;
}

QString TzalTWAIN::MissingDefaultSource() {
    // There is nothing to check while a source is open or the identity already names one.
    if (DSOpen() || !FieldText(SourceIdentity().ProductName).empty()) return {};
    const bool wasOpen = DSMOpen();
    if (!OpenSourceMgr()) return {};
    TW_IDENTITY chosen{};
    const TW_UINT16 rc = CallDSMEntry(&AppIdentity(), nullptr, DG_CONTROL, DAT_IDENTITY, MSG_GETDEFAULT, &chosen);
    if (!wasOpen) CloseSourceMgr();
    // A failing MSG_GETDEFAULT yields the product name left in chosen; success yields an empty
    // string.
    return rc == TWRC_SUCCESS ? QString() : FieldString(FieldText(chosen.ProductName));
}

bool TzalTWAIN::ConfirmDefaultSource() {
    const QString missing = MissingDefaultSource();
    if (missing.isEmpty()) return true;
    // SelectSource runs only when the user agrees in the prompt.
    return twain::AskForMissingSource(DialogOwner(), missing) && SelectSource();
}

// --- image information and layout ------------------------------------------------------------

TTwnImageInfo TzalTWAIN::GetImageInfo() {
    TW_IMAGEINFO info{};
    TTwnImageInfo out;
    // On failure, the result stays default-constructed, with all fields zero.
    if (ImageInfoMsg(info) != TWRC_SUCCESS) return out;
    out.XResolution = FIX32ToFloat(info.XResolution);
    out.YResolution = FIX32ToFloat(info.YResolution);
    out.ImageWidth = info.ImageWidth;
    out.ImageLength = info.ImageLength;
    out.SamplesPerPixel = info.SamplesPerPixel;
    // Copies as many entries as out.BitsPerSample holds, eight.
    for (size_t i = 0; i < out.BitsPerSample.size(); ++i) out.BitsPerSample[i] = info.BitsPerSample[i];
    out.BitsPerPixel = info.BitsPerPixel;
    out.Planar = info.Planar != 0;
    out.PixelType = info.PixelType;
    out.Compression = TW_INT16(info.Compression);
    return out;
}

TTwnImageLayout TzalTWAIN::GetImageLayout() {
    TW_IMAGELAYOUT layout{};
    // On failure, an all-zero layout is returned.
    return ImageLayoutMsg(layout, MSG_GET) == TWRC_SUCCESS ? FromLayout(layout) : TTwnImageLayout{};
}

TTwnImageLayout TzalTWAIN::ResetImageLayout() {
    TW_IMAGELAYOUT layout{};
    return ImageLayoutMsg(layout, MSG_RESET) == TWRC_SUCCESS ? FromLayout(layout) : TTwnImageLayout{};
}

TW_UINT16 TzalTWAIN::SetImageLayout(const TTwnImageLayout& in) {
    TW_IMAGELAYOUT layout{};
    layout.Frame = {FloatToFIX32(in.Left), FloatToFIX32(in.Top), FloatToFIX32(in.Right), FloatToFIX32(in.Bottom)};
    layout.DocumentNumber = in.DocumentNumber;
    layout.PageNumber = in.PageNumber;
    layout.FrameNumber = in.FrameNumber;
    return ImageLayoutMsg(layout, MSG_SET);
}

const TTwnSourceInfo& TzalTWAIN::GetSourceInfo() {
    // Created on first use and refreshed from the current source identity on every call, so the
    // returned reference lives as long as the component.
    if (!sourceInfo_) sourceInfo_ = std::make_unique<TTwnSourceInfo>();
    sourceInfo_->Assign(SourceIdentity());
    return *sourceInfo_;
}

// --- dialogs -------------------------------------------------------------------------------------

void TzalTWAIN::ShowAbout() {
    if (DialogHooks().about) {
        DialogHooks().about(*this);
        return;
    }
    TzalAboutBox box(DialogOwner());
    box.exec();
}

void TzalTWAIN::ShowNegotiateDialog() {
    if (DialogHooks().negotiate) {
        DialogHooks().negotiate(*this);
        return;
    }
    TDlgTwnSend dialog(*this, DialogOwner());
    dialog.exec();
}

QWidget* TzalTWAIN::DialogOwner() const {
    QWidget* owner = qobject_cast<QWidget*>(Parent());
    // Dialogs belong to the parent's top-level window, or to none when there is no widget parent.
    return owner ? owner->window() : nullptr;
}

bool TzalTWAIN::RunPreferences(TTwnPreferenceChoice& choice) {
    // A set hook replaces the dialog entirely and fills choice itself.
    if (DialogHooks().preferences)
        return DialogHooks().preferences(*this, choice);
    TDlgTwainPref dialog(*this, DialogOwner());
    // On cancel, choice is left as it came in.
    if (dialog.exec() != QDialog::Accepted)
        return false;
    choice.disableAfterAcquire = dialog.ResultDisableAfterAcquire();
    choice.showIndicators = dialog.ResultShowIndicators();
    choice.source = dialog.ResultSourceName();
    return true;
}

void TzalTWAIN::ShowPreferences() {
    // The dialog's own acquisition negotiates for itself.
    TNotify negotiation = std::move(OnNegotiation);
    OnNegotiation = nullptr;
    struct Restore {
        TzalTWAIN& self;
        TNotify& saved;
        ~Restore() { self.OnNegotiation = std::move(saved); }
    } restore{*this, negotiation};
    // The dialog starts from the current settings, with no source chosen.
    TTwnPreferenceChoice choice{disableAfterAcquire_, ShowIndicators(), {}};
    if (!RunPreferences(choice)) return;
    disableAfterAcquire_ = choice.disableAfterAcquire;
    SetShowIndicators(choice.showIndicators);
    // With no source chosen, the stored default is checked first, and a cancel there ends without
    // acquiring.
    if (choice.source.isEmpty() && !ConfirmDefaultSource()) return;
    Acquire(choice.source);
}
