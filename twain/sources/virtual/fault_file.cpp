/*
 * Reads the fault switches from the [Faults] section of an INI file in the user's configuration
 * folder. Every key is read as an integer defaulting to 0, so a missing key or file leaves that
 * switch off. Unlisted is a comma-separated list of capability codes.
 */
#include "twain/sources/virtual/fault_file.h"

#include "platform/profile_file.h"
#include "platform/user_folders.h"

namespace virtual_scanner {

QString FaultFilePath() {
    return QString::fromStdString(platform::ConfigFolder()) + QStringLiteral("/VirtualScanner.ini");
}

FaultSwitches ReadFaultFile(const QString& path) {
    const auto file = platform::TProfileFile::Open(path);
    const QString section = QStringLiteral("Faults");
    // Any nonzero value turns a switch on, so RefuseFile2=2 counts as on.
    auto flag = [&](const char* key) { return file->ReadInteger(section, QString::fromLatin1(key), 0) != 0; };
    auto number = [&](const char* key) { return int(file->ReadInteger(section, QString::fromLatin1(key), 0)); };
    FaultSwitches faults;
    faults.refuseFile2 = flag("RefuseFile2");
    faults.alwaysBmp = flag("AlwaysBmp");
    faults.refuseRgb = flag("RefuseRgb");
    faults.cannotHideUi = flag("CannotHideUi");
    faults.offlineReads = number("OfflineReads");
    faults.unknownPending = flag("UnknownPending");
    faults.cancelOnImage = number("CancelOnImage");
    faults.failOnImage = number("FailOnImage");
    faults.jamOnImage = number("JamOnImage");
    faults.goneOnImage = number("GoneOnImage");
    faults.emptyFeeder = flag("EmptyFeeder");
    faults.throwInEntry = flag("ThrowInEntry");
    faults.postCloseRequest = flag("PostCloseRequest");
    faults.eightSamples = flag("EightSamples");
    // Items are trimmed and empty ones skipped. An item that does not parse, or lies outside 1 to
    // 0xffff, is dropped, since a capability code is 16 bits: "4101, ,70000" keeps only 4101.
    for (const QString& item : file->ReadString(section, QStringLiteral("Unlisted"), QString()).split(',', Qt::SkipEmptyParts)) {
        int32_t cap = 0;
        if (platform::ParseProfileInteger(item.trimmed(), cap) && cap > 0 && cap <= 0xffff)
            faults.unlisted.push_back(uint16_t(cap));
    }
    return faults;
}

}  // namespace virtual_scanner
