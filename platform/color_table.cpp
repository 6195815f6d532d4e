/*
 * Builds grey colour tables whose entries rise in equal integer steps of 255 / (entries - 1);
 * counts outside 2..256 give an empty table.
 */
#include "platform/color_table.h"

namespace platform {

std::vector<RGBQUAD> GreyRamp(int entries) {
    std::vector<RGBQUAD> table;
    if (entries < 2 || entries > 256) return table;
    const int step = 255 / (entries - 1);
    table.reserve(entries);
    for (int i = 0; i < entries; ++i) {
        const uint8_t v = uint8_t(step * i);
        table.push_back(RGBQUAD{v, v, v, 0});
    }
    return table;
}

}  // namespace platform
