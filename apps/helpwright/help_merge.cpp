/*
 * Merges help by walking IdeHelpTable in order. For each IDE, IdeHelpFolder turns its registry key
 * into a help folder, and MergeHelpFiles runs two MergePass calls for each base name. Each pass
 * edits the .cfg file, the .cnt file of the older IDEs, and the .ohc, .ohi and .ohl files through
 * EditFile and THelpTextFile. Each help line is added only after a case-insensitive check finds it
 * absent, so a second run changes nothing. A file that cannot be read or written ends the current
 * pass and every later base name of that IDE, and an exception skips the rest of the current IDE.
 */
#include "apps/helpwright/help_merge.h"

#include "apps/helpwright/help_text_file.h"
#include "platform/path_mapper.h"
#include "platform/registry.h"

#include <QDir>
#include <QFileInfo>
#include <exception>
#include <functional>

namespace {

// The lines one pass adds; the imaging and TWAIN passes differ only here.
struct THelpLines {
    QByteArray cfgLink;
    // Which of the two index lines a .cnt file gets depends on the IDE's name (see MergePass); the
    // include line is the same for both.
    QByteArray cntIndexDelphi;
    QByteArray cntIndexBuilder;
    QByteArray cntInclude;
    int cntOffset;  // lines below a ".cnt" section heading
    QByteArray ohc;
    QByteArray ohi;
    QByteArray ohl;
};

// The two sets also differ in the .cnt offset: lines of the first set go 4 lines below each
// heading, lines of the second set 2 below.
const THelpLines kImagingLines{":Link zalImaging.hlp",
                               ":Index Pictorion for Delphi=zalImaging.hlp",
                               ":Index Pictorion for C++Builder=zalImaging.hlp",
                               ":Include zalImaging.cnt",
                               4,
                               ":INCLUDE zalImaging.cnt",
                               ":INDEX =zalImaging.hlp",
                               ":LINK zalImaging.hlp"};
const THelpLines kTwainLines{":Link zalTWAIN.hlp",
                             ":Index Scanorion for Delphi=zalTwain.hlp",
                             ":Index Scanorion for C++Builder=zalTwain.hlp",
                             ":Include zalTWAIN.cnt",
                             2,
                             ":INCLUDE zalTWAIN.cnt",
                             ":INDEX =zalTWAIN.hlp",
                             ":LINK zalTWAIN.hlp"};

// Only these IDEs still read their index from the ".cnt" file.
bool EditsContentsFile(const QString& ideName) {
    static const QStringList older{QStringLiteral("Delphi 4"), QStringLiteral("Delphi 3"),
                                   QStringLiteral("C++Builder 4"), QStringLiteral("C++Builder 3")};
    return older.contains(ideName);
}

// Puts line under heading: offset lines below it, or at the end when the
// file is shorter; a file without the heading gets a new section at its end.
void AddUnderHeading(THelpTextFile& file, const QByteArray& heading, const QByteArray& separator,
                     int offset, const QByteArray& line) {
    const int at = file.IndexOf(heading);
    if (at < 0) {
        // The blank line keeps the new section apart from the file's last line, and the separator
        // follows the heading as it does in an existing section.
        file.Add("");
        file.Add(heading);
        file.Add(separator);
        file.Add(line);
    } else {
        file.Insert(at + offset, line);
    }
}

// False only when an existing file could not be read or written back.
bool EditFile(const QString& path, const std::function<void(THelpTextFile&)>& edit) {
    // A missing file is not an error, so an IDE lacking one of the five files still has the others
    // edited.
    if (!QFileInfo(path).isFile()) return true;
    THelpTextFile file;
    if (!file.Load(path)) return false;
    edit(file);
    return file.Save(path);
}

bool MergePass(const QString& stem, const QString& ideName, const THelpLines& lines) {
    const QByteArray separator16(";================");
    // Any IDE name containing that word takes the first index line; every other name takes the
    // second.
    const bool delphi = ideName.contains(QStringLiteral("Delphi"));
    // Copies line into the returned edit, which appends it at the end only when no line already
    // matches it without regard to case.
    auto appendMissing = [](const QByteArray& line) {
        return [line](THelpTextFile& f) {
            if (!f.Contains(line)) f.Add(line);
        };
    };
    struct TFileEdit {
        const char* suffix;
        std::function<void(THelpTextFile&)> edit;
    };
    std::vector<TFileEdit> edits;
    // The edits capture lines and delphi by reference, which holds because they all run in the
    // loop below, before MergePass returns.
    edits.push_back({".cfg", [&](THelpTextFile& f) {
                         if (!f.Contains(lines.cfgLink))
                             AddUnderHeading(f, "; Third-party Help", ";-----------------", 2, lines.cfgLink);
                     }});
    if (EditsContentsFile(ideName))
        edits.push_back({".cnt", [&](THelpTextFile& f) {
                             const QByteArray& index = delphi ? lines.cntIndexDelphi : lines.cntIndexBuilder;
                             // Each check tests only the line about to be added, so a file that
                             // already has the include line but not the index line gets just the
                             // index line.
                             if (!f.Contains(index))
                                 AddUnderHeading(f, "; Index section", separator16, lines.cntOffset, index);
                             if (!f.Contains(lines.cntInclude))
                                 AddUnderHeading(f, "; Include section", separator16, lines.cntOffset,
                                                 lines.cntInclude);
                         }});
    edits.push_back({".ohc", appendMissing(lines.ohc)});
    edits.push_back({".ohi", appendMissing(lines.ohi)});
    edits.push_back({".ohl", appendMissing(lines.ohl)});
    // A file that cannot be read or written abandons the rest of the IDE.
    for (const TFileEdit& e : edits)
        if (!EditFile(stem + QLatin1String(e.suffix), e.edit)) return false;
    return true;
}

}  // namespace

const std::vector<TIdeHelp>& IdeHelpTable() {
    static const std::vector<TIdeHelp> table{
        {"Delphi 7", R"(SOFTWARE\Borland\Delphi\7.0)", {"D7", "D7VCL"}},
        {"Delphi 6", R"(SOFTWARE\Borland\Delphi\6.0)", {"Delphi6", "Del6vcl"}},
        {"Delphi 5", R"(SOFTWARE\Borland\Delphi\5.0)", {"Delphi5", "Del5vcl"}},
        {"Delphi 4", R"(SOFTWARE\Borland\Delphi\4.0)", {"Delphi4"}},
        {"Delphi 3", R"(SOFTWARE\Borland\Delphi\3.0)", {"Delphi3"}},
        {"C++Builder 6", R"(SOFTWARE\Borland\C++Builder\6.0)", {"bcb6"}},
        {"C++Builder 5", R"(SOFTWARE\Borland\C++Builder\5.0)", {"bcb5"}},
        {"C++Builder 4", R"(SOFTWARE\Borland\C++Builder\4.0)", {"bcb4"}},
        {"C++Builder 3", R"(SOFTWARE\Borland\C++Builder\3.0)", {"bcb3"}},
    };
    return table;
}

QString HelpFolderOf(const QString& rootFolder) {
    QString folder = rootFolder;
    if (!folder.endsWith(QLatin1Char('\\')) && !folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('\\');
    folder += QStringLiteral("Help\\");
    return platform::MapDrivePath(folder, false);
}

QString IdeHelpFolder(const TIdeHelp& ide) {
    platform::TRegistry registry(platform::HKEY_LOCAL_MACHINE);
    // The key is opened read-only, and a missing key yields an empty folder, so MergeAllIdes skips
    // that IDE.
    if (!registry.OpenKeyReadOnly(ide.registryKey)) return {};
    QString root = registry.ReadString(QStringLiteral("ROOTDIR"));
    // The presence check, not the read, decides: an absent ROOTDIR replaces whatever ReadString
    // returned with C:\, giving C:\Help\.
    if (!registry.ValueExists(QStringLiteral("ROOTDIR"))) root = QStringLiteral("C:\\");
    registry.CloseKey();
    // A ROOTDIR that exists but is empty gives an empty folder, and the IDE is skipped.
    if (root.isEmpty()) return {};
    return HelpFolderOf(root);
}

bool MergeHelpFiles(const QString& helpFolder, const QString& ideName, const QString& baseName) {
    if (!QFileInfo(helpFolder).isDir()) return true;
    const QString stem = QDir(helpFolder).filePath(baseName);
    // The && stops after a failed first pass, so the second set is not attempted for this base
    // name.
    return MergePass(stem, ideName, kImagingLines) && MergePass(stem, ideName, kTwainLines);
}

void MergeAllIdes() {
    for (const TIdeHelp& ide : IdeHelpTable()) {
        try {
            const QString folder = IdeHelpFolder(ide);
            if (folder.isEmpty()) continue;
            // A failed base name ends this IDE's remaining base names, and the outer loop moves on
            // to the next IDE.
            for (const QString& base : ide.baseNames)
                if (!MergeHelpFiles(folder, ide.name, base)) break;
        } catch (const std::exception&) {
            // A broken setting or file abandons this IDE only; the utility
            // reports nothing either way.
        }
    }
}
