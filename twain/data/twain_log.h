#pragma once
// The scanning component's diagnostic log: text lines appended to a log file
// and mirrored to the debugger output, and the dumps of the protocol records
// that the kernel logs with every call it lets through. Codes become names
// through the name table "zalTWAIN.INI", an optional read-only INI file; without
// it no call is logged (lines written directly still are) and every code
// shows as its number.
#include "twain/data/twain_enums.h"
#include "twain/protocol/twain_types.h"

#include <QString>
#include <QVariant>
#include <memory>

namespace platform {
class TProfileFile;
}

// Lines of the log and of its dumps end in CR LF.
inline constexpr char kLogLineBreak[] = "\r\n";

// RC = CC = this value marks a call not yet made (a pre-call line).
inline constexpr int kPreCallMark = 32867;

class TzalTWAINLog {
public:
    // Takes the name table's path from the settings (twain_settings.h) and the
    // default log file "C:\APPTWN.LOG"; touches no file.
    TzalTWAINLog();

    // The name table's path.
    QString INIFile() const { return iniFile_; }
    void SetINIFile(const QString& path) { iniFile_ = path; }
    // The log file as the user names it; a drive path ("C:\...") is mapped
    // to the user's private drive folder when the file is used.
    QString LogFilename() const { return logFilename_; }
    void SetLogFilename(const QString& name) { logFilename_ = name; }
    // Where the log file is on this system.
    QString LogFilePath() const;

    // Deletes the log file, but only a regular file of our own: a symbolic
    // link or someone else's file at that name is left alone.
    void ClearLogFile() const;
    // Passes line to the debugger output, then appends it and CR LF to the
    // log file (created owner-only when missing; never through a symbolic
    // link). Errors lose the line silently. The file stays open between
    // lines, as long as the name still leads to it: a file deleted, moved
    // away or replaced under the log is made or opened again by the next
    // line.
    void WriteLine(const QString& line) const;

    // The first key of section whose value, as a signed 16-bit number,
    // equals code (cut to maxLen - 1 characters when longer than maxLen);
    // code in decimal when none does; "" for an empty section name.
    QString CodeToName(const QString& section, int code, int maxLen = 1024) const;
    // The capability's name from "CAP NUMBERS"; "ERROR" when it has none.
    QString CapabilityName(int cap) const;
    // The name of a capability's value from the capability's section (the
    // value's own text when it has none).
    QString CapValueName(const QString& capName, int cap, const QVariant& value, TW_UINT16 itemType) const;
    static QString ContainerTypeName(int conType);
    // One container item, read at its type's published size: integers of
    // their own sign, FIX32 as a real, a frame as text, strings up to their
    // first zero (never past the item's size); 0 for any other type.
    static QVariant ItemToVariant(TW_UINT16 itemType, const void* item);

    // Writes the lines of one call to the source manager (nothing without a
    // name table or for DG <= 0). RC = CC = kPreCallMark marks a pre-call.
    // The level is the kernel's business; it filters before it calls.
    void LogTriplet(bool toDS, int dg, TW_UINT16 dat, const void* data, TW_UINT16 msg, int rc, int cc,
                    TTwnErrorLevel level) const;

    // The record dumps: lines "label=value", each ending in CR LF.
    QString FormatIdentity(const TW_IDENTITY& identity, bool full = true) const;
    QString FormatParent(const void* windowId) const;
    QString FormatDeviceEvent(const TW_DEVICEEVENT& event) const;
    QString FormatImageInfo(const TW_IMAGEINFO& info) const;
    QString FormatFrame(const TW_FRAME& frame) const;
    QString FormatImageLayout(const TW_IMAGELAYOUT& layout) const;
    QString FormatImageMemXfer(const TW_IMAGEMEMXFER& xfer) const;
    QString FormatPendingXfers(const TW_PENDINGXFERS& pending) const;
    QString FormatSetupMemXfer(const TW_SETUPMEMXFER& setup) const;
    QString FormatSetupFileXfer(const TW_SETUPFILEXFER& setup) const;
    QString FormatSetupFileXfer2(const TW_SETUPFILEXFER2& setup) const;
    QString FormatUserInterface(const TW_USERINTERFACE& ui) const;
    QString FormatSupportedGroups(TW_UINT32 groups) const;
    // The container behind the handle is checked against its block's size;
    // a container larger than its block throws (the triplet log shows
    // "Exception: ..." then). Empty without a container handle.
    QString FormatCapability(const TW_CAPABILITY& capability) const;

private:
    struct OpenFile;
    class TableForCall;

    // The name table; within one logged call the one its first lookup found.
    std::shared_ptr<const platform::TProfileFile> NameTable() const;
    QString DataText(TW_UINT16 dat, const void* data, TW_UINT16 msg, int rc) const;

    QString iniFile_;
    QString logFilename_;
    // The log file kept open between lines; copies of a log share it.
    std::shared_ptr<OpenFile> file_;
};
