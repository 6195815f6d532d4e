#include "twain/sources/sane/sane_entry.h"

#include "twain/protocol/twain_constants.h"
#include "twain/sources/kit/source_sessions.h"
#include "twain/sources/sane/remembered_options.h"
#include "twain/sources/sane/sane_api.h"
#include "twain/sources/sane/sane_source.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

namespace sane_source {
namespace {

constexpr TW_UINT16 kProtocolMinor = 9;

// Room in a TW_STR32 field before its terminator.
constexpr size_t kNameRoom = sizeof(TW_STR32) - 2;

struct Listed {
    std::string name, vendor, model, type;
    std::optional<OptionMapping::Defaults> defaults{};  // as read at the first opening
};

// Every device the module has listed, in the order first seen: a device
// keeps its Id (its place plus one) for the life of the process, so an Id
// the manager kept never names another device.
std::vector<Listed>& Seen() {
    static std::vector<Listed> seen;
    return seen;
}

std::vector<size_t>& Current() {  // places in Seen() of the last listing
    static std::vector<size_t> current;
    return current;
}

source_kit::SourceSessions<SaneSource>& Sessions() {
    static source_kit::SourceSessions<SaneSource> sessions;
    return sessions;
}

std::string Text(const char* text) { return text ? text : ""; }

size_t PlaceOf(const SANE_Device& device) {
    auto& seen = Seen();
    const std::string name = Text(device.name);
    const auto it = std::find_if(seen.begin(), seen.end(), [&](const Listed& l) { return l.name == name; });
    if (it != seen.end()) return size_t(it - seen.begin());
    seen.push_back(Listed{name, Text(device.vendor), Text(device.model), Text(device.type)});
    return seen.size() - 1;
}

void ReadDevices() {
    Current().clear();
    const SANE_Device** devices = nullptr;
    if (Sane().GetDevices(&devices) != SANE_STATUS_GOOD || !devices) return;
    for (; *devices; ++devices)
        if ((*devices)->name) Current().push_back(PlaceOf(**devices));
}

TW_UINT16 List(TW_UINT16 msg, TW_IDENTITY& id) {
    static size_t cursor = 0;
    // Each listing asks SANE again, so a scanner plugged in since shows.
    if (msg == MSG_GETFIRST) {
        ReadDevices();
        cursor = 0;
    }
    if (cursor >= Current().size()) return TWRC_ENDOFLIST;
    const size_t place = Current()[cursor++];
    const Listed& device = Seen()[place];
    source_kit::DescribeSource(id, place, kProtocolMinor,
                               {device.vendor, device.type.empty() ? std::string("SANE") : device.type,
                                ProductNameOf(device.model, device.name)});
    return TWRC_SUCCESS;
}

std::unique_ptr<SaneSource> OpenDevice(size_t place) {
    Listed& listed = Seen()[place];
    auto device = std::make_unique<SaneDevice>(Sane(), listed.name);
    if (!device->Ok()) return nullptr;
    // The device's own defaults are read before the user's settings are put
    // back, so that a reset goes back to the device's and not the user's.
    if (!listed.defaults) listed.defaults = OptionMapping(*device).TakenDefaults();
    const std::vector<std::string> restored = RestoreRememberedOptions(*device);
    return std::make_unique<SaneSource>(std::move(device), listed.defaults, restored);
}

}  // namespace

std::string ProductNameOf(const std::string& model, const std::string& deviceName) {
    const std::string both = model + " (" + deviceName + ")";
    if (!model.empty() && both.size() <= kNameRoom) return both;
    return deviceName;
}

TW_UINT16 EntryTo(pTW_IDENTITY origin, pTW_IDENTITY dest, TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg,
                  TW_MEMREF data) {
    return Sessions().Route(origin, dest, dg, dat, msg, data, Seen().size(), List, OpenDevice,
                            [](size_t) { return kProtocolMinor; });
}

SaneSource* OpenSource(TW_UINT32 appId, const std::string& deviceName) {
    for (const auto& [key, source] : Sessions().All())
        if (key.first == appId && Seen()[key.second].name == deviceName) return source.get();
    return nullptr;
}

}  // namespace sane_source
