#pragma once
// The capabilities every scanner source offers alike, and short ways to add
// the ones each describes for itself.
#include "twain/sources/kit/capability_store.h"

#include <vector>

namespace source_kit {

void AddOneValue(CapabilityStore& caps, TW_UINT16 cap, TW_UINT16 itemType, double value, bool settable,
                 Measure measure = Measure::None);
void AddList(CapabilityStore& caps, TW_UINT16 cap, TW_UINT16 itemType, std::vector<double> choices,
             double defaultValue);

// Transfer count, indicators, user interface, units, the transfer
// mechanisms given, file formats and the fixed pixel layout (uncompressed,
// chunky, 0 for black, most significant bit first, no rotation).
void AddCommonCapabilities(CapabilityStore& caps, std::vector<double> transferMechanisms);

// ICAP_BITDEPTH follows ICAP_PIXELTYPE: 1 for bilevel, 24 for colour, 8
// for the rest.
void BitDepthFollowsPixelType(CapabilityStore& caps);

// Both resolutions: a stepped range when step > 0, else the listed values.
struct Resolutions {
    double min = 0, max = 0, step = 0;
    std::vector<double> list{};
    double defaultValue = 0;
    double Native() const { return step > 0 || list.empty() ? max : list.back(); }
};
void AddResolutions(CapabilityStore& caps, const Resolutions& resolutions);

// The physical page of width x height inches, which is also the frame's
// default, and the native resolution.
void AddPage(CapabilityStore& caps, double width, double height, double nativeResolution);

}  // namespace source_kit
