#pragma once
// Adds the imaging and TWAIN libraries' help to the help configuration of
// each installed IDE version: the ".cfg" link, the ".cnt" index and include
// lines of the older IDEs, and the ".ohc", ".ohi" and ".ohl" lines.
#include <QString>
#include <QStringList>
#include <vector>

struct TIdeHelp {
    QString name;         // "Delphi 7"
    QString registryKey;  // below HKEY_LOCAL_MACHINE
    QStringList baseNames;
};

// The IDEs in the order they are merged.
const std::vector<TIdeHelp>& IdeHelpTable();

// The help folder below an IDE's root folder as stored in the settings
// ("C:\Borland\D7", "C:\Borland\D7\", or a Linux path): the stored folder,
// a separator unless it ends in either one, then "Help\". Drive paths are
// mapped to their Linux folders, without creating anything.
QString HelpFolderOf(const QString& rootFolder);

// The help folder of one IDE from the settings: "" when the IDE's key is
// missing; below "C:\" when the key has no ROOTDIR. The key is never created.
QString IdeHelpFolder(const TIdeHelp& ide);

// Edits the five files of one base name in helpFolder, imaging pass first,
// then TWAIN. A missing folder or file is skipped. False when a file could
// not be read or written (the files already done stay done).
bool MergeHelpFiles(const QString& helpFolder, const QString& ideName, const QString& baseName);

// Every IDE of the table in order; one IDE's failure abandons only the rest
// of that IDE.
void MergeAllIdes();
