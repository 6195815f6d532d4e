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

    // ---- Channels (color_channels.cpp) -------------------------------------
    // Split operations read SourceImage(0) (IF_GREY8, IF_PAL8, IF_RGB24,
    // IF_RGB32, IF_RGBA32) and write one byte per pixel into an 8-bit grey
    // ResultImage, made when nil. A caller's result of another size or not
    // 8 bits is refused (nullptr). None of them sets Error.
    TzalImage* GetChannel(int channel);  // 0 blue, 1 green, 2 red
    TzalImage* GetBlueChannel() { return GetChannel(0); }
    TzalImage* GetGreenChannel() { return GetChannel(1); }
    TzalImage* GetRedChannel() { return GetChannel(2); }
    TzalImage* GetIntensityChannel();
    TzalImage* GetCIEXChannel();
    TzalImage* GetCIEYChannel();
    TzalImage* GetCIEZChannel();
    TzalImage* GetYChannel();
    TzalImage* GetCbChannel();
    TzalImage* GetCrChannel();
    TzalImage* GetIChannel();
    TzalImage* GetQChannel();
    TzalImage* GetUChannel();
    TzalImage* GetVChannel();
    TzalImage* GetHueChannel();
    TzalImage* GetSaturationChannel();
    TzalImage* GetValueChannel();
    TzalImage* GetBlackChannel();
    TzalImage* GetCyanChannel();
    TzalImage* GetMagentaChannel();
    TzalImage* GetYellowChannel();
    // Round(wr R + wg G + wb B + offset), clamped to 0..255.
    TzalImage* MatrixToGrey(const double row[4]);
    // Writes the 8-bit SourceImage(0) into component channel of a 24- or
    // 32-bit ResultImage (made as IF_RGB24 when nil).
    void SetChannel(int channel);
    // Combines 8-bit sources in slots 0..2 (CMYK: 0..3) of equal size into
    // a 24- or 32-bit ResultImage (made as IF_RGB24 when nil), written in
    // the result's own layout.
    TzalImage* CombineRGB();
    TzalImage* CombineHSV();
    TzalImage* CombineCMYK();
    TzalImage* CombineCIE();
    TzalImage* CombineYCbCr();
    TzalImage* CombineYIQ();
    TzalImage* CombineYUV();
    // Three rows of (w0, w1, w2, offset of source row-number).
    TzalImage* MatrixToRGB(const double matrix[12]);

    // ---- Histogram and tone (color_tone.cpp) -------------------------------
    // Each needs SourceImage(0) and a ResultImage of the same size and
    // format (or the source itself, in place); palette images change
    // through their colour table.
    void ComputeHistogram();
    void ApplyLUT(const uint8_t red[256], const uint8_t green[256], const uint8_t blue[256]);
    void ApplyGainOffset(double redGain, double redOffset, double greenGain, double greenOffset,
                         double blueGain, double blueOffset);
    TzalImage* BrightnessContrast(int brightness, int contrast);
    // value <= 0 fails with EC_UNKNOWNPARAMETER.
    TzalImage* Gamma(double value);
    void Stretch();
    void Equalize();
    void EqualizeLuminance();
    // The negative; in place when ResultImage is SourceImage(0).
    void Invert();

    // ---- Thresholding (color_threshold.cpp) --------------------------------
    // Method 0 level, 1 ISO data, 2 background symmetry, 3 edge, 4
    // optimised, 5 statistic (3..5 on a grid of cols x rows tiles). The
    // 8-bit SourceImage(0) goes into a 1-bit (made when nil) or 8-bit
    // ResultImage of its size.
    void Threshold(uint8_t method, uint16_t& level, uint16_t cols, uint16_t rows);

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
    // Shared steps of the channel, tone and threshold operations.
    enum class Prepared { Write, ReturnResult, ReturnNull };
    Prepared PrepareSplit();
    Prepared PrepareCombine(int sources, TzalImage*& result);
    bool ToneImages(TzalImage*& source, TzalImage*& result);
    bool PrepareToneResult(TzalImage* source);
    TzalImage* ToneResult(const uint8_t table[256]);
    TzalImage* CreateLike(TzalImage* source, TzalImageFormat format);

    bool keepWindowsColors_ = false;
};
