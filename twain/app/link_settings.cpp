#include "twain/app/link_settings.h"

#include "platform/registry.h"

namespace links {
namespace {

QString Setting(const char* name, const char* def) {
    platform::TRegistry registry(platform::HKEY_CURRENT_USER);
    if (!registry.OpenKeyReadOnly(kLinksKey) || !registry.ValueExists(name)) return QString::fromLatin1(def);
    const QString value = registry.ReadString(name).trimmed();
    return value.isEmpty() ? QString::fromLatin1(def) : value;
}

}  // namespace

QString DefaultWebAddress() { return Setting("DefaultWebAddress", "www.veltrane.example"); }
QString DefaultMailAddress() { return Setting("DefaultMailAddress", "info@veltrane.example"); }
QString ProductWebAddress() { return Setting("ProductWebAddress", "www.veltrane.example/scanning"); }
QString MakerWebAddress() { return Setting("MakerWebAddress", "www.veltrane.example"); }
QString MakerMailAddress() { return Setting("MakerMailAddress", "info@veltrane.example"); }

}  // namespace links
