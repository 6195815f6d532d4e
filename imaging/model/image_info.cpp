/*
 * Resets the metadata to its defaults, copies it whole, and converts stored per-metre values to
 * and from the current unit for the header's accessors.
 */
#include "imaging/model/image_info.h"

// Sets every field to the same values as the member initialisers, Modified included, so a cleared
// object equals a new one.
void TzalImageInfo::Clear() {
    for (std::string* text : {&artist_, &copyright_, &description_, &documentName_, &hostComputer_,
                              &make_, &model_, &software_, &fileName_, &pageName_})
        text->clear();
    version_ = 0;
    fileFormat_ = FF_BMP;
    fileSize_ = 0;
    dateTime_ = 0;
    units_ = UN_METER;
    xResolution_ = yResolution_ = xPosition_ = yPosition_ = 0;
    pageNumber_ = 1;
    pixelWidth_ = pixelHeight_ = 1;
    modified_ = false;
}

// Self-assignment skips the copy, but Modified still ends up true, whatever the source's flag was.
void TzalImageInfo::Assign(const TzalImageInfo& source) {
    if (&source != this) *this = source;
    modified_ = true;
}

// Extended precision, rounded to double, so that a value written and read
// in one unit comes back unchanged.
double TzalImageInfo::FromMeter(double x) const {
    const long double v = x;
    switch (units_) {
    // For example, 3937 pixels per metre reads as about 100 per inch.
    case UN_INCH: return double(v * 0.0254L);
    case UN_CENTIMETER: return double(v / 100.0L);
    case UN_PICA: return double(v * 0.0254L / 6.0L);
    case UN_POINT: return double(v * 0.0254L / 72.0L);
    case UN_TWIP: return double(v * 0.0254L / 1440.0L);
    // With no unit, reads give 0 whatever is stored, and ToMeter makes every setter store 0.
    case UN_NONE: return 0;
    case UN_METER: return x;
    }
    return x;
}

double TzalImageInfo::ToMeter(double x) const {
    const long double v = x;
    switch (units_) {
    // The inverse of FromMeter: 100 per inch is stored as 100 / 0.0254, about 3937.
    case UN_INCH: return double(v / 0.0254L);
    case UN_CENTIMETER: return double(v * 100.0L);
    case UN_PICA: return double(v * 6.0L / 0.0254L);
    case UN_POINT: return double(v * 72.0L / 0.0254L);
    case UN_TWIP: return double(v * 1440.0L / 0.0254L);
    case UN_NONE: return 0;
    case UN_METER: return x;
    }
    return x;
}
