/*
 * Keeps each root key's settings in its own text file and converts between that line format and a
 * Tree keyed by case-folded paths. Parse and Serialise do the conversion. Load reads a file under
 * a process-wide mutex and reuses a cached parsed tree while the file's device, inode, size and
 * modification time are unchanged. ModifyWith first tries a change on a copy, then takes the mutex
 * and a per-root file lock, reloads, applies the change again, writes a temporary file, renames it
 * over the target and refreshes the cache. LoadLocked must only run with g_mutex held.
 */
#include "platform/registry_store.h"

#include "platform/user_folders.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::registry_store {
namespace {

// A store larger than this is not a settings file; it is left alone.
constexpr off_t kMaxStoreBytes = off_t(64) << 20;

// Guards g_cache and serialises load, change and save between threads of this process; StoreLock's
// flock does the same between processes.
std::mutex g_mutex;

// A cached tree is reused only while all four fields match. A default identity has size -1, which
// no stat result gives.
struct FileIdentity {
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = -1;
    int64_t mtimeNs = 0;
    bool operator==(const FileIdentity&) const = default;
};

// The tree is shared and const, so a caller holding an older pointer keeps a consistent snapshot
// after the entry is replaced.
struct CacheEntry {
    FileIdentity identity;
    std::shared_ptr<const Tree> tree;
};
std::map<std::string, CacheEntry> g_cache;

// Modification time becomes nanoseconds; for example, 2 s and 500 ns give 2000000500.
FileIdentity IdentityOf(const struct stat& st) {
    return {st.st_dev, st.st_ino, st.st_size,
            int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
}

// Only three roots have a name. Any other gives an empty string, which RegistryFile turns into an
// empty path.
QString RootName(HKEY root) {
    switch (root) {
    case HKEY_CLASSES_ROOT: return "HKEY_CLASSES_ROOT";
    case HKEY_CURRENT_USER: return "HKEY_CURRENT_USER";
    case HKEY_LOCAL_MACHINE: return "HKEY_LOCAL_MACHINE";
    default: return {};
    }
}

// Escapes text so it stays on one line and ReadQuoted can reverse it. Backslash, quote, newline,
// carriage return and tab get letter escapes. Other control bytes and 0x7F become \x plus two
// uppercase hex digits, so byte 0x01 is written as \x01. Bytes from 0x80 up, such as UTF-8
// sequences, pass through unchanged.
void AppendQuoted(QByteArray& out, const QString& text) {
    out += '"';
    const QByteArray utf8 = text.toUtf8();
    for (char c : utf8) {
        const auto u = static_cast<unsigned char>(c);
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '"': out += "\\\""; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (u < 0x20 || u == 0x7F) {
                static const char hex[] = "0123456789ABCDEF";
                out += "\\x";
                out += hex[u >> 4];
                out += hex[u & 15];
            } else {
                out += c;
            }
        }
    }
    out += '"';
}

// Returns -1 for a character that is not hex, which ReadQuoted treats as malformed.
int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Reads a quoted string starting at line[pos] == '"'; pos ends after the
// closing quote. False on a malformed string.
bool ReadQuoted(const QByteArray& line, qsizetype& pos, QString& text) {
    if (pos >= line.size() || line[pos] != '"') return false;
    QByteArray bytes;
    // Bytes are collected raw and decoded as UTF-8 only at the closing quote, so \x escapes can
    // carry single bytes of a multibyte character.
    for (++pos; pos < line.size(); ++pos) {
        const char c = line[pos];
        if (c == '"') {
            ++pos;
            text = QString::fromUtf8(bytes);
            return true;
        }
        if (c != '\\') {
            bytes += c;
            continue;
        }
        // A backslash at the end of the line is malformed.
        if (++pos >= line.size()) return false;
        switch (line[pos]) {
        case 'n': bytes += '\n'; break;
        case 'r': bytes += '\r'; break;
        case 't': bytes += '\t'; break;
        case 'x': {
            // Both hex digits must lie inside the line.
            if (pos + 2 >= line.size()) return false;
            const int hi = HexDigit(line[pos + 1]), lo = HexDigit(line[pos + 2]);
            if (hi < 0 || lo < 0) return false;
            bytes += char(hi * 16 + lo);
            pos += 2;
            break;
        }
        default: bytes += line[pos];
        }
    }
    // The line ended before a closing quote.
    return false;
}

// Reads up to size bytes, retrying on EINTR. If the file ends early, out is trimmed to what was
// read; a read error returns false.
bool ReadWholeFile(int fd, off_t size, QByteArray& out) {
    out.resize(qsizetype(size));
    qsizetype done = 0;
    while (done < out.size()) {
        const ssize_t n = ::read(fd, out.data() + done, size_t(out.size() - done));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) break;
        done += n;
    }
    out.resize(done);
    return true;
}

// Loops over partial writes. A write returning zero counts as failure, so the loop cannot spin.
bool WriteAll(int fd, const QByteArray& data) {
    qsizetype done = 0;
    while (done < data.size()) {
        const ssize_t n = ::write(fd, data.constData() + done, size_t(data.size() - done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += n;
    }
    return true;
}

// Loads under g_mutex.
std::shared_ptr<const Tree> LoadLocked(HKEY root, bool* ok) {
    if (ok) *ok = true;
    const QString file = RegistryFile(root);
    // One shared empty tree serves an unknown root, a missing file and any unreadable file.
    static const auto empty = std::make_shared<const Tree>();
    if (file.isEmpty()) return empty;
    const std::string path = file.toStdString();
    // O_NOFOLLOW refuses a symbolic link as the final component. O_NONBLOCK keeps opening a FIFO
    // from blocking; the S_ISREG check then rejects it.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) {
        // A missing file is not an error: ok stays true and the tree is empty.
        if (errno != ENOENT && ok) *ok = false;
        return empty;
    }
    struct stat st;
    std::shared_ptr<const Tree> result = empty;
    // Anything that is not a regular file, or is larger than the limit, is treated as unreadable.
    bool readable = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size <= kMaxStoreBytes;
    if (readable) {
        const FileIdentity identity = IdentityOf(st);
        auto cached = g_cache.find(path);
        if (cached != g_cache.end() && cached->second.identity == identity) {
            result = cached->second.tree;
        } else {
            QByteArray bytes;
            // On a read failure the cache entry is left as it was.
            readable = ReadWholeFile(fd, st.st_size, bytes);
            if (readable) {
                result = std::make_shared<const Tree>(Parse(bytes));
                g_cache[path] = {identity, result};
            }
        }
    }
    ::close(fd);
    if (!readable && ok) *ok = false;
    return result;
}

// Writes data to a temporary file beside target and renames it over target.
bool SaveAtomically(const std::string& folder, const std::string& target, const QByteArray& data,
                    QString* message) {
    // The temporary file lies in the same folder, so rename replaces the target in one step on the
    // same filesystem.
    std::string temp = folder + "/.store-XXXXXX";
    const int fd = ::mkstemp(temp.data());
    if (fd < 0) {
        if (message) *message = QString("cannot create a file in %1: %2")
                                    .arg(QString::fromStdString(folder), strerror(errno));
        return false;
    }
    // fsync runs before rename, so the renamed file holds the data on disk.
    bool ok = WriteAll(fd, data) && ::fsync(fd) == 0;
    // Keeps the errno of a failed write or fsync before close can change it.
    const int savedErrno = errno;
    // A failing close also fails the save.
    ok = (::close(fd) == 0) && ok;
    // The temporary file is renamed over the target only when every earlier step succeeded.
    if (ok) ok = ::rename(temp.c_str(), target.c_str()) == 0;
    if (!ok) {
        if (message) *message = QString("cannot save %1: %2")
                                    .arg(QString::fromStdString(target), strerror(savedErrno ? savedErrno : errno));
        ::unlink(temp.c_str());
    }
    return ok;
}

// Holds an exclusive flock on a per-root lock file, created with mode 0600 when needed, for the
// object's lifetime. The constructor blocks while another process holds the lock.
class StoreLock {
public:
    explicit StoreLock(const std::string& path) {
        fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd_ >= 0) {
            while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
            }
        }
    }
    ~StoreLock() {
        if (fd_ >= 0) ::close(fd_);  // closing releases the lock
    }
    bool Held() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

}  // namespace

// The root "" exists from the start, so Find("") always succeeds; Serialise writes the root only
// when it has values.
Tree::Tree() { keys.emplace(QString(), StoredKey{}); }

const StoredKey* Tree::Find(const QString& path) const {
    // Looks up the folded path, so the caller must pass the normalised form with single
    // backslashes.
    auto it = keys.find(Fold(path));
    return it == keys.end() ? nullptr : &it->second;
}

StoredKey* Tree::Find(const QString& path) {
    auto it = keys.find(Fold(path));
    return it == keys.end() ? nullptr : &it->second;
}

// Creates every prefix in turn; "A\b\C" ensures the folded keys "a", "a\b" and "a\b\c". An
// existing key keeps the spelling it was first given; an empty path returns the root.
StoredKey& Tree::Create(const QString& path) {
    if (path.isEmpty()) return keys[QString()];
    const QStringList names = path.split(u'\\');
    QString prefix;
    StoredKey* key = nullptr;
    for (const QString& name : names) {
        prefix = prefix.isEmpty() ? name : prefix + u'\\' + name;
        auto [it, inserted] = keys.try_emplace(Fold(prefix));
        if (inserted) it->second.path = prefix;
        key = &it->second;
    }
    return *key;
}

bool Tree::Remove(const QString& path) {
    const QString folded = Fold(path);
    // The root cannot be removed.
    if (folded.isEmpty()) return false;
    auto it = keys.find(folded);
    if (it == keys.end()) return false;
    // Erases from the key up to the first following key, in map order, that does not start with
    // its folded path plus a backslash.
    const QString below = folded + u'\\';
    auto end = std::next(it);
    while (end != keys.end() && end->first.startsWith(below)) ++end;
    keys.erase(it, end);
    return true;
}

// Every key starting with below is contiguous from lower_bound on. Those with a further backslash
// are grandchildren and are skipped. For keys "", "a" and "a\b", Children("") gives "a" and
// Children("a") gives "b", each spelled as first stored.
QStringList Tree::Children(const QString& path) const {
    QStringList names;
    const QString folded = Fold(path);
    const QString below = folded.isEmpty() ? QString() : folded + u'\\';
    for (auto it = keys.lower_bound(below); it != keys.end() && it->first.startsWith(below); ++it) {
        if (it->first.size() == below.size()) continue;  // the root itself
        const QString rest = it->first.mid(below.size());
        if (rest.contains(u'\\')) continue;
        names << it->second.path.mid(it->second.path.size() - rest.size());
    }
    return names;
}

// Case folding makes paths and value names match regardless of case.
QString Fold(const QString& name) { return name.toCaseFolded(); }

// Empty names are dropped, so "\A\\b\" becomes "A\b" and an empty input becomes the root "".
bool NormalisePath(const QString& path, QString& normalised) {
    QStringList names;
    for (const QString& name : path.split(u'\\', Qt::SkipEmptyParts)) {
        for (QChar c : name)
            if (c.unicode() < 0x20 || c.unicode() == 0x7F) return false;
        names << name;
    }
    normalised = names.join(u'\\');
    return true;
}

// Writes a comment header naming the root, then each key as a bracketed path followed by its
// name=data lines, in folded-path order. The default value, which has an empty name, is written as
// @.
QByteArray Serialise(const Tree& tree, const QString& rootName) {
    QByteArray out = "; Veltrane settings: " + rootName.toUtf8() + "\n";
    for (const auto& [folded, key] : tree.keys) {
        if (folded.isEmpty() && key.values.empty()) continue;
        out += "\n[" + key.path.toUtf8() + "]\n";
        for (const auto& [vfolded, value] : key.values) {
            if (value.name.isEmpty())
                out += '@';
            else
                AppendQuoted(out, value.name);
            out += '=';
            AppendQuoted(out, value.data);
            out += '\n';
        }
    }
    return out;
}

// Lenient by design: CRLF endings, blank lines and ';' comments are accepted. A bad header drops
// lines until the next good one, malformed value lines are skipped, and a later duplicate name
// replaces the earlier value.
Tree Parse(const QByteArray& text) {
    Tree tree;
    StoredKey* current = nullptr;
    for (const QByteArray& raw : text.split('\n')) {
        const QByteArray line = raw.endsWith('\r') ? raw.chopped(1) : raw;
        if (line.isEmpty() || line.startsWith(';')) continue;
        if (line.startsWith('[') && line.endsWith(']')) {
            QString path;
            current = NormalisePath(QString::fromUtf8(line.mid(1, line.size() - 2)), path)
                          ? &tree.Create(path)
                          : nullptr;
            continue;
        }
        // Value lines before any valid header are ignored.
        if (!current) continue;
        qsizetype pos = 0;
        QString name, data;
        if (line.startsWith('@')) {
            pos = 1;
        } else if (!ReadQuoted(line, pos, name)) {
            continue;
        }
        // '=' must follow the name directly, with no spaces.
        if (pos >= line.size() || line[pos] != '=') continue;
        ++pos;
        // Nothing may follow the data's closing quote.
        if (!ReadQuoted(line, pos, data) || pos != line.size()) continue;
        current->values[Fold(name)] = StoredValue{name, data};
    }
    return tree;
}

// Takes the mutex, then loads; the returned tree is shared and must not be changed.
std::shared_ptr<const Tree> Load(HKEY root, bool* ok) {
    std::lock_guard guard(g_mutex);
    return LoadLocked(root, ok);
}

Outcome ModifyWith(HKEY root, bool (*apply)(Tree&, void*), void* context, QString* message) {
    const QString file = RegistryFile(root);
    if (file.isEmpty()) {
        if (message) *message = "unknown root key";
        return Outcome::Failed;
    }
    {
        // A change that changes nothing (deleting what is not there) must
        // not create the folder or the file: try it on the current content
        // first.
        bool ok = true;
        // This trial runs without the mutex or the file lock. If the file cannot be read, its
        // result is ignored and the locked path reports the failure.
        const auto current = Load(root, &ok);
        Tree trial = *current;
        // apply can run twice, once here and once under the lock, so it must give the same result
        // on the same tree and tolerate being repeated.
        if (ok && !apply(trial, context)) return Outcome::Unchanged;
    }
    const std::string folder = RegistryFolder().toStdString();
    if (!MakePrivateFolders(folder)) {
        if (message) *message = "cannot create " + QString::fromStdString(folder);
        return Outcome::Failed;
    }
    // The mutex is taken before the file lock, so threads of this process wait on the mutex rather
    // than on flock.
    std::lock_guard guard(g_mutex);
    // The lock file is named after the root, for example HKEY_CURRENT_USER.lock, and sits in the
    // same folder.
    StoreLock lock(folder + "/" + RootName(root).toStdString() + ".lock");
    if (!lock.Held()) {
        if (message) *message = "cannot lock the settings store";
        return Outcome::Failed;
    }
    bool ok = true;
    // Reloading under the lock picks up any change another process saved since the trial.
    const auto current = LoadLocked(root, &ok);
    // An unreadable file is never replaced by a tree built from empty content.
    if (!ok) {
        if (message) *message = file + " cannot be read";
        return Outcome::Failed;
    }
    Tree changed = *current;
    if (!apply(changed, context)) return Outcome::Unchanged;
    const std::string target = file.toStdString();
    if (!SaveAtomically(folder, target, Serialise(changed, RootName(root)), message))
        return Outcome::Failed;
    // Caching the written tree under the new file identity saves the next Load from parsing it. If
    // stat fails, the old entry no longer matches and the next Load rereads the file.
    struct stat st;
    if (::stat(target.c_str(), &st) == 0)
        g_cache[target] = {IdentityOf(st), std::make_shared<const Tree>(std::move(changed))};
    return Outcome::Saved;
}

}  // namespace platform::registry_store

namespace platform {

QString RegistryFolder() { return QString::fromStdString(ConfigFolder()) + "/registry"; }

// For example, HKEY_CURRENT_USER maps to the config folder's registry/HKEY_CURRENT_USER.reg; an
// unknown root maps to an empty string.
QString RegistryFile(HKEY root) {
    const QString name = registry_store::RootName(root);
    return name.isEmpty() ? QString() : RegistryFolder() + "/" + name + ".reg";
}

}  // namespace platform
