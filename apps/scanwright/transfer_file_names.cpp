/*
 * Builds transfer file names from two registry settings, using built-in defaults when a setting is
 * not a drive path. Restart starts at number 1 with the first name. Next raises the number and
 * joins prefix, number and extension. Both then call SkipTaken, which keeps counting while a file
 * of that name exists.
 */
#include "apps/scanwright/transfer_file_names.h"

#include "platform/path_mapper.h"
#include "platform/registry.h"
#include "twain/app/twain_intf.h"

namespace scanwright {
namespace {

QString DrivePathSetting(const char* name, const char* def) {
    const QString value =
        platform::TRegistryIniFile(kScanwrightKey).ReadString(QString(), QString::fromLatin1(name), QString()).trimmed();
    // An empty, blank or non-drive value falls back to the default.
    return platform::IsDrivePath(value) ? value : QString::fromLatin1(def);
}

// ".bmp" of "c:\image1.bmp"; "" without an extension.
QString Extension(const QString& name) {
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // lastIndexOf gives -1 when a character is missing, so any dot counts when there is no
    // separator. A dot in a folder, as in "c:\a.b\img", gives no extension.
    const qsizetype sep = std::max(name.lastIndexOf(QLatin1Char('\\')), name.lastIndexOf(QLatin1Char('/')));
    return dot > sep ? name.mid(dot) : QString();
}

}  // namespace

QString FirstTransferFile() { return DrivePathSetting("FirstTransferFile", "c:\\image1.bmp"); }
QString TransferFilePrefix() { return DrivePathSetting("TransferFilePrefix", "c:\\image"); }

void TTransferFileNames::Restart() {
    number_ = 1;
    name_ = FirstTransferFile();
    SkipTaken(Extension(name_));
}

QString TTransferFileNames::Next(const QString& currentName) {
    ++number_;
    // The extension comes from currentName, not name_, so it follows the component's current name.
    const QString extension = Extension(currentName);
    name_ = TransferFilePrefix() + QString::number(number_) + extension;
    SkipTaken(extension);
    return name_;
}

void TTransferFileNames::SkipTaken(const QString& extension) {
    while (TzalTWAINIntf::TransferFileExists(name_)) {
        ++number_;
        name_ = TransferFilePrefix() + QString::number(number_) + extension;
    }
}

}  // namespace scanwright
