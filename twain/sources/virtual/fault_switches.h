#pragma once
// Misbehaviour on demand, so the application side can be tested against a
// source that gets things wrong the way real drivers do. All off by
// default; tests set them through Faults(), the module form reads them from
// an INI file (virtual_module.cpp).
#include <cstdint>
#include <vector>

namespace virtual_scanner {

struct FaultSwitches {
    bool refuseFile2 = false;          // DAT_SETUPFILEXFER2 unknown
    bool alwaysBmp = false;            // every file format answered with BMP
    std::vector<uint16_t> unlisted;    // answered but left out of CAP_SUPPORTEDCAPS
    bool refuseRgb = false;            // TWPT_RGB not offered
    bool cannotHideUi = false;         // ENABLEDS with ShowUI false refused
    int offlineReads = 0;              // CAP_DEVICEONLINE reads false this many times
    bool unknownPending = false;       // pending counts reported as -1
    int cancelOnImage = 0;             // transfer k (1-based) ends in TWRC_CANCEL
    int failOnImage = 0;               // transfer k ends in TWRC_FAILURE
    int jamOnImage = 0;                // transfer k fails with TWCC_PAPERJAM
    int goneOnImage = 0;               // transfer k finds the device gone (TWCC_CHECKDEVICEONLINE)
    bool emptyFeeder = false;          // the feeder holds no paper: not loaded, and no sheet comes
    bool throwInEntry = false;         // the entry point throws
    bool postCloseRequest = false;     // CLOSEDSREQ posted after ENABLEDS
    bool eightSamples = false;         // DAT_IMAGEINFO reports 8 samples per pixel
};

// The switches of the sources in this process.
FaultSwitches& Faults();

}  // namespace virtual_scanner
