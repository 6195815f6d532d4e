/*
 * Builds each profile once, as a function-local static, on its first call. Profiles() returns
 * pointers to them in listing order; an index into that vector is what the entry point uses to
 * pick and key a profile.
 */
#include "twain/sources/virtual/virtual_profile.h"

namespace virtual_scanner {

const Profile& FlatbedProfile() {
    // resolutionStep is above 0, so this is a stepped range: 50 to 600 in steps of 25, which is 23
    // values. feeder stays false and pages stays 1.
    static const Profile profile{.productName = "Virtual Flatbed",
                                 .protocolMinor = 9,
                                 .minResolution = 50,
                                 .maxResolution = 600,
                                 .resolutionStep = 25,
                                 .defaultResolution = 100,
                                 .pageWidth = 8.5,
                                 .pageHeight = 11.7};
    return profile;
}

const Profile& FeederProfile() {
    // resolutionStep stays 0, so the five-value list is used. Three sheets with duplex on allow up
    // to six images a batch.
    static const Profile profile{.productName = "Virtual Sheet Feeder",
                                 .protocolMinor = 8,
                                 .feeder = true,
                                 .resolutions = {75, 100, 150, 200, 300},
                                 .defaultResolution = 100,
                                 .pageWidth = 8.5,
                                 .pageHeight = 14,
                                 .pages = 3,
                                 .duplex = true};
    return profile;
}

const std::vector<const Profile*>& Profiles() {
    // The pointers stay valid because they point at function-local statics.
    static const std::vector<const Profile*> all{&FlatbedProfile(), &FeederProfile()};
    return all;
}

}  // namespace virtual_scanner
