/*
 * Keeps each capability's definition and current value in inches and dots per inch, and answers
 * the capability triplets by converting between those values and the application's container
 * blocks. Handle checks the capability, then routes gets to Get, which builds a block in the
 * current units through Scale. Sets go to Set, which reads the proposed block, converts it back
 * and snaps it with Accepts, handing frames and arrays to SetFrameFrom and SetArray. ICAP_FRAMES
 * and CAP_SUPPORTEDCAPS are answered from the frame fields and the entry map. Changes call
 * OnChanged so dependent choices can be derived again. Kept and Restore carry choices between
 * openings.
 */
#include "twain/sources/kit/capability_store.h"

#include "twain/protocol/fix32.h"
#include "twain/protocol/twain_constants.h"
#include "twain/sources/kit/container_blocks.h"

#include <algorithm>
#include <cmath>

namespace source_kit {
namespace {

// Values closer than this (in inches or dots per inch) are the same choice:
// a FIX32 round trip through other units loses a little.
constexpr double kTolerance = 0.002;

// Units per inch for the physical units. Inches, pixels and any other value give 1; pixels are
// handled in Scale. Centimetres give 2.54, so 8.5 inches shows as 21.59.
double UnitsPerInch(TW_UINT16 units) {
    switch (units) {
    case TWUN_CENTIMETERS: return 2.54;
    case TWUN_PICAS: return 6;
    case TWUN_POINTS: return 72;
    case TWUN_TWIPS: return 1440;
    default: return 1;
    }
}

// Put back in this order: a bit depth is only offered once its pixel type
// is current, and automatic feeding once the feeder is enabled.
constexpr TW_UINT16 kKeptCapabilities[] = {ICAP_UNITS,        ICAP_PIXELTYPE,       ICAP_BITDEPTH,
                                           ICAP_XRESOLUTION,  ICAP_YRESOLUTION,     ICAP_ORIENTATION,
                                           ICAP_XFERMECH,     ICAP_IMAGEFILEFORMAT, CAP_FEEDERENABLED,
                                           CAP_AUTOFEED,      CAP_DUPLEXENABLED};

// Converts a frame in inches to the current units, scaling the horizontal edges by sx and the
// vertical edges by sy. With centimetres (2.54), a right edge of 8.5 inches becomes 21.59.
TW_FRAME ToFrame(const Frame& f, double sx, double sy) {
    return TW_FRAME{FloatToFIX32(f.left * sx), FloatToFIX32(f.top * sy), FloatToFIX32(f.right * sx),
                    FloatToFIX32(f.bottom * sy)};
}

}  // namespace

// The current value starts at the default. Adding a capability again replaces its earlier entry,
// current value included.
void CapabilityStore::Add(CapabilityDef def) {
    const TW_UINT16 cap = def.cap;
    const double current = def.defaultValue;
    caps_[cap] = Entry{std::move(def), current};
}

// Both the current frame and the default frame become the whole page; frameChosen_ is left as it
// was.
void CapabilityStore::SetPage(double width, double height) {
    pageWidth_ = width;
    pageHeight_ = height;
    frame_ = defaultFrame_ = Frame{0, 0, width, height};
}

// Gives the factor that turns a stored value into the current units; inches are assumed when
// ICAP_UNITS is absent. In pixels a width scales by the current X resolution, so 8.5 inches at 300
// dpi reads 2550. A resolution in centimetres scales by 1/2.54, so 300 dpi reads about 118.1.
double CapabilityStore::Scale(Measure measure) const {
    const auto units = caps_.find(ICAP_UNITS);
    const TW_UINT16 u = units == caps_.end() ? TWUN_INCHES : TW_UINT16(units->second.current);
    switch (measure) {
    case Measure::Width: return u == TWUN_PIXELS ? Current(ICAP_XRESOLUTION) : UnitsPerInch(u);
    case Measure::Height: return u == TWUN_PIXELS ? Current(ICAP_YRESOLUTION) : UnitsPerInch(u);
    // Dots per unit; in pixels a resolution stays per inch, pixels per pixel
    // would tell nothing.
    case Measure::Resolution: return u == TWUN_PIXELS ? 1 : 1 / UnitsPerInch(u);
    default: return 1;
    }
}

// An unknown capability reads as 0.
double CapabilityStore::Current(TW_UINT16 cap) const {
    const auto it = caps_.find(cap);
    return it == caps_.end() ? 0 : it->second.current;
}

// A shared empty list answers an unknown capability, so the returned reference stays valid after
// the call.
const std::vector<double>& CapabilityStore::Choices(TW_UINT16 cap) const {
    static const std::vector<double> kNone;
    const auto it = caps_.find(cap);
    return it == caps_.end() ? kNone : it->second.def.choices;
}

// Does nothing for an unknown capability. A current value that is not among the new choices falls
// back to the new default. OnChanged is not called here.
void CapabilityStore::SetChoices(TW_UINT16 cap, std::vector<double> choices, double defaultValue) {
    auto it = caps_.find(cap);
    if (it == caps_.end()) return;
    it->second.def.choices = std::move(choices);
    it->second.def.defaultValue = defaultValue;
    if (!Accepts(it->second, it->second.current, nullptr)) it->second.current = defaultValue;
}

// Decides whether a value in inches or dots per inch fits the definition and, when snapped is
// given, stores the value actually used. A range allows kTolerance beyond either end, rounds to
// the nearest step counted from min, then clamps: with min 50, max 600 and step 25, 110 becomes 50
// + round(2.4) * 25 = 100. An enumeration takes the stored choice within kTolerance. One-values
// and arrays accept any value unchanged.
bool CapabilityStore::Accepts(const Entry& entry, double native, double* snapped) const {
    const CapabilityDef& def = entry.def;
    double value = native;
    if (def.kind == TWON_RANGE) {
        if (native < def.min - kTolerance || native > def.max + kTolerance) return false;
        if (def.step > 0) value = def.min + std::round((native - def.min) / def.step) * def.step;
        value = std::clamp(value, def.min, def.max);
    } else if (def.kind == TWON_ENUMERATION) {
        const auto hit = std::find_if(def.choices.begin(), def.choices.end(),
                                      [&](double c) { return std::abs(c - native) <= kTolerance; });
        if (hit == def.choices.end()) return false;
        value = *hit;
    }
    if (snapped) *snapped = value;
    return true;
}

// An unknown capability or an unaccepted value leaves the current value untouched and returns
// false. An accepted value is stored snapped, and OnChanged runs.
bool CapabilityStore::SetCurrent(TW_UINT16 cap, double value) {
    auto it = caps_.find(cap);
    double snapped = 0;
    if (it == caps_.end() || !Accepts(it->second, value, &snapped)) return false;
    it->second.current = snapped;
    if (OnChanged) OnChanged(cap);
    return true;
}

// Rejects a frame that reaches beyond the page by more than kTolerance or has no width or height,
// then clamps the edges onto the page, so a left edge of -0.001 becomes 0. frameChosen_ is not set
// here; the protocol paths and Restore set it.
bool CapabilityStore::SetFrame(const Frame& f) {
    if (f.left < -kTolerance || f.top < -kTolerance || f.right > pageWidth_ + kTolerance ||
        f.bottom > pageHeight_ + kTolerance || f.right <= f.left || f.bottom <= f.top)
        return false;
    frame_ = Frame{std::max(f.left, 0.0), std::max(f.top, 0.0), std::min(f.right, pageWidth_),
                   std::min(f.bottom, pageHeight_)};
    if (OnChanged) OnChanged(ICAP_FRAMES);
    return true;
}

// Keeps only entries whose current value differs from the default by more than kTolerance, in
// kKeptCapabilities order, so Restore replays them with each one's choices already derived.
KeptValues CapabilityStore::Kept() const {
    KeptValues kept;
    for (TW_UINT16 cap : kKeptCapabilities) {
        const auto it = caps_.find(cap);
        if (it != caps_.end() && std::abs(it->second.current - it->second.def.defaultValue) > kTolerance)
            kept.values.emplace_back(cap, it->second.current);
    }
    if (frameChosen_) kept.frame = frame_;
    return kept;
}

// Each value goes through SetCurrent, whose OnChanged may derive the next capability's choices
// before that one is set. A value no longer accepted is skipped. The frame is checked against the
// current page and marks frameChosen_ only when accepted.
void CapabilityStore::Restore(const KeptValues& kept) {
    for (const auto& [cap, value] : kept.values) SetCurrent(cap, value);
    if (kept.frame && SetFrame(*kept.frame)) frameChosen_ = true;
}

// Arrays keep their items.
void CapabilityStore::ResetAll() {
    // What the device reports (online, paper loaded) is no setting.
    for (auto& [id, entry] : caps_)
        if (entry.def.settable && entry.def.kind != TWON_ARRAY) entry.current = entry.def.defaultValue;
    frame_ = defaultFrame_;
    frameChosen_ = true;
    // Capabilities whose choices follow another's are derived again.
    if (OnChanged)
        for (const auto& [id, entry] : caps_) OnChanged(id);
}

// MSG_RESETALL needs no capability check. ICAP_FRAMES and CAP_SUPPORTEDCAPS pass the check without
// entries of their own.
TW_UINT16 CapabilityStore::Handle(TW_UINT16 msg, TW_CAPABILITY& cap, TW_UINT16& condition) {
    // Every capability goes back to its default, whichever the record names.
    if (msg == MSG_RESETALL) {
        ResetAll();
        return TWRC_SUCCESS;
    }
    if (cap.Cap != ICAP_FRAMES && cap.Cap != CAP_SUPPORTEDCAPS && !Has(cap.Cap)) {
        condition = TWCC_CAPUNSUPPORTED;
        return TWRC_FAILURE;
    }
    switch (msg) {
    case MSG_SET: return Set(cap, condition);
    case MSG_RESET:
        // Resetting the frame counts as a choice, so Kept carries the default frame as well.
        if (cap.Cap == ICAP_FRAMES) {
            frame_ = defaultFrame_;
            frameChosen_ = true;
        } else if (cap.Cap != CAP_SUPPORTEDCAPS) {
            Entry& entry = caps_[cap.Cap];
            entry.current = entry.def.defaultValue;
        }
        if (OnChanged) OnChanged(cap.Cap);
        // The reset is answered with the full MSG_GET container.
        return Get(MSG_GET, cap, condition);
    case MSG_GET: case MSG_GETCURRENT: case MSG_GETDEFAULT: case MSG_QUERYSUPPORT:
        return Get(msg, cap, condition);
    default:
        condition = TWCC_CAPBADOPERATION;
        return TWRC_FAILURE;
    }
}

TW_UINT16 CapabilityStore::Get(TW_UINT16 msg, TW_CAPABILITY& cap, TW_UINT16& condition) {
    platform::HGLOBAL block = nullptr;
    TW_UINT16 kind = TWON_ONEVALUE;
    // The answer is a one-value of TWQC flags. The frame is always settable, CAP_SUPPORTEDCAPS
    // never, and any other capability as its definition says.
    if (msg == MSG_QUERYSUPPORT) {
        bool settable = cap.Cap == ICAP_FRAMES || (cap.Cap != CAP_SUPPORTEDCAPS && caps_[cap.Cap].def.settable);
        TW_INT32 flags = TWQC_GET | TWQC_GETCURRENT | TWQC_GETDEFAULT | TWQC_RESET | (settable ? TWQC_SET : 0);
        block = NewOneValue(TWTY_INT32, flags);
    } else if (cap.Cap == CAP_SUPPORTEDCAPS) {
        // The list always names itself and ICAP_FRAMES, adds each entry not hidden, and is sorted
        // by id.
        std::vector<double> listed{CAP_SUPPORTEDCAPS, ICAP_FRAMES};
        for (const auto& [id, entry] : caps_)
            if (!hidden_.count(id)) listed.push_back(id);
        std::sort(listed.begin(), listed.end());
        kind = TWON_ARRAY;
        block = NewArray(TWTY_UINT16, listed);
    } else if (cap.Cap == ICAP_FRAMES) {
        // The frame answers MSG_GET as a one-item enumeration and every other get as a one-value;
        // MSG_GETDEFAULT uses the full-page default.
        const double sx = Scale(Measure::Width), sy = Scale(Measure::Height);
        const TW_FRAME f = ToFrame(msg == MSG_GETDEFAULT ? defaultFrame_ : frame_, sx, sy);
        kind = msg == MSG_GET ? TWON_ENUMERATION : TWON_ONEVALUE;
        block = msg == MSG_GET ? NewFrameEnumeration(f) : NewFrameOneValue(f);
    } else {
        const Entry& entry = caps_[cap.Cap];
        const CapabilityDef& def = entry.def;
        const double scale = Scale(def.measure);
        // Values are scaled into the current units; range limits and enumeration choices are
        // scaled the same way below.
        const double value = (msg == MSG_GETDEFAULT ? def.defaultValue : entry.current) * scale;
        // An array is its own current value.
        kind = (msg == MSG_GET || def.kind == TWON_ARRAY) ? def.kind : TWON_ONEVALUE;
        if (kind == TWON_ENUMERATION) {
            std::vector<double> items;
            for (double c : def.choices) items.push_back(c * scale);
            // Indices are looked up among the unscaled choices, and an unmatched value gives index
            // 0.
            auto index = [&](double v) {
                const auto hit = std::find_if(def.choices.begin(), def.choices.end(),
                                              [&](double c) { return std::abs(c - v) <= kTolerance; });
                return uint32_t(hit == def.choices.end() ? 0 : hit - def.choices.begin());
            };
            block = NewEnumeration(def.itemType, items, index(entry.current), index(def.defaultValue));
        } else if (kind == TWON_RANGE) {
            block = NewRange(def.itemType, def.min * scale, def.max * scale, def.step * scale,
                             def.defaultValue * scale, entry.current * scale);
        } else if (kind == TWON_ARRAY) {
            block = NewArray(def.itemType, def.choices);
        } else {
            block = NewOneValue(def.itemType, value);
        }
    }
    // Each builder returns nullptr when allocation fails, which is reported as low memory.
    if (!block) {
        condition = TWCC_LOWMEMORY;
        return TWRC_FAILURE;
    }
    // The application takes the block through hContainer and frees it.
    cap.ConType = kind;
    cap.hContainer = block;
    return TWRC_SUCCESS;
}

TW_UINT16 CapabilityStore::Set(TW_CAPABILITY& cap, TW_UINT16& condition) {
    if (cap.Cap == ICAP_FRAMES) return SetFrameFrom(cap, condition);
    // CAP_SUPPORTEDCAPS and capabilities marked unsettable refuse any value.
    if (cap.Cap == CAP_SUPPORTEDCAPS || !caps_[cap.Cap].def.settable) {
        condition = TWCC_CAPBADOPERATION;
        return TWRC_FAILURE;
    }
    Entry& entry = caps_[cap.Cap];
    if (entry.def.kind == TWON_ARRAY) return SetArray(entry, cap, condition);
    // The proposed value is a one-value's item, an enumeration's current item or a range's current
    // value.
    const auto proposed = ReadProposed(cap);
    // A count of transfers comes as INT16 or UINT16; 65535 is the UINT16
    // spelling of -1 (all pages).
    const bool countAsUnsigned = cap.Cap == CAP_XFERCOUNT && proposed && proposed->itemType == TWTY_UINT16;
    if (!proposed || (proposed->itemType != entry.def.itemType && !countAsUnsigned)) {
        condition = TWCC_BADVALUE;
        return TWRC_FAILURE;
    }
    // Converts from the current units back to inches or dots per inch; a width of 21.59
    // centimetres becomes 8.5.
    double value = proposed->value / Scale(entry.def.measure);
    if (countAsUnsigned && value == 65535) value = -1;
    // A transfer count must be -1 or at least 1, so 0 and other negatives are refused before
    // Accepts.
    if (cap.Cap == CAP_XFERCOUNT && !(value == -1 || value >= 1)) {
        condition = TWCC_BADVALUE;
        return TWRC_FAILURE;
    }
    double snapped = 0;
    if (!Accepts(entry, value, &snapped)) {
        condition = TWCC_BADVALUE;
        return TWRC_FAILURE;
    }
    // With min 50 and step 25, a proposed 110 is stored as 100 and answered with TWRC_CHECKSTATUS.
    entry.current = snapped;
    if (OnChanged) OnChanged(cap.Cap);
    // A value rounded to the nearest step is set, but the application is
    // told to read it back.
    return std::abs(snapped - value) > kTolerance ? TWRC_CHECKSTATUS : TWRC_SUCCESS;
}

// Takes only a TWTY_FRAME item and divides its edges by the current unit scale, so 0, 0, 21.59,
// 27.94 in centimetres becomes 0, 0, 8.5, 11 inches before SetFrame checks it against the page.
TW_UINT16 CapabilityStore::SetFrameFrom(const TW_CAPABILITY& cap, TW_UINT16& condition) {
    const auto proposed = ReadProposed(cap);
    if (!proposed || proposed->itemType != TWTY_FRAME) {
        condition = TWCC_BADVALUE;
        return TWRC_FAILURE;
    }
    const double sx = Scale(Measure::Width), sy = Scale(Measure::Height);
    const TW_FRAME& f = proposed->frame;
    const Frame inches{FIX32ToFloat(f.Left) / sx, FIX32ToFloat(f.Top) / sy, FIX32ToFloat(f.Right) / sx,
                       FIX32ToFloat(f.Bottom) / sy};
    if (!SetFrame(inches)) {
        condition = TWCC_BADVALUE;
        return TWRC_FAILURE;
    }
    // Marks the frame as the application's own choice, so Kept carries it to the next opening.
    frameChosen_ = true;
    return TWRC_SUCCESS;
}

// Replaces an array capability's items with the application's, which must carry the definition's
// item type. The items are taken as sent, without scaling or any check against choices.
TW_UINT16 CapabilityStore::SetArray(Entry& entry, const TW_CAPABILITY& cap, TW_UINT16& condition) {
    const auto items = ReadArray(cap);
    if (!items || items->first != entry.def.itemType) {
        condition = TWCC_BADVALUE;
        return TWRC_FAILURE;
    }
    entry.def.choices = items->second;
    if (OnChanged) OnChanged(cap.Cap);
    return TWRC_SUCCESS;
}

}  // namespace source_kit
