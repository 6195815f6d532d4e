/*
 * Converts a length between TWAIN unit codes by way of pixels at the given resolution; any code
 * outside 0 to 5 counts as unknown and leaves the value as it is.
 */
#include "twain/app/unit_conversion.h"

#include <cmath>

namespace twain {

double UnitsPerInch(int unit) {
    switch (unit) {
    case 0: return 1;
    case 1: return 2.54;
    case 2: return 6;
    case 3: return 72;
    case 4: return 1440;
    default: return 0;
    }
}

static bool Known(int unit) { return unit == kUnitPixels || UnitsPerInch(unit) > 0; }

double ConvertUnit(double value, double resolution, int previousUnit, int newUnit) {
    if (previousUnit == newUnit || resolution <= 0 || !Known(previousUnit) || !Known(newUnit))
        return value;
    if (previousUnit == kUnitPixels)
        return value / resolution;
    double pixels = value * resolution;
    if (newUnit == kUnitPixels)
        return std::round(pixels);
    // The resolution is turned into dots per new unit. For example, 1 inch at 300 gives 300 pixels
    // and 300 dots per inch, which is about 118.11 per centimetre, so the result is 2.54.
    double dotsPerInch = resolution * UnitsPerInch(previousUnit);
    return pixels / (dotsPerInch / UnitsPerInch(newUnit));
}

}  // namespace twain
