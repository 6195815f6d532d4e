#pragma once
// What a source's condition code means to the user who scanned: a few
// words first, the code's name after them for whoever looks further. Where
// the source said why beside the code (TWAIN 1.9 has no code for an open
// cover, say), its reason gives the words.
#include "twain/protocol/status_reason.h"
#include "twain/protocol/twain_types.h"

#include <QString>

class TzalTWAINLog;

namespace twain {

// "paper jam" for TWCC_PAPERJAM; a general failure while the feeder is
// empty is "no paper in the feeder"; a code without words of its own reads
// "the scan failed". A reason outweighs both: "the cover is open".
QString ConditionWords(TW_UINT16 condition, bool feederEmpty = false,
                       TwStatusReason reason = TwStatusReason::None);

// The words followed by the code's name: "paper jam (TWCC_PAPERJAM)".
QString ConditionText(const TzalTWAINLog& log, TW_UINT16 condition, bool feederEmpty = false,
                      TwStatusReason reason = TwStatusReason::None);

}  // namespace twain
