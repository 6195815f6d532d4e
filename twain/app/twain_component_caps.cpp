// The component's typed capability accessors and the feeder setters.
#include "twain/app/twain_component.h"

#include "twain/protocol/twain_constants.h"
#include "twain/protocol/twain_strings.h"

// --- only what the source lists ----------------------------------------------------------

void TzalTWAIN::ClearCapabilities() { TzalTWAINIntf::ClearCapabilities(); }

// A capability the source does not list gives -1 without the source being asked.
int TzalTWAIN::GetCapability(TW_UINT16 cap, TW_UINT16 msg, TTwnContainer*& container) {
    if (!IsCapSupported(cap)) return -1;
    return TzalTWAINIntf::GetCapability(cap, msg, container);
}

bool TzalTWAIN::IsCapSupported(TW_UINT16 cap) const { return TzalTWAINIntf::IsCapSupported(cap); }

bool TzalTWAIN::IsCapExtended(TW_UINT16 cap) const { return TzalTWAINIntf::IsCapExtended(cap); }

int TzalTWAIN::SetCapability(TW_UINT16 msg, int mode, TTwnContainer* container) {
    // A null container is not checked here and is passed straight on.
    if (container && !IsCapSupported(container->Capability())) return -1;
    return TzalTWAINIntf::SetCapability(msg, mode, container);
}

// --- typed accessors ------------------------------------------------------------------------

TTwnValue TzalTWAIN::ReadValue(TW_UINT16 cap, const TTwnValue& failure) {
    TTwnValue value;
    // A failed read yields the caller's failure value. For example, GetBitDepth on a source
    // without ICAP_BITDEPTH returns -1.
    return GetCapValue(cap, value) ? value : failure;
}

// Each macro defines a getter and setter pair. Setters drop SetCapValue's result, so a refused
// value goes unreported.
#define VELTRANE_INT_CAP(Name, cap)                                                         \
    int TzalTWAIN::Get##Name() { return int(ReadValue(cap, TTwnValue(-1)).ToInteger()); } \
    void TzalTWAIN::Set##Name(int v) { SetCapValue(cap, TTwnValue(v)); }
// For Booleans, a failed read reads as false.
#define VELTRANE_BOOL_CAP(Name, cap)                                                   \
    bool TzalTWAIN::Get##Name() { return ReadValue(cap, TTwnValue(false)).ToBool(); } \
    void TzalTWAIN::Set##Name(bool v) { SetCapValue(cap, TTwnValue(v)); }
// For reals, a failed read reads as -1.0.
#define VELTRANE_REAL_CAP(Name, cap)                                                       \
    double TzalTWAIN::Get##Name() { return ReadValue(cap, TTwnValue(-1.0)).ToReal(); } \
    void TzalTWAIN::Set##Name(double v) { SetCapValue(cap, TTwnValue(v)); }

// Each line expands into both members named, for example GetBitDepth and SetBitDepth.
VELTRANE_INT_CAP(BitDepth, ICAP_BITDEPTH)
VELTRANE_INT_CAP(BitOrder, ICAP_BITORDER)
VELTRANE_INT_CAP(Orientation, ICAP_ORIENTATION)
VELTRANE_INT_CAP(SupportedSizes, ICAP_SUPPORTEDSIZES)
VELTRANE_INT_CAP(PixelType, ICAP_PIXELTYPE)
VELTRANE_INT_CAP(PlanarChunky, ICAP_PLANARCHUNKY)
VELTRANE_INT_CAP(ClearBuffers, CAP_CLEARBUFFERS)
VELTRANE_INT_CAP(MaxBatchBuffers, CAP_MAXBATCHBUFFERS)
VELTRANE_BOOL_CAP(AutoBright, ICAP_AUTOBRIGHT)
VELTRANE_BOOL_CAP(DuplexEnabled, CAP_DUPLEXENABLED)
VELTRANE_REAL_CAP(Rotation, ICAP_ROTATION)
VELTRANE_REAL_CAP(XResolution, ICAP_XRESOLUTION)
VELTRANE_REAL_CAP(YResolution, ICAP_YRESOLUTION)
VELTRANE_REAL_CAP(XScaling, ICAP_XSCALING)
VELTRANE_REAL_CAP(YScaling, ICAP_YSCALING)

#undef VELTRANE_INT_CAP
#undef VELTRANE_BOOL_CAP
#undef VELTRANE_REAL_CAP

double TzalTWAIN::GetMinimumHeight() { return ReadValue(ICAP_MINIMUMHEIGHT, TTwnValue(-1.0)).ToReal(); }
double TzalTWAIN::GetMinimumWidth() { return ReadValue(ICAP_MINIMUMWIDTH, TTwnValue(-1.0)).ToReal(); }
double TzalTWAIN::GetPhysicalHeight() { return ReadValue(ICAP_PHYSICALHEIGHT, TTwnValue(-1.0)).ToReal(); }
double TzalTWAIN::GetPhysicalWidth() { return ReadValue(ICAP_PHYSICALWIDTH, TTwnValue(-1.0)).ToReal(); }
// Unlike the other integer getters, a failed read gives 0, not -1.
int TzalTWAIN::GetDuplex() { return int(ReadValue(CAP_DUPLEX, TTwnValue(0)).ToInteger()); }
bool TzalTWAIN::GetPaperDetectable() { return ReadValue(CAP_PAPERDETECTABLE, TTwnValue(false)).ToBool(); }
// A source that cannot say is taken to be there.
bool TzalTWAIN::GetDeviceOnline() { return ReadValue(CAP_DEVICEONLINE, TTwnValue(true)).ToBool(); }

bool TzalTWAIN::GetFeederLoaded() {
    // feederEnabled_ is only what SetFeederEnabled last read back. When it is false, the source is
    // not asked at all.
    if (!feederEnabled_) return false;
    return ReadValue(CAP_FEEDERLOADED, TTwnValue(false)).ToBool();
}

// --- setters with answers -----------------------------------------------------------------------

bool TzalTWAIN::SetXferCount(int count) {
    // The count is a 16-bit signed item (-1: as many as there are).
    return SendOneValue(CAP_XFERCOUNT, TWTY_INT16, TTwnValue(count)) == TWRC_SUCCESS;
}

// The value is read first and only sent when it differs. The source's answer is then read back, so
// true means the source actually holds value.
bool TzalTWAIN::SetConfirmed(TW_UINT16 cap, bool value, bool* state) {
    TTwnContainer* container = nullptr;
    // Unsupported or unreadable counts as false, and state is set to false as well.
    if (!IsCapSupported(cap) || GetCapability(cap, MSG_GET, container) != TWRC_SUCCESS || !container) {
        if (state) *state = false;
        return false;
    }
    const TTwnValue before = container->CurrentValue();
    if (state) *state = before.ToBool();
    // Already at the wanted value: nothing is sent, and this counts as success.
    if (before.ToBool() == value) return true;
    container->SetCurrentValue(TTwnValue(value));
    if (SetCapability(MSG_SET, -1, container) != TWRC_SUCCESS) {
        // The container goes back to the value read before, not the refused one.
        container->SetCurrentValue(before);
        return false;
    }
    // The source may have taken another value than the one asked for.
    GetCapability(cap, MSG_GET, container);
    const bool now = container->CurrentValue().ToBool();
    if (state) *state = now;
    // For example, asking for true while the source keeps false returns false and sets state to
    // false.
    return now == value;
}

// feederEnabled_ tracks what the source reports, not what was asked for.
bool TzalTWAIN::SetFeederEnabled(bool value) { return SetConfirmed(CAP_FEEDERENABLED, value, &feederEnabled_); }

bool TzalTWAIN::SetAutoFeed(bool value) {
    // Auto feed is only attempted while the feeder is confirmed on.
    if (!feederEnabled_) return false;
    return SetConfirmed(CAP_AUTOFEED, value, nullptr);
}

bool TzalTWAIN::SetAutoScan(bool value) {
    // Unlike the feeder setters, the result is not read back for confirmation.
    return IsCapSupported(CAP_AUTOSCAN) && SetBoolCapability(CAP_AUTOSCAN, MSG_SET, value) == TWRC_SUCCESS;
}

// --- the source's identity as text ---------------------------------------------------------------

namespace {

QString Text(std::string_view text) { return QString::fromUtf8(text.data(), qsizetype(text.size())); }

}  // namespace

QString TTwnSourceInfo::Version() const {
    // For example, MajorNum 2 and MinorNum 4 give "2.4".
    return QString("%1.%2").arg(identity_.Version.MajorNum).arg(identity_.Version.MinorNum);
}
QString TTwnSourceInfo::VersionInfo() const { return Text(FieldText(identity_.Version.Info)); }
QString TTwnSourceInfo::Manufacturer() const { return Text(FieldText(identity_.Manufacturer)); }
QString TTwnSourceInfo::ProductFamily() const { return Text(FieldText(identity_.ProductFamily)); }
QString TTwnSourceInfo::ProductName() const { return Text(FieldText(identity_.ProductName)); }
QString TTwnSourceInfo::Protocol() const {
    return QString("%1.%2").arg(identity_.ProtocolMajor).arg(identity_.ProtocolMinor);
}
