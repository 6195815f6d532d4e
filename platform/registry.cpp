/*
 * Implements the settings store on top of registry_store, which keeps one Tree per root. Readers
 * call Load for a tree and find keys by path and values by their folded name. Writers pass Modify
 * a lambda that returns whether it changed the tree, and the Outcome tells whether the change was
 * saved or the save failed. TRegistry keeps an open key path that relative names resolve against;
 * TRegistryIniFile resolves every section below its fixed base key. Integers, booleans and reals
 * are stored as text and converted on each read.
 */
#include "platform/registry.h"

#include "platform/float_text.h"
#include "platform/registry_store.h"

#include <optional>

namespace platform {

using registry_store::Fold;
using registry_store::Outcome;
using registry_store::StoredKey;
using registry_store::Tree;

namespace {

// The full path of key seen from base ("" is the root). False for a name
// that cannot be stored.
bool Resolve(const QString& base, const QString& key, QString& path) {
    QString normalised;
    if (!registry_store::NormalisePath(key, normalised)) return false;
    const bool absolute = key.startsWith(u'\\');
    // An empty relative name stays at base, so with base "SOFTWARE", "" gives "SOFTWARE", "x"
    // gives "SOFTWARE\x", and "\x" ignores base.
    if (absolute || base.isEmpty() || normalised.isEmpty())
        path = absolute || base.isEmpty() ? normalised : base;
    else
        path = base + u'\\' + normalised;
    return true;
}

const registry_store::StoredValue* FindValue(const Tree& tree, const QString& keyPath,
                                             const QString& name) {
    const StoredKey* key = tree.Find(keyPath);
    if (!key) return nullptr;
    // Values are keyed by the folded name, while StoredValue keeps the name as it was first
    // written.
    auto it = key->values.find(Fold(name));
    return it == key->values.end() ? nullptr : &it->second;
}

// Stores one value in an existing key (the writers' common path).
void StoreValue(HKEY root, const QString& keyPath, bool mustExist, const QString& name,
                const QString& data) {
    bool missing = false;
    QString message;
    const Outcome outcome = registry_store::Modify(
        root,
        [&](Tree& tree) {
            // TRegistry writes need the open key to still exist; the INI class passes false so the
            // section and its parents are created.
            StoredKey* key = mustExist ? tree.Find(keyPath) : &tree.Create(keyPath);
            if (!key) {
                missing = true;
                return false;
            }
            // When the value already exists, its stored name keeps its original case and only the
            // data is replaced.
            auto [it, inserted] = key->values.try_emplace(Fold(name), registry_store::StoredValue{name, data});
            if (!inserted) {
                // Returning false tells Modify that nothing changed, so no save is made.
                if (it->second.data == data) return false;  // nothing to save
                it->second.data = data;
            }
            return true;
        },
        &message);
    // When the key has vanished the lambda changed nothing, so this reports the deleted key
    // whatever outcome Modify gave.
    if (missing || outcome == Outcome::Failed)
        throw ERegistryException(
            QString("Failed to set data for '%1'%2")
                .arg(name, missing ? QString(": the key was deleted") : ": " + message)
                .toStdString());
}

}  // namespace

bool TryStrToInt(const QString& text, int32_t& value) {
    QString t = text.trimmed();
    bool negative = false;
    // The sign comes before any prefix, so "-$10" reads as -16.
    if (t.startsWith(u'-') || t.startsWith(u'+')) {
        negative = t.startsWith(u'-');
        t.remove(0, 1);
    }
    int base = 10;
    if (t.startsWith(u'$')) {
        base = 16;
        t.remove(0, 1);
    } else if (t.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) {
        base = 16;
        t.remove(0, 2);
    }
    // A second sign after the prefix rejects text such as "$-1" or "--1".
    if (t.isEmpty() || t.startsWith(u'+') || t.startsWith(u'-')) return false;
    bool ok = false;
    // Trailing non-digits make the conversion fail, so "12abc" is rejected.
    const qlonglong magnitude = t.toLongLong(&ok, base);
    if (!ok) return false;
    const qlonglong v = negative ? -magnitude : magnitude;
    // Hexadecimal text names the 32-bit pattern, as "$FFFFFFFF" reads -1.
    if (base == 16 && !negative && v >= 0 && v <= 0xFFFFFFFFLL) {
        value = static_cast<int32_t>(static_cast<uint32_t>(v));
        return true;
    }
    // Decimal text outside int32_t, such as "2147483648", is rejected.
    if (v < INT32_MIN || v > INT32_MAX) return false;
    value = static_cast<int32_t>(v);
    return true;
}

// ---- TRegistry ------------------------------------------------------------

void TRegistry::SetRootKey(HKEY root) {
    // The open path belongs to the old root, so it is dropped.
    CloseKey();
    root_ = root;
}

QString TRegistry::ResolvePath(const QString& key) const {
    QString path;
    return Resolve(current_, key, path) ? path : QString();
}

bool TRegistry::OpenKey(const QString& key, bool canCreate) {
    QString path;
    if (!Resolve(current_, key, path)) return false;
    // Checking a loaded tree first avoids a save when the key exists. The lambda checks again
    // because another writer may create the key in between.
    if (registry_store::Load(root_)->Find(path) == nullptr) {
        if (!canCreate) return false;
        const Outcome outcome = registry_store::Modify(root_, [&](Tree& tree) {
            if (tree.Find(path)) return false;
            tree.Create(path);
            return true;
        });
        // Any outcome other than Failed, including no change, counts as success.
        if (outcome == Outcome::Failed) return false;
    }
    // Keep the stored spelling, so CurrentPath shows the key as created.
    const auto tree = registry_store::Load(root_);
    const StoredKey* opened = tree->Find(path);
    // If the key vanished between the two loads, the resolved path is used.
    current_ = opened ? opened->path : path;
    open_ = true;
    // Every successful OpenKey clears read-only, so OpenKeyReadOnly has to set it afterwards.
    readOnly_ = false;
    return true;
}

bool TRegistry::OpenKeyReadOnly(const QString& key) {
    // canCreate is false, so a read-only open never creates a key.
    if (!OpenKey(key, false)) return false;
    readOnly_ = true;
    return true;
}

void TRegistry::CloseKey() {
    // With current_ empty, relative names resolve from the root again.
    current_.clear();
    open_ = false;
    readOnly_ = false;
}

bool TRegistry::KeyExists(const QString& key) const {
    QString path;
    return Resolve(current_, key, path) && registry_store::Load(root_)->Find(path) != nullptr;
}

bool TRegistry::CreateKey(const QString& key) {
    QString path;
    if (!Resolve(current_, key, path) || readOnly_) return false;
    const Outcome outcome = registry_store::Modify(root_, [&](Tree& tree) {
        if (tree.Find(path)) return false;
        tree.Create(path);
        return true;
    });
    // A key that already exists counts as created.
    return outcome != Outcome::Failed;
}

bool TRegistry::DeleteKey(const QString& key) {
    QString path;
    // An empty path is the root, which cannot be deleted.
    if (!Resolve(current_, key, path) || path.isEmpty() || readOnly_) return false;
    bool found = false;
    const Outcome outcome = registry_store::Modify(root_, [&](Tree& tree) {
        found = tree.Remove(path);
        return found;
    });
    // The result is true only when a key was removed and the change was saved.
    return found && outcome == Outcome::Saved;
}

// With no key open, current_ is "", so this lists the root's children.
QStringList TRegistry::GetKeyNames() const { return registry_store::Load(root_)->Children(current_); }

QStringList TRegistry::GetValueNames() const {
    QStringList names;
    const auto tree = registry_store::Load(root_);
    if (const StoredKey* key = tree->Find(current_))
        for (const auto& [folded, value] : key->values) names << value.name;
    return names;
}

// Builds the full list of names just to test whether it is empty.
bool TRegistry::HasSubKeys() const { return !GetKeyNames().isEmpty(); }

bool TRegistry::ValueExists(const QString& name) const {
    return FindValue(*registry_store::Load(root_), current_, name) != nullptr;
}

bool TRegistry::DeleteValue(const QString& name) {
    if (readOnly_) return false;
    bool found = false;
    const Outcome outcome = registry_store::Modify(root_, [&](Tree& tree) {
        StoredKey* key = tree.Find(current_);
        // A missing key or value returns false, and nothing is saved.
        found = key && key->values.erase(Fold(name)) > 0;
        return found;
    });
    return found && outcome == Outcome::Saved;
}

QString TRegistry::ReadString(const QString& name) const {
    // A missing value and an empty stored value both give "".
    const auto* value = FindValue(*registry_store::Load(root_), current_, name);
    return value ? value->data : QString();
}

void TRegistry::RequireWritable(const QString& name) const {
    if (readOnly_)
        throw ERegistryException(
            QString("Failed to set data for '%1': the key is open for reading only").arg(name).toStdString());
}

void TRegistry::WriteString(const QString& name, const QString& value) {
    // Throws before the store is touched.
    RequireWritable(name);
    StoreValue(root_, current_, true, name, value);
}

int32_t TRegistry::ReadInteger(const QString& name) const {
    const auto* value = FindValue(*registry_store::Load(root_), current_, name);
    int32_t result = 0;
    // A missing value throws here too, like text that is no integer.
    if (!value || !TryStrToInt(value->data, result))
        throw ERegistryException(QString("Invalid data type for '%1'").arg(name).toStdString());
    return result;
}

void TRegistry::WriteInteger(const QString& name, int32_t value) {
    // Stored as decimal text, so -1 is saved as "-1".
    WriteString(name, QString::number(value));
}

// Any non-zero integer counts as true, so "2" reads true; non-integer text throws.
bool TRegistry::ReadBool(const QString& name) const { return ReadInteger(name) != 0; }

void TRegistry::WriteBool(const QString& name, bool value) { WriteString(name, value ? "1" : "0"); }

// A missing value reaches StrToFloat as empty text.
long double TRegistry::ReadFloat(const QString& name) const { return StrToFloat(ReadString(name)); }

void TRegistry::WriteFloat(const QString& name, long double value) {
    WriteString(name, FloatToStr(value));
}

// ---- TRegistryIniFile -----------------------------------------------------

TRegistryIniFile::TRegistryIniFile(const QString& baseKey, HKEY root) : root_(root), base_(baseKey) {}

std::optional<QString> TRegistryIniFile::SectionPath(const QString& section) const {
    // A section is always below the base key, with or without a leading "\".
    QString base, below;
    // Base and section are normalised separately, so a leading "\" on the section still stays
    // below the base.
    if (!registry_store::NormalisePath(base_, base) || !registry_store::NormalisePath(section, below))
        return std::nullopt;
    // With an empty base, the section is a path from the root.
    if (base.isEmpty()) return below;
    return below.isEmpty() ? base : base + u'\\' + below;
}

QString TRegistryIniFile::ReadString(const QString& section, const QString& ident,
                                     const QString& def) const {
    const auto path = SectionPath(section);
    // An unusable section name reads as def.
    const auto* value = path ? FindValue(*registry_store::Load(root_), *path, ident) : nullptr;
    return value ? value->data : def;
}

void TRegistryIniFile::WriteString(const QString& section, const QString& ident, const QString& value) {
    const auto path = SectionPath(section);
    if (!path) throw ERegistryException(QString("Failed to create key '%1'").arg(section).toStdString());
    // mustExist is false, so the section key and its parents are created on the first write.
    StoreValue(root_, *path, false, ident, value);
}

int32_t TRegistryIniFile::ReadInteger(const QString& section, const QString& ident, int32_t def) const {
    int32_t value = def;
    // A missing value reads as "", which fails conversion, so def is returned, as it is for text
    // like "abc".
    return TryStrToInt(ReadString(section, ident, QString()), value) ? value : def;
}

void TRegistryIniFile::WriteInteger(const QString& section, const QString& ident, int32_t value) {
    WriteString(section, ident, QString::number(value));
}

bool TRegistryIniFile::ReadBool(const QString& section, const QString& ident, bool def) const {
    // def is turned into 1 or 0 before the integer read, so a stored "abc" gives def.
    return ReadInteger(section, ident, def ? 1 : 0) != 0;
}

void TRegistryIniFile::WriteBool(const QString& section, const QString& ident, bool value) {
    WriteString(section, ident, value ? "1" : "0");
}

long double TRegistryIniFile::ReadFloat(const QString& section, const QString& ident,
                                        long double def) const {
    const QString text = ReadString(section, ident, QString());
    // An empty stored value also gives def.
    return text.isEmpty() ? def : StrToFloat(text);
}

void TRegistryIniFile::WriteFloat(const QString& section, const QString& ident, long double value) {
    WriteString(section, ident, FloatToStr(value));
}

bool TRegistryIniFile::SectionExists(const QString& section) const {
    const auto path = SectionPath(section);
    return path && registry_store::Load(root_)->Find(*path) != nullptr;
}

bool TRegistryIniFile::ValueExists(const QString& section, const QString& ident) const {
    const auto path = SectionPath(section);
    return path && FindValue(*registry_store::Load(root_), *path, ident) != nullptr;
}

QStringList TRegistryIniFile::ReadSections() const { return ReadSubSections(QString()); }

QStringList TRegistryIniFile::ReadSubSections(const QString& section) const {
    const auto path = SectionPath(section);
    const auto tree = registry_store::Load(root_);
    // A missing section gives an empty list.
    return path && tree->Find(*path) ? tree->Children(*path) : QStringList();
}

QStringList TRegistryIniFile::ReadSection(const QString& section) const {
    QStringList names;
    const auto tree = registry_store::Load(root_);
    const auto path = SectionPath(section);
    if (const StoredKey* key = path ? tree->Find(*path) : nullptr)
        for (const auto& [folded, value] : key->values) names << value.name;
    return names;
}

void TRegistryIniFile::EraseSection(const QString& section) {
    const auto path = SectionPath(section);
    // An unusable name does nothing. A missing section makes Remove return false, which does not
    // count as Failed, so nothing is thrown.
    if (!path) return;
    QString message;
    const Outcome outcome =
        registry_store::Modify(root_, [&](Tree& tree) { return tree.Remove(*path); }, &message);
    if (outcome == Outcome::Failed)
        throw ERegistryException(QString("Unable to delete key '%1': %2").arg(section, message).toStdString());
}

void TRegistryIniFile::DeleteKey(const QString& section, const QString& ident) {
    const auto path = SectionPath(section);
    if (!path) return;
    QString message;
    const Outcome outcome = registry_store::Modify(
        root_,
        [&](Tree& tree) {
            StoredKey* key = tree.Find(*path);
            // Deleting a missing value changes nothing and does not throw.
            return key && key->values.erase(Fold(ident)) > 0;
        },
        &message);
    if (outcome == Outcome::Failed)
        throw ERegistryException(QString("Unable to delete value '%1': %2").arg(ident, message).toStdString());
}

}  // namespace platform
