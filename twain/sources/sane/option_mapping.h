#pragma once
// How a SANE device's options become capabilities and back: the scan mode
// gives the pixel types (with the depth each scans at; 16-bit depths are
// reduced to 8 on the way), the resolution's range or word list gives a
// range or enumeration, the scan area tl-x/tl-y/br-x/br-y gives the frame
// (the page is as large as their ranges reach), and a document source that
// names a feeder gives the feeder capabilities.
#include "twain/sources/kit/capability_store.h"
#include "twain/sources/kit/standard_caps.h"
#include "twain/sources/sane/sane_device.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace sane_source {

// What a pixel type sets on the device; an empty field is left alone.
struct ModeChoice {
    std::string mode{};
    int depth = 0;
};

// The device's scan area as it is now, in inches; empty unless all four
// edges are there in millimetres and make an area.
std::optional<source_kit::Frame> AreaInches(const SaneDevice& device);

class OptionMapping {
public:
    // Reads the device's options as they are now.
    explicit OptionMapping(const SaneDevice& device);

    // The defaults the capabilities start from. A device may keep the
    // options set at an earlier opening, which are no defaults: the module
    // takes them from the first opening in the process.
    struct Defaults {
        uint16_t pixelType = 0;
        double resolution = 0;
        bool feeder = false;
    };
    Defaults TakenDefaults() const { return {defaultPixelType_, defaultResolution_, feederDefault_}; }
    // A default the device no longer offers stays as read.
    void UseDefaults(const Defaults& defaults);

    void Build(source_kit::CapabilityStore& caps) const;
    // Sets the device as the capabilities say, where it is not so already
    // (a device scanning grey at 16 bits keeps them while grey is asked).
    // False when the device refused one of them.
    bool Apply(const source_kit::CapabilityStore& caps, SaneDevice& device) const;
    // The capabilities follow what the device is set to now (by the user in
    // its window, or put back from the user's last choices): pixel type,
    // resolutions, frame and feeder, or with `only` those whose options it
    // names. A resolution the capability's choices do not hold (the
    // device's choices changed with its mode) brings the device's new choices.
    void Follow(const SaneDevice& device, source_kit::CapabilityStore& caps,
                const std::vector<std::string>* only = nullptr);

    const std::map<uint16_t, ModeChoice>& Modes() const { return modes_; }
    // The kind of page the device's mode and depth scan now; empty for one
    // we do not take (colour at one bit, a mode we do not know).
    std::optional<uint16_t> PixelTypeNow(const SaneDevice& device) const;
    bool HasFeeder() const { return !feederSource_.empty(); }

private:
    void ReadModes(const SaneDevice& device);
    void ReadResolutions(const SaneDevice& device);
    bool OffersResolution(double resolution) const;
    source_kit::Resolutions ResolutionChoices() const;
    void FollowResolutions(const SaneDevice& device, source_kit::CapabilityStore& caps);
    void ReadGeometry(const SaneDevice& device);
    void ReadSources(const SaneDevice& device);

    std::map<uint16_t, ModeChoice> modes_;  // by TWPT_ pixel type
    uint16_t defaultPixelType_ = 0;
    double minResolution_ = 0, maxResolution_ = 0, resolutionStep_ = 0;
    std::vector<double> resolutions_;
    double defaultResolution_ = 0;
    bool hasResolution_ = false;
    bool hasWidth_ = false, hasHeight_ = false;  // the area's x and y options
    double pageWidth_ = 8.5, pageHeight_ = 11.69;  // inches
    std::optional<source_kit::Frame> area_;  // the device's area when it was read
    std::string feederSource_, flatbedSource_;
    bool feederDefault_ = false;
};

}  // namespace sane_source
