#pragma once
// The 8x8 discrete cosine transform of the JPEG coder in single precision,
// using the Arai-Agui-Nakajima scaled factorisation. The AAN output scaling
// and the quantisation are folded into one multiplier per coefficient, so a
// block costs one multiplication per coefficient beyond the butterflies.
//
// The inverse runs the transposed forward flow graph, so the same scale
// table serves both directions (multiplied by the table entry instead of
// divided by it).
//
// Three code paths give identical bytes: a scalar one, an SSE one that
// transforms eight lanes at a time in pairs of registers, and an AVX2 one
// in single registers, all with exactly the same operations per element
// (no contraction, no reassociation). In the SIMD paths a block whose AC
// coefficients are all zero skips the inverse transform: its exact result
// is the scaled DC everywhere; likewise a block of equal samples skips the
// forward one, its exact result being the DC alone (the scalar path
// transforms both, as a reference).
#include "platform/persistent.h"

#include <array>
#include <cstddef>
#include <cstdint>

// Natural (row-major) index -> zigzag position, and back.
extern const std::array<uint8_t, 64> kJpegNaturalToZigzag;
extern const std::array<uint8_t, 64> kJpegZigzagToNatural;
// Zigzag position -> index in a transposed block (column after column).
extern const std::array<uint8_t, 64> kJpegZigzagToTransposed;
// s[u][v] = 1 / (8 a(u) a(v)), a(0) = 1, a(k) = sqrt(2) cos(k pi / 16).
extern const std::array<float, 64> kAanScale;

class TzalDCT : public platform::TPersistent {
public:
    TzalDCT();

    uint8_t* GetSampleBlock() { return sampleBlock_.data(); }
    const std::array<float, 64>& Multipliers() const { return multipliers_; }

    static uint8_t ClampByte(int32_t value) {
        return value < 0 ? 0 : (value > 255 ? 255 : uint8_t(value));
    }

    // q: 64 table entries in zigzag order, as a DQT segment carries them.
    void SetForwardQuantTable(const uint16_t* q);
    void SetInverseQuantTable(const uint16_t* q);

    // Sample block -> quantised coefficients (natural order).
    void ForwardDCT(int16_t* coefficients);
    // Coefficients (natural order) -> sample block.
    void InverseDCT(const int16_t* coefficients);

    // The same transforms reading or writing an 8x8 window of a plane.
    void ForwardFrom(const uint8_t* samples, ptrdiff_t stride, int16_t* coefficients) const;
    void InverseTo(const int16_t* coefficients, uint8_t* samples, ptrdiff_t stride) const;
    // The same from a transposed block, as a decoder can store it at no
    // cost, which saves the SIMD paths a transposition; onlyDc says that
    // every AC coefficient is known to be zero (the block is not searched).
    // Identical bytes to InverseTo of the block in natural order.
    void InverseTransposedTo(const int16_t* transposed, uint8_t* samples, ptrdiff_t stride, bool onlyDc) const;

    // Coefficients (natural order) -> a size x size window (size 4, 2 or 1)
    // of a plane: each sample is the mean of the (8 / size)^2 samples of the
    // whole transform it stands for, worked out from the coefficients
    // directly. For readers that reduce the picture anyway (thumbnails).
    void InverseReducedTo(const int16_t* coefficients, uint8_t* samples, ptrdiff_t stride, int size) const;

    // Selects the SSE path (default: on where the CPU has SSE2, which every
    // x86-64 CPU has). Tests clear it to run the scalar path.
    static bool UseSIMD();
    static void SetUseSIMD(bool on);
    // Within the SIMD path, eight-lane AVX2 where the CPU has it (default
    // on); tests clear it to run the SSE path.
    static bool UseAVX2();
    static void SetUseAVX2(bool on);

    // The rotation constants and the level shift of 8-bit samples.
    static constexpr float kLevelShift = 128.0f;

private:
    std::array<float, 64> multipliers_{};
    std::array<float, 64> multipliersT_{};  // inverse: multipliers_ transposed
    std::array<float, 64> dequant_{};  // inverse: the table entries, natural order
    alignas(16) std::array<uint8_t, 64> sampleBlock_{};
};
