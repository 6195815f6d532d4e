/*
 * Turns drive-letter paths into paths under a per-drive folder of DataFolder(), and gives other
 * paths "/" separators. MapDrivePath splits what follows "X:", drops "." names, stops ".." at the
 * drive folder, and joins the remaining names onto DriveRoot, which can also make that folder.
 */
#include "platform/path_mapper.h"

#include "platform/user_folders.h"

#include <QStringList>

namespace platform {
namespace {

bool IsDriveLetter(QChar c) {
    const char16_t u = c.unicode();
    // Only ASCII letters count, so a non-Latin letter before ":" is no drive.
    return (u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z');
}

}  // namespace

bool IsDrivePath(const QString& path) {
    return path.size() >= 2 && IsDriveLetter(path[0]) && path[1] == u':';
}

QString DriveRoot(QChar drive, bool create) {
    if (!IsDriveLetter(drive)) return {};
    // Only the letter is lowered: it picks the folder; names keep their case.
    const QString root = QString::fromStdString(DataFolder()) + "/drive_" + drive.toLower();
    if (create) MakePrivateFolders(root.toStdString());
    return root;
}

QString MapDrivePath(const QString& path, bool create) {
    if (!IsDrivePath(path)) {
        QString plain = path;
        return plain.replace(u'\\', u'/');
    }
    const QString rest = path.mid(2);
    QStringList names;
    for (const QString& name : QString(rest).replace(u'\\', u'/').split(u'/', Qt::SkipEmptyParts)) {
        if (name == ".") continue;
        // Example: "C:\a\..\..\b" keeps only "b" and maps to .../drive_c/b.
        if (name == "..") {
            // The drive's folder is the top: ".." there stays there.
            if (!names.isEmpty()) names.removeLast();
            continue;
        }
        names << name;
    }
    QString mapped = DriveRoot(path[0], create);
    for (const QString& name : names) mapped += u'/' + name;
    // A bare "C:" has empty rest, so it maps to the drive folder with a trailing "/".
    const bool trailing = rest.isEmpty() || rest.endsWith(u'\\') || rest.endsWith(u'/');
    if (trailing) mapped += u'/';
    return mapped;
}

std::string MapDrivePath(const std::string& path, bool create) {
    return MapDrivePath(QString::fromStdString(path), create).toStdString();
}

}  // namespace platform
