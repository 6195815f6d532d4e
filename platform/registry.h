#pragma once
// The settings store: a small stand-in for the system registry. Each root
// (HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER, HKEY_CLASSES_ROOT) is one text file
// in $XDG_CONFIG_HOME/Veltrane/registry/, all of them private to the user.
//
// - Key paths use "\" between names; a leading "\" makes a path absolute
//   (from the root), otherwise it is relative to the open key (or the root
//   when none is open). Empty names are ignored, so "\SOFTWARE\x" and
//   "SOFTWARE\x\" are the same key.
// - Key and value names compare without regard to case and keep the case
//   they were created with. The value name "" is the key's default value.
// - Every value is text. The typed helpers convert on the way in and out.
// - Reading never creates a file. Every change is saved at once by writing a
//   temporary file next to the store and renaming it over the store, under
//   a lock, so concurrent writers (other processes too) lose nothing and a
//   failed save leaves the previous file as it was.
// - A failed write throws ERegistryException; reads of a missing key or value
//   give an empty result (or the INI class's default).
#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>
#include <stdexcept>

namespace platform {

using HKEY = uint32_t;
inline constexpr HKEY HKEY_CLASSES_ROOT = 0x80000000u;
inline constexpr HKEY HKEY_CURRENT_USER = 0x80000001u;
inline constexpr HKEY HKEY_LOCAL_MACHINE = 0x80000002u;

class ERegistryException : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The folder of the store files and the file of one root ("" for an unknown root).
QString RegistryFolder();
QString RegistryFile(HKEY root);

class TRegistry {
public:
    explicit TRegistry(HKEY root = HKEY_CURRENT_USER) : root_(root) {}

    HKEY RootKey() const { return root_; }
    // Changing the root closes the open key.
    void SetRootKey(HKEY root);

    // The open key's path from the root, without leading "\" ("" when none).
    QString CurrentPath() const { return current_; }
    bool HasCurrentKey() const { return open_; }

    // Opens key (creating it and its parents when canCreate). False when the
    // key is missing and may not be created, or the name is not usable.
    bool OpenKey(const QString& key, bool canCreate);
    bool OpenKeyReadOnly(const QString& key);
    void CloseKey();

    bool KeyExists(const QString& key) const;
    bool CreateKey(const QString& key);
    // Deletes the key with everything below it; its parent stays.
    bool DeleteKey(const QString& key);
    // Names of the subkeys and values of the open key, in stored order.
    QStringList GetKeyNames() const;
    QStringList GetValueNames() const;
    bool HasSubKeys() const;

    bool ValueExists(const QString& name) const;
    bool DeleteValue(const QString& name);
    // "" when the value is missing.
    QString ReadString(const QString& name) const;
    void WriteString(const QString& name, const QString& value);
    // Missing or unconvertible values throw ERegistryException.
    int32_t ReadInteger(const QString& name) const;
    void WriteInteger(const QString& name, int32_t value);
    bool ReadBool(const QString& name) const;
    void WriteBool(const QString& name, bool value);
    // Reals in the locale's decimal text; unconvertible text throws EConvertError.
    long double ReadFloat(const QString& name) const;
    void WriteFloat(const QString& name, long double value);

    // The full path of key as this object would resolve it ("" for the root).
    QString ResolvePath(const QString& key) const;

private:
    void RequireWritable(const QString& name) const;

    HKEY root_;
    QString current_;
    bool open_ = false;
    bool readOnly_ = false;
};

// INI-style access below one base key: a section is a subkey path (""
// for the base key itself), every value is text. Nothing is created until
// something is written.
class TRegistryIniFile {
public:
    explicit TRegistryIniFile(const QString& baseKey, HKEY root = HKEY_CURRENT_USER);

    HKEY RootKey() const { return root_; }
    void SetRootKey(HKEY root) { root_ = root; }
    QString FileName() const { return base_; }

    QString ReadString(const QString& section, const QString& ident, const QString& def) const;
    void WriteString(const QString& section, const QString& ident, const QString& value);
    // Decimal or hexadecimal ("$1F", "0x1F") text; anything else gives def.
    int32_t ReadInteger(const QString& section, const QString& ident, int32_t def) const;
    void WriteInteger(const QString& section, const QString& ident, int32_t value);
    // Stored as "1" or "0"; read as an integer that is not 0.
    bool ReadBool(const QString& section, const QString& ident, bool def) const;
    void WriteBool(const QString& section, const QString& ident, bool value);
    // Empty or missing text gives def; other text that is no number throws
    // EConvertError.
    long double ReadFloat(const QString& section, const QString& ident, long double def) const;
    void WriteFloat(const QString& section, const QString& ident, long double value);

    bool SectionExists(const QString& section) const;
    bool ValueExists(const QString& section, const QString& ident) const;
    // Subkeys of the base key, and value names of one section.
    QStringList ReadSections() const;
    QStringList ReadSubSections(const QString& section) const;
    QStringList ReadSection(const QString& section) const;
    void EraseSection(const QString& section);
    void DeleteKey(const QString& section, const QString& ident);

private:
    std::optional<QString> SectionPath(const QString& section) const;

    HKEY root_;
    QString base_;
};

// Parses integer text the way the settings store reads it. False when the
// text is no 32-bit integer.
bool TryStrToInt(const QString& text, int32_t& value);

}  // namespace platform
