#include "twain/sources/sane/remembered_options.h"

#include "platform/registry.h"
#include "twain/sources/sane/stored_values.h"

#include <QStringList>

namespace sane_source {
namespace {

constexpr char kScannersKey[] = "\\SOFTWARE\\Veltrane\\SaneScanner\\";
constexpr char kOrder[] = "Order";
constexpr char kOptions[] = "Options";

// A device's key; a backslash in its name would split it in two.
QString DeviceKey(const std::string& deviceName) {
    return QString::fromLatin1(kScannersKey) + QString::fromStdString(deviceName).replace(u'\\', u'/');
}

// The option's value as stored text; empty for what is not kept.
std::optional<QString> ValueText(const SaneDevice& device, int option) {
    const SANE_Option_Descriptor* d = device.Descriptor(option);
    if (!d || !IsKeptOption(*d)) return std::nullopt;
    if (d->type == SANE_TYPE_STRING) {
        if (const auto text = device.TextAt(option)) return QString::fromStdString(*text);
    } else if (const auto number = device.NumberAt(option)) {
        return QString::number(*number, 'g', 12);
    }
    return std::nullopt;
}

// Sets one kept option; false when the device has no active option of that
// name, the stored text is no value it may take, or it refuses the value.
bool Put(SaneDevice& device, const std::string& name, const std::string& text) {
    const int option = device.Find(name);
    const SANE_Option_Descriptor* d = device.Descriptor(option);
    if (!IsSettable(d)) return false;
    const std::optional<StoredValue> value = CheckStoredValue(*d, text);
    if (!value) return false;
    bool ok = false;
    if (const auto* number = std::get_if<double>(&*value))
        device.SetNumberAt(option, *number, &ok);
    else
        device.SetTextAt(option, std::get<std::string>(*value), &ok);
    return ok;
}

}  // namespace

void RememberOption(const SaneDevice& device, int option) {
    const std::optional<QString> value = ValueText(device, option);
    if (!value) return;
    const QString name = QString::fromUtf8(device.Descriptor(option)->name);
    try {
        platform::TRegistry registry(platform::HKEY_CURRENT_USER);
        if (!registry.OpenKey(DeviceKey(device.Name()), true)) return;
        // The latest change goes last, so that it is put back after the
        // options it depended on.
        QStringList order = registry.ReadString(kOrder).split(u' ', Qt::SkipEmptyParts);
        order.removeAll(name);
        order.append(name);
        registry.WriteString(kOrder, order.join(u' '));
        if (registry.OpenKey(kOptions, true)) registry.WriteString(name, *value);
    } catch (const platform::ERegistryException&) {
        // The choice holds for this opening; only keeping it failed.
    }
}

std::vector<std::pair<std::string, std::string>> RememberedOptions(const std::string& deviceName) {
    std::vector<std::pair<std::string, std::string>> kept;
    platform::TRegistry registry(platform::HKEY_CURRENT_USER);
    if (!registry.OpenKeyReadOnly(DeviceKey(deviceName))) return kept;
    const QStringList order = registry.ReadString(kOrder).split(u' ', Qt::SkipEmptyParts);
    if (!registry.OpenKeyReadOnly(kOptions)) return kept;
    for (const QString& name : order)
        if (registry.ValueExists(name))
            kept.emplace_back(name.toStdString(), registry.ReadString(name).toStdString());
    return kept;
}

void ForgetRememberedOptions(const std::string& deviceName) {
    try {
        platform::TRegistry(platform::HKEY_CURRENT_USER).DeleteKey(DeviceKey(deviceName));
    } catch (const platform::ERegistryException&) {
    }
}

std::vector<std::string> RestoreRememberedOptions(SaneDevice& device) {
    auto pending = RememberedOptions(device.Name());
    std::vector<std::string> taken;
    // A second round for the options that were inactive until a later one
    // turned them on.
    for (int round = 0; round < 2 && !pending.empty(); ++round) {
        std::vector<std::pair<std::string, std::string>> passed;
        for (const auto& [name, value] : pending) {
            if (Put(device, name, value))
                taken.push_back(name);
            else
                passed.emplace_back(name, value);
        }
        if (passed.size() == pending.size()) break;
        pending = std::move(passed);
    }
    return taken;
}

}  // namespace sane_source
