#pragma once
// Which lines of the log a message level lets through. The kernel writes a
// call's lines at the level its return code gives and its own "#M" texts at
// ML_FULL; a line reaches the log when its level is at most the level the
// user chose (so ML_NONE keeps everything out).
#include "twain/data/twain_enums.h"
#include "twain/data/twain_log.h"
#include "twain/protocol/twain_constants.h"

#include <optional>

// Pre-call lines are information.
inline constexpr TTwnErrorLevel kPreCallLevel = ML_INFO;

constexpr bool LevelPasses(TTwnErrorLevel level, TTwnErrorLevel messageLevel) {
    return level != ML_NONE && level <= messageLevel;
}

// The level of a call's post-call lines by its return code; for
// TWRC_DSEVENT it depends on the message the source left in the event.
// Nothing for codes above the system's own 10.
constexpr std::optional<TTwnErrorLevel> CallLevel(TW_UINT16 returnCode, TW_UINT16 eventMessage) {
    switch (returnCode) {
    case TWRC_SUCCESS:
    case TWRC_CANCEL:
    case TWRC_XFERDONE:
    case TWRC_ENDOFLIST:
    case TWRC_INFONOTSUPPORTED:
    case TWRC_DATANOTAVAILABLE: return ML_INFO;
    case TWRC_FAILURE:
    case TWRC_CHECKSTATUS:
    case TWRC_EXCEPTION: return ML_ERROR;
    case TWRC_DSEVENT: return eventMessage != MSG_NULL ? ML_INFO : ML_FULL;
    case TWRC_NOTDSEVENT: return ML_FULL;
    default: return std::nullopt;
    }
}

// A "#M" text of the kernel: written only at ML_FULL.
inline void LogMessage(const TzalTWAINLog& log, TTwnErrorLevel messageLevel, const QString& text) {
    if (messageLevel == ML_FULL) log.WriteLine(text);
}
