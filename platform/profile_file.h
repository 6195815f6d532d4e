#pragma once
// Reading INI files the way the private-profile calls do: sections in
// brackets, "name=value" lines, ";" comment lines. Section and key names
// compare without regard to case; sections and keys keep their file order;
// a section given twice is read as one. There is no size limit on names,
// values, key lists or sections. The reader never writes.
//
// A file is parsed once and kept while its size, time and inode stay the
// same, so callers may ask for single values as often as they like.
#include <QList>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>
#include <optional>

namespace platform {

class TProfileFile {
public:
    struct Entry {
        QString key;
        QString value;
    };

    // The file's contents; an empty table when it is missing, no regular file
    // or unreadable.
    static std::shared_ptr<const TProfileFile> Open(const QString& path);

    bool Exists() const { return exists_; }
    QStringList Sections() const;
    bool SectionExists(const QString& section) const;
    // Keys and entries of a section in file order (empty for a missing one).
    QStringList Keys(const QString& section) const;
    QList<Entry> Entries(const QString& section) const;
    // The first value of key in section.
    std::optional<QString> Value(const QString& section, const QString& key) const;
    QString ReadString(const QString& section, const QString& key, const QString& def) const;
    // The value's leading integer (decimal, or hexadecimal after "0x"), with
    // an optional sign; def when the key is missing or has no digits.
    int32_t ReadInteger(const QString& section, const QString& key, int32_t def) const;

    // Parses INI text (exposed for tests).
    static TProfileFile Parse(const QString& text);

private:
    struct Section {
        QString name;
        QList<Entry> entries;
    };
    qsizetype IndexOf(const QString& section) const;
    const Section* Find(const QString& section) const;

    bool exists_ = false;
    QList<Section> sections_;
};

// Integer text as ReadInteger reads it; false when there are no digits.
bool ParseProfileInteger(const QString& text, int32_t& value);

// The system calls' names, for code that reads one value at a time.
QString GetPrivateProfileString(const QString& section, const QString& key, const QString& def,
                                const QString& file);
int32_t GetPrivateProfileInt(const QString& section, const QString& key, int32_t def,
                             const QString& file);

}  // namespace platform
