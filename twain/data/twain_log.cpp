/*
 * Formats each TWAIN triplet call as text and appends it to a log file, also echoing each line to
 * the debug output. The text covers the data group, data argument type and message, the return and
 * condition codes, and a dump of the structure passed. Names for codes come from the name table,
 * read through TProfileFile. LogTriplet pins one opened table per thread for the length of a call,
 * so CodeToName, CapabilityName and CapValueName, reached through DataText and the Format methods,
 * all read the same copy. WriteLine keeps the log's descriptor open in a shared OpenFile under its
 * mutex, and capability containers are read from a locked memory block whose every read is
 * bounds-checked.
 */
#include "twain/data/twain_log.h"

#include "platform/debug_output.h"
#include "platform/float_text.h"
#include "platform/global_memory.h"
#include "platform/path_mapper.h"
#include "platform/profile_file.h"
#include "twain/data/twain_settings.h"
#include "twain/protocol/fix32.h"
#include "twain/protocol/twain_constants.h"
#include "twain/protocol/twain_strings.h"

#include <QFile>
#include <QStringList>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <fcntl.h>
#include <mutex>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Every Line ends with this break, and WriteLine appends one more to each text it writes, so a
// dump that ends in a break is followed by a blank line.
const QString kCRLF = QString::fromLatin1(kLogLineBreak);

// Gives "label=value" plus the break; the numeric overload prints in decimal, so Line("Rows", 12)
// gives "Rows=12".
QString Line(const QString& label, const QString& value) { return label + u'=' + value + kCRLF; }
QString Line(const QString& label, long long value) { return Line(label, QString::number(value)); }

// Upper-case hex, left-padded with zeros to at least eight digits; wider values keep every digit,
// so 0x1a2b gives "00001A2B".
QString Hex(unsigned long long value) { return QString::number(value, 16).toUpper().rightJustified(8, u'0'); }
QString Hex(const void* pointer) { return Hex(reinterpret_cast<uintptr_t>(pointer)); }

// Four decimals, as the log shows resolutions and frames.
QString Dec4(TW_FIX32 value) { return platform::FormatFixed(FIX32ToFloat(value), 15, 4); }

// The length is passed explicitly, so the view needs no terminating zero.
QString Text(std::string_view text) { return QString::fromUtf8(text.data(), qsizetype(text.size())); }

// Names of the set bits, in bit order, joined by ", ".
QString BitNames(uint32_t bits, std::initializer_list<const char*> names) {
    QStringList set;
    // Bit i is named by the i-th name; set bits beyond the list are ignored. For example, bits
    // 0b101 with the three group names give "DG_CONTROL, DG_AUDIO", and no named bit gives an
    // empty string.
    int bit = 0;
    for (const char* name : names)
        if (bits & (1u << bit++)) set << QString::fromLatin1(name);
    return set.join(QStringLiteral(", "));
}

// CapValueName compares this text with the table's values, so a double matches only if the table
// writes it as FloatToStr does.
QString VariantText(const QVariant& value) {
    if (value.typeId() == QMetaType::Double) return platform::FloatToStr(value.toDouble());
    return value.toString();
}

// A regular file that belongs to us; lstat, so a symbolic link is not.
bool IsOwnRegularFile(const QByteArray& path) {
    struct stat st;
    // ClearLogFile uses this so that unlink removes only a regular file owned by the effective
    // user; a link or another user's file is left in place.
    return ::lstat(path.constData(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid();
}

}  // namespace

// The log file a log keeps open between lines, and which file it is, so that
// a line can tell whether the name still leads to it.
struct TzalTWAINLog::OpenFile {
    // Guards fd, device and inode against lines written from several threads at once.
    std::mutex mutex;
    int fd = -1;
    // Device and inode are those of the opened file, as fstat saw it when WriteLine opened it.
    dev_t device = 0;
    ino_t inode = 0;

    OpenFile() = default;
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;
    ~OpenFile() { Close(); }

    void Close() {
        // fd is reset to -1 so the next WriteLine opens the name again rather than writing to a
        // closed descriptor.
        if (fd >= 0) ::close(fd);
        fd = -1;
    }
};

namespace {

// The name table one logged call reads all its names from, on the thread
// making the call: one look at the file per call instead of one per name (a
// transfer in strips logs a call for every strip, each naming half a dozen
// codes), and still every call sees the table as it is when the call is
// logged.
struct PinnedTable {
    // Identifies the log that pinned the table, so calls made by another log on the same thread do
    // not read this log's table.
    const TzalTWAINLog* log = nullptr;
    std::shared_ptr<const platform::TProfileFile> table;
};
// Thread-local, so calls logged at the same time on other threads each pin their own table.
thread_local PinnedTable t_pinnedTable;

}  // namespace

class TzalTWAINLog::TableForCall {
public:
    // Saves whatever pin was already in place, as when a logged call happens while another is
    // being logged on this thread, and then pins a freshly opened table for this log.
    explicit TableForCall(const TzalTWAINLog& log) : outer_(std::move(t_pinnedTable)) {
        t_pinnedTable = PinnedTable{&log, platform::TProfileFile::Open(log.iniFile_)};
    }
    // Restores the saved pin, so nested calls unwind in order and the outer call goes on reading
    // its own table.
    ~TableForCall() { t_pinnedTable = std::move(outer_); }
    TableForCall(const TableForCall&) = delete;
    TableForCall& operator=(const TableForCall&) = delete;

    const platform::TProfileFile* operator->() const { return t_pinnedTable.table.get(); }

private:
    PinnedTable outer_;
};

// The log file name is in drive-letter form and is mapped to a real path at each use; file_ is
// held by shared_ptr, so any copies of the log share one open file and one mutex.
TzalTWAINLog::TzalTWAINLog()
    : iniFile_(twain::NameTablePath()),
      logFilename_(QStringLiteral("C:\\APPTWN.LOG")),
      file_(std::make_shared<OpenFile>()) {}

// Uses MapDrivePath's default second argument; this is the form WriteLine falls back to when the
// plain mapping fails with ENOENT.
QString TzalTWAINLog::LogFilePath() const { return platform::MapDrivePath(logFilename_); }

void TzalTWAINLog::ClearLogFile() const {
    {
        // The kept descriptor is closed first, under the mutex, so the next line opens a new file
        // instead of appending to the unlinked one.
        std::lock_guard lock(file_->mutex);
        file_->Close();
    }
    const QByteArray path = QFile::encodeName(LogFilePath());
    // The result of unlink is ignored; a name that is missing or not ours simply stays as it is.
    if (IsOwnRegularFile(path)) ::unlink(path.constData());
}

namespace {

// The log file opened to append; no following a link planted at the name,
// no blocking on a FIFO.
int OpenToAppend(const QByteArray& path) {
    // 0600 makes a newly created log readable only by its owner; O_APPEND puts every write at the
    // current end, even when something else also appends.
    return ::open(path.constData(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
}

// Applies the same ownership test as IsOwnRegularFile, but to a stat result the caller already
// holds.
bool IsOwnRegular(const struct stat& st) { return S_ISREG(st.st_mode) && st.st_uid == ::geteuid(); }

}  // namespace

// Each call writes exactly one line (the text plus the break) and silently drops it when the file
// cannot be opened or is not ours.
void TzalTWAINLog::WriteLine(const QString& line) const {
    platform::OutputDebugString(line);
    // The path is computed before the lock is taken, so the mapping work does not hold up other
    // threads.
    const QByteArray path = QFile::encodeName(platform::MapDrivePath(logFilename_, false));
    const QByteArray bytes = (line + kCRLF).toUtf8();
    std::lock_guard lock(file_->mutex);
    // A transfer in strips logs every strip's call, and opening, checking
    // and closing the file for each line cost more than the lines. The
    // file stays open; one lstat of the name tells whether it still leads
    // to that file (an inode cannot be taken by a new file while we hold it
    // open), and anything else - deleted, moved away, replaced, a link put
    // in its place, another name - opens the name again as the first line
    // did.
    struct stat st;
    // The open descriptor is reused only when the name is still a regular file of ours with the
    // remembered device and inode.
    const bool same = file_->fd >= 0 && ::lstat(path.constData(), &st) == 0 && IsOwnRegular(st) &&
                      st.st_dev == file_->device && st.st_ino == file_->inode;
    if (!same) {
        file_->Close();
        // The drive's folders are made only when the file cannot be opened
        // without them.
        int fd = OpenToAppend(path);
        // Only ENOENT triggers the second try; any other error, such as ELOOP for a link at the
        // name, gives up on this line.
        if (fd < 0 && errno == ENOENT) fd = OpenToAppend(QFile::encodeName(LogFilePath()));
        if (fd < 0) return;
        // fstat checks the file actually opened, not just the name, since the name could be
        // swapped between open and fstat.
        if (::fstat(fd, &st) != 0 || !IsOwnRegular(st)) {
            ::close(fd);
            return;
        }
        // The identity stored here is what the lstat check compares against on later lines.
        file_->fd = fd;
        file_->device = st.st_dev;
        file_->inode = st.st_ino;
    }
    // A short or failed write is not retried; the line is lost and the descriptor is kept.
    [[maybe_unused]] const ssize_t written = ::write(file_->fd, bytes.constData(), size_t(bytes.size()));
}

// Returns the pinned table while this log is logging a call on this thread; at any other time it
// opens the file again, so calls made outside LogTriplet see the current file.
std::shared_ptr<const platform::TProfileFile> TzalTWAINLog::NameTable() const {
    if (t_pinnedTable.log == this && t_pinnedTable.table) return t_pinnedTable.table;
    return platform::TProfileFile::Open(iniFile_);
}

// Scans the section in file order, and the first entry whose value, cut to 16 bits, equals the
// code supplies the name. An entry value that does not parse counts as -1. Keys longer than maxLen
// are cut to maxLen-1 characters, so maxLen 8 turns a 12-character key into 7. No match gives the
// code in decimal, and an empty section name gives an empty string.
QString TzalTWAINLog::CodeToName(const QString& section, int code, int maxLen) const {
    if (section.isEmpty()) return {};
    const auto table = NameTable();
    for (const platform::TProfileFile::Entry& entry : table->Entries(section)) {
        int32_t value;
        if (!platform::ParseProfileInteger(entry.value, value)) value = -1;
        if (int16_t(value) != code) continue;
        return entry.key.size() > maxLen ? entry.key.left(maxLen - 1) : entry.key;
    }
    return QString::number(code);
}

QString TzalTWAINLog::CapabilityName(int cap) const {
    // The section is keyed by the capability number in decimal; an unknown number gives "ERROR",
    // which FormatCapability then uses as the section name for the values.
    return NameTable()->ReadString(QStringLiteral("CAP NUMBERS"), QString::number(cap), QStringLiteral("ERROR"));
}

QString TzalTWAINLog::CapValueName(const QString& capName, int cap, const QVariant& value,
                                   TW_UINT16 itemType) const {
    // The two capability-list capabilities hold capability numbers, so their values are named from
    // the "CAP" section, not from a section named after the capability.
    const bool capList = capName == QLatin1String("CAP_SUPPORTEDCAPS") || capName == QLatin1String("CAP_EXTENDEDCAPS");
    const QString section = capList ? QStringLiteral("CAP") : capName;
    // Bools print as the absolute value of the stored int16, so -1 becomes "1".
    const QString itemText = itemType == TWTY_BOOL ? QString::number(std::abs(value.toInt())) : VariantText(value);
    const auto table = NameTable();
    for (const platform::TProfileFile::Entry& entry : table->Entries(section)) {
        if (entry.value == itemText) return entry.key;
        int32_t number;
        // For CAP_SUPPORTEDCAPS, an entry also matches when its value parses to the same number as
        // the item's low 16 bits, even if written differently; CAP_EXTENDEDCAPS matches by text
        // only.
        if (cap == CAP_SUPPORTEDCAPS && platform::ParseProfileInteger(entry.value, number) &&
            number == int32_t(value.toLongLong() & 0xffff))
            return entry.key;
    }
    // An unnamed value is logged as its own text.
    return itemText;
}

QString TzalTWAINLog::ContainerTypeName(int conType) {
    // Takes its names from this fixed list, not from the table; any code not listed gives "ERROR".
    switch (conType) {
    case 3: return QStringLiteral("TWON_ARRAY");
    case 4: return QStringLiteral("TWON_ENUMERATION");
    case 5: return QStringLiteral("TWON_ONEVALUE");
    case 6: return QStringLiteral("TWON_RANGE");
    case 63: return QStringLiteral("TWON_DSMCODEID");
    case 255: return QStringLiteral("TWON_DONTCARE8");
    case 461: return QStringLiteral("TWON_DSMID");
    case 962: return QStringLiteral("TWON_ICONID");
    case 65535: return QStringLiteral("TWON_DONTCARE16");
    case -1: return QStringLiteral("TWON_DONTCARE32");
    default: return QStringLiteral("ERROR");
    }
}

// Integers become int or uint variants, FIX32 becomes a float, a frame becomes its four sides with
// two decimals joined by spaces, and strings become text; any unknown type gives 0 without reading
// the item.
QVariant TzalTWAINLog::ItemToVariant(TW_UINT16 itemType, const void* item) {
    // memcpy: items of a container sit at any offset, aligned or not.
    auto read = [item](auto value) {
        std::memcpy(&value, item, sizeof value);
        return value;
    };
    const char* bytes = static_cast<const char*>(item);
    switch (itemType) {
    case TWTY_INT8: return int(read(int8_t()));
    case TWTY_UINT8: return uint(read(uint8_t()));
    case TWTY_INT16:
    // A bool is read as int16, and CapValueName later takes its absolute value.
    case TWTY_BOOL: return int(read(int16_t()));
    case TWTY_UINT16: return uint(read(uint16_t()));
    case TWTY_INT32: return int(read(int32_t()));
    case TWTY_UINT32: return uint(read(uint32_t()));
    case TWTY_FIX32: return FIX32ToFloat(read(TW_FIX32()));
    case TWTY_FRAME: {
        const TW_FRAME frame = read(TW_FRAME());
        QStringList sides;
        for (TW_FIX32 side : {frame.Left, frame.Top, frame.Right, frame.Bottom})
            sides << platform::FormatFixed(FIX32ToFloat(side), 15, 2);
        return sides.join(u' ');
    }
    case TWTY_STR32:
    case TWTY_STR64:
    case TWTY_STR128:
    case TWTY_STR255:
    // The text is bounded by the type's item size, so a string with no terminating zero ends at
    // the end of its field.
    case TWTY_STR1024: return Text(BoundedText(bytes, TwainItemSize(itemType)));
    case TWTY_UNI512: {
        char16_t text[512];
        // Copies all 512 UTF-16 units, then takes the text up to the first zero unit or all 512.
        std::memcpy(text, item, sizeof text);
        qsizetype length = 0;
        while (length < 512 && text[length] != 0) ++length;
        return QString::fromUtf16(text, length);
    }
    default: return 0;
    }
}

// The message-level argument is unnamed and not used. The table is pinned here first, so every
// name looked up while formatting this call comes from the same copy.
void TzalTWAINLog::LogTriplet(bool toDS, int dg, TW_UINT16 dat, const void* data, TW_UINT16 msg, int rc, int cc,
                              TTwnErrorLevel) const {
    const TableForCall table(*this);
    // Nothing is logged when the name table file does not exist or the data group is not positive.
    if (!table->Exists() || dg <= 0) return;
    // Both codes equal to kPreCallMark mark a line written before the manager is called, when
    // there are no results yet.
    const bool preCall = rc == kPreCallMark && cc == kPreCallMark;
    QString result;
    if (preCall) {
        result = QStringLiteral("# Pre-calling DSM Entry");
    } else {
        result = QStringLiteral("Return code=") + CodeToName(QStringLiteral("ReturnCode"), rc);
        // The condition code is logged only when the return code is not zero.
        if (rc != 0) result += kCRLF + QStringLiteral("Condition code=") + CodeToName(QStringLiteral("ConditionCode"), cc);
    }

    // Identity, parent, and status not sent to a source are named in "DG/DSM/<group>" sections;
    // everything else is named in "DG/DS/<group>", where <group> is the name the table gives the
    // data group.
    const bool managerDat = dg == int(DG_CONTROL) && (dat == DAT_IDENTITY || dat == DAT_PARENT ||
                                                      (dat == DAT_STATUS && !toDS));
    const QString prefix = managerDat ? QStringLiteral("DG/DSM/") : QStringLiteral("DG/DS/");
    const QString groupName = CodeToName(QStringLiteral("DG"), dg);
    QString datName, msgName;
    if (dat > 0) {
        datName = CodeToName(prefix + groupName, dat);
        // The message section is the data argument name without its first four characters. An
        // unnamed argument comes back as its number, such as "7", whose mid(4) is empty, so
        // CodeToName returns an empty message name.
        msgName = CodeToName(datName.mid(4), msg);
    }

    QString callLine = groupName + QStringLiteral(" / ") + datName;
    if (dat == DAT_CAPABILITY && data) {
        const QString cap = QString::number(static_cast<const TW_CAPABILITY*>(data)->Cap);
        // This capability lookup falls back to the capability's number rather than to "ERROR".
        callLine += QStringLiteral(" / ") + table->ReadString(QStringLiteral("CAP NUMBERS"), cap, cap);
    }
    callLine += QStringLiteral(" / ") + msgName + kCRLF + result;

    QString dataText;
    // A null data pointer logs no dump; any std::exception from reading the data becomes a single
    // text line instead of escaping.
    if (data) {
        try {
            dataText = DataText(dat, data, msg, rc);
        } catch (const std::exception& e) {
            // A line like every dump's, so the call still ends in a blank line.
            dataText = QStringLiteral("Exception: ") + QString::fromUtf8(e.what()) + kCRLF;
        }
    }
    // callLine always contains " / ", so the call line is always written; an empty dump still
    // writes a break, which leaves the blank line that ends each call.
    if (!callLine.isEmpty()) WriteLine(callLine);
    WriteLine(dataText);
}

QString TzalTWAINLog::DataText(TW_UINT16 dat, const void* data, TW_UINT16 msg, int rc) const {
    // Dispatches on the data argument type alone, so data must point to the structure that type
    // names; types not listed give no dump.
    switch (dat) {
    case DAT_CAPABILITY: return FormatCapability(*static_cast<const TW_CAPABILITY*>(data));
    case DAT_EVENT:
        // Only MSG_PROCESSEVENT dumps anything, namely the name of the message the source
        // returned.
        if (msg != MSG_PROCESSEVENT) return {};
        return Line(QStringLiteral("Message"),
                    CodeToName(QStringLiteral("MSG"), static_cast<const TW_EVENT*>(data)->TWMessage));
    case DAT_IDENTITY:
        // Identities are dumped only on success: get messages show the product name, and
        // MSG_OPENDS shows every field.
        if (rc != 0) return {};
        if (msg == MSG_GET || msg == MSG_GETFIRST || msg == MSG_GETNEXT)
            return FormatIdentity(*static_cast<const TW_IDENTITY*>(data), false);
        if (msg == MSG_OPENDS) return FormatIdentity(*static_cast<const TW_IDENTITY*>(data), true);
        return {};
    case DAT_PARENT: return FormatParent(data);
    case DAT_PENDINGXFERS: return FormatPendingXfers(*static_cast<const TW_PENDINGXFERS*>(data));
    case DAT_SETUPMEMXFER: return FormatSetupMemXfer(*static_cast<const TW_SETUPMEMXFER*>(data));
    case DAT_SETUPFILEXFER: return FormatSetupFileXfer(*static_cast<const TW_SETUPFILEXFER*>(data));
    case DAT_USERINTERFACE: return FormatUserInterface(*static_cast<const TW_USERINTERFACE*>(data));
    case DAT_DEVICEEVENT: return FormatDeviceEvent(*static_cast<const TW_DEVICEEVENT*>(data));
    case DAT_IMAGEINFO: return FormatImageInfo(*static_cast<const TW_IMAGEINFO*>(data));
    case DAT_IMAGELAYOUT: return FormatImageLayout(*static_cast<const TW_IMAGELAYOUT*>(data));
    case DAT_IMAGEMEMXFER: return FormatImageMemXfer(*static_cast<const TW_IMAGEMEMXFER*>(data));
    case DAT_SETUPFILEXFER2: return FormatSetupFileXfer2(*static_cast<const TW_SETUPFILEXFER2*>(data));
    case DAT_XFERGROUP: return FormatSupportedGroups(*static_cast<const TW_UINT32*>(data));
    default: return {};
    }
}

QString TzalTWAINLog::FormatIdentity(const TW_IDENTITY& id, bool full) const {
    QString text = Line(QStringLiteral("Product name"), Text(FieldText(id.ProductName)));
    if (!full) return text;
    text += Line(QStringLiteral("Product family"), Text(FieldText(id.ProductFamily)));
    text += Line(QStringLiteral("Manufacturer"), Text(FieldText(id.Manufacturer)));
    text += Line(QStringLiteral("Id"), Hex(id.Id));
    text += Line(QStringLiteral("Version"),
                 QString::number(id.Version.MajorNum) + u'.' + QString::number(id.Version.MinorNum));
    text += Line(QStringLiteral("Language"), id.Version.Language);
    text += Line(QStringLiteral("Country"), id.Version.Country);
    text += Line(QStringLiteral("Information"), Text(FieldText(id.Version.Info)));
    text += Line(QStringLiteral("Protocol"),
                 QString::number(id.ProtocolMajor) + u'.' + QString::number(id.ProtocolMinor));
    // The supported groups line is added only to the full dump.
    return text + FormatSupportedGroups(id.SupportedGroups);
}

QString TzalTWAINLog::FormatSupportedGroups(TW_UINT32 groups) const {
    // Only the low byte is examined, and bits 0 to 2 are the only ones with names.
    return Line(QStringLiteral("Supported Groups"), BitNames(groups & 0xff, {"DG_CONTROL", "DG_IMAGE", "DG_AUDIO"}));
}

QString TzalTWAINLog::FormatParent(const void* windowId) const {
    // Window handles are 32-bit ids here.
    TW_UINT32 id;
    // Copies exactly four bytes from the data, whatever the platform's handle size.
    std::memcpy(&id, windowId, sizeof id);
    return Line(QStringLiteral("Window handle"), Hex(id));
}

QString TzalTWAINLog::FormatPendingXfers(const TW_PENDINGXFERS& pending) const {
    // Signed: the protocol's -1 means "an unknown number".
    return Line(QStringLiteral("Pending transfers"), int16_t(pending.Count));
}

QString TzalTWAINLog::FormatSetupMemXfer(const TW_SETUPMEMXFER& setup) const {
    return Line(QStringLiteral("Min Buffer Size"), setup.MinBufSize) +
           Line(QStringLiteral("Max Buffer Size"), setup.MaxBufSize) +
           Line(QStringLiteral("Preferred Buffer Size"), setup.Preferred);
}

QString TzalTWAINLog::FormatSetupFileXfer(const TW_SETUPFILEXFER& setup) const {
    return Line(QStringLiteral("File name"), Text(FieldText(setup.FileName))) +
           Line(QStringLiteral("Format"), setup.Format) + Line(QStringLiteral("VRefNum"), setup.VRefNum);
}

QString TzalTWAINLog::FormatSetupFileXfer2(const TW_SETUPFILEXFER2& setup) const {
    // The name's buffer is as long as its item type says (1024 characters
    // when the type is no string type).
    QString name;
    // A null name pointer logs an empty name; UNI512 is decoded as UTF-16, and other types are
    // read as 8-bit text up to their size.
    if (setup.FileName) {
        if (setup.FileNameType == TWTY_UNI512)
            name = ItemToVariant(TWTY_UNI512, setup.FileName).toString();
        else {
            const uint32_t size = TwainItemSize(setup.FileNameType);
            const bool isString = setup.FileNameType >= TWTY_STR32 && setup.FileNameType <= TWTY_STR1024;
            name = Text(BoundedText(static_cast<const char*>(setup.FileName), isString ? size : 1024));
        }
    }
    return Line(QStringLiteral("File name"), name) + Line(QStringLiteral("File name type"), setup.FileNameType) +
           Line(QStringLiteral("Format"), setup.Format) + Line(QStringLiteral("VRefNum"), setup.VRefNum) +
           Line(QStringLiteral("parID"), setup.parID);
}

QString TzalTWAINLog::FormatUserInterface(const TW_USERINTERFACE& ui) const {
    return Line(QStringLiteral("Show UI"), ui.ShowUI) + Line(QStringLiteral("Modal UI"), ui.ModalUI) +
           Line(QStringLiteral("hParent"), Hex(ui.hParent));
}

QString TzalTWAINLog::FormatDeviceEvent(const TW_DEVICEEVENT& event) const {
    // Five event kinds add their own fields; every other event logs only its name and the device
    // name.
    QString text = Line(QStringLiteral("Device event"), CodeToName(QStringLiteral("DeviceEvents"), int(event.Event))) +
                   Line(QStringLiteral("Device name"), Text(FieldText(event.DeviceName)));
    switch (event.Event) {
    case TWDE_CHECKAUTOMATICCAPTURE:
        text += Line(QStringLiteral("Automatic capture"), event.AutomaticCapture) +
                Line(QStringLiteral("Time before first capture"), event.TimeBeforeFirstCapture) +
                Line(QStringLiteral("Time between capture"), event.TimeBetweenCaptures);
        break;
    case TWDE_CHECKBATTERY:
        text += Line(QStringLiteral("Battery minutes"), event.BatteryMinutes) +
                Line(QStringLiteral("Battery percentage"), event.BatteryPercentage);
        break;
    case TWDE_CHECKFLASH: text += Line(QStringLiteral("Flask used 2"), event.FlashUsed2); break;
    case TWDE_CHECKPOWERSUPPLY: text += Line(QStringLiteral("Power supply"), event.PowerSupply); break;
    case TWDE_CHECKRESOLUTION:
        text += Line(QStringLiteral("X resolution"), Dec4(event.XResolution)) +
                Line(QStringLiteral("Y resolution"), Dec4(event.YResolution));
        break;
    default: break;
    }
    return text;
}

QString TzalTWAINLog::FormatImageInfo(const TW_IMAGEINFO& info) const {
    QStringList bits;
    // Lists every entry of the BitsPerSample array, including ones beyond SamplesPerPixel.
    for (TW_INT16 b : info.BitsPerSample) bits << QString::number(b);
    return Line(QStringLiteral("XResolution"), Dec4(info.XResolution)) +
           Line(QStringLiteral("YResolution"), Dec4(info.YResolution)) +
           Line(QStringLiteral("ImageWidth"), info.ImageWidth) + Line(QStringLiteral("ImageLength"), info.ImageLength) +
           Line(QStringLiteral("SamplesPerPixel"), info.SamplesPerPixel) +
           Line(QStringLiteral("BitsPerSample"), bits.join(QStringLiteral(", "))) +
           Line(QStringLiteral("BitsPerPixel"), info.BitsPerPixel) +
           Line(QStringLiteral("Planar"), CodeToName(QStringLiteral("Planar"), info.Planar)) +
           Line(QStringLiteral("PixelType"), CodeToName(QStringLiteral("PixelType"), info.PixelType)) +
           Line(QStringLiteral("Compression"), CodeToName(QStringLiteral("Compression"), info.Compression));
}

QString TzalTWAINLog::FormatFrame(const TW_FRAME& frame) const {
    // Four decimals here, where a frame item inside a capability is shown with two.
    return Line(QStringLiteral("Frame.Left"), Dec4(frame.Left)) + Line(QStringLiteral("Frame.Top"), Dec4(frame.Top)) +
           Line(QStringLiteral("Frame.Right"), Dec4(frame.Right)) +
           Line(QStringLiteral("Frame.Bottom"), Dec4(frame.Bottom));
}

QString TzalTWAINLog::FormatImageLayout(const TW_IMAGELAYOUT& layout) const {
    return FormatFrame(layout.Frame) + Line(QStringLiteral("DocumentNumber"), layout.DocumentNumber) +
           Line(QStringLiteral("PageNumber"), layout.PageNumber) + Line(QStringLiteral("FrameNumber"), layout.FrameNumber);
}

QString TzalTWAINLog::FormatImageMemXfer(const TW_IMAGEMEMXFER& xfer) const {
    return Line(QStringLiteral("Compression"), CodeToName(QStringLiteral("Compression"), xfer.Compression)) +
           Line(QStringLiteral("Bytes per row"), xfer.BytesPerRow) + Line(QStringLiteral("Columns"), xfer.Columns) +
           Line(QStringLiteral("Rows"), xfer.Rows) + Line(QStringLiteral("X offset"), xfer.XOffset) +
           Line(QStringLiteral("Y offset"), xfer.YOffset) + Line(QStringLiteral("Bytes written"), xfer.BytesWritten) +
           Line(QStringLiteral("Memory flags"),
                BitNames(xfer.Memory.Flags, {"TWMF_APPOWNS", "TWMF_DSMOWNS", "TWMF_DSOWNS", "TWMF_POINTER", "TWMF_HANDLE"})) +
           Line(QStringLiteral("Memory length"), xfer.Memory.Length) +
           Line(QStringLiteral("Memory pointer"), Hex(xfer.Memory.TheMem));
}

namespace {

// A locked container block, checked against its size before anything is read.
class LockedContainer {
public:
    // If the lock fails the constructor throws, so the destructor never unlocks a handle that was
    // never locked; the size is taken only after a successful lock.
    explicit LockedContainer(TW_HANDLE handle) : handle_(static_cast<platform::HGLOBAL>(handle)) {
        bytes_ = static_cast<const uint8_t*>(platform::GlobalLock(handle_));
        size_ = bytes_ ? platform::GlobalSize(handle_) : 0;
        if (!bytes_) throw std::runtime_error("Invalid container handle");
    }
    ~LockedContainer() { platform::GlobalUnlock(handle_); }
    LockedContainer(const LockedContainer&) = delete;
    LockedContainer& operator=(const LockedContainer&) = delete;

    // Throws unless `bytes` bytes from `offset` lie inside the block.
    const uint8_t* At(uint64_t offset, uint64_t bytes) const {
        // Compares against size_ - offset rather than offset + bytes, so large values cannot wrap
        // around. For a 16-byte block, At(12, 8) throws because 8 > 4.
        if (offset > size_ || bytes > size_ - offset)
            throw std::runtime_error("Container of " + std::to_string(size_) + " bytes is too small");
        return bytes_ + offset;
    }
    template <typename T>
    T Read(uint64_t offset) const {
        T value;
        std::memcpy(&value, At(offset, sizeof value), sizeof value);
        return value;
    }

private:
    platform::HGLOBAL handle_;
    const uint8_t* bytes_ = nullptr;
    uint64_t size_ = 0;
};

}  // namespace

QString TzalTWAINLog::FormatCapability(const TW_CAPABILITY& capability) const {
    // A capability without a container logs nothing; otherwise a too-small block throws, and
    // LogTriplet turns that into an exception line.
    if (!capability.hContainer) return {};
    const LockedContainer block(capability.hContainer);
    // The item type is read from the first two bytes of the block.
    const TW_UINT16 itemType = block.Read<TW_UINT16>(0);
    const QString capName = CapabilityName(capability.Cap);
    auto value = [&](const void* item) {
        return CapValueName(capName, capability.Cap, ItemToVariant(itemType, item), itemType);
    };
    // Items of an unknown type read as 0 but still take a byte each, so the
    // block bounds how many lines a container can ask for.
    const uint64_t itemSize = TwainItemSize(itemType);
    const uint64_t stride = itemSize == 0 ? 1 : itemSize;
    auto items = [&](uint64_t first, TW_UINT32 count) {
        // The whole item range is checked before any line is built; with an item size of 2 and 10
        // items, first plus 20 bytes must fit inside the block.
        block.At(first, stride * count);
        QString lines;
        for (TW_UINT32 i = 0; i < count; ++i)
            lines += Line(QStringLiteral("Item[%1]").arg(i), value(block.At(first + i * itemSize, itemSize)));
        return lines;
    };

    QString text = Line(QStringLiteral("ItemType"), CodeToName(QStringLiteral("ItemType"), itemType));
    switch (capability.ConType) {
    case TWON_ARRAY: {
        // NumItems comes from the block as stored and is bounded only by the range check inside
        // items.
        const auto count = block.Read<TW_UINT32>(offsetof(TW_ARRAY, NumItems));
        text += Line(QStringLiteral("NumItems"), count) + items(offsetof(TW_ARRAY, ItemList), count);
        break;
    }
    case TWON_ENUMERATION: {
        const auto count = block.Read<TW_UINT32>(offsetof(TW_ENUMERATION, NumItems));
        // The indexes are printed as stored, without being checked against NumItems.
        text += Line(QStringLiteral("NumItems"), count) +
                Line(QStringLiteral("CurrentIndex"), block.Read<TW_UINT32>(offsetof(TW_ENUMERATION, CurrentIndex))) +
                Line(QStringLiteral("DefaultIndex"), block.Read<TW_UINT32>(offsetof(TW_ENUMERATION, DefaultIndex))) +
                items(offsetof(TW_ENUMERATION, ItemList), count);
        break;
    }
    case TWON_ONEVALUE:
        // Only the item's own size is checked, so a wide string type needs the whole string inside
        // the block.
        text += Line(QStringLiteral("Item"), value(block.At(offsetof(TW_ONEVALUE, Item), itemSize)));
        break;
    case TWON_RANGE: {
        // The five values are 32-bit fields, each read as an item of the type.
        const std::pair<const char*, size_t> fields[] = {
            {"MinValue", offsetof(TW_RANGE, MinValue)},         {"MaxValue", offsetof(TW_RANGE, MaxValue)},
            {"StepSize", offsetof(TW_RANGE, StepSize)},         {"DefaultValue", offsetof(TW_RANGE, DefaultValue)},
            {"CurrentValue", offsetof(TW_RANGE, CurrentValue)},
        };
        // The whole TW_RANGE must lie inside the block before any of its fields is read.
        block.At(0, sizeof(TW_RANGE));
        for (const auto& [label, offset] : fields) {
            // An item type wider than the field reads the field and zeros,
            // never the fields after it.
            uint8_t item[sizeof(TW_STR1024)] = {};
            // Exactly four bytes are copied, and ItemToVariant reads the zeroed buffer that
            // follows them, never the block.
            std::memcpy(item, block.At(offset, 4), 4);
            text += Line(QString::fromLatin1(label), value(item));
        }
        break;
    }
    // Other container types log only the ItemType line.
    default: break;
    }
    return text;
}
