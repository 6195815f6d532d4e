#pragma once
// What Scanwright tells the user when a source reports a device event.
#include "twain/data/twain_enums.h"
#include "twain/data/twn_value.h"

#include <QString>
#include <functional>
#include <optional>

namespace scanwright {

// The current value of CAP_DEVICEONLINE, or nothing when it cannot be read;
// asked only for the device-online event.
using TDeviceOnlineReader = std::function<std::optional<bool>()>;

// The event's own text, such as "Paper jam." (several lines for the events
// that carry values).
QString DeviceEventText(TTwnDeviceEvent event, const TTwnValue& a, const TTwnValue& b, const TTwnValue& c,
                        const TDeviceOnlineReader& deviceOnline);

// The whole message: the device, "fired the following event:" and the text.
QString DeviceEventMessage(const QString& deviceName, const QString& eventText);

}  // namespace scanwright
