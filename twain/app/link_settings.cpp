/*
 * Each address is read again from the links settings key on every call, by its value name, and
 * falls back to its built-in default when the value is absent.
 */
#include "twain/app/link_settings.h"

#include "platform/registry.h"

namespace links {
namespace {

QString Setting(const char* name, const char* def) {
    const QString value =
        platform::TRegistryIniFile(kLinksKey).ReadString(QString(), QString::fromLatin1(name), QString()).trimmed();
    // Trimming first means a value of only spaces also gives the default.
    return value.isEmpty() ? QString::fromLatin1(def) : value;
}

}  // namespace

QString DefaultWebAddress() { return Setting("DefaultWebAddress", "www.veltrane.example"); }
QString DefaultMailAddress() { return Setting("DefaultMailAddress", "info@veltrane.example"); }
QString ProductWebAddress() { return Setting("ProductWebAddress", "www.veltrane.example/scanning"); }
QString MakerWebAddress() { return Setting("MakerWebAddress", "www.veltrane.example"); }
QString MakerMailAddress() { return Setting("MakerMailAddress", "info@veltrane.example"); }

}  // namespace links
