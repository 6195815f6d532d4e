#pragma once
// The name table "zalTWAIN.INI" that the project ships, made from the
// protocol's own constants: the sections the log and the negotiation dialog
// read (return and condition codes, data groups, data argument types and
// their messages, capabilities by number and by name, container and item
// types, image-information fields, device events, and the names of the
// values of the capabilities that have named values).
#include <QString>

namespace twain {

QString NameTableText();
// Writes the table to path (replacing it only when the whole text is
// written). False on failure.
bool WriteNameTable(const QString& path);

}  // namespace twain
