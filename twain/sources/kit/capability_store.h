#pragma once
// A source's capabilities: each one's item type, the container
// MSG_GET answers in, its choices (a list or a stepped range), default and
// current value, and whether the application may set it. Lengths and
// resolutions are kept in inches and dots per inch and shown in the current
// ICAP_UNITS, so a frame set in centimetres reads back in centimetres and
// scans the same area.
#include "twain/protocol/twain_types.h"

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <utility>
#include <vector>

namespace source_kit {

// What a value measures, for unit conversion.
enum class Measure { None, Width, Height, Resolution };

struct CapabilityDef {
    TW_UINT16 cap = 0;
    TW_UINT16 itemType = 0;
    TW_UINT16 kind = 0;          // TWON_ONEVALUE, TWON_ENUMERATION, TWON_RANGE or TWON_ARRAY for MSG_GET
    std::vector<double> choices{};  // enumeration choices or array items
    double min = 0, max = 0, step = 0;  // range
    double defaultValue = 0;
    bool settable = true;
    Measure measure = Measure::None;
};

// A frame in inches.
struct Frame {
    double left = 0, top = 0, right = 0, bottom = 0;
    friend bool operator==(const Frame&, const Frame&) = default;
};

// What a source carries from one opening to the next: the kept
// capabilities whose values differ from their defaults, in the order they
// are put back, and the frame when an application set or reset it.
struct KeptValues {
    std::vector<std::pair<TW_UINT16, double>> values{};
    std::optional<Frame> frame{};
};

class CapabilityStore {
public:
    void Add(CapabilityDef def);
    bool Has(TW_UINT16 cap) const { return caps_.count(cap) != 0; }
    // Answered but not listed in CAP_SUPPORTEDCAPS.
    void HideFromSupported(TW_UINT16 cap) { hidden_.insert(cap); }

    // The frame capability: a page of width x height inches, the whole page
    // by default.
    void SetPage(double width, double height);

    // One capability triplet. The answer's container is a new global block
    // that the application frees. TWRC_FAILURE with condition set on error.
    TW_UINT16 Handle(TW_UINT16 msg, TW_CAPABILITY& cap, TW_UINT16& condition);

    // Values in inches and dots per inch, whatever the units.
    double Current(TW_UINT16 cap) const;
    // Sets a current value as the scanner's own settings do (false when the
    // value is not one of its choices).
    bool SetCurrent(TW_UINT16 cap, double value);
    const std::vector<double>& Choices(TW_UINT16 cap) const;
    // New choices and default for a capability whose choices follow another.
    void SetChoices(TW_UINT16 cap, std::vector<double> choices, double defaultValue);
    const Frame& CurrentFrame() const { return frame_; }
    bool SetFrame(const Frame& frame);

    // Pixel type, bit depth, resolutions, frame and units, orientation,
    // transfer mechanism, file format and the feeder's settings, as they
    // stand now.
    KeptValues Kept() const;
    // Puts kept values back; one that is no longer among the choices keeps
    // its default.
    void Restore(const KeptValues& kept);

    // Called after a capability changed through the protocol or SetCurrent.
    std::function<void(TW_UINT16 cap)> OnChanged;

private:
    struct Entry {
        CapabilityDef def;
        double current = 0;
    };

    TW_UINT16 Get(TW_UINT16 msg, TW_CAPABILITY& cap, TW_UINT16& condition);
    TW_UINT16 Set(TW_CAPABILITY& cap, TW_UINT16& condition);
    TW_UINT16 SetFrameFrom(const TW_CAPABILITY& cap, TW_UINT16& condition);
    TW_UINT16 SetArray(Entry& entry, const TW_CAPABILITY& cap, TW_UINT16& condition);
    void ResetAll();
    bool Accepts(const Entry& entry, double native, double* snapped) const;
    // Units per inch of the measure in the current units.
    double Scale(Measure measure) const;

    std::map<TW_UINT16, Entry> caps_;
    std::set<TW_UINT16> hidden_;
    Frame frame_;
    Frame defaultFrame_;
    // An application set or reset the frame (or it was put back from an
    // earlier opening): it outweighs the area a device keeps by itself.
    bool frameChosen_ = false;
    double pageWidth_ = 0, pageHeight_ = 0;
};

}  // namespace source_kit
