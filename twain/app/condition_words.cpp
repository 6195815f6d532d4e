/*
 * Turns a source's condition code into a few words for the user. The order is: a status reason
 * from the reason table first, then "no paper in the feeder" for a general failure while the
 * feeder is empty, then the code's own words, and finally a generic fallback. ConditionText
 * appends the code's name, looked up in the log's ConditionCode names.
 */
#include "twain/app/condition_words.h"

#include "twain/data/twain_log.h"
#include "twain/protocol/twain_constants.h"

namespace twain {
namespace {

struct ConditionWord {
    TW_UINT16 condition;
    const char* words;
};

// General codes are deliberately absent, so they fall through to the feeder check or to "the scan
// failed".
constexpr ConditionWord kWords[] = {
    {TWCC_LOWMEMORY, "not enough memory"},
    {TWCC_NODS, "scanner not found"},
    {TWCC_MAXCONNECTIONS, "scanner in use by another program"},
    {TWCC_BADVALUE, "a value the scanner does not allow"},
    {TWCC_DENIED, "the scanner refused"},
    {TWCC_FILEEXISTS, "the file already exists"},
    {TWCC_FILENOTFOUND, "file not found"},
    {TWCC_PAPERJAM, "paper jam"},
    {TWCC_PAPERDOUBLEFEED, "two sheets fed at once"},
    {TWCC_FILEWRITEERROR, "the file could not be written"},
    {TWCC_CHECKDEVICEONLINE, "scanner not connected"},
};

struct ReasonWord {
    TwStatusReason reason;
    const char* words;
};

// TwStatusReason::None has no entry, so the default reason never matches and the condition code
// decides.
constexpr ReasonWord kReasons[] = {
    {TwStatusReason::CoverOpen, "the cover is open"},
    {TwStatusReason::DeviceBusy, "the scanner is busy"},
    {TwStatusReason::AccessDenied, "access to the scanner was denied"},
    {TwStatusReason::SettingsRefused, "the scanner refused its settings"},
    {TwStatusReason::NoPaperInFeeder, "no paper in the feeder"},
    {TwStatusReason::NoDocument, "no document to scan"},
    {TwStatusReason::ConnectionFailed, "the connection to the scanner failed"},
    {TwStatusReason::CancelledAtScanner, "the scan was cancelled at the scanner"},
    {TwStatusReason::NotAnswering, "the scanner is not answering"},
};

// These are codes that name no particular cause. TWCC_SUCCESS is among them, so a failure that
// carries a success condition is treated as unspecified too.
bool IsGeneralFailure(TW_UINT16 condition) {
    return condition == TWCC_SUCCESS || condition == TWCC_BUMMER || condition == TWCC_OPERATIONERROR;
}

}  // namespace

QString ConditionWords(TW_UINT16 condition, bool feederEmpty, TwStatusReason reason) {
    for (const ReasonWord& r : kReasons)
        if (r.reason == reason) return QString::fromLatin1(r.words);
    // TWCC_BUMMER with an empty feeder reads "no paper in the feeder". TWCC_PAPERJAM with an empty
    // feeder still reads "paper jam", because only general failures are reworded.
    if (feederEmpty && IsGeneralFailure(condition)) return QStringLiteral("no paper in the feeder");
    for (const ConditionWord& w : kWords)
        if (w.condition == condition) return QString::fromLatin1(w.words);
    return QStringLiteral("the scan failed");
}

QString ConditionText(const TzalTWAINLog& log, TW_UINT16 condition, bool feederEmpty, TwStatusReason reason) {
    return ConditionWords(condition, feederEmpty, reason) + QStringLiteral(" (") +
           log.CodeToName(QStringLiteral("ConditionCode"), condition) + QLatin1Char(')');
}

}  // namespace twain
