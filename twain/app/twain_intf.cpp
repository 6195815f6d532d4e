/*
 * Moves capability containers between the open source and a local container list. Reads go through
 * GetCapabilityData, which copies the source's answer block into a new container and frees the
 * block. Writes go through SetCapabilityData, which packs a container into a temporary block.
 * GetCapability and SetCapability sit on that pair and keep one container per capability in
 * containers_, and the small get and set helpers sit on those. The supported and extended lists
 * are containers in that same list, held by raw pointers that ClearCapabilities drops together
 * with it.
 */
#include "twain/app/twain_intf.h"

#include "twain/data/twn_container_block.h"
#include "twain/protocol/twain_constants.h"

#include <algorithm>

namespace {

// The messages that ask the source for a container: the application sends
// none and lets the source choose its type.
bool AsksForContainer(TW_UINT16 msg) {
    // MSG_QUERYSUPPORT also sends no container, but its answer is a flag word rather than values
    // to keep, so ReadsValues leaves it out.
    return msg == MSG_GET || msg == MSG_GETCURRENT || msg == MSG_GETDEFAULT || msg == MSG_RESET ||
           msg == MSG_QUERYSUPPORT;
}

// The messages whose answer holds values that GetCapability copies into the list's container.
bool ReadsValues(TW_UINT16 msg) {
    return msg == MSG_GET || msg == MSG_GETCURRENT || msg == MSG_GETDEFAULT || msg == MSG_RESET;
}

}  // namespace

// A null manager is handed on to the kernel, which then falls back to the installed source
// manager.
TzalTWAINIntf::TzalTWAINIntf(QObject* parent, std::unique_ptr<TSourceManagerLibrary> manager)
    : TzalTWAINKernel(parent, std::move(manager)) {}

// Closed here, while the containers still exist, rather than by the kernel.
TzalTWAINIntf::~TzalTWAINIntf() {
    // Must run before CloseAll: with images pending DisableDS is refused, the source stays
    // enabled, and CloseDS and CloseDSM then refuse too.
    DropPendingTransfers();
    CloseAll();
}

void TzalTWAINIntf::DropPendingTransfers() {
    // A source with images waiting refuses to be disabled, and would stay
    // open in the manager for an application that has gone.
    if (!DSEnabled() || TWAINState() != 6) return;
    // MSG_RESET discards every pending image; the count it returns is not used.
    TW_INT16 count = 0;
    PendingXfersMsg(MSG_RESET, count);
}

TTwnContainer& TzalTWAINIntf::ContainerFor(TW_UINT16 cap) {
    // Returns a reference into containers_ that lives until the list is cleared, which is why
    // ClearCapabilities nulls supportedCaps_ and extendedCaps_ at the same time.
    if (TTwnContainer* found = containers_.Find(cap)) return *found;
    return *containers_.AddNew(cap);
}

// --- moving containers ---------------------------------------------------------

int TzalTWAINIntf::SendCapabilityMsg(TW_UINT16 cap, TW_UINT16 msg, TW_CAPABILITY& capability) {
    // When either is closed, no call reaches the manager, so no condition code is fetched and
    // OnFailure is not raised.
    if (!DSMOpen()) {
        LogMessage("#M SendCapabilityMsg, DSM is not open.");
        return TWRC_FAILURE;
    }
    if (!DSOpen()) {
        LogMessage("#M SendCapabilityMsg, DS is not open.");
        return TWRC_FAILURE;
    }
    // Cap is overwritten for every message, so the record always names the capability passed in.
    capability.Cap = cap;
    // For reads, any block the caller left in the record is dropped from it: the source allocates
    // the answer, and GetCapabilityData frees it.
    if (AsksForContainer(msg)) {
        capability.ConType = TWON_DONTCARE16;
        capability.hContainer = nullptr;
    }
    return CallDSMEntry(&AppIdentity(), &SourceIdentity(), DG_CONTROL, DAT_CAPABILITY, msg, &capability);
}

int TzalTWAINIntf::GetCapabilityData(TW_UINT16 cap, TW_UINT16 msg, std::unique_ptr<TTwnContainer>& data,
                                     TW_UINT16& conType) {
    // data ends up non-null only when the answer was read; conType is written only then.
    data.reset();
    // hContainer starts null, so the free below can only touch a block the source handed back.
    TW_CAPABILITY capability{cap, TWON_DONTCARE16, nullptr};
    const int rc = SendCapabilityMsg(cap, msg, capability);
    if (rc == TWRC_SUCCESS && capability.hContainer) {
        auto copy = std::make_unique<TTwnContainer>();
        // An answer that cannot be converted leaves data null while rc still reports success;
        // GetCapability then leaves the local container as it was.
        if (TwnContainerFromBlock(*copy, cap, capability.ConType, capability.hContainer)) {
            conType = capability.ConType;
            data = std::move(copy);
        }
    }
    // The answer is ours to free, also when the call failed.
    if (capability.hContainer) platform::GlobalFree(capability.hContainer);
    return rc;
}

int TzalTWAINIntf::SetCapabilityData(TW_UINT16 cap, TW_UINT16 msg, const TTwnContainer* data, int mode) {
    if (!data) return -1;
    TW_UINT16 conType = TWON_ONEVALUE;
    platform::HGLOBAL block = TwnContainerToBlock(*data, mode, conType);
    // A container that cannot be packed is never sent, and the result is -1 rather than a TWRC_
    // code.
    if (!block) return -1;
    TW_CAPABILITY capability{cap, conType, block};
    const int rc = SendCapabilityMsg(cap, msg, capability);
    // The block is freed once the call returns, whatever rc says.
    platform::GlobalFree(block);
    return rc;
}

int TzalTWAINIntf::GetCapability(TW_UINT16 cap, TW_UINT16 msg, TTwnContainer*& container) {
    // Only messages that return something are accepted here; MSG_SET goes through SetCapability.
    if (!ReadsValues(msg) && msg != MSG_QUERYSUPPORT) return TWRC_FAILURE;
    std::unique_ptr<TTwnContainer> data;
    TW_UINT16 conType = TWON_DONTCARE16;
    const int rc = GetCapabilityData(cap, msg, data, conType);
    if (rc != TWRC_SUCCESS) return rc;
    // Nothing is stored in the list for MSG_QUERYSUPPORT: the flags go onto the caller's
    // container, or are dropped when none was passed. Example: a one-value TWTY_INT32 answer of 7
    // stores 7, and any other shape stores -1.
    if (msg == MSG_QUERYSUPPORT) {
        if (container) {
            const bool flags = data && conType == TWON_ONEVALUE && data->ItemType() == TWTY_INT32;
            container->SetQuerySupport(flags ? int(data->CurrentValue().ToInteger()) : -1);
        }
        return rc;
    }
    // Success with an unreadable answer leaves both the container and the caller's pointer
    // unchanged.
    if (!data) return rc;
    if (!container) container = &ContainerFor(cap);
    // A container the caller passed in is overwritten in place with the source's container type,
    // item type and items.
    container->SetData(cap, conType, data->ItemType(), data->List(), data->Range(), data->OneValueSlot());
    return rc;
}

int TzalTWAINIntf::SetCapability(TW_UINT16 msg, int mode, TTwnContainer* container) {
    // Any message other than MSG_SET gives -1 before anything is sent.
    if (msg != MSG_SET || !container) return -1;
    return SetCapabilityData(container->Capability(), msg, container, mode);
}

int TzalTWAINIntf::SetBoolCapability(TW_UINT16 cap, TW_UINT16 msg, bool value) {
    TTwnContainer& container = ContainerFor(cap);
    // Only the item type is forced; the container keeps whatever container type it had.
    container.SetItemType(TWTY_BOOL);
    container.SetCurrentValue(TTwnValue(value));
    return SetCapability(msg, -1, &container);
}

void TzalTWAINIntf::ApplyIndicators() { SetBoolCapability(CAP_INDICATORS, MSG_SET, showIndicators_); }

int TzalTWAINIntf::SendOneValue(TW_UINT16 cap, TW_UINT16 itemType, const TTwnValue& value) {
    TTwnContainer& container = ContainerFor(cap);
    // A list read earlier would only let the value through when it holds it;
    // what is asked for here is one value, whatever the source offered.
    if (container.ContainerType() != TWON_ONEVALUE) container.SetContainerType(TWON_ONEVALUE);
    container.SetItemType(itemType);
    container.SetCurrentValue(value);
    return SetCapability(MSG_SET, -1, &container);
}

bool TzalTWAINIntf::GetCapValue(TW_UINT16 cap, TTwnValue& value) {
    TTwnContainer* container = nullptr;
    // container starts null, so GetCapability fills the list's container for cap and points
    // container at it.
    if (GetCapability(cap, MSG_GET, container) != TWRC_SUCCESS || !container) return false;
    value = container->CurrentValue();
    return true;
}

int TzalTWAINIntf::SetCapValue(TW_UINT16 cap, const TTwnValue& value) {
    // Unlike SendOneValue, the container keeps the container and item type it was read with; only
    // the current value changes.
    TTwnContainer* container = containers_.Find(cap);
    if (!container) {
        // The read's result is not checked: the second Find finds nothing only when the read
        // failed or its answer could not be read.
        GetCapability(cap, MSG_GET, container);
        container = containers_.Find(cap);
    }
    if (!container) return -1;
    container->SetCurrentValue(value);
    return SetCapability(MSG_SET, -1, container);
}

// --- supported and extended capabilities --------------------------------------------

void TzalTWAINIntf::ReadSupportedCaps() {
    // Passing supportedCaps_ by reference points it at the list's container for CAP_SUPPORTEDCAPS
    // on the first read; later reads refill that container. A failed read keeps the previous
    // count.
    if (GetCapability(CAP_SUPPORTEDCAPS, MSG_GET, supportedCaps_) != TWRC_SUCCESS || !supportedCaps_) return;
    // Every source has a transfer mechanism, listed or not.
    if (!IsCapSupported(ICAP_XFERMECH)) supportedCaps_->AddItem(TTwnValue(int(ICAP_XFERMECH)));
    // A negative item count is stored as zero.
    numSupportedCaps_ = std::max(supportedCaps_->NumItems(), 0);
}

void TzalTWAINIntf::ReadExtendedCaps() {
    if (GetCapability(CAP_EXTENDEDCAPS, MSG_GET, extendedCaps_) != TWRC_SUCCESS || !extendedCaps_) return;
    numExtendedCaps_ = std::max(extendedCaps_->NumItems(), 0);
}

bool TzalTWAINIntf::IsCapSupported(TW_UINT16 cap) const {
    // Until the list has been read, or with lenientOnCaps_ set, every capability counts as
    // supported; IsCapExtended instead answers false without a list.
    if (!supportedCaps_ || lenientOnCaps_) return true;
    return supportedCaps_->IndexOfValue(TTwnValue(int(cap))) >= 0;
}

bool TzalTWAINIntf::IsCapExtended(TW_UINT16 cap) const {
    return extendedCaps_ && extendedCaps_->IndexOfValue(TTwnValue(int(cap))) >= 0;
}

void TzalTWAINIntf::ClearCapabilities() {
    // The pointers are nulled along with the list because they point into it.
    supportedCaps_ = extendedCaps_ = nullptr;
    numSupportedCaps_ = numExtendedCaps_ = 0;
    containers_.Clear();
}

// --- small calls -------------------------------------------------------------------

int TzalTWAINIntf::GetPixelFlavor() {
    TTwnValue v;
    // -1 when the value cannot be read; a read value is cut to int.
    return GetCapValue(ICAP_PIXELFLAVOR, v) ? int(v.ToInteger()) : -1;
}

int TzalTWAINIntf::GetUnits() {
    TTwnValue v;
    return GetCapValue(ICAP_UNITS, v) ? int(v.ToInteger()) : -1;
}

void TzalTWAINIntf::SetPixelFlavor(int value) { SetCapValue(ICAP_PIXELFLAVOR, TTwnValue(value)); }

void TzalTWAINIntf::SetUnits(int value) { SetCapValue(ICAP_UNITS, TTwnValue(value)); }

int TzalTWAINIntf::GetImageFileFormat() {
    TTwnValue v;
    return GetCapValue(ICAP_IMAGEFILEFORMAT, v) ? int(v.ToInteger()) : TWFF_NONE;
}

int TzalTWAINIntf::SetImageFileFormat(int format) {
    // Goes through SendOneValue, so the source receives a single TWTY_UINT16 even when a list was
    // read before.
    return SendOneValue(ICAP_IMAGEFILEFORMAT, TWTY_UINT16, TTwnValue(format));
}

TW_UINT16 TzalTWAINIntf::ImageLayoutMsg(TW_IMAGELAYOUT& layout, TW_UINT16 msg) {
    // Unlike SendCapabilityMsg, only the source's open flag is checked.
    if (!DSOpen()) return TWRC_FAILURE;
    return CallDSMEntry(&AppIdentity(), &SourceIdentity(), DG_IMAGE, DAT_IMAGELAYOUT, msg, &layout);
}

TW_UINT16 TzalTWAINIntf::XferGroupMsg(TW_UINT16 msg, TW_UINT32& groups) {
    if (!DSOpen()) return TWRC_FAILURE;
    // Only MSG_SET sends the caller's groups. For MSG_GET the source writes into a zeroed local,
    // and groups changes only on success.
    TW_UINT32 value = msg == MSG_SET ? groups : 0;
    const TW_UINT16 rc = CallDSMEntry(&AppIdentity(), &SourceIdentity(), DG_CONTROL, DAT_XFERGROUP, msg, &value);
    if (msg == MSG_GET && rc == TWRC_SUCCESS) groups = value;
    return rc;
}

// --- the hand-over form and the mechanism go together -----------------------------------

void TzalTWAINIntf::SetDIBHandleType(TTwnHdlType type) {
    dibHandleType_ = type;
    // Strips into the application's buffers exist only in memory transfers.
    if (type == THDT_MEMPTR) xferMech_ = TWFX_MEMORY;
}

void TzalTWAINIntf::SetXferMech(TTwnXferType mech) {
    xferMech_ = mech;
    // The reverse of SetDIBHandleType: leaving memory transfers turns THDT_MEMPTR back into
    // THDT_DIBHANDLE, so the pair stays consistent whichever setter runs last.
    if (mech != TWFX_MEMORY && dibHandleType_ == THDT_MEMPTR) dibHandleType_ = THDT_DIBHANDLE;
}
