#pragma once
// The two scanners the virtual source offers: a flatbed speaking protocol
// 1.9, and a sheet feeder that reports 1.8 so that applications take their
// older file set-up path with it.
#include "twain/protocol/twain_types.h"

#include <string>
#include <vector>

namespace virtual_scanner {

struct Profile {
    std::string productName{};
    TW_UINT16 protocolMinor = 9;
    bool feeder = false;
    // Resolutions: a stepped range when resolutionStep > 0, else a list.
    double minResolution = 0, maxResolution = 0, resolutionStep = 0;
    std::vector<double> resolutions{};
    double defaultResolution = 100;
    double pageWidth = 0, pageHeight = 0;  // inches
    int pages = 1;                         // sheets in the feeder
    bool duplex = false;
};

const Profile& FlatbedProfile();
const Profile& FeederProfile();
// Both, in the order the module lists them.
const std::vector<const Profile*>& Profiles();

}  // namespace virtual_scanner
