#pragma once
// How a SANE device's options become capabilities and back: the scan mode
// gives the pixel types (with the depth each scans at; 16-bit depths are
// reduced to 8 on the way), the resolution's range or word list gives a
// range or enumeration, the scan area tl-x/tl-y/br-x/br-y gives the frame
// (the page is as large as their ranges reach), and a document source that
// names a feeder gives the feeder capabilities.
#include "twain/sources/kit/capability_store.h"
#include "twain/sources/sane/sane_device.h"

#include <map>
#include <optional>
#include <string>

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
    // Sets the device as the capabilities say. False when the device
    // refused one of them.
    bool Apply(const source_kit::CapabilityStore& caps, SaneDevice& device) const;

    const std::map<uint16_t, ModeChoice>& Modes() const { return modes_; }
    bool HasFeeder() const { return !feederSource_.empty(); }

private:
    void ReadModes(const SaneDevice& device);
    void ReadResolutions(const SaneDevice& device);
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
