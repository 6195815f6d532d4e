#pragma once
// What a source's condition code means to the user who scanned: a few
// words first, the code's name after them for whoever looks further.
#include "twain/protocol/twain_types.h"

#include <QString>

class TzalTWAINLog;

namespace twain {

// "paper jam" for TWCC_PAPERJAM; a general failure while the feeder is
// empty is "no paper in the feeder"; a code without words of its own reads
// "the scan failed".
QString ConditionWords(TW_UINT16 condition, bool feederEmpty = false);

// The words followed by the code's name: "paper jam (TWCC_PAPERJAM)".
QString ConditionText(const TzalTWAINLog& log, TW_UINT16 condition, bool feederEmpty = false);

}  // namespace twain
