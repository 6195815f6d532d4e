#pragma once
// Converting a length on the preferences dialog when the user switches the
// unit: lengths are taken through pixels at the source's resolution, so
// that the area of interest stays the same piece of paper.

namespace twain {

// TWAIN unit codes 0-5 (inch, centimetre, pica, point, twip, pixel); -1 is
// "not known yet".
inline constexpr int kUnitUnknown = -1;
inline constexpr int kUnitPixels = 5;

// Units per inch of a length unit; 0 for pixels and unknown codes.
double UnitsPerInch(int unit);

// value in previousUnit to newUnit. resolution is in pixels per previous
// unit, except when the previous unit is pixels, when it is per new unit.
// Equal units, a resolution <= 0 and an unknown unit on either side leave the
// value as it is (nothing says what it measured).
double ConvertUnit(double value, double resolution, int previousUnit, int newUnit);

}  // namespace twain
