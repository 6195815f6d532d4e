/*
 * Turns a TWAIN device event and up to three values that come with it into text for the user, then
 * puts the device name in front. DeviceEventText gives each event a fixed sentence. For the events
 * that carry values, it formats them with two helpers: Whole for integers and Fixed for reals.
 * Only the device-online event calls the supplied reader, so callers may pass an empty function
 * for every other event. DeviceEventMessage takes the finished text and adds the device name and a
 * fixed phrase.
 */
#include "apps/scanwright/device_event_text.h"

#include "platform/float_text.h"

namespace scanwright {
namespace {

QString Whole(const TTwnValue& v) { return QString::number(v.ToInteger()); }
// Reads the value as a real, unlike Whole, so a resolution with a fraction keeps its fraction in
// the text.
QString Fixed(const TTwnValue& v) { return platform::FormatFixed(v.ToReal(), 8, 4); }

// The phrases complete "Flash has been turned ", so mode 3 gives "Flash has been turned to Auto.".
// Any mode outside 0 to 4 gives an empty string, and the message then ends after "turned ".
QString FlashText(int64_t mode) {
    switch (mode) {
        case 0: return QStringLiteral("None.");
        case 1: return QStringLiteral("OFF.");
        case 2: return QStringLiteral("ON.");
        case 3: return QStringLiteral("to Auto.");
        case 4: return QStringLiteral("Redeye.");
        default: return QString();
    }
}

QString OnlineText(const TDeviceOnlineReader& deviceOnline) {
    // An empty reader and a reader that returns nothing are treated alike: both give "ON/OFF ?".
    const std::optional<bool> online = deviceOnline ? deviceOnline() : std::nullopt;
    if (!online) return QStringLiteral("ON/OFF ?");
    return *online ? QStringLiteral("ON") : QStringLiteral("OFF");
}

}  // namespace

QString DeviceEventText(TTwnDeviceEvent event, const TTwnValue& a, const TTwnValue& b, const TTwnValue& c,
                        const TDeviceOnlineReader& deviceOnline) {
    using E = TTwnDeviceEvent;
    switch (event) {
        case E::TWDE_CHECKAUTOMATICCAPTURE:
            return QStringLiteral("Check - Automatic capture settings changed.\nImages to capture: ") + Whole(a) +
                   QStringLiteral("\nSec. to first capture: ") + Whole(b) +
                   QStringLiteral("\nHundreths of a seconds between captures: ") + Whole(c);
        case E::TWDE_CHECKBATTERY:
            // Minutes are shown when the first value is non-zero; otherwise the percentage comes
            // from the second value. For example, a = 0 and b = 75 gives "Battery percentage: 75".
            return QStringLiteral("Check - Battery status changed.\n") +
                   (a.ToInteger() != 0 ? QStringLiteral("Battery minutes: ") + Whole(a)
                                       : QStringLiteral("Battery percentage: ") + Whole(b));
        case E::TWDE_CHECKDEVICEONLINE:
            return QStringLiteral("Device has been turned ") + OnlineText(deviceOnline);
        case E::TWDE_CHECKFLASH: return QStringLiteral("Flash has been turned ") + FlashText(a.ToInteger());
        case E::TWDE_CHECKPOWERSUPPLY:
            // Any non-zero first value means battery; zero means AC.
            return QStringLiteral("Power supply has changed to ") +
                   (a.ToInteger() != 0 ? QStringLiteral("Battery") : QStringLiteral("AC"));
        case E::TWDE_CHECKRESOLUTION:
            return QStringLiteral("Current resolution has been changed to\nX: ") + Fixed(a) + QStringLiteral("\nY: ") +
                   Fixed(b);
        case E::TWDE_DEVICEADDED: return QStringLiteral("Device added (Memory card, etc.)");
        case E::TWDE_DEVICEOFFLINE: return QStringLiteral("Device is unavailable.");
        case E::TWDE_DEVICEREADY: return QStringLiteral("Device is ready to acquire an image.");
        case E::TWDE_DEVICEREMOVED: return QStringLiteral("Device has been removed.");
        case E::TWDE_IMAGECAPTURED: return QStringLiteral("Image has been captured.");
        case E::TWDE_IMAGEDELETED: return QStringLiteral("Image has been deleted.");
        case E::TWDE_PAPERDOUBLEFEED: return QStringLiteral("?");
        case E::TWDE_PAPERJAM: return QStringLiteral("Paper jam.");
        case E::TWDE_LAMPFAILURE: return QStringLiteral("Light source failed.");
        case E::TWDE_POWERSAVE: return QStringLiteral("Device powered down to save energy.");
        case E::TWDE_POWERSAVENOTIFY: return QStringLiteral("Device is about to power down.");
    }
    // Reached only for an event value that none of the cases above names, because the switch has
    // no default.
    return QStringLiteral("Unknown Device Event!");
}

// The name and the text are joined as they are; an empty name leaves the message starting with a
// line break.
QString DeviceEventMessage(const QString& deviceName, const QString& eventText) {
    return deviceName + QStringLiteral("\nfired the following event:\n") + eventText;
}

}  // namespace scanwright
