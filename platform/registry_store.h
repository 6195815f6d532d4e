#pragma once
// The files behind the settings store: parsing, writing and the per-root
// transaction (lock, reload, change, atomic save). Only registry.cpp uses it.
#include "platform/registry.h"

#include <QString>
#include <map>
#include <memory>

namespace platform::registry_store {

struct StoredValue {
    QString name;  // as first written
    QString data;
};

struct StoredKey {
    QString path;  // "" for the root, else names joined by "\"
    std::map<QString, StoredValue> values;  // by case-folded name
};

// Every key of one root by case-folded path; the root "" is always there.
struct Tree {
    std::map<QString, StoredKey> keys;
    Tree();
    const StoredKey* Find(const QString& path) const;
    StoredKey* Find(const QString& path);
    // Creates path and its parents; returns the key.
    StoredKey& Create(const QString& path);
    // Removes path and everything below it. False when missing or the root.
    bool Remove(const QString& path);
    // Direct children of path (their last names).
    QStringList Children(const QString& path) const;
};

QString Fold(const QString& name);
// Splits a path into names, dropping empty ones; false when a name holds a
// control character (such a name could not be stored as a line).
bool NormalisePath(const QString& path, QString& normalised);

QByteArray Serialise(const Tree& tree, const QString& rootName);
Tree Parse(const QByteArray& text);

// The current content of a root's file; an empty tree when the file does not
// exist. Nothing is created. ok is false when the file exists but cannot be
// read (a later write must then not replace it).
std::shared_ptr<const Tree> Load(HKEY root, bool* ok = nullptr);

enum class Outcome { Unchanged, Saved, Failed };
// Runs change on a fresh copy of the root's tree under the store lock and
// saves the result when change returns true. message tells why on failure.
template <class F>
Outcome Modify(HKEY root, F&& change, QString* message = nullptr);

// Implementation detail of Modify.
Outcome ModifyWith(HKEY root, bool (*apply)(Tree&, void*), void* context, QString* message);

template <class F>
Outcome Modify(HKEY root, F&& change, QString* message) {
    auto thunk = [](Tree& tree, void* ctx) -> bool { return (*static_cast<F*>(ctx))(tree); };
    return ModifyWith(root, thunk, &change, message);
}

}  // namespace platform::registry_store
