#pragma once
// Settings of the application side of scanning, kept in the settings store
// under HKEY_CURRENT_USER "\SOFTWARE\Veltrane\Scanning". A missing value means
// its default.
#include <QString>

namespace twain {

inline constexpr char kScanningKey[] = "\\SOFTWARE\\Veltrane\\Scanning";

// "NameTable": the name table "zalTWAIN.INI" the log and the negotiation
// dialog read; by default the one the project ships, made from the
// protocol's own constants.
QString NameTablePath();
QString DefaultNameTablePath();

// "SourceManager": the source manager library the kernel loads; by default
// the installed one (texts still call it "TWAIN_32.DLL").
QString SourceManagerPath();
QString DefaultSourceManagerPath();

}  // namespace twain
