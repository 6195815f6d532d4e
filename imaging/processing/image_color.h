#pragma once
// The colour component: colour-depth conversion with median-cut
// quantisation, Bayer mosaic conversion, and (each in its own source file)
// the channel, histogram/tone and threshold operations.
//
// The implementation is split by concern: color_convert.cpp (ConvertTo),
// color_quantize.cpp (median cut), color_bayer.cpp (BayerToRGB). Further
// operations add their declarations in their own section below and their
// code in their own file.
#include "imaging/processing/image_kernel.h"

#include <cstdint>
#include <memory>

class TzalImageColor : public TzalImageKernel {
public:
    TzalImageColor();
    ~TzalImageColor() override;

    // ---- Colour depth (color_convert.cpp, color_quantize.cpp) -------------
    // Converts SourceImage(0) to format into ResultImage and returns it. A
    // result of another format or size is dropped (not deleted: it stays the
    // caller's) and a new one is made. nullptr when there is nothing to write
    // into or a scratch buffer cannot be allocated (Error() = EC_MEMORY);
    // Error() is otherwise left alone.
    TzalImage* ConvertTo(TzalImageFormat format, bool keepWindowsColors);
    // The fixed system colours forced into median-cut palettes by the last
    // ConvertTo call.
    bool KeepWindowsColors() const { return keepWindowsColors_; }

    // ---- Bayer mosaic (color_bayer.cpp) ------------------------------------
    // Interpolates an IF_GREY8 mosaic into IF_RGB24. Pattern 1 "Odd, Odd",
    // 2 "Odd, Even", 3 "Even, Odd", 4 "Even, Even" (the parity of the row
    // and the column of the red samples).
    TzalImage* BayerToRGB(uint8_t pattern);

    // ---- Histograms (filled by the tone operations) ------------------------
    // 256 counts each; nullptr until the first histogram is made.
    const uint32_t* RedHistogram() const { return redHistogram_.get(); }
    const uint32_t* GreenHistogram() const { return greenHistogram_.get(); }
    const uint32_t* BlueHistogram() const { return blueHistogram_.get(); }
    const uint32_t* IntensityHistogram() const { return intensityHistogram_.get(); }

protected:
    // Builds the palette of colors entries for SourceImage(0) (volume phase
    // up to colors x percent / 100 boxes), writes it as ResultImage's colour
    // table and returns the colour map: one byte per 5-bit colour cell
    // (r5 * 1024 + g5 * 32 + b5), the palette index of that colour. Throws
    // std::bad_alloc when a buffer cannot be had.
    std::unique_ptr<uint8_t[]> MedianCut(int colors, int percent);

    std::unique_ptr<uint32_t[]> redHistogram_;
    std::unique_ptr<uint32_t[]> greenHistogram_;
    std::unique_ptr<uint32_t[]> blueHistogram_;
    std::unique_ptr<uint32_t[]> intensityHistogram_;

private:

    bool keepWindowsColors_ = false;
};
