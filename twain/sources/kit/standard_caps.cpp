/*
 * Registers capability definitions in a CapabilityStore: single values, enumerations, resolution
 * ranges or lists, and page sizes. AddCommonCapabilities gives a source a baseline in which most
 * image options offer one choice. BitDepthFollowsPixelType reads the pixel type current when it
 * runs, so the depth matches only that value.
 */
#include "twain/sources/kit/standard_caps.h"

#include "twain/protocol/twain_constants.h"

namespace source_kit {

void AddOneValue(CapabilityStore& caps, TW_UINT16 cap, TW_UINT16 itemType, double value, bool settable,
                 Measure measure) {
    caps.Add({.cap = cap, .itemType = itemType, .kind = TWON_ONEVALUE, .defaultValue = value, .settable = settable,
              .measure = measure});
}

void AddList(CapabilityStore& caps, TW_UINT16 cap, TW_UINT16 itemType, std::vector<double> choices,
             double defaultValue) {
    caps.Add({.cap = cap, .itemType = itemType, .kind = TWON_ENUMERATION, .choices = std::move(choices),
              .defaultValue = defaultValue});
}

void AddCommonCapabilities(CapabilityStore& caps, std::vector<double> transferMechanisms) {
    // -1 lets the application take any number of images; indicators start on and can be changed,
    // while UI control and device online cannot be set.
    AddOneValue(caps, CAP_XFERCOUNT, TWTY_INT16, -1, true);
    AddOneValue(caps, CAP_INDICATORS, TWTY_BOOL, 1, true);
    AddOneValue(caps, CAP_UICONTROLLABLE, TWTY_BOOL, 1, false);
    AddOneValue(caps, CAP_DEVICEONLINE, TWTY_BOOL, 1, false);
    AddList(caps, ICAP_UNITS, TWTY_UINT16,
            {TWUN_INCHES, TWUN_CENTIMETERS, TWUN_PICAS, TWUN_POINTS, TWUN_TWIPS, TWUN_PIXELS}, TWUN_INCHES);
    // Native is the default whatever mechanisms the caller passes as choices.
    AddList(caps, ICAP_XFERMECH, TWTY_UINT16, std::move(transferMechanisms), TWSX_NATIVE);
    AddList(caps, ICAP_COMPRESSION, TWTY_UINT16, {TWCP_NONE}, TWCP_NONE);
    AddList(caps, ICAP_IMAGEFILEFORMAT, TWTY_UINT16, {TWFF_TIFF, TWFF_BMP, TWFF_JFIF}, TWFF_BMP);
    AddList(caps, ICAP_PLANARCHUNKY, TWTY_UINT16, {TWPC_CHUNKY}, TWPC_CHUNKY);
    AddList(caps, ICAP_PIXELFLAVOR, TWTY_UINT16, {TWPF_CHOCOLATE}, TWPF_CHOCOLATE);
    AddList(caps, ICAP_BITORDER, TWTY_UINT16, {TWBO_MSBFIRST}, TWBO_MSBFIRST);
    AddList(caps, ICAP_ORIENTATION, TWTY_UINT16, {TWOR_ROT0}, TWOR_ROT0);
    AddList(caps, ICAP_SUPPORTEDSIZES, TWTY_UINT16, {TWSS_NONE}, TWSS_NONE);
}

void BitDepthFollowsPixelType(CapabilityStore& caps) {
    const TW_UINT16 type = TW_UINT16(caps.Current(ICAP_PIXELTYPE));
    // Black-and-white gives 1 bit, RGB 24, and any other type, such as gray, 8; that depth becomes
    // the only choice and is passed as the default too.
    const double bits = type == TWPT_BW ? 1 : type == TWPT_RGB ? 24 : 8;
    caps.SetChoices(ICAP_BITDEPTH, {bits}, bits);
}

void AddResolutions(CapabilityStore& caps, const Resolutions& r) {
    for (TW_UINT16 cap : {ICAP_XRESOLUTION, ICAP_YRESOLUTION}) {
        CapabilityDef def{.cap = cap, .itemType = TWTY_FIX32, .defaultValue = r.defaultValue,
                          .measure = Measure::Resolution};
        // A positive step makes both resolutions a range from min to max; zero or a negative step
        // uses r.list as an enumeration, so step 0 with {150, 300} offers exactly those two.
        if (r.step > 0) {
            def.kind = TWON_RANGE;
            def.min = r.min;
            def.max = r.max;
            def.step = r.step;
        } else {
            def.kind = TWON_ENUMERATION;
            def.choices = r.list;
        }
        caps.Add(def);
    }
}

// Native resolution and physical size are added as values the application cannot set, then the
// same width and height go to the store's page.
void AddPage(CapabilityStore& caps, double width, double height, double nativeResolution) {
    AddOneValue(caps, ICAP_XNATIVERESOLUTION, TWTY_FIX32, nativeResolution, false, Measure::Resolution);
    AddOneValue(caps, ICAP_YNATIVERESOLUTION, TWTY_FIX32, nativeResolution, false, Measure::Resolution);
    AddOneValue(caps, ICAP_PHYSICALWIDTH, TWTY_FIX32, width, false, Measure::Width);
    AddOneValue(caps, ICAP_PHYSICALHEIGHT, TWTY_FIX32, height, false, Measure::Height);
    caps.SetPage(width, height);
}

}  // namespace source_kit
