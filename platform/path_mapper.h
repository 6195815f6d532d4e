#pragma once
// Drive paths ("C:\APPTWN.LOG", "c:\image.bmp", "C:\") name files inside a
// private folder per drive: drive C: is $XDG_DATA_HOME/Veltrane/drive_c/,
// drive D: .../drive_d/ and so on. The drive letter picks the folder;
// the rest of the path keeps its case (Linux file names are case-sensitive),
// "\" becomes "/", and "." and ".." are resolved without ever leaving the
// drive's folder. Any other path (already a Linux path, or relative) is
// returned with only its separators turned to "/".
#include <QString>
#include <string>

namespace platform {

// True for "X:" followed by nothing, "\" or "/" or a name ("C:foo" counts
// as "C:\foo").
bool IsDrivePath(const QString& path);

// The folder of a drive ("" for a character that is no drive letter). With
// create, the folder is made (mode 0700) when it is missing.
QString DriveRoot(QChar drive, bool create);

// The Linux path of path. A drive path creates its drive folder (0700) when
// create is set; a trailing separator is kept.
QString MapDrivePath(const QString& path, bool create = true);
std::string MapDrivePath(const std::string& path, bool create = true);

}  // namespace platform
