#include "twain/sources/sane/option_mapping.h"

#include "twain/protocol/twain_constants.h"
#include "twain/sources/kit/standard_caps.h"

#include <sane/saneopts.h>
#include <algorithm>
#include <cctype>
#include <cmath>

namespace sane_source {
namespace {

using namespace source_kit;

constexpr double kMillimetresPerInch = 25.4;
constexpr double kFallbackResolution = 75;
// Values of a device and of the capabilities this close are the same
// setting (millimetres and dots per inch).
constexpr double kSame = 1e-3;

bool Holds(const std::optional<double>& current, double wanted) {
    return current && std::abs(*current - wanted) < kSame;
}

std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return text;
}

bool Mentions(const std::string& text, std::initializer_list<const char*> words) {
    const std::string lower = Lower(text);
    return std::any_of(words.begin(), words.end(), [&](const char* w) { return lower.find(w) != std::string::npos; });
}

// What a mode's name says it scans; empty when it says nothing we know.
std::optional<uint16_t> PixelTypeOfMode(const std::string& mode) {
    if (Mentions(mode, {"color", "colour"})) return TWPT_RGB;
    if (Mentions(mode, {"gray", "grey"})) return TWPT_GRAY;
    if (Mentions(mode, {"lineart", "binary", "black"})) return TWPT_BW;
    return std::nullopt;
}

bool Offers(const std::vector<double>& depths, int depth) {
    return std::find(depths.begin(), depths.end(), double(depth)) != depths.end();
}

// The depth a multi-bit pixel type scans at: 8 where offered, else 16
// (reduced to 8 on the way); 0 leaves the device's depth alone.
int WideDepth(const std::vector<double>& depths) {
    if (depths.empty() || Offers(depths, 8)) return depths.empty() ? 0 : 8;
    return Offers(depths, 16) ? 16 : 0;
}

// The far end of an area option, in inches; empty unless it is in
// millimetres.
std::optional<double> ReachInches(const SaneDevice& device, const char* name) {
    const SANE_Option_Descriptor* d = device.Descriptor(device.Find(name));
    const auto choices = device.Choices(name);
    if (!d || d->unit != SANE_UNIT_MM || !choices || !choices->isRange) return std::nullopt;
    return choices->max / kMillimetresPerInch;
}

}  // namespace

std::optional<Frame> AreaInches(const SaneDevice& device) {
    double edges[4];
    const char* names[4] = {SANE_NAME_SCAN_TL_X, SANE_NAME_SCAN_TL_Y, SANE_NAME_SCAN_BR_X, SANE_NAME_SCAN_BR_Y};
    for (int i = 0; i < 4; ++i) {
        const SANE_Option_Descriptor* d = device.Descriptor(device.Find(names[i]));
        const std::optional<double> mm = device.Number(names[i]);
        if (!d || d->unit != SANE_UNIT_MM || !mm) return std::nullopt;
        edges[i] = *mm / kMillimetresPerInch;
    }
    if (edges[2] <= edges[0] || edges[3] <= edges[1]) return std::nullopt;
    return Frame{edges[0], edges[1], edges[2], edges[3]};
}

std::optional<uint16_t> OptionMapping::PixelTypeNow(const SaneDevice& device) const {
    const auto mode = device.Text(SANE_NAME_SCAN_MODE);
    if (!mode) return modes_.size() == 1 ? std::optional<uint16_t>(modes_.begin()->first) : std::nullopt;
    const auto type = PixelTypeOfMode(*mode);
    const auto depth = device.Number(SANE_NAME_BIT_DEPTH);
    if (!type || !depth || *type == TWPT_BW) return type;
    // A grey mode at one bit scans bilevel; colour at one bit is no page we take.
    if (*depth == 1) return *type == TWPT_GRAY ? std::optional<uint16_t>(TWPT_BW) : std::nullopt;
    return *depth == 8 || *depth == 16 ? type : std::nullopt;
}

OptionMapping::OptionMapping(const SaneDevice& device) {
    ReadModes(device);
    ReadResolutions(device);
    ReadGeometry(device);
    ReadSources(device);
}

void OptionMapping::UseDefaults(const Defaults& defaults) {
    if (modes_.count(defaults.pixelType)) defaultPixelType_ = defaults.pixelType;
    if (hasResolution_ && OffersResolution(defaults.resolution)) defaultResolution_ = defaults.resolution;
    feederDefault_ = defaults.feeder && HasFeeder();
}

bool OptionMapping::OffersResolution(double resolution) const {
    if (resolutionStep_ > 0) return resolution >= minResolution_ && resolution <= maxResolution_;
    return std::find(resolutions_.begin(), resolutions_.end(), resolution) != resolutions_.end();
}

Resolutions OptionMapping::ResolutionChoices() const {
    if (!hasResolution_) return Resolutions{.list = {75}, .defaultValue = 75};
    return Resolutions{.min = minResolution_,
                       .max = maxResolution_,
                       .step = resolutionStep_,
                       .list = resolutions_,
                       .defaultValue = defaultResolution_};
}

void OptionMapping::ReadModes(const SaneDevice& device) {
    const auto modeChoices = device.Choices(SANE_NAME_SCAN_MODE);
    const auto depthChoices = device.Choices(SANE_NAME_BIT_DEPTH);
    const std::vector<double> depths = depthChoices ? depthChoices->numbers : std::vector<double>{};
    const std::string current = device.Text(SANE_NAME_SCAN_MODE).value_or("");
    if (modeChoices) {
        for (const std::string& mode : modeChoices->texts) {
            const std::optional<uint16_t> known = PixelTypeOfMode(mode);
            if (!known || modes_.count(*known)) continue;
            const uint16_t type = *known;
            const int depth = type == TWPT_BW ? (Offers(depths, 1) ? 1 : 0) : WideDepth(depths);
            modes_[type] = ModeChoice{mode, depth};
            if (mode == current) defaultPixelType_ = type;
        }
    }
    // A grey mode that scans at one bit stands in for a missing lineart mode.
    if (!modes_.count(TWPT_BW) && modes_.count(TWPT_GRAY) && Offers(depths, 1))
        modes_[TWPT_BW] = ModeChoice{modes_[TWPT_GRAY].mode, 1};
    if (modes_.empty()) {
        // No mode to choose: the device scans what it scans.
        SANE_Parameters p{};
        const bool colour = device.Handle() && device.Api().Parameters(device.Handle(), &p) == SANE_STATUS_GOOD &&
                            p.format != SANE_FRAME_GRAY;
        modes_[colour ? TWPT_RGB : TWPT_GRAY] = ModeChoice{};
    }
    if (!modes_.count(defaultPixelType_)) defaultPixelType_ = modes_.begin()->first;
    if (defaultPixelType_ == TWPT_GRAY && device.Number(SANE_NAME_BIT_DEPTH) == 1.0 && modes_.count(TWPT_BW))
        defaultPixelType_ = TWPT_BW;
}

void OptionMapping::ReadResolutions(const SaneDevice& device) {
    const auto choices = device.Choices(SANE_NAME_SCAN_RESOLUTION);
    const auto current = device.Number(SANE_NAME_SCAN_RESOLUTION);
    if (!choices || !current) return;
    hasResolution_ = true;
    resolutions_.clear();
    resolutionStep_ = 0;
    defaultResolution_ = *current;
    if (choices->isRange) {
        minResolution_ = std::max(choices->min, 1.0);
        maxResolution_ = choices->max;
        resolutionStep_ = choices->quant > 0 ? choices->quant : 1;
        // A device whose value lies outside its own range (some report a
        // whole number in a fixed-point option) starts at 75 dpi or the
        // nearest it offers.
        if (!(defaultResolution_ >= minResolution_ && defaultResolution_ <= maxResolution_))
            defaultResolution_ = std::clamp(kFallbackResolution, minResolution_, maxResolution_);
    } else {
        resolutions_ = choices->numbers;
        std::sort(resolutions_.begin(), resolutions_.end());
        if (resolutions_.empty()) hasResolution_ = false;
        else if (std::find(resolutions_.begin(), resolutions_.end(), defaultResolution_) == resolutions_.end())
            defaultResolution_ = *std::min_element(resolutions_.begin(), resolutions_.end(), [](double a, double b) {
                return std::abs(a - kFallbackResolution) < std::abs(b - kFallbackResolution);
            });
    }
}

void OptionMapping::ReadGeometry(const SaneDevice& device) {
    const auto width = ReachInches(device, SANE_NAME_SCAN_BR_X);
    const auto height = ReachInches(device, SANE_NAME_SCAN_BR_Y);
    hasWidth_ = width && ReachInches(device, SANE_NAME_SCAN_TL_X);
    hasHeight_ = height && ReachInches(device, SANE_NAME_SCAN_TL_Y);
    if (hasWidth_) pageWidth_ = *width;
    if (hasHeight_) pageHeight_ = *height;
    if (hasWidth_ && hasHeight_) area_ = AreaInches(device);
}

void OptionMapping::ReadSources(const SaneDevice& device) {
    const auto choices = device.Choices(SANE_NAME_SCAN_SOURCE);
    if (!choices) return;
    for (const std::string& source : choices->texts) {
        const bool feeder = Mentions(source, {"adf", "feeder"});
        // The plain feeder is preferred over its duplex form.
        if (feeder && (feederSource_.empty() || Mentions(feederSource_, {"duplex"}))) feederSource_ = source;
        if (!feeder && flatbedSource_.empty()) flatbedSource_ = source;
    }
    feederDefault_ = !feederSource_.empty() && device.Text(SANE_NAME_SCAN_SOURCE) == feederSource_;
}

void OptionMapping::Build(CapabilityStore& caps) const {
    AddCommonCapabilities(caps, {TWSX_NATIVE, TWSX_FILE, TWSX_MEMORY, TWSX_FILE2});
    std::vector<double> pixelTypes;
    for (const auto& [type, choice] : modes_) pixelTypes.push_back(type);
    AddList(caps, ICAP_PIXELTYPE, TWTY_UINT16, pixelTypes, defaultPixelType_);
    AddList(caps, ICAP_BITDEPTH, TWTY_UINT16, {8}, 8);  // follows the pixel type
    const Resolutions resolutions = ResolutionChoices();
    AddResolutions(caps, resolutions);
    AddPage(caps, pageWidth_, pageHeight_, resolutions.Native());
    // The area the device keeps from the user's last scan, not the whole bed.
    if (area_) caps.SetFrame(*area_);
    AddOneValue(caps, CAP_PAPERDETECTABLE, TWTY_BOOL, 0, false);
    if (HasFeeder()) {
        AddOneValue(caps, CAP_FEEDERENABLED, TWTY_BOOL, feederDefault_ ? 1 : 0, !flatbedSource_.empty());
        // SANE cannot tell whether paper waits; a feeder is taken as loaded
        // until it says it is empty.
        AddOneValue(caps, CAP_FEEDERLOADED, TWTY_BOOL, 1, false);
        AddOneValue(caps, CAP_AUTOFEED, TWTY_BOOL, 1, false);
    }
}

bool OptionMapping::Apply(const CapabilityStore& caps, SaneDevice& device) const {
    bool ok = true;
    const auto wanted = uint16_t(caps.Current(ICAP_PIXELTYPE));
    const auto mode = modes_.find(wanted);
    if (mode != modes_.end() && PixelTypeNow(device) != wanted) {
        if (!mode->second.mode.empty()) ok &= device.SetText(SANE_NAME_SCAN_MODE, mode->second.mode);
        if (mode->second.depth > 0) ok &= device.SetNumber(SANE_NAME_BIT_DEPTH, mode->second.depth).has_value();
    }
    if (HasFeeder() && !flatbedSource_.empty()) {
        const std::string& source = caps.Current(CAP_FEEDERENABLED) != 0 ? feederSource_ : flatbedSource_;
        if (device.Text(SANE_NAME_SCAN_SOURCE) != source) ok &= device.SetText(SANE_NAME_SCAN_SOURCE, source);
    }
    // Each value is compared with the device as the settings before it left
    // it: a new mode may have changed the resolution.
    auto set = [&](const char* name, double value) {
        if (Holds(device.Number(name), value)) return true;
        return device.SetNumber(name, value).has_value();
    };
    if (hasResolution_) {
        ok &= set(SANE_NAME_SCAN_RESOLUTION, caps.Current(ICAP_XRESOLUTION));
        // Devices with a resolution per axis keep the second in its own option.
        if (device.Find(SANE_NAME_SCAN_Y_RESOLUTION) >= 0)
            set(SANE_NAME_SCAN_Y_RESOLUTION, caps.Current(ICAP_YRESOLUTION));
    }
    const Frame& frame = caps.CurrentFrame();
    // Each corner is set whole before the next, so a device that checks
    // the pair sees a consistent area.
    if (hasWidth_) {
        ok &= set(SANE_NAME_SCAN_TL_X, frame.left * kMillimetresPerInch);
        ok &= set(SANE_NAME_SCAN_BR_X, frame.right * kMillimetresPerInch);
    }
    if (hasHeight_) {
        ok &= set(SANE_NAME_SCAN_TL_Y, frame.top * kMillimetresPerInch);
        ok &= set(SANE_NAME_SCAN_BR_Y, frame.bottom * kMillimetresPerInch);
    }
    return ok;
}

void OptionMapping::Follow(const SaneDevice& device, CapabilityStore& caps, const std::vector<std::string>* only) {
    auto named = [only](std::initializer_list<const char*> names) {
        return !only || std::any_of(names.begin(), names.end(), [only](const char* name) {
                   return std::find(only->begin(), only->end(), name) != only->end();
               });
    };
    if (named({SANE_NAME_SCAN_MODE, SANE_NAME_BIT_DEPTH}))
        if (const auto type = PixelTypeNow(device); type && modes_.count(*type)) caps.SetCurrent(ICAP_PIXELTYPE, *type);
    if (hasResolution_ && named({SANE_NAME_SCAN_RESOLUTION, SANE_NAME_SCAN_Y_RESOLUTION}))
        FollowResolutions(device, caps);
    if (!named({SANE_NAME_SCAN_SOURCE, SANE_NAME_SCAN_TL_X, SANE_NAME_SCAN_TL_Y, SANE_NAME_SCAN_BR_X,
                SANE_NAME_SCAN_BR_Y}))
        return;
    if (HasFeeder() && !flatbedSource_.empty()) {
        const auto source = device.Text(SANE_NAME_SCAN_SOURCE);
        if (source == feederSource_ || source == flatbedSource_)
            caps.SetCurrent(CAP_FEEDERENABLED, source == feederSource_ ? 1 : 0);
    }
    if (const auto area = AreaInches(device)) caps.SetFrame(*area);
}

void OptionMapping::FollowResolutions(const SaneDevice& device, CapabilityStore& caps) {
    const auto x = device.Number(SANE_NAME_SCAN_RESOLUTION);
    if (!x) return;
    if (!caps.SetCurrent(ICAP_XRESOLUTION, *x)) {
        // The default stays where the new choices still hold it.
        const double before = defaultResolution_;
        ReadResolutions(device);
        if (OffersResolution(before)) defaultResolution_ = before;
        AddResolutions(caps, ResolutionChoices());
        caps.SetCurrent(ICAP_XRESOLUTION, *x);
    }
    caps.SetCurrent(ICAP_YRESOLUTION, device.Number(SANE_NAME_SCAN_Y_RESOLUTION).value_or(*x));
}

}  // namespace sane_source
