/*
 * Sends the set of device events the application wants to the open source as a UINT16 array under
 * CAP_DEVICEEVENT. A device event the source posts becomes a call of OnDeviceEvent carrying up to
 * three values taken from the event's fields. With no handler, an event makes the source stop
 * sending.
 */
#include "twain/app/twain_intf.h"

#include "twain/protocol/fix32.h"
#include "twain/protocol/twain_constants.h"
#include "twain/protocol/twain_strings.h"

namespace {

constexpr int kLastDeviceEvent = TWDE_POWERSAVENOTIFY;

}  // namespace

void TzalTWAINIntf::SetDeviceEventTypes(TTwnDeviceEvents events) {
    // The set is stored even while no source is open, so OpenSource can send it later.
    deviceEventTypes_ = events;
    // A source that was never told about events needs no word of an empty set.
    if (!DSOpen() || (!containers_.Find(CAP_DEVICEEVENT) && events.Empty())) return;
    TTwnContainer& container = ContainerFor(CAP_DEVICEEVENT);
    container.SetContainerType(TWON_ARRAY);
    container.SetItemType(TWTY_UINT16);
    container.SetNumItems(0);
    for (int e = 0; e <= kLastDeviceEvent; ++e)
        if (events.Contains(TTwnDeviceEvent(e))) container.AddItem(TTwnValue(e));
    SetCapability(MSG_SET, 0, &container);
}

void TzalTWAINIntf::DoDeviceEvent() {
    TW_DEVICEEVENT event{};
    if (CallDSMEntry(&AppIdentity(), &SourceIdentity(), DG_CONTROL, DAT_DEVICEEVENT, MSG_GET, &event) != TWRC_SUCCESS)
        return;
    // Events of the source's own (custom range) have no name here.
    if (event.Event > TW_UINT32(kLastDeviceEvent)) return;
    // Values an event does not fill stay 0.
    TTwnValue a(0), b(0), c(0);
    switch (event.Event) {
    case TWDE_CHECKAUTOMATICCAPTURE:
        a = TTwnValue(event.AutomaticCapture);
        b = TTwnValue(event.TimeBeforeFirstCapture);
        c = TTwnValue(event.TimeBetweenCaptures);
        break;
    case TWDE_CHECKBATTERY:
        a = TTwnValue(event.BatteryMinutes);
        b = TTwnValue(int(event.BatteryPercentage));
        break;
    case TWDE_CHECKFLASH: a = TTwnValue(event.FlashUsed2); break;
    case TWDE_CHECKPOWERSUPPLY: a = TTwnValue(int(event.PowerSupply)); break;
    case TWDE_CHECKRESOLUTION:
        a = TTwnValue(FIX32ToFloat(event.XResolution));
        b = TTwnValue(FIX32ToFloat(event.YResolution));
        break;
    default: break;
    }
    if (OnDeviceEvent) {
        const std::string_view name = FieldText(event.DeviceName);
        OnDeviceEvent(*this, TTwnDeviceEvent(event.Event), QString::fromUtf8(name.data(), qsizetype(name.size())), a,
                      b, c);
    } else {
        // Nobody listens: the source is told to stop sending.
        SetDeviceEventTypes({});
    }
}
