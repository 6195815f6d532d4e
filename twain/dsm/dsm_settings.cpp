/*
 * Reads and writes the source manager's per-user values under one key of the settings store, and
 * works out which folders to search for source modules. Reads open the key read-only and treat a
 * missing key or value as no setting. The one write swallows the store's exception.
 */
#include "twain/dsm/dsm_settings.h"

#include "platform/registry.h"
#include "platform/user_folders.h"

#include <cstdlib>

namespace dsm {
namespace {

std::optional<QString> Setting(const char* name) {
    platform::TRegistry registry(platform::HKEY_CURRENT_USER);
    // An absent key and an absent value both give nullopt, so callers cannot tell them apart.
    if (!registry.OpenKeyReadOnly(kManagerKey) || !registry.ValueExists(name)) return std::nullopt;
    return registry.ReadString(name);
}

}  // namespace

QStringList SourceFolders() {
    // A variable that is set but empty still wins: SkipEmptyParts makes it an empty list, not the
    // fallbacks.
    if (const char* folders = std::getenv(kSourceFoldersVariable))
        return QString::fromLocal8Bit(folders).split(u':', Qt::SkipEmptyParts);
    if (const std::optional<QString> folders = Setting("SourceFolders"))
        return folders->split(u':', Qt::SkipEmptyParts);
    return {QStringLiteral(VELTRANE_LIBDIR "/veltrane/sources"),
            QString::fromStdString(platform::DataFolder()) + QStringLiteral("/sources")};
}

QString DefaultSource() { return Setting("DefaultSource").value_or(QString()); }

void SetDefaultSource(const QString& productName) {
    try {
        platform::TRegistry registry(platform::HKEY_CURRENT_USER);
        if (registry.OpenKey(kManagerKey, true)) registry.WriteString("DefaultSource", productName);
    } catch (const platform::ERegistryException&) {
        // The choice still holds for this run; only remembering it failed.
    }
}

std::optional<QString> SelectAnswer() { return Setting("SelectAnswer"); }

}  // namespace dsm
