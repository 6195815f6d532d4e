/*
 * Parses INI text into ordered sections of key/value entries and caches each parsed file by path.
 * Open stats the file first and reuses the cached parse while size, modification time with
 * nanoseconds, inode and device all match, so a rewritten or replaced file is parsed again.
 * Callers get a shared const table that stays valid after the cache drops or replaces it. Lookups
 * use IndexOf, a linear case-insensitive search, so the first matching section and the first
 * matching key win. The free GetPrivateProfile functions open and read in one call.
 */
#include "platform/profile_file.h"

#include <QFile>
#include <QHash>
#include <cstdint>
#include <mutex>
#include <sys/stat.h>

namespace platform {
namespace {

// What tells one version of a file from the next.
struct Stamp {
    int64_t size = -1;
    int64_t seconds = 0;
    int64_t nanoseconds = 0;
    uint64_t inode = 0;
    uint64_t device = 0;
    // All five fields must match before Open reuses a cached parse.
    bool operator==(const Stamp&) const = default;
};

std::optional<Stamp> RegularFileStamp(const QString& path) {
    struct stat st;
    // A missing path, a directory or a device gives no stamp, and Open treats all of them as a
    // missing file.
    if (::stat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return std::nullopt;
    return Stamp{int64_t(st.st_size), int64_t(st.st_mtim.tv_sec), int64_t(st.st_mtim.tv_nsec),
                 uint64_t(st.st_ino), uint64_t(st.st_dev)};
}

// Strips one matching pair of quotes: "\"a b\"" gives "a b", but "\"a'" is kept unchanged.
QString Unquoted(const QString& value) {
    if (value.size() >= 2 && (value.front() == u'"' || value.front() == u'\'') &&
        value.back() == value.front())
        return value.mid(1, value.size() - 2);
    return value;
}

int DigitValue(QChar c, unsigned base) {
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9') return u - u'0';
    // Letters count only in base 16, so in decimal "12f" stops before the f.
    if (base == 16 && u >= u'a' && u <= u'f') return 10 + (u - u'a');
    if (base == 16 && u >= u'A' && u <= u'F') return 10 + (u - u'A');
    return -1;
}

bool SameName(const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

struct Cached {
    Stamp stamp;
    std::shared_ptr<const TProfileFile> file;
};

}  // namespace

TProfileFile TProfileFile::Parse(const QString& text) {
    TProfileFile file;
    file.exists_ = true;
    qsizetype current = -1;  // an index: appending sections moves them
    for (QString line : text.split(u'\n')) {
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith(u';')) continue;
        if (line.startsWith(u'[')) {
            const qsizetype close = line.indexOf(u']');
            // A header with no "]" takes the rest of the line: "[Main" names the section Main.
            const QString name = (close < 0 ? line.mid(1) : line.mid(1, close - 1)).trimmed();
            // A repeated header reopens the earlier section, so its later lines are appended
            // there.
            current = file.IndexOf(name);
            if (current < 0) {
                file.sections_.append(Section{name, {}});
                current = file.sections_.size() - 1;
            }
            continue;
        }
        if (current < 0) continue;  // lines before the first section belong to none
        QList<Entry>& entries = file.sections_[current].entries;
        const qsizetype equals = line.indexOf(u'=');
        // A line without "=" is kept as a key with an empty value.
        if (equals < 0)
            entries.append(Entry{line, QString()});
        else
            entries.append(Entry{line.left(equals).trimmed(), Unquoted(line.mid(equals + 1).trimmed())});
    }
    return file;
}

std::shared_ptr<const TProfileFile> TProfileFile::Open(const QString& path) {
    // Function-local statics shared by every caller on every thread; the mutex guards the cache.
    static std::mutex mutex;
    static QHash<QString, Cached> cache;
    // The stat runs before the lock is taken. A missing file drops its cache entry and gets one
    // shared empty table whose Exists() is false.
    const std::optional<Stamp> stamp = RegularFileStamp(path);
    std::lock_guard lock(mutex);
    if (!stamp) {
        cache.remove(path);
        static const auto missing = std::make_shared<const TProfileFile>();
        return missing;
    }
    auto it = cache.find(path);
    if (it != cache.end() && it->stamp == *stamp) return it->file;
    QFile in(path);
    std::shared_ptr<const TProfileFile> parsed;
    // A file that stats but cannot be opened is cached as an empty table under its stamp, so it is
    // not retried until the stamp changes.
    if (in.open(QIODevice::ReadOnly))
        parsed = std::make_shared<const TProfileFile>(Parse(QString::fromUtf8(in.readAll())));
    else
        parsed = std::make_shared<const TProfileFile>();
    cache.insert(path, Cached{*stamp, parsed});
    return parsed;
}

qsizetype TProfileFile::IndexOf(const QString& section) const {
    for (qsizetype i = 0; i < sections_.size(); ++i)
        if (SameName(sections_[i].name, section)) return i;
    return -1;
}

const TProfileFile::Section* TProfileFile::Find(const QString& section) const {
    const qsizetype i = IndexOf(section);
    // The pointer points into sections_ and is valid only while this table lives.
    return i < 0 ? nullptr : &sections_[i];
}

QStringList TProfileFile::Sections() const {
    QStringList names;
    for (const Section& s : sections_) names << s.name;
    return names;
}

bool TProfileFile::SectionExists(const QString& section) const { return Find(section) != nullptr; }

QStringList TProfileFile::Keys(const QString& section) const {
    QStringList keys;
    for (const Entry& e : Entries(section)) keys << e.key;
    return keys;
}

QList<TProfileFile::Entry> TProfileFile::Entries(const QString& section) const {
    const Section* s = Find(section);
    return s ? s->entries : QList<Entry>();
}

std::optional<QString> TProfileFile::Value(const QString& section, const QString& key) const {
    if (const Section* s = Find(section))
        for (const Entry& e : s->entries)
            if (SameName(e.key, key)) return e.value;
    return std::nullopt;
}

QString TProfileFile::ReadString(const QString& section, const QString& key, const QString& def) const {
    return Value(section, key).value_or(def);
}

int32_t TProfileFile::ReadInteger(const QString& section, const QString& key, int32_t def) const {
    int32_t value;
    const std::optional<QString> text = Value(section, key);
    // value is read only when ParseProfileInteger returned true.
    return text && ParseProfileInteger(*text, value) ? value : def;
}

bool ParseProfileInteger(const QString& text, int32_t& value) {
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n && text[i].isSpace()) ++i;
    bool negative = false;
    if (i < n && (text[i] == u'-' || text[i] == u'+')) negative = text[i++] == u'-';
    unsigned base = 10;
    // "0x" needs a character after the 0. Plain "0x" switches to base 16 and then finds no digits,
    // so it gives false rather than 0.
    if (i + 1 < n && text[i] == u'0' && (text[i + 1] == u'x' || text[i + 1] == u'X')) {
        base = 16;
        i += 2;
    }
    // Unsigned arithmetic wraps at 32 bits, as the system's integer reading does.
    uint32_t accumulated = 0;
    int digits = 0;
    for (; i < n; ++i, ++digits) {
        const int digit = DigitValue(text[i], base);
        if (digit < 0) break;
        // Example: "4294967297" wraps to 1.
        accumulated = accumulated * base + unsigned(digit);
    }
    if (digits == 0) return false;
    // The sign is applied in unsigned arithmetic: "-1" becomes 0xFFFFFFFF, which is -1 as int32_t,
    // and "0xFFFFFFFF" is also -1.
    value = int32_t(negative ? 0u - accumulated : accumulated);
    return true;
}

QString GetPrivateProfileString(const QString& section, const QString& key, const QString& def,
                                const QString& file) {
    // Every call goes through Open's cache, so repeated reads of an unchanged file parse it only
    // once.
    return TProfileFile::Open(file)->ReadString(section, key, def);
}

int32_t GetPrivateProfileInt(const QString& section, const QString& key, int32_t def, const QString& file) {
    return TProfileFile::Open(file)->ReadInteger(section, key, def);
}

}  // namespace platform
