/*
 * Reads the two scanning settings from the current user's settings store and hands back each one's
 * built-in default when no usable value is stored.
 */
#include "twain/data/twain_settings.h"

#include "platform/registry.h"

namespace twain {
namespace {

QString Setting(const char* name, const QString& def) {
    platform::TRegistry registry(platform::HKEY_CURRENT_USER);
    // A key that cannot be opened read-only, an absent value and an empty string all give the
    // default.
    if (!registry.OpenKeyReadOnly(kScanningKey) || !registry.ValueExists(name)) return def;
    const QString value = registry.ReadString(name);
    return value.isEmpty() ? def : value;
}

}  // namespace

QString DefaultNameTablePath() { return QStringLiteral(VELTRANE_NAME_TABLE_PATH); }
QString NameTablePath() { return Setting("NameTable", DefaultNameTablePath()); }

QString DefaultSourceManagerPath() { return QStringLiteral(VELTRANE_SOURCE_MANAGER_PATH); }
QString SourceManagerPath() { return Setting("SourceManager", DefaultSourceManagerPath()); }

}  // namespace twain
