#pragma once
// The source manager's settings, kept per user in the settings store under
// HKEY_CURRENT_USER "\SOFTWARE\Veltrane\SourceManager".
#include <QString>
#include <QStringList>
#include <optional>

namespace dsm {

inline constexpr char kManagerKey[] = "\\SOFTWARE\\Veltrane\\SourceManager";
// Folders to look for source modules in, ":" between them; replaces the
// settings and the defaults when set (tests use it).
inline constexpr char kSourceFoldersVariable[] = "VELTRANE_TWAIN_SOURCES";

// The folders searched for source modules, in order: the environment
// variable when set, else the value "SourceFolders" (":" between folders),
// else <libdir>/veltrane/sources and $XDG_DATA_HOME/Veltrane/sources.
QStringList SourceFolders();

// "DefaultSource": the product name of the user's default source.
QString DefaultSource();
void SetDefaultSource(const QString& productName);

// "SelectAnswer": when present, MSG_USERSELECT shows no list and takes this
// product name instead (empty text: the user cancelled). For runs without a
// screen.
std::optional<QString> SelectAnswer();

}  // namespace dsm
